// The level editor's files: its blocks list, its assets list and its level file (all enciphered XML). The
// first byte chooses which of the three the rest replaces (the other two are small good ones); an editor
// then loads the lists and reads the level file as it does when it opens, and writes the level file back.
#include <filesystem>
#include <memory>
#include <string>

#include "game/data/database/EncipheredFiles.h"
#include "game/levels/editor/EditorGrid.h"
#include "game/levels/editor/LevelEditor.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/LevelPathBlock.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_editor_files
{
// Content of g.xml, the file that the texts below name for their obstacles and assets. The target
// writes it before any list is loaded.
const char* const kGroup = R"(<group><v/><v/></group>)";

// Three blocks, of which only b1 has obstacles. The Walls group takes b1 and b2, which leaves b0
// in no group.
std::string BlocksText()
{
    return R"(<blocks size="3"><mesh file="Blocks/b0.p3m" name="b0"/>)"
           R"(<mesh file="Blocks/b1.p3m" name="b1"><obstacles count="2"><info file="g.xml" pos="0 0 0"/>)"
           R"(<info file="g.xml" pos="100 0 0"/></obstacles></mesh><mesh file="Blocks/b2.p3m" name="b2"/></blocks>)"
           R"(<group name="Walls"><mesh name="b1"/><mesh name="b2"/></group>)";
}

// The counts come to two per mesh listed, 4 for two meshes and 2 for one, as many as g.xml has v
// elements. The second group has no name.
std::string AssetsText()
{
    return R"(<group name="Props" count="4"><mesh file="g.xml"/><mesh file="g.xml"/></group>)"
           R"(<group count="2"><mesh file="g.xml"/></group>)";
}

// The level carries its own block table, and its placed blocks refer to that table by index: index
// 0 is b1 here, although b1 comes second in BlocksText. Both positions, (1, 2) and (3, 3), stay
// below the level size of 4.
std::string LevelText()
{
    return R"(<heatmaps size="1"><map index="0">1 2 3 4</map></heatmaps>)"
           R"(<blocks size="2"><mesh file="Blocks/b1.p3m" name="b1" index="0"><obstacles count="1">)"
           R"(<info file="g.xml" pos="0 0 0"/></obstacles></mesh><mesh file="Blocks/b2.p3m" name="b2" index="1"/>)"
           R"(</blocks><assets size="1"><a name="g" file="g.xml"/></assets>)"
           R"(<level size="4"><block><mesh index="0"/><position x="1" y="2"/><rotation value="3"/>)"
           R"(<obstacles sel="1 -1 0 "/><assets size="1"><a name="g" pos="1 0 1"/></assets></block>)"
           R"(<block><mesh index="1"/><position x="3" y="3"/></block></level>)";
}

// The trailing slash matters, because callers append file names directly.
const std::string& Folder()
{
    static const std::string s_sFolder = fuzzsupport::FuzzFolder() + "editor/";
    return s_sFolder;
}

void WriteText(const std::string& sName, const void* pData, size_t nSize)
{
    const std::filesystem::path path = Folder() + sName;
    // A name may contain a folder, as "Blocks/list.xml" does, so the parent is created before the
    // file is written.
    std::filesystem::create_directories(path.parent_path());
    WriteCipheredFile(path.string().c_str(), pData, nSize);
}

void WriteText(const std::string& sName, const std::string& sText)
{
    WriteText(sName, sText.data(), sText.size());
}

void CopyPath(char* pField, const std::string& s)
{
    // The field must hold kPathBytes bytes. A longer path is cut to leave room for the terminator,
    // which std::string::copy does not write.
    const size_t n = std::min(s.size(), size_t(SLevelPathBlock::kPathBytes - 1));
    s.copy(pField, n);
    pField[n] = '\0';
}

// The kind is the index into the target's kReplaced: 0 for the level, 1 for the blocks list, 2 for
// the assets list.
std::vector<uint8_t> Seed(uint8_t nKind, const std::string& sText)
{
    std::vector<uint8_t> seed = {nKind};
    seed.insert(seed.end(), sText.begin(), sText.end());
    return seed;
}
} // namespace fuzz_editor_files

ROOKFIELD_FUZZ_SEEDS(EditorFiles)
{
    using namespace fuzz_editor_files;
    // The texts above, and the blocks list the writer makes of two models on two pages.
    std::vector<SLevelBlockDef> defs(2);
    defs[0].sMeshFile = "Blocks/b0.p3m";
    defs[0].sName = "b0";
    defs[1].sMeshFile = "Blocks/b1.p3m";
    defs[1].sName = "b1";
    // b0 is on both pages, and the second page lists the models in the reverse of their definition
    // order.
    std::vector<SBlockListPage> pages(2);
    pages[0].sName = "Floors";
    pages[0].names = {"b0"};
    pages[1].sName = "Walls";
    pages[1].names = {"b1", "b0"};
    return {Seed(0, LevelText()), Seed(1, BlocksText()), Seed(1, WriteBlocksListXml(defs, pages)),
            Seed(2, AssetsText())};
}

ROOKFIELD_FUZZ_TARGET(EditorFiles)
{
    using namespace fuzz_editor_files;
    if (nSize == 0)
        return 0;
    // Clearing first leaves the editor folder as the only data folder, however many inputs ran
    // before in this process.
    ClearDataFolders();
    AddDataFolder(Folder().c_str());
    // All the good files are written again for each input, since the previous one left one of them
    // replaced.
    WriteText("g.xml", kGroup);
    WriteText("level.xml", LevelText());
    WriteText("Blocks/list.xml", BlocksText());
    WriteText("assets.xml", AssetsText());
    const char* const kReplaced[] = {"level.xml", "Blocks/list.xml", "assets.xml"};
    // This has to follow the good files, or they would overwrite the input. A first byte of 4
    // gives 4 % 3 = 1, the blocks list.
    WriteText(kReplaced[pData[0] % 3], pData + 1, nSize - 1);

    // The path block is made before the level and the editor and destroyed after both.
    SLevelPathBlock& block = CreateLevelPathBlock();
    CopyPath(block.sBlocksFile, Folder() + "Blocks/list.xml");
    CopyPath(block.sAssetsFile, Folder() + "assets.xml");
    auto pLevel = std::make_unique<CGameLevel>();
    auto pEditor = std::make_unique<CLevelEditor>(pLevel.get());
    pEditor->GetBlockList()->LoadBlocksList(block.sBlocksFile);
    pEditor->GetAssetsList()->LoadAssetsList(block.sAssetsFile);
    pEditor->ReadLevelFile((Folder() + "level.xml").c_str());
    pEditor->WriteLevelFile((Folder() + "saved.xml").c_str(), false);
    // The editor was given a raw pointer to the level, so it goes first.
    pEditor.reset();
    pLevel.reset();
    DestroyLevelPathBlock();
    return 0;
}
