// The editor's readers of a built navigation: the reachability map paints only the ground a spawn reaches,
// and the navigation view draws nothing in mode 0, the mesh near the eye in mode 1 and its edges over
// everything in mode 2.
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
