// The game's buttons: caption sizes by font, the caption setter's states, the shared spacing of highlight
// sounds and bounded caption copies.
#include "ui/framework/buttons/GameButtons.h"

#include "ui/framework/menus/GameMenu.h"
#include "ui/RecordingDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<int32_t>* s_pGameButtonSounds = nullptr;
double s_fGameButtonClock = 0.0;

class GameButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pGameButtonSounds = &m_sounds;
        m_pPreviousPlayer = CGameMenu::SetSoundPlayer([](int32_t n) { s_pGameButtonSounds->push_back(n); });
        m_pPreviousClock = CGameButton::SetClock([] { return s_fGameButtonClock; });
        CGameButton::ResetHighlightClock();
    }
    void TearDown() override
    {
        CGameButton::ResetHighlightClock();
        CGameButton::SetClock(m_pPreviousClock);
        CGameMenu::SetSoundPlayer(m_pPreviousPlayer);
        s_pGameButtonSounds = nullptr;
    }
    std::vector<int32_t> m_sounds;

private:
    CGameMenu::SoundPlayer m_pPreviousPlayer = nullptr;
    CGameButton::Clock m_pPreviousClock = nullptr;
};

TEST_F(GameButtonsTest, MenuButtonCaptionsGrowFiveWhenLitAndDependOnTheFont)
{
    const GlyphCode kText[] = {'O', 'K', 0};
    CButtonMenu button(810.0f, 150.0f, 0x1030002, kText, 300.0f, 50.0f);
    EXPECT_FLOAT_EQ(button.GetCaption(e_ButtonState_Normal).fSize, 35.0f);
    EXPECT_FLOAT_EQ(button.GetCaption(e_ButtonState_Highlighted).fSize, 40.0f);
    EXPECT_EQ(button.GetCaption(e_ButtonState_Highlighted).nColour, CButtonMenu::kHighlightCaptionColour);
    CButtonMenu other(0.0f, 0.0f, 0x1030000, kText, 100.0f, 40.0f);
    EXPECT_FLOAT_EQ(other.GetCaption(e_ButtonState_Normal).fSize, 30.0f);
    EXPECT_FLOAT_EQ(other.GetCaption(e_ButtonState_Highlighted).fSize, 35.0f);
}

TEST_F(GameButtonsTest, ADisabledCaptionLeavesTheButtonDisabledThroughResets)
{
    const GlyphCode kText[] = {'x', 0};
    CGameButton button(0.0f, 0.0f, 0x1030000, kText, 0, 100.0f, 40.0f);
    button.SetText(kText, 30.0f, false, true, 0x1030000, 0x123456u, 0u);
    EXPECT_EQ(button.GetState(), e_ButtonState_Disabled);
    EXPECT_EQ(button.GetCaption(e_ButtonState_Disabled).nColour, 0xFF123456u) << "its alpha forced opaque";
    button.Reset();
    EXPECT_EQ(button.GetState(), e_ButtonState_Disabled);
    button.SetText(kText, 30.0f, true, true, 0x1030000, 0u, 0u);
    EXPECT_EQ(button.GetState(), e_ButtonState_Normal);
    EXPECT_EQ(button.GetCaption(e_ButtonState_Normal).nColour, CGameButton::kDefaultTextColour);
    EXPECT_FLOAT_EQ(button.GetCaption(e_ButtonState_Highlighted).fSize, 35.0f);
}

// The shared time advances by 0.1 s per sound, not to the clock: after a quiet spell highlights in a row
// each play; once it has caught up, one per 0.1 s.
TEST_F(GameButtonsTest, HighlightSoundsShareOneSpacing)
{
    CGameButton button;
    s_fGameButtonClock = 100.0;
    for (int i = 0; i < 3; ++i)
        button.PlayHighlightSound(1.0f);
    EXPECT_EQ(m_sounds.size(), 3u) << "after a quiet spell";
    m_sounds.clear();
    CGameButton::ResetHighlightClock(100.0);
    s_fGameButtonClock = 100.05;
    button.PlayHighlightSound(1.0f);
    button.PlayHighlightSound(1.0f);
    s_fGameButtonClock = 100.11;
    button.PlayHighlightSound(1.0f);
    EXPECT_EQ(m_sounds, (std::vector<int32_t>{CGameButton::kHighlightSound, CGameButton::kHighlightSound}));
    button.m_nHighlightSound = -1;
    s_fGameButtonClock = 200.0;
    button.PlayHighlightSound(1.0f);
    EXPECT_EQ(m_sounds.size(), 2u) << "no sound id: silent";
}

TEST_F(GameButtonsTest, TextButtonsKeepABoundedCopyOfTheirCaption)
{
    std::vector<GlyphCode> sLong(300, GlyphCode('a'));
    sLong.push_back(0);
    CButtonText button(0.0f, 0.0f, 200.0f, 40.0f, sLong.data(), 0x1030000, true);
    sLong[0] = 'b'; // the caller's text changes afterwards
    const GlyphCode* pText = button.GetText();
    EXPECT_EQ(pText[0], GlyphCode('a'));
    EXPECT_EQ(pText[CButtonText::kCapacity - 2], GlyphCode('a'));
    EXPECT_EQ(pText[CButtonText::kCapacity - 1], 0) << "127 glyphs and the terminator";
    CButtonText empty(0.0f, 0.0f, 200.0f, 40.0f, nullptr, 0x1030000, false);
    EXPECT_EQ(empty.GetText()[0], 0);
    GlyphCode aSmall[4] = {9, 9, 9, 9};
    EXPECT_EQ(CopyCaption(aSmall, 4, sLong.data()), 3);
    EXPECT_EQ(aSmall[3], 0);
    EXPECT_EQ(CopyCaption(aSmall, 0, sLong.data()), 0);
}
// A sprite button's picture is given for every state: it shows whether the button is normal, lit, pressed
// or disabled, centred over the button.
TEST_F(GameButtonsTest, SpriteButtonsDrawTheirSpriteInEveryState)
{
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    menutest::CRecordingDrawScope scope(draw);
    CEIHM_Button::SetBackgroundSwitch(false);
    CButtonSprite button(440.0f, 128.0f, 50.0f, 50.0f, 0); // the blank entry: one design unit a side
    for (int32_t nState : {e_ButtonState_Normal, e_ButtonState_Highlighted, e_ButtonState_Pressed,
                           e_ButtonState_Disabled})
    {
        draw.quads.clear();
        button.SetState(nState);
        button.Draw();
        ASSERT_EQ(draw.quads.size(), 1u) << "state " << nState;
        EXPECT_FLOAT_EQ(draw.quads[0].x + draw.quads[0].w * 0.5f, 465.0f) << "state " << nState;
        EXPECT_FLOAT_EQ(draw.quads[0].y + draw.quads[0].h * 0.5f, 153.0f) << "state " << nState;
    }
    CEIHM_Button::SetBackgroundSwitch(true);
}
} // namespace
