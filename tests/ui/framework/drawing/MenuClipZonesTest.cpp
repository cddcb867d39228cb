// Menu clip zones: the bounded table, normalised corners under scale and anchoring, and the source that
// the interface effects read.
#include "ui/framework/drawing/MenuClipZones.h"

#include <gtest/gtest.h>

#include "engine/render/effects/EffectWorldInputs.h"
#include "ui/framework/input/InputStatus.h"

namespace
{
class MenuClipZonesTest : public ::testing::Test
{
protected:
    void SetUp() override { CEIHM_ClipZone::Clear(); }
    void TearDown() override
    {
        CEIHM_ClipZone::Clear();
        SetClipZoneSources(nullptr, nullptr, nullptr);
    }
    static SClipZoneRect Zone(float l, float t, float r, float b, int32_t nAnchor)
    {
        SClipZoneRect z;
        SClipZoneRect::Set(&z, l, t, r, b, 0.0f, 0.0f, nAnchor);
        return z;
    }
    static void Corners(int32_t n, float* pTopLeft, float* pBottomRight)
    {
        SClipZoneRect z;
        ASSERT_TRUE(CEIHM_ClipZone::GetZone(n, &z));
        CEIHM_ClipZone::GetZoneTopLeft(z, pTopLeft);
        CEIHM_ClipZone::GetZoneBottomRight(z, pBottomRight);
    }
};

TEST_F(MenuClipZonesTest, TableHoldsTwoHundredFiftySixZones)
{
    for (int i = 0; i < CEIHM_ClipZone::kZones; ++i)
        ASSERT_EQ(i, CEIHM_ClipZone::AddZone(Zone(float(i), 0, 10, 10, 0)));
    EXPECT_EQ(-1, CEIHM_ClipZone::AddZone(Zone(0, 0, 10, 10, 0)));
    EXPECT_EQ(256, CEIHM_ClipZone::GetCount());
    // A failed lookup leaves the caller's cleared record: the rectangle (-1, -1, -1, -1).
    for (const int32_t n : {-1, 256})
    {
        SClipZoneRect z;
        SClipZoneRect::Clear(&z);
        EXPECT_FALSE(CEIHM_ClipZone::GetZone(n, &z)) << n;
        EXPECT_FLOAT_EQ(-1.0f, z.m_fLeft);
        EXPECT_FLOAT_EQ(-1.0f, z.m_fBottom);
    }
    SClipZoneRect z;
    ASSERT_TRUE(CEIHM_ClipZone::GetZone(255, &z));
    EXPECT_FLOAT_EQ(255.0f, z.m_fLeft);
    EXPECT_FALSE(CEIHM_ClipZone::SetZone(256, Zone(0, 0, 1, 1, 0)));
    ASSERT_TRUE(CEIHM_ClipZone::SetZone(3, Zone(7, 0, 1, 1, 0)));
    ASSERT_TRUE(CEIHM_ClipZone::GetZone(3, &z));
    EXPECT_FLOAT_EQ(7.0f, z.m_fLeft);
}

TEST_F(MenuClipZonesTest, CornersFollowTheDesignSizeScaleAndAnchoring)
{
    const int32_t n = CEIHM_ClipZone::AddZone(Zone(960, 540, 1920, 1080, e_ClipAnchorBottomRight));
    EXPECT_EQ(0, n) << "the first zone added gets index 0";
    float a[2], b[2];
    Corners(n, a, b);
    EXPECT_FLOAT_EQ(0.5f, a[0]);
    EXPECT_FLOAT_EQ(0.5f, a[1]);
    EXPECT_FLOAT_EQ(1.0f, b[0]);
    EXPECT_FLOAT_EQ(1.0f, b[1]);
    // Half scale: the bottom-right corner stays, the zone shrinks towards it.
    ASSERT_TRUE(CEIHM_ClipZone::SetMenuScale(0.5f));
    Corners(n, a, b);
    EXPECT_FLOAT_EQ(0.75f, a[0]);
    EXPECT_FLOAT_EQ(0.75f, a[1]);
    EXPECT_FLOAT_EQ(1.0f, b[0]);
    // A top-left zone shrinks towards the origin.
    const int32_t m = CEIHM_ClipZone::AddZone(Zone(960, 540, 1920, 1080, e_ClipAnchorTopLeft));
    Corners(m, a, b);
    EXPECT_FLOAT_EQ(0.5f, b[0]);
    EXPECT_FLOAT_EQ(0.5f, b[1]);
    // Bad scales are refused and the old one kept.
    EXPECT_FALSE(CEIHM_ClipZone::SetMenuScale(0.0f));
    EXPECT_FALSE(CEIHM_ClipZone::SetMenuScale(-1.0f));
    EXPECT_FLOAT_EQ(0.5f, CEIHM_ClipZone::GetMenuScale());
}

TEST_F(MenuClipZonesTest, TheTableIsTheInterfaceEffectsSource)
{
    SClipZoneRect z;
    SClipZoneRect::Set(&z, 192, 108, 1728, 972, 12.0f, 6.0f, e_ClipAnchorCentre);
    CEIHM_ClipZone::AddZone(z);
    EXPECT_EQ(1, GetInterfaceClipZoneCount());
    SClipZoneCorners c;
    ASSERT_TRUE(GetInterfaceClipZone(0, &c));
    EXPECT_FLOAT_EQ(0.1f, c.m_fLeft);
    EXPECT_FLOAT_EQ(0.1f, c.m_fTop);
    EXPECT_FLOAT_EQ(0.9f, c.m_fRight);
    EXPECT_FLOAT_EQ(0.9f, c.m_fBottom);
    EXPECT_FLOAT_EQ(12.0f, c.m_fMarginX);
    EXPECT_FALSE(GetInterfaceClipZone(1, &c));
    float w = 0, h = 0;
    GetInterfaceDesignSize(&w, &h);
    EXPECT_FLOAT_EQ(1920.0f, w);
    EXPECT_FLOAT_EQ(1080.0f, h);
}
} // namespace

namespace
{
// Once the menus' input status exists, the zones follow its GUI scale, whichever side sets it.
TEST_F(MenuClipZonesTest, ZonesFollowTheMenusGuiScale)
{
    CEIHM_InputStatus status(1920.0f, 1080.0f, 0.7f);
    ASSERT_EQ(CEIHM_InputStatus::Get(), &status);
    EXPECT_FLOAT_EQ(CEIHM_ClipZone::GetMenuScale(), 0.7f);
    ASSERT_TRUE(CEIHM_ClipZone::SetMenuScale(0.85f));
    EXPECT_FLOAT_EQ(status.GetGuiScale(), 0.85f);
    const int32_t n = CEIHM_ClipZone::AddZone(Zone(960, 540, 1920, 1080, e_ClipAnchorBottomRight));
    float aScaled[2] = {}, aWhole[2] = {}, b[2] = {};
    Corners(n, aScaled, b);
    ASSERT_TRUE(status.SetGuiScale(1.0f));
    Corners(n, aWhole, b);
    EXPECT_GT(aScaled[0], aWhole[0]) << "the zone shrinks towards its anchor with the GUI scale";
}
} // namespace
