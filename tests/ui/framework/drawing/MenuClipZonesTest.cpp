// Menu clip zones: the bounded table, normalised corners through the menus' drawing transform (GUI scale,
// display aspect, alignment), and the source that the interface effects read.
#include "ui/framework/drawing/MenuClipZones.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "ui/framework/drawing/DrawInterface.h"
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
    static SClipZoneRect Zone(float l, float t, float r, float b, int32_t nAlign)
    {
        SClipZoneRect z;
        SClipZoneRect::Set(&z, l, t, r, b, 0.0f, 0.0f, nAlign);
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

// A display of the size for the test; the previous target afterwards.
class CClipDisplayScope
{
public:
    CClipDisplayScope(int32_t w, int32_t h) : m_pPrevious(GetFontDrawTarget())
    {
        m_target.SetDisplaySize(w, h);
        SetFontDrawTarget(&m_target);
    }
    ~CClipDisplayScope() { SetFontDrawTarget(m_pPrevious); }
    CClipDisplayScope(const CClipDisplayScope&) = delete;
    CClipDisplayScope& operator=(const CClipDisplayScope&) = delete;

private:
    CFontDrawRecorder m_target{16};
    IFontDrawTarget* m_pPrevious;
};

// A zone's corners are the screen points of its design corners under the menus' own transform: the GUI
// scale about the screen centre, the design width across the display, the zone's alignment in the spare
// height. Expected values worked by hand: x = (s x + 960 (1 - s)) / 1920, y = (s y + 540 (1 - s) + t) / E.
TEST_F(MenuClipZonesTest, CornersAreTheDrawingTransformOfTheZone)
{
    struct SCase
    {
        float fScale;
        int32_t nWidth, nHeight, nAlign;
        float fLeft, fTop, fRight, fBottom; // expected, normalised
    };
    // The zone (1387, 569)-(1879, 1048) of a list.
    const SCase aCases[] = {
        // 16:9, scale 1: the design rectangle over the design size, whatever the alignment.
        {1.0f, 1280, 720, e_ClipAlignCentre, 1387.0f / 1920, 569.0f / 1080, 1879.0f / 1920, 1048.0f / 1080},
        {1.0f, 1280, 720, e_ClipAlignBottom, 1387.0f / 1920, 569.0f / 1080, 1879.0f / 1920, 1048.0f / 1080},
        // 16:9, scale 0.7: shrunk towards the screen centre, as the buttons inside it.
        {0.7f, 1920, 1080, e_ClipAlignCentre, (0.7f * 1387 + 288) / 1920, (0.7f * 569 + 162) / 1080,
         (0.7f * 1879 + 288) / 1920, (0.7f * 1048 + 162) / 1080},
        // 16:9, scale 0.85.
        {0.85f, 1920, 1080, e_ClipAlignCentre, (0.85f * 1387 + 144) / 1920, (0.85f * 569 + 81) / 1080,
         (0.85f * 1879 + 144) / 1920, (0.85f * 1048 + 81) / 1080},
        // 4:3 (E = 1440), scale 1: 180 spare units above when centred, 360 when bottom, none at the top.
        {1.0f, 640, 480, e_ClipAlignCentre, 1387.0f / 1920, (569.0f + 180) / 1440, 1879.0f / 1920,
         (1048.0f + 180) / 1440},
        {1.0f, 640, 480, e_ClipAlignBottom, 1387.0f / 1920, (569.0f + 360) / 1440, 1879.0f / 1920,
         (1048.0f + 360) / 1440},
        {1.0f, 640, 480, e_ClipAlignTop, 1387.0f / 1920, 569.0f / 1440, 1879.0f / 1920, 1048.0f / 1440},
        // 4:3, scale 0.7, centred.
        {0.7f, 640, 480, e_ClipAlignCentre, (0.7f * 1387 + 288) / 1920, (0.7f * 569 + 162 + 180) / 1440,
         (0.7f * 1879 + 288) / 1920, (0.7f * 1048 + 162 + 180) / 1440},
        // 16:10 (E = 1200), scale 0.7, centred and bottom.
        {0.7f, 1920, 1200, e_ClipAlignCentre, (0.7f * 1387 + 288) / 1920, (0.7f * 569 + 162 + 60) / 1200,
         (0.7f * 1879 + 288) / 1920, (0.7f * 1048 + 162 + 60) / 1200},
        {0.7f, 1920, 1200, e_ClipAlignBottom, (0.7f * 1387 + 288) / 1920, (0.7f * 569 + 162 + 120) / 1200,
         (0.7f * 1879 + 288) / 1920, (0.7f * 1048 + 162 + 120) / 1200},
        // 21:9 (E = 810): the design area taller than the display, centred on it.
        {1.0f, 2560, 1080, e_ClipAlignCentre, 1387.0f / 1920, (569.0f - 135) / 810, 1879.0f / 1920,
         (1048.0f - 135) / 810},
    };
    for (const SCase& c : aCases)
    {
        CEIHM_ClipZone::Clear();
        CClipDisplayScope display(c.nWidth, c.nHeight);
        ASSERT_TRUE(CEIHM_ClipZone::SetMenuScale(c.fScale));
        const int32_t n = CEIHM_ClipZone::AddZone(Zone(1387, 569, 1879, 1048, c.nAlign));
        EXPECT_EQ(0, n) << "the first zone added gets index 0";
        float a[2] = {}, b[2] = {};
        Corners(n, a, b);
        const std::string what = "scale " + std::to_string(c.fScale) + ", " + std::to_string(c.nWidth) + " x " +
                                 std::to_string(c.nHeight) + ", alignment " + std::to_string(c.nAlign);
        EXPECT_NEAR(c.fLeft, a[0], 1e-5f) << what;
        EXPECT_NEAR(c.fTop, a[1], 1e-5f) << what;
        EXPECT_NEAR(c.fRight, b[0], 1e-5f) << what;
        EXPECT_NEAR(c.fBottom, b[1], 1e-5f) << what;
        // The same points as the quads of the buttons drawn inside it.
        float qx = 0, qy = 0;
        CEIHM_DrawInterface::DesignToScreen(1387, 569, c.nAlign, c.fScale, &qx, &qy);
        EXPECT_FLOAT_EQ(qx, a[0]) << what;
        EXPECT_FLOAT_EQ(qy, a[1]) << what;
    }
    // Bad scales are refused and the old one kept.
    ASSERT_TRUE(CEIHM_ClipZone::SetMenuScale(0.7f));
    EXPECT_FALSE(CEIHM_ClipZone::SetMenuScale(0.0f));
    EXPECT_FALSE(CEIHM_ClipZone::SetMenuScale(-1.0f));
    EXPECT_FLOAT_EQ(0.7f, CEIHM_ClipZone::GetMenuScale());
}

TEST_F(MenuClipZonesTest, TheTableIsTheInterfaceEffectsSource)
{
    SClipZoneRect z;
    SClipZoneRect::Set(&z, 192, 108, 1728, 972, 12.0f, 6.0f, e_ClipAlignCentre);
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
    const int32_t n = CEIHM_ClipZone::AddZone(Zone(960, 540, 1920, 1080, e_ClipAlignCentre));
    float aScaled[2] = {}, aWhole[2] = {}, b[2] = {};
    Corners(n, aScaled, b);
    EXPECT_NEAR(aScaled[0], 0.5f, 1e-6f) << "the screen centre stays where it is";
    EXPECT_NEAR(b[0], (0.85f * 1920 + 144) / 1920, 1e-5f) << "the far corner moves in with the GUI scale";
    ASSERT_TRUE(status.SetGuiScale(1.0f));
    Corners(n, aWhole, b);
    EXPECT_NEAR(b[0], 1.0f, 1e-6f);
}
} // namespace
