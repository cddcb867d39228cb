// Heat-haze ribbons: nothing below two points, both ends transparent, the fade of a point by its age, two
// ribbons in the screen-distortion layers; bone-spark slots refusing within 0.2 s of their last burst.
#include "game/fx/trails/FxHeatHazeTrails.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "game/levels/instances/GameObject.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

namespace
{
// Records trail points at chosen engine clock times, draws the trail and reads the vertex colours
// back from the dynamic geometry buffer. A point's age is the clock at the draw less the clock
// when it was added, so the clock is set before each point and again before a draw. The clock is
// global and goes back to 0 after each test.
class FxHeatHazeTrailsTest : public FxPoolFixture
{
protected:
    void TearDown() override
    {
        SetEngineClockTime(0.0f);
        FxPoolFixture::TearDown();
    }
    static void Record(SFxHeatHazeTrail& trail, float fTime, float x)
    {
        SetEngineClockTime(fTime);
        const float P[3] = {x, 0.0f, 0.0f};
        AddHeatHazeTrailPoint(trail, P);
    }
};

TEST_F(FxHeatHazeTrailsTest, PointsFadeInOverATenthAndOutOverASecond)
{
    struct SCase
    {
        float fAge, fAlpha;
    };
    // The values fit a rise over 0.1 s times a fall over 1 s: at 0.05 s, 0.5 x 0.95 = 0.475; at
    // 0.1 s, 1 x 0.9.
    for (const SCase& c : {SCase{0.0f, 0.0f}, SCase{0.05f, 0.475f}, SCase{0.1f, 0.9f}, SCase{0.5f, 0.5f},
                           SCase{1.0f, 0.0f}, SCase{3.0f, 0.0f}})
        EXPECT_NEAR(HeatHazePointAlpha(c.fAge), c.fAlpha, 1e-5f) << c.fAge;
}

TEST_F(FxHeatHazeTrailsTest, ATrailDrawsTwoRibbonsFromTwoPointsWithTransparentEnds)
{
    SFxHeatHazeTrail trail;
    ResetHeatHazeTrail(trail);
    Record(trail, 1.0f, 0.0f);
    uint32_t nBefore = DynamicGeometry::GetWriteOffset();
    EXPECT_EQ(DrawHeatHazeTrailRibbons(trail), nullptr) << "one point";
    EXPECT_EQ(DynamicGeometry::GetWriteOffset(), nBefore);

    Record(trail, 1.1f, 100.0f);
    Record(trail, 1.2f, 200.0f);
    // The points are now 0.3, 0.2 and 0.1 s old, the newest at the head.
    SetEngineClockTime(1.3f);
    nBefore = DynamicGeometry::GetWriteOffset();
    const DynamicDraw* pDraw = DrawHeatHazeTrailRibbons(trail);
    ASSERT_NE(pDraw, nullptr);
    EXPECT_EQ(pDraw->m_nVertexCount, 6) << "two vertices a point";
    EXPECT_EQ(DynamicGeometry::GetWriteOffset() - nBefore, 2u * 6u * 24u) << "two ribbons";
    Gpu::IBuffer* pBuffer = DynamicGeometry::GetBuffer(DynamicGeometry::GetCurrentBufferIndex());
    // The colours follow the six 12-byte entries at the start of the first ribbon. Vertices 0 and
    // 1 belong to the head, 2 and 3 to the middle point, 4 and 5 to the oldest.
    const auto* pColours = static_cast<const uint32_t*>(DynamicGeometry::Address(pBuffer, nBefore + 6u * 12u));
    EXPECT_EQ(pColours[0] >> 24, 0u) << "the head";
    EXPECT_EQ(pColours[5] >> 24, 0u) << "the oldest";
    EXPECT_NEAR(double(pColours[2] >> 24), 0.8 * 255.0, 1.0) << "the middle point, 0.2 s old";
    EXPECT_EQ(pColours[2] & 0xFFFFFFu, 0x808000u);

    SetEngineClockTime(0.5f); // the clock ran back: the draw empties the trail
    EXPECT_EQ(DrawHeatHazeTrailRibbons(trail), nullptr);
    EXPECT_EQ(trail.nCount, 0);
}

TEST_F(FxHeatHazeTrailsTest, ASparkSlotRefusesWithinAFifthOfASecondOfItsLastBurst)
{
    SFxBoneSparkSlots slots;
    InitBoneSparkSlots(slots);
    EXPECT_EQ(slots.anAnchor[0], -1);
    // A last time this far back keeps the 0.2 s pause from holding up a slot's first burst.
    EXPECT_FLOAT_EQ(slots.afLastTime[3], -100.0f);
    const float aFacing[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(TriggerBoneSparks(slots, 0, aFacing)) << "no character";
    SetEngineClockTime(10.0f);
    // From 9.9 to the clock's 10.0 is 0.1 s, less than the 0.2 s pause.
    EXPECT_FALSE(SpawnBoneSparks(nullptr, aFacing, 2, 9.9f));
    EXPECT_FALSE(TriggerBoneSparks(slots, 7, aFacing)) << "no such slot";
}
} // namespace
