// The front door's screens on a test registry with a recording shell: the start-game screen's press guard,
// quit question and entries; the local game screen's continue and new game with and without a camp save;
// the character slot choice's refusals, back and deletion.
#include "ui/TestMenuList.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "ui/frontend/title/ButtonMenuStart.h"
#include "ui/frontend/coop/ButtonCoopChoosePlayer.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/frontend/coop/MenuCoopChoosePlayer.h"
#include "ui/frontend/title/MenuLocal.h"
#include "ui/frontend/title/MenuStartGame.h"

#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/input/InputStatus.h"
#include "game/entities/sound/InterfaceSounds.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
struct SFrontDoorRecord
{
    bool bCanSave = true;
    bool bHasCampSave = false;
    bool bCreateSucceeds = true;
    bool abPlayed[4] = {};
    bool abSaved[4] = {};
    int32_t nCampDeletions = 0;
    int32_t nSessionsCreated = 0;
    int32_t nQuits = 0;
    std::vector<int32_t> questions;               // confirmation texts asked
    void (*pfnAnswer)(int32_t) = nullptr;         // the pending question's answer function
    std::vector<bool> newGameFlags;
    std::vector<int32_t> localFlags;
    std::vector<std::pair<int32_t, int32_t>> taken; // (player, slot)
    std::vector<int32_t> deletedSlots;
    std::vector<int32_t> states;
    bool bBusy = false;
    bool bJoining = false;
};
SFrontDoorRecord* s_pFrontDoor = nullptr;

class FrontDoorScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pFrontDoor = &m_record;
        SFrontDoorShell shell;
        shell.pfnCanSave = [] { return s_pFrontDoor->bCanSave; };
        shell.pfnSetBusy = [](bool b) { s_pFrontDoor->bBusy = b; };
        shell.pfnAskConfirmation = [](int32_t nText, void (*pfn)(int32_t)) {
            s_pFrontDoor->questions.push_back(nText);
            s_pFrontDoor->pfnAnswer = pfn;
        };
        shell.pfnSetLocalGame = [](int32_t n) { s_pFrontDoor->localFlags.push_back(n); };
        shell.pfnQuit = [] { ++s_pFrontDoor->nQuits; };
        shell.pfnHasCampSave = [] { return s_pFrontDoor->bHasCampSave; };
        shell.pfnDeleteCampSave = [] {
            ++s_pFrontDoor->nCampDeletions;
            s_pFrontDoor->bHasCampSave = false;
        };
        shell.pfnSetNewGame = [](bool b) { s_pFrontDoor->newGameFlags.push_back(b); };
        shell.pfnStartLocalGame = [] {
            ++s_pFrontDoor->nSessionsCreated;
            return s_pFrontDoor->bCreateSucceeds;
        };
        shell.pfnIsSlotPlayed = [](int32_t s) { return s_pFrontDoor->abPlayed[s]; };
        shell.pfnHasCharacterSave = [](int32_t s, bool) { return s_pFrontDoor->abSaved[s]; };
        shell.pfnDeleteCharacterSave = [](int32_t s) {
            s_pFrontDoor->deletedSlots.push_back(s);
            s_pFrontDoor->abSaved[s] = false;
        };
        shell.pfnSetState = [](int32_t n) { s_pFrontDoor->states.push_back(n); };
        shell.pfnTakeSlot = [](int32_t p, int32_t s) { s_pFrontDoor->taken.emplace_back(p, s); };
        shell.pfnSetJoiningMenu = [](bool b) { s_pFrontDoor->bJoining = b; };
        m_previous = SetFrontDoorShell(shell);
        ASSERT_TRUE(m_menus.Register(CMenuStartGame::kMenuIndex, CMenuStartGame::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuLocal::kMenuIndex, CMenuLocal::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuCoopChoosePlayer::kMenuIndex, CMenuCoopChoosePlayer::CreateScreen()));
        m_pStart = dynamic_cast<CMenuStartGame*>(m_menus.GetMenu(CMenuStartGame::kMenuIndex));
        m_pLocal = dynamic_cast<CMenuLocal*>(m_menus.GetMenu(CMenuLocal::kMenuIndex));
        m_pChoice = dynamic_cast<CMenuCoopChoosePlayer*>(m_menus.GetMenu(CMenuCoopChoosePlayer::kMenuIndex));
        ASSERT_TRUE(m_pStart && m_pLocal && m_pChoice);
        m_nController = CGameMenu::GetActiveController();
    }
    void TearDown() override
    {
        SetFrontDoorShell(m_previous);
        CGameMenu::SetActiveController(m_nController);
        s_pFrontDoor = nullptr;
    }
    void Answer(int32_t nAnswer)
    {
        ASSERT_NE(m_record.pfnAnswer, nullptr);
        auto pfn = std::exchange(m_record.pfnAnswer, nullptr);
        pfn(nAnswer);
    }
    void Push(int32_t nMenu)
    {
        ASSERT_EQ(m_menus.PushMenu(nMenu, 1, 1), CEIHM_MenuList::kPushDone);
        m_menus.Settle();
    }

    menutest::CTestMenuList m_menus;
    SFrontDoorRecord m_record;
    SFrontDoorShell m_previous;
    CMenuStartGame* m_pStart = nullptr;
    CMenuLocal* m_pLocal = nullptr;
    CMenuCoopChoosePlayer* m_pChoice = nullptr;
    int32_t m_nController = 0;
};

// Presses in the screen's first 0.1 s of open time and back are ignored; the entries sit at
// (175, 250 + 100 k), 375 x 80; the local entry sets the local flag and opens 4, the others their screens.
TEST_F(FrontDoorScreensTest, TheStartScreenIgnoresEarlyPressesAndBackThenOpensTheEntrysScreen)
{
    ASSERT_EQ(m_menus.PushMenu(CMenuStartGame::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    m_menus.Update(0.05f);
    m_pStart->SelectMenu(CMenuStartGame::e_Entry_Local);
    EXPECT_TRUE(m_record.localFlags.empty()) << "pressed in the first 0.1 s";
    m_menus.Settle();
    m_pStart->SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuStartGame::kMenuIndex)) << "back is ignored";
    // One matrix of 7 x 1 start buttons, entry k at row k with code k, acting 0.05 s after the press.
    const CEIHM_ButtonMatrix* pMatrix = m_pStart->GetMatrix(0);
    ASSERT_NE(pMatrix, nullptr);
    EXPECT_EQ(pMatrix->GetRows(), CMenuStartGame::e_Entry_Count);
    EXPECT_EQ(pMatrix->GetColumns(), 1);
    for (int32_t k = 0; k < CMenuStartGame::e_Entry_Count; ++k)
    {
        const CButtonMenuStart* e = m_pStart->GetEntry(k);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(pMatrix->GetButton(k, 0), e);
        EXPECT_EQ(e->code, k);
        EXPECT_FLOAT_EQ(e->GetRect().fX, 175.0f);
        EXPECT_FLOAT_EQ(e->GetRect().fY, 250.0f + 100.0f * float(k));
        EXPECT_FLOAT_EQ(e->GetRect().fWidth, 375.0f);
        EXPECT_FLOAT_EQ(e->GetRect().fHeight, 80.0f);
        EXPECT_FLOAT_EQ(e->GetPressDelay(), 0.05f);
        EXPECT_EQ(e->m_nClickSound, kInterfaceSoundClick);
    }
    EXPECT_NE(m_pStart->GetBuildStamp()[0], 0);

    const std::pair<int32_t, int32_t> entries[] = {{CMenuStartGame::e_Entry_Local, 4},
                                                   {CMenuStartGame::e_Entry_Online, 65},
                                                   {CMenuStartGame::e_Entry_Controls, 39},
                                                   {CMenuStartGame::e_Entry_Options, 37},
                                                   {CMenuStartGame::e_Entry_Credits, 3}};
    for (const auto& [nEntry, nScreen] : entries)
    {
        m_menus.ClearStack();
        Push(CMenuStartGame::kMenuIndex);
        m_pStart->SelectMenu(nEntry);
        m_menus.Settle();
        EXPECT_FALSE(m_menus.IsMenuInStack(CMenuStartGame::kMenuIndex)) << nEntry;
        EXPECT_TRUE(m_menus.IsMenuInStack(nScreen)) << nEntry;
    }
    EXPECT_EQ(m_record.localFlags, (std::vector<int32_t>{1, 0}));
}

// Quit asks 0x10231A8; declining or backing out leaves the screen open and usable; confirming quits once.
// While the save layer is busy the screen takes no input and draws nothing.
TEST_F(FrontDoorScreensTest, QuitAsksFirstAndABusySaveLayerFreezesTheStartScreen)
{
    Push(CMenuStartGame::kMenuIndex);
    for (const int32_t nAnswer : {1, 2})
    {
        m_pStart->SelectMenu(CMenuStartGame::e_Entry_Quit);
        ASSERT_EQ(m_record.questions.back(), CMenuStartGame::kTextConfirmQuit);
        Answer(nAnswer);
        m_menus.Settle();
        EXPECT_TRUE(m_menus.IsMenuInStack(CMenuStartGame::kMenuIndex)) << nAnswer;
        EXPECT_EQ(m_record.nQuits, 0);
    }
    m_pStart->SelectMenu(CMenuStartGame::e_Entry_Quit);
    Answer(0);
    EXPECT_EQ(m_record.nQuits, 1);
    EXPECT_EQ(m_record.questions.size(), 3u);

    m_menus.ClearStack();
    m_record.bCanSave = false;
    ASSERT_EQ(m_menus.PushMenu(CMenuStartGame::kMenuIndex, 1, 1), CEIHM_MenuList::kPushDone);
    m_menus.Settle();
    EXPECT_NE(m_pStart->GetState(), e_MenuState_Open) << "frozen in its opening";
    m_record.bCanSave = true;
    m_menus.Settle();
    EXPECT_EQ(m_pStart->GetState(), e_MenuState_Open);
}

// The local screen's table: with or without a camp save, continue or new game, and the question's answer
// give the deletions, the sessions created and what stays open.
TEST_F(FrontDoorScreensTest, TheLocalScreenContinuesOrStartsANewCampAskingOnlyOverASave)
{
    struct SCase
    {
        bool bSave;
        int32_t nEntry;
        int32_t nAnswer; // -1: no question expected
        int32_t nDeletions;
        int32_t nSessions;
        bool bStillOpen;
    };
    const SCase cases[] = {
        {true, CMenuLocal::e_Entry_Continue, -1, 0, 1, false},
        {true, CMenuLocal::e_Entry_NewGame, 0, 1, 1, false},
        {true, CMenuLocal::e_Entry_NewGame, 1, 0, 0, true},
        {true, CMenuLocal::e_Entry_NewGame, 2, 0, 0, true},
        {false, CMenuLocal::e_Entry_NewGame, -1, 1, 1, false},
        {false, CMenuLocal::e_Entry_Continue, -1, 0, 0, true}, // hidden without a save
    };
    for (const SCase& c : cases)
    {
        m_record = SFrontDoorRecord{};
        m_record.bHasCampSave = c.bSave;
        m_menus.ClearStack();
        Push(CMenuLocal::kMenuIndex);
        EXPECT_EQ(m_pLocal->HasSave(), c.bSave);
        EXPECT_EQ(m_pLocal->GetEntry(CMenuLocal::e_Entry_Continue)->IsVisible(), c.bSave);
        EXPECT_FLOAT_EQ(m_pLocal->GetEntry(CMenuLocal::e_Entry_NewGame)->GetRect().fY, c.bSave ? 770.0f : 620.0f);
        m_pLocal->SelectMenu(c.nEntry);
        if (c.nAnswer >= 0)
        {
            ASSERT_EQ(m_record.questions, std::vector<int32_t>{CMenuLocal::kTextConfirmNewGame});
            Answer(c.nAnswer);
        }
        else
            EXPECT_TRUE(m_record.questions.empty());
        m_menus.Settle();
        EXPECT_EQ(m_record.nCampDeletions, c.nDeletions) << c.bSave << c.nEntry << c.nAnswer;
        EXPECT_EQ(m_record.nSessionsCreated, c.nSessions) << c.bSave << c.nEntry << c.nAnswer;
        EXPECT_EQ(m_menus.IsMenuInStack(CMenuLocal::kMenuIndex), c.bStillOpen) << c.bSave << c.nEntry;
        EXPECT_EQ(m_record.newGameFlags.size(), size_t(c.nDeletions));
    }
    // Back returns to the start screen; a busy save layer hides both entries and turns the busy pointer.
    m_record = SFrontDoorRecord{};
    m_menus.ClearStack();
    Push(CMenuLocal::kMenuIndex);
    m_pLocal->SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuStartGame::kMenuIndex));
    m_menus.ClearStack();
    m_record.bCanSave = false;
    Push(CMenuLocal::kMenuIndex);
    EXPECT_TRUE(m_record.bBusy);
    EXPECT_FALSE(m_pLocal->GetEntry(CMenuLocal::e_Entry_NewGame)->IsVisible());
    m_pLocal->SelectMenu(CMenuLocal::e_Entry_NewGame);
    m_menus.Settle();
    EXPECT_EQ(m_record.nSessionsCreated, 0);
}

// The first player cannot back out; a joining player's back cancels the join; a slot a present player plays
// with is refused and shows no delete button; a chosen slot reaches the session once the screen has closed.
TEST_F(FrontDoorScreensTest, TheSlotChoiceRefusesPlayedSlotsAndTheFirstPlayersBack)
{
    m_record.abPlayed[1] = true;
    m_record.abSaved[1] = m_record.abSaved[2] = true;
    m_pChoice->SetPlayer(0);
    Push(CMenuCoopChoosePlayer::kMenuIndex);
    EXPECT_TRUE(m_record.bJoining);
    EXPECT_EQ(m_record.states, std::vector<int32_t>{CMenuCoopChoosePlayer::kStateMenu});
    m_pChoice->SelectMenu(kMenuCodeBack);
    m_pChoice->SelectMenu(1);
    m_pChoice->SelectMenu(CMenuCoopChoosePlayer::kDeleteCodeFirst + 1);
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuCoopChoosePlayer::kMenuIndex));
    EXPECT_TRUE(m_record.questions.empty());
    EXPECT_EQ(m_pChoice->GetSlotButton(1)->GetState(), e_ButtonState_Disabled);
    EXPECT_NE(m_pChoice->GetSlotButton(0)->GetState(), e_ButtonState_Disabled);
    EXPECT_FALSE(m_pChoice->GetDeleteButton(1)->IsVisible());
    EXPECT_TRUE(m_pChoice->GetDeleteButton(2)->IsVisible());
    EXPECT_FALSE(m_pChoice->GetDeleteButton(0)->IsVisible()) << "an empty slot";
    // Slot buttons in matrix 0 and delete buttons in matrix 1, one row per slot; each label laid out from
    // 115 right of its slot's left edge and at most 500 - 165 wide.
    for (int32_t s = 0; s < CMenuCoopChoosePlayer::kSlots; ++s)
    {
        const CButtonCoopChoosePlayer* pSlot = m_pChoice->GetSlotButton(s);
        EXPECT_EQ(m_pChoice->GetMatrix(CMenuCoopChoosePlayer::kSlotMatrix)->GetButton(s, 0), pSlot);
        EXPECT_EQ(m_pChoice->GetMatrix(CMenuCoopChoosePlayer::kDeleteMatrix)->GetButton(s, 0), m_pChoice->GetDeleteButton(s));
        EXPECT_EQ(m_pChoice->GetDeleteButton(s)->code, CMenuCoopChoosePlayer::kDeleteCodeFirst + s);
        const CEIHM_Button::SCaption& label = pSlot->GetCaption(e_ButtonState_Normal);
        EXPECT_FLOAT_EQ(label.fX, CMenuCoopChoosePlayer::kSlotX + 115.0f) << s;
        EXPECT_FLOAT_EQ(label.fMaxWidth, CMenuCoopChoosePlayer::kSlotWidth - 165.0f) << s;
    }
    m_pChoice->SelectMenu(0);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCoopChoosePlayer::kMenuIndex));
    EXPECT_EQ(m_record.taken, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_EQ(m_record.states.back(), CMenuCoopChoosePlayer::kStatePlay);
    EXPECT_FALSE(m_record.bJoining);

    m_record.taken.clear();
    m_pChoice->SetPlayer(2);
    Push(CMenuCoopChoosePlayer::kMenuIndex);
    EXPECT_EQ(CGameMenu::GetActiveController(), 2);
    m_pChoice->SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCoopChoosePlayer::kMenuIndex));
    EXPECT_TRUE(m_record.taken.empty()) << "the join is cancelled";
    EXPECT_EQ(CGameMenu::GetActiveController(), m_nController) << "the menus' controller is given back";
}

// Deleting asks first; declined nothing goes; confirmed the slot's save goes and the labels are rebuilt
// once the save layer is idle (slots disabled and the busy pointer meanwhile).
TEST_F(FrontDoorScreensTest, DeletingASlotAsksThenRefreshesOnceTheSaveLayerIsIdle)
{
    m_record.abSaved[3] = true;
    Push(CMenuCoopChoosePlayer::kMenuIndex);
    const int32_t nDelete = CMenuCoopChoosePlayer::kDeleteCodeFirst + 3;
    m_pChoice->SelectMenu(nDelete);
    ASSERT_EQ(m_record.questions, std::vector<int32_t>{CMenuCoopChoosePlayer::kTextConfirmDelete});
    Answer(1);
    EXPECT_TRUE(m_record.deletedSlots.empty());
    m_pChoice->SelectMenu(nDelete);
    Answer(0);
    EXPECT_EQ(m_record.deletedSlots, std::vector<int32_t>{3});
    m_record.bCanSave = false;
    m_menus.Update(0.02f);
    EXPECT_TRUE(m_record.bBusy);
    EXPECT_EQ(m_pChoice->GetSlotButton(0)->GetState(), e_ButtonState_Disabled);
    EXPECT_TRUE(m_pChoice->NeedsRefresh());
    m_record.bCanSave = true;
    m_menus.Update(0.02f);
    EXPECT_FALSE(m_record.bBusy);
    EXPECT_FALSE(m_pChoice->NeedsRefresh());
    EXPECT_NE(m_pChoice->GetSlotButton(0)->GetState(), e_ButtonState_Disabled);
    EXPECT_FALSE(m_pChoice->GetDeleteButton(3)->IsVisible()) << "the slot is empty now";
}
} // namespace

namespace
{
std::vector<int32_t>* s_pTitleSounds = nullptr;
double s_fTitleClock = 100.0;
} // namespace

// Each opening of the start screen asks for the platform statistics; a pad step to another entry plays the
// buttons' highlight sound, a confirmed entry the click sound, back neither.
TEST_F(FrontDoorScreensTest, TheStartScreenChecksTheStatisticsAndSoundsItsEntries)
{
    int32_t nChecks = 0;
    static int32_t* s_pChecks = nullptr;
    s_pChecks = &nChecks;
    SFrontDoorShell shell = GetFrontDoorShell();
    shell.pfnCheckStats = [] { ++*s_pChecks; };
    SetFrontDoorShell(shell);
    std::vector<int32_t> sounds;
    s_pTitleSounds = &sounds;
    const auto previousPlayer = CGameMenu::SetSoundPlayer([](int32_t n) { s_pTitleSounds->push_back(n); });
    const auto previousClock = CGameButton::SetClock([] { return s_fTitleClock; });
    CGameButton::ResetHighlightClock();
    CGameMenu::SetActiveController(0);

    Push(CMenuStartGame::kMenuIndex);
    EXPECT_EQ(nChecks, 1);
    sounds.clear();
    // The pad moves the matrix's cursor; its confirm presses the lit button, which acts 0.05 s later.
    CEIHM_InputStatus& input = *m_menus.GetInputStatus();
    const int32_t eMode = input.GetDeviceMode(0);
    input.SetDeviceMode(e_DeviceMode_Grid, 0);
    // The mouse pointer away from the entries, and the buttons past their input delay.
    CGameMenu::SetCursorPosition(1800.0f, 1000.0f);
    for (int n = 0; n < 4; ++n)
        m_menus.Update(0.02f);
    sounds.clear();
    const auto Press = [&](int32_t nButton) {
        input.GetPad(0)->aeState[nButton] = e_Edge_Pressed;
        m_menus.Update(0.02f);
        input.GetPad(0)->aeState[nButton] = e_Edge_None;
    };
    Press(CEIHM_InputStatus::e_MenuButton_Back);
    EXPECT_TRUE(sounds.empty()) << "back is ignored silently";
    EXPECT_TRUE(m_menus.IsMenuInStack(CMenuStartGame::kMenuIndex));
    for (int n = 0; n < 4; ++n) // the reset buttons' input delay
        m_menus.Update(0.02f);
    Press(CEIHM_InputStatus::e_MenuButton_Down);
    EXPECT_EQ(m_pStart->GetMatrix(0)->GetCursorRow(), CMenuStartGame::e_Entry_Online);
    EXPECT_EQ(m_pStart->GetEntry(CMenuStartGame::e_Entry_Online)->GetState(), e_ButtonState_Highlighted);
    EXPECT_EQ(sounds, (std::vector<int32_t>{CGameButton::kHighlightSound}));
    Press(CEIHM_InputStatus::e_MenuButton_Confirm);
    EXPECT_EQ(sounds.back(), kInterfaceSoundClick);
    EXPECT_TRUE(m_record.localFlags.empty()) << "not before the press delay";
    m_menus.Update(0.02f);
    m_menus.Update(0.02f);
    EXPECT_EQ(m_record.localFlags, std::vector<int32_t>{0}) << "the online entry, 0.05 s after its press";
    m_menus.Settle();
    EXPECT_TRUE(m_menus.IsMenuInStack(kMenuGamesList));
    input.SetDeviceMode(eMode, 0);
    m_menus.ClearStack();
    Push(CMenuStartGame::kMenuIndex);
    EXPECT_EQ(nChecks, 2) << "asked at every opening";

    CGameButton::SetClock(previousClock);
    CGameButton::ResetHighlightClock();
    CGameMenu::SetSoundPlayer(previousPlayer);
    s_pTitleSounds = nullptr;
    s_pChecks = nullptr;
}

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "tests/ui/RecordingDraw.h"

namespace
{
// The slot choice's delete buttons are sprite buttons: their sprite alone, no menu box under it, grey at
// rest and white while highlighted.
TEST_F(FrontDoorScreensTest, TheSlotChoicesDeleteButtonsDrawTheirSpriteAloneLitWhenHighlighted)
{
    // The delete sprite's texture in the language bank.
    constexpr uint32_t kDelete = 0x103D8u;
    InitResourceBanks();
    RegisterStandardResourceHandlers(0);
    CResourceFileWriter writer(0);
    ASSERT_TRUE(writer.AddTextureAt(kDelete & 0xFFFFu, 32, 32, 0, std::vector<uint32_t>(32 * 32, 0xFFB02828u)));
    const std::vector<uint8_t> bytes = writer.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    ASSERT_TRUE(LoadResourceStream(&stream, -1, -1));

    m_record.abSaved[0] = true; // slot 0's delete button shows
    CGameMenu::SetActiveController(0);
    Push(CMenuCoopChoosePlayer::kMenuIndex);
    const float x = CMenuCoopChoosePlayer::kDeleteX, y = CMenuCoopChoosePlayer::kSlotY;
    const auto Draw = [&](menutest::CRecordingDraw& draw) {
        draw.bSprites = true;
        menutest::CRecordingDrawScope scope(draw);
        m_pChoice->DrawMain();
    };
    const auto DeleteSprite = [&](const menutest::CRecordingDraw& draw) {
        const menutest::CRecordingDraw::SQuad* pFound = nullptr;
        for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
            if (q.nTexture == kDelete)
                pFound = &q;
        return pFound;
    };
    const auto BoxUnder = [&](const menutest::CRecordingDraw& draw) {
        for (const menutest::CRecordingDraw::SQuad& q : draw.quads)
            if (q.nTexture != kDelete && q.x >= x - 1.0f && q.x < x + CMenuCoopChoosePlayer::kDeleteSize &&
                q.y >= y - 1.0f && q.y < y + CMenuCoopChoosePlayer::kDeleteSize)
                return true;
        return false;
    };
    menutest::CRecordingDraw rest;
    Draw(rest);
    const menutest::CRecordingDraw::SQuad* pRest = DeleteSprite(rest);
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(pRest->nColour & 0xFFFFFFu, 0x808080u) << "grey at rest";
    EXPECT_FALSE(BoxUnder(rest)) << "no menu box under the sprite";

    // The pointer over slot 0's delete button lights it.
    CButtonSprite* pDelete = m_pChoice->GetDeleteButton(0);
    ASSERT_NE(pDelete, nullptr);
    ASSERT_TRUE(pDelete->IsVisible());
    pDelete->SetState(e_ButtonState_Highlighted);
    ASSERT_EQ(pDelete->code, CMenuCoopChoosePlayer::kDeleteCodeFirst);
    menutest::CRecordingDraw lit;
    Draw(lit);
    const menutest::CRecordingDraw::SQuad* pLit = DeleteSprite(lit);
    ASSERT_NE(pLit, nullptr);
    EXPECT_EQ(pLit->nColour & 0xFFFFFFu, 0xFFFFFFu) << "white while highlighted";
    for (int b = 0; b < kResourceBankCount; ++b)
        UnloadResourceTypes(b, 0xF);
}
} // namespace
