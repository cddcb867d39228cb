// The items groups a level file places: each block definition's infos matched with the items of its mesh's
// LOD file, the cells' obstacles choosing variants through that match, the assets placed on cells, and
// group files that are missing or corrupt.
#include "../LevelFileFixture.h"
#include "support/RunFolder.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/LevelRandom.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>

using namespace testsupport;
using levelstest::WriteDataXml;
using levelstest::WriteGridLevel;

namespace
{
class LevelItemsGroupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearDataFolders();
        ASSERT_TRUE(AddDataFolder(m_folder.File("").c_str()));
        SeedLevelRandom(5);
        // Groups of two and three variants, a player spawn and a truncated group file.
        Write("g/a.xml", R"(<group><v/><v/></group>)");
        Write("g/b.xml", R"(<group type="mesh"><v/><v/><v/></group>)");
        Write("g/spawn.xml", R"(<group type="Pspawn"><v/></group>)");
        Write("g/bad.xml", R"(<group><v/><v)");
        // The block mesh's LOD file: a at x 0, b at 100, a at 200, the spawn at 300; variant 1 where
        // there is one.
        Write("blk.lod", "4\nblock items\n"
                         "1 g/a.xml\n1 0 0 0 1 0 0 0 1 0 0 0 1\n\n"
                         "1 g/b.xml\n1 0 0 0 1 0 0 0 1 100 0 0 1\n\n"
                         "1 g/a.xml\n1 0 0 0 1 0 0 0 1 200 0 0 1\n\n"
                         "1 g/spawn.xml\n1 0 0 0 1 0 0 0 1 300 0 0 0\n\n");
    }
    void TearDown() override { ClearDataFolders(); }

    void Write(const char* pName, const std::string& text)
    {
        const std::filesystem::path path = m_folder.Path() / pName;
        std::filesystem::create_directories(path.parent_path());
        if (path.extension() == ".xml")
            WriteDataXml(path.string(), text);
        else
            std::ofstream(path, std::ios::binary) << text;
    }
    // The level file "lvl.xml": definition 0 is the block mesh with the given infos; the level places it
    // on cells (0, 0) with the given obstacles and assets, and (1, 0) without.
    std::string WriteLevel(const std::string& infos, const std::string& cellContent,
                           const std::string& assets = R"(<assets size="1"><a name="crate" file="g/a.xml"/></assets>)")
    {
        Write("lvl.xml", R"(<blocks size="1"><mesh file="blk.p3m"><items>)" + infos + R"(</items></mesh></blocks>)" +
                             assets + R"(<level size="2"><block><mesh index="0"/><position x="0" y="0"/>)" +
                             cellContent +
                             R"(</block><block><mesh index="0"/><position x="1" y="0"/></block></level>)");
        return m_folder.File("lvl.xml");
    }
    // Loads the level file into the level object; its cell (0, 0), null without one.
    const CBlock* LoadFirstCell(const std::string& path)
    {
        CLevelContent content;
        EXPECT_TRUE(m_sectors.LoadLevelFile(path.c_str(), content));
        return m_sectors.GetBlock(0, 0);
    }
    // The message boxes of the level file's own reading (the level map has no picture or map resource here).
    std::vector<std::string> LevelBoxes() const
    {
        std::vector<std::string> boxes = m_recorder.Boxes();
        std::erase_if(boxes, [](const std::string& s) { return s.find("Map loading error") != std::string::npos; });
        return boxes;
    }
    static CItemsGroup* Item(const CBlock* pCell, int32_t i)
    {
        return pCell ? dynamic_cast<CItemsGroup*>(pCell->GetChild(i)) : nullptr;
    }

    CTempRunFolder m_folder;
    CRecorder m_recorder;
    CGameLevel m_sectors;
};

// Infos 0-4: a at 0 (item 0, in order), a at 200 (item 1 is b: from here on the first unused match,
// item 2), b at 100 (item 1), the spawn at 999 (no item: -1), the spawn at 300 (item 3).
const char* const kInfos = R"(<info file="g/a.xml" pos="0 0 0" rot="1 0 0 0 1 0 0 0 1"/>
<info file="g/a.xml" pos="200 0 0"/><info file="g/b.xml" pos="100 0.2 0"/>
<info file="g/spawn.xml" pos="999 0 0"/><info file="g/spawn.xml" pos="300 0 0"/>)";

TEST_F(LevelItemsGroupsTest, InfosAreMatchedInOrderThenByFirstUnusedMatch)
{
    // The match itself, on the definition's block as the LOD file dresses it.
    CBlock mesh;
    ASSERT_TRUE(mesh.LoadMeshAndLod("blk.p3m"));
    ASSERT_EQ(mesh.GetChildCount(), 4);
    std::vector<std::unique_ptr<CItemsGroup>> infos;
    const auto info = [&](const char* pFile, float x) {
        auto p = std::make_unique<CItemsGroup>();
        p->LoadGroupFile(pFile);
        p->SetPosition(SVec3{x, 0, 0});
        infos.push_back(std::move(p));
    };
    info("g/a.xml", 0);
    info("g/a.xml", 200);
    info("g/b.xml", 100);
    info("g/spawn.xml", 999);
    info("g/spawn.xml", 300);
    EXPECT_EQ(MatchInfosWithItems(infos, mesh), (std::vector<int32_t>{0, 2, 1, -1, 3}));
    // All in order: each info its own item; an item is used once only.
    infos.clear();
    info("g/a.xml", 0);
    info("g/b.xml", 100);
    info("g/a.xml", 0);
    EXPECT_EQ(MatchInfosWithItems(infos, mesh), (std::vector<int32_t>{0, 1, -1}));
    // More infos than items, and a mesh without items.
    info("g/spawn.xml", 300);
    info("g/spawn.xml", 300);
    EXPECT_EQ(MatchInfosWithItems(infos, mesh), (std::vector<int32_t>{0, 1, -1, 3, -1}));
    EXPECT_EQ(MatchInfosWithItems(infos, CBlock()), (std::vector<int32_t>(5, -1)));
}

TEST_F(LevelItemsGroupsTest, ObstaclesChooseVariantsThroughTheMatch)
{
    // sel per info: info 3 has no item, so its -2 hides nothing; info 4's spawn is chosen and activated.
    CGameLevel& sectors = m_sectors;
    sectors.InstallAsSpawnRegistry();
    const CBlock* pCell = LoadFirstCell(WriteLevel(kInfos, R"(<rotation value="1"/><obstacles sel="1 0 2 -2 0 "/>)"));
    ASSERT_NE(pCell, nullptr);
    ASSERT_EQ(pCell->GetChildCount(), 4) << "the cell took the definition's items";
    EXPECT_EQ(pCell->m_sMeshFile, "blk.p3m");
    EXPECT_EQ(pCell->GetRotation(), 1);
    EXPECT_FLOAT_EQ(pCell->m_vLocalPosition.x, -1000.0f) << "the cell kept its place";
    EXPECT_EQ(Item(pCell, 0)->GetSelected(), 1u) << "info 0 -> item 0";
    EXPECT_EQ(Item(pCell, 2)->GetSelected(), 0u) << "info 1 -> item 2";
    EXPECT_EQ(Item(pCell, 1)->GetSelected(), 2u) << "info 2 -> item 1";
    EXPECT_EQ(Item(pCell, 3)->m_nFlags, 0) << "info 3 has no item: its -2 hides nothing";
    ASSERT_EQ(sectors.GetPlayerSpawnCount(), 1) << "info 4 -> item 3, activated";
    EXPECT_EQ(sectors.GetPlayerSpawn(0), Item(pCell, 3)->GetChild(0));
    SVec3 at;
    CEditorItem::GetWorldPosition(sectors.GetPlayerSpawn(0), &at);
    EXPECT_NEAR(at.x, -1000.0f, 1e-3f) << "300 along the cell's x, turned a quarter onto -z";
    EXPECT_NEAR(at.z, pCell->m_vLocalPosition.z - 300.0f * 1.001f, 1e-3f) << "the block's scale 1.001 with it";

    // The other cell has the definition's items as the LOD file chose them, none activated.
    const CBlock* pOther = sectors.GetBlock(1, 0);
    ASSERT_NE(pOther, nullptr);
    ASSERT_EQ(pOther->GetChildCount(), 4);
    EXPECT_EQ(Item(pOther, 2)->GetSelected(), 1u);
    EXPECT_NE(pOther->GetChild(0), pCell->GetChild(0));
    EXPECT_TRUE(LevelBoxes().empty());

    // A new level file: the old cells and their spawn go.
    pCell = LoadFirstCell(WriteLevel("", ""));
    EXPECT_EQ(sectors.GetPlayerSpawnCount(), 0);
    ASSERT_NE(pCell, nullptr);
    EXPECT_EQ(pCell->GetChildCount(), 4) << "without infos the items are there, unmatched";
}

TEST_F(LevelItemsGroupsTest, AssetsArePlacedCopiesAndUnknownNamesAreIgnored)
{
    const CBlock* pCell =
        LoadFirstCell(WriteLevel("", R"(<assets size="2"><x name="crate" pos="7 0 7" sel="1"/><x name="ghost"/></assets>)"));
    ASSERT_NE(pCell, nullptr);
    ASSERT_EQ(pCell->GetChildCount(), 5);
    const CItemsGroup* pCrate = Item(pCell, 4);
    ASSERT_NE(pCrate, nullptr);
    EXPECT_EQ(pCrate->GetChildCount(), 2);
    EXPECT_EQ(pCrate->GetSelected(), 1u);
    EXPECT_FLOAT_EQ(pCrate->m_vLocalPosition.z, 7.0f);
    EXPECT_EQ(pCrate->m_pParent, pCell);
    const auto boxes = LevelBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The asset 'ghost' is not loaded in the assets.xml file, it will be ignored"),
              std::string::npos);
}

TEST_F(LevelItemsGroupsTest, MissingOrCorruptGroupFilesLeaveEmptyGroupsAndTheLoadGoesOn)
{
    // Info 0's group file is truncated and info 1's is missing: neither matches an item, so sel's first two
    // numbers choose nothing; info 2 still reaches item 0. The truncated asset is placed without variants.
    const std::string infos =
        R"(<info file="g/bad.xml" pos="0 0 0"/><info file="g/none.xml" pos="0 0 0"/><info file="g/a.xml" pos="0 0 0"/>)";
    const CBlock* pCell =
        LoadFirstCell(WriteLevel(infos, R"(<obstacles sel="0 0 0 "/><assets><x name="broken" pos="1 0 1"/></assets>)",
                                 R"(<assets size="1"><a name="broken" file="g/bad.xml"/></assets>)"));
    ASSERT_NE(pCell, nullptr);
    ASSERT_EQ(pCell->GetChildCount(), 5);
    EXPECT_EQ(Item(pCell, 0)->GetSelected(), 0u) << "info 2 -> item 0";
    EXPECT_EQ(Item(pCell, 2)->GetSelected(), 1u) << "untouched";
    EXPECT_EQ(Item(pCell, 4)->GetChildCount(), 0);
    EXPECT_NE(m_sectors.GetBlock(1, 0), nullptr) << "the rest of the level is read";
    EXPECT_TRUE(LevelBoxes().empty());
}
// Mutated LOD and level files: a number swapped for an out-of-range, negative, huge or non-numeric one,
// or the file cut short. The load is refused or gives a level whose groups answer: every cell's items
// are walked, each group shows a variant it has (or none), is copied and draws a random variant.
TEST_F(LevelItemsGroupsTest, MutatedLodAndLevelFilesLoadOrAreRefusedAndTheirGroupsAnswer)
{
    const std::string lod = "4\nblock items\n"
                            "1 g/a.xml\n1 0 0 0 1 0 0 0 1 0 0 0 1\n\n"
                            "1 g/b.xml\n1 0 0 0 1 0 0 0 1 100 0 0 1\n\n"
                            "1 g/a.xml\n1 0 0 0 1 0 0 0 1 200 0 0 1\n\n"
                            "1 g/spawn.xml\n1 0 0 0 1 0 0 0 1 300 0 0 0\n\n";
    const std::string level = R"(<blocks size="1"><mesh file="blk.p3m"><items>)" + std::string(kInfos) +
                              R"(</items></mesh></blocks><assets size="1"><a name="crate" file="g/a.xml"/></assets>)"
                              R"(<level size="2"><block><mesh index="0"/><position x="0" y="0"/>)"
                              R"(<obstacles sel="1 -1 2 0 -2 "/><assets><x name="crate" pos="1 0 1"/></assets>)"
                              R"(</block><block><mesh index="0"/><position x="1" y="0"/></block></level>)";
    const char* const kValues[] = {"-1", "0", "7", "-2", "4294967295", "2147483648", "-2147483649", "nan", "inf",
                                   "1e39", "99999999999999999999", "x", ""};
    // Positions where a digit starts a number (after a separator).
    auto numbers = [](const std::string& text) {
        std::vector<size_t> at;
        for (size_t i = 0; i < text.size(); ++i)
            if ((std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-') &&
                (i == 0 || std::strchr(" \n\"", text[i - 1])))
                at.push_back(i);
        return at;
    };
    auto mutate = [&](std::string text, std::mt19937& random) {
        if (random() % 5 == 0)
            return text.substr(0, random() % text.size());
        const std::vector<size_t> at = numbers(text);
        const size_t start = at[random() % at.size()];
        size_t end = start;
        while (end < text.size() && !std::strchr(" \n\"", text[end]))
            ++end;
        return text.replace(start, end - start, kValues[random() % (sizeof kValues / sizeof kValues[0])]);
    };
    std::function<void(const CEditorItem&)> walk = [&](const CEditorItem& item) {
        if (const auto* pGroup = dynamic_cast<const CItemsGroup*>(&item))
        {
            const CEditorItem* pShown = pGroup->GetSelectedVariant();
            EXPECT_TRUE(pShown == nullptr || pGroup->GetSelected() < uint32_t(pGroup->GetChildCount()));
            std::unique_ptr<CEditorItem> pCopy = pGroup->Clone();
            static_cast<CItemsGroup&>(*pCopy).ChooseRandomVariant();
        }
        for (int32_t i = 0; i < item.GetChildCount(); ++i)
            if (const CEditorItem* pChild = item.GetChild(i))
                walk(*pChild);
    };
    std::mt19937 random(77);
    int nLoaded = 0;
    for (int i = 0; i < 120; ++i)
    {
        Write("blk.lod", i % 2 ? mutate(lod, random) : lod);
        Write("lvl.xml", i % 2 ? level : mutate(level, random));
        CGameLevel sectors;
        CLevelContent content;
        if (!sectors.LoadLevelFile(m_folder.File("lvl.xml").c_str(), content))
            continue;
        ++nLoaded;
        for (int32_t column = 0; column < sectors.GetSide(); ++column)
            for (int32_t row = 0; row < sectors.GetSide(); ++row)
                if (const CBlock* pCell = sectors.GetBlock(column, row))
                    walk(*pCell);
    }
    EXPECT_GT(nLoaded, 0) << "changes the reader cannot see still load";
}
} // namespace
