// The NPC navigation queries on the sample camp's navigation mesh (save.nvm): a path around the crate,
// refused partial paths, the rings of random points and the buildings they keep away from, and the path
// follower without a mesh; on a winding corridor built in the test, a long path followed 16 corners at a
// time and a partial path refused.
#include "game/npc/navigation/NpcNavPath.h"

#include "engine/foundation/math/Random.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "tests/game/levels/navigation/NavFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
class NpcNavPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        m_Manager.LoadNavMesh((std::string(szData) + "/Raids/Camp/Camp/save.nvm").c_str());
        ASSERT_TRUE(m_Manager.HasNavigation());
        ASSERT_NE(m_Manager.GetQuery(), nullptr);
    }
    CNavMeshManager m_Manager;
};

float Distance2D(const float* a, const float* b)
{
    return std::hypot(a[0] - b[0], a[2] - b[2]);
}
} // namespace

TEST_F(NpcNavPathTest, APathIsFoundAndAnUnusableOneIsRefused)
{
    // From the walkers' spot past the flat block's crate at (-800, -1450): the camp's mesh leaves a hole
    // under each crate, so the path bends round it and no leg crosses the crate's footprint.
    const float aFrom[3] = {-1150.0f, 0.0f, -1250.0f}, aTo[3] = {-600.0f, 0.0f, -1600.0f};
    const float aCrate[3] = {-800.0f, 0.0f, -1450.0f};
    constexpr float kCrateHalf = 70.0f;
    float afCorners[16 * 3];
    int32_t nCount = 0;
    float fLength = 0.0f;
    ASSERT_TRUE(FindNavPathOn(*m_Manager.GetQuery(), aFrom, aTo, &fLength, afCorners, &nCount, 16, nullptr));
    ASSERT_GE(nCount, 3) << "a straight line would go through the crate";
    EXPECT_NEAR(afCorners[0], aFrom[0], 1.0f);
    EXPECT_NEAR(afCorners[3 * (nCount - 1) + 2], aTo[2], 1.0f) << "it ends at the destination";
    EXPECT_GT(fLength, Distance2D(aFrom, aTo) + 1.0f);
    for (int32_t i = 0; i + 1 < nCount; ++i)
        for (float t = 0.0f; t <= 1.0f; t += 0.05f)
        {
            const float* a = &afCorners[3 * i];
            const float* b = &afCorners[3 * (i + 1)];
            const float p[3] = {a[0] + (b[0] - a[0]) * t, 0.0f, a[2] + (b[2] - a[2]) * t};
            EXPECT_GT(std::max(std::fabs(p[0] - aCrate[0]), std::fabs(p[2] - aCrate[2])), kCrateHalf)
                << "leg " << i << " at " << t;
        }
    // A capacity smaller than the path keeps the first points.
    int32_t nOne = 0;
    ASSERT_TRUE(FindNavPathOn(*m_Manager.GetQuery(), aFrom, aTo, nullptr, afCorners, &nOne, 1, nullptr));
    EXPECT_EQ(nOne, 1);
    // A filter that lets no polygon through finds nothing; without a level's mesh the query is false too,
    // with the length left at 1e9.
    dtQueryFilter none;
    none.setIncludeFlags(0);
    EXPECT_FALSE(FindNavPathOn(*m_Manager.GetQuery(), aFrom, aTo, nullptr, nullptr, nullptr, 0, &none));
    fLength = 0.0f;
    nCount = 5;
    EXPECT_FALSE(FindNavPath(aFrom, aTo, &fLength, afCorners, &nCount, 16, nullptr));
    EXPECT_EQ(fLength, 1000000000.0f);
    EXPECT_EQ(nCount, 0);
}

TEST_F(NpcNavPathTest, RingsDrawPointsAtTheirDistanceAwayFromBuildings)
{
    RandomSeed(77);
    const float aCentre[3] = {-1900.0f, 0.0f, -1900.0f};
    struct
    {
        int32_t nRing;
        float fInner, fOuter;
    } const kRings[] = {{0, 2000.0f, 2800.0f}, {1, 4000.0f, 4800.0f}};
    for (const auto& ring : kRings)
    {
        int32_t nFound = 0;
        for (int32_t i = 0; i < 40; ++i)
        {
            float p[3];
            if (!PickRandomNavPointOn(*m_Manager.GetQuery(), aCentre, ring.nRing, nullptr, 0, p))
                continue;
            ++nFound;
            // The polygon's portal lies in the ring; its points lie within a polygon's size of it.
            const float d = Distance2D(p, aCentre);
            EXPECT_GT(d, ring.fInner - 1000.0f) << ring.nRing;
            EXPECT_LT(d, ring.fOuter + 1000.0f) << ring.nRing;
        }
        EXPECT_GT(nFound, 0) << "ring " << ring.nRing;
    }
    // A building near every candidate leaves none.
    const float aBuildings[3 * 4] = {-1000, 0, -1000, 1000, 0, -1000, -1000, 0, 1000, 1000, 0, 1000};
    float p[3];
    EXPECT_FALSE(PickRandomNavPointOn(*m_Manager.GetQuery(), aCentre, 0, aBuildings, 4, p));
}

TEST(NpcNavPath, WithoutAMeshTheFollowerHeadsStraightForItsDestination)
{
    const float fFrame = GetGameFrameTime();
    SetGameFrameTime(0.1f);
    CNpcNavPath path;
    const float aFrom[3] = {0, 0, 0}, aTo[3] = {500, 0, 300};
    path.Update(aFrom, aTo);
    EXPECT_EQ(path.GetCornerCount(), 1);
    float t[3];
    path.GetCurrentTarget(t);
    EXPECT_EQ(t[0], 500.0f);
    EXPECT_EQ(t[2], 300.0f);
    SetGameFrameTime(fFrame);
}

namespace
{
// The level's navigation: a winding corridor of 13 rows 1000 x 200 units, 300 apart, joined by 200 x 100
// bridges at alternate ends (every row's way on is a U-turn round the gap's end), and an island beyond the
// last row that nothing joins.
class NpcNavPathCorridorTest : public ::testing::Test
{
protected:
    static constexpr int32_t kRows = 13;
    void SetUp() override
    {
        m_fFrame = GetGameFrameTime();
        SetGameFrameTime(0.01f);
        m_Level.SetBlockGrid(std::make_unique<CBlockGrid>(1));
        CNavMeshBuilder builder(m_Level.GetBlockGrid()->GetNavMeshManager());
        for (int32_t i = 0; i < kRows; ++i)
        {
            const float z = 300.0f * float(i);
            navtest::AddGround(builder, 0.0f, z, 1000.0f, z + 200.0f, 0.0f);
            if (i + 1 < kRows)
            {
                const float x = i % 2 == 0 ? 800.0f : 0.0f;
                navtest::AddGround(builder, x, z + 200.0f, x + 200.0f, z + 300.0f, 0.0f);
            }
        }
        navtest::AddGround(builder, 0.0f, 300.0f * kRows + 200.0f, 1000.0f, 300.0f * kRows + 400.0f, 0.0f);
        ASSERT_TRUE(builder.BuildTiledNavigation());
        ASSERT_NE(GetLevelNavigation(), nullptr);
    }
    void TearDown() override { SetGameFrameTime(m_fFrame); }

    CGameLevel m_Level;
    float m_fFrame = 0.0f;
    const float m_aFrom[3] = {100.0f, 0.0f, 100.0f};
    const float m_aTo[3] = {100.0f, 0.0f, 300.0f * 7.0f + 100.0f}; // the eighth row's left end: seven U-turns
};
} // namespace

TEST_F(NpcNavPathCorridorTest, ALongPathIsFollowedSixteenCornersAtATime)
{
    float afAll[64 * 3];
    int32_t nAll = 0;
    float fLength = 0.0f;
    ASSERT_TRUE(FindNavPath(m_aFrom, m_aTo, &fLength, afAll, &nAll, 64, nullptr));
    ASSERT_GE(nAll, 25) << "the corners round each of the seven gaps";
    EXPECT_GT(fLength, 7.0f * 700.0f);

    CNpcNavPath path;
    path.Update(m_aFrom, m_aTo);
    ASSERT_EQ(path.GetCornerCount(), CNpcNavPath::kMaxCorners);
    for (int32_t i = 0; i < CNpcNavPath::kMaxCorners; ++i)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(path.GetCorner(i)[k], afAll[3 * i + k], 0.01f) << "corner " << i;
    // Walk corner to corner within the replan period: the index climbs to the sixteenth corner, whose
    // target is the destination itself.
    float aAt[3];
    for (int32_t nStep = 0; nStep < 40 && path.GetIndex() < CNpcNavPath::kMaxCorners - 1; ++nStep)
    {
        std::copy(path.GetCorner(path.GetIndex()), path.GetCorner(path.GetIndex()) + 3, aAt);
        path.Update(aAt, m_aTo);
    }
    ASSERT_EQ(path.GetIndex(), CNpcNavPath::kMaxCorners - 1);
    float aTarget[3];
    path.GetCurrentTarget(aTarget);
    EXPECT_EQ(aTarget[0], m_aTo[0]);
    EXPECT_EQ(aTarget[2], m_aTo[2]);
    // Half a second on, the follower plans again from where it stands: the rest of the way, from index 0.
    SetGameFrameTime(0.5f);
    path.Update(aAt, m_aTo);
    EXPECT_LE(path.GetIndex(), 1);
    EXPECT_NEAR(path.GetCorner(0)[0], aAt[0], 1.0f);
    EXPECT_NEAR(path.GetCorner(0)[2], aAt[2], 1.0f);
    // It stood at the fifteenth corner of the first plan: the way on has as many points as were left.
    EXPECT_EQ(path.GetCornerCount(), std::min(nAll - (CNpcNavPath::kMaxCorners - 2), CNpcNavPath::kMaxCorners))
        << nAll << " points in all";
}

TEST_F(NpcNavPathCorridorTest, AnIslandOnlyReachedInPartIsRefused)
{
    const float aIsland[3] = {500.0f, 0.0f, 300.0f * kRows + 300.0f};
    float afCorners[16 * 3];
    int32_t nCount = 7;
    float fLength = 0.0f;
    EXPECT_FALSE(FindNavPath(m_aFrom, aIsland, &fLength, afCorners, &nCount, 16, nullptr));
    EXPECT_EQ(fLength, 1000000000.0f);
    EXPECT_EQ(nCount, 0);
    EXPECT_TRUE(FindNavPath(m_aFrom, m_aTo, &fLength, afCorners, &nCount, 16, nullptr)) << "the corridor is whole";
    EXPECT_EQ(nCount, 16) << "at most the capacity";
}
