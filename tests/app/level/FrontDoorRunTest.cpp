// The front door of the built game on the sample data, as a player goes through it with the keyboard: the
// normal start opens the start screen (0) over the menu level, whose first player, started with it, stands
// in the title's view turned towards its camera; its first entry opens the local game screen
// (4), under which the closed start screen no longer shows; without a camp save it starts a new camp at
// once; the camp loads and, no character slot being chosen, the session asks the first player for one
// (54); slot 0 taken, he spawns in the camp. Each screen's frame is saved as a picture, and the log tells
// the steps in order. In the camp the HUD shows the portrait and the quick-inventory strip with the
// starting kit's flashlight; a medkit put in the player's bag, the next-item key selects it and its name
// shows under the strip; a potion drunk shows its buff, a hunger drop its gauge, a rifle in hands its
// rounds, and once the quest system's
// tutorial was seen the free pads' join hints beat. Asked for on the command line, the press-start screen (1) comes first, and an
// account due for the early-access notice (2) reads it before the start screen.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "app/menus/FrontDoorHooks.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/render/device/Display.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/ClickableList.h"
#include "game/player/actions/PersoTutorials.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/player/character/Personnage.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "net/object/NetworkLayer.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/coop/ButtonCoopChoosePlayer.h"
#include "ui/frontend/title/ButtonMenuStart.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/frontend/coop/MenuCoopChoosePlayer.h"
#include "ui/frontend/title/MenuLocal.h"
#include "ui/frontend/title/MenuPressStart.h"
#include "ui/frontend/title/MenuStartGame.h"
#include "ui/frontend/title/MenuWarningEarlyAccess.h"
#include "ui/hud/MenuHud.h"
#include "ui/hud/MenuTutorial.h"
#include "game/data/database/GameDataXML.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/SoundManager.h"
#include "online/account/SaveXMLManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace frontdoorrun
{
namespace fs = std::filesystem;

constexpr int32_t kDoorWidth = 320, kDoorHeight = 180; // small: the memory device draws every frame
constexpr int kConfirmScan = 0x1C;
constexpr int kStartScan = 0x39;    // the start press (goal 16)
constexpr int kNoticeScan = 0x2E;   // the notice button's shortcut (goal 34)
constexpr int kQuickNextScan = 0x10; // Q: the next quick item (goal 31)
constexpr double kFrameSeconds = 1.0 / 30.0;

// The steady clock the early-access notice reads, stepped by the run's frames.
double s_fSteadySeconds = 0.0;
double SteppedSteadySeconds()
{
    return s_fSteadySeconds;
}

double DoorBrightness(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    return MeanColourUnder(texels, kDoorWidth, kDoorHeight, x, y, w, h).Brightness();
}
SMeanColour DoorColour(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    return MeanColourUnder(texels, kDoorWidth, kDoorHeight, x, y, w, h);
}

// A record of the game's sound manager plays the bank's sound of that id.
bool IsSoundStarted(int32_t nSound)
{
    const void* pResource = CResourceBank::Find(uint32_t(nSound));
    const CSoundManager* m = g_pSoundManager;
    for (int32_t i = 0; pResource && m && i < m->m_nCapacity; ++i)
    {
        const SoundInstance& s = m->m_pSounds[size_t(i)];
        if (!s.m_bFree && s.m_pResource && s.m_pResource == pResource)
            return true;
    }
    return false;
}
} // namespace frontdoorrun

using namespace frontdoorrun;

TEST(FrontDoorRun, TheStartScreensLeadToTheCampWhereTheChosenSlotsPlayerSpawns)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder (the game moves into its run folder)
    CSampleCampRun run(szData, kDoorWidth, kDoorHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 3000});
    const int32_t nController = CGameMenu::GetActiveController();
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "-framepng", "LastFrame.png"};
    // The steps: 0 the start screen, 1 the local screen, 2 the camp's slot choice, 3 the spawn.
    int32_t nStep = 0;
    int64_t nReleaseAt = -1;  // the frame the pressed key goes up
    int64_t nNextPressAt = -1; // no press before this frame (a key is taken again 0.1 s after its release)
    std::vector<std::string> pictures;
    std::vector<uint32_t> startFrame;
    std::vector<uint32_t> campFrame;
    std::vector<uint32_t> localFrame;
    int32_t nLocalFrames = 0;
    int32_t nSlotFrames = 0;
    std::vector<uint32_t> slotFrame;
    // The quick-inventory strip shows the game's own list: the starting kit's flashlight, then a medkit
    // put into the player's bag once he stands in the camp; the next-item key moves the strip to it.
    int32_t nQuickBefore = -2, nQuickAfter = -2, nMedkit = -1, nFlashlight = -1;
    int64_t nMedkitAt = -1, nQuickPressAt = -1;
    std::vector<uint32_t> quickFrame;
    int64_t nStatusAt = -1;
    bool bPotionStarted = false;
    double fJoinHintBest = 0.0;
    std::vector<uint32_t> statusFrame;
    CMenu_HUD::SPlayerView statusView;
    CMenu_HUD::SPlayerView campView; // a fresh player's, in the camp's picture
    bool abGaugeSounds[2] = {};      // the thirst's warning (347) and critical alarm (348) heard
    float afGauges[2] = {-1.0f, -1.0f};
    bool bSpawned = false;
    bool bHudAtSpawn = true; // the player's HUD shown the frame the session's start takes him, before it places him
    int32_t nFramesAfterFade = 0;
    int32_t nLevelKindAtSlots = -1;
    int32_t nPlayersAtSlots = -1;
    bool abSlotsUsed[2] = {true, false}; // the sample's slots 0 and 1 as the slot choice reads them
    int32_t nTitlePlayers = -1;
    float aTitleFeet[2] = {-1.0f, -1.0f}; // the first player's feet on the title's screen (virtual units)
    float afTitleFacing[2] = {};          // the unit way from him to the title's eye (x, z)
    float afTitleOrientation[9] = {};     // his instance's rows: right, up, forward
    std::vector<uint32_t> missingSounds; // the interface's sounds the loaded language bank lacks
    const auto Picture = [&](const char* szName, std::vector<uint32_t>* pImage) {
        const CDisplay* pDisplay = GetDisplay();
        if (pDisplay && pDisplay->SaveLastFramePng((root / "Bin" / szName).string().c_str()))
            pictures.push_back(szName);
        if (pImage && pDisplay && pDisplay->m_pSwapChain)
            *pImage = pDisplay->m_pSwapChain->GetFrameImage();
    };
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const int64_t nFrame = int64_t(game.GetFrameCount());
        if (nFrame == 1)
        {
            LinkGoalsToKeys({{CGameMenu::kGoalConfirm, kConfirmScan}, {CMenu_HUD::kGoalQuickNext, kQuickNextScan}});
            nNextPressAt = 10; // a freshly linked key is inhibited for 0.1 s
        }
        preamble.Step(game);
        if (nFrame == nReleaseAt)
        {
            input.m_backend.Key(kConfirmScan, false);
            nNextPressAt = nFrame + 6;
        }
        CEIHM_MenuList* pMenus = GetMenuList();
        if (!pMenus || nFrame < nNextPressAt || nReleaseAt >= nFrame)
            return;
        const auto Press = [&] {
            input.m_backend.Key(kConfirmScan, true);
            nReleaseAt = nFrame + 1;
            ++nStep;
        };
        const CMenuStartGame* pStart = CMenuStartGame::Get();
        switch (nStep)
        {
        case 0:
            if (IsMenuOpenOnTop(*pMenus, CMenuStartGame::kMenuIndex) && pStart && pStart->GetTimeSinceOpen() > 0.3f)
            {
                Picture("StartScreen.png", &startFrame);
                // The menu level's first player has started with the level and stands in the title's view,
                // his instance turned (on the ground plane) towards the title's eye.
                if (const CGameSession* pSession = CGameSession::Get())
                {
                    nTitlePlayers = pSession->GetLocalPlayerCount();
                    if (CPersonnage* pPlayer = pSession->GetPlayer(0))
                    {
                        float aAt[3] = {};
                        pPlayer->GetPosition(aAt);
                        CKelvarCamera::ProjectToScreen(0, aAt, aTitleFeet);
                        const float* pEye = CMenuStartGame::kCameraEye;
                        const float fX = pEye[0] - aAt[0], fZ = pEye[2] - aAt[2];
                        const float fLength = std::sqrt(fX * fX + fZ * fZ);
                        afTitleFacing[0] = fX / fLength;
                        afTitleFacing[1] = fZ / fLength;
                        std::copy(pPlayer->m_mOrientation, pPlayer->m_mOrientation + 9, afTitleOrientation);
                    }
                }
                // The title view holds the main camera at the title's eye.
                float aCamera[3] = {};
                CKelvarCamera::GetPosition(0, aCamera);
                for (int32_t n = 0; n < 3; ++n)
                    EXPECT_NEAR(aCamera[n], CMenuStartGame::kCameraEye[n], 0.5f) << "axis " << n;
                // The entries are start buttons of the screen's matrix: windows of the panel texture, the one
                // under the pointer (put on the first entry at the opening) lit.
                SSpriteRecord window;
                ASSERT_NE(pStart->GetEntry(CMenuStartGame::e_Entry_Quit), nullptr);
                EXPECT_EQ(pStart->GetMatrix(0)->GetButton(CMenuStartGame::e_Entry_Quit, 0),
                          pStart->GetEntry(CMenuStartGame::e_Entry_Quit));
                EXPECT_TRUE(pStart->GetEntry(CMenuStartGame::e_Entry_Local)->GetWindow(&window));
                EXPECT_EQ(uint32_t(window.m_nResourceId), CButtonMenuStart::kWindowLitTexture);
                EXPECT_TRUE(pStart->GetEntry(CMenuStartGame::e_Entry_Quit)->GetWindow(&window));
                EXPECT_EQ(uint32_t(window.m_nResourceId), CButtonMenuStart::kWindowTexture);
                Press(); // the first entry: the local game
            }
            break;
        case 1:
            // A few frames into the local screen: the start screen has left the stack some frames before.
            if (IsMenuOpenOnTop(*pMenus, CMenuLocal::kMenuIndex) && ++nLocalFrames == 2)
                if (const CMenuLocal* pLocal = CMenuLocal::Get())
                {
                    // The player's pointer onto the new game's entry (the only one without a camp save).
                    const CEIHM_Button::SRect r = pLocal->GetEntry(CMenuLocal::e_Entry_NewGame)->GetRect();
                    CGameMenu::SetCursorPosition(r.fX + r.fWidth * 0.5f, r.fY + r.fHeight * 0.5f);
                }
            if (IsMenuOpenOnTop(*pMenus, CMenuLocal::kMenuIndex) && nLocalFrames >= 8)
            {
                Picture("LocalScreen.png", &localFrame);
                Press(); // no camp save: the new game, without a question
            }
            break;
        case 2:
            if (IsMenuOpenOnTop(*pMenus, CMenuCoopChoosePlayer::kMenuIndex) && ++nSlotFrames == 2)
                if (const CMenuCoopChoosePlayer* pChoice = CMenuCoopChoosePlayer::Get())
                {
                    // The player's pointer onto slot 0.
                    const CEIHM_Button::SRect r = pChoice->GetSlotButton(0)->GetRect();
                    CGameMenu::SetCursorPosition(r.fX + r.fWidth * 0.5f, r.fY + r.fHeight * 0.5f);
                }
            // The picture once the camp's start has faded in from black behind the choice.
            if (IsMenuOpenOnTop(*pMenus, CMenuCoopChoosePlayer::kMenuIndex) && nSlotFrames >= 8 &&
                game.IsLevelStartFadeDone() && !game.IsFading())
            {
                nLevelKindAtSlots = game.GetLevelKind();
                for (int32_t nSlot = 0; nSlot < 2; ++nSlot)
                    abSlotsUsed[nSlot] = CSaveXMLManagerPC::Get().IsSlotUsed(nSlot);
                nPlayersAtSlots = CGameSession::Get() ? CGameSession::Get()->GetPlayerCount() : -1;
                Picture("SlotChoice.png", &slotFrame);
                // The slots are slot buttons of the screen's first matrix: windows of the panel texture, the
                // one under the pointer lit; their labels at most 500 - 165 wide.
                if (const CMenuCoopChoosePlayer* pChoice = CMenuCoopChoosePlayer::Get())
                {
                    SSpriteRecord window;
                    EXPECT_TRUE(pChoice->GetSlotButton(0)->GetWindow(&window));
                    EXPECT_EQ(uint32_t(window.m_nResourceId), CButtonCoopChoosePlayer::kPanelLit);
                    EXPECT_TRUE(pChoice->GetSlotButton(1)->GetWindow(&window));
                    EXPECT_EQ(uint32_t(window.m_nResourceId), CButtonCoopChoosePlayer::kPanelNormal);
                    EXPECT_EQ(pChoice->GetMatrix(CMenuCoopChoosePlayer::kSlotMatrix)->GetButton(1, 0),
                              pChoice->GetSlotButton(1));
                    EXPECT_FLOAT_EQ(pChoice->GetSlotButton(1)->GetCaption(e_ButtonState_Normal).fMaxWidth, 335.0f);
                }
                Press(); // slot 0
            }
            break;
        default:
            if (!bSpawned && CGameSession::Get() && CGameSession::Get()->GetPlayer(0))
            {
                bSpawned = true;
                bHudAtSpawn = CGameSession::Get()->GetPlayer(0)->IsHudShown();
                // No tutorial page covers the HUD's pictures; the quest system's is seen later (it lets
                // the join hints show).
                for (int32_t nTutorial = 0; nTutorial < e_Tutorial_Count; ++nTutorial)
                    if (nTutorial != e_Tutorial_Quests)
                        CGameSession::Get()->GetPlayer(0)->SendGameplayMessage(
                            CPersoComponent_Tutorials::kMessageSetSeen, &nTutorial, int32_t(sizeof(nTutorial)));
            }
            // The first visit's tutorial page is acknowledged: the HUD shows under no screen.
            if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex && CMenuTutorial::Get())
            {
                CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
                nFramesAfterFade = 0;
            }
            // The start's black hold over, its 2 s fade from black has run out: the player 2.5 s in the camp.
            if (!bSpawned || !game.IsLevelStartFadeDone())
                break;
            ++nFramesAfterFade;
            if (CPersonnage* pPlayer = CGameSession::Get()->GetPlayer(0); pPlayer && nFramesAfterFade == 75)
            {
                Picture("Camp.png", &campFrame);
                if (const CMenu_HUD* pHud = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex))
                    campView = pHud->GetView();
                // The feed's, the quick item's, the quest screens' sounds and the buttons' highlight are in the
                // language bank.
                for (const uint32_t nSound : {347u, 348u, 349u, 350u, 351u, 352u, 509u, 693u, 694u, 695u, 696u, 697u, 774u})
                    if (!CResourceBank::Find(nSound))
                        missingSounds.push_back(nSound);
                nQuickBefore = pPlayer->GetQuickItem();
                const CGameDataXML* pData = CGameDataXML::Get();
                nMedkit = pData ? pData->FindObjectIndexByName("ID_MEDKIT") : -1;
                nFlashlight = pData ? pData->FindObjectIndexByName("ID_TOOL_FLASHLIGHT") : -1;
                if (nMedkit >= 0 && pPlayer->GetInventory() &&
                    pPlayer->GetInventory()->GetInventory().Add(MakeItemStack(nMedkit, 2), false) >= 0)
                    nMedkitAt = nFrame;
            }
            // The medkit listed, the next-item key is pressed for a frame; its name shows under the strip.
            if (nMedkitAt >= 0 && nQuickPressAt < 0 && nFrame == nMedkitAt + 5)
            {
                input.m_backend.Key(kQuickNextScan, true);
                nQuickPressAt = nFrame;
            }
            if (nQuickPressAt >= 0 && nFrame == nQuickPressAt + 1)
                input.m_backend.Key(kQuickNextScan, false);
            if (nQuickPressAt >= 0 && nFrame == nQuickPressAt + 15)
            {
                if (CPersonnage* pPlayer = CGameSession::Get()->GetPlayer(0))
                    nQuickAfter = pPlayer->GetQuickItem();
                Picture("CampQuickItem.png", &quickFrame);
                // The HUD's status elements: a potion drunk (its buff), the hunger down to 60 % (its gauge
                // shows the change) and the quest system's tutorial seen (the free pads' join hints).
                const CGameDataXML* pData = CGameDataXML::Get();
                const int32_t nPotion = pData ? pData->FindObjectIndexByName("ID_POTION") : -1;
                if (CPersonnage* pPlayer = CGameSession::Get()->GetPlayer(0); pPlayer && nPotion >= 0)
                {
                    uint8_t aOffer[8] = {}; // {item in, accepted byte out}
                    std::memcpy(aOffer, &nPotion, sizeof(nPotion));
                    pPlayer->SendGameplayMessage(CPersoComponent_Potion::kMessageStart, aOffer, int32_t(sizeof(aOffer)));
                    bPotionStarted = aOffer[4] != 0;
                    SJaugeAdd hunger{e_Jauge_Hunger, -0.4f};
                    pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageAdd, &hunger, int32_t(sizeof(hunger)));
                    // The thirst down to a fifth: past its warning and its critical edge in one step.
                    SJaugeAdd thirst{e_Jauge_Thirst, -0.8f};
                    pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageAdd, &thirst, int32_t(sizeof(thirst)));
                    // A rifle in hands with 30 bullets beside it.
                    const int32_t nRifle = pData->FindObjectIndexByName("ID_RIFLE");
                    const int32_t nBullets = pData->FindObjectIndexByName("ID_BULLETS");
                    SInventory* pBag = pPlayer->GetInventory() ? &pPlayer->GetInventory()->GetInventory() : nullptr;
                    const int32_t nRifleAt = pBag && nRifle >= 0 ? pBag->Add(MakeItemStack(nRifle, 1), false) : -1;
                    const int32_t nBulletsAt = pBag && nBullets >= 0 ? pBag->Add(MakeItemStack(nBullets, 30), false) : -1;
                    if (nRifleAt >= 0 && nBulletsAt >= 0)
                    {
                        pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_01, nRifleAt);
                        pPlayer->GetEquipment().SetSlotItem(e_Slot_Ammo_01, nBulletsAt);
                    }
                    int32_t nTutorial = e_Tutorial_Quests;
                    pPlayer->SendGameplayMessage(CPersoComponent_Tutorials::kMessageSetSeen, &nTutorial,
                                                 int32_t(sizeof(nTutorial)));
                }
                nStatusAt = nFrame;
            }
            // The gauges' sounds, played by the game's sound manager from the language bank.
            if (nStatusAt >= 0 && nFrame > nStatusAt && nFrame <= nStatusAt + 40)
                for (int32_t n = 0; n < 2; ++n)
                    abGaugeSounds[n] = abGaugeSounds[n] || IsSoundStarted(CMenu_HUD::kSoundGaugeWarning + n);
            // The join hints beat (0.5 + 0.5 cos 6t): the brightest of their frames under pad 2's hint.
            if (nStatusAt >= 0 && nFrame > nStatusAt && nFrame <= nStatusAt + 40)
                if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                {
                    const std::vector<uint32_t> image = pDisplay->m_pSwapChain->GetFrameImage();
                    if (image.size() == size_t(kDoorWidth) * kDoorHeight)
                        fJoinHintBest = std::max(fJoinHintBest, DoorBrightness(image, 50.0f, 830.0f, 200.0f, 30.0f));
                }
            if (nStatusAt >= 0 && nFrame == nStatusAt + 40)
            {
                if (const CMenu_HUD* pHud = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex))
                    statusView = pHud->GetView();
                if (CPersonnage* pPlayer = CGameSession::Get()->GetPlayer(0))
                    pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageGet, afGauges, int32_t(sizeof(afGauges)));
                Picture("CampHudStatus.png", &statusFrame);
                game.RequestQuit();
            }
            if (nFramesAfterFade > 200)
                game.RequestQuit();
            break;
        }
    });
    const int nResult = run.Play();
    run.Restore();
    // The front door's screens beside the test binary, for whoever looks at them.
    KeepRunPictures(root, keep, {"StartScreen.png", "LocalScreen.png", "SlotChoice.png"});
    preamble.Restore();
    CGameMenu::SetActiveController(nController);
    ASSERT_EQ(nResult, 0);
    EXPECT_GE(nStep, 3) << "stopped at step " << nStep;
    EXPECT_EQ(nLevelKindAtSlots, 1) << "the slot choice asks in the camp";
    EXPECT_EQ(nPlayersAtSlots, 0) << "no player before the choice";
    // Behind the title: one local player, in the frame, facing the camera's eye (his instance's forward row).
    EXPECT_EQ(nTitlePlayers, 1) << "the menu level's first player";
    EXPECT_GT(aTitleFeet[0], 0.0f);
    EXPECT_LT(aTitleFeet[0], 1000.0f);
    EXPECT_GT(aTitleFeet[1], 0.0f);
    EXPECT_LT(aTitleFeet[1], 1000.0f);
    EXPECT_NEAR(afTitleOrientation[6], afTitleFacing[0], 0.01f);
    EXPECT_NEAR(afTitleOrientation[7], 0.0f, 0.01f);
    EXPECT_NEAR(afTitleOrientation[8], afTitleFacing[1], 0.01f);
    EXPECT_NEAR(afTitleOrientation[4], 1.0f, 0.01f) << "upright";
    EXPECT_TRUE(bSpawned) << "the first player spawns with slot 0";
    EXPECT_EQ(pictures.size(), 6u) << "a picture of each screen";
    for (const std::string& name : pictures)
    {
        EXPECT_GT(fs::file_size(root / "Bin" / name), 0u) << name;
    }
    // The entries: the first entry's lit box is brighter than the dark world right of the entries.
    ASSERT_EQ(startFrame.size(), size_t(kDoorWidth) * kDoorHeight);
    const double fEntry = DoorBrightness(startFrame, 300.0f, 350.0f, 200.0f, 60.0f);
    const double fBeside = DoorBrightness(startFrame, 800.0f, 350.0f, 200.0f, 60.0f);
    EXPECT_GT(fEntry, fBeside + 2.0) << "entry " << fEntry << ", beside " << fBeside;
    // Every entry's icon stands left of its box: the quit entry's (the last) as well; the local screen's
    // new-game entry (at (150, 620) without a camp save) too.
    const double fQuitIcon = DoorBrightness(startFrame, 100.0f, 855.0f, 70.0f, 70.0f);
    EXPECT_GT(fQuitIcon, fBeside + 2.0) << "quit icon " << fQuitIcon << ", beside " << fBeside;
    // The title logo: its gold band (the upper region of 0x1038F) at (572, 80), lettered in dark blocks.
    const SMeanColour logo = DoorColour(startFrame, 590.0f, 88.0f, 340.0f, 34.0f);
    EXPECT_GT(logo.r, logo.b + 60.0) << "logo " << logo.r << " " << logo.g << " " << logo.b;
    // The slot choice's lit first slot (its window of the lit panel texture) stands out of the dark world
    // beside the panel.
    ASSERT_EQ(slotFrame.size(), size_t(kDoorWidth) * kDoorHeight);
    const double fSlot = DoorBrightness(slotFrame, 700.0f, 360.0f, 400.0f, 70.0f);
    const double fBesidePanel = DoorBrightness(slotFrame, 150.0f, 360.0f, 400.0f, 70.0f);
    EXPECT_GT(fSlot, fBesidePanel + 20.0) << "slot " << fSlot << ", beside " << fBesidePanel;
    // The slot choice finds the sample's character in slot 1 and none in slot 0.
    EXPECT_FALSE(abSlotsUsed[0]);
    EXPECT_TRUE(abSlotsUsed[1]) << "the sample's character in slot 1";
    EXPECT_TRUE(missingSounds.empty()) << ::testing::PrintToString(missingSounds);
    // The closed start screen is gone from the local screen's frame: where its last two entries stood
    // (the local screen has none there) the frame is as dark as the world beside them.
    ASSERT_EQ(localFrame.size(), size_t(kDoorWidth) * kDoorHeight);
    const double fClosedEntries = DoorBrightness(localFrame, 185.0f, 760.0f, 355.0f, 160.0f);
    const double fBesideEntries = DoorBrightness(localFrame, 800.0f, 760.0f, 355.0f, 160.0f);
    EXPECT_LT(fClosedEntries, fBesideEntries + 8.0) << "closed entries " << fClosedEntries << ", beside " << fBesideEntries;
    const double fNewGameIcon = DoorBrightness(localFrame, 75.0f, 625.0f, 70.0f, 70.0f);
    EXPECT_GT(fNewGameIcon, fBesideEntries + 2.0) << "new game icon " << fNewGameIcon << ", beside " << fBesideEntries;
    // The HUD in the camp: the portrait at the life bar's start (48 units square about (130, 73)) shows the
    // player, his face above his blue shirt; the quick-inventory strip's current entry (the flashlight's
    // yellow icon) at (236, 961).
    ASSERT_EQ(campFrame.size(), size_t(kDoorWidth) * kDoorHeight);
    const SMeanColour head = DoorColour(campFrame, 110.0f, 50.0f, 40.0f, 24.0f); // his face on the warm ground
    EXPECT_GT(head.r, head.b + 40.0) << "head " << head.r << " " << head.g << " " << head.b;
    const SMeanColour shirt = DoorColour(campFrame, 110.0f, 80.0f, 40.0f, 18.0f);
    EXPECT_GT(shirt.b, shirt.r + 40.0) << "shirt " << shirt.r << " " << shirt.g << " " << shirt.b;
    const double fStrip = DoorBrightness(campFrame, 206.0f, 931.0f, 60.0f, 60.0f);
    const double fBelowStrip = DoorBrightness(campFrame, 600.0f, 931.0f, 60.0f, 60.0f);
    const SMeanColour strip = DoorColour(campFrame, 206.0f, 931.0f, 60.0f, 60.0f);
    EXPECT_GT(strip.g, strip.b + 60.0) << "strip " << strip.r << " " << strip.g << " " << strip.b;
    EXPECT_GT(fStrip, fBelowStrip + 50.0) << "strip " << fStrip << ", beside " << fBelowStrip;
    // The next-item key moved the selection from the flashlight to the medkit, whose name now shows under
    // the strip (47 below its middle), where the camp's frame had none.
    ASSERT_GE(nFlashlight, 0);
    ASSERT_GE(nMedkit, 0);
    EXPECT_EQ(nQuickBefore, nFlashlight) << "the starting kit's flashlight is the first quick item";
    EXPECT_EQ(nQuickAfter, nMedkit) << "the next-item key selects the medkit";
    ASSERT_EQ(quickFrame.size(), size_t(kDoorWidth) * kDoorHeight);
    const double fNameBefore = DoorBrightness(campFrame, 176.0f, 990.0f, 120.0f, 40.0f);
    const double fNameAfter = DoorBrightness(quickFrame, 176.0f, 990.0f, 120.0f, 40.0f);
    EXPECT_GT(fNameAfter, fNameBefore + 10.0) << "the item's name: before " << fNameBefore << ", after " << fNameAfter;
    const double fQuickStrip = DoorBrightness(quickFrame, 206.0f, 931.0f, 60.0f, 60.0f);
    EXPECT_GT(fQuickStrip, 200.0) << "strip " << fQuickStrip;
    // The HUD's status: the potion's buff (the plain white icon, 60 wide) at (490, 55), where the quick
    // item's frame had nothing, and the join hint of pad 2 at (50, 830) brighter than the camp's frame there.
    EXPECT_TRUE(bPotionStarted);
    ASSERT_EQ(statusFrame.size(), size_t(kDoorWidth) * kDoorHeight);
    const double fBuffBefore = DoorBrightness(quickFrame, 466.0f, 31.0f, 48.0f, 48.0f);
    const double fBuff = DoorBrightness(statusFrame, 466.0f, 31.0f, 48.0f, 48.0f);
    EXPECT_GT(fBuff, 200.0) << "buff " << fBuff;
    EXPECT_GT(fBuff, fBuffBefore + 50.0) << "buff " << fBuff << ", before " << fBuffBefore;
    // What the HUD read of the player: the rifle's rounds (none loaded, 30 in reserve), the potion, the
    // gauges (the hunger 0.4 lower than its drain had left it).
    EXPECT_GE(statusView.nWeaponIcon, 0);
    EXPECT_EQ(statusView.nLoaded, 0);
    EXPECT_EQ(statusView.nReserve, 30);
    EXPECT_EQ(statusView.nBuffCount, 1);
    EXPECT_TRUE(statusView.aBuffs[0].bActive);
    EXPECT_LT(afGauges[e_Jauge_Hunger], 0.65f);
    EXPECT_NEAR(statusView.afGauges[0], afGauges[e_Jauge_Hunger], 0.01f);
    EXPECT_NEAR(statusView.afGauges[1], afGauges[e_Jauge_Thirst], 0.01f);
    // The sample's gauges turn critical at a quarter: a fresh player's stand above the warning zone; the
    // thirst at a fifth crossed both edges, and both sounds played.
    EXPECT_FLOAT_EQ(statusView.fGaugeWarning, 0.25f);
    EXPECT_FALSE(bHudAtSpawn) << "no HUD while the start places the player";
    EXPECT_TRUE(campView.bShown) << "the HUD shows the player in the camp";
    for (int32_t n = 0; n < 2; ++n)
        EXPECT_GE(campView.afGauges[n], campView.fGaugeWarning + 0.25f) << n;
    EXPECT_LE(afGauges[e_Jauge_Thirst], 0.25f);
    EXPECT_TRUE(abGaugeSounds[0]) << "the warning";
    EXPECT_TRUE(abGaugeSounds[1]) << "the critical alarm";
    const double fHintBefore = DoorBrightness(campFrame, 50.0f, 830.0f, 200.0f, 30.0f);
    EXPECT_GT(fJoinHintBest, fHintBefore + 8.0) << "join hint " << fJoinHintBest << ", before " << fHintBefore;
    // The log tells the steps in order.
    const std::string log = ReadFileText((root / "Bin" / "Log.txt").string());
    size_t at = 0;
    for (const char* pStep : {"open CMenuStartGame", "Start game screen: entry 0", "open CMenuLocal",
                              "Local game screen: entry 1", "Creating session", "open CMenuCoopChoosePlayer",
                              "Slot choice: player 0 takes slot 0"})
    {
        const size_t next = log.find(pStep, at);
        EXPECT_NE(next, std::string::npos) << pStep;
        if (next != std::string::npos)
            at = next;
    }
}

TEST(FrontDoorRun, PressStartThenTheEarlyAccessNoticeLeadToTheStartScreen)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kDoorWidth, kDoorHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 2000});
    const int32_t nController = CGameMenu::GetActiveController();
    // An account of the early-access period: bought before the first date, the server's clock before the
    // second.
    const int64_t nNow = int64_t(std::time(nullptr));
    SFrontDoorStart start;
    start.nNoticeBoughtBefore = nNow + 86400;
    start.nNoticeUntil = nNow + 86400;
    const SFrontDoorStart previousStart = SetFrontDoorStart(start);
    s_fSteadySeconds = 1000.0;
    const FSystemTimeSource previousClock = SetSystemTimeSource(&SteppedSteadySeconds);
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "-framepng", "LastFrame.png", "-pressstart"};
    CSteppedTimeSource clock(kFrameSeconds);
    // The steps: 0 the press-start screen, 1 the notice, 2 the start screen.
    int32_t nStep = 0;
    int64_t nReleaseAt = -1, nNextPressAt = -1;
    int nHeldScan = 0;
    bool bKeysLinked = false;
    int32_t nFirstTop = -1;            // the top screen on the first frame
    bool bNoticeButtonAtOpen = true;   // the notice's button before 1.5 s
    bool bPressedEarly = false;        // a press before the button came
    bool bNoticeStayedAfterEarly = false;
    bool bPressStartLeftStack = false, bNoticeLeftStack = false;
    int32_t nFirstController = -2;
    std::vector<std::string> pictures;
    std::vector<uint32_t> pressFrame, noticeFrame;
    const auto Picture = [&](const char* szName, std::vector<uint32_t>* pImage) {
        const CDisplay* pDisplay = GetDisplay();
        if (pDisplay && pDisplay->SaveLastFramePng((root / "Bin" / szName).string().c_str()))
            pictures.push_back(szName);
        if (pImage && pDisplay && pDisplay->m_pSwapChain)
            *pImage = pDisplay->m_pSwapChain->GetFrameImage();
    };
    startup.onFrame = [&](CMainGame& game) {
        const int64_t nFrame = int64_t(game.GetFrameCount());
        s_fSteadySeconds += kFrameSeconds;
        CEIHM_MenuList* pMenus = GetMenuList();
        if (nFrame == 1)
        {
            game.SetFrameTimeSource(&clock);
            if (pMenus)
                nFirstTop = pMenus->GetTopMenu();
        }
        // The keys are linked once the menu level's first player has started: his start applies the controls.
        const CGameSession* pSession = CGameSession::Get();
        if (!bKeysLinked && pSession && pSession->GetStartState() == CGameSession::e_StartStarted)
        {
            LinkGoalsToKeys(
                {{CGameMenu::kGoalPause, kStartScan}, {CMenuWarningEarlyAccess::kButtonShortcut, kNoticeScan}});
            bKeysLinked = true;
            nNextPressAt = nFrame + 10; // a freshly linked key is inhibited for 0.1 s
        }
        preamble.Step(game);
        if (nFrame == nReleaseAt)
        {
            input.m_backend.Key(nHeldScan, false);
            nNextPressAt = nFrame + 6;
        }
        if (!pMenus || !bKeysLinked || nFrame < nNextPressAt || nReleaseAt >= nFrame)
            return;
        const auto Press = [&](int nScan) {
            input.m_backend.Key(nScan, true);
            nHeldScan = nScan;
            nReleaseAt = nFrame + 1;
        };
        CMenuWarningEarlyAccess* pNotice = CMenuWarningEarlyAccess::Get();
        switch (nStep)
        {
        case 0:
            if (IsMenuOpenOnTop(*pMenus, CMenuPressStart::kMenuIndex))
            {
                Picture("PressStart.png", &pressFrame);
                Press(kStartScan);
                nStep = 1;
            }
            break;
        case 1:
            if (IsMenuOpenOnTop(*pMenus, CMenuWarningEarlyAccess::kMenuIndex) && pNotice)
            {
                if (!bPressedEarly)
                {
                    bPressStartLeftStack = !pMenus->IsMenuInStack(CMenuPressStart::kMenuIndex);
                    if (const CMenuPressStart* pPress = CMenuPressStart::Get())
                        nFirstController = pPress->GetStartController();
                    bNoticeButtonAtOpen = pNotice->IsButtonShown();
                    bPressedEarly = true;
                    Press(kNoticeScan); // too early: no button yet
                }
                else if (pNotice->IsButtonShown())
                {
                    bNoticeStayedAfterEarly = true;
                    Picture("EarlyAccessNotice.png", &noticeFrame);
                    Press(kNoticeScan);
                    nStep = 2;
                }
            }
            break;
        case 2:
            if (IsMenuOpenOnTop(*pMenus, CMenuStartGame::kMenuIndex))
            {
                bNoticeLeftStack = !pMenus->IsMenuInStack(CMenuWarningEarlyAccess::kMenuIndex);
                Picture("StartScreen.png", nullptr);
                nStep = 3;
                game.RequestQuit();
            }
            break;
        default: break;
        }
    };
    const int nResult = run.Play();
    run.Restore();
    SetSystemTimeSource(previousClock);
    SetFrontDoorStart(previousStart);
    preamble.Restore();
    CGameMenu::SetActiveController(nController);
    ASSERT_EQ(nResult, 0);
    EXPECT_EQ(nFirstTop, CMenuPressStart::kMenuIndex) << "the start opens the press-start screen";
    EXPECT_EQ(nStep, 3) << "stopped at step " << nStep;
    EXPECT_EQ(nFirstController, 0) << "the first player's controller pressed start";
    EXPECT_TRUE(bPressStartLeftStack);
    EXPECT_FALSE(bNoticeButtonAtOpen) << "the notice's button waits 1.5 s";
    EXPECT_TRUE(bNoticeStayedAfterEarly) << "a press before the button leaves the notice open";
    EXPECT_TRUE(bNoticeLeftStack);
    EXPECT_EQ(pictures.size(), 3u) << "a picture of each screen";
    for (const std::string& name : pictures)
    {
        EXPECT_GT(fs::file_size(root / "Bin" / name), 0u) << name;
    }
    // The press-start line, centred on (925, 603), over the dark title view; the notice's background (the
    // credits' sprite from the top left corner), which the title screens do not draw.
    ASSERT_EQ(pressFrame.size(), size_t(kDoorWidth) * kDoorHeight);
    ASSERT_EQ(noticeFrame.size(), pressFrame.size());
    const double fPressText = DoorBrightness(pressFrame, 725.0f, 578.0f, 400.0f, 50.0f);
    const double fPressBeside = DoorBrightness(pressFrame, 100.0f, 578.0f, 400.0f, 50.0f);
    EXPECT_GT(fPressText, fPressBeside + 8.0) << "press-start line " << fPressText << ", beside " << fPressBeside;
    const double fNoticeCorner = DoorBrightness(noticeFrame, 0.0f, 0.0f, 150.0f, 90.0f);
    const double fPressCorner = DoorBrightness(pressFrame, 0.0f, 0.0f, 150.0f, 90.0f);
    EXPECT_GT(fNoticeCorner, fPressCorner + 50.0) << "notice " << fNoticeCorner << ", title " << fPressCorner;
    // The log tells the steps in order.
    const std::string log = ReadFileText((root / "Bin" / "Log.txt").string());
    size_t at = 0;
    for (const char* pStep : {"open CMenuPressStart", "Press start: controller 0", "Early-access notice",
                              "open CMenuWarningEarlyAccess", "open CMenuStartGame"})
    {
        const size_t next = log.find(pStep, at);
        EXPECT_NE(next, std::string::npos) << pStep;
        if (next != std::string::npos)
            at = next;
    }
}
