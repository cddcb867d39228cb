#pragma once
// A small level file for the tests of the level load.
#include "game/levels/LevelContent.h"
#include "support/RunFolder.h"

#include <string>
#include <vector>

namespace levelstest
{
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
    testsupport::WriteFileBytes(folder.File((std::string(pName) + ".ynm").c_str()),
                                std::vector<uint8_t>(xml.begin(), xml.end()));
    return folder.File((std::string(pName) + ".xml").c_str());
}

} // namespace levelstest
