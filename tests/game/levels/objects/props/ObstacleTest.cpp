// Obstacles: only explosions break them, standing ones make paths around them costly, and their remains
// glow, fade and leave the world.
#include "game/levels/objects/props/Obstacle.h"

#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/navigation/PathfindingGraph.h"
#include "game/levels/objects/PhysicsTestBodies.h"
#include "tests/engine/scene/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Each test gets a fresh world, a four-point path graph and as many obstacles as it asks Make for.
// Global state (peer id, frame time, graph, ids) is set in SetUp and put back in TearDown, so
// tests do not see each other's changes.
class ObstacleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_nPeer = GetLocalPeerId();
        SetLocalPeerId(Network::kPeerNone);
        m_fFrameTime = GetGameFrameTime();
        // Four updates make one second of game time. 0.25 is exact in binary, so the timers can be
        // compared without drift.
        SetGameFrameTime(0.25f);
        CWorldBuilder builder({-5000, -100, -5000}, {5000, 1000, 5000}, 1, 1, 1);
        builder.AddFloor(0, -5000, 5000, -5000, 5000);
        ASSERT_TRUE(m_world.LoadFromData(builder.Build(), "obstacles"));
        // Points along x, 1000 apart: the obstacles stand on the edge 1-2.
        std::vector<std::array<float, 3>> pts;
        std::vector<SPathEdge> edges;
        for (int i = 0; i < 4; ++i)
        {
            // Points stand at x = 0, 1000, 2000 and 3000, joined in a chain by edges 0-1, 1-2 and
            // 2-3.
            pts.push_back({1000.0f * float(i), 0.0f, 0.0f});
            if (i)
                edges.push_back({i - 1, i, 1.0f});
        }
        SetPathfindingGraph(BuildPathfindingGraph(pts, edges, 1));
    }
    void TearDown() override
    {
        // Obstacles go first, while the graph is still there. Their body sets live in m_bodies
        // until the fixture itself is destroyed, so the raw pointers given to AttachBodySets stay
        // valid up to this point.
        m_obstacles.clear();
        FreePathfindingGraph();
        CNetworkInstance::ResetIds();
        DestroyInstanceEvent();
        SetGameFrameTime(m_fFrameTime);
        SetLocalPeerId(m_nPeer);
    }
    // Returns an obstacle that is linked into the world but not yet active; a test must stand it
    // up itself. The pointer is owned by m_obstacles and lasts until TearDown.
    CObstacle* Make(int64_t nKind)
    {
        m_obstacles.push_back(std::make_unique<CObstacle>(nKind));
        CObstacle* p = m_obstacles.back().get();
        p->Reset();
        // x = 1500 is the middle of the edge from 1000 to 2000. The position is set before
        // LinkToCell, which has to find the cell from it.
        p->m_vPosition = {1500.0f, 0.0f, 0.0f};
        p->LinkToCell();
        m_bodies.push_back(std::make_unique<levelstest::CMemoryBodies>(2));
        p->AttachBodySets(m_bodies.back().get(), nullptr, nullptr, nullptr);
        return p;
    }
    // Sends the hit as a packed network event through the visible interface, so unpacking and the
    // filter on the hit kind are tested along with the damage.
    static void Hit(CObstacle* p, uint8_t nKind, float fDamage)
    {
        HitInfo hit;
        hit.m_nHitKind = nKind;
        hit.m_fDamage = fDamage;
        uint8_t payload[kHitInfoPayloadBytes];
        hit.Pack(payload, sizeof(payload));
        p->GetVisibleInterface()->ProcessNetworkEvent(CPhysicInstance::kEventHit, payload, sizeof(payload));
    }
    // Reads the cost factor of the edge from node 1 to node 2. Factors lie in one flat array with
    // kPathNeighbours slots per node, so node 1's slots start at kPathNeighbours. With no such
    // edge it returns -1, which no test expects.
    static float Factor12()
    {
        const SPathfindingGraph* g = GetPathfindingGraph();
        const SPathfindingNode& n = g->nodes[1];
        for (int32_t s = 0; s < n.nNeighbours; ++s)
            if (n.aNeighbours[s].nNode == 2)
                return g->edgeFactors[size_t(kPathNeighbours + s)];
        return -1.0f;
    }

    uint8_t m_nPeer = 0;
    float m_fFrameTime = 0.0f;
    CKelvarWorld m_world{nullptr};
    std::vector<std::unique_ptr<levelstest::CMemoryBodies>> m_bodies;
    std::vector<std::unique_ptr<CObstacle>> m_obstacles;
};

TEST_F(ObstacleTest, OnlyExplosionsDamageIt)
{
    CObstacle* p = Make(CObstacle::kSpecialKind);
    // The low five bits must be 9 and the next six bits hold the subtype, here 44.
    EXPECT_EQ(p->m_nTypeWord & 0x1F, 9u);
    EXPECT_EQ((p->m_nTypeWord >> 5) & 0x3F, 44u);
    EXPECT_FALSE(p->IsDynamic());
    // Each of these hits carries five times the full life of 1, so a single one getting through
    // would break the obstacle.
    Hit(p, e_HitKind_Bullet, 5.0f);
    Hit(p, e_HitKind_Melee, 5.0f);
    EXPECT_FLOAT_EQ(p->GetLife(), 1.0f);
    EXPECT_FALSE(p->IsBroken());
    Hit(p, e_HitKind_Explosion, 0.25f);
    EXPECT_FLOAT_EQ(p->GetLife(), 0.75f);
    Hit(p, e_HitKind_Explosion, 100.0f);
    EXPECT_TRUE(p->IsBroken());
}

TEST_F(ObstacleTest, StandingObstaclesRaisePathCostsOnce)
{
    CObstacle* p = Make(CObstacle::kSpecialKind);
    p->SetActive(true, true);
    EXPECT_FLOAT_EQ(Factor12(), 1001.0f);
    // The second call must not add the cost again: the factor stays at 1 + 1000 and does not
    // become 2001.
    p->SetActive(true, true);
    EXPECT_FLOAT_EQ(Factor12(), 1001.0f) << "already standing";
    EXPECT_TRUE(m_bodies.back()->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides));
    // Breaking it takes the cost away.
    const float zero[3] = {0, 0, 0};
    p->Explode(1.0f, zero, 0.0f);
    EXPECT_FALSE(p->IsActive());
    EXPECT_FLOAT_EQ(Factor12(), 1.0f);

    // The first obstacle is broken and its cost is gone, so the factor starts at 1 again and a
    // change could only come from this one, which stands at the same place.
    CObstacle* q = Make(1223);
    EXPECT_EQ((q->m_nTypeWord >> 5) & 0x3F, 45u);
    q->SetActive(true, false);
    EXPECT_TRUE(q->IsActive());
    EXPECT_FLOAT_EQ(Factor12(), 1.0f) << "subtype 45 leaves the graph alone";
}

TEST_F(ObstacleTest, RemainsGlowFadeAndLeaveTheWorld)
{
    CObstacle* p = Make(CObstacle::kSpecialKind);
    p->SetActive(true, true);
    // Being in a sector now is what gives the -1 at the end its meaning.
    ASSERT_GE(p->m_nSector, 0);
    const float zero[3] = {0, 0, 0};
    p->Explode(1.0f, zero, 0.0f);
    auto step = [p](int n) {
        for (int i = 0; i < n; ++i)
            p->Update();
    };
    // 16 updates of 0.25 s. The checks fit a glow that rises from 0 to 1 between 4 s and 6 s,
    // followed by an alpha that falls from 1 to 0 between 6 s and 7 s: 5 s gives a glow of 0.5,
    // and 6.5 s an alpha of 0.5.
    step(16); // 4 s
    EXPECT_FLOAT_EQ(p->GetGlowLevel(), 0.0f);
    step(4); // 5 s
    EXPECT_FLOAT_EQ(p->GetGlowLevel(), 0.5f);
    EXPECT_FLOAT_EQ(p->GetGlowAlpha(), 1.0f);
    step(6); // 6.5 s
    EXPECT_FLOAT_EQ(p->GetGlowLevel(), 1.0f);
    EXPECT_FLOAT_EQ(p->GetGlowAlpha(), 0.5f);
    EXPECT_GE(p->m_nSector, 0);
    step(2); // 7 s
    EXPECT_FLOAT_EQ(p->GetGlowAlpha(), 0.0f);
    EXPECT_EQ(p->m_nSector, -1) << "out of the world";

    // The debug key's reactivation puts it back, standing and blocking.
    CObstacle::ReactivateAllObstacles();
    EXPECT_GE(p->m_nSector, 0);
    EXPECT_TRUE(p->IsActive());
    EXPECT_FLOAT_EQ(Factor12(), 1001.0f);
}

TEST_F(ObstacleTest, TheOwnersStateStandsItUpAndItsLaterStatesLeaveItsRemainsAlone)
{
    // Loaded, it neither shows nor blocks; the level start applies the owner's state (offline, its own).
    CObstacle* p = Make(CObstacle::kSpecialKind);
    ASSERT_FALSE(p->IsActive());
    // The result counts the states sent, one for the only obstacle alive.
    EXPECT_EQ(CPhysicInstance::SendAllNetworkStates(), 1);
    EXPECT_TRUE(p->IsActive());
    EXPECT_FLOAT_EQ(Factor12(), 1001.0f) << "it blocks the paths round it";
    EXPECT_TRUE(m_bodies.back()->GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides));

    // Broken whole (its life kept), its states sent again as players enter say so: it stays down and its
    // remains go on fading.
    const float zero[3] = {0, 0, 0};
    p->Explode(1.0f, zero, 0.0f);
    ASSERT_TRUE(p->IsBroken());
    for (int i = 0; i < 8; ++i)
        p->Update(); // 2 s
    EXPECT_EQ(CPhysicInstance::SendAllNetworkStates(), 1);
    EXPECT_TRUE(p->IsBroken());
    EXPECT_FALSE(p->IsActive());
    EXPECT_FLOAT_EQ(Factor12(), 1.0f);
    // 8 updates of 0.25 s. The timer must still read 2 after the state was applied again,
    // otherwise every resend would start the fading over.
    EXPECT_FLOAT_EQ(p->GetRemainsTimer(), 2.0f);
    EXPECT_GE(p->m_nSector, 0) << "its remains still lie in the world";

    // A peer that does not own it sends nothing.
    SetLocalPeerId(2);
    EXPECT_EQ(CPhysicInstance::SendAllNetworkStates(), 0);
}
} // namespace
