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
    static CEIHM_ClipZone Zone(float l, float t, float r, float b, int32_t nAnchor)
    {
        CEIHM_ClipZone z;
        z.m_fLeft = l, z.m_fTop = t, z.m_fRight = r, z.m_fBottom = b, z.m_nAnchoring = nAnchor;
        return z;
    }
};

TEST_F(MenuClipZonesTest, TableHoldsTwoHundredFiftySixZones)
{
    for (int i = 0; i < CEIHM_ClipZone::kZones; ++i)
        ASSERT_EQ(i, CEIHM_ClipZone::Add(Zone(0, 0, 10, 10, 0)));
    EXPECT_EQ(-1, CEIHM_ClipZone::Add(Zone(0, 0, 10, 10, 0)));
    EXPECT_EQ(256, CEIHM_ClipZone::GetCount());
    float a[2] = {-5, -5};
    EXPECT_FALSE(CEIHM_ClipZone::TopLeftNormalised(256, a));
    EXPECT_FALSE(CEIHM_ClipZone::TopLeftNormalised(-1, a));
    EXPECT_FLOAT_EQ(-5.0f, a[0]);
    EXPECT_FALSE(CEIHM_ClipZone::Set(256, Zone(0, 0, 1, 1, 0)));
}

TEST_F(MenuClipZonesTest, CornersFollowTheDesignSizeScaleAndAnchoring)
{
    const int32_t n = CEIHM_ClipZone::Add(Zone(960, 540, 1920, 1080, e_ClipAnchorBottomRight));
    float a[2], b[2];
    ASSERT_TRUE(CEIHM_ClipZone::TopLeftNormalised(n, a));
    ASSERT_TRUE(CEIHM_ClipZone::BottomRightNormalised(n, b));
    EXPECT_FLOAT_EQ(0.5f, a[0]);
    EXPECT_FLOAT_EQ(0.5f, a[1]);
    EXPECT_FLOAT_EQ(1.0f, b[0]);
    EXPECT_FLOAT_EQ(1.0f, b[1]);
    // Half scale: the bottom-right corner stays, the zone shrinks towards it.
    ASSERT_TRUE(CEIHM_ClipZone::SetMenuScale(0.5f));
    ASSERT_TRUE(CEIHM_ClipZone::TopLeftNormalised(n, a));
    ASSERT_TRUE(CEIHM_ClipZone::BottomRightNormalised(n, b));
    EXPECT_FLOAT_EQ(0.75f, a[0]);
    EXPECT_FLOAT_EQ(0.75f, a[1]);
    EXPECT_FLOAT_EQ(1.0f, b[0]);
    // A top-left zone shrinks towards the origin.
    const int32_t m = CEIHM_ClipZone::Add(Zone(960, 540, 1920, 1080, e_ClipAnchorTopLeft));
    ASSERT_TRUE(CEIHM_ClipZone::BottomRightNormalised(m, b));
    EXPECT_FLOAT_EQ(0.5f, b[0]);
    EXPECT_FLOAT_EQ(0.5f, b[1]);
    // Bad scales are refused and the old one kept.
    EXPECT_FALSE(CEIHM_ClipZone::SetMenuScale(0.0f));
    EXPECT_FALSE(CEIHM_ClipZone::SetMenuScale(-1.0f));
    EXPECT_FLOAT_EQ(0.5f, CEIHM_ClipZone::GetMenuScale());
}

TEST_F(MenuClipZonesTest, TheTableIsTheInterfaceEffectsSource)
{
    CEIHM_ClipZone z = Zone(192, 108, 1728, 972, e_ClipAnchorCentre);
    z.m_fMarginX = 12.0f;
    z.m_fMarginY = 6.0f;
    CEIHM_ClipZone::Add(z);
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
    const int32_t n = CEIHM_ClipZone::Add(Zone(960, 540, 1920, 1080, e_ClipAnchorBottomRight));
    float aScaled[2] = {}, aWhole[2] = {};
    ASSERT_TRUE(CEIHM_ClipZone::TopLeftNormalised(n, aScaled));
    ASSERT_TRUE(status.SetGuiScale(1.0f));
    ASSERT_TRUE(CEIHM_ClipZone::TopLeftNormalised(n, aWhole));
    EXPECT_GT(aScaled[0], aWhole[0]) << "the zone shrinks towards its anchor with the GUI scale";
}
} // namespace
