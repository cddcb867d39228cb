// NPC paths and their script-set points, polyline spawners laid on the ground, and virtual spawners that
// collect the pathfinding points inside their volume.
#include "game/levels/objects/markers/NpcPath.h"
#include "game/levels/objects/markers/NpcSpawners.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/levels/LevelsTestSupport.h"
#include "game/levels/navigation/PathfindingGraph.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"
#include "tests/engine/scene/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
class NpcPathsTest : public ::testing::Test
{
protected:
    // Collects the message boxes in m_boxes, so tests can compare the exact texts and their order.
    void SetUp() override { SetMessageBoxHandler(&m_boxes); }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        // The graph is global, so a test that sets one must not leave it to the next.
        FreePathfindingGraph();
        ScreenLogReset(true);
    }
    // Builds a polyline that the fixture keeps alive until the test ends; the objects under test
    // only get a plain pointer to it.
    SPolyline* Polyline(const std::vector<std::array<float, 3>>& aPoints)
    {
        // When the outer vector grows, the inner vectors are moved and keep their buffers, so the
        // m_pPoints of earlier lines stay valid.
        m_aPoints.emplace_back(aPoints.size());
        for (size_t i = 0; i < aPoints.size(); ++i)
            m_aPoints.back()[i] = {0, aPoints[i][0], aPoints[i][1], aPoints[i][2]};
        m_aLines.push_back(std::make_unique<SPolyline>());
        m_aLines.back()->m_nPointCount = static_cast<int16_t>(aPoints.size());
        m_aLines.back()->m_pPoints = m_aPoints.back().data();
        return m_aLines.back().get();
    }
    static SWorldEvent Message(uint32_t nId, std::vector<uint64_t> aArgs)
    {
        SWorldEvent e;
        e.m_nId = nId;
        // Index 0 counts as an argument although it is left alone: three values give a count of 4
        // and fill indices 1 to 3.
        e.m_nArgCount = static_cast<uint32_t>(aArgs.size() + 1);
        for (size_t i = 0; i < aArgs.size(); ++i)
            e.m_aArgs[i + 1] = aArgs[i];
        return e;
    }

    levelstest::CBoxes m_boxes;
    std::vector<std::vector<SPolylinePoint>> m_aPoints;
    std::vector<std::unique_ptr<SPolyline>> m_aLines;
};

TEST_F(NpcPathsTest, PathsKeepARecordPerPointAndTheScriptSetsThem)
{
    CNpcPath single, path, bare;
    single.m_pPolyline = Polyline({{0, 0, 0}});
    path.m_pPolyline = Polyline({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}});
    // Printed in hexadecimal in the warning, as 2a.
    bare.m_nId = 0x2A;
    for (CNpcPath* p : {&single, &path, &bare})
        p->Reset();
    EXPECT_EQ(single.GetPoints().size(), 1u);
    EXPECT_TRUE(single.GetSegmentValues().empty()) << "one point has no segment";
    EXPECT_EQ(path.GetPoints().size(), 3u);
    // A path has one value per segment, so three points give two, all zero at first.
    EXPECT_EQ(path.GetSegmentValues(), std::vector<float>(2, 0.0f));
    // The type word packs two numbers: 10 in its low five bits and 55 in the next six.
    EXPECT_EQ(path.m_nTypeWord & 0x1F, 10u);
    EXPECT_EQ((path.m_nTypeWord >> 5) & 0x3F, 55u);
    EXPECT_TRUE(bare.GetPoints().empty());
    EXPECT_EQ(m_boxes.texts, std::vector<std::string>{"Attention Npc Path sans polyline 2a. Ca ne sert a rien"});

    // The values are the point's index, the mode and a percentage: point 1, mode 1 to set, 250 /
    // 100 = 2.5.
    SWorldEvent e = Message(303, {1, 1, 250});
    EXPECT_FALSE(path.HandleMessage(&e));
    EXPECT_EQ(path.GetPoints()[1].nFlag, 1);
    EXPECT_FLOAT_EQ(path.GetPoints()[1].fValue, 2.5f) << "a percentage becomes a fraction";
    e = Message(303, {1, 0, 0});
    path.HandleMessage(&e);
    EXPECT_EQ(path.GetPoints()[1].nFlag, 0);
    EXPECT_FLOAT_EQ(path.GetPoints()[1].fValue, 2.5f) << "clearing keeps the value";
    // Other modes, points the path has not and a path without points change nothing.
    for (const SWorldEvent& bad : {Message(303, {2, 7, 300}), Message(303, {3, 1, 300}),
                                   Message(303, {uint64_t(-1), 1, 300}), Message(303, {0})})
    {
        path.HandleMessage(&bad);
        bare.HandleMessage(&bad);
    }
    // All flags were 0 before the bad messages, so a single one taking effect would show here.
    for (const SNpcPathPoint& point : path.GetPoints())
        EXPECT_EQ(point.nFlag, 0);
    EXPECT_TRUE(bare.GetPoints().empty());
}

TEST_F(NpcPathsTest, The129thPathIsReportedAndLeftOutOfTheTable)
{
    ASSERT_EQ(CNpcPath::GetRegisteredCount(), 0);
    {
        std::vector<std::unique_ptr<CNpcPath>> paths;
        // Paths register when constructed, so the limit is met without any Reset: 128 get a place
        // and the 129th does not.
        for (int i = 0; i < CNpcPath::kMaxPaths + 1; ++i)
            paths.push_back(std::make_unique<CNpcPath>());
        EXPECT_EQ(CNpcPath::GetRegisteredCount(), 128);
        EXPECT_EQ(CNpcPath::GetRegistered(127), paths[127].get());
        EXPECT_FALSE(paths.back()->IsRegistered());
        EXPECT_EQ(m_boxes.texts, std::vector<std::string>{"Too many NpcPath in this level (max is 128)"});
        // It works unlisted.
        paths.back()->m_pPolyline = Polyline({{0, 0, 0}, {1, 0, 0}});
        // Being left out of the table only hides the path from GetRegistered; Reset still fills
        // its points.
        paths.back()->Reset();
        EXPECT_EQ(paths.back()->GetPoints().size(), 2u);
    }
    // The block has ended and destroyed every path, the unlisted one included, which must not
    // upset the count.
    EXPECT_EQ(CNpcPath::GetRegisteredCount(), 0) << "the level's paths go together";
    EXPECT_EQ(CNpcPath::GetRegistered(0), nullptr);
}

TEST_F(NpcPathsTest, PolylineSpawnersLieOnTheGroundAndStopFreesTheirReservations)
{
    CKelvarWorld world{nullptr};
    CWorldBuilder builder({-1000, -100, -1000}, {1000, 1000, 1000}, 1, 1, 1);
    builder.AddFloor(20, -1000, 1000, -1000, 1000);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "spawners"));
    // Declared after the world, so it is destroyed first, while the world still exists.
    CSpawnerPolyline spawner;
    spawner.m_vPosition = SVec3(0, 300, 0);
    // The floor is at 20 and covers x and z from -1000 to 1000. The first two points are moved to
    // 21, one unit above it, from higher up or close by; the third is at x 5000, off the floor.
    spawner.m_pPolyline = Polyline({{100, 500, 0}, {-200, 30, 50}, {5000, 40, 0}});
    spawner.Reset();
    EXPECT_FLOAT_EQ(spawner.m_vPosition.y, 21.0f);
    EXPECT_FLOAT_EQ(spawner.m_pPolyline->m_pPoints[0].y, 21.0f);
    EXPECT_FLOAT_EQ(spawner.m_pPolyline->m_pPoints[1].y, 21.0f);
    EXPECT_FLOAT_EQ(spawner.m_pPolyline->m_pPoints[2].y, 40.0f) << "no ground under it: kept";
    // Two reservations are filled, the second at index 19, so the loop below shows that
    // StopAnimation clears more than the first entries.
    spawner.GetReservation(3) = {12, 2};
    spawner.GetReservation(19) = {5, 1};
    spawner.StopAnimation();
    for (int i = 0; i < CSpawnerPolyline::kReservations; ++i)
    {
        EXPECT_EQ(spawner.GetReservation(i).nId, -1);
        EXPECT_EQ(spawner.GetReservation(i).nCount, -1);
    }
    EXPECT_EQ(CSpawnerPolyline::GetCount(), 1);
}

// A box volume of half size 10 around the skin's origin.
SSkinData* VolumeSkin(bool bVolume)
{
    SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}});
    // Without a volume the skin still has its box, which the last test needs to show that a box
    // alone is not enough.
    if (bVolume)
    {
        pSkin->m_nScriptVolumeCount = 1;
        pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
    }
    return pSkin;
}

TEST_F(NpcPathsTest, VirtualSpawnersCollectTheGraphPointsInsideTheirVolume)
{
    // Nodes along x every 100; the volume scaled 25 times spans x and z in [-250, 250] around 1000.
    std::vector<std::array<float, 3>> pts;
    std::vector<SPathEdge> edges;
    for (int i = 0; i < 20; ++i)
    {
        // Node 10 is at the spawner's x but 400 high, above the volume's top at 250, so only its
        // height can exclude it.
        pts.push_back({100.0f * float(i), i == 10 ? 400.0f : 0.0f, 0.0f});
        if (i)
            edges.push_back({i - 1, i, 1.0f});
    }
    SetPathfindingGraph(BuildPathfindingGraph(pts, edges, 0));
    CRasterizer raster{2048};
    raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);

    CVirtualNpcSpawner spawner;
    PlaceInstance(spawner, VolumeSkin(true), {1000, 0, 0});
    spawner.m_vScale[0] = spawner.m_vScale[1] = spawner.m_vScale[2] = 25.0f;
    // Empties the screen log, so that finding no line after Reset means this spawner wrote none.
    ScreenLogReset(true);
    spawner.Reset();
    // The volume spans x from 750 to 1250, which leaves out node 7 at 700 and node 13 at 1300.
    EXPECT_EQ(spawner.GetPoints(), (std::vector<int16_t>{8, 9, 11, 12})) << "10 is above the volume";
    EXPECT_FLOAT_EQ(spawner.GetExtents()[0], 5000.0f);
    // Reset shrinks the instance only after using its scale; the points above were found at the
    // full factor of 25.
    EXPECT_FLOAT_EQ(spawner.m_vScale[1], 1e-6f) << "never drawn";
    // Same packing as for the paths: 9 in the low five bits, 41 in the next six.
    EXPECT_EQ(spawner.m_nTypeWord & 0x7FF, 9u | (41u << 5));
    EXPECT_EQ(ScreenLogNext(), nullptr) << "upright";
    EXPECT_TRUE(m_boxes.texts.empty());

    spawner.GetRecords().resize(3);
    spawner.GetRecords()[1].nState = 1;
    // IsAllIdle gives what the last Update found, so each change of state needs an Update before
    // it. One record in state 1 is enough to make it false; state 2 counts as idle.
    spawner.Update();
    EXPECT_FALSE(spawner.IsAllIdle());
    spawner.GetRecords()[1].nState = 2;
    spawner.Update();
    EXPECT_TRUE(spawner.IsAllIdle());

    // Laid on its side (up axis along x): reported on the screen log, points still collected.
    CVirtualNpcSpawner tilted;
    PlaceInstance(tilted, VolumeSkin(true), {0, 0, 0});
    const float aTurn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(aTurn, aTurn + 9, tilted.m_mOrientation);
    // The half size becomes 150, so nodes 0 and 1, at x 0 and 100, are inside and node 2 at 200 is
    // not.
    tilted.m_vScale[0] = tilted.m_vScale[1] = tilted.m_vScale[2] = 15.0f;
    // Brings the pose up to date with the turn and scale just written, before Reset tests points
    // against it.
    raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    tilted.Reset();
    EXPECT_EQ(tilted.GetPoints(), (std::vector<int16_t>{0, 1}));
    const char* pLine = ScreenLogNext();
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(std::string(pLine), "CVirtualNpcSpawner : ne pas coucher les virtuals de spawn, le calcul de distance "
                                  "par rapport aux bords sera incorrect");
    EXPECT_TRUE(spawner.GetRecords().size() == 3 && tilted.GetRecords().empty());
}

TEST_F(NpcPathsTest, VirtualSpawnersWithoutPointsOrVolumeAreReportedAndStayEmpty)
{
    SetPathfindingGraph(BuildPathfindingGraph({{0, 0, 0}, {100, 0, 0}}, {{0, 1, 1.0f}}, 0));
    CRasterizer raster{2048};
    raster.AdvanceFrame(1.0f / 30.0f, 1.0f / 30.0f);
    CVirtualNpcSpawner away, shapeless;
    // The volume lies far from both nodes, so it is valid but empty. The ids 0x31 and 0x32 show up
    // as 31 and 32 in the texts.
    PlaceInstance(away, VolumeSkin(true), {5000, 0, 0}, 0x31);
    // Stands right on node 0, so only the lack of a volume can leave it without points.
    PlaceInstance(shapeless, VolumeSkin(false), {0, 0, 0}, 0x32);
    away.Reset();
    shapeless.Reset();
    EXPECT_TRUE(away.GetPoints().empty());
    EXPECT_TRUE(shapeless.GetPoints().empty()) << "its box is no volume";
    // The order follows the two Reset calls, and each spawner reports a single problem.
    const std::vector<std::string> expected = {
        "CVirtualNpcSpawner 31 ne contient pas de points de pathfinding, il est donc inutile.\nVerifiez qu'il est "
        "bien plac\xEF\xBF\xBD.",
        "CVirtualNpcSpawner : pas de volumes dans une instance VirtualNpcSpawner 32"};
    EXPECT_EQ(m_boxes.texts, expected);
}
} // namespace
