/*
 * Checks that the immediate debug drawing calls turn into vertex batches in the frame's draw
 * lists. Each call adds its lines or triangles to the open batch of its kind, which GetDebugBatch
 * returns together with the number of primitives in it. A full batch stays queued for drawing
 * while a new one is opened, so the open batch alone does not tell how much the frame draws;
 * DrawLayer does. The batches belong to one frame, and ClearDebugLineBuffers has to come between
 * shapes that are counted separately. Text is kept apart and read back as the last formatted
 * string.
 */
#include "game/levels/level/DebugDraw.h"

#include "../DebugDrawFixture.h"

#include <cmath>
#include <string>

namespace
{
// The frame's draw lists with the debug lines on.
class DebugDrawTest : public DebugDrawFixture
{
};

TEST_F(DebugDrawTest, NothingIsMadeWhileDebugLinesAreOff)
{
    // The switch is tested inside each drawing call, so it has to be off before the first of them.
    EnableDebugLines(false);
    DrawDebugLine(SVec3(), SVec3(1, 0, 0), 0xFFFFFFFF, 0xFFFFFFFF, false);
    DrawDebugSphere(SVec3(), 10.0f, 0xFFFFFF, true);
    DrawDebugTriangle(SVec3(), SVec3(1, 0, 0), SVec3(0, 1, 0), 0xFF00FF00);
    DrawDebug2DLine(SVec3(), SVec3(1, 1, 0), 0xFFFFFFFF, 0xFFFFFFFF);
    DrawDebugText(0.5f, 0.5f, 7.0f, 0xFFFFFF, "%s", "hidden");
    for (int32_t k = 0; k < e_DebugBatchCount; ++k)
        EXPECT_EQ(GetDebugBatch(EDebugBatch(k), nullptr), nullptr);
    EXPECT_FALSE(DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(kDebugDraw3DLayer) | DrawLayerBit(kDebugDraw2DLayer)));
}

TEST_F(DebugDrawTest, AFullBatchStaysInTheFrameAndTheNextLineStartsAnother)
{
    // The loop runs one time more than a batch holds: i goes from 0 to 4096. Each line has its
    // index as x, so the vertices tell which line landed in the new batch.
    for (int32_t i = 0; i <= kDebugLinesPerBatch; ++i)
        DrawDebugLine(SVec3(float(i), 0, 0), SVec3(float(i), 10, 0), 0xFF0000FF, 0xFF00FF00, false);
    int32_t nLines = 0;
    // Returns the batch being filled, not the full one before it, which is why the count is 1 and
    // not 4,097.
    const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatchLines, &nLines);
    ASSERT_NE(pBatch, nullptr);
    EXPECT_EQ(nLines, 1) << "the 4,097th line is the second batch's first";
    EXPECT_EQ(pBatch->m_nVertexCount, 2);
    EXPECT_EQ(pBatch->m_nPrimitiveType, 2);
    EXPECT_FLOAT_EQ(Vertex(pBatch, 0).x, float(kDebugLinesPerBatch));
    EXPECT_FLOAT_EQ(Vertex(pBatch, 1).y, 10.0f);
    // An overlay line goes to a batch of its own.
    DrawDebugLine(SVec3(), SVec3(0, 0, 5), 0xFFFFFFFF, 0xFFFFFFFF, true);
    // The left side of && is evaluated first, so the call has written nLines before it is
    // compared.
    EXPECT_EQ(GetDebugBatch(e_DebugBatchOverlayLines, &nLines) != nullptr && nLines == 1, true);
    EXPECT_EQ(DrawLayer(kDebugDraw3DLayer), 3u) << "both line batches and the overlay batch are drawn";

    // The next frame starts new commands.
    ClearDebugLineBuffers();
    EXPECT_EQ(GetDebugBatch(e_DebugBatchLines, nullptr), nullptr);
}

TEST_F(DebugDrawTest, WireShapesAreMadeOfLinesOnTheirRadius)
{
    // A centre away from the origin on all three axes, so that an offset left out of any
    // coordinate would show in the distances.
    const SVec3 vCentre(100.0f, 50.0f, -20.0f);
    DrawDebugCircle(vCentre, 30.0f, 0xFFFFFF, nullptr, false);
    int32_t nLines = 0;
    const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatchLines, &nLines);
    ASSERT_NE(pBatch, nullptr);
    ASSERT_EQ(nLines, 20);
    // Lines do not share vertices: 20 lines have 40 ends, and each of them has to lie on the
    // circle.
    for (int32_t v = 0; v < 40; ++v)
    {
        const SVec3 d = Vertex(pBatch, v) - vCentre;
        EXPECT_NEAR(Length(d), 30.0f, 1e-3f);
        EXPECT_NEAR(d.y, 0.0f, 1e-3f) << "a horizontal circle without a frame";
    }
    EXPECT_NEAR(Vertex(pBatch, 0).x, 130.0f, 1e-3f) << "the first point: centre + radius x the first row";
    EXPECT_NEAR(Vertex(pBatch, 39).x, 130.0f, 1e-2f) << "the circle closes";

    ClearDebugLineBuffers();
    DrawDebugSphere(vCentre, 30.0f, 0xFFFFFF, false);
    GetDebugBatch(e_DebugBatchLines, &nLines);
    // Eight times the 20 lines of a single circle.
    EXPECT_EQ(nLines, 160);

    ClearDebugLineBuffers();
    // The axes reach from the centre to the faces, so they are half sizes: the box runs from -10
    // to 10 in x and from -30 to 30 in z.
    const SVec3 aAxes[3] = {SVec3(10, 0, 0), SVec3(0, 20, 0), SVec3(0, 0, 30)};
    DrawDebugBox(SVec3(), aAxes, 0xFFFFFF, true);
    pBatch = GetDebugBatch(e_DebugBatchOverlayLines, &nLines);
    ASSERT_NE(pBatch, nullptr);
    // A box has 12 edges, so six of the lines are extra. They too end on the planes x = 10 or -10
    // and z = 30 or -30, as the loop below shows.
    EXPECT_EQ(nLines, 18);
    for (int32_t v = 0; v < 2 * nLines; ++v)
    {
        const SVec3 p = Vertex(pBatch, v);
        EXPECT_FLOAT_EQ(std::fabs(p.x), 10.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.z), 30.0f);
    }

    ClearDebugLineBuffers();
    DrawDebugTube(SVec3(0, 0, 0), SVec3(100, 0, 0), 5.0f, 0xFFFFFF, 30.0f, false);
    GetDebugBatch(e_DebugBatchLines, &nLines);
    // Five rings of 20 lines make 100, which leaves no room for lines along the tube. The last
    // ring is only 10 from the one before it.
    EXPECT_EQ(nLines, 5 * 20) << "start, 30, 60, 90 and the end";
}

TEST_F(DebugDrawTest, TrianglesAndTwoDimensionalLinesHaveTheirOwnBatches)
{
    // One triangle more than a batch holds, so the open batch is the second one with a single
    // triangle of three vertices.
    for (int32_t i = 0; i <= kDebugTrianglesPerBatch; ++i)
        DrawDebugTriangle(SVec3(), SVec3(1, 0, 0), SVec3(0, 0, 1), 0xFF00FF00);
    int32_t nTriangles = 0;
    const DynamicDraw* pBatch = GetDebugBatch(e_DebugBatchTriangles, &nTriangles);
    ASSERT_NE(pBatch, nullptr);
    EXPECT_EQ(nTriangles, 1);
    EXPECT_EQ(pBatch->m_nVertexCount, 3);
    EXPECT_EQ(pBatch->m_nPrimitiveType, 0);
    DrawDebug2DLine(SVec3(0.1f, 0.1f, 0), SVec3(0.9f, 0.9f, 0), 0xFFFFFFFF, 0xFF000000);
    EXPECT_NE(GetDebugBatch(e_DebugBatch2DLines, nullptr), nullptr);
    EXPECT_EQ(DrawLayer(kDebugDraw2DLayer), 1u);
}

TEST_F(DebugDrawTest, TextIsCutAt2047Characters)
{
    // 3,000 characters are well over the limit, so the last 953 are dropped and the rest is kept.
    const std::string sLong(3000, 'x');
    DrawDebugText(0.1f, 0.1f, 7.0f, 0xFFFFFF, "%s", sLong.c_str());
    EXPECT_EQ(std::string(GetLastDebugText()).size(), size_t(kDebugTextChars));
    DrawDebugTextCentred(0.5f, 0.5f, 7.0f, 0xFFFFFF, "Type : %s", "Mesh");
    EXPECT_STREQ(GetLastDebugText(), "Type : Mesh");
}
} // namespace
