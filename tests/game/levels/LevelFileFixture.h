#pragma once
// A small level file for the tests of the level load.
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/LevelContent.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace levelstest
{
// An XML data file of that path ("<name>.xml") in its enciphered form, as the game reads it.
inline void WriteDataXml(const std::string& path, const std::string& text)
{
    if (!WriteCipheredFile(path.c_str(), text.data(), text.size()))
        ADD_FAILURE() << "cannot write " << path;
}

// A level file "<name>.xml" in the folder, in its enciphered form "<name>.ynm": a 4 x 4 grid with one block
// at (3, 2) and the assets file name; returns the level file's path.
inline std::string WriteGridLevel(const testsupport::CTempRunFolder& folder, const char* pName = "a",
                                  const char* pAssetsFile = "")
{
    SLevelDescription level;
    level.sAssetsFile = pAssetsFile;
    level.defs.resize(1);
    level.defs[0].sMeshFile = "a.p3m";
    level.nGridSide = 4;
    SLevelPlacement p;
    p.nDef = 0;
    p.nX = 3;
    p.nY = 2;
    p.nRotation = 3;
    level.placements = {p};
    const std::string xml = WriteLevelXml(level);
    const std::string path = folder.File((std::string(pName) + ".xml").c_str());
    WriteDataXml(path, xml);
    return path;
}

} // namespace levelstest
