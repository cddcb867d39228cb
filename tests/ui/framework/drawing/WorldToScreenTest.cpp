// World and viewport points in the design space: the inverse of the drawing transform, the camera's
// projection of a point in front, and the border point an indicator of a point out of view (behind the
// camera included) is held at.
#include "ui/framework/drawing/DrawInterface.h"

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/foundation/resources/FontIds.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A display of the size for the test; the previous target afterwards.
class CWorldDisplayScope
{
public:
    CWorldDisplayScope(int32_t w, int32_t h) : m_pPrevious(GetFontDrawTarget())
    {
        m_target.SetDisplaySize(w, h);
        SetFontDrawTarget(&m_target);
    }
    ~CWorldDisplayScope() { SetFontDrawTarget(m_pPrevious); }
    CWorldDisplayScope(const CWorldDisplayScope&) = delete;
    CWorldDisplayScope& operator=(const CWorldDisplayScope&) = delete;

private:
    CFontDrawRecorder m_target{16};
    IFontDrawTarget* m_pPrevious;
};

// ViewToScreen undoes the transform with centred alignment, at every GUI scale and display aspect.
TEST(WorldToScreenTest, ViewToScreenIsTheInverseOfTheCentredTransform)
{
    struct SCase
    {
        float fScale;
        int32_t w, h;
    };
    const SCase cases[] = {{1.0f, 1920, 1080}, {0.7f, 1920, 1080}, {1.0f, 640, 480}, {0.85f, 640, 480}, {0.7f, 2560, 1080}};
    const float aPoints[][2] = {{0, 0}, {960, 540}, {1920, 1080}, {1387, 569}, {100, 1000}};
    for (const SCase& c : cases)
    {
        CEIHM_InputStatus status(1920.0f, 1080.0f, c.fScale);
        CWorldDisplayScope display(c.w, c.h);
        for (const auto& p : aPoints)
        {
            float v[2] = {};
            CEIHM_DrawInterface::DesignToScreen(p[0], p[1], 0, -1.0f, &v[0], &v[1]);
            float d[2] = {};
            EXPECT_FLOAT_EQ(CEIHM_DrawInterface::ViewToScreen(v, d), 1920.0f * c.fScale);
            const std::string what = std::to_string(c.fScale) + " on " + std::to_string(c.w) + " x " + std::to_string(c.h);
            EXPECT_NEAR(d[0], p[0], 0.02f) << what;
            EXPECT_NEAR(d[1], p[1], 0.02f) << what;
        }
    }
    // The offset moves the point back by its amount (y in units of the display's height).
    CEIHM_InputStatus status(1920.0f, 1080.0f, 1.0f);
    CWorldDisplayScope display(640, 480); // E = 1440
    const float v[2] = {0.5f, 0.5f};
    float d[2] = {};
    CEIHM_DrawInterface::ViewToScreen(v, d, 10.0f, 108.0f);
    EXPECT_NEAR(d[0], 950.0f, 1e-3f);
    EXPECT_NEAR(d[1], 720.0f - 144.0f - 180.0f, 1e-3f);
}

class WorldToScreenCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CKelvarCamera::SetEnvironment(SCameraEnvironment{});
        CKelvarCamera::ResetAll();
        m_raster.m_nFrameCounter = 7;
        CKelvarCamera::SetMode(0, 1);
        CKelvarCamera::SetFixeMotion(0, m_aEye);
        CKelvarCamera::GetTargetCamera(0)->m_pTarget = m_aLook;
        CKelvarCamera::UpdateSlot(0, 0.1f);
        float aAxes[9];
        CKelvarCamera::GetCameraMatrix(0, aAxes);
        for (int32_t k = 0; k < 3; ++k)
            m_aRight[k] = aAxes[k], m_aUp[k] = aAxes[3 + k], m_aForward[k] = aAxes[6 + k];
    }
    void TearDown() override
    {
        CKelvarCamera::ResetAll();
        CKelvarCamera::SetEnvironment(SCameraEnvironment{});
    }
    // The eye plus r along the first row of the camera's matrix (the screen shows it towards its left), u
    // along its up and f along its forward direction.
    void At(float r, float u, float f, float* pOut3) const
    {
        for (int32_t k = 0; k < 3; ++k)
            pOut3[k] = m_aEye[k] + r * m_aRight[k] + u * m_aUp[k] + f * m_aForward[k];
    }

    CRasterizer m_raster{4};
    CEIHM_InputStatus m_status{1920.0f, 1080.0f, 1.0f};
    CWorldDisplayScope m_display{1920, 1080};
    float m_aEye[3] = {100.0f, 200.0f, -300.0f};
    float m_aLook[3] = {400.0f, 50.0f, 250.0f};
    float m_aRight[3] = {}, m_aUp[3] = {}, m_aForward[3] = {};
};

TEST_F(WorldToScreenCamera, ThePointLookedAtIsTheDesignCentreAndInView)
{
    float d[2] = {};
    ASSERT_TRUE(CEIHM_DrawInterface::WorldToScreen(m_aLook, d));
    EXPECT_NEAR(d[0], 960.0f, 0.5f);
    EXPECT_NEAR(d[1], 540.0f, 0.5f);
    float c[2] = {7.0f, 7.0f};
    EXPECT_FALSE(CEIHM_DrawInterface::WorldToScreenClamped(m_aLook, c)) << "inside the view: no indicator";
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 0.0f);
    float aBehind[3];
    At(0.0f, 0.0f, -800.0f, aBehind);
    EXPECT_FALSE(CEIHM_DrawInterface::WorldToScreen(aBehind, d)) << "behind the camera the projection means nothing";
}

// A point out of view gives the border point on its side; behind the camera, the side it stands on, and
// straight behind the bottom of the screen.
TEST_F(WorldToScreenCamera, APointOutOfViewIsHeldAtTheBorderOnItsSide)
{
    struct SCase
    {
        const char* pName;
        float r, u, f;
        float x, y;        // expected design point; a negative value is not checked
    };
    const SCase cases[] = {
        {"straight behind", 0.0f, 0.0f, -1000.0f, 960.0f, 1080.0f},
        {"behind, to the left", 300.0f, 0.0f, -1000.0f, 0.0f, 540.0f},
        {"behind, to the right", -300.0f, 0.0f, -50.0f, 1920.0f, 540.0f},
        {"behind, above", 0.0f, 400.0f, -1000.0f, 960.0f, 0.0f},
        {"in front, far right", -20000.0f, 0.0f, 1000.0f, 1920.0f, 540.0f},
        {"in front, far left and above", 20000.0f, 20000.0f, 1000.0f, -1.0f, -1.0f},
        {"in front, far below", 0.0f, -20000.0f, 1000.0f, 960.0f, 1080.0f},
    };
    for (const SCase& c : cases)
    {
        float p[3];
        At(c.r, c.u, c.f, p);
        float d[2] = {};
        ASSERT_TRUE(CEIHM_DrawInterface::WorldToScreenClamped(p, d)) << c.pName;
        if (c.x >= 0.0f)
        {
            EXPECT_NEAR(d[0], c.x, 1.0f) << c.pName;
        }
        if (c.y >= 0.0f)
        {
            EXPECT_NEAR(d[1], c.y, 1.0f) << c.pName;
        }
        const bool bOnBorder = std::fabs(d[0]) < 1.0f || std::fabs(d[0] - 1920.0f) < 1.0f || std::fabs(d[1]) < 1.0f ||
                               std::fabs(d[1] - 1080.0f) < 1.0f;
        EXPECT_TRUE(bOnBorder) << c.pName << ": " << d[0] << ", " << d[1];
    }
}

// Sprites and texts at world points stand centred on the point's projection; behind the camera they are
// not drawn.
TEST_F(WorldToScreenCamera, SpritesAndTextsAtWorldPointsStandOnTheirProjection)
{
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    menutest::CRecordingDrawScope scope(draw);
    const SSpriteRecord& blank = GetMenuSprite(0); // one design unit
    float aBehind[3];
    At(0.0f, 0.0f, -800.0f, aBehind);
    GetDrawInterface().DrawSpriteAtWorld(m_aLook, blank, 100.0f, 50.0f, 0xFF808080u);
    GetDrawInterface().DrawSpriteAtWorld(aBehind, blank, 100.0f, 50.0f, 0xFF808080u);
    ASSERT_EQ(draw.quads.size(), 1u) << "the point behind the camera draws nothing";
    EXPECT_NEAR(draw.quads[0].x, 910.0f, 0.5f);
    EXPECT_NEAR(draw.quads[0].y, 515.0f, 0.5f);
    EXPECT_NEAR(draw.quads[0].w, 100.0f, 1e-3f);
    EXPECT_NEAR(draw.quads[0].h, 50.0f, 1e-3f);
    const GlyphCode aText[2] = {65, 0};
    GetDrawInterface().DrawTextAtWorld(m_aLook, aText, kDefaultFontId, 20.0f, 0xFF808080u);
    GetDrawInterface().DrawTextAtWorld(aBehind, aText, kDefaultFontId, 20.0f, 0xFF808080u);
    ASSERT_EQ(draw.texts.size(), 1u);
    EXPECT_NEAR(draw.texts[0].x, 960.0f, 0.5f);
    EXPECT_NEAR(draw.texts[0].y, 540.0f, 0.5f);
}

// The fan of an arc runs from the border point at the start angle through the corners it passes, the
// shorter way, to the border point at the end angle (angles counter-clockwise on the screen).
TEST(DrawSpriteArcTest, TheFanRunsTheShorterWayThroughThePassedCorners)
{
    struct SCase
    {
        const char* pName;
        float fStart, fEnd;
        std::vector<std::pair<float, float>> points;
    };
    const float kPi = 3.14159265f;
    const SCase cases[] = {
        {"a quarter, counter-clockwise", 0.0f, kPi * 0.5f, {{150, 100}, {150, 80}, {100, 80}}},
        {"the same quarter, clockwise", kPi * 0.5f, 0.0f, {{100, 80}, {150, 80}, {150, 100}}},
        {"equal angles", 1.0f, 1.0f, {}},
        {"through two corners", 0.0f, kPi - 0.01f, {{150, 100}, {150, 80}, {50, 80}, {50, 100.0f - 20.0f * 0.01f}}},
        {"across pi, the short way", kPi - 0.1f, -kPi + 0.1f, {{50, 100.0f - 20.0f * std::tan(0.1f)}, {50, 100.0f + 20.0f * std::tan(0.1f)}}},
        {"the bottom right corner", -kPi * 0.5f, 0.0f, {{100, 120}, {150, 120}, {150, 100}}},
    };
    for (const SCase& c : cases)
    {
        float aPoints[6][2] = {};
        const int32_t n = CEIHM_DrawInterface::ArcFanPoints(100.0f, 100.0f, 50.0f, 20.0f, c.fStart, c.fEnd, aPoints, 6);
        ASSERT_EQ(n, int32_t(c.points.size())) << c.pName;
        for (int32_t i = 0; i < n; ++i)
        {
            EXPECT_NEAR(aPoints[i][0], c.points[size_t(i)].first, 0.05f) << c.pName << " point " << i;
            EXPECT_NEAR(aPoints[i][1], c.points[size_t(i)].second, 0.05f) << c.pName << " point " << i;
        }
    }
}
} // namespace
