/*
 * Drives the options screen by pad keys, mouse clicks and direct calls, and checks what reaches a
 * fake options record, the shell hooks and the recorded drawing. The fake keeps the live values,
 * their backup and a list of file writes apart, so a test can tell an edit, a rollback and a save
 * from one another. The hooks note the question asked, its answer function and the sounds in
 * static members, which the fixture resets before it opens the screen. Tests therefore start with
 * the screen open and settled, the highlight on the music row and music at 40.
 */
#include "ui/frontend/controls/MenuOptions.h"

#include "support/LogCapture.h"
#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/buttons/ButtonCheckBox.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Scan codes of the keys linked to the menu goals of pad 0.
constexpr int kOptUpScan = 0x48, kOptDownScan = 0x50, kOptLeftScan = 0x4B, kOptRightScan = 0x4D,
              kOptConfirmScan = 0x1C, kOptBackScan = 0x0E;

// The initial values here are also the defaults that SetDefaults puts back. The comparison covers
// the whole set, floats exactly, so a test that expects one option to change also fails if another
// one moves.
struct SOptionValues
{
    int32_t nMusic = 30, nSound = 60, nVoice = 75;
    float fMap = 0.6f, fScale = 1.0f, fLuminosity = 0.0f;
    bool bShowDamage = false, bDouble = true;
    bool operator==(const SOptionValues&) const = default;
};

// The options as the screen edits them: live values, their backup, and what the file holds.
class CFakeOptions final : public IOptionsScreenRecord
{
public:
    int32_t GetMusicVolume() const override { return live.nMusic; }
    int32_t GetSoundVolume() const override { return live.nSound; }
    int32_t GetVoiceVolume() const override { return live.nVoice; }
    float GetMapTransparency() const override { return live.fMap; }
    float GetInterfaceScale() const override { return live.fScale; }
    float GetLuminosity() const override { return live.fLuminosity; }
    bool GetShowDamage() const override { return live.bShowDamage; }
    bool GetDoubleControls() const override { return live.bDouble; }
    void SetMusicVolume(int32_t n) override { live.nMusic = n; }
    void SetSoundVolume(int32_t n) override { live.nSound = n; }
    void SetVoiceVolume(int32_t n) override { live.nVoice = n; }
    void SetMapTransparency(float f) override { live.fMap = f; }
    void SetInterfaceScale(float f) override { live.fScale = f; }
    void SetLuminosity(float f) override { live.fLuminosity = f; }
    void SetShowDamage(bool b) override { live.bShowDamage = b; }
    void SetDoubleControls(bool b) override { live.bDouble = b; }
    // Only the live values change. The backup and the file stay as they were, which lets a test
    // see whether the defaults were kept, rolled back or written.
    void SetDefaults() override { live = SOptionValues{}; }
    void CopyToBackup() override { backup = live; }
    void RestoreBackup() override { live = backup; }
    // Each write is appended instead of replacing the last, so tests can check both how many saves
    // took place and what each one held. Saving succeeds in every test.
    bool SaveOptions() override
    {
        file.push_back(live);
        return true;
    }
    SOptionValues live, backup;
    std::vector<SOptionValues> file; // each write of the options file
};

// Opens the options screen on fake options and hooks for each test. The statics are needed because
// the hooks are plain functions with no link to the fixture object.
class MenuOptionsTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        SetUpInput({{CGameMenu::kGoalUp, kOptUpScan},
                    {CGameMenu::kGoalDown, kOptDownScan},
                    {CGameMenu::kGoalLeft, kOptLeftScan},
                    {CGameMenu::kGoalRight, kOptRightScan},
                    {CGameMenu::kGoalConfirm, kOptConfirmScan},
                    {CGameMenu::kGoalCancel, kOptBackScan}});
        // Record and hooks are in place before the screen is created and opened, since opening
        // already reads the options. The previous ones are kept for TearDown.
        m_pPreviousRecord = CMenuOptions::SetRecord(&m_options);
        CMenuOptions::SShellHooks hooks;
        // The lambdas capture nothing and reach the test through static members, so they can serve
        // as plain function pointers.
        hooks.pfnGetLevelKind = [] { return s_nLevelKind; };
        hooks.pfnAskConfirmation = [](int32_t nText, void (*pfnAnswer)(int32_t)) {
            s_nAskedText = nText;
            s_pfnAnswer = pfnAnswer;
        };
        hooks.pfnPlaySound = [](int32_t nSound) { s_sounds.push_back(nSound); };
        m_previousHooks = CMenuOptions::SetShellHooks(hooks);
        ASSERT_TRUE(m_menus.Register(CMenuOptions::kMenuIndex, CMenuOptions::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
        // Static members outlive a test, so what the last one left must be cleared before the
        // screen opens. The text -1 stands for no question asked.
        s_nLevelKind = 1;
        s_nAskedText = -1;
        s_pfnAnswer = nullptr;
        s_sounds.clear();
        // Must come before the push, because opening takes the backup that cancel returns to. The
        // value differs from the default of 30, so a return to the opening values cannot be
        // mistaken for a return to the defaults.
        m_options.live.nMusic = 40;
        m_menus.PushMenu(CMenuOptions::kMenuIndex, 1, 1);
        Settle();
    }
    void TearDown() override
    {
        // Hooks and record go back before the base class tears down, so nothing is left pointing
        // at m_options once the fixture is gone.
        CMenuOptions::SetShellHooks(m_previousHooks);
        CMenuOptions::SetRecord(m_pPreviousRecord);
        menutest::CMenuInputTest::TearDown();
    }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    static CMenuOptions& Options() { return *CMenuOptions::Get(); }
    // The opening or closing transition ends.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    // The menus' input status takes a press once the button's last release has passed.
    void Click()
    {
        Frame();
        CMenuInputTest::Click();
    }
    // Stays true during the closing transition, as the screen leaves the top of the stack only
    // when that ends. Call Settle before expecting false.
    bool IsOpen() const { return m_menus.GetTopMenu() == CMenuOptions::kMenuIndex; }

    static inline int32_t s_nLevelKind = 1;
    static inline int32_t s_nAskedText = -1;
    static inline void (*s_pfnAnswer)(int32_t) = nullptr;
    static inline std::vector<int32_t> s_sounds;
    CFakeOptions m_options;
    IOptionsScreenRecord* m_pPreviousRecord = nullptr;
    CMenuOptions::SShellHooks m_previousHooks;
};
} // namespace

TEST_F(MenuOptionsTest, SlidersConvertTheirFractionsToTheOptions)
{
    struct SCase
    {
        int32_t nRow;
        float fFraction;
        SOptionValues expected;
    };
    // Builds the expected options from the opening state, the defaults with music at 40, plus the
    // single change a case makes.
    auto with = [](auto change) {
        SOptionValues v;
        v.nMusic = 40;
        change(v);
        return v;
    };
    // Near the ends a slider snaps: 0.03 gives music 0 rather than 3, 0.97 gives 100 rather than
    // 97, and 0.02 gives an interface scale of 0. In between, volumes are the fraction times 100,
    // so 0.57 gives 57. Luminosity spreads the fraction over -60 to 60, with 0.5 landing on 0.
    const SCase cases[] = {
        {CMenuOptions::e_Row_Music, 0.03f, with([](SOptionValues& v) { v.nMusic = 0; })},
        {CMenuOptions::e_Row_Music, 0.97f, with([](SOptionValues& v) { v.nMusic = 100; })},
        {CMenuOptions::e_Row_Sound, 0.57f, with([](SOptionValues& v) { v.nSound = 57; })},
        {CMenuOptions::e_Row_Voice, 0.5f, with([](SOptionValues& v) { v.nVoice = 50; })},
        {CMenuOptions::e_Row_MapTransparency, 0.25f, with([](SOptionValues& v) { v.fMap = 0.25f; })},
        {CMenuOptions::e_Row_InterfaceScale, 0.02f, with([](SOptionValues& v) { v.fScale = 0.0f; })},
        {CMenuOptions::e_Row_Luminosity, 0.5f, with([](SOptionValues& v) { v.fLuminosity = 0.0f; })},
        {CMenuOptions::e_Row_Luminosity, 1.0f, with([](SOptionValues& v) { v.fLuminosity = 60.0f; })},
        {CMenuOptions::e_Row_Luminosity, 0.0f, with([](SOptionValues& v) { v.fLuminosity = -60.0f; })},
    };
    for (const SCase& c : cases)
    {
        // Starting again from the backup keeps one case's change out of the next, so each
        // comparison sees a single edit.
        m_options.live = m_options.backup;
        Options().SetSliderFraction(c.nRow, c.fFraction);
        EXPECT_EQ(m_options.live, c.expected) << "row " << c.nRow << " at " << c.fFraction;
    }
    // The last case leaves luminosity at -60 against 0 in the backup, so the screen has to report
    // a change, yet moving sliders alone must not write the file.
    EXPECT_TRUE(Options().HasChanged());
    EXPECT_TRUE(m_options.file.empty());
}

TEST_F(MenuOptionsTest, CancelPutsBackTheOpeningValuesWithoutWriting)
{
    Options().SetSliderFraction(CMenuOptions::e_Row_Music, 0.8f);
    EXPECT_EQ(m_options.live.nMusic, 80); // the sound changes at once
    Options().SetCheckBox(CMenuOptions::e_Row_ShowDamage, true);
    EXPECT_FALSE(m_options.live.bShowDamage); // check boxes wait for validation
    // Ten units right of and below the button's corner, so that the click lands inside it.
    MouseAt(CMenuOptions::kCancelButtonX + 10.0f, CMenuOptions::kButtonY + 10.0f);
    Click();
    EXPECT_EQ(m_options.live.nMusic, 40);
    EXPECT_TRUE(m_options.file.empty());
    EXPECT_TRUE(IsOpen()) << "its closing transition plays first";
    Settle();
    EXPECT_EQ(m_menus.GetTopMenu(), kMenuPause); // from a game level: the pause menu
    // The whole list is compared, so neither the opening nor the edits may have played a sound
    // through the hook.
    EXPECT_EQ(s_sounds, std::vector<int32_t>{kInterfaceSoundCancel});
}

TEST_F(MenuOptionsTest, ValidateWritesTheOptionsWithTheSwitchesAndReturnsBelow)
{
    // The level kind decides which menu comes next: 1 leads to the pause menu, 0 to the start
    // menu.
    for (const int32_t nKind : {1, 0})
    {
        s_nLevelKind = nKind;
        // SetUp has already opened the screen, and the first pass leaves a menu behind, so the
        // stack is emptied to open the screen afresh under this level kind.
        m_menus.ClearStack();
        // Drops the first pass's write, so the size check below counts this pass alone.
        m_options.file.clear();
        m_menus.PushMenu(CMenuOptions::kMenuIndex, 1, 1);
        Settle();
        Options().SetSliderFraction(CMenuOptions::e_Row_Voice, 0.3f);
        Options().SetCheckBox(CMenuOptions::e_Row_ShowDamage, true);
        Options().SetCheckBox(CMenuOptions::e_Row_DoubleControls, false);
        Options().SelectMenu(CMenuOptions::kCodeValidate);
        // A single write must hold both the slider's value, which was live already, and the two
        // switches, which reach the options only on validation.
        ASSERT_EQ(m_options.file.size(), 1u) << nKind;
        EXPECT_EQ(m_options.file[0].nVoice, 30);
        EXPECT_TRUE(m_options.file[0].bShowDamage);
        EXPECT_FALSE(m_options.file[0].bDouble);
        Settle();
        EXPECT_EQ(m_menus.GetTopMenu(), nKind != 0 ? kMenuPause : kMenuStartGame);
        // The validated values stay in force, and the next opening's cancel returns to them.
        m_menus.PushMenu(CMenuOptions::kMenuIndex, 1, 1);
        // Voice goes to 90 and cancel brings it back to 30, not to the default of 75, which shows
        // that this opening took a new backup of the validated values.
        Options().SetSliderFraction(CMenuOptions::e_Row_Voice, 0.9f);
        Options().SelectMenu(CMenuOptions::kCodeCancel);
        EXPECT_EQ(m_options.live.nVoice, 30);
        Settle();
        // Puts back the values SetUp began with, so the second pass does not start from the
        // switches and voice validated in the first.
        m_options.live = SOptionValues{};
        m_options.live.nMusic = 40;
    }
}

TEST_F(MenuOptionsTest, BackAfterTheDefaultsClosesWithoutAskingAndKeepsThem)
{
    // Gives the defaults something to undo besides music: sound must go from 5 to 60, and music
    // from 40 to 30.
    m_options.live.nSound = 5;
    Options().SelectMenu(CMenuOptions::kCodeDefault);
    EXPECT_EQ(m_options.live, SOptionValues{});
    // The slider has to follow the record after the reset: music at 30 reads back as 0.3.
    EXPECT_EQ(Options().GetSliderFraction(CMenuOptions::e_Row_Music), 0.3f);
    Press(kOptBackScan);
    EXPECT_EQ(s_nAskedText, -1);
    Settle();
    EXPECT_FALSE(IsOpen());
    // Had closing restored the backup, music would be 40 again. The defaults stay live although
    // nothing was written to the file.
    EXPECT_EQ(m_options.live, SOptionValues{});
    EXPECT_TRUE(m_options.file.empty());
    EXPECT_EQ(s_sounds, std::vector<int32_t>{kInterfaceSoundBack});
}

TEST_F(MenuOptionsTest, BackWithChangesAsksAndOnlyAConfirmationDiscardsThem)
{
    Options().SetSliderFraction(CMenuOptions::e_Row_Music, 0.1f);
    // Both answers other than 0 must leave the screen open and the edit at 10, so the same unsaved
    // change serves each pass and the final confirmation.
    for (const int32_t nAnswer : {1, 2})
    {
        Press(kOptBackScan);
        ASSERT_EQ(s_nAskedText, CMenuOptions::kTextDiscardChanges);
        ASSERT_NE(s_pfnAnswer, nullptr);
        Options().AnswerConfirmation(nAnswer); // declined or backed out
        EXPECT_TRUE(IsOpen()) << nAnswer;
        EXPECT_EQ(m_options.live.nMusic, 10) << nAnswer;
        // Cleared so that the next pass proves the question was asked again, rather than seeing
        // the text left by this one.
        s_nAskedText = -1;
    }
    Press(kOptBackScan);
    // Answer 0 is the confirmation. It restores the backup, taking music from 10 to the opening
    // 40, and closes the screen.
    Options().AnswerConfirmation(0);
    Settle();
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(m_options.live.nMusic, 40);
    EXPECT_EQ(m_menus.GetTopMenu(), kMenuPause);
}

TEST_F(MenuOptionsTest, ThePadStepsASliderAndTheMouseSetsItWhereItClicks)
{
    Press(kOptDownScan); // the sound row
    Press(kOptRightScan);
    // One press moves the value by 5: 60 goes to 65, and the two presses to the left below bring
    // it to 55.
    EXPECT_EQ(m_options.live.nSound, 65);
    Press(kOptLeftScan);
    Press(kOptLeftScan);
    EXPECT_EQ(m_options.live.nSound, 55);
    // A click a quarter along the voice slider.
    MouseAt(CMenuOptions::kControlX + CMenuOptions::kSliderWidth * 0.25f,
            CMenuOptions::kRowY + 2.0f * CMenuOptions::kRowStep + 30.0f);
    Click();
    EXPECT_NEAR(m_options.live.nVoice, 25, 1);
    // Confirm on the damage switch turns it on; validate (pad) keeps it.
    for (int i = 0; i < 4; ++i)
        Press(kOptDownScan);
    // The click also moved the highlight to the voice row. Four steps from there reach the damage
    // switch; from the sound row they would stop one row short.
    EXPECT_EQ(Options().GetHighlight(), CMenuOptions::e_Row_ShowDamage);
    Press(kOptConfirmScan);
    EXPECT_TRUE(Options().GetCheckBox(CMenuOptions::e_Row_ShowDamage));
    for (int i = 0; i < 4; ++i)
        Press(kOptDownScan); // double controls, default, cancel, validate
    EXPECT_EQ(Options().GetHighlight(), CMenuOptions::kCodeValidate);
    Press(kOptConfirmScan);
    // One write carries every edit made so far, from the pad and the mouse alike.
    ASSERT_EQ(m_options.file.size(), 1u);
    EXPECT_TRUE(m_options.file[0].bShowDamage);
    EXPECT_EQ(m_options.file[0].nSound, 55);
}

// The panel with its inner part, then the widgets: each row's caption on its black box (in the captions'
// clip zone), the sliders' panels and tracks with their values' labels, the check boxes holding the
// options, and the three bottom buttons, the highlighted one lit.
TEST_F(MenuOptionsTest, DrawsThePanelAndTheWidgetsAtTheirValues)
{
    Frame(); // the widgets follow the highlight
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    {
        menutest::CRecordingDrawScope scope(draw);
        Options().DrawMain();
    }
    using SQuad = menutest::CRecordingDraw::SQuad;
    const SQuad* pOuter = draw.QuadAt(192.0f, 162.0f);
    ASSERT_NE(pOuter, nullptr);
    EXPECT_EQ(pOuter->nTexture, 0x10430u);
    EXPECT_FLOAT_EQ(pOuter->w, 1536.0f);
    EXPECT_FLOAT_EQ(pOuter->h, 800.0f);
    // The inner part starts 10 units in from the outer panel's corner on both axes.
    const SQuad* pInner = draw.QuadAt(202.0f, 172.0f);
    ASSERT_NE(pInner, nullptr);
    EXPECT_EQ(pInner->nTexture, 0x1042Fu);
    EXPECT_FLOAT_EQ(pInner->h, 700.0f);
    for (int32_t nRow = 0; nRow < CMenuOptions::e_Row_Count; ++nRow)
    {
        // Captions are looked up by position, one row every 70 units: row 0 lies at 272 and row 7
        // at 762.
        const SQuad* pCaption = draw.QuadAt(212.0f, 272.0f + 70.0f * float(nRow));
        ASSERT_NE(pCaption, nullptr) << nRow;
        EXPECT_NEAR(pCaption->w, 1035.2f, 1e-3f);
        EXPECT_EQ(pCaption->nColour, 0xFF000000u);
        EXPECT_GE(pCaption->nClipZone, 0) << "the captions draw in their zone";
    }
    // Music at 40: the slider's value and its label, the panel across the control's column and the track.
    const CButtonQuantitySelection* pMusic = Options().GetSlider(CMenuOptions::e_Row_Music);
    ASSERT_NE(pMusic, nullptr);
    EXPECT_EQ(pMusic->GetValue(), 40);
    EXPECT_NEAR(pMusic->GetFraction(), 0.4f, 1e-6f);
    // The panel starts level with its row's caption at 272. The track lies 20 units lower and is
    // set in from the panel's left edge.
    const SQuad* pPanel = draw.QuadAt(CMenuOptions::kControlX, 272.0f);
    ASSERT_NE(pPanel, nullptr);
    EXPECT_NEAR(pPanel->w, 420.8f, 1e-3f);
    const SQuad* pTrack = draw.QuadAt(CMenuOptions::kControlX + CButtonQuantitySelection::kBarInset, 292.0f);
    ASSERT_NE(pTrack, nullptr);
    EXPECT_FLOAT_EQ(pTrack->h, 20.0f);
    bool bValueLabel = false;
    // One match among the recorded texts is enough, so the order in which captions and values are
    // drawn does not matter.
    for (const menutest::CRecordingDraw::SText& t : draw.texts)
        bValueLabel = bValueLabel || t.pText == pMusic->GetValueLabel();
    EXPECT_TRUE(bValueLabel);
    // Damage numbers off, double controls on.
    EXPECT_FALSE(Options().GetCheckBoxButton(CMenuOptions::e_Row_ShowDamage)->IsTicked());
    EXPECT_TRUE(Options().GetCheckBoxButton(CMenuOptions::e_Row_DoubleControls)->IsTicked());
    EXPECT_EQ(Options().GetSlider(CMenuOptions::e_Row_Music)->GetState(), e_ButtonState_Highlighted);
    // The highlight is still on the music row, so all three bottom buttons must have the same
    // unlit colour.
    for (const float x : {212.0f, 1288.0f, 1508.0f})
    {
        const SQuad* pButton = draw.QuadAt(x, 882.0f);
        ASSERT_NE(pButton, nullptr) << x;
        EXPECT_EQ(pButton->nColour, 0xE5000000u) << x;
    }
    // The highlight on validate lights its button.
    for (int i = 0; i < 10; ++i)
        Press(kOptDownScan);
    // Ten steps from the music row: seven to the last of the eight rows, then default, cancel and
    // validate.
    ASSERT_EQ(Options().GetHighlight(), CMenuOptions::kCodeValidate);
    // A second recorder keeps the look-up from finding the unlit button of the first drawing at
    // the same position.
    menutest::CRecordingDraw lit;
    lit.bSprites = true;
    {
        menutest::CRecordingDrawScope scope(lit);
        Options().DrawMain();
    }
    ASSERT_NE(lit.QuadAt(1508.0f, 882.0f), nullptr);
    EXPECT_EQ(lit.QuadAt(1508.0f, 882.0f)->nColour, 0xFF79671Cu);

    // Closed, nothing is drawn.
    m_menus.ClearStack();
    menutest::CRecordingDraw closed;
    {
        menutest::CRecordingDrawScope scope(closed);
        m_menus.Draw();
    }
    EXPECT_TRUE(closed.quads.empty());
}
