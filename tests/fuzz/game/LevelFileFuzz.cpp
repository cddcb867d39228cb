// A level: its level file ("<name>.xml", enciphered), a block mesh's LOD file of placed items and an items
// group file. The first byte chooses which of the three the rest replaces (the other two are small good
// ones); the level is loaded as the raid loader loads it and every cell's items groups are walked, shown,
// copied and given a random variant.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "game/data/database/EncipheredFiles.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/level/LevelRandom.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_level_file
{
const char* const kLod = "4\nblock items\n"
                         "1 g/a.xml\n1 0 0 0 1 0 0 0 1 0 0 0 1\n\n"
                         "1 g/b.xml\n1 0 0 0 1 0 0 0 1 100 0 0 1\n\n"
                         "1 g/a.xml\n1 0 0 0 1 0 0 0 1 200 0 0 1\n\n"
                         "1 g/spawn.xml\n1 0 0 0 1 0 0 0 1 300 0 0 0\n\n";
const char* const kGroup = R"(<group><v/><v/></group>)";

// The level file: definition 0 is the block mesh with its items; cells (0, 0) with obstacles and an asset,
// and (1, 0).
std::string LevelText()
{
    return R"(<blocks size="1"><mesh file="blk.p3m"><items><info file="g/a.xml" pos="0 0 0" rot="1 0 0 0 1 0 0 0 1"/>)"
           R"(<info file="g/a.xml" pos="200 0 0"/><info file="g/b.xml" pos="100 0.2 0"/>)"
           R"(<info file="g/spawn.xml" pos="300 0 0"/></items></mesh></blocks>)"
           R"(<assets size="1"><a name="crate" file="g/a.xml"/></assets>)"
           R"(<level size="2"><block><mesh index="0"/><position x="0" y="0"/>)"
           R"(<obstacles sel="1 -1 2 0 -2 "/><assets><x name="crate" pos="1 0 1"/></assets>)"
           R"(</block><block><mesh index="0"/><position x="1" y="0"/></block></level>)";
}

const std::string& Folder()
{
    static const std::string s_sFolder = fuzzsupport::FuzzFolder() + "level/";
    return s_sFolder;
}

void WriteFile(const std::string& sName, const void* pData, size_t nSize)
{
    const std::filesystem::path path = Folder() + sName;
    std::filesystem::create_directories(path.parent_path());
    if (path.extension() == ".xml")
        WriteCipheredFile(path.string().c_str(), pData, nSize);
    else
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(pData), std::streamsize(nSize));
}

void WriteText(const std::string& sName, const std::string& sText)
{
    WriteFile(sName, sText.data(), sText.size());
}

// The good files, written again before each input (the input replaces one of them).
void WriteLevel()
{
    ClearDataFolders();
    AddDataFolder(Folder().c_str());
    WriteText("g/a.xml", kGroup);
    WriteText("g/b.xml", R"(<group type="mesh"><v/><v/><v/></group>)");
    WriteText("g/spawn.xml", R"(<group type="Pspawn"><v/></group>)");
    WriteText("blk.lod", kLod);
    WriteText("lvl.xml", LevelText());
}

void Walk(const CEditorItem& item, int nDepth)
{
    if (nDepth > 64)
        return;
    if (const auto* pGroup = dynamic_cast<const CItemsGroup*>(&item))
    {
        (void)pGroup->GetSelectedVariant();
        std::unique_ptr<CEditorItem> pCopy = pGroup->Clone();
        static_cast<CItemsGroup&>(*pCopy).ChooseRandomVariant();
    }
    for (int32_t i = 0; i < item.GetChildCount(); ++i)
        if (const CEditorItem* pChild = item.GetChild(i))
            Walk(*pChild, nDepth + 1);
}
} // namespace fuzz_level_file

ROOKFIELD_FUZZ_SEEDS(LevelFile)
{
    using namespace fuzz_level_file;
    // The level writer's file of a small grid, the files above, and the sample camp's level file.
    SLevelDescription level;
    level.defs.resize(1);
    level.defs[0].sMeshFile = "blk.p3m";
    level.nGridSide = 4;
    SLevelPlacement placement;
    placement.nDef = 0;
    placement.nX = 3;
    placement.nY = 2;
    placement.nRotation = 3;
    level.placements = {placement};
    auto Seed = [](uint8_t nKind, const std::string& sText) {
        std::vector<uint8_t> seed = {nKind};
        seed.insert(seed.end(), sText.begin(), sText.end());
        return seed;
    };
    size_t nLength = 0;
    const auto pCamp =
        ReadCipheredFile((std::string(ROOKFIELD_FUZZ_DATA) + "/Raids/Camp/Camp/save.xml").c_str(), &nLength);
    return {Seed(0, WriteLevelXml(level)), Seed(0, LevelText()), Seed(1, kLod), Seed(2, kGroup),
            pCamp ? Seed(0, std::string(pCamp.get(), nLength)) : std::vector<uint8_t>()};
}

ROOKFIELD_FUZZ_TARGET(LevelFile)
{
    using namespace fuzz_level_file;
    if (nSize == 0)
        return 0;
    WriteLevel();
    const char* const kReplaced[] = {"lvl.xml", "blk.lod", "g/a.xml"};
    WriteFile(kReplaced[pData[0] % 3], pData + 1, nSize - 1);
    SeedLevelRandom(5);
    CGameLevel sectors;
    CLevelContent content;
    if (!sectors.LoadLevelFile((Folder() + "lvl.xml").c_str(), content))
        return 0;
    for (int32_t column = 0; column < sectors.GetSide(); ++column)
        for (int32_t row = 0; row < sectors.GetSide(); ++row)
            if (const CBlock* pCell = sectors.GetBlock(column, row))
                Walk(*pCell, 0);
    return 0;
}
