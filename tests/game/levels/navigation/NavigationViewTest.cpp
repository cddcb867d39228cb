// The editor's readers of a built navigation: the reachability map paints only the ground a spawn reaches,
// and the navigation view draws nothing in mode 0, the mesh near the eye in mode 1 and its edges over
// everything in mode 2, with the reachable-item entries near the eye as boxes and the debug agent's path.
#include "NavFixture.h"

#include "../DebugDrawFixture.h"

#include <cmath>
#include <vector>

namespace
{
// Two pieces of ground with a gap between them: x 0..600 and x 2000..2600, z 0..300.
class NavigationViewTest : public DebugDrawFixture
{
protected:
    void SetUp() override
    {
        DebugDrawFixture::SetUp();
        navtest::AddGround(m_Builder, 0.0f, 0.0f, 600.0f, 300.0f, 0.0f);
        navtest::AddGround(m_Builder, 2000.0f, 0.0f, 2600.0f, 300.0f, 0.0f);
        ASSERT_TRUE(m_Builder.BuildTiledNavigation());
    }
    CNavMeshManager m_Manager;
    CNavMeshBuilder m_Builder{m_Manager};
};

struct SCorners
{
    std::vector<float> xs;
};

bool Collect(void* p, const float* a, const float* b, const float* c)
{
    auto* pCorners = static_cast<SCorners*>(p);
    for (const float* v : {a, b, c})
        pCorners->xs.push_back(v[0]);
    return true;
}
} // namespace

TEST_F(NavigationViewTest, TheMapPaintsOnlyTheGroundASpawnReaches)
{
    SCorners corners;
    const int32_t nPainted = m_Builder.BuildReachabilityMap({SVec3(300.0f, 0.0f, 150.0f)}, &Collect, &corners);
    ASSERT_GT(nPainted, 0);
    for (float x : corners.xs)
        EXPECT_LE(x, 610.0f) << "the ground across the gap is not reached";
    SCorners twice;
    const int32_t nBoth =
        m_Builder.BuildReachabilityMap({SVec3(300.0f, 0.0f, 150.0f), SVec3(2300.0f, 0.0f, 150.0f)}, &Collect, &twice);
    EXPECT_EQ(nBoth, int32_t(twice.xs.size() / 3));
    EXPECT_GT(twice.xs.size(), corners.xs.size()) << "each spawn paints its own ground";
}

TEST_F(NavigationViewTest, ModesDrawNothingTheMeshOrItsEdgesOverEverything)
{
    const SVec3 eye(300.0f, 1000.0f, 150.0f);
    m_Builder.DrawNavigation(0, eye, 0.0f);
    EXPECT_EQ(GetDebugBatch(e_DebugBatchLines, nullptr), nullptr);
    EXPECT_EQ(GetDebugBatch(e_DebugBatchOverlayLines, nullptr), nullptr);

    m_Builder.DrawNavigation(1, eye, 0.0f);
    int32_t nLines = 0;
    const DynamicDraw* pLines = GetDebugBatch(e_DebugBatchLines, &nLines);
    ASSERT_NE(pLines, nullptr);
    EXPECT_GT(nLines, 0);
    EXPECT_NE(std::string(GetLastDebugText()).find("Obstacles : "), std::string::npos) << "the build's figures";
    ClearDebugLineBuffers();

    // Mode 2: the polygon edges over everything, only near the eye (the agent's path may add a few).
    m_Builder.DrawNavigation(2, SVec3(-20000.0f, 1000.0f, 150.0f), 0.0f);
    int32_t nFar = 0;
    GetDebugBatch(e_DebugBatchOverlayLines, &nFar);
    ClearDebugLineBuffers();
    m_Builder.DrawNavigation(2, eye, 0.0f);
    int32_t nNear = 0;
    ASSERT_NE(GetDebugBatch(e_DebugBatchOverlayLines, &nNear), nullptr);
    EXPECT_GT(nNear, nFar);
    EXPECT_GE(nLines, nNear) << "mode 1 drew the same edges depth-tested";
}

TEST_F(NavigationViewTest, ReachableItemsNearTheEyeShowAsBoxesAndTheAgentsPathAsOverlayLines)
{
    // One entry on the near ground, one 5,000 units away along x (out of the view's range); the debug
    // agent's ends on the near ground.
    const float afNear[3] = {400.0f, 0.0f, 100.0f}, afFar[3] = {5300.0f, 0.0f, 100.0f};
    ASSERT_EQ(ReachableItemIndexAdd(m_Manager.GetReachableItems(), 0, 0, 7, afNear), e_ReachableFound);
    ASSERT_EQ(ReachableItemIndexAdd(m_Manager.GetReachableItems(), 1, 0, 7, afFar), e_ReachableFound);
    const float afStart[3] = {100.0f, 0.0f, 150.0f}, afTarget[3] = {550.0f, 0.0f, 150.0f};
    m_Manager.SetDebugAgentStart(afStart);
    m_Manager.SetDebugAgentTarget(afTarget);

    m_Builder.DrawNavigation(1, SVec3(300.0f, 1000.0f, 150.0f), 0.0f);
    int32_t nLines = 0;
    const DynamicDraw* pOverlay = GetDebugBatch(e_DebugBatchOverlayLines, &nLines);
    ASSERT_NE(pOverlay, nullptr);
    const auto* pColours =
        static_cast<const uint32_t*>(DynamicGeometry::Address(pOverlay->m_apStreams[11], pOverlay->m_aOffsets[11]));
    int32_t nBoxLines = 0;
    std::vector<SVec3> path;
    for (int32_t i = 0; i < nLines; ++i)
    {
        const SVec3 a = Vertex(pOverlay, 2 * i), b = Vertex(pOverlay, 2 * i + 1);
        if (pColours[2 * i] == 0x00FF2020u)
        {
            ++nBoxLines;
            EXPECT_LE(std::fabs((a.x + b.x) * 0.5f - afNear[0]), 11.0f) << "only the near entry's box";
        }
        else if (pColours[2 * i] == 0x00FF0000u)
        {
            if (path.empty())
                path.push_back(a);
            EXPECT_EQ(path.back(), a) << "the path's segments join";
            path.push_back(b);
        }
    }
    EXPECT_EQ(nBoxLines, 18) << "one box: twelve edges and six face diagonals";
    ASSERT_GE(path.size(), 2u) << "the straight path from the start to the target";
    // It starts on the near ground (where the query puts the start) and ends at the target.
    EXPECT_GE(path.front().x, 0.0f);
    EXPECT_LE(path.front().x, 600.0f);
    EXPECT_NEAR(path.back().x, afTarget[0], 1.0f);
    EXPECT_NEAR(path.back().z, afTarget[2], 1.0f);
}
