// The main game's services as the game session calls them (game/entities/session/GameSession.h): the game camera,
// the controls, the four local player slots, the level's start positions, the free spot of a join, the
// save manager (its readiness, its per-frame step, a character's save), the platform statistics and
// trophies, the spawn's underground sound environment and the raid's quest handed to the quest tracker; and
// the session's local players as the controls see them; the session's black screens and fade from black
// through the main game's own; the menus' controller handed to a player who starts a conversation. The profile selection and menu 54 keep the interface's defaults: no screen of
// the menus answers them yet.
#include "app/MainGame.h"
#include "app/session/CharacterSaveBridge.h"
#include "app/session/PlayerControls.h"
#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampAttack.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "app/session/MaintenanceShell.h"
#include "game/entities/network/NetworkInstanceOwnerEvent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/RaidInfo.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/player/character/Personnage.h"
#include "online/stats/AchievementProgress.h"
#include "online/http/SaveHttp.h"
#include "online/account/SaveXMLManager.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/HudCampAttack.h"
#include "ui/hud/MenuHud.h"
#include "ui/hud/MenuLevelMap.h"
#include "ui/frontend/coop/MenuCoopChoosePlayer.h"
#include "ui/hud/QuestScreens.h"

#include <algorithm>

namespace
{
constexpr int32_t kLocalSlots = 4;
constexpr const char* kUndergroundSoundEnvironment = "SOUND_ENVIRONMENT_BASE";
constexpr uint32_t kFadeColour = 0x000000; // the spawn's fade comes from black
constexpr int32_t kNoQuest = -1;

class CSessionShell : public ISessionShell
{
public:
    CRookfieldCameraKillzone* GetCameraRig() override
    {
        CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetCameraRig() : nullptr;
    }
    void ApplyControls() override { GetControls().Apply(true); }
    bool IsPlayerSlotUsed(int32_t nPad) const override { return IsSlot(nPad) && m_aSlots[nPad].bUsed; }
    int32_t GetPlayerSlotProfile(int32_t nPad) const override { return IsSlot(nPad) ? m_aSlots[nPad].nProfile : -1; }
    void SetPlayerSlot(int32_t nPad, bool bUsed, int32_t nProfile) override
    {
        if (IsSlot(nPad))
            m_aSlots[nPad] = {bUsed, nProfile};
    }
    // A new game starts with no local player's character slot chosen.
    void ResetPlayerSlots() { std::fill(std::begin(m_aSlots), std::end(m_aSlots), SSlot{}); }
    bool IsSessionReady() const override
    {
        const CMainGame* pGame = GetMainGame();
        return !pGame || pGame->IsSessionReady();
    }
    // The overlay of a camp attack (56) shows the camp's attack state: the countdown, the attack, then the
    // result banner (a lost emitter and a lost camp are defeats 1 and 2, a defence the victory).
    void ShowCampAttack(int32_t nState, double fTime) override
    {
        KeepCampAttackOverlay();
        CHUDCampAttack* pOverlay = CHUDCampAttack::Get();
        if (!pOverlay)
            return;
        switch (nState)
        {
        case SCampAttackState::e_Announced: pOverlay->StartCountdown(fTime); break;
        case SCampAttackState::e_Running: pOverlay->StartAttack(fTime); break;
        case SCampAttackState::e_LostEmitter: pOverlay->EndAttack(1); break;
        case SCampAttackState::e_LostCamp: pOverlay->EndAttack(2); break;
        case SCampAttackState::e_Defended: pOverlay->EndAttack(CHUDCampAttack::kResultVictory); break;
        default: break;
        }
    }
    void KeepCampAttackOverlay() override
    {
        const CMainGame* pGame = GetMainGame();
        CEIHM_MenuList* pMenus = GetMenuList();
        if (pGame && pMenus && pGame->GetState() == IMainGameValues::e_StatePlay && CHUDCampAttack::Get() &&
            !pMenus->IsMenuInStack(CHUDCampAttack::kMenuIndex))
            pMenus->PushMenu(CHUDCampAttack::kMenuIndex, 0, 1);
    }
    bool IsConnectingOrHudBlocked() const override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        const CMenu_HUD* pFirstHud = CMenu_HUD::Get(CMenu_HUD::kFirstMenuIndex);
        return (pMenus && pMenus->IsConnecting()) || (pFirstHud && pFirstHud->IsReturnCountdownRunning());
    }
    int32_t GetGameState() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame ? pGame->GetState() : 0;
    }
    void DrawBlackScreen() override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->DrawBlackScreen();
    }
    void HoldBlackScreen(float fSeconds) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->SetBlackScreenTime(fSeconds);
    }
    void FadeIn(float fSeconds) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->FadeFromColor(fSeconds, kFadeColour);
    }
    // The character slot choice for the pad's player (the session's start, a local join).
    void OpenProfileMenu(int32_t nPad) override
    {
        CMenuCoopChoosePlayer* pChoice = CMenuCoopChoosePlayer::Get();
        CEIHM_MenuList* pMenus = GetMenuList();
        if (!pChoice || !pMenus)
        {
            LogPrintf("Session: no character slot choice for pad %d\n", nPad);
            return;
        }
        pChoice->SetPlayer(nPad);
        pMenus->PushMenu(CMenuCoopChoosePlayer::kMenuIndex, 1, 1);
    }
    bool IsMenuOnTop(int32_t nMenu) const override
    {
        const CEIHM_MenuList* pMenus = GetMenuList();
        return pMenus && pMenus->GetTopMenu() == nMenu;
    }
    void UpdateFogOfWar() override
    {
        const CGameSession* pSession = CGameSession::Get();
        const CPersonnage* pFirst = pSession ? pSession->GetPlayer(0) : nullptr;
        if (g_pGameLevel && pFirst)
            g_pGameLevel->GetGameMap().GetFogOfWar().Update(pFirst->GetLogicalPosition());
    }
    bool GetRandomStartPosition(SVec3* pOut) override { return g_pGameLevel && g_pGameLevel->GetRandomItemPosition(pOut); }
    void FindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float fRadius) override
    {
        const SNavQueryFilter filter;
        ::FindFreeSpawnPosition(pOut, vCentre, fRadius, 0, &filter);
    }
    bool CanSave() const override { return CSaveXMLManagerPC::Get().CanSave(); }
    void SaveManagerFrameStep() override { CSaveXMLManagerPC::Get().FrameStep(); }
    void AddStatistic(int32_t nStatistic, float fValue) override { CStatsSteam::Get().AddFloat(nStatistic, fValue); }
    void IncrementStatistic(const char* pName) override { CStatsSteam::Get().AddOne(pName); }
    void TriggerTrophy(int32_t nTrophy) override { CTrophy::Trigger(nTrophy, CTrophy::kUnlock); }
    void RequestSaveCamp() override { CSaveXMLManagerPC::Get().RequestSaveBase(); }
    void CheckCampLevelAchievement(int32_t nCampLevel) override { CAchievementProgress::Get().CheckCampLevel(nCampLevel); }
    // A new game's camp has no save: its stock needs no download. Nor has a hosted cloud camp that came down
    // from the service without a save.
    bool IsNewCamp() const override
    {
        const CMainGame* pGame = GetMainGame();
        return (pGame && pGame->IsNewGame()) || SaveHTTP::IsHostedCampNew();
    }
    void AddObtainedItem(uint32_t nItemId) override { CAchievementProgress::Get().AddObtainedItem(nItemId, true); }
    void FailSaveInProgress() override { CSaveXMLManagerPC::Get().SetSaveSucceeded(false); }
    void RequestSaveCharacter(int32_t nProfile) override
    {
        if (nProfile >= 0 && nProfile < kLocalSlots)
            CSaveXMLManagerPC::Get().RequestSaveCharacter(nProfile);
    }
    void CheckUndergroundSpawn(const SVec3& vSpawn) override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        if (!g_pGameLevel || !pData || !IsUndergroundAt(&vSpawn))
            return;
        const int32_t nBase = pData->FindSoundEnvironmentIndex(kUndergroundSoundEnvironment);
        if (nBase < 0)
        {
            LogPrintf("Player spawn: underground, but no sound environment '%s'\n", kUndergroundSoundEnvironment);
            return;
        }
        g_pGameLevel->SetDefaultSoundEnvironment(nBase);
    }
    // The raid state's quests: the one before the level's and the level's own.
    void GetSpawnQuests(int32_t* pFirst, int32_t* pSecond) const override
    {
        const SQuestHistory& history = CRaidInfo::Get().GetQuestHistory();
        *pFirst = history.nPrevious;
        *pSecond = history.nBefore;
    }
    int32_t GetCampQuestId() const override { return CRaidInfo::GetCampQuestId(); }
    // The level's quest to the tracker. The camp's own quest id stands for the camp alone unless a briefing
    // launched it: the tracker then hears an id no quest has, and starts nothing.
    void SendQuestToTracker(int32_t nQuestId) override
    {
        CMainGame* pGame = GetMainGame();
        const bool bLaunched = pGame && pGame->TakeLaunchedQuest(nQuestId);
        if (nQuestId == CRaidInfo::GetCampQuestId() && !bLaunched)
            nQuestId = kNoQuest;
        else if (bLaunched)
            LogPrintf("Player spawn: the launched quest %08x goes to the quest tracker\n", unsigned(nQuestId));
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        if (CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr)
            pTracker->SendGameplayMessage(e_MsgQuestStart, &nQuestId, sizeof(nQuestId));
    }
    // A conversation's quest screens (speech, selection, briefing) on the menu stack.
    void OpenQuestScreen(const SQuestScreenRequest& request) override { CQuestScreens::OpenConversationScreen(request); }
    bool IsQuestScreenOpen(int32_t nMenu) const override { return CQuestScreens::IsConversationScreenOpen(nMenu); }
    int32_t GetQuestScreenResult(int32_t nMenu) const override { return CQuestScreens::GetConversationResult(nMenu); }
    void CloseQuestScreen(int32_t nMenu) override { CQuestScreens::CloseConversationScreen(nMenu); }
    void SetMenusController(int32_t nPad) override { CGameMenu::SetActiveController(nPad); }
    // The level map keeps the marker (50 at most).
    void AddLevelMapMarker(const SLevelMapMarker& marker) override
    {
        CMenuLevelMap::SMapMarker mapMarker;
        mapMarker.nNetworkId = marker.nEntity;
        std::copy(marker.afPosition, marker.afPosition + 3, mapMarker.afPosition);
        mapMarker.nSpriteId = marker.nKind;
        mapMarker.nObjective = marker.nObjective;
        mapMarker.fScale = marker.fScale;
        if (!CMenuLevelMap::AddLevelMarker(mapMarker))
            LogPrintf("Level map: marker of entity %d not kept\n", marker.nEntity);
    }

private:
    struct SSlot
    {
        bool bUsed = false;
        int32_t nProfile = -1;
    };
    static bool IsSlot(int32_t nPad) { return nPad >= 0 && nPad < kLocalSlots; }
    SSlot m_aSlots[kLocalSlots];
};
CSessionShell s_Shell; // main thread

// The game session's local players as the controls see them: a controller slot is active while a local
// player of the session plays on that pad (slot 0 counts as active outside a game).
class CControlsSession final : public IControlsSession
{
public:
    int GetPlayerCount() const override
    {
        CGameSession* pSession = CGameSession::Get();
        return pSession ? pSession->GetLocalPlayerCount() : 1;
    }
    bool IsPlayerActive(int nPlayer) const override
    {
        if (!CGameSession::Get())
            return nPlayer == 0;
        return FindPlayerOfPad(nPlayer) != nullptr;
    }
    void ClearInterfaceFlag() override {}
    void SetCharacterKeyboardMouse(int nSlot, bool bKeyboardMouse) override
    {
        if (CPersonnage* pPlayer = FindPlayerOfPad(nSlot))
            pPlayer->SetKeyboardMouseMode(bKeyboardMouse);
    }

private:
    static CPersonnage* FindPlayerOfPad(int nPad)
    {
        CPersonnage* pFound = nullptr;
        CGameSession::ForEachPlayer([&](CPersonnage& player) {
            if (!pFound && !player.IsRemote() && player.GetPadIndex() == nPad)
                pFound = &player;
        });
        return pFound;
    }
};
CControlsSession s_ControlsSession; // main thread
} // namespace

void InstallSessionShell()
{
    s_Shell.ResetPlayerSlots();
    CGameSession::SetShell(&s_Shell);
    CControls::SetSession(&s_ControlsSession);
    InstallAmbientMusicWorld();
    InstallProgressGaugeView();
    InstallCharacterSaveBridge();
    CPersonnage::SetInputSwitching(true);
    InstallMaintenanceShell();
    // Events addressed to this peer's player reach its first local player's entity.
    CNetworkInstanceOwnerEvent::Install();
    CNetworkInstanceOwnerEvent::SetLocalPlayerFinder([]() -> int32_t {
        const CGameSession* pSession = CGameSession::Get();
        return pSession ? pSession->GetFirstLocalPlayerNetworkId() : -1;
    });
}
