// The keyboard bindings screen: key buttons listening for a key and binding it once released, the
// bindings written to the controls only on validate, defaults, cancel and the question on leaving with
// changes, rows 15 and 16 on one line, the scrolling rows under the pointer, the key names and the
// screen's drawing.
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "engine/foundation/text/ZorvFont.h"
#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' common resources
#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/frontend/controls/FakeControlsRecord.h"

#include <gtest/gtest.h>


namespace
{
using menutest::CFakeControls;
using KeyboardConfig = CMenuControls_KeyboardConfig;
using menutest::CRecordingDraw;

constexpr int kKeysDownScan = 0x50, kKeysUpScan = 0x48, kKeysLeftScan = 0x4B, kKeysRightScan = 0x4D;
constexpr int kKeysConfirmScan = 0x1C, kKeysBackScan = 0x0E;
constexpr int kKeysXScan = 0x2D; // key 44
constexpr int kKeysListenFrames = 11; // past the 0.2 s the press is left alone

struct SAsked
{
    int32_t nTextId = -1;
    void (*pfnAnswer)(int32_t) = nullptr;
};

class MenuControlsKeyboardConfigTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        SetUpInput({{CGameMenu::kGoalDown, kKeysDownScan},
                    {CGameMenu::kGoalUp, kKeysUpScan},
                    {CGameMenu::kGoalLeft, kKeysLeftScan},
                    {CGameMenu::kGoalRight, kKeysRightScan},
                    {CGameMenu::kGoalConfirm, kKeysConfirmScan},
                    {CGameMenu::kGoalCancel, kKeysBackScan}});
        KeyboardConfig::FillDefaults(m_controls);
        m_pPreviousRecord = CMenuChooseControls::SetRecord(&m_controls);
        s_Asked = SAsked{};
        KeyboardConfig::SShellHooks hooks;
        hooks.pfnAskConfirmation = [](int32_t nTextId, void (*pfnAnswer)(int32_t)) { s_Asked = {nTextId, pfnAnswer}; };
        hooks.pfnIsKeyboardMouse = [] { return false; };
        m_previousHooks = KeyboardConfig::SetShellHooks(hooks);
        ASSERT_TRUE(m_menus.Register(KeyboardConfig::kMenuIndex, KeyboardConfig::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        m_pPreviousList = GetMenuList();
        SetMenuList(&m_menus);
        Reopen();
    }
    void TearDown() override
    {
        SetMenuList(m_pPreviousList);
        KeyboardConfig::SetShellHooks(m_previousHooks);
        CMenuChooseControls::SetRecord(m_pPreviousRecord);
        menutest::CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    static KeyboardConfig& Screen() { return *KeyboardConfig::Get(); }

    // Pushed again; its 0.1 s opening ends.
    void Reopen()
    {
        m_menus.ClearStack();
        m_menus.PushMenu(KeyboardConfig::kMenuIndex, 1, 1);
        Settle();
    }
    // The opening or closing transition ends.
    void Settle() { Frames(8); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // The highlighted key button pressed and left until it listens.
    void StartListening()
    {
        Press(kKeysConfirmScan);
        Frames(kKeysListenFrames);
        ASSERT_TRUE(Screen().IsListening());
    }
    // Up past the first row to the bottom row's default, then right along it to the button.
    void ToBottomButton(int32_t nCode)
    {
        for (int i = 0; i < KeyboardConfig::kRowCount && Screen().GetHighlight() < KeyboardConfig::kRowCount; ++i)
            Press(kKeysUpScan);
        ASSERT_EQ(Screen().GetHighlight(), KeyboardConfig::kCodeDefault);
        for (int i = 0; i < 3 && Screen().GetHighlight() != nCode; ++i)
            Press(kKeysRightScan);
        ASSERT_EQ(Screen().GetHighlight(), nCode);
    }
    static bool Same(const SKeyBinding& a, const SKeyBinding& b) { return a.nKey == b.nKey && a.nType == b.nType; }

    static inline SAsked s_Asked;
    CFakeControls m_controls;
    IControlsScreenRecord* m_pPreviousRecord = nullptr;
    KeyboardConfig::SShellHooks m_previousHooks;
    CEIHM_MenuList* m_pPreviousList = nullptr;
};
} // namespace

TEST_F(MenuControlsKeyboardConfigTest, TheKeyButtonsShowTheTableAndTheDefaultsWriteEveryGoal)
{
    EXPECT_EQ(m_controls.layoutFlag, 0);
    for (int32_t r = 0; r < KeyboardConfig::kRowCount; ++r)
    {
        const SKeyboardBindingRow& row = kKeyboardBindingRows[r];
        EXPECT_TRUE(Same(Screen().GetRowBinding(r), SKeyBinding{row.nKey, row.nType})) << r;
        for (const int32_t nGoal : row.anGoals)
        {
            if (nGoal >= 0)
            {
                EXPECT_TRUE(Same(m_controls.keys[size_t(nGoal)], SKeyBinding{row.nKey, row.nType})) << nGoal;
            }
        }
    }
    EXPECT_TRUE(Same(m_controls.keys[23], SKeyBinding{10, 1})) << "row 5 drives goals 23 and 24";
    EXPECT_TRUE(Same(m_controls.keys[24], SKeyBinding{10, 1}));
    EXPECT_TRUE(Same(m_controls.keys[100], SKeyBinding{})) << "a goal of no row has no key";
    EXPECT_FALSE(Screen().IsChanged());
}

// Holding the key keeps the button capturing; the binding completes 0.1 s after the release, lives on the
// button until validate, and validate writes it to each of the row's goals, saves, applies and returns to
// the hub.
TEST_F(MenuControlsKeyboardConfigTest, AHeldKeyIsBoundAfterItsReleaseAndValidateWritesIt)
{
    Press(kKeysDownScan);
    Press(kKeysDownScan);
    Press(kKeysDownScan);
    Press(kKeysDownScan);
    Press(kKeysDownScan); // row 5: goals 23 and 24
    ASSERT_EQ(Screen().GetHighlight(), 5);
    StartListening();
    EXPECT_TRUE(Screen().IsChanged());

    m_input.m_backend.Key(kKeysXScan, true);
    Frames(10);
    EXPECT_TRUE(Same(Screen().GetRowBinding(5), SKeyBinding{10, 1})) << "still capturing while held";
    EXPECT_FALSE(Screen().IsListening()) << "a key was seen";
    m_input.m_backend.Key(kKeysXScan, false);
    Frames(4);
    EXPECT_TRUE(Same(Screen().GetRowBinding(5), SKeyBinding{10, 1})) << "0.08 s after the release";
    Frames(2);
    EXPECT_TRUE(Same(Screen().GetRowBinding(5), SKeyBinding{44, 0}));
    EXPECT_TRUE(Same(m_controls.keys[23], SKeyBinding{10, 1})) << "the table waits for validate";

    m_controls.layoutFlag = 7;
    ToBottomButton(KeyboardConfig::kCodeValidate);
    Press(kKeysConfirmScan);
    for (const size_t nGoal : {23u, 24u})
    {
        EXPECT_TRUE(Same(m_controls.keys[nGoal], SKeyBinding{44, 0})) << nGoal;
        EXPECT_TRUE(Same(m_controls.savedKeys[nGoal], SKeyBinding{44, 0})) << nGoal;
        EXPECT_TRUE(Same(m_controls.appliedKeys[nGoal], SKeyBinding{44, 0})) << nGoal;
    }
    EXPECT_TRUE(Same(m_controls.keys[0], SKeyBinding{16, 0})) << "the other rows keep their keys";
    EXPECT_EQ(m_controls.layoutFlag, 0);
    EXPECT_FALSE(m_menus.IsMenuInStack(KeyboardConfig::kMenuIndex));
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);
}

TEST_F(MenuControlsKeyboardConfigTest, AKeyAndAMouseButtonInOneFrameBindTheMouseButton)
{
    StartListening();
    m_input.m_backend.Key(kKeysXScan, true);
    m_input.m_backend.m_Mouse.aButtons[1] = 0x80; // the second button: mouse button 11
    Frame();
    m_input.m_backend.Key(kKeysXScan, false);
    m_input.m_backend.m_Mouse.aButtons[1] = 0;
    Frames(7);
    EXPECT_TRUE(Same(Screen().GetRowBinding(0), SKeyBinding{11, 1}));
}

// Defaults change the table at once; backing out without a key button pressed is a cancel, which puts the
// controls back as they were at the opening and saves nothing.
TEST_F(MenuControlsKeyboardConfigTest, BackWithoutChangesCancelsAndPutsTheTableBack)
{
    m_controls.keys[0] = SKeyBinding{44, 0};
    Reopen();
    EXPECT_TRUE(Same(Screen().GetRowBinding(0), SKeyBinding{44, 0}));
    ToBottomButton(KeyboardConfig::kCodeDefault);
    Press(kKeysConfirmScan);
    EXPECT_TRUE(Same(m_controls.keys[0], SKeyBinding{16, 0}));
    EXPECT_TRUE(Same(Screen().GetRowBinding(0), SKeyBinding{16, 0}));
    EXPECT_EQ(m_menus.GetTopMenu(), KeyboardConfig::kMenuIndex) << "defaults keep the screen open";

    Press(kKeysBackScan);
    EXPECT_EQ(s_Asked.nTextId, -1) << "nothing to ask";
    EXPECT_TRUE(Same(m_controls.keys[0], SKeyBinding{44, 0}));
    EXPECT_TRUE(Same(m_controls.savedKeys[0], SKeyBinding{}));
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);
}

TEST_F(MenuControlsKeyboardConfigTest, BackWithChangesAsksAndOnlyAConfirmationLeaves)
{
    StartListening();
    m_input.m_backend.Key(kKeysXScan, true);
    Frame();
    m_input.m_backend.Key(kKeysXScan, false);
    Frames(7);
    ASSERT_TRUE(Same(Screen().GetRowBinding(0), SKeyBinding{44, 0}));

    // Each answer takes one question: declining or backing out of the pop-up keeps the screen.
    for (const int32_t nAnswer : {CMenuPopUpConfirmation::kAnswerDeclined, CMenuPopUpConfirmation::kAnswerBack})
    {
        s_Asked = SAsked{};
        Press(kKeysBackScan);
        EXPECT_EQ(s_Asked.nTextId, KeyboardConfig::kTextConfirmLeave);
        ASSERT_NE(s_Asked.pfnAnswer, nullptr);
        s_Asked.pfnAnswer(nAnswer);
        Settle();
        EXPECT_EQ(m_menus.GetTopMenu(), KeyboardConfig::kMenuIndex) << nAnswer;
    }
    s_Asked = SAsked{};
    Press(kKeysBackScan);
    ASSERT_NE(s_Asked.pfnAnswer, nullptr);
    Press(kKeysBackScan);
    s_Asked.pfnAnswer(CMenuPopUpConfirmation::kAnswerConfirmed);
    s_Asked.pfnAnswer(CMenuPopUpConfirmation::kAnswerConfirmed);
    EXPECT_EQ(m_menus.GetTopMenu(), KeyboardConfig::kMenuIndex) << "the closing transition plays first";
    Settle();
    EXPECT_EQ(m_menus.GetTopMenu(), CMenuChooseControls::kMenuIndex);
    EXPECT_EQ(m_menus.GetStackDepth(), 1) << "one answer, one hub";
    EXPECT_TRUE(Same(m_controls.keys[0], SKeyBinding{16, 0})) << "the new key was never validated";
    EXPECT_TRUE(Same(m_controls.savedKeys[0], SKeyBinding{}));
}

// While a key button listens, validate is ignored and cancel puts the copy back but leaves the screen
// open.
TEST_F(MenuControlsKeyboardConfigTest, WhileListeningValidateIsIgnoredAndCancelKeepsTheScreen)
{
    m_controls.keys[0] = SKeyBinding{44, 0};
    Reopen();
    Screen().SelectMenu(KeyboardConfig::kCodeDefault);
    StartListening();
    Screen().SelectMenu(KeyboardConfig::kCodeValidate);
    EXPECT_EQ(m_menus.GetTopMenu(), KeyboardConfig::kMenuIndex);
    EXPECT_TRUE(Same(m_controls.savedKeys[0], SKeyBinding{}));
    Screen().SelectMenu(KeyboardConfig::kCodeCancel);
    EXPECT_EQ(m_menus.GetTopMenu(), KeyboardConfig::kMenuIndex);
    EXPECT_TRUE(Same(m_controls.keys[0], SKeyBinding{44, 0}));
}

TEST_F(MenuControlsKeyboardConfigTest, RowSixteenTakesTheHiddenRowsLineAndTheRowsScrollUnderThePointer)
{
    EXPECT_FLOAT_EQ(KeyboardConfig::RowTop(15), KeyboardConfig::RowTop(16));
    EXPECT_FLOAT_EQ(KeyboardConfig::RowTop(22), 155.0f + 70.0f * 21.0f);
    struct SCase
    {
        float fX, fY;
        int32_t nButton;
    };
    const SCase cases[] = {
        {1300.0f, 160.0f, 0},
        {1560.0f, 155.0f + 70.0f * 8.0f + 1.0f, 8},
        {1000.0f, 160.0f, -1}, // the captions are not buttons
        {1300.0f, 150.0f, -1}, // above the first row, inside the clip
        {1300.0f, 840.0f, -1}, // below the clip zone
        {340.0f, 890.0f, KeyboardConfig::kCodeDefault},
        {1180.0f, 890.0f, KeyboardConfig::kCodeCancel},
        {1400.0f, 890.0f, KeyboardConfig::kCodeValidate},
        {1100.0f, 890.0f, -1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Screen().ButtonAt(c.fX, c.fY), c.nButton) << c.fX << ", " << c.fY;

    // Down through the rows: the hidden row is skipped and the last row scrolls into the clip zone.
    for (int i = 0; i < 14; ++i)
        Press(kKeysDownScan);
    ASSERT_EQ(Screen().GetHighlight(), 14);
    Press(kKeysDownScan);
    EXPECT_EQ(Screen().GetHighlight(), 16);
    for (int i = 0; i < 6; ++i)
        Press(kKeysDownScan);
    ASSERT_EQ(Screen().GetHighlight(), 22);
    const float fScroll = Screen().GetScroll();
    EXPECT_FLOAT_EQ(fScroll, KeyboardConfig::RowTop(22) + 60.0f - 837.5f);
    EXPECT_EQ(Screen().ButtonAt(1300.0f, KeyboardConfig::RowTop(22) - fScroll + 1.0f), 22);
    EXPECT_EQ(Screen().ButtonAt(1300.0f, 160.0f), 12) << "row 0 scrolled out, row 12 in its place";

    // A click on a row's key button starts its listening.
    MouseAt(1300.0f, KeyboardConfig::RowTop(20) - fScroll + 30.0f);
    Click();
    Frames(kKeysListenFrames);
    EXPECT_TRUE(Screen().IsListening());
    EXPECT_EQ(Screen().GetHighlight(), 20);
}

// Keys without a text of their own take the system's name through the code page; no binding, a name
// text that the banks lack, or a number no key or mouse button has (a forged controls file) names nothing.
TEST(MenuControlsKeyNames, KeysAreNamedBySystemOrByTheirText)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    GlyphCode aName[KeyboardConfig::kKeyNameCapacity];
    ASSERT_EQ(KeyboardConfig::GetKeyName(16, 0, aName, KeyboardConfig::kKeyNameCapacity), 1);
    EXPECT_EQ(aName[0], FontTestBank::Glyph('W'));
    EXPECT_EQ(aName[1], kGlyphEnd);
    ASSERT_EQ(KeyboardConfig::GetKeyName(56, 0, aName, KeyboardConfig::kKeyNameCapacity), 5);
    EXPECT_EQ(aName[0], FontTestBank::Glyph('S'));
    EXPECT_EQ(KeyboardConfig::GetKeyName(56, 0, aName, 3), 2) << "cut to the capacity";
    EXPECT_EQ(aName[2], kGlyphEnd);
    struct SCase
    {
        int32_t nKey, nType;
    };
    for (const SCase& c : {SCase{-1, 0}, SCase{16, -1}, SCase{40, 0}, SCase{10, 1}, SCase{144, 0}, SCase{300, 0},
                          SCase{18, 1}, SCase{2147483647, 1}, SCase{2147483647, 0}})
    {
        aName[0] = 1;
        EXPECT_EQ(KeyboardConfig::GetKeyName(c.nKey, c.nType, aName, KeyboardConfig::kKeyNameCapacity), 0)
            << c.nKey << " " << c.nType;
        EXPECT_EQ(aName[0], kGlyphEnd);
    }
    FontTestBank::UnloadAll();
}


// The panels, the rows inside the clip zone (caption and key button), the highlighted key button in the
// highlight colour, the bottom row, and the listening button's key name replaced by its prompt.
TEST_F(MenuControlsKeyboardConfigTest, DrawsThePanelsTheRowsInTheClipAndTheBottomRow)
{
    CRecordingDraw draw;
    draw.bSprites = true;
    SetDrawInterface(&draw);
    Screen().DrawMain();
    SetDrawInterface(nullptr);

    const CRecordingDraw::SQuad* pOuter = draw.QuadAt(310.0f, 115.0f);
    ASSERT_NE(pOuter, nullptr);
    EXPECT_EQ(pOuter->nTexture, 0x10430u);
    EXPECT_FLOAT_EQ(pOuter->w, 1300.0f);
    EXPECT_FLOAT_EQ(pOuter->h, 850.0f);
    const CRecordingDraw::SQuad* pInner = draw.QuadAt(320.0f, 125.0f);
    ASSERT_NE(pInner, nullptr);
    EXPECT_EQ(pInner->nTexture, 0x1042Fu);
    EXPECT_FLOAT_EQ(pInner->h, 750.0f);

    // Rows 0 to 8 fit the clip zone unscrolled.
    for (int32_t r = 0; r < 9; ++r)
    {
        const float y = KeyboardConfig::RowTop(r);
        const CRecordingDraw::SQuad* pCaption = draw.QuadAt(330.0f, y);
        const CRecordingDraw::SQuad* pKey = draw.QuadAt(1285.0f, y);
        ASSERT_NE(pCaption, nullptr) << r;
        ASSERT_NE(pKey, nullptr) << r;
        EXPECT_FLOAT_EQ(pCaption->w, 935.0f);
        EXPECT_FLOAT_EQ(pKey->w, 285.0f);
        EXPECT_EQ(pKey->nColour, r == 0 ? 0xFF79671Cu : 0xE5000000u) << r;
    }
    // Row 9 crosses the clip zone's bottom: drawn in the zone, which cuts it; row 10 lies below it.
    const int32_t nZone = KeyboardConfig::GetRowsClipZone();
    ASSERT_GE(nZone, 0);
    SClipZoneRect zone;
    ASSERT_TRUE(CEIHM_ClipZone::GetZone(nZone, &zone));
    EXPECT_FLOAT_EQ(zone.m_fTop, 145.0f);
    EXPECT_FLOAT_EQ(zone.m_fBottom, 837.5f);
    const CRecordingDraw::SQuad* pRow9 = draw.QuadAt(1285.0f, KeyboardConfig::RowTop(9));
    ASSERT_NE(pRow9, nullptr);
    EXPECT_EQ(pRow9->nClipZone, nZone);
    EXPECT_EQ(draw.QuadAt(1285.0f, KeyboardConfig::RowTop(10)), nullptr) << "row 10 is below the clip";
    EXPECT_EQ(draw.QuadAt(1285.0f, KeyboardConfig::RowTop(0))->nClipZone, nZone);
    EXPECT_EQ(GetDrawInterface().GetClipZone(), -1) << "the zone is left after the rows";
    for (const float x : {330.0f, 1170.0f, 1390.0f})
    {
        const CRecordingDraw::SQuad* pButton = draw.QuadAt(x, 885.0f);
        ASSERT_NE(pButton, nullptr) << x;
        EXPECT_FLOAT_EQ(pButton->w, 200.0f);
        EXPECT_EQ(pButton->nClipZone, -1) << "the bottom row is not clipped";
    }
    const GlyphCode* pNameOfRow0 = Screen().GetRowCaption(0);
    bool bNameOfRow0 = false;
    for (const CRecordingDraw::SText& t : draw.texts)
        bNameOfRow0 = bNameOfRow0 || t.pText == pNameOfRow0;
    EXPECT_TRUE(bNameOfRow0);

    StartListening();
    CRecordingDraw listening;
    listening.bSprites = true;
    SetDrawInterface(&listening);
    Screen().DrawMain();
    SetDrawInterface(nullptr);
    for (const CRecordingDraw::SText& t : listening.texts)
        EXPECT_NE(t.pText, pNameOfRow0) << "the listening button shows its prompt, not its key";
    EXPECT_EQ(listening.quads.size(), draw.quads.size());
}

// The inline key prompts: a row's prompt names the key of its first goal as the table holds it (made again
// when the table changes), Enter and Escape have their caps, a mouse button without a name text has no
// prompt; a prompt advances the text by its name and two margins, drawn only in the batched drawing.
TEST_F(MenuControlsKeyboardConfigTest, KeyPromptsNameTheTablesKeysAndAdvanceTheText)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    FillInlineTagTable(); // what follows loading the language resources: the prompts are made again
    KeyboardConfig::RefreshKeyPrompts();
    const GlyphCode* pRow0 = KeyboardConfig::GetKeyPromptName(0);
    ASSERT_NE(pRow0, nullptr);
    EXPECT_EQ(pRow0[0], FontTestBank::Glyph('W'));
    EXPECT_EQ(pRow0[1], kGlyphEnd);
    EXPECT_EQ(KeyboardConfig::GetKeyPromptName(KeyboardConfig::kPromptEscape)[0], FontTestBank::Glyph('E'));
    EXPECT_EQ(KeyboardConfig::GetKeyPromptName(KeyboardConfig::kPromptEnter)[0], FontTestBank::Glyph('R'));
    EXPECT_EQ(KeyboardConfig::GetKeyPromptName(5)[0], kGlyphEnd) << "mouse button 10 has no name text here";
    EXPECT_EQ(KeyboardConfig::GetKeyPromptName(KeyboardConfig::kKeyPromptCount), nullptr);

    m_controls.keys[0] = SKeyBinding{30, 0}; // S
    KeyboardConfig::RefreshKeyPrompts();
    EXPECT_EQ(KeyboardConfig::GetKeyPromptName(0)[0], FontTestBank::Glyph('S'));

    CFontDrawRecorder recorder;
    recorder.SetDisplaySize(1920, 1080);
    SetFontDrawTarget(&recorder);
    GetResourceFont(kDefaultFontId)->SetCoordinateFrame(3);
    float w = 0.0f, h = 0.0f;
    KeyboardConfig::MeasureKeyPrompt(0, &w, &h);
    EXPECT_GT(w, 2.0f * KeyboardConfig::kKeyPromptMargin);
    float x = 100.0f, y = 50.0f;
    KeyboardConfig::DrawKeyPrompt(0, &x, &y, false);
    EXPECT_FLOAT_EQ(x, 100.0f + w);
    EXPECT_TRUE(recorder.Commands().empty()) << "measured only";
    KeyboardConfig::DrawKeyPrompt(0, &x, &y, true);
    EXPECT_FLOAT_EQ(x, 100.0f + 2.0f * w);
    EXPECT_FALSE(recorder.Commands().empty());
    x = 0.0f;
    KeyboardConfig::DrawKeyPrompt(5, &x, &y, true);
    EXPECT_FLOAT_EQ(x, 0.0f) << "no name, no prompt";
    SetFontDrawTarget(nullptr);
    SetInlineTagTable(nullptr);
    SetInlineTagEscape(-1);
    FontTestBank::UnloadAll();
}

// The prompts are installed when the game starts, before its banks are loaded: nothing is made from the
// missing code page, and the first refresh after loading names the keys even without a new tag fill.
TEST_F(MenuControlsKeyboardConfigTest, KeyPromptsInstalledBeforeTheBanksAreNamedOnceTheyAreLoaded)
{
    FontTestBank::UnloadAll();
    KeyboardConfig::InstallKeyPrompts();
    KeyboardConfig::RefreshKeyPrompts(); // the frames before loading
    EXPECT_EQ(KeyboardConfig::GetKeyPromptName(0)[0], kGlyphEnd);
    ASSERT_TRUE(FontTestBank::LoadCommon());
    KeyboardConfig::RefreshKeyPrompts();
    const GlyphCode* pRow0 = KeyboardConfig::GetKeyPromptName(0);
    EXPECT_EQ(pRow0[0], FontTestBank::Glyph('W'));
    EXPECT_EQ(pRow0[1], kGlyphEnd);
    EXPECT_EQ(KeyboardConfig::GetKeyPromptName(KeyboardConfig::kPromptEscape)[0], FontTestBank::Glyph('E'));
    KeyboardConfig::RemoveKeyPrompts();
    SetInlineTagTable(nullptr);
    SetInlineTagEscape(-1);
    FontTestBank::UnloadAll();
}

// A key's cap is the smallest of the three that holds its name with a fifth to spare, so a longer name
// takes a wider cap and advances the text further; the font's own size is left as it was.
TEST_F(MenuControlsKeyboardConfigTest, TheKeyCapGrowsWithTheNamesWidth)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    FillInlineTagTable();
    m_controls.keys[0] = SKeyBinding{16, 0}; // W
    m_controls.keys[1] = SKeyBinding{56, 0}; // Space
    KeyboardConfig::RefreshKeyPrompts();
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    const float fSize = pFont->m_fSize;
    pFont->SetSize(30.0f);
    const KeyboardConfig::SKeyCapLayout w = KeyboardConfig::LayOutKeyPrompt(0);
    const KeyboardConfig::SKeyCapLayout space = KeyboardConfig::LayOutKeyPrompt(1);
    EXPECT_EQ(w.nCap, 137);
    EXPECT_GT(space.nCap, w.nCap);
    EXPECT_LE(space.nCap, 139);
    EXPECT_GT(space.fAdvance, w.fAdvance);
    for (const KeyboardConfig::SKeyCapLayout& layout : {w, space})
    {
        // The name fits its cap with a fifth to spare, at the font's size or below.
        const float fCapWidth = float(MenuSprites::GetAtlasCell(layout.nCap).nWidth) * layout.fCapScale;
        EXPECT_LT(layout.fTextWidth, fCapWidth * 0.8f);
        EXPECT_LE(layout.fTextSize, 30.0f);
        EXPECT_FLOAT_EQ(layout.fAdvance, fCapWidth + KeyboardConfig::kKeyPromptMargin);
    }
    EXPECT_FLOAT_EQ(pFont->m_fSize, 30.0f);
    // The advance of a drawn prompt is its layout's.
    float x = 10.0f, y = 10.0f;
    KeyboardConfig::DrawKeyPrompt(1, &x, &y, false);
    EXPECT_FLOAT_EQ(x, 10.0f + space.fAdvance);
    pFont->SetSize(fSize);
    SetInlineTagTable(nullptr);
    SetInlineTagEscape(-1);
    FontTestBank::UnloadAll();
}
