// The level file reader: element order, definition indices, grid placement, sel lists, bad input; the
// derived paths; the grid and the default spawn built into the level object.
#include "../LevelFileFixture.h"
#include "support/RunFolder.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/level/GameLevel.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/session/GameSession.h"
#include "net/object/NetworkLayer.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/level/RaidLoader.h"
#include "game/levels/navigation/NavTileCache.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/navigation/NavTestSupport.h"
#include "game/data/database/StringId.h"
#include "platform/dialog/ModalDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include "tests/game/levels/level/RaidLoaderServicesBase.h"

using namespace testsupport;
using levelstest::WriteDataXml;
using levelstest::WriteGridLevel;

namespace
{
// Parses a text that is expected to be well formed. EXPECT_TRUE is used because the ASSERT macros
// cannot stand in a function that returns a value; after a failure the caller still gets whatever
// was read, and the text is printed. Without pfnMesh the parser gets a null mesh check.
SLevelDescription Parse(const std::string& xml, LevelMeshCheck pfnMesh = nullptr)
{
    SLevelDescription d;
    EXPECT_TRUE(ParseLevelXml(xml.data(), xml.size(), "test.xml", pfnMesh, d)) << xml;
    return d;
}

// Stands in for the mesh loader: returning false for "missing.p3m" makes that one definition count
// as failed, with no mesh files on disk.
bool NoMissingMesh(const char* pFile)
{
    return std::strcmp(pFile, "missing.p3m") != 0;
}

TEST(LevelContent, AssetNameHashAndTable)
{
    // The empty name already gives 5381 * 33 = 177573: the start value is multiplied once before
    // the first byte. Each byte is then mixed in by exclusive or and followed by another
    // multiplication by 33.
    EXPECT_EQ(HashAssetName(""), 177573u);
    EXPECT_EQ(HashAssetName("a"), ((5381u * 33u) ^ 'a') * 33u);
    // The byte 0xE9 is -23 as a signed char and widens to 0xFFFFFFE9, so it changes the upper 24
    // bits too. Widening it as unsigned would give another hash for names with such bytes.
    EXPECT_EQ(HashAssetName("\xE9"), ((5381u * 33u) ^ 0xFFFFFFE9u) * 33u) << "bytes are signed";
    CAssetNameTable table;
    // Add returns the index of the new entry, counting from 0, so the names fill the table exactly
    // and the next Add has no slot left.
    for (int i = 0; i < CAssetNameTable::kCapacity; ++i)
    {
        std::string name = "n";
        name += std::to_string(i);
        ASSERT_EQ(table.Add(name.c_str(), "f"), i);
    }
    EXPECT_EQ(table.Add("more", "f"), -1);
    EXPECT_EQ(table.Find("n17"), 17);
    EXPECT_EQ(table.Find("absent"), -1);
}

TEST(LevelContent, DerivedPaths)
{
    char out[64];
    // Only the part after the last separator is replaced, and the separator stays as it was
    // written, slash or backslash. A path without a folder gives the bare file name.
    ASSERT_TRUE(MakeRaidInfoPath(out, sizeof(out), "Levels/a.xml"));
    EXPECT_STREQ(out, "Levels/raidinfos.xml");
    ASSERT_TRUE(MakeRaidInfoPath(out, sizeof(out), "Levels\\b\\a.xml"));
    EXPECT_STREQ(out, "Levels\\b\\raidinfos.xml");
    ASSERT_TRUE(MakeRaidInfoPath(out, sizeof(out), "a.xml"));
    EXPECT_STREQ(out, "raidinfos.xml");
    ASSERT_TRUE(MakeLevelSidePath(out, sizeof(out), "Levels/a.xml", ".nvm"));
    EXPECT_STREQ(out, "Levels/a.nvm");
    ASSERT_TRUE(MakeLevelSidePath(out, sizeof(out), "Levels/a.xml", ".bmp"));
    EXPECT_STREQ(out, "Levels/a.bmp");
    // The side path is made by exchanging the level's own extension, so a name that does not end
    // in ".xml" is refused rather than extended.
    EXPECT_FALSE(MakeLevelSidePath(out, sizeof(out), "Levels/a.txt", ".nvm"));
    char small[8];
    // "Levels/raidinfos.xml" needs 21 bytes with its terminator, and the buffer has 8.
    EXPECT_FALSE(MakeRaidInfoPath(small, sizeof(small), "Levels/a.xml")) << "cut, never overrun";
    char cut[64] = "Raids/Lvl_Menu/save.xml";
    CutLevelExtension(cut);
    EXPECT_STREQ(cut, "Raids/Lvl_Menu/save");
    // The only dot belongs to the folder name; cutting at the last dot without regard to the
    // separator would leave "dir".
    char keep[64] = "dir.version/file";
    CutLevelExtension(keep);
    EXPECT_STREQ(keep, "dir.version/file");
}

TEST(LevelContent, BlocksFoundAfterOtherElementsAndEarlierAssetsIgnored)
{
    // The text puts a level and an assets element before blocks as decoys. Placements need the
    // definitions and names need the table, so just the elements after blocks count: the side is 3
    // and not 2, and "early" never becomes known. The file name elements are taken although they
    // also stand before blocks.
    const SLevelDescription d = Parse(R"(<level size="2"><block><mesh index="0"/><position x="0" y="0"/></block></level>
<assets size="1"><a name="early" file="early.xml"/></assets>
<blocksfile file="b.xml"/><assetsfile file="assets_camp.xml"/>
<blocks size="2"><mesh file="one.p3m"><items count="1"><info file="box.xml" pos="1 2 3"/></items></mesh><mesh file="two.p3m"/></blocks>
<assets size="1"><a name="tree" file="tree.xml"/></assets>
<level size="3"><block><mesh index="1"/><position x="2" y="1"/><rotation value="5"/>
<assets><x name="tree"/><x name="early"/></assets></block></level>)");
    EXPECT_EQ(d.sBlocksFile, "b.xml");
    EXPECT_EQ(d.sAssetsFile, "assets_camp.xml");
    ASSERT_EQ(d.defs.size(), 2u);
    ASSERT_EQ(d.defs[0].infos.size(), 1u);
    EXPECT_TRUE(d.defs[0].infos[0].bHasPos);
    EXPECT_FLOAT_EQ(d.defs[0].infos[0].aPos[2], 3.0f);
    // Position and rotation carry separate flags, so an info that gives just one of them can be
    // told from one that gives zeros.
    EXPECT_FALSE(d.defs[0].infos[0].bHasRot);
    ASSERT_EQ(d.assets.size(), 1u) << "the assets before blocks are not read";
    EXPECT_EQ(d.nGridSide, 3);
    ASSERT_EQ(d.placements.size(), 1u);
    EXPECT_EQ(d.placements[0].nDef, 1);
    EXPECT_EQ(d.placements[0].nX, 2);
    // The file says 5, which comes back as 1, in keeping with four rotation steps to a full turn.
    EXPECT_EQ(d.placements[0].nRotation, 1);
    ASSERT_EQ(d.placements[0].assets.size(), 1u) << "an asset the table lacks is ignored";
}

TEST(LevelContent, FailedMeshDoesNotConsumeItsIndex)
{
    // The first mesh fails its check and leaves no entry, so "a.p3m" moves up to index 0. The mesh
    // without a file attribute does keep an entry, with an empty name, at index 1. The mesh index
    // of a block refers to this resulting list, so dropping or keeping an entry shifts what later
    // blocks mean.
    const SLevelDescription d = Parse(R"(<blocks size="2"><mesh file="missing.p3m"/><mesh file="a.p3m"/><mesh/></blocks>)",
                                      NoMissingMesh);
    ASSERT_EQ(d.defs.size(), 2u);
    EXPECT_EQ(d.defs[0].sMeshFile, "a.p3m");
    EXPECT_TRUE(d.defs[1].sMeshFile.empty());
}

TEST(LevelContent, SelListsAndObstacleIds)
{
    // The definition has three infos, with ids 0 to 2. The block is left open here, so that each
    // case can append its own obstacles element and the closing tags.
    const std::string head = R"(<blocks size="1"><mesh file="m.p3m"><items><info file="a"/><info file="b"/><info file="c"/></items></mesh></blocks>
<level size="2"><block><mesh index="0"/><position x="1" y="1"/>)";
    SLevelDescription d = Parse(head + R"(<obstacles sel="-2 -1 3 "><o id="2"/><o id="3"/><o/></obstacles></block></level>)");
    ASSERT_EQ(d.placements.size(), 1u);
    EXPECT_EQ(d.placements[0].sel, (std::vector<int32_t>{-2, -1, 3}));
    // Id 2 is the last info; id 3 is one past it, and the element without an id adds nothing.
    EXPECT_EQ(d.placements[0].obstacleIds, (std::vector<int32_t>{2})) << "ids outside the items are skipped";
    d = Parse(head + R"(<obstacles sel="1 1 1 1 1 "/></block></level>)");
    // Five values are given, but sel keeps no more entries than the definition has infos, which is
    // 3.
    EXPECT_EQ(d.placements[0].sel.size(), 3u) << "longer than the definition: cut";
    d = Parse(head + R"(<obstacles><o id="1"/></obstacles></block></level>)");
    // Id 1 would be valid here, so the empty list comes from the missing sel attribute alone.
    EXPECT_TRUE(d.placements[0].obstacleIds.empty()) << "without sel the element is ignored";
}

TEST(LevelContent, InfosAndAssetsShareTheAssetNameTable)
{
    // An info's file enters the table under its own path, so an asset of that name is not added again
    // and a block may place it by that name.
    CRecorder recorder;
    SLevelDescription d = Parse(R"(<blocks size="1"><mesh file="m.p3m"><items><info file="box.xml"/><info file="box.xml"/></items></mesh></blocks>
<assets size="2"><a name="box.xml" file="other.xml"/><a name="tree" file="tree.xml"/></assets>
<level size="1"><block><mesh index="0"/><position x="0" y="0"/><assets><a name="box.xml"/></assets></block></level>)");
    ASSERT_EQ(d.defs[0].infos.size(), 2u) << "the second info copies the table's group";
    // "box.xml" is already in the table from the infos, so the asset of that name with another
    // file is dropped and "tree" is the one that is added.
    ASSERT_EQ(d.assets.size(), 1u);
    EXPECT_EQ(d.assets[0].first, "tree");
    ASSERT_EQ(d.placements.size(), 1u);
    EXPECT_EQ(d.placements[0].assets, (std::vector<std::string>{"box.xml"}));
    EXPECT_TRUE(recorder.Boxes().empty());

    // 513 different info files: the last finds the table full and is skipped.
    std::string xml = R"(<blocks size="1"><mesh file="m.p3m"><items>)";
    // The loop includes kCapacity itself, so it writes one file more than the table holds: g0 to
    // g511 fit and g512 does not.
    for (int i = 0; i <= CAssetNameTable::kCapacity; ++i)
        xml += "<info file=\"g" + std::to_string(i) + ".xml\"/>";
    // The first file is named again after the table is full. Finding a known name needs no free
    // slot, unlike adding one.
    xml += R"(<info file="g0.xml"/></items></mesh></blocks><assets size="1"><a name="late" file="late.xml"/></assets>)";
    d = Parse(xml);
    // The 512 files that fit plus the repeated g0 make 513; g512 is the one left out.
    EXPECT_EQ(d.defs[0].infos.size(), size_t(CAssetNameTable::kCapacity) + 1) << "a known file still finds its group";
    EXPECT_EQ(d.defs[0].infos.back().sFile, "g0.xml");
    EXPECT_TRUE(d.assets.empty()) << "no room left for the assets";
    const auto boxes = recorder.Boxes();
    // The recorder has been listening since the first parse, which raised nothing, so this one box
    // is for g512. The asset that found no room is dropped without a message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Can't load 'g512.xml' in 'm.p3m'."), std::string::npos) << boxes[0];
}

TEST(LevelContent, BadPlacementsAreSkipped)
{
    // Each case is one block element, put into a level of side 2 that has a single definition.
    // Valid positions are therefore 0 and 1 on both axes, and the only valid mesh index is 0.
    struct SCase
    {
        const char* pBlock;
        size_t nPlaced;
    } cases[] = {
        {R"(<block><mesh index="0"/><position x="2" y="0"/><rotation value="1"/></block>)", 0}, // outside
        {R"(<block><mesh index="0"/><position x="-1" y="0"/></block>)", 0},
        {R"(<block><mesh index="7"/><position x="0" y="0"/></block>)", 0},                  // no such definition
        {R"(<block><position x="0" y="0"/></block>)", 0},                                   // no definition chosen
        {R"(<block><mesh index="0"/><position x="1" y="1"/></block>)", 1},
        {R"(<block><mesh index="abc"/><position x="1" y="1"/></block>)", 0},
    };
    for (const SCase& c : cases)
    {
        // The surrounding text is the same for all cases. The one case that expects a placement
        // shows that this frame is valid, so the zeros of the others come from the block itself.
        const SLevelDescription d =
            Parse(std::string(R"(<blocks size="1"><mesh file="m"/></blocks><level size="2">)") + c.pBlock + "</level>");
        // An index that is not a number must not fall back to 0, which would place the first
        // definition without anyone asking for it.
        EXPECT_EQ(d.placements.size(), c.nPlaced) << c.pBlock;
    }
}

TEST(LevelContent, CorruptFilesNeverCrash)
{
    const char* cases[] = {"",
                           "<blocks",
                           "<blocks size=\"-5\"><mesh file=\"a\"/></blocks>",
                           "<blocks size=\"99999999\"/>",
                           "<blocks size=\"1\"/><level size=\"100000\"><block/></level>",
                           "<blocks size=\"1\"><mesh file=\"a\"><x><info pos=\"1 2\" rot=\"nan\"/></x></mesh></blocks>",
                           "<blocks size=\"1\"><mesh file=\"a\"><x><info file=\"f\" pos=\"1 2\"/></x></mesh></blocks>",
                           "\xFF\xFE<<<>>>"};
    // The result of the parse is ignored on purpose, as some of these texts are well formed and
    // others are not. What has to hold either way is that the description stays within its limits.
    for (const char* xml : cases)
    {
        SLevelDescription d;
        ParseLevelXml(xml, std::strlen(xml), "bad.xml", nullptr, d);
        EXPECT_LE(d.defs.size(), 4096u);
        // One case asks for a side of 100000; the stored side must stay at 127 or less whatever
        // the file says.
        EXPECT_LE(d.nGridSide, 127);
        // A pos with two numbers instead of three must leave bHasPos false, otherwise a reader
        // would use a third coordinate that the file never gave.
        for (const SLevelBlockDef& def : d.defs)
            for (const SLevelInfo& info : def.infos)
                EXPECT_FALSE(info.bHasPos) << "a short pos is not taken: " << xml;
    }
    SLevelDescription d;
    // The length of 10 covers the whole text, so the failure comes from the unclosed inner element
    // and not from a cut.
    EXPECT_FALSE(ParseLevelXml("<a><b></a>", 10, "bad.xml", nullptr, d));
}

TEST(LevelContent, WriterRoundTripAndGridInTheLevelObject)
{
    SLevelDescription level;
    level.sBlocksFile = "blocks.xml";
    level.sAssetsFile = "assets_town.xml";
    // The second definition keeps its empty mesh name. It has to survive writing and reading,
    // since dropping it would change the number of definitions.
    level.defs.resize(2);
    level.defs[0].sMeshFile = "a.p3m";
    SLevelInfo info;
    info.sFile = "crate.xml";
    info.aPos[0] = 5.0f;
    // Two infos are needed by the placement below: its sel has two entries, which a shorter
    // definition would cut, and its obstacle id 1 must name an existing info.
    level.defs[0].infos = {info, info};
    level.assets = {{"tree", "tree.xml"}};
    level.nGridSide = 4;
    SLevelPlacement p;
    p.nDef = 0;
    p.nX = 3;
    p.nY = 2;
    p.nRotation = 2;
    p.sel = {-1, 4};
    p.obstacleIds = {1};
    p.assets = {"tree"};
    level.placements = {p};
    const std::string xml = WriteLevelXml(level);
    const SLevelDescription back = Parse(xml);
    EXPECT_EQ(back.defs.size(), 2u);
    EXPECT_EQ(back.defs[0].infos.size(), 2u);
    EXPECT_FLOAT_EQ(back.defs[0].infos[1].aPos[0], 5.0f);
    ASSERT_EQ(back.placements.size(), 1u);
    EXPECT_EQ(back.placements[0].sel, p.sel);
    EXPECT_EQ(back.placements[0].obstacleIds, p.obstacleIds);
    EXPECT_EQ(back.placements[0].assets, p.assets);
    // The counts above could still match if the reader had dropped something else, so the reader's
    // own skip counter is checked as well.
    EXPECT_EQ(back.nSkipped, 0);

    CTempRunFolder folder;
    const std::string path = folder.File("a.xml");
    WriteDataXml(path, xml);
    // The level object is declared outside the inner scope and the content inside it, so that the
    // content can be destroyed while the level object is still there to be asked.
    CGameLevel sectors;
    sectors.InstallAsSpawnRegistry();
    {
        CLevelContent content;
        ASSERT_TRUE(sectors.LoadLevelFile(path.c_str(), content)) << "the enciphered form's name is read";
        EXPECT_EQ(sectors.GetSide(), 4);
        EXPECT_NE(sectors.GetBlock(3, 2), nullptr);
        // A position where the level places nothing gives null, while the position of the placed
        // block does not.
        EXPECT_EQ(sectors.GetBlock(0, 0), nullptr);
        // The level file names no spawn, so this call adds the default one. It runs after the
        // load, when the side of the grid is known.
        content.EnsurePlayerSpawn(sectors);
        ASSERT_EQ(sectors.GetPlayerSpawnCount(), 1);
        SVec3 at;
        ASSERT_TRUE(sectors.GetRandomItemPosition(&at));
        // With cells 2000 apart and centred on the origin, 1000 on both axes is the centre of cell
        // (2, 2) in a grid of side 4.
        EXPECT_FLOAT_EQ(at.x, 1000.0f);
        EXPECT_FLOAT_EQ(at.z, 1000.0f);
    }
    EXPECT_EQ(sectors.GetPlayerSpawnCount(), 0) << "the default spawn goes with the level's content";
    CLevelContent missing;
    EXPECT_FALSE(sectors.LoadLevelFile(folder.File("none.xml").c_str(), missing));
}
} // namespace

namespace
{
TEST(LevelContent, GridNavigationMeshAndMapBesideTheLevelFile)
{
    CTempRunFolder folder;
    const std::string path = WriteGridLevel(folder);
    // The navigation file shares the level's folder and base name; the load derives its path from
    // the level path and is not told about it.
    ASSERT_TRUE(WriteEmptyNavMeshFile(folder.File("a.nvm").c_str()));
    CRecorder recorder;
    CGameLevel sectors;
    CLevelContent content;
    ASSERT_TRUE(sectors.LoadLevelFile(path.c_str(), content));
    CBlockGrid* pGrid = sectors.GetBlockGrid();
    ASSERT_NE(pGrid, nullptr);
    EXPECT_EQ(pGrid->GetSide(), 4);
    ASSERT_EQ(sectors.GetBlock(3, 2), pGrid->GetCell(3, 2)) << "the placed block is the grid's cell";
    // Cells lie 2000 apart around the origin. On a side of 4, column 3 is at (2 * 3 - 3) * 1000 =
    // 3000 and row 2 at (2 * 2 - 3) * 1000 = 1000.
    EXPECT_FLOAT_EQ(sectors.GetBlock(3, 2)->m_vLocalPosition.x, 3000.0f);
    EXPECT_FLOAT_EQ(sectors.GetBlock(3, 2)->m_vLocalPosition.z, 1000.0f);
    EXPECT_FLOAT_EQ(pGrid->GetCell(0, 0)->m_vLocalPosition.x, -3000.0f);
    EXPECT_EQ(sectors.GetBlock(3, 2)->m_sMeshFile, "a.p3m") << "the cell takes its definition's mesh";
    EXPECT_EQ(sectors.GetBlock(3, 2)->GetRotation(), 3);
    // The grid has a cell object even where nothing is placed; it is just left without a mesh.
    EXPECT_TRUE(pGrid->GetCell(0, 0)->m_sMeshFile.empty());
    EXPECT_TRUE(pGrid->GetNavMeshManager().HasNavigation());
    // No "GameMap" picture: the map says so and the load goes on, with the fog grid for the 4 x 4 grid.
    EXPECT_FALSE(sectors.GetGameMap().IsLoaded());
    EXPECT_EQ(sectors.GetGameMap().GetFogOfWar().GetCellsPerSide(), 13);
    const auto boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Map loading error : " + folder.File("GameMap")), std::string::npos);
    // The frame steps reach the grid and its navigation mesh.
    CNavMeshManager& nav = pGrid->GetNavMeshManager();
    // Three points of x, y and z each, a flat triangle around the position given below.
    const float hull[] = {0, 0, 0, 10, 0, 0, 10, 0, 10};
    const float at[] = {5, 0, 5};
    ASSERT_TRUE(dtStatusSucceed(nav.AddConvexObstacle(at, hull, 3, 50.0f, 5, nullptr)));
    // Adding an obstacle only queues a request in the tile cache. The mesh takes it up in a later
    // update, which is why the count is 1 here and 0 after the frame step.
    ASSERT_EQ(nav.GetTileCache()->GetRequestCount(), 1);
    sectors.Update(0.02f);
    sectors.RefreshGrid();
    EXPECT_EQ(nav.GetTileCache()->GetRequestCount(), 0) << "the frame's update took the obstacle";
    EXPECT_EQ(pGrid->GetVisibleHead(), nullptr) << "no view: no block in view";

    // Without the navigation mesh.
    std::remove(folder.File("a.nvm").c_str());
    CLevelContent again;
    // The same level object loads again while the first content is still alive; a second content
    // object receives the new description.
    ASSERT_TRUE(sectors.LoadLevelFile(path.c_str(), again));
    EXPECT_FALSE(sectors.GetBlockGrid()->GetNavMeshManager().HasNavigation());
    // The second box is the map picture's message once more. The missing navigation file adds
    // none, and so the total is 2 and not 3.
    EXPECT_EQ(recorder.Boxes().size(), 2u) << "a level without navigation file is only logged";
    // Find gives the position of a record, so a smaller number means an earlier call: the grid is
    // made, then filled, then gets its navigation mesh, and the map comes last.
    const int first = recorder.Find("CBlockGrid::CBlockGrid");
    EXPECT_LT(first, recorder.Find("CBlockGrid::BuildEmpty"));
    EXPECT_LT(recorder.Find("CBlockGrid::BuildEmpty"), recorder.Find("CNavMeshManager::LoadNavMesh"));
    EXPECT_LT(recorder.Find("CNavMeshManager::LoadNavMesh"), recorder.Find("CGameMap::Init"));
}

TEST(LevelContent, HeatMapsThenTheRaidDescriptionBesideTheLevelOrTheCurrentRaid)
{
    CTempRunFolder folder;
    const std::string path = WriteGridLevel(folder);
    // The raid info is one object for the whole process. It is reset here and at the end, because
    // the load counters and the current raid would otherwise carry over between tests.
    CRaidInfo& raid = CRaidInfo::Get();
    raid.Reset();
    CRecorder recorder;
    CGameLevel sectors;
    CLevelContent content;
    ASSERT_TRUE(sectors.LoadLevelFile(path.c_str(), content));

    // No raid current and no "raidinfos.xml": the heat maps are made for the grid, the raid stays none.
    content.LoadHeatMapsAndRaid(sectors, path.c_str());
    ASSERT_NE(sectors.GetMap(), nullptr);
    EXPECT_EQ(sectors.GetMap()->GetSize(), 4);
    // The load is counted although the file does not exist, so the counter tells that it was tried
    // and the path tells where.
    EXPECT_EQ(raid.m_nLoads, 1);
    EXPECT_EQ(raid.GetLastPath(), folder.File("raidinfos.xml"));
    EXPECT_EQ(raid.GetCurrentRaidId(), -1);
    EXPECT_LT(recorder.Find("CHeatMaps::LoadXml"), recorder.Find("CRaidInfo::Load"));

    // After a load of the description beside the level the base raid (the camp) is current; from then on
    // the current raid's description loads.
    SRaidRecord camp;
    camp.sRaidId = "RAID_CAMP";
    camp.sLevelPath = "Raids/Camp/save.xml";
    // The second argument makes the camp the base raid. The third would flag it as the menu
    // level's raid and stays false.
    ASSERT_TRUE(raid.AddRaid(camp, true, false));
    // An empty root element is enough. The raid stayed at -1 before because there was no file, and
    // now that one can be read the base raid becomes current.
    WriteDataXml(folder.File("raidinfos.xml"), "<r/>");
    content.LoadHeatMapsAndRaid(sectors, path.c_str());
    EXPECT_EQ(raid.m_nLoads, 2);
    EXPECT_EQ(raid.GetLastPath(), folder.File("raidinfos.xml"));
    EXPECT_EQ(raid.GetCurrentRaidId(), raid.GetBaseRaidId());
    // Now a raid is current, so the same call goes by the raid's own level path:
    // "Raids/Camp/save.xml" leads to "Raids/Camp/raidinfos.xml", and the file beside the loaded
    // level is no longer used.
    content.LoadHeatMapsAndRaid(sectors, path.c_str());
    EXPECT_EQ(raid.m_nCurrentLoads, 1);
    EXPECT_NE(raid.GetLastPath().find("Raids/Camp/raidinfos.xml"), std::string::npos);
    // The level's default sound environment comes from its assets list before the raid file is read.
    struct CAssetsServices : CRaidLoaderServicesBase
    {
        // Records what it was asked and answers with a fixed 3, a value that can be recognised in
        // the level object afterwards.
        int32_t ChooseDefaultSoundEnvironment(const char* pAssetsFile) override
        {
            sAsked = pAssetsFile ? pAssetsFile : "(null)";
            return 3;
        }
        // Differs from the "(null)" written for a null argument, so a call that never came can be
        // told from a call without a name.
        std::string sAsked = "(none)";
    } services;
    SetRaidLoaderServices(&services);
    // Cleared first, so that the 3 found later must have been set by this load.
    sectors.SetDefaultSoundEnvironment(-1);
    content.LoadHeatMapsAndRaid(sectors, path.c_str());
    // The services object is local to the test and has to be unregistered before it goes out of
    // scope, or the loader would keep a dangling pointer.
    SetRaidLoaderServices(nullptr);
    EXPECT_EQ(services.sAsked, content.GetDescription().sAssetsFile);
    EXPECT_EQ(sectors.GetDefaultSoundEnvironment(), 3) << "the raid file names none";
    sectors.Clear();
    EXPECT_EQ(sectors.GetMap(), nullptr) << "the heat maps go with the level's content";
    EXPECT_EQ(sectors.GetBlock(3, 2), nullptr);
    raid.Reset();
}
} // namespace

namespace
{
TEST(LevelContent, ModelsFilesGoIntoTheLevelPathBlockBehindTheDataFolder)
{
    CTempRunFolder folder;
    const std::string xml = "<level size=\"1\"/><blocksfile file=\"Blocks/b.xml\"/><blocksfile file=\"second.xml\"/>"
                            "<assetsfile file=\"Assets/assets_town.xml\"/>";
    WriteDataXml(folder.File("m.xml"), xml);
    SLevelPathBlock block;
    // The file's names are relative. The folder passed as second argument is put in front of them
    // as it is, so it must bring its own trailing slash.
    ASSERT_TRUE(LoadModelsFiles(folder.File("m.xml").c_str(), "/data/", block));
    EXPECT_STREQ(block.sBlocksFile, "/data/Blocks/b.xml") << "the first blocksfile element counts";
    EXPECT_STREQ(block.sAssetsFile, "/data/Assets/assets_town.xml");

    // A file without assetsfile leaves that field as it was; a long name is cut to the field.
    const std::string longName(700, 'n');
    const std::string xml2 = "<blocksfile file=\"" + longName + "\"/>";
    WriteDataXml(folder.File("l.xml"), xml2);
    ASSERT_TRUE(LoadModelsFiles(folder.File("l.xml").c_str(), "/data/", block));
    // The 700 characters do not fit, so the text fills the field up to its last byte, which holds
    // the terminator.
    EXPECT_EQ(std::strlen(block.sBlocksFile), size_t(SLevelPathBlock::kPathBytes - 1));
    // rfind with position 0 only matches at the start, so this checks that the cut took the end of
    // the name and not the folder in front.
    EXPECT_EQ(std::string(block.sBlocksFile).rfind("/data/nnn", 0), 0u);
    EXPECT_STREQ(block.sAssetsFile, "/data/Assets/assets_town.xml");

    // A missing or unreadable file changes nothing.
    const SLevelPathBlock before = block;
    EXPECT_FALSE(LoadModelsFiles(folder.File("none.xml").c_str(), "/data/", block));
    WriteDataXml(folder.File("bad.xml"), "<a><");
    EXPECT_FALSE(LoadModelsFiles(folder.File("bad.xml").c_str(), "/data/", block));
    // Comparing the whole block byte by byte also catches a partial write, such as one field
    // cleared before the file turned out to be unreadable.
    EXPECT_EQ(std::memcmp(&before, &block, sizeof(block)), 0);
}
} // namespace

namespace
{
TEST(LevelContent, LoadRunsItsStepsInOrderAndLaterLoadsReloadTheWorld)
{
    CTempRunFolder folder;
    const std::string path = WriteGridLevel(folder);
    ASSERT_TRUE(WriteEmptyNavMeshFile(folder.File("a.nvm").c_str()));
    WriteFileBytes(folder.File("a.bmp"), {'B', 'M'});
    CRaidInfo& raid = CRaidInfo::Get();
    raid.Reset();
    ResetNetworkLayerRecord(); // no session: a game started earlier in this process may have left one
    // The first load below must find no world, since it takes a different path when one exists: it
    // would reload that world and not create its own.
    ASSERT_EQ(g_pKelvarWorld, nullptr);
    CGameSession::Create();
    CRecorder recorder;
    SLevelLoadRequest request;
    request.pLevelPath = path.c_str();
    request.nSeed = 1234;
    // Declared outside the scopes below, so that the world outlives the level object that made it
    // and is there for the second load.
    std::unique_ptr<CKelvarWorld> pWorld;
    CMorvaInstanceTable::Create(); // as the level load's start makes it
    // Each load restarts the process's random sequence from the level's seed, whatever was drawn before.
    RandomSeed(1);
    // Holds the first number drawn after the first load. The second load must lead to the same one
    // although the generator is seeded differently before it.
    int nDrawnAfterLoad = -1;
    {
        CGameLevel sectors;
        // Constructing the level object sets the global pointer, and its destruction clears it
        // again, as checked after the scope.
        EXPECT_EQ(g_pGameLevel, &sectors);
        CLevelContent content;
        ASSERT_TRUE(sectors.Load(content, request));
        nDrawnAfterLoad = RandomNext();
        EXPECT_EQ(sectors.GetSeed(), 1234u) << "no session host: the load's own seed";
        // Ownership moves to the test here, while the global pointer goes on naming the same
        // world.
        pWorld = sectors.TakeWorld();
        ASSERT_NE(pWorld, nullptr);
        EXPECT_EQ(g_pKelvarWorld, pWorld.get());
        EXPECT_EQ(pWorld->GetInstanceCapacity(), 5000);
        EXPECT_EQ(pWorld->GetInstanceCount(), 0);
        ASSERT_NE(CMorvaInstanceTable::GetTable(), nullptr);
        EXPECT_EQ(CMorvaInstanceTable::GetTable()->GetSize(), 9000) << "the new world reserves the table's slots";
        EXPECT_EQ(sectors.GetMap()->GetSize(), 4);
        EXPECT_EQ(raid.GetLastPath(), folder.File("raidinfos.xml"));
        EXPECT_EQ(sectors.GetPlayerSpawnCount(), 1) << "no spawn in the level: the default one";
        // Seed, world and pools, grid, navigation mesh, map, heat maps, raid description.
        const char* steps[] = {"SeedLevelRandom", "CGameSession::CreateEntityPools", "CBlockGrid::CBlockGrid",
                               "CNavMeshManager::LoadNavMesh", "CGameMap::Init", "CHeatMaps::LoadXml", "CRaidInfo::Load"};
        // Each search starts behind the previous match, so the steps must come in the listed
        // order; other records may lie between them.
        int at = -1;
        for (const char* pStep : steps)
        {
            const int next = recorder.Find(pStep, at + 1);
            EXPECT_GT(next, at) << pStep;
            at = next;
        }
    }
    EXPECT_EQ(g_pGameLevel, nullptr);

    // The world exists: the next load reloads its file and makes no new one; its instance table stays, and
    // the level's own tables are made again.
    const int32_t pools = recorder.Count("CGameSession::CreateEntityPools");
    // A new world starts with a count of 0, so the 7 found after the second load shows that the
    // old world was kept.
    pWorld->SetInstanceCount(7);
    RandomSeed(999);
    {
        CGameLevel sectors;
        CLevelContent content;
        ASSERT_TRUE(sectors.Load(content, request));
        EXPECT_EQ(RandomNext(), nDrawnAfterLoad) << "the same level seed, the same sequence";
        // This load created no world, so it has none to hand over; the existing one still belongs
        // to pWorld.
        EXPECT_EQ(sectors.TakeWorld(), nullptr);
        EXPECT_EQ(g_pKelvarWorld, pWorld.get());
        EXPECT_EQ(pWorld->GetInstanceCapacity(), 5000);
        EXPECT_EQ(pWorld->GetInstanceCount(), 7);
        EXPECT_NE(CMorvaInstanceTable::GetTable(), nullptr);
        // The entity pools belong to the level and not to the world, so they are created once more
        // even though the world stays.
        EXPECT_EQ(recorder.Count("CGameSession::CreateEntityPools"), pools + 1);
    }

    // A level file that cannot be read stops the load after its message: no heat maps, no raid description.
    const int raidLoads = raid.m_nLoads;
    {
        CGameLevel sectors;
        CLevelContent content;
        const std::string none = folder.File("none.xml");
        // The request holds only a pointer into this string, which therefore has to live until
        // Load has returned.
        request.pLevelPath = none.c_str();
        EXPECT_FALSE(sectors.Load(content, request));
        EXPECT_EQ(sectors.GetMap(), nullptr);
        EXPECT_EQ(sectors.GetBlockGrid(), nullptr);
        // The raid description comes after the level file in the load, so an unchanged counter
        // shows that the load stopped before it.
        EXPECT_EQ(raid.m_nLoads, raidLoads);
        const auto boxes = recorder.Boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().find("XML File can't be found : " + none), std::string::npos);
    }
    // The world, the session and the instance table outlive the level objects, so the test has to
    // take them down itself.
    pWorld.reset();
    CGameSession::Destroy();
    CMorvaInstanceTable::Destroy();
    raid.Reset();
}
} // namespace

namespace
{
// Which level file a load reads: a raid level the current raid's own level before the raid kind's path
// (which every raid shares); another load its own path before the current raid's, that before the level
// path block; and the game's level selection (dialog 153) when nothing has named a level yet. None of the
// files exists: the load stops at the level file, after it chose it.
TEST(LevelContent, TheCurrentRaidsLevelComesFirstForEveryKindAndTheLoadNeverAsks)
{
    CTempRunFolder folder;
    // A selection would remember its answer in the working folder.
    const std::filesystem::path workingBefore = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    CRaidInfo& raid = CRaidInfo::Get();
    ResetNetworkLayerRecord();
    // The level path block is global and this test replaces it. A copy is kept together with a
    // flag, because no block and an empty block are different states to restore.
    const SLevelPathBlock* pKept = GetLevelPathBlock();
    const SLevelPathBlock kept = pKept ? *pKept : SLevelPathBlock{};
    const bool bHadBlock = pKept != nullptr;
    SRaidRecord swamp;
    swamp.sRaidId = "RAID_SWAMP";
    swamp.sLevelPath = "Raids/Swamp/save.xml";
    const struct
    {
        const char* pCase;
        bool bRaid;        // the swamp raid is current
        bool bUnknownRaid; // a raid that has no record is current
        // As the cases use it: 0 is the menu level, 1 the camp, 2 a raid level and 3 the editor's
        // level.
        int32_t nKind;
        const char* pLoadPath;
        bool bBlock; // a level path block names "block.xml"
        // Compared with the end of the chosen path only, as the load may put a folder in front of
        // it.
        const char* pExpectedEnd; // empty: no level file at all
        bool bSwampIsMenu = false; // the current raid is the menu level's
    } cases[] = {
        {"a raid level: the raid's level over the kind's path", true, false, 2, "kind/save.xml", true,
         "Raids/Swamp/save.xml"},
        {"the camp: the raid's level over the kind's path", true, false, 1, "kind/save.xml", true,
         "Raids/Swamp/save.xml"},
        {"the camp while the menu raid is current: its own path", true, false, 1, "kind/save.xml", true,
         "kind/save.xml", true},
        {"the editor's level: the raid's level over the block's", true, false, 3, "block.xml", true,
         "Raids/Swamp/save.xml"},
        {"the editor's level without a raid: the block's", false, false, 3, "block.xml", true, "block.xml"},
        {"the menu level: the raid's level without a path of the load", true, false, 0, "", true,
         "Raids/Swamp/save.xml", true},
        {"the kind's path without a raid", false, false, 2, "kind/save.xml", true, "kind/save.xml"},
        {"the block without a path", false, false, 0, "", true, "block.xml"},
        {"a raid without a level keeps to the kind's path", false, true, 2, "kind/save.xml", true, "kind/save.xml"},
        {"a raid without a level nor a path keeps to the block", false, true, 0, "", true, "block.xml"},
        {"nothing names a level: none is read and nothing asks", false, false, 3, "", false, ""},
    };
    for (const auto& c : cases)
    {
        // Each case sets up the raid info and the path block from nothing, so the order of the
        // cases does not matter.
        raid.Reset();
        if (c.bRaid)
        {
            ASSERT_TRUE(raid.AddRaid(swamp, false, c.bSwampIsMenu));
            // The record is found under the hash of its text id, the same number that is then made
            // current.
            ASSERT_TRUE(raid.FindRaid(int32_t(HashStringId("RAID_SWAMP"))));
            raid.SetCurrentRaidId(int32_t(HashStringId("RAID_SWAMP")));
        }
        // No record has this id, so the current raid yields an empty level path, and the load has
        // to report it and fall back.
        if (c.bUnknownRaid)
            raid.SetCurrentRaidId(12345);
        DestroyLevelPathBlock();
        if (c.bBlock)
            std::strcpy(CreateLevelPathBlock().sLevelFile, "block.xml");
        // The scripted backend stands ready to answer a level selection with a file of its own. If
        // the load did ask, the dialog would be remembered here and the chosen path would show the
        // picked file.
        CScriptedDialogBackend selection({{e_LevelDialogLevelFile, "Raids/picked.xml"}, kDialogOk});
        IDialogBackend* pPreviousBackend = SetDialogBackend(&selection);
        CRecorder recorder;
        CGameSession::Create();
        CMorvaInstanceTable::Create();
        std::string sChosen;
        std::unique_ptr<CKelvarWorld> pWorld;
        {
            CGameLevel sectors;
            CLevelContent content;
            SLevelLoadRequest request;
            request.pLevelPath = c.pLoadPath;
            request.nLevelKind = c.nKind;
            // The result is not checked, because the files do not exist and the load cannot
            // succeed; the path it settled on is what counts.
            sectors.Load(content, request);
            sChosen = sectors.GetLevelFile();
            // Taken out of the level object so that the world can be destroyed in a fixed order
            // below: world, instance table, session, the reverse of how they were made.
            pWorld = sectors.TakeWorld();
        }
        pWorld.reset();
        CMorvaInstanceTable::Destroy();
        CGameSession::Destroy();
        SetDialogBackend(pPreviousBackend);
        EXPECT_EQ(selection.GetLastDialog(), nullptr) << c.pCase << ": the load never asks";
        const std::string sEnd = c.pExpectedEnd;
        // An empty expectation needs its own branch, since every string ends with the empty one
        // and the comparison below would pass for any path.
        if (sEnd.empty())
            EXPECT_EQ(sChosen, "") << c.pCase;
        else
            EXPECT_TRUE(sChosen.size() >= sEnd.size() &&
                        sChosen.compare(sChosen.size() - sEnd.size(), sEnd.size(), sEnd) == 0)
                << c.pCase << ": " << sChosen;
        const bool bRaidRead = sEnd == "Raids/Swamp/save.xml";
        if (bRaidRead)
        {
            // Choosing the raid's level also writes it into the block, replacing the "block.xml"
            // that was there.
            EXPECT_NE(std::string(GetLevelPathBlock()->sLevelFile).find("Raids/Swamp/save.xml"), std::string::npos)
                << c.pCase << ": the block holds the raid's level";
        }
        if (c.bUnknownRaid)
        {
            const auto boxes = recorder.Boxes();
            // The message about the empty path must be the first box: the raid is tried first, and
            // the fallback fails on its own missing file later.
            EXPECT_TRUE(!boxes.empty() && boxes.front().find("Level path '' is incorrect.") != std::string::npos)
                << c.pCase;
        }
    }
    raid.Reset();
    DestroyLevelPathBlock();
    if (bHadBlock)
        CreateLevelPathBlock() = kept;
    std::filesystem::current_path(workingBefore);
}

// Which loads find that nothing names their level, so that the level selection asks before they start: the
// editor's level without a raid and without a block that names one (in play); with the level editor loading,
// any kind but the menu level's without a raid and without a block.
TEST(LevelContent, NothingNamesTheLevelOnlyOfAnEditorsLoadWithoutRaidOrNamedBlock)
{
    CRaidInfo& raid = CRaidInfo::Get();
    const SLevelPathBlock* pKept = GetLevelPathBlock();
    const SLevelPathBlock kept = pKept ? *pKept : SLevelPathBlock{};
    const bool bHadBlock = pKept != nullptr;
    SRaidRecord swamp;
    swamp.sRaidId = "RAID_SWAMP";
    swamp.sLevelPath = "Raids/Swamp/save.xml";
    enum ERaid
    {
        e_None,
        e_Swamp,
        e_Menu, // the swamp raid, flagged as the menu level's
    };
    // A missing block and a block with an empty name are separate cases, because the answer can
    // differ: for the camp with the level editor loading, no block means that nothing names the
    // level, while an empty block does not.
    enum EBlock
    {
        e_NoBlock,
        e_EmptyBlock,
        e_NamingBlock,
    };
    const struct
    {
        int32_t nKind;
        bool bLevelEditor;
        ERaid eRaid;
        EBlock eBlock;
        // The expected answer of LevelLoadNamesNoLevel, true where the level selection has to ask.
        bool bNothingNames;
    } cases[] = {
        {3, false, e_None, e_NoBlock, true},
        {3, false, e_None, e_EmptyBlock, true},
        {3, false, e_None, e_NamingBlock, false},
        {3, false, e_Swamp, e_NoBlock, false},
        {3, false, e_Menu, e_EmptyBlock, true}, // the menu raid names the menu level only
        {0, false, e_None, e_NoBlock, false},   // the menu level makes its block
        {1, false, e_None, e_NoBlock, false},   // the camp's own level
        {2, false, e_None, e_NoBlock, false},
        {1, true, e_None, e_NoBlock, true},
        {1, true, e_None, e_EmptyBlock, false},
        {1, true, e_Menu, e_NoBlock, false}, // the editor reads any current raid's level
        {0, true, e_None, e_NoBlock, false},
    };
    for (const auto& c : cases)
    {
        raid.Reset();
        if (c.eRaid != e_None)
        {
            // The same record serves both raid cases; just the menu flag differs, so a different
            // answer can only come from that flag.
            ASSERT_TRUE(raid.AddRaid(swamp, false, c.eRaid == e_Menu));
            raid.SetCurrentRaidId(int32_t(HashStringId("RAID_SWAMP")));
        }
        DestroyLevelPathBlock();
        // An empty name still creates the block, which keeps the empty block apart from the case
        // where none exists.
        if (c.eBlock != e_NoBlock)
            std::strcpy(CreateLevelPathBlock().sLevelFile, c.eBlock == e_NamingBlock ? "block.xml" : "");
        // No load is run here: the function decides from the kind, the editor flag and the global
        // raid and block state that was set up above.
        EXPECT_EQ(LevelLoadNamesNoLevel(c.nKind, c.bLevelEditor), c.bNothingNames)
            << "kind " << c.nKind << ", editor " << c.bLevelEditor << ", raid " << c.eRaid << ", block " << c.eBlock;
    }
    raid.Reset();
    // Destroyed first in any case, so that a process which had no block before ends without one
    // again.
    DestroyLevelPathBlock();
    if (bHadBlock)
        CreateLevelPathBlock() = kept;
}
} // namespace
