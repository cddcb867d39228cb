// The main game's values as the game layer reads them (game/entities/session/MainGameValues.h), answered from the
// process-wide main game object.
#include "app/menus/FrontDoorHooks.h"
#include "game/entities/session/MainGameValues.h"

#include "app/debug/CheatKeys.h"
#include "app/MainGame.h"
#include "app/session/GameOverShell.h"
#include "app/session/PlayerControls.h"
#include "online/account/LevelKinds.h"
#include "ui/camp/items/PlayerTooltipOwner.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/RaidInfo.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "ui/hud/HudRadialChat.h"
#include "ui/camp/pause/MenuBuilding.h"
#include "ui/camp/craft/MenuBuildingInfo.h"
#include "ui/camp/pause/MenuSpawnNpc.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/frontend/online/MenuConnectSession.h"
#include "ui/frontend/title/MenuError.h"
#include "net/object/NetworkLayer.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/MenuHud.h"
#include "ui/hud/MenuLevelMap.h"

namespace
{
constexpr int32_t kEveryPlayer = 255; // a quest session for the whole local party
constexpr int32_t kOptionByteStep = 0x08; // the followers' bit

// Keeps no copy of the main game's state: the queries fetch the object again on each call and
// answer false or 0 while there is none. The only data held here are the two debug-menu integers
// and the flag that says they are registered.
class CMainGameValues : public IMainGameValues
{
public:
    // A loaded level is not enough. While the game is still initialising this stays false, so for
    // one state of the game IsLevelRunning and IsLoading do not both answer true.
    bool IsLevelRunning() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->IsLevelLoaded() && !pGame->IsInitialising();
    }
    bool IsLoading() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->IsInitialising();
    }
    // Without a main game the answer is 0, which a caller cannot tell from a level kind numbered
    // 0.
    int32_t GetLevelKind() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetLevelKind() : 0;
    }
    bool IsClosing() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->IsClosing();
    }
    bool IsMenuInStack(int32_t nMenu) const override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        return pMenus && pMenus->IsMenuInStack(nMenu);
    }
    void ShowStartMenuError(uint32_t nTextId) override
    {
        // Logged before the lookup, so the text id leaves a trace even when there is no main game
        // to show the error.
        LogPrintf("%.3f Start Menu Error, textId %x\n", GetPerfTimeSeconds(), nTextId);
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuError(int32_t(nTextId), 1, 1);
    }
    bool IsNetworkDebugDisplay() const override { return GetDebugKeyState().bNetworkDebug; }
    bool IsDebugListing() const override { return m_nDebugListing != 0; }
    // The debug menu works on a 32-bit integer, but only its low byte is handed out: a value of
    // 0x108 would be read as 0x08.
    uint8_t GetOptionByte() const override { return uint8_t(m_nOptionByte & 0xFF); }
    // The switches go in the debug menu once; the menu keeps their addresses for the process.
    void RegisterDeveloperSwitches()
    {
        // A second call to InstallMainGameValues comes through here again; without this test both
        // toggles would be added to the menu twice.
        if (m_bSwitchesRegistered)
            return;
        m_bSwitchesRegistered = true;
        GetDebugMenu().AddToggle(&m_nDebugListing, kDebugListingMenuLabel, 1, false);
        GetDebugMenu().AddToggle(&m_nOptionByte, kOptionByteMenuLabel, kOptionByteStep, true);
    }
    int32_t GetState() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetState() : 0;
    }
    void SetState(int32_t nState) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(nState);
    }
    int32_t GetGameMode() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetGameMode() : 0;
    }
    bool IsSessionReady() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->IsSessionReady();
    }
    bool CheckStartMode() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->CheckStartMode();
    }
    bool IsDirectStart() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && pGame->IsDirectStart();
    }
    int32_t GetSessionState() const override
    {
        // The session plays once a level of play (not the menu level) runs.
        const CMainGame* pGame = GetMainGame();
        // The menu level also counts as a running level, so its kind has to be ruled out
        // separately. In the menu, during initialisation or without a game the result is 0.
        return pGame && IsLevelRunning() && pGame->GetLevelKind() != e_LevelKind_Menu ? kSessionStatePlay : 0;
    }
    // The first case that fits wins: chat wheel, level map, HUD page, then the plain push. The
    // three special cases need both the menu object and a player. An owner that is null or not a
    // CPersonnage gives a null player through the dynamic_cast, and the request then falls through
    // to the plain push, so the menu is still pushed but is tied to nobody.
    void OpenMenu(int32_t nMenu, CGameEntity* pOwner) override
    {
        CEIHM_MenuList* pMenus = GetMenuList();
        if (!pMenus)
            return;
        // The chat wheel is its player's: his pad drives the menus, the wheel sends for him.
        const CPersonnage* pPlayer = dynamic_cast<const CPersonnage*>(pOwner);
        CHUDRadialChat* pWheel = nMenu == CHUDRadialChat::kMenuIndex ? CHUDRadialChat::Get() : nullptr;
        if (pWheel && pPlayer)
        {
            // The pad and the player are set before the push, so the wheel already knows whom it
            // sends for when the stack takes it.
            CGameMenu::SetActiveController(pPlayer->GetPadIndex());
            pWheel->SetPlayer(pPlayer->GetOwner(), pPlayer->GetNetworkId());
            pMenus->PushMenu(nMenu, 1, 1);
            return;
        }
        // The level map follows the pad of the player that opened it, in its first mode.
        CMenuLevelMap* pMap = nMenu == CMenuLevelMap::kMenuIndex ? CMenuLevelMap::Get() : nullptr;
        if (pMap && pPlayer)
        {
            pMap->SetOpening(CMenuLevelMap::e_Mode_Map, pPlayer->GetPadIndex());
            pMenus->PushMenu(nMenu, 1, 1);
            return;
        }
        // A player's HUD shows that player.
        if (CMenu_HUD* pHud = CMenu_HUD::Get(nMenu); pHud && pPlayer)
        {
            // The const was added by the cast at the top of this method; the owner came in as a
            // mutable pointer, so removing it again for the HUD is well defined.
            pHud->SetPlayer(const_cast<CPersonnage*>(pPlayer));
            pMenus->PushMenu(nMenu, 0, 0);
            return;
        }
        // The other screens keep their owner once they come; the stack takes the page.
        pMenus->PushMenu(nMenu, 0, 0);
    }
    void ShowMessageScreen(uint32_t nTextId) override
    {
        LogPrintf("Message screen: text 0x%08X\n", static_cast<unsigned>(nTextId));
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowNotificationPage(static_cast<int32_t>(nTextId));
    }
    void OpenPauseMenu(int32_t nPad) override
    {
        LogPrintf("Pause menu opened by pad %d\n", nPad);
        // The pad becomes the active controller before the page opens, and it does so even when
        // there is no main game to open it.
        CGameMenu::SetActiveController(nPad);
        if (CMainGame* pGame = GetMainGame())
            pGame->OpenPauseMenu();
    }

private:
    int32_t m_nDebugListing = 0;
    int32_t m_nOptionByte = 0;
    bool m_bSwitchesRegistered = false;
};
// Static because its address is handed to the game layer and the addresses of two of its members
// to the debug menu; an object with a shorter life would leave them dangling.
CMainGameValues s_Values; // main thread
} // namespace

// Fills one table of callbacks per menu and hands each table over. The lambdas capture nothing and
// look up the main game when called, so those that need it do nothing, or answer false or 0, while
// there is none. The order inside matters: the pause table is filled first because later tables
// copy entries from it, and the connection table has to be complete before the error table copies
// from that.
void InstallMainGameValues()
{
    SetMainGameValues(&s_Values);
    s_Values.RegisterDeveloperSwitches();
    CMenuUpgrade::SShellHooks pause;
    pause.pfnReturnToPlay = [] {
        if (CMainGame* pGame = GetMainGame())
            pGame->ReturnToPlay();
    };
    pause.pfnAskConfirmation = [](int32_t nTextId, void (*pfnAnswer)(int32_t)) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPage(nTextId, pfnAnswer);
    };
    pause.pfnOpenConnection = [](int32_t nTarget) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPopup(nTarget);
    };
    pause.pfnStartDefaultQuest = [] {
        CMainGame* pGame = GetMainGame();
        // The default quest id is read when the hook runs and not at installation, so a default
        // that changes later is picked up. The result is false both without a main game and when
        // the quest session does not start.
        return pGame && pGame->StartQuestSession(kEveryPlayer, int32_t(GetDefaultQuestId()), -1, -1);
    };
    pause.pfnGetCurrentRaidId = [] { return CRaidInfo::Get().GetCurrentRaidId(); };
    pause.pfnRemoveLocalPlayer = [](int32_t nPlayer) {
        CGameSession* pSession = CGameSession::Get();
        // A missing session and a refused removal end in the same log line. The hook returns
        // nothing, so the menu that called it is not told.
        if (!pSession || !pSession->RemoveLocalPlayer(nPlayer))
            LogPrintf("Pause menu: local player %d cannot leave\n", nPlayer);
    };
    CMenuUpgrade::SetShellHooks(pause);
    // The item and skill tooltips show stat bonuses from the character stats' table.
    CPopUpObject::SetStatInfoSource(&CPlayerTooltipOwner::GetStatInfo);
    // The pause menu's developer screens.
    CMenuBuilding::SShellHooks building = CMenuBuilding::GameHooks();
    // The table starts from the menu's own GameHooks and only this entry is replaced; starting
    // from an empty table would lose the other entries.
    building.pfnReturnToPlay = pause.pfnReturnToPlay;
    CMenuBuilding::SetShellHooks(building);
    CMenuSpawnNpc::SShellHooks spawn = CMenuSpawnNpc::GameHooks();
    spawn.pfnReturnToPlay = pause.pfnReturnToPlay;
    // Pushes the pause page straight onto the stack. Unlike OpenPauseMenu above it sets no active
    // controller, so the pad chosen earlier stays in charge.
    spawn.pfnOpenPauseMenu = [] {
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->PushMenu(CMenuUpgrade::kMenuIndex, 1, 0);
    };
    spawn.pfnRegisterSpawned = [](int32_t nNetworkId) {
        if (CMainGame* pGame = GetMainGame())
            pGame->RegisterSpawnedEntity(nNetworkId);
    };
    CMenuSpawnNpc::SetShellHooks(spawn);
    CMenuBuildingInfo::SSources info = CMenuBuildingInfo::GameSources();
    // Shares the pause menu's confirmation, so a change to that lambda changes both screens.
    info.pfnAskConfirmation = pause.pfnAskConfirmation;
    CMenuBuildingInfo::SetSources(info);
    // The level map's sources: the game's, with the main game's state.
    CMenuLevelMap::SSources map = CMenuLevelMap::GameSources();
    map.pfnSetMainGameState = [](int32_t nState) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(nState);
    };
    CMenuLevelMap::SetSources(map);
    // The player HUD's return to the camp after a failed Elite quest goes the way of the pause menu's.
    CMenu_HUD::SShellHooks hud;
    hud.pfnStartDefaultQuest = pause.pfnStartDefaultQuest;
    hud.pfnGetCurrentRaidId = pause.pfnGetCurrentRaidId;
    hud.pfnOpenConnection = pause.pfnOpenConnection;
    hud.pfnIsEliteQuest = IsEliteQuestRunning;
    hud.pfnGetPadController = [](int32_t nPad) { return int32_t(GetControls().GetPlayerController(nPad)); };
    CMenu_HUD::SetShellHooks(hud);
    // The session connection screen's view of the main game.
    CMenuConnectSession::SShellHooks connect;
    connect.pfnSetState = [](int32_t nState) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetState(nState);
    };
    connect.pfnGetLevelKind = [] {
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetLevelKind() : 0;
    };
    // Answers from the existence of the session object alone; no player entries are looked at.
    connect.pfnIsPlayerTableComplete = [] { return CGameSession::Get() != nullptr; };
    connect.pfnLeaveGame = [](bool bGiveUpLock) {
        if (CMainGame* pGame = GetMainGame())
            pGame->LeaveGame(bGiveUpLock);
    };
    connect.pfnLeaveLevel = [](float fFadeSeconds, int32_t nTarget, bool bSave) {
        if (CMainGame* pGame = GetMainGame())
            pGame->LeaveLevel(fFadeSeconds, nTarget, bSave);
    };
    connect.pfnShowError = [](int32_t nTextId, int32_t nLines) {
        // The line count comes from the caller here, and the last argument is 0 where
        // CMainGameValues::ShowStartMenuError passes 1.
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuError(nTextId, nLines, 0);
    };
    CMenuConnectSession::SetShellHooks(connect);
    // The error screen's: the same state and level calls, and the session's records.
    CMenuError::SShellHooks error;
    error.pfnSetState = connect.pfnSetState;
    error.pfnGetLevelKind = connect.pfnGetLevelKind;
    error.pfnLeaveGame = connect.pfnLeaveGame;
    error.pfnLeaveLevel = connect.pfnLeaveLevel;
    error.pfnIsInHostSession = [] {
        const Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        // Needs both a present player at index 0 and a host record. The next hook,
        // pfnHasHostRecord, tests only the record, so it can be true while this one is false.
        return sessions.FindPresentPlayer(0) != nullptr && sessions.GetHostRecord() != nullptr;
    };
    error.pfnHasHostRecord = [] { return Network::CNetworkSessions::Get().GetHostRecord() != nullptr; };
    CMenuError::SetShellHooks(error);
    InstallFrontDoorHooks();
    // The animation keys of game objects: camera shakes, water effects and the time scale.
    SInstanceKeyEffects effects;
    effects.pfnCameraShake = [](const float* pPosition, float fStrength, float fDuration, float fRadius) {
        // Only a shake with a position and a radius above zero is tied to a place; a null position
        // or a radius of 0 gives the shake without one. Both calls take the duration before the
        // strength, the reverse of this hook's own parameters, so swapping the two would still
        // compile.
        if (pPosition && fRadius > 0.0f)
            StartCameraShakeAt(0, fDuration, fStrength, pPosition, fRadius);
        else
            StartCameraShake(0, fDuration, fStrength);
    };
    effects.pfnWaterEffects = &SpawnKeyWaterEffects;
    effects.pfnSetTimeScale = [](float fScale) {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetTimeScale(fScale);
    };
    CInstance_Game::SetKeyEffects(effects);
}
