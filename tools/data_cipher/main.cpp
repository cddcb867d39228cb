// rookfield_data_cipher: the game's XML data files are stored enciphered ("<name>.ynm" beside the
// "<name>.xml" the game names). This tool makes the enciphered form of a plain file and reads one back.
//
//   rookfield_data_cipher -e <file.xml>              writes <file.ynm> beside it
//   rookfield_data_cipher -d <file.ynm> <out.xml>    writes the plain text of <file.ynm> to <out.xml>
//   --key <19 characters>                            a key text other than the game's default (first)
#include "game/data/database/EncipheredFiles.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: rookfield_data_cipher [--key <19 characters>] -e <file.xml>\n"
                         "       rookfield_data_cipher [--key <19 characters>] -d <file.ynm> <out.xml>\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--key") == 0)
    {
        if (!SetCipherKeyText(argv[i + 1]))
        {
            std::fprintf(stderr, "the key text must be 19 printable ASCII characters\n");
            return 2;
        }
        i += 2;
    }
    if (i + 1 < argc && std::strcmp(argv[i], "-e") == 0 && i + 2 == argc)
    {
        std::ifstream in(argv[i + 1], std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!WriteCipheredFile(argv[i + 1], text.data(), text.size()))
        {
            std::fprintf(stderr, "cannot write the enciphered form of %s\n", argv[i + 1]);
            return 1;
        }
        return 0;
    }
    if (i + 2 < argc && std::strcmp(argv[i], "-d") == 0 && i + 3 == argc)
    {
        size_t nLength = 0;
        const auto pText = ReadCipheredFile(argv[i + 1], &nLength);
        if (!pText)
        {
            std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
            return 1;
        }
        std::ofstream out(argv[i + 2], std::ios::binary);
        out.write(pText.get(), static_cast<std::streamsize>(nLength));
        if (!out)
        {
            std::fprintf(stderr, "cannot write %s\n", argv[i + 2]);
            return 1;
        }
        return 0;
    }
    return Usage();
}
