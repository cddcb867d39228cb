/*
 * Writes an image as an uncompressed 24-bit BMP. The arguments and size are checked first, then a
 * 54-byte header is built in memory with Put16 and Put32 and written, followed by the rows through
 * one reused buffer. The result of each write is carried in bOk, so the first short write stops
 * the loop and becomes the return value.
 */
#include "engine/foundation/io/Bmp24.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"

#include <cstring>
#include <vector>

namespace
{
void Put16(uint8_t* p, uint16_t v)
{
    // Low byte first, whatever the byte order of the machine, as BMP fields require.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace

bool WriteBmp24(const char* szPath, const uint8_t* pPixels, int nWidth, int nHeight)
{
    if (szPath == nullptr || pPixels == nullptr || nWidth <= 0 || nHeight <= 0)
        return false;
    // Rounds the row up to a multiple of 4: a width of 5 needs 15 bytes and gets 16.
    const uint64_t nStride = (uint64_t(nWidth) * 3 + 3) & ~uint64_t(3);
    const uint64_t nImage = nStride * uint64_t(nHeight);
    // The size fields are 32 bits wide. Testing before Open means a refused image does not
    // truncate an existing file.
    if (nImage + 54 > 0xFFFFFFFFull)
    {
        LogPrintf("WriteBmp24: %d x %d is too large for a BMP\n", nWidth, nHeight);
        return false;
    }

    MorvaEngine::CFile file;
    if (!file.Open(szPath, MorvaEngine::e_FileWrite | MorvaEngine::e_FileBinary, false))
        return false;

    uint8_t aHeader[54] = {};
    aHeader[0] = 'B';
    aHeader[1] = 'M';
    Put32(aHeader + 2, uint32_t(54 + nImage)); // file size
    Put32(aHeader + 10, 54);                   // data offset (reserved bytes 6..9 stay zero)
    Put32(aHeader + 14, 40);                   // header size
    Put32(aHeader + 18, uint32_t(nWidth));
    // A positive height declares the rows bottom-up, which is why the loop below starts at the
    // last one.
    Put32(aHeader + 22, uint32_t(nHeight));
    Put16(aHeader + 26, 1);                    // planes
    Put16(aHeader + 28, 24);                   // bits per pixel
    Put32(aHeader + 30, 0);                    // no compression
    Put32(aHeader + 34, uint32_t(nImage));
    Put32(aHeader + 46, 16777216);             // colours used (resolution fields stay zero)
    bool bOk = file.Write(aHeader, sizeof(aHeader)) == sizeof(aHeader);

    // The padding bytes are zeroed once here and never touched by the pixel loop.
    std::vector<uint8_t> row(nStride, 0);
    for (int y = nHeight - 1; y >= 0 && bOk; --y)
    {
        const uint8_t* pSrc = pPixels + uint64_t(y) * uint64_t(nWidth) * 4;
        for (int x = 0; x < nWidth; ++x)
        {
            // BMP order is blue, green, red; source byte 0 is dropped.
            row[x * 3 + 0] = pSrc[x * 4 + 3];
            row[x * 3 + 1] = pSrc[x * 4 + 2];
            row[x * 3 + 2] = pSrc[x * 4 + 1];
        }
        bOk = file.Write(row.data(), uint32_t(nStride)) == nStride;
    }
    file.Close();
    return bOk;
}
