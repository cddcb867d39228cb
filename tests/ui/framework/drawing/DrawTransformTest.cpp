// The menus' drawing transform: the design space on 16:9 and 4:3 displays, the GUI scale around the screen
// centre, the letterbox that covers the rest, and texts skipped far outside a clip zone.
#include "ui/framework/drawing/DrawInterface.h"

#include "engine/foundation/text/FontDrawTarget.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include <gtest/gtest.h>

namespace
{
// A display of the size for the test; the previous target afterwards.
class CDisplayScope
{
public:
    CDisplayScope(int32_t w, int32_t h) : m_pPrevious(GetFontDrawTarget())
    {
        m_target.SetDisplaySize(w, h);
        SetFontDrawTarget(&m_target);
    }
    ~CDisplayScope() { SetFontDrawTarget(m_pPrevious); }
    CDisplayScope(const CDisplayScope&) = delete;
    CDisplayScope& operator=(const CDisplayScope&) = delete;

private:
    CFontDrawRecorder m_target{16};
    IFontDrawTarget* m_pPrevious;
};

struct SPoint
{
    float x, y;
};
SPoint ToScreen(float x, float y, int32_t nAlign, float fScale = -1.0f)
{
    SPoint p{};
    CEIHM_DrawInterface::DesignToScreen(x, y, nAlign, fScale, &p.x, &p.y);
    return p;
}

TEST(DrawTransformTest, TheDesignCornersOnWideAndSquareDisplays)
{
    CEIHM_InputStatus status(1920.0f, 1080.0f, 1.0f);
    {
        CDisplayScope display(1280, 720);
        for (const int32_t nAlign : {0, 1, 2})
        {
            EXPECT_NEAR(ToScreen(0, 0, nAlign).x, 0.0f, 1e-6f);
            EXPECT_NEAR(ToScreen(0, 0, nAlign).y, 0.0f, 1e-6f);
            EXPECT_NEAR(ToScreen(1920, 1080, nAlign).x, 1.0f, 1e-6f);
            EXPECT_NEAR(ToScreen(1920, 1080, nAlign).y, 1.0f, 1e-6f);
        }
        EXPECT_FLOAT_EQ(CGameMenu::GetLetterboxHeight(), 0.0f) << "no letterbox at scale 1 on 16:9";
    }
    CDisplayScope display(640, 480); // E = 1440
    EXPECT_NEAR(ToScreen(0, 0, 0).y, 180.0f / 1440.0f, 1e-6f) << "centred: 180 spare units above";
    EXPECT_NEAR(ToScreen(0, 1080, 0).y, 1260.0f / 1440.0f, 1e-6f);
    EXPECT_NEAR(ToScreen(0, 0, 1).y, 0.0f, 1e-6f) << "top";
    EXPECT_NEAR(ToScreen(0, 1080, 2).y, 1.0f, 1e-6f) << "bottom";
    EXPECT_NEAR(ToScreen(1920, 0, 0).x, 1.0f, 1e-6f) << "the width fills the display";
    EXPECT_FLOAT_EQ(CGameMenu::GetLetterboxHeight(), 180.0f) << "the spare height on either side";
}

TEST(DrawTransformTest, TheGuiScaleKeepsTheCentreAndShrinksTheCorners)
{
    CEIHM_InputStatus status(1920.0f, 1080.0f, 0.7f);
    ASSERT_EQ(CEIHM_InputStatus::Get(), &status);
    CDisplayScope display(1920, 1080);
    EXPECT_NEAR(ToScreen(960, 540, 0).x, 0.5f, 1e-6f);
    EXPECT_NEAR(ToScreen(960, 540, 0).y, 0.5f, 1e-6f);
    EXPECT_NEAR(ToScreen(0, 0, 0).x, 0.15f, 1e-6f);
    EXPECT_NEAR(ToScreen(0, 0, 0).y, 0.15f, 1e-6f);
    EXPECT_NEAR(ToScreen(1920, 1080, 0).x, 0.85f, 1e-6f);
    EXPECT_NEAR(ToScreen(1920, 0, 0, 1.0f).x, 1.0f, 1e-6f) << "an explicit scale replaces the GUI scale";
    EXPECT_FLOAT_EQ(CGameMenu::GetLetterboxHeight(), 162.0f) << "(1080 - 1080 x 0.7) / 2";
}

// The blank sprite measures one design unit, so its scale is the box's size.
TEST(DrawTransformTest, TheBlankSpriteScaledDrawsABoxOfThatSize)
{
    float w = 0.0f, h = 0.0f;
    ASSERT_TRUE(CEIHM_DrawInterface::GetSpriteSize(GetMenuSprite(MenuSprites::kBlank), &w, &h));
    EXPECT_FLOAT_EQ(w, 1.0f);
    EXPECT_FLOAT_EQ(h, 1.0f);
    EXPECT_EQ(GetMenuSprite(-1).m_nResourceId, int32_t(MenuSprites::kBlankTexture)) << "outside: the blank";
    EXPECT_EQ(GetMenuSprite(MenuSprites::kCount).m_nResourceId, int32_t(MenuSprites::kBlankTexture));
    EXPECT_EQ(GetMenuSprite(1).m_nResourceId, -1) << "an entry without a picture names nothing";
    EXPECT_FALSE(GetDrawInterface().DrawMenuSprite(1, true, 0, 0, 1, 1, 0xFF808080u, false));
}

// A turned quad keeps its centre; a quarter turn counter-clockwise takes the texture's top-left corner to
// the bottom-left (an arrow pointing right then points up), half a turn to the bottom-right.
TEST(DrawTransformTest, ATurnedQuadTurnsItsCornersCounterClockwiseAboutItsCentre)
{
    struct SCase
    {
        float fAngle;
        float aCorners[4][2]; // top-left, top-right, bottom-left, bottom-right of the texture part
    };
    constexpr float kPi = 3.14159265f;
    // A 20 x 10 quad at (100, 50): centre (110, 55).
    const SCase cases[] = {
        {0.0f, {{100.0f, 50.0f}, {120.0f, 50.0f}, {100.0f, 60.0f}, {120.0f, 60.0f}}},
        {kPi * 0.5f, {{105.0f, 65.0f}, {105.0f, 45.0f}, {115.0f, 65.0f}, {115.0f, 45.0f}}},
        {kPi, {{120.0f, 60.0f}, {100.0f, 60.0f}, {120.0f, 50.0f}, {100.0f, 50.0f}}},
        {-kPi * 0.5f, {{115.0f, 45.0f}, {115.0f, 65.0f}, {105.0f, 45.0f}, {105.0f, 65.0f}}},
    };
    for (const SCase& c : cases)
    {
        float aOut[4][2];
        CEIHM_DrawInterface::TurnQuadCorners(100.0f, 50.0f, 20.0f, 10.0f, c.fAngle, aOut);
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(aOut[i][0], c.aCorners[i][0], 1e-3f) << c.fAngle << " corner " << i;
            EXPECT_NEAR(aOut[i][1], c.aCorners[i][1], 1e-3f) << c.fAngle << " corner " << i;
        }
    }
}

TEST(DrawTransformTest, TextFarOutsideAClipZoneIsSkipped)
{
    EXPECT_TRUE(CEIHM_DrawInterface::IsTextOutsideClip(1200.0f, 25.0f));
    EXPECT_TRUE(CEIHM_DrawInterface::IsTextOutsideClip(-76.0f, 25.0f));
    EXPECT_FALSE(CEIHM_DrawInterface::IsTextOutsideClip(-75.0f, 25.0f));
    EXPECT_FALSE(CEIHM_DrawInterface::IsTextOutsideClip(1130.0f, 25.0f));
}
} // namespace
