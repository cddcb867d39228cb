// Writes sample resource files into <data folder>/Layer1: "Common_PC.rck" (bank 1: code pages, digit
// glyphs, the inline-tag escape, the tags' names with the nested-text list, the screens' texts at their ids,
// and the fonts 0 to 2), "Local_PC" with each language suffix given (bank 0, ".eng" when none is given; its
// 32 interface textures, the level map's the last, the menus' textures and the menu atlas), "Logo_PC.rck" (bank 15: the start-up logos, their fade and loading animation, the animation sheet as a DDS image) and "DebugRes.rck" (bank 4: code page and
// font). The fonts draw printable ASCII as 5 x 7 bitmap letters; other characters as boxes.
//
// Usage: rookfield_resource_samples <data folder> [.eng .fra ...]
#include <cstdio>
#include <string>
#include <vector>

#include "tools/resource_samples/ResourceSamples.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <data folder> [.eng .fra ...]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> suffixes;
    for (int i = 2; i < argc; ++i)
    {
        if (!IsLanguageSuffix(argv[i]))
        {
            std::fprintf(stderr, "a language suffix is a dot and three letters: %s\n", argv[i]);
            return 2;
        }
        suffixes.push_back(argv[i]);
    }
    return WriteResourceSamples(argv[1], suffixes) ? 0 : 1;
}
