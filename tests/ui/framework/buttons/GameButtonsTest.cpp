// The game's buttons: caption sizes by font, the caption setter's states, the shared spacing of highlight
// sounds and bounded caption copies.
#include "ui/framework/buttons/GameButtons.h"

#include "ui/framework/menus/GameMenu.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "tests/engine/foundation/text/FontTestBank.h"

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

// A sprite button's sprite fills its rectangle from the top-left corner, grey at rest, white when lit and
// dark when disabled; SetSprite changes one state's or every state's, SetIconColour its colour.
TEST_F(GameButtonsTest, ASpriteButtonFillsItsRectangleInItsStatesColours)
{
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    menutest::CRecordingDrawScope scope(draw);
    CEIHM_Button::SetBackgroundSwitch(false);
    CButtonSprite button(440.0f, 128.0f, 50.0f, 30.0f, 0); // the blank entry: one design unit a side
    EXPECT_TRUE(button.m_bPointerMagnet);
    struct SCase
    {
        int32_t nState;
        uint32_t nRgb;
    };
    const auto drawIn = [&](int32_t nState) {
        draw.quads.clear();
        button.SetState(nState);
        button.Draw();
    };
    // (Pressed last: a pressed button keeps its state until its click delay has run.)
    for (const SCase c : {SCase{e_ButtonState_Normal, 0x808080u}, SCase{e_ButtonState_Highlighted, 0xFFFFFFu},
                          SCase{e_ButtonState_Disabled, 0x303030u}, SCase{e_ButtonState_Pressed, 0x808080u}})
    {
        drawIn(c.nState);
        ASSERT_EQ(draw.quads.size(), 1u) << "state " << c.nState;
        EXPECT_FLOAT_EQ(draw.quads[0].x, 440.0f) << "state " << c.nState;
        EXPECT_FLOAT_EQ(draw.quads[0].y, 128.0f) << "state " << c.nState;
        EXPECT_FLOAT_EQ(draw.quads[0].w, 50.0f) << "state " << c.nState;
        EXPECT_FLOAT_EQ(draw.quads[0].h, 30.0f) << "state " << c.nState;
        EXPECT_EQ(draw.quads[0].nColour & 0xFFFFFFu, c.nRgb) << "state " << c.nState;
    }
    button.Reset();
    // Another sprite for the lit state only, then a colour for every state.
    button.SetSprite(204, true, e_ButtonState_Highlighted);
    EXPECT_EQ(button.GetIcons(e_ButtonState_Highlighted).front().nSprite, 204);
    EXPECT_EQ(button.GetIcons(e_ButtonState_Normal).front().nSprite, 0) << "the other states keep theirs";
    button.SetSprite(205, true, e_ButtonState_All);
    for (int32_t n = 0; n < CEIHM_Button::kStates; ++n)
        EXPECT_EQ(button.GetIcons(n).front().nSprite, 205) << "state " << n;
    button.SetSprite(0, true, e_ButtonState_All);
    button.SetIconColour(0xFF102030u, e_ButtonState_All);
    drawIn(e_ButtonState_Disabled);
    ASSERT_EQ(draw.quads.size(), 1u);
    EXPECT_EQ(draw.quads[0].nColour & 0xFFFFFFu, 0x102030u);
    CEIHM_Button::SetBackgroundSwitch(true);
}

// A region covers its part of the texture in texture fractions; a random region lies inside the texture.
TEST(SpriteRegions, ARegionCoversItsPartOfTheTextureAndARandomOneStaysInside)
{
    ASSERT_TRUE(FontTestBank::LoadCommon()); // a 4 x 4 texture, 0x1010000
    SSpriteRecord r;
    ASSERT_TRUE(MakeSpriteRegion(&r, 0x1010000, 1.0f, 2.0f, 2.0f, 1.0f));
    EXPECT_EQ(r.m_nResourceId, 0x1010000);
    EXPECT_FLOAT_EQ(r.m_fLeft, 0.25f);
    EXPECT_FLOAT_EQ(r.m_fTop, 0.5f);
    EXPECT_FLOAT_EQ(r.m_fRight, 0.75f);
    EXPECT_FLOAT_EQ(r.m_fBottom, 0.75f);
    for (int32_t n = 0; n < 20; ++n)
    {
        ASSERT_TRUE(MakeRandomSpriteRegion(&r, 0x1010000, 3.0f, 2.0f));
        EXPECT_GE(r.m_fLeft, 0.0f);
        EXPECT_LE(r.m_fRight, 1.0f);
        EXPECT_NEAR(r.m_fRight - r.m_fLeft, 0.75f, 1e-6f);
        EXPECT_GE(r.m_fTop, 0.0f);
        EXPECT_LE(r.m_fBottom, 1.0f);
    }
    SSpriteRecord untouched{7, 0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_FALSE(MakeSpriteRegion(&untouched, 0x1010077, 0.0f, 0.0f, 1.0f, 1.0f)) << "no such texture";
    EXPECT_EQ(untouched.m_nResourceId, 7);
    FontTestBank::UnloadAll();
}
} // namespace
