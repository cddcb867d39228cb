/*
 * Connects the front door's screens to the main game, the save layer, the session, the accounts
 * and the input. InstallFrontDoorHooks fills one table of function pointers and hands it over;
 * from then on the screens act through those functions, which fetch the game, session or save
 * manager at the time of the call. The start choices in s_Start decide between the press-start
 * screen, the early-access notice and the start-game screen, so they have to be set before the
 * first screen is chosen.
 */
#include "app/menus/FrontDoorHooks.h"

#include <cmath>

#include "app/MainGame.h"
#include "app/session/PlayerControls.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/ClickableList.h"
#include "game/levels/level/RaidInfo.h"
#include "net/session/NetworkSessions.h"
#include "net/connection/NetworkTime.h"
#include "online/account/AccountManager.h"
#include "online/stats/StatsSteam.h"
#include "game/player/character/Personnage.h"
#include "online/account/SaveXMLManager.h"
#include "platform/process/ProcessPC.h"
#include "platform/steam/SteamPC.h"
#include "ui/frontend/title/FrontDoorShell.h"
#include "game/entities/session/MenuIds.h"

namespace
{
constexpr uint32_t kFrontDoorBusyFlag = 8u; // the screens wait for the save layer
constexpr float kLocalGameFadeSeconds = 0.5f;
constexpr int32_t kLocalSessionKind = 4;
constexpr int kStartGoal = 16; // the press-start screen's start press
constexpr int32_t kTitleCameraSlot = 0;
constexpr int32_t kTitleCameraTargetMode = 1; // the camera aims at a point

SFrontDoorStart s_Start; // main thread

void Quit()
{
    // Waits first, so the process does not end while a frame is being rendered; the message has to
    // go out before CloseLog.
    CMainGame* pGame = GetMainGame();
    if (pGame)
        pGame->WaitRenderFrame();
    LogPrintf("Quit from the start screen: exit code 0\n");
    CloseLog(); // the log is the one thing written: no settings, no service shut down
    PlatformExitNow(0);
}

// The title view: the main camera held at the eye and aimed at the target, and every local player of the
// session turned towards the eye (on the ground plane), so the characters pose behind the title menus.
// pTarget must outlive the view: the camera keeps the pointer.
void HoldTitleView(const float* pEye, const float* pTarget)
{
    if (!pEye || !pTarget)
        return;
    CKelvarCamera::SetMode(kTitleCameraSlot, kTitleCameraTargetMode);
    CKelvarCamera::SetFixeMotion(kTitleCameraSlot, pEye);
    CKelvarCamera::SetTargetMode(kTitleCameraSlot, pTarget, 0.0f);
    const CGameSession* pSession = CGameSession::Get();
    if (!pSession)
        return;
    for (int32_t n = 0; n < pSession->GetLocalPlayerCount(); ++n)
    {
        CPersonnage* pPlayer = pSession->GetPlayer(n);
        if (!pPlayer)
            continue;
        float aAt[3] = {};
        pPlayer->GetPosition(aAt);
        // Height is left out so that nobody tilts towards the eye. With the eye at (3, 2, 4) and a
        // player at the origin the vector is (3, 0, 4), its length 5 and the direction (0.6, 0,
        // 0.8).
        float aToEye[3] = {pEye[0] - aAt[0], 0.0f, pEye[2] - aAt[2]};
        const float fLength = std::sqrt(aToEye[0] * aToEye[0] + aToEye[2] * aToEye[2]);
        // A player straight below or above the eye has length 0; the test keeps the division from
        // producing NaN, and the zero vector is passed on as it is.
        if (fLength > 0.0f)
        {
            aToEye[0] /= fLength;
            aToEye[2] /= fLength;
        }
        pPlayer->SetDirection(aToEye);
    }
}

bool StartLocalGame()
{
    CMainGame* pGame = GetMainGame();
    if (!pGame)
        return false;
    // The save names are reset before the session is created, and this stays done even if
    // CreateSession fails. In that case the current level is not left and the state does not
    // change, so the caller can stay on its screen.
    CSaveXMLManagerPC::Get().ResetSaveFileNames();
    if (!pGame->CreateSession(int32_t(GetDefaultQuestId()), -1, kLocalSessionKind))
        return false;
    pGame->LeaveLevel(kLocalGameFadeSeconds, CRaidInfo::Get().GetCurrentRaidId(), true);
    pGame->SetState(IMainGameValues::e_StatePlay);
    return true;
}
} // namespace

SFrontDoorStart SetFrontDoorStart(const SFrontDoorStart& start)
{
    const SFrontDoorStart previous = s_Start;
    s_Start = start;
    return previous;
}

// Hands out the live object, not a copy: a reference kept by a caller shows the values of a later
// SetFrontDoorStart.
const SFrontDoorStart& GetFrontDoorStart()
{
    return s_Start;
}

bool IsEarlyAccessNoticeDue(const SFrontDoorStart& start, int64_t nFirstPurchase, int64_t nServerTime)
{
    // Both limits are exclusive, and a limit of 0 or less switches the notice off. With limits
    // 1000 and 2000, a purchase at 999 and a server time of 1999 give true; a purchase at 1000 or
    // a time of 2000 gives false. A purchase time of 0 counts as early.
    return start.nNoticeBoughtBefore > 0 && start.nNoticeUntil > 0 && nFirstPurchase < start.nNoticeBoughtBefore &&
           nServerTime < start.nNoticeUntil;
}

int32_t ChooseTitleMenu()
{
    // Purchase and server time are read afresh on each call, so the answer can change from the
    // notice to the start-game screen once nNoticeUntil has passed.
    const int64_t nPurchase = SteamEarliestPurchaseTime();
    const int64_t nNow = GetServerTime();
    const bool bDue = IsEarlyAccessNoticeDue(s_Start, nPurchase, nNow);
    if (bDue)
        LogPrintf("Early-access notice: first purchase %lld, server time %lld\n", static_cast<long long>(nPurchase),
                  static_cast<long long>(nNow));
    return bDue ? kMenuWarningEarlyAccess : kMenuStartGame;
}

int32_t ChooseFirstFrontDoorMenu()
{
    // With the press-start screen in front the notice is not tested yet; the title choice is then
    // left to pfnTitleMenu, which runs the same ChooseTitleMenu.
    return s_Start.bPressStart ? kMenuPressStart : ChooseTitleMenu();
}

void InstallFrontDoorHooks()
{
    SFrontDoorShell shell;
    shell.pfnCanSave = [] { return CSaveXMLManagerPC::Get().CanSave(); };
    shell.pfnSetBusy = [](bool bBusy) {
        if (CMainGame* pGame = GetMainGame())
        {
            if (bBusy)
                pGame->SetBusyFlags(kFrontDoorBusyFlag);
            else
                pGame->ClearBusyFlags(kFrontDoorBusyFlag);
        }
    };
    shell.pfnAskConfirmation = [](int32_t nTextId, void (*pfnAnswer)(int32_t)) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPage(nTextId, pfnAnswer);
    };
    shell.pfnSetLocalGame = [](int32_t nLocal) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetLocalGame(nLocal);
    };
    shell.pfnFadeToBlack = [](float fSeconds) {
        if (CMainGame* pGame = GetMainGame())
            pGame->FadeToColor(fSeconds, 0x000000u);
    };
    shell.pfnSetCampRaidLevel = [] {
        SGameLevels& levels = GetGameLevels();
        levels.SetRaidLevel(levels.m_nCampLevel);
    };
    shell.pfnQuit = &Quit;
    shell.pfnHoldTitleView = &HoldTitleView;
    shell.pfnCheckCampSave = [] {
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        saves.ResetSaveFileNames();
        saves.CheckBaseExists();
    };
    shell.pfnHasCampSave = [] { return CSaveXMLManagerPC::Get().BaseExists(); };
    // Slot -1 stands for the camp's save here; pfnDeleteCharacterSave passes a character slot to
    // the same function.
    shell.pfnDeleteCampSave = [] {
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        saves.ResetSaveFileNames();
        saves.DeleteSave(-1);
    };
    shell.pfnSetNewGame = [](bool bNew) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetNewGame(bNew);
    };
    shell.pfnStartLocalGame = &StartLocalGame;
    shell.pfnIsFirstPlayerOnPad = [] {
        const CGameSession* pSession = CGameSession::Get();
        const CPersonnage* pFirst = pSession ? pSession->GetPlayer(0) : nullptr;
        return pFirst && !pFirst->IsKeyboardMouseMode();
    };
    shell.pfnIsSlotPlayed = [](int32_t nSlot) {
        const CGameSession* pSession = CGameSession::Get();
        return pSession && pSession->IsSlotChosen(nSlot, -1);
    };
    // The rescan has to run before the slot is asked about. A screen that lists several slots can
    // request it for the first and pass false for the rest.
    shell.pfnHasCharacterSave = [](int32_t nSlot, bool bRescan) {
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        if (bRescan)
            saves.ScanCharacterSlots();
        return saves.IsSlotUsed(nSlot);
    };
    shell.pfnDeleteCharacterSave = [](int32_t nSlot) { CSaveXMLManagerPC::Get().DeleteSave(nSlot); };
    shell.pfnSetState = [](int32_t nState) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(nState);
    };
    shell.pfnTakeSlot = [](int32_t nPlayer, int32_t nSlot) {
        CGameSession* pSession = CGameSession::Get();
        if (!pSession || !pSession->AddLocalPlayer(nPlayer, nSlot))
            LogPrintf("Front door: player %d could not take slot %d\n", nPlayer, nSlot);
    };
    shell.pfnSetJoiningMenu = [](bool bOpen) {
        if (CGameSession* pSession = CGameSession::Get())
            pSession->SetJoiningMenu(bOpen);
    };
    shell.pfnGetPlayerController = [](int32_t nPlayer) { return GetControls().GetPlayerController(nPlayer); };
    shell.pfnCheckStats = [] { CStatsSteam::Get().StartSession(); };
    // pController is written only when a press was found, so a caller's value survives a false
    // result; null is accepted.
    shell.pfnIsStartPressed = [](int32_t* pController) {
        const CPaddleManager* pPads = CPaddleManager::Get();
        int nPlayer = -1;
        if (!pPads || !pPads->IsJustPressedByAnyPlayer(kStartGoal, &nPlayer))
            return false;
        if (pController)
            *pController = nPlayer;
        return true;
    };
    // The chosen controller's account is moved to the front and the local player reset before the
    // last used save, the options and the menus are loaded; the loads have to follow, since they
    // are meant for the new first player.
    shell.pfnTakeFirstPlayer = [](int32_t nController) {
        CAccountManager::Get().MoveToFirst(nController);
        Network::CNetworkSessions::Get().ResetLocalPlayer();
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        saves.LoadLastUsed();
        saves.LoadOptions();
        saves.LoadMenus();
    };
    shell.pfnFadeFromBlack = [](float fSeconds) {
        if (CMainGame* pGame = GetMainGame())
            pGame->FadeFromColor(fSeconds, 0x000000u);
    };
    shell.pfnGetMainState = [] { return MainGameGetState(); };
    shell.pfnIsThaiLanguage = [] {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->GetLanguageIndex() == CMainGame::kLanguageThai;
    };
    shell.pfnSteadySeconds = [] { return GetSystemTimeSeconds(); };
    shell.pfnTitleMenu = &ChooseTitleMenu;
    // A negative camp selects the public names: -1 becomes (0, true), while camp 0 becomes (0,
    // false). The cast to unsigned is reached only by values of 0 and above.
    shell.pfnSetSaveNames = [](int32_t nCamp) {
        CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
        if (nCamp < 0)
            saves.SetSaveFileNames(0, true); // the public characters
        else
            saves.SetSaveFileNames(uint32_t(nCamp), false);
    };
    shell.pfnGetCharacterSaveName = [] { return CSaveXMLManagerPC::Get().GetCharacterBaseName(); };
    shell.pfnGetCharacterLevel = [](int32_t nSlot) { return CSaveXMLManagerPC::Get().GetCharacterLevel(nSlot); };
    shell.pfnCopyCharacterSave = [](const char* pDest, const char* pSource, int32_t nDestSlot, int32_t nSourceSlot) {
        return CSaveXMLManagerPC::Get().CopyCharacterSave(pDest, pSource, nDestSlot, nSourceSlot);
    };
    SetFrontDoorShell(shell);
}
