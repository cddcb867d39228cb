// The camp's quest chain in the built game on the sample camp, run on the memory device with stepped time:
// the player talks to the camp's talker; his greeting shows on the dialogue screen (24) and its voice plays in
// music slot 0, then the quest
// selection (23) lists the camp's quest; choosing it plays its start text (24) and opens its briefing (25)
// with its objective, rewards and level between the arrows; launching it shows the connection screen and
// its raid, the camp, loads again, where the quest tracker follows the launched quest and lists its objectives
// at the top right. Talking to the talker there does its talk objective: the quest is completed, the tracker
// shows the talk done and the success line in green, and its results (26) show the experience the talk
// earned. The player plays on the first pad's controls: the confirm key pages through the dialogues and
// clicks the pad's pointer where the screens put it (the first quest's row, the briefing's launch), the back
// key leaves the second selection; then he takes the mouse and clicks the results' close button.
// Each screen is saved as a PNG beside the test binary.
#include "app/AppTestSupport.h"
#include "app/RunFramePreamble.h"
#include "game/entities/entity/EntityTypes.h"
#include "support/RunFolder.h"

#include "app/MainGame.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/media/sound/SoundStreamSlot.h"
#include "engine/render/device/Display.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/WalkerSamples.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudQuestTracker.h"
#include "ui/hud/MenuQuestResults.h"
#include "ui/hud/MenuQuestSelection.h"
#include "ui/hud/MenuQuestSpeech.h"
#include "ui/hud/MenuQuestSummary.h"
#include "ui/hud/MenuTutorial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace quest_chain_run_test
{
namespace fs = std::filesystem;
constexpr int32_t kQuestFrameWidth = 640, kQuestFrameHeight = 360;
constexpr int32_t kTalkComponent = 22;
constexpr const char* kPngs[] = {"QuestDialogue.png", "QuestSelection.png", "QuestBriefing.png", "QuestResults.png",
                                 "QuestTracker.png",  "QuestTrackerDone.png"};
constexpr int32_t kPngCount = 6;
constexpr int kNextPageScan = 0x1C; // the menus' confirm (goal 12): the dialogue's next page
constexpr int kBackScan = 0x01;     // the menus' back (goal 13)
constexpr int32_t kGoalMenuBack = 13;
constexpr float kResultsCloseX = 650.0f, kResultsCloseY = 955.0f; // the middle of the results' close button

std::vector<uint32_t> FrameImage()
{
    const CDisplay* pDisplay = GetDisplay();
    return pDisplay && pDisplay->m_pSwapChain ? pDisplay->m_pSwapChain->GetFrameImage() : std::vector<uint32_t>{};
}

bool SavePng(const char* pName)
{
    const CDisplay* pDisplay = GetDisplay();
    return pDisplay && pDisplay->m_pSwapChain && pDisplay->m_pSwapChain->SaveFramePng(pName);
}

// The regions of the screens the run reads (menu coordinates): the dialogue's lines and the bare right half
// of its box, the selection's first row, the briefing's level between its arrows, objective and rewards box,
// the results' experience lines and the bare foot of their box, the selection's status icon and the first
// reward entry of its detail panel.
enum ERegion
{
    e_Region_Lines,
    e_Region_Bare,
    e_Region_Row,
    e_Region_Level,
    e_Region_Objective,
    e_Region_Rewards,
    e_Region_Experience,
    e_Region_ExperienceBare,
    e_Region_StatusIcon,
    e_Region_RewardEntry,
    e_Region_Count,
};
struct SRegion
{
    const char* pName;
    float x, y, w, h;
};
constexpr SRegion kRegions[e_Region_Count] = {{"the dialogue's lines", 170.0f, 875.0f, 700.0f, 90.0f},
                                              {"the box's bare half", 1100.0f, 875.0f, 600.0f, 90.0f},
                                              {"the quest's row", 165.0f, 175.0f, 450.0f, 90.0f},
                                              {"the level between its arrows", 70.0f, 255.0f, 377.0f, 50.0f},
                                              {"the objective", 520.0f, 420.0f, 880.0f, 190.0f},
                                              {"the rewards box", 975.0f, 655.0f, 425.0f, 90.0f},
                                              {"the experience lines", 540.0f, 680.0f, 400.0f, 135.0f},
                                              {"the experience box's foot", 530.0f, 860.0f, 400.0f, 45.0f},
                                              {"the row's status icon", 70.0f, 175.0f, 90.0f, 90.0f},
                                              {"the detail's reward entry", 1380.0f, 550.0f, 430.0f, 80.0f}};
// The quest tracker at the top right: its title line, the main objective's line under it, the secondary
// heading, the secondary objective's line, and a bare strip below them.
constexpr SRegion kTrackerTitle = {"the tracker's title", 1300.0f, 108.0f, 580.0f, 27.0f};
constexpr SRegion kTrackerMain = {"the tracker's main objective", 1300.0f, 141.0f, 580.0f, 21.0f};
constexpr SRegion kTrackerHeading = {"the tracker's secondary heading", 1300.0f, 184.0f, 580.0f, 27.0f};
constexpr SRegion kTrackerSecondary = {"the tracker's secondary objective", 1300.0f, 216.0f, 580.0f, 21.0f};
constexpr SRegion kTrackerBare = {"under the tracker", 1300.0f, 300.0f, 580.0f, 60.0f};
// Over the dialogue's box: its next and skip buttons (each the pad's button and its label), and bare ground.
constexpr SRegion kDialogueButtons = {"the dialogue's next and skip", 1470.0f, 755.0f, 340.0f, 50.0f};
constexpr SRegion kOverDialogue = {"over the dialogue", 400.0f, 600.0f, 900.0f, 100.0f};

// The mean colours of the regions in the frame shown now.
std::vector<SMeanColour> ReadRegions()
{
    const std::vector<uint32_t> texels = FrameImage();
    std::vector<SMeanColour> colours;
    if (texels.size() != size_t(kQuestFrameWidth) * size_t(kQuestFrameHeight))
        return colours;
    for (const SRegion& r : kRegions)
        colours.push_back(MeanColourUnder(texels, kQuestFrameWidth, kQuestFrameHeight, r.x, r.y, r.w, r.h));
    return colours;
}

// The mean colour of the region in the frame shown now.
SMeanColour MeanOf(const SRegion& r)
{
    const std::vector<uint32_t> texels = FrameImage();
    if (texels.size() != size_t(kQuestFrameWidth) * size_t(kQuestFrameHeight))
        return {};
    return MeanColourUnder(texels, kQuestFrameWidth, kQuestFrameHeight, r.x, r.y, r.w, r.h);
}

// How many pixels of the region in the frame shown now pass the test (red, green, blue); -1 without a frame.
template <class FPixelTest>
int32_t PixelsInRegion(const SRegion& r, FPixelTest&& bPasses)
{
    const std::vector<uint32_t> texels = FrameImage();
    if (texels.size() != size_t(kQuestFrameWidth) * size_t(kQuestFrameHeight))
        return -1;
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(r.x, r.y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(r.x + r.w, r.y + r.h, 0, -1.0f, &u1, &v1);
    int32_t n = 0;
    for (int32_t y = std::max(0, int32_t(v0 * kQuestFrameHeight)); y < std::min(kQuestFrameHeight, int32_t(v1 * kQuestFrameHeight)); ++y)
        for (int32_t x = std::max(0, int32_t(u0 * kQuestFrameWidth)); x < std::min(kQuestFrameWidth, int32_t(u1 * kQuestFrameWidth)); ++x)
        {
            const uint32_t t = texels[size_t(y) * size_t(kQuestFrameWidth) + size_t(x)];
            n += bPasses(int32_t(t & 0xFF), int32_t((t >> 8) & 0xFF), int32_t((t >> 16) & 0xFF)) ? 1 : 0;
        }
    return n;
}

// How many pixels of the region in the frame shown now stand 40 or more (summed over red, green and blue)
// from the colour given: the ink of the text drawn on a plain background.
int32_t InkPixels(const SRegion& r, const SMeanColour& background)
{
    return PixelsInRegion(r, [&](int32_t red, int32_t green, int32_t blue) {
        return std::abs(double(red) - background.r) + std::abs(double(green) - background.g) +
                   std::abs(double(blue) - background.b) >= 40.0;
    });
}

// How many pixels of the region in the frame shown now are green ink: green at least 40 and 20 above red and
// blue (the tracker's done and success colour; its running lines are grey).
int32_t GreenPixels(const SRegion& r)
{
    return PixelsInRegion(r, [](int32_t red, int32_t green, int32_t blue) {
        return green >= 40 && green >= red + 20 && green >= blue + 20;
    });
}

double Difference(const SMeanColour& a, const SMeanColour& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

CGameEntity_Character* CampTalker()
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const int32_t nIndex = pTable ? pTable->FindNpcDescriptionIndex(NpcNameId(SampleData::kCampTalkerNpc)) : -1;
    for (int32_t i = 0; nIndex >= 0 && i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() == kEntityTypeNpcFirst + nIndex)
            return p;
    return nullptr;
}

// The file that music slot 0 (the spoken lines') plays; empty when it plays nothing.
std::string SpokenFile()
{
    constexpr int kSpokenStreamSlot = 2; // music slot 0's stream
    SStreamSlot* pSlot = g_pSoundManager ? g_pSoundManager->GetStreamSlot(kSpokenStreamSlot) : nullptr;
    return pSlot && pSlot->m_bActive ? std::string(g_pSoundManager->m_szPendingFile) : std::string();
}

// The quest tracker's state as this peer shows it; null without the level's tracker.
const SQuestTrackerState* TrackerState()
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    const auto* pEntity = dynamic_cast<const CGameEntity_QuestTracker*>(pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr);
    return pEntity && pEntity->GetTracker() ? &pEntity->GetTracker()->GetShownState() : nullptr;
}

CGameComponent_Talk* TalkOf(CGameEntity_Character& talker)
{
    const int32_t n = talker.FindComponentIndex(kTalkComponent);
    return n >= 0 ? dynamic_cast<CGameComponent_Talk*>(talker.GetComponent(n)) : nullptr;
}

enum EStep
{
    e_Step_Ready,
    e_Step_Greeting,
    e_Step_Selection,
    e_Step_SelectionPointer,
    e_Step_StartText,
    e_Step_Briefing,
    e_Step_Raid,
    e_Step_Tracked,
    e_Step_Talk,
    e_Step_TrackerDone,
    e_Step_Mouse,
    e_Step_Results,
    e_Step_Closing,
    e_Step_Done,
};

// What the run saw on each screen.
struct SSeen
{
    std::vector<SMeanColour> greeting, selection, briefing; // ReadRegions on each screen
    int32_t nLineInk = -1, nBareInk = -1;     // the dialogue's ink pixels in its lines and in its bare half
    int32_t nButtonsInk = -1;                  // and over its box, where its next and skip buttons stand
    int32_t nSelectionRows = -1;
    int32_t nChosenQuest = -1;
    bool bBackInPlay = false;
    bool bClosedByMouse = false;
    SQuestTrackerState camp{}, tracked{}, completed{}; // the tracker in the camp, back in play after the launch,
                                                     // and once the talk was done
    // The tracker while the launched quest runs: its lists' ink and the green ink of its title and main line;
    // the green ink of those once the talk is done.
    int32_t nTrackerMainInk = -1, nTrackerHeadingInk = -1, nTrackerSecondaryInk = -1;
    int32_t nTrackerTitleGreen = -1, nTrackerMainGreen = -1;
    int32_t nDoneTitleGreen = -1, nDoneMainGreen = -1;
    std::vector<int32_t> untold; // texts of the tracker and the quest screens that the banks leave empty
    int32_t nExperience = -1, nExperienceInk = -1; // the results' final experience and its lines' ink
    std::string sGreetingVoice; // what music slot 0 played under the greeting
    bool abSaved[kPngCount] = {};
};
} // namespace quest_chain_run_test

using namespace quest_chain_run_test;

TEST(QuestChainRun, TheTalkerOffersTheCampsQuestWhoseBriefingLaunchesItsRaid)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the PNGs go beside the test binary
    CSampleCampRun run(szData, kQuestFrameWidth, kQuestFrameHeight);
    ASSERT_TRUE(run.IsReady());
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true});
    const int32_t nController = CGameMenu::GetActiveController();
    int64_t nReleaseAt = -1, nNextPressAt = -1, nMouseReleaseAt = -1;
    int nHeldScan = kNextPageScan;
    EStep eStep = e_Step_Ready;
    SSeen seen;
    int32_t nReadyFrames = 0, nOnTopFrames = 0;
    bool bLeftCamp = false;

    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const int64_t nFrame = int64_t(game.GetFrameCount());
        if (nFrame == 1)
            LinkGoalsToKeys({{CGameMenu::kGoalConfirm, kNextPageScan}, {kGoalMenuBack, kBackScan}});
        preamble.Step(game);
        // A key is down for one frame, and taken again 0.2 s after its release; so is the mouse's button.
        if (nFrame == nReleaseAt)
        {
            input.m_backend.Key(nHeldScan, false);
            nNextPressAt = nFrame + 6;
        }
        if (nFrame == nMouseReleaseAt)
            input.m_backend.m_Mouse.aButtons[0] = 0;
        const bool bKeyFree = nFrame > nReleaseAt && nFrame >= nNextPressAt;
        const auto PressKey = [&](int nScan) {
            input.m_backend.Key(nScan, true);
            nHeldScan = nScan;
            nReleaseAt = nFrame + 1;
        };
        const auto PressConfirm = [&] { PressKey(kNextPageScan); };
        if (game.GetFrameCount() >= 4000)
            game.RequestQuit();
        PutNpcsOnThePlayersTeam();
        if (eStep == e_Step_Raid && (!game.IsLevelLoaded() || game.GetState() != IMainGameValues::e_StatePlay))
            bLeftCamp = true;
        CEIHM_MenuList* pMenus = GetMenuList();
        const CGameSession* pSession = CGameSession::Get();
        if (eStep == e_Step_Done || !pMenus || !game.IsLevelLoaded() || !game.IsLevelStartFadeDone() || !pSession ||
            pSession->GetPlayerCount() == 0)
            return;
        if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        {
            CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
            nReadyFrames = 0;
            return;
        }
        CPersonnage* pPlayer = pSession->GetPlayer(0);
        CGameEntity_Character* pTalker = CampTalker();
        CGameComponent_Talk* pTalk = pTalker ? TalkOf(*pTalker) : nullptr;
        if (!pPlayer || !pTalk)
            return;
        // True once the screen has stood open on top for 20 frames (its opening fade done).
        const auto Settled = [&](int32_t nMenu) {
            nOnTopFrames = IsMenuOpenOnTop(*pMenus, nMenu) ? nOnTopFrames + 1 : 0;
            if (nOnTopFrames < 20)
                return false;
            nOnTopFrames = 0;
            return true;
        };
        const auto TalkBeside = [&] {
            const float aBeside[3] = {pTalker->m_vPosition.x + 80.0f, pTalker->m_vPosition.y, pTalker->m_vPosition.z};
            pPlayer->SetPosition(aBeside, true);
        };
        switch (eStep)
        {
        case e_Step_Ready:
            if (const SQuestTrackerState* pState = TrackerState())
                seen.camp = *pState;
            if (++nReadyFrames == 20)
            {
                TalkBeside();
                using T = CHUDQuestTracker;
                std::vector<int32_t> texts = {T::kTextTitle, T::kTextSuccessDanger, T::kTextSuccessPad,
                                              T::kTextSuccessKeyboard, T::kTextSecondary, T::kTextTime,
                                              T::kTextGather, T::kTextTalk, T::kTextKill, T::kTextProtect,
                                              CMenuQuestSpeech::kTextNext, CMenuQuestSpeech::kTextSkip,
                                              CMenuQuestSelection::kElitePopUpText};
                for (const auto& endings : T::kTextEndings)
                    texts.insert(texts.end(), std::begin(endings), std::end(endings));
                for (const int32_t nText : texts)
                    if (const GlyphCode* pText = CTextTable::GetText(nText); !pText || !pText[0])
                        seen.untold.push_back(nText);
            }
            if (nReadyFrames < 40 || pMenus->IsAnyOpenMenuBlocking() || game.GetState() != IMainGameValues::e_StatePlay)
                return;
            if (pPlayer->FindTalkPartner() != pTalker)
                return;
            pPlayer->StartTalk(pTalker->GetNetworkId());
            eStep = e_Step_Greeting;
            return;
        case e_Step_Greeting:
            if (!bKeyFree || !Settled(CMenuQuestSpeech::kMenuIndex))
                return;
            seen.greeting = ReadRegions();
            if (seen.greeting.size() == size_t(e_Region_Count))
            {
                seen.nLineInk = InkPixels(kRegions[e_Region_Lines], seen.greeting[e_Region_Bare]);
                seen.nBareInk = InkPixels(kRegions[e_Region_Bare], seen.greeting[e_Region_Bare]);
            }
            seen.nButtonsInk = InkPixels(kDialogueButtons, MeanOf(kOverDialogue));
            seen.abSaved[0] = SavePng(kPngs[0]);
            seen.sGreetingVoice = SpokenFile();
            PressConfirm(); // past the greeting's one page: the dialogue is over
            eStep = e_Step_Selection;
            return;
        case e_Step_Selection:
            if (!Settled(CMenuQuestSelection::kMenuIndex))
                return;
            seen.selection = ReadRegions();
            seen.abSaved[1] = SavePng(kPngs[1]);
            seen.nSelectionRows = CMenuQuestSelection::Get()->GetRowCount();
            // The pad's pointer opened one and a half rows under the list's top, past the one quest listed;
            // the player moves it up onto the first row and confirms.
            CGameMenu::SetCursorPosition(CMenuQuestSelection::kPadPointerX,
                                         CMenuQuestSelection::kRowY + CMenuQuestSelection::kRowHeight * 0.5f);
            eStep = e_Step_SelectionPointer;
            return;
        case e_Step_SelectionPointer:
            PressConfirm(); // the pad's pointer stands on the first row
            eStep = e_Step_StartText;
            return;
        case e_Step_StartText:
            if (!bKeyFree || !Settled(CMenuQuestSpeech::kMenuIndex))
                return;
            seen.nChosenQuest = CMenuQuestSelection::Get()->GetSelectedQuest();
            PressConfirm();
            eStep = e_Step_Briefing;
            return;
        case e_Step_Briefing:
            if (!Settled(CMenuQuestSummary::kMenuIndex))
                return;
            seen.briefing = ReadRegions();
            seen.abSaved[2] = SavePng(kPngs[2]);
            if (!bKeyFree)
                return;
            PressConfirm(); // the pad's pointer stands on the launch button
            eStep = e_Step_Raid;
            nReadyFrames = 0;
            return;
        case e_Step_Raid:
            // The quest's raid loads (the camp again) and the party comes into play there.
            if (!bLeftCamp || ++nReadyFrames < 40 || pMenus->IsAnyOpenMenuBlocking() ||
                game.GetState() != IMainGameValues::e_StatePlay)
                return;
            seen.bBackInPlay = true;
            eStep = e_Step_Tracked;
            nReadyFrames = 0;
            return;
        case e_Step_Tracked:
            // The launched quest runs in the tracker; the player talks to the talker again.
            if (const SQuestTrackerState* pState = TrackerState())
                seen.tracked = *pState;
            if (++nReadyFrames == 2)
                TalkBeside();
            if (nReadyFrames == 10)
            {
                const SMeanColour bare = MeanOf(kTrackerBare);
                seen.nTrackerMainInk = InkPixels(kTrackerMain, bare);
                seen.nTrackerHeadingInk = InkPixels(kTrackerHeading, bare);
                seen.nTrackerSecondaryInk = InkPixels(kTrackerSecondary, bare);
                seen.nTrackerTitleGreen = GreenPixels(kTrackerTitle);
                seen.nTrackerMainGreen = GreenPixels(kTrackerMain);
                seen.abSaved[4] = SavePng(kPngs[4]);
            }
            if (nReadyFrames < 20 || pMenus->IsAnyOpenMenuBlocking() || pPlayer->FindTalkPartner() != pTalker)
                return;
            pPlayer->StartTalk(pTalker->GetNetworkId());
            eStep = e_Step_Talk;
            return;
        case e_Step_Talk:
            // Past his lines and out of his quests: the talk is done once the tracker shows the quest completed.
            if (IsMenuOpenOnTop(*pMenus, CMenuQuestSpeech::kMenuIndex) && bKeyFree && Settled(CMenuQuestSpeech::kMenuIndex))
                PressConfirm();
            else if (IsMenuOpenOnTop(*pMenus, CMenuQuestSelection::kMenuIndex) && bKeyFree &&
                     Settled(CMenuQuestSelection::kMenuIndex))
                PressKey(kBackScan);
            if (pTalk->GetState() != CGameComponent_Talk::e_TalkIdle || pMenus->IsAnyOpenMenuBlocking())
                return;
            if (const SQuestTrackerState* pState = TrackerState(); pState && pState->nQuestState == e_QuestStateCompleted)
            {
                seen.completed = *pState;
                nReadyFrames = 0;
                eStep = e_Step_TrackerDone;
            }
            return;
        case e_Step_TrackerDone:
            // The tracker shows the quest completed once the dialogue has faded out.
            if (++nReadyFrames == 20)
            {
                seen.nDoneTitleGreen = GreenPixels(kTrackerTitle);
                seen.nDoneMainGreen = GreenPixels(kTrackerMain);
                seen.abSaved[5] = SavePng(kPngs[5]);
                // The player takes the mouse: it moves, and he plays with the keyboard and the mouse.
                PlaceDesignMouse(input.m_backend, kResultsCloseX, kResultsCloseY);
                input.m_backend.m_Mouse.nMoveX = 8;
                nReadyFrames = 0;
                eStep = e_Step_Mouse;
            }
            return;
        case e_Step_Mouse:
            if (!pPlayer->IsKeyboardMouseMode())
            {
                if (++nReadyFrames % 10 == 0)
                    input.m_backend.m_Mouse.nMoveX = 8;
                return;
            }
            // He asks for the quest's screen (his quest goal): the results of the completed quest.
            GetPersoShell().ShowPlayerOnQuestTracker(pPlayer->GetNetworkId());
            eStep = e_Step_Results;
            return;
        case e_Step_Results:
            if (!Settled(CMenuQuestResults::kMenuIndex))
                return;
            if (const std::vector<SMeanColour> results = ReadRegions(); results.size() == size_t(e_Region_Count))
                seen.nExperienceInk = InkPixels(kRegions[e_Region_Experience], results[e_Region_ExperienceBare]);
            seen.nExperience = CMenuQuestResults::Get()->GetFinalExperience();
            seen.abSaved[3] = SavePng(kPngs[3]);
            // The mouse stands on the close button: its first button clicks it.
            input.m_backend.m_Mouse.aButtons[0] = 0x80;
            nMouseReleaseAt = nFrame + 1;
            eStep = e_Step_Closing;
            return;
        case e_Step_Closing:
            if (pMenus->IsMenuInStack(CMenuQuestResults::kMenuIndex) || nFrame <= nMouseReleaseAt)
                return;
            seen.bClosedByMouse = CMenuQuestResults::Get()->GetNextMenu() == CMenuQuestResults::kCodeClose;
            eStep = e_Step_Done;
            game.RequestQuit();
            return;
        case e_Step_Done: return;
        }
    });
    const int nResult = run.Play();
    const std::string log = ReadFileText((run.Root() / "Bin" / "Log.txt").string());
    for (int32_t i = 0; i < kPngCount; ++i)
        if (seen.abSaved[i])
            fs::copy_file(run.Root() / "Bin" / kPngs[i], keep / kPngs[i], fs::copy_options::overwrite_existing);
    run.Restore();
    preamble.Restore();
    CGameMenu::SetActiveController(nController);
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(eStep, e_Step_Done) << "the chain stopped at step " << int(eStep) << "\n" << log;
    const auto Logged = [&](const std::string& line) { return log.find(line) != std::string::npos; };
    const auto TextLine = [](const char* pName, int nLines) {
        char sz[96];
        std::snprintf(sz, sizeof(sz), "Quest dialogue: text 0x%x, %d lines in 1 pages",
                      unsigned(CTextTable::GetTextId(pName)), nLines);
        return std::string(sz);
    };
    for (bool bSaved : seen.abSaved)
        EXPECT_TRUE(bSaved);

    ASSERT_EQ(seen.greeting.size(), size_t(e_Region_Count));
    ASSERT_EQ(seen.selection.size(), size_t(e_Region_Count));
    ASSERT_EQ(seen.briefing.size(), size_t(e_Region_Count));
    // A region drawn over what the screen before showed there: its mean colour moved by 20 or more.
    const auto Shown = [](const SMeanColour& now, const SMeanColour& before, ERegion e) {
        EXPECT_GT(Difference(now, before), 20.0) << kRegions[e].pName;
    };

    // The greeting (and the camp's objective after it, up to the bank's "---") on the dialogue screen: its two
    // lines stand out of the box's background on their left, the box's right half is bare.
    EXPECT_TRUE(Logged(TextLine(SampleData::kCampTalkerGreeting, 2))) << log;
    EXPECT_GT(seen.nLineInk, 150) << "the dialogue's lines drawn";
    EXPECT_LT(seen.nBareInk, 20) << "nothing in the box's right half";
    EXPECT_GT(seen.nButtonsInk, 60) << "the next and skip buttons with their pad buttons and labels";
    const std::string sVoice = std::string("Voices/") + SampleData::kCampTalkerGreeting + ".ogg";
    EXPECT_TRUE(seen.sGreetingVoice.size() >= sVoice.size() &&
                seen.sGreetingVoice.compare(seen.sGreetingVoice.size() - sVoice.size(), sVoice.size(), sVoice) == 0)
        << "the greeting's voice plays: " << seen.sGreetingVoice;

    // The selection lists the talker's one quest, the camp's; its row is drawn where the dialogue had none.
    const CGameDataXML* pData = CGameDataXML::Get();
    ASSERT_NE(pData, nullptr);
    const int32_t nCampQuest = pData->FindObjectIndexById(HashStringId("QUEST_ID_CAMP"));
    EXPECT_TRUE(Logged("Quest selection: NPC ")) << log;
    EXPECT_EQ(seen.nSelectionRows, 1);
    EXPECT_EQ(seen.nChosenQuest, nCampQuest);
    Shown(seen.selection[e_Region_Row], seen.greeting[e_Region_Row], e_Region_Row);
    // Beside the row its status icon (a quest to take), and the quest's reward in the detail panel's list.
    Shown(seen.selection[e_Region_StatusIcon], seen.greeting[e_Region_StatusIcon], e_Region_StatusIcon);
    Shown(seen.selection[e_Region_RewardEntry], seen.greeting[e_Region_RewardEntry], e_Region_RewardEntry);

    // Its start text, three lines ending at "---", then its briefing at the raid's level 1: the level between
    // the lower and raise arrows, the objective and the rewards box drawn over the selection.
    EXPECT_TRUE(Logged(TextLine(SampleData::kCampQuestStart, 3))) << log;
    EXPECT_TRUE(Logged("Quest briefing: quest " + std::to_string(nCampQuest) + ", mode 0, player level 1, raid level 1")) << log;
    for (ERegion e : {e_Region_Level, e_Region_Objective, e_Region_Rewards})
        Shown(seen.briefing[e], seen.selection[e], e);

    // Launching the quest creates its session and shows the connection screen; its raid, the camp, loads.
    EXPECT_TRUE(Logged("Quest briefing: raid of quest QUEST_ID_CAMP launched at level 1")) << log;
    EXPECT_TRUE(Logged("open CMenuConnectSession")) << log;
    EXPECT_TRUE(seen.bBackInPlay);

    // The camp loaded without a launch tracks no quest of its own; after the launch the tracker runs the
    // launched quest, its talk objective active and its secondary one on the camp's locked chest (found
    // among the level's containers); the talk to the talker does the first and completes the quest; the
    // results show the experience it earned.
    const int32_t nCampQuestId = int32_t(HashStringId("QUEST_ID_CAMP"));
    EXPECT_TRUE(Logged("Quest tracker : quest " + [&] {
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%08x", unsigned(nCampQuestId));
        return std::string(sz);
    }() + " started with 2 objectives")) << log;
    EXPECT_FALSE(Logged("Invalid searchable object for current quest")) << log;
    EXPECT_NE(seen.camp.nQuestState, e_QuestStateRunning) << "no quest before the launch";
    EXPECT_EQ(seen.camp.bRunning, 0);
    EXPECT_EQ(seen.tracked.nQuestId, nCampQuestId);
    EXPECT_EQ(seen.tracked.nQuestState, e_QuestStateRunning);
    EXPECT_EQ(seen.tracked.aObjectives[0].nState, e_ObjectiveActive);
    EXPECT_EQ(seen.tracked.aObjectives[1].nState, e_ObjectiveActive) << "the chest to open";
    EXPECT_EQ(seen.completed.nQuestId, nCampQuestId);
    EXPECT_EQ(seen.completed.aObjectives[0].nState, e_ObjectiveDone);
    // On screen the tracker lists them under its title, the talk first and the chest under the secondary
    // heading, in grey while they run; once the talk is done its line and the success line are green.
    EXPECT_GT(seen.nTrackerMainInk, 60) << kTrackerMain.pName;
    EXPECT_GT(seen.nTrackerHeadingInk, 60) << kTrackerHeading.pName;
    EXPECT_GT(seen.nTrackerSecondaryInk, 60) << kTrackerSecondary.pName;
    EXPECT_LT(seen.nTrackerTitleGreen, 5) << kTrackerTitle.pName;
    EXPECT_LT(seen.nTrackerMainGreen, 5) << kTrackerMain.pName;
    EXPECT_GT(seen.nDoneTitleGreen, 60) << kTrackerTitle.pName;
    EXPECT_GT(seen.nDoneMainGreen, 40) << kTrackerMain.pName;
    EXPECT_EQ(seen.untold, std::vector<int32_t>{}) << "texts of the tracker and the quest screens without words";
    EXPECT_GE(seen.nExperience, SampleData::kCampQuestExperience) << "the talk's experience, times the level's factor";
    EXPECT_GT(seen.nExperienceInk, 150) << "the experience lines drawn";
    EXPECT_TRUE(seen.bClosedByMouse) << "the mouse's click on the close button closes the results";
}
