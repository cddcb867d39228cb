// The main game's services as the game session calls them (game/entities/session/GameSession.h): the game camera,
// the controls, the four local player slots, the level's start positions, the free spot of a join, the
// save manager (its readiness, its per-frame step, a character's save), the platform statistics and
// trophies, the spawn's underground sound environment and the raid's quest handed to the quest tracker; and
// the session's local players as the controls see them; the session's black screens and fade from black
// through the main game's own; the menus' controller handed to a player who starts a conversation; the network
// role (who dispatches the level), the day/night clock sent to the peers, the waiting screen, the spawn
// position of the raid, the quests completed in a conversation and the camp's craft screen.
#include "app/MainGame.h"
#include "app/session/CharacterSaveBridge.h"
#include "app/session/PlayerControls.h"
#include "app/level/LoadingQuiz.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/resources/FontIds.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/data/database/TextTable.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/entities/network/PackList.h"
#include "game/levels/level/BlockGrid.h"
#include "engine/render/frame/draw/SpriteBatch.h"
#include "game/npc/movement/NpcSegmentQuery.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkCampParams.h"
#include "net/session/NetworkSessions.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/framework/drawing/DrawInterface.h"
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
#include "game/player/character/PersoShell.h"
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
#include <cmath>

namespace
{
constexpr int32_t kLocalSlots = 4;
constexpr const char* kUndergroundSoundEnvironment = "SOUND_ENVIRONMENT_BASE";
constexpr uint32_t kFadeColour = 0x000000; // the spawn's fade comes from black
constexpr int32_t kNoQuest = -1;
constexpr int32_t kCameraBlendOverTime = 1; // a camera transition over a time, linear
constexpr int kTouchController = 4;         // the controls' touch or mouse device
constexpr int kJoinControl = 29;            // a pad's join button
constexpr int32_t kNavigationTileSteps = 129;
constexpr int32_t kClockPacketValues = 4; // the day/night clock packet: clock, start hour, two offsets
constexpr int32_t kWaitingTextId = 0x102004D;
constexpr float kWaitingX = 960.0f, kWaitingTextY = 540.0f, kSpinnerY = 650.0f; // design units
constexpr float kWaitingTextSize = 30.0f, kSpinnerSize = 64.0f;
constexpr uint32_t kWaitingWhite = 0xFFFFFFFFu, kWaitingGrey = 0xFF808080u;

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
    bool IsCloudSaveIdle() const override { return SaveHTTP::IsIdle(); }
    void SaveManagerFrameStep() override { CSaveXMLManagerPC::Get().FrameStep(); }
    void AddStatistic(int32_t nStatistic, float fValue) override { CStatsSteam::Get().AddFloat(nStatistic, fValue); }
    void IncrementStatistic(const char* pName) override { CStatsSteam::Get().AddOne(pName); }
    void TriggerTrophy(int32_t nTrophy) override { CTrophy::Trigger(nTrophy, CTrophy::kUnlock); }
    void RequestSaveCamp() override { CSaveXMLManagerPC::Get().RequestSaveBase(); }
    void CheckCampLevelAchievement(int32_t nCampLevel) override { CAchievementProgress::Get().CheckCampLevel(nCampLevel); }
    void ShowCampNotification(uint32_t nTextId) override { GetPersoShell().PostNotification(0, nTextId, nullptr); }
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

    // ---- the level's services, cameras and player slots ----
    // Nothing: the level's services (the hit queue, the dialogue player, the ambient music) come with the
    // session through its service hooks; the shell keeps none of its own.
    void CreateSessionServices() override {}
    void DestroySessionServices() override {}
    // Nothing: the frame's camera step (GameUpdate) already steps every camera slot once, the main one among
    // them; a second step here would move it twice a frame.
    void UpdateMainCamera(float) override {}
    // Nothing: the engine's cameras reset only all together (the level load does it), and the HUD overlay and
    // the effect lights read the session's players afresh each frame, so a slot keeps nothing to clear.
    void ResetPlayerSlotServices(int32_t) override {}
    void BlendCamera(float fSeconds) override
    {
        CKelvarCamera::StartTransition(0, fSeconds, kCameraBlendOverTime);
        CKelvarCamera::StartTargetTransition(0, fSeconds, kCameraBlendOverTime);
    }
    bool IsTouchPad(int32_t nPad) const override
    {
        return IsSlot(nPad) && GetControls().GetPlayerController(nPad) == kTouchController;
    }
    bool IsJoinPressed(int32_t nPad) const override
    {
        const CPaddleManager* pPads = CPaddleManager::Get();
        return IsSlot(nPad) && pPads && pPads->IsJustPressed(nPad, kJoinControl);
    }
    bool IsPausedOrVideoOnly() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && ((pGame->GetFrameFlags() & e_FramePaused) || pGame->GetState() == IMainGameValues::e_StateVideo);
    }
    void ReturnToPlay() override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->ReturnToPlay();
    }
    // The loading line in the middle of the screen (grey while another peer dispatches the level) and the
    // turning spinner under it.
    void DrawWaitingScreen(float fSpinnerAngle, bool bGrey) override
    {
        CEIHM_DrawInterface& draw = GetDrawInterface();
        draw.DrawTextCentred(kWaitingX, kWaitingTextY, CTextTable::GetText(kWaitingTextId), kDefaultFontId, kWaitingTextSize,
                             bGrey ? kWaitingGrey : kWaitingWhite, 0.0f, kWaitingWhite);
        if (const SSpriteRecord* pSpinner = QCM::GetPictureSprite(IQuizServices::e_PictureSpinner))
        {
            const float aUv[4] = {pSpinner->m_fLeft, pSpinner->m_fTop, pSpinner->m_fRight, pSpinner->m_fBottom};
            draw.DrawQuadTurned(kWaitingX - kSpinnerSize * 0.5f, kSpinnerY - kSpinnerSize * 0.5f, kSpinnerSize, kSpinnerSize,
                                aUv, uint32_t(pSpinner->m_nResourceId), kWaitingWhite, 0, fSpinnerAngle);
        }
    }
    // The level's answer: a player spawn of the level, moved near the camp's spawn building or the first
    // quest's giver when the raid state's quests ask for it. Without a level the players stay where they are.
    bool QuerySpawnPosition(SVec3* pInOut, int32_t nFirstQuest, int32_t nSecondQuest) override
    {
        return !g_pGameLevel || g_pGameLevel->FindPlayerSpawnPosition(pInOut, nFirstQuest, nSecondQuest);
    }
    bool IsSegmentFree(const SVec3& vFrom, const SVec3& vTo) const override
    {
        const float afFrom[3] = {vFrom.x, vFrom.y, vFrom.z};
        const float afTo[3] = {vTo.x, vTo.y, vTo.z};
        SNpcSegmentHit hit;
        return !QueryNpcSegment(afFrom, afTo, &hit) || !hit.bHit;
    }
    void UpdateNavigationTiles() override
    {
        CBlockGrid* pGrid = g_pGameLevel ? g_pGameLevel->GetBlockGrid() : nullptr;
        if (pGrid && pGrid->GetNavMeshManager().HasNavigation())
            for (int32_t i = 0; i < kNavigationTileSteps; ++i)
                pGrid->GetNavMeshManager().Update(0.0f);
    }
    // ---- profiles ----
    // The menu level plays with the first character slot.
    int32_t GetDefaultProfile() const override { return 0; }
    // Nothing: the game's profile selection is the character slot choice, which OpenProfileMenu opens.
    void OpenProfileSelection(int32_t) override {}
    // Nothing: a profile is a character slot, and the session's start loads the slot's character itself.
    void LoadProfile(int32_t) override {}
    // ---- the network session ----
    bool IsInNetworkSession() const override { return GetLocalPeerId() != Network::kPeerNone; }
    bool IsCampPublic() const override
    {
        return IsInNetworkSession() && (Network::CNetworkCampParams::GetParams().nPublic & 0xFF) != 0;
    }
    // The peer holding the dispatch role (every role when alone) activates the level's awaiting entities
    // and counts its own ready frames; a guest waits for the dispatcher's word that every camp object was
    // sent, which the entity owners send again each time a player enters this session.
    bool IsDispatchingPeer() const override
    {
        return Network::CNetworkSessions::Get().LocalPlayerHasRole(Network::CNetworkSessions::e_RoleDispatch);
    }
    // The day/night clock is shared while other peers play: alone there is nobody to send it to.
    bool IsClockSyncOn() const override { return IsInNetworkSession() && CDayNightCycle::Get(); }
    void SendDayNightClock(int32_t nFirstPlayerNetworkId) override
    {
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        if (!pCycle)
            return;
        float aPacket[kClockPacketValues];
        pCycle->WriteClockPacket(aPacket);
        Network::PackList list;
        Network::SPackField aNodes[kClockPacketValues];
        Network::PackList::Begin(&list);
        for (int32_t i = 0; i < kClockPacketValues; ++i)
            Network::PackList::AddField(&list, &aPacket[i], sizeof(float), &aNodes[i]);
        CGameEntity::SendNetworkEvent(nFirstPlayerNetworkId, CDayNightCycle::kClockEvent, &list, false, false);
    }
    // ---- conversations and the camp ----
    // Completed for the player and the other players who hold it in progress; a quest handed in is saved
    // with the character, one done at once (a video) is not.
    void CompleteQuestForPlayer(CGameEntity* pPlayer, uint32_t nQuestId, bool bNotice) override
    {
        auto* pCharacter = dynamic_cast<CPersonnage*>(pPlayer);
        if (!pCharacter)
        {
            LogPrintf("Quest %08x: completed for no player character\n", unsigned(nQuestId));
            return;
        }
        pCharacter->SetQuestState(nQuestId, true, !bNotice, true);
    }
    void StartTransition(int32_t nScreen) override
    {
        if (CMainGame* pGame = GetMainGame())
            pGame->StartTransition(nScreen);
    }
    void AddNpcMet(uint32_t nNameId) override { CAchievementProgress::Get().AddNpcMet(nNameId, true); }
    void SetAmbientMusicMode(int32_t nMode) override
    {
        if (CGameSession* pSession = CGameSession::Get())
            pSession->GetAmbientMusic().SetMode(nMode);
    }
    void SetChallengeBestValue(int32_t nQuestId, float fValue) override
    {
        if (std::isfinite(fValue))
            CAchievementProgress::Get().SetBestValue(uint32_t(nQuestId), int32_t(fValue), true);
    }
    // The camp's own screens (its craft among them) for the player who used the workbench.
    void OpenCampCraftMenu(CGameEntity* pPlayer, CGameEntity* pCampEntity) override
    {
        CEIHM_MenuList* pMenus = GetMenuList();
        auto* pCharacter = dynamic_cast<CPersonnage*>(pPlayer);
        if (!pMenus || !pCharacter || !pCampEntity)
        {
            LogPrintf("Camp: no craft screen to open\n");
            return;
        }
        CharacterScreens::OpenBuildingScreens(*pMenus, pCharacter, *pCampEntity);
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
