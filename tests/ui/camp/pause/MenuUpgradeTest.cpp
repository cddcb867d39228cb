// The pause menu's buttons: which show, how the controller's pad and the mouse reach them, and what each
// choice does to the menu stack and the game.
#include "ui/camp/pause/MenuUpgrade.h"

#include "ui/camp/craft/MenuRepair.h"
#include "ui/camp/character/MenuSkills.h"
#include "ui/camp/tabs/MenuTabCategory.h"

#include "ui/MenuInputTest.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/session/MenuIds.h"

#include <vector>

namespace
{
// Scan codes of the keys linked to the menu goals of pad 0.
constexpr int kUpScan = 0x48, kDownScan = 0x50, kConfirmScan = 0x1C, kBackScan = 0x0E;

// What the menu asked of the shell.
struct SShellRecord
{
    int nReturns = 0;
    std::vector<int32_t> asked;       // confirmation texts
    std::vector<int32_t> connections; // connection targets
    bool bQuestAccepted = true;
    int nQuestStarts = 0;
    std::vector<int32_t> removed;     // local players removed
};
SShellRecord* s_pRecord = nullptr;

class MenuUpgradeTest : public menutest::CMenuInputTest
{
protected:
    void SetUp() override
    {
        s_pRecord = &m_record;
        CMenuUpgrade::SShellHooks hooks;
        hooks.pfnReturnToPlay = [] { ++s_pRecord->nReturns; };
        hooks.pfnAskConfirmation = [](int32_t nText, void (*)(int32_t)) { s_pRecord->asked.push_back(nText); };
        hooks.pfnOpenConnection = [](int32_t nTarget) { s_pRecord->connections.push_back(nTarget); };
        hooks.pfnStartDefaultQuest = [] {
            ++s_pRecord->nQuestStarts;
            return s_pRecord->bQuestAccepted;
        };
        hooks.pfnGetCurrentRaidId = [] { return int32_t(12); };
        hooks.pfnRemoveLocalPlayer = [](int32_t nPlayer) { s_pRecord->removed.push_back(nPlayer); };
        m_previousHooks = CMenuUpgrade::SetShellHooks(hooks);
        SetUpInput({{CMenuUpgrade::kGoalUp, kUpScan},
                    {CMenuUpgrade::kGoalDown, kDownScan},
                    {CMenuUpgrade::kGoalConfirm, kConfirmScan},
                    {CMenuUpgrade::kGoalCancel, kBackScan}});
        ASSERT_TRUE(m_menus.Register(CMenuUpgrade::kMenuIndex, CMenuUpgrade::CreateScreen()));
        CGameMenu::InstallMenuPadGoals(*m_menus.GetInputStatus());
    }
    void TearDown() override
    {
        CMenuUpgrade::SetShellHooks(m_previousHooks);
        s_pRecord = nullptr;
        CMenuInputTest::TearDown();
    }

    // The menu pushed with the context; its opening transition ends.
    void Open(const CMenuUpgrade::SOpenContext& context)
    {
        Menu().SetOpenContext(context);
        m_menus.PushMenu(CMenuUpgrade::kMenuIndex, 1, 1);
        Settle();
    }
    // The opening or closing transition ends.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }
    // A button chosen, and the closing transition that follows.
    void Choose(int32_t nCode)
    {
        Menu().SelectMenu(nCode);
        Settle();
    }
    void Answer(int32_t nAnswer)
    {
        CMenuUpgrade::OnConfirmAnswer(nAnswer);
        Settle();
    }
    static CMenuUpgrade& Menu() { return *CMenuUpgrade::Get(); }
    void UpdateMenu() override { m_menus.Update(kFrame); }
    static float RowY(int32_t nCode) { return CMenuUpgrade::kButtonY + CMenuUpgrade::kButtonStep * nCode + 25.0f; }
    bool MenuOpen() const { return m_menus.IsMenuInStack(CMenuUpgrade::kMenuIndex); }

    SShellRecord m_record;
    CMenuUpgrade::SShellHooks m_previousHooks;
};

TEST_F(MenuUpgradeTest, ButtonsShowByPlayerCheatModeAndLevelKind)
{
    using B = CMenuUpgrade::EButton;
    struct SCase
    {
        CMenuUpgrade::SOpenContext context;
        std::vector<int32_t> shown;
    };
    const SCase cases[] = {
        {{0, false, true}, {B::e_Button_ComboList, B::e_Button_Controls, B::e_Button_Options, B::e_Button_Twitch,
                            B::e_Button_QuitGame}},
        {{0, false, false}, {3, 4, 5, 6, 7, 8}},
        {{1, false, true}, {2, 3, 4, 5, 6, 8}},
        {{0, true, true}, {0, 1, 3, 4, 5, 6, 8, 10, 11, 12}},
        {{1, true, false}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}},
        // An online game's guest never sees the developer screens that change the world, unlocked or not;
        // the developer views show.
        {{0, true, true, true}, {3, 4, 5, 6, 8, 10, 11, 12}},
        {{1, true, false, true}, {2, 3, 4, 5, 6, 7, 8, 10, 11, 12}},
        // Where the camp stands its tab bar heads the second column.
        {{0, false, true, false, true}, {3, 4, 5, 6, 8, 9}},
        {{0, true, true, true, true}, {3, 4, 5, 6, 8, 9, 10, 11, 12}},
    };
    for (const SCase& c : cases)
    {
        Menu().SetOpenContext(c.context);
        std::vector<int32_t> shown;
        for (int32_t n = 0; n < CMenuUpgrade::e_Button_AllCount; ++n)
            if (CMenuUpgrade::IsButtonShown(n))
                shown.push_back(n);
        EXPECT_EQ(shown, c.shown) << "player " << c.context.nPlayer;
        EXPECT_EQ(CMenuUpgrade::GetHighlight(), c.shown.front()) << "the first shown button is highlighted";
        // Each shown button owns its 300 x 50 box; a hidden one answers nothing.
        for (int32_t n = 0; n < CMenuUpgrade::e_Button_AllCount; ++n)
        {
            const bool bShown = CMenuUpgrade::IsButtonShown(n);
            float fX = 0.0f, fY = 0.0f;
            CMenuUpgrade::ButtonBox(n, &fX, &fY);
            EXPECT_EQ(CMenuUpgrade::ButtonAt(fX + 1.0f, fY + 25.0f), bShown ? n : -1) << n;
            EXPECT_EQ(CMenuUpgrade::ButtonAt(fX + 299.0f, fY + 49.0f), bShown ? n : -1) << n;
        }
    }
    EXPECT_EQ(CMenuUpgrade::ButtonAt(809.0f, RowY(8)), -1);
    EXPECT_EQ(CMenuUpgrade::ButtonAt(1110.0f, RowY(8)), -1);
    EXPECT_EQ(CMenuUpgrade::ButtonAt(900.0f, RowY(8) + 26.0f), -1) << "between two buttons";
    EXPECT_EQ(CMenuUpgrade::ButtonAt(1130.0f, RowY(0)), -1) << "between the two columns";
    float fX = 0.0f, fY = 0.0f;
    CMenuUpgrade::ButtonBox(CMenuUpgrade::e_Button_Camp, &fX, &fY);
    EXPECT_FLOAT_EQ(fX, 1150.0f);
    EXPECT_FLOAT_EQ(fY, 150.0f) << "the second column starts on the first row";
}

// The second column's screens open in the menu's place once it has closed; the developer views and the
// character bar bring the pause menu back when they close, so the game stays paused; the pad reaches the
// second column after the first.
TEST_F(MenuUpgradeTest, TheSecondColumnOpensItsScreensAndComesBack)
{
    ASSERT_TRUE(m_menus.Register(kMenuRepair, CMenuRepair::CreateScreen()));
    ASSERT_TRUE(m_menus.Register(kMenuSkills, CMenuSkills::CreateScreen()));
    ASSERT_TRUE(m_menus.Register(kMenuPersoCategory, CMenuPersoCategory::CreateScreen()));
    Open({0, true, true, false, true}); // 0, 1, 3, 4, 5, 6, 8, then 9 to 12
    Press(kUpScan);
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), CMenuUpgrade::e_Button_SkillsList) << "up from the first wraps to the last";
    Press(kUpScan);
    Press(kUpScan);
    Press(kUpScan);
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), CMenuUpgrade::e_Button_Camp);
    Press(kUpScan);
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), CMenuUpgrade::e_Button_QuitGame);

    for (const int32_t nCode : {CMenuUpgrade::e_Button_RepairList, CMenuUpgrade::e_Button_SkillsList,
                                CMenuUpgrade::e_Button_Character})
    {
        const int32_t nScreen = nCode == CMenuUpgrade::e_Button_RepairList   ? kMenuRepair
                                : nCode == CMenuUpgrade::e_Button_SkillsList ? kMenuSkills
                                                                             : kMenuPersoCategory;
        m_menus.ClearStack();
        Open({0, true, true});
        Choose(nCode);
        EXPECT_FALSE(MenuOpen()) << nCode;
        EXPECT_TRUE(m_menus.IsMenuInStack(nScreen)) << nCode;
        EXPECT_EQ(m_record.nReturns, 0) << "the game stays paused under screen " << nScreen;
        static_cast<CGameMenu*>(m_menus.GetMenu(nScreen))->SelectMenu(kMenuCodeBack);
        Settle();
        EXPECT_FALSE(m_menus.IsMenuInStack(nScreen)) << nScreen;
        EXPECT_TRUE(MenuOpen()) << "the pause menu comes back after screen " << nScreen;
        EXPECT_EQ(m_record.nReturns, 0);
    }
    // Opened by anything else, the views close without bringing the pause menu back.
    m_menus.ClearStack();
    m_menus.PushMenu(kMenuRepair, 1, 1);
    Settle();
    static_cast<CGameMenu*>(m_menus.GetMenu(kMenuRepair))->SelectMenu(kMenuCodeBack);
    Settle();
    EXPECT_EQ(m_menus.GetStackDepth(), 0);

    // Hidden, the camp's button chooses nothing.
    m_menus.ClearStack();
    Open({0, true, true});
    Choose(CMenuUpgrade::e_Button_Camp);
    EXPECT_TRUE(MenuOpen());
}

TEST_F(MenuUpgradeTest, ThePadMovesOverShownButtonsAndConfirmsOrBacksOut)
{
    Open({0, false, true}); // buttons 3, 4, 5, 6, 8
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 3);
    Press(kUpScan);
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 8) << "up from the first wraps to the last";
    Press(kUpScan);
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 6) << "the hidden return-to-camp button is skipped";
    Press(kDownScan);
    Press(kDownScan);
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 3);
    Press(kDownScan);
    Press(kDownScan);
    Press(kConfirmScan);
    EXPECT_TRUE(MenuOpen()) << "its closing transition plays";
    EXPECT_NE(m_menus.GetTopMenu(), kMenuOptions);
    Press(kUpScan);
    Settle();
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(m_menus.GetTopMenu(), kMenuOptions) << "the options open in the menu's place";
    EXPECT_EQ(m_menus.GetStackDepth(), 1) << "a press while closing chose nothing more";
    EXPECT_EQ(m_record.nReturns, 0) << "the game stays paused under the options";

    m_menus.ClearStack();
    Open({0, false, true});
    Press(kBackScan);
    EXPECT_TRUE(MenuOpen());
    EXPECT_EQ(m_record.nReturns, 0) << "the game stays paused while the menu closes";
    Settle();
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(m_menus.GetStackDepth(), 0);
    EXPECT_EQ(m_record.nReturns, 1) << "backing out returns to play once the menu has closed";
}

TEST_F(MenuUpgradeTest, ThePointerHighlightsAndClicksTheButtonUnderIt)
{
    float fX = 0.0f, fY = 0.0f;
    ASSERT_TRUE(CGameMenu::GetCursorPosition(0, fX, fY));
    const float fOldX = fX, fOldY = fY;
    CGameMenu::CentreCursor();
    ASSERT_TRUE(CGameMenu::GetCursorPosition(0, fX, fY));
    EXPECT_EQ(fX, 960.0f);
    EXPECT_EQ(fY, 540.0f);
    EXPECT_FALSE(CGameMenu::GetCursorPosition(7, fX, fY));
    CGameMenu::SetCursorPosition(fOldX, fOldY);

    MouseAt(960.0f, RowY(8)); // resting on the quit button as the menu opens
    Open({0, false, true});
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 3) << "a pointer that has not moved takes no highlight";
    MouseAt(960.0f, RowY(5));
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 5);
    MouseAt(960.0f, RowY(7));
    EXPECT_EQ(CMenuUpgrade::GetHighlight(), 5) << "the hidden button under the pointer takes nothing";
    Click();
    EXPECT_TRUE(MenuOpen()) << "a click on a hidden button does nothing";
    EXPECT_TRUE(m_record.asked.empty());

    // Quit: asked first; declining leaves the menu as it was, confirming leaves the online game.
    MouseAt(960.0f, RowY(8));
    Frame(); // the first click's release has passed
    Click();
    ASSERT_EQ(m_record.asked, std::vector<int32_t>{CMenuUpgrade::kTextConfirmQuit});
    EXPECT_TRUE(MenuOpen());
    Answer(1);
    EXPECT_TRUE(MenuOpen());
    EXPECT_EQ(Menu().GetState(), e_MenuState_Open);
    EXPECT_TRUE(m_record.connections.empty());
    CGameMenu::SetActiveController(2);
    Menu().SelectMenu(CMenuUpgrade::e_Button_QuitGame);
    Answer(0);
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(m_record.connections, std::vector<int32_t>{CMenuUpgrade::kTargetQuit});
    EXPECT_EQ(CGameMenu::GetActiveController(), 0) << "the menus go back to the first controller";
    EXPECT_EQ(m_record.nReturns, 0) << "quitting does not return to play";
    Answer(0);
    EXPECT_EQ(m_record.connections.size(), 1u) << "an answer nobody asked for does nothing";
}

TEST_F(MenuUpgradeTest, LeaveActionsOfTheOtherButtons)
{
    // Return to the camp from a raid: the default quest starts and the connection screen loads the raid.
    Open({0, false, false});
    Menu().SelectMenu(CMenuUpgrade::e_Button_ReturnToCamp);
    ASSERT_EQ(m_record.asked, std::vector<int32_t>{CMenuUpgrade::kTextConfirmReturnToCamp});
    Answer(0);
    EXPECT_EQ(m_record.nQuestStarts, 1);
    EXPECT_EQ(m_record.connections, std::vector<int32_t>{12});
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(m_record.nReturns, 1);

    // A refused quest start only closes the menu.
    m_menus.ClearStack();
    m_record.bQuestAccepted = false;
    Open({0, false, false});
    Menu().SelectMenu(CMenuUpgrade::e_Button_ReturnToCamp);
    Answer(0);
    EXPECT_EQ(m_record.connections.size(), 1u);
    EXPECT_FALSE(MenuOpen());

    // A co-op guest leaves; the building screen opens over the game in play.
    m_menus.ClearStack();
    Open({2, true, true});
    Choose(CMenuUpgrade::e_Button_LeaveCoop);
    EXPECT_EQ(m_record.removed, std::vector<int32_t>{2});
    m_menus.ClearStack();
    Open({2, true, true});
    const int nReturns = m_record.nReturns;
    Choose(CMenuUpgrade::e_Button_Build);
    EXPECT_EQ(m_menus.GetTopMenu(), kMenuBuilding);
    EXPECT_EQ(m_record.nReturns, nReturns + 1);

    // The first player cannot choose the hidden leave button.
    m_menus.ClearStack();
    Open({0, false, true});
    Choose(CMenuUpgrade::e_Button_LeaveCoop);
    EXPECT_TRUE(MenuOpen());
    EXPECT_EQ(m_record.removed.size(), 1u);
}
} // namespace

// Only the shown buttons are drawn, each in its place, the highlighted one lit: the matrix's menu buttons,
// whose panels are drawn as sprites.
TEST_F(MenuUpgradeTest, DrawsItsShownButtonsWithTheHighlightLit)
{
    Open({0, false, true}); // buttons 3, 4, 5, 6, 8
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    {
        menutest::CRecordingDrawScope scope(draw);
        Menu().DrawMain();
    }
    std::vector<menutest::CRecordingDraw::SQuad> panels;
    for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
        if (q.w == CMenuUpgrade::kButtonWidth && q.h == CMenuUpgrade::kButtonHeight)
            panels.push_back(q);
    ASSERT_EQ(panels.size(), 5u);
    const int32_t aShown[] = {3, 4, 5, 6, 8};
    for (size_t i = 0; i < 5; ++i)
    {
        const menutest::CRecordingDraw::SQuad& q = panels[i];
        EXPECT_FLOAT_EQ(q.x, 810.0f);
        EXPECT_FLOAT_EQ(q.y, 150.0f + 75.0f * float(aShown[i]));
        EXPECT_EQ(q.nColour, aShown[i] == CMenuUpgrade::GetHighlight() ? 0xFF79671Cu : 0xE5000000u) << aShown[i];
    }
    // The highlight moved by the pad lights the next shown button's widget and puts the first back.
    Press(kDownScan);
    EXPECT_EQ(Menu().GetButtonWidget(4)->GetState(), e_ButtonState_Highlighted);
    EXPECT_EQ(Menu().GetButtonWidget(3)->GetState(), e_ButtonState_Normal);
    EXPECT_FALSE(Menu().GetButtonWidget(7)->IsVisible());
}

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/framework/buttons/GameButtons.h"

namespace
{
// A bank with the code page, the test font and the leave button's pop-up text "LEAVE" at 0x10231ec.
bool LoadLeavePopUpText()
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w(1);
    w.AddDataBlock("A", 2);
    std::vector<uint16_t> page(256);
    for (int b = 0; b < 256; ++b)
        page[size_t(b)] = uint16_t(b + FontTestBank::kCodeOffset);
    w.AddGlyphTable(page);
    w.AddFont(FontTestBank::MakeFont());
    if (!w.AddDataBlockAt(CMenuUpgrade::kTextLeaveCoopPopUp & 0xFFFF, "LEAVE", 6))
        return false;
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}
} // namespace

// A co-op guest's leave button tells what it does: while it is lit, its pop-up (text 0x10231ec) fades in
// beside it and is drawn there; lit elsewhere, it fades out. The first player has no such button and no
// pop-up.
TEST_F(MenuUpgradeTest, TheGuestsLeaveButtonShowsItsPopUpWhileLit)
{
    ASSERT_TRUE(LoadLeavePopUpText());
    Open({1, false, true}); // buttons 2, 3, 4, 5, 6, 8: the leave button lit first
    ASSERT_EQ(CMenuUpgrade::GetHighlight(), CMenuUpgrade::e_Button_LeaveCoop);
    const CGamePopUp* pPopUp = Menu().GetLeavePopUp();
    ASSERT_NE(pPopUp, nullptr);
    EXPECT_EQ(pPopUp->GetFadeState(), CEIHM_ButtonPopUp::e_PopUpFade_Shown);
    const auto Draw = [&](menutest::CRecordingDraw& draw) {
        menutest::CRecordingDrawScope scope(draw);
        m_menus.GetMenu(CMenuUpgrade::kMenuIndex)->DrawPopUps();
    };
    menutest::CRecordingDraw draw;
    Draw(draw);
    float fX = 0.0f, fY = 0.0f;
    CMenuUpgrade::ButtonBox(CMenuUpgrade::e_Button_LeaveCoop, &fX, &fY);
    ASSERT_EQ(draw.texts.size(), 1u) << "the pop-up's one line";
    EXPECT_GT(draw.texts[0].x, fX + CMenuUpgrade::kButtonWidth) << "right of the button";
    EXPECT_GT(draw.texts[0].y, fY - 25.0f);
    EXPECT_LT(draw.texts[0].y, fY + CMenuUpgrade::kButtonHeight);
    std::string text;
    for (const GlyphCode* p = draw.texts[0].pText; p && *p; ++p)
        text += char(*p - FontTestBank::kCodeOffset);
    EXPECT_EQ(text, "LEAVE");
    bool bPanel = false;
    for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
        bPanel = bPanel || (q.x < draw.texts[0].x && q.x + q.w > draw.texts[0].x && (q.nColour >> 24) != 0);
    EXPECT_TRUE(bPanel) << "its panel behind the text";
    // The highlight moves down: the pop-up fades out.
    Press(kDownScan);
    for (int i = 0; i < 5; ++i)
        Frame(); // its 0.15 s fade
    EXPECT_EQ(pPopUp->GetFadeState(), CEIHM_ButtonPopUp::e_PopUpFade_Hidden);
    menutest::CRecordingDraw after;
    Draw(after);
    EXPECT_TRUE(after.texts.empty());
    // The first player's menu has no leave button and shows no pop-up.
    Choose(kMenuCodeBack);
    Open({0, false, true});
    menutest::CRecordingDraw first;
    Draw(first);
    EXPECT_TRUE(first.texts.empty());
    FontTestBank::UnloadAll();
}
