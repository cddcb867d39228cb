/*
 * Implements the session shell with fixed answers and empty commands. The class holds no state, so
 * no call changes a later answer and no order of calls is needed. Queries that could hold the
 * session up answer as if the matter were settled, while those about screens, input and network
 * answer no. A derived shell needs to override only the calls whose behaviour it wants to change.
 */
#pragma once
// The game session's shell of a game without screens, menus, saves or network: the level starts at once where
// the players stand, this process dispatches, nothing is shown or saved. It answers while no shell is
// installed, and the tests' shells start from it.
#include "game/entities/session/GameSession.h"

class CNoSessionShell : public ISessionShell
{
public:
    void CreateSessionServices() override {}
    void DestroySessionServices() override {}
    // There is no camera rig, so code that runs under this shell must accept null here.
    CRookfieldCameraKillzone* GetCameraRig() override { return nullptr; }
    void UpdateMainCamera(float) override {}
    void ResetPlayerSlotServices(int32_t) override {}
    void BlendCamera(float) override {}
    void ApplyControls() override {}
    bool IsPlayerSlotUsed(int32_t) const override { return false; }
    // -1 stands for no profile, matching IsPlayerSlotUsed, which reports each slot as unused;
    // SetPlayerSlot stores nothing, so neither answer changes after it.
    int32_t GetPlayerSlotProfile(int32_t) const override { return -1; }
    void SetPlayerSlot(int32_t, bool, int32_t) override {}
    bool IsTouchPad(int32_t) const override { return false; }
    bool IsJoinPressed(int32_t) const override { return false; }
    // Ready from the first call, so a start that waits for the session goes on without any
    // connection step.
    bool IsSessionReady() const override { return true; }
    bool IsConnectingOrHudBlocked() const override { return false; }
    int32_t GetGameState() const override { return 0; }
    bool IsPausedOrVideoOnly() const override { return false; }
    void ReturnToPlay() override {}
    void DrawBlackScreen() override {}
    void HoldBlackScreen(float) override {}
    void FadeIn(float) override {}
    void DrawWaitingScreen(float, bool) override {}
    // False tells the caller that no position was written; the output keeps what it held.
    bool GetRandomStartPosition(SVec3*) override { return false; }
    // True without touching the position: the one the caller passed in stands as it is.
    bool QuerySpawnPosition(SVec3*, int32_t, int32_t) override { return true; }
    // Both outputs are written, so the caller never reads them uninitialised.
    void GetSpawnQuests(int32_t* pFirst, int32_t* pSecond) const override { *pFirst = *pSecond = -1; }
    // Differs from the -1 given for both spawn quests, so comparing the camp quest with either of
    // them never matches.
    int32_t GetCampQuestId() const override { return -2; }
    // Returns the centre itself without a search, so several calls with one centre give the same
    // spot.
    void FindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float) override { *pOut = vCentre; }
    bool IsSegmentFree(const SVec3&, const SVec3&) const override { return true; }
    void UpdateNavigationTiles() override {}
    void UpdateFogOfWar() override {}
    int32_t GetDefaultProfile() const override { return 0; }
    void OpenProfileSelection(int32_t) override {}
    void OpenProfileMenu(int32_t) override {}
    void LoadProfile(int32_t) override {}
    // Saving is allowed and the cloud is idle, so nothing waits on a save; the save requests
    // themselves do nothing.
    bool CanSave() const override { return true; }
    bool IsCloudSaveIdle() const override { return true; }
    void SaveManagerFrameStep() override {}
    void RequestSaveCharacter(int32_t) override {}
    void AddStatistic(int32_t, float) override {}
    // Kill registration can run in full under this shell: its counts and trophies end here, while
    // the kill count in the hit record still rises.
    void IncrementStatistic(const char*) override {}
    void TriggerTrophy(int32_t) override {}
    void AddObtainedItem(uint32_t) override {}
    void FailSaveInProgress() override {}
    bool IsInNetworkSession() const override { return false; }
    bool IsCampPublic() const override { return false; }
    // True although there is no network session: the only process has to do the dispatching work
    // itself.
    bool IsDispatchingPeer() const override { return true; }
    bool IsClockSyncOn() const override { return false; }
    void SendDayNightClock(int32_t) override {}
    bool IsMenuOnTop(int32_t) const override { return false; }
    void CheckUndergroundSpawn(const SVec3&) override {}
    void SendQuestToTracker(int32_t) override {}
    void AddLevelMapMarker(const SLevelMapMarker&) override {}
    void OpenQuestScreen(const SQuestScreenRequest&) override {}
    bool IsQuestScreenOpen(int32_t) const override { return false; }
    // No quest screen ever opens, so there is no choice to report, and -1 is the answer for each
    // argument.
    int32_t GetQuestScreenResult(int32_t) const override { return -1; }
    void CloseQuestScreen(int32_t) override {}
    void CompleteQuestForPlayer(CGameEntity*, uint32_t, bool) override {}
    void StartTransition(int32_t) override {}
    void AddNpcMet(uint32_t) override {}
    void SetMenusController(int32_t) override {}
    void RequestSaveCamp() override {}
    void CheckCampLevelAchievement(int32_t) override {}
    void ShowCampNotification(uint32_t) override {}
    void ShowCampAttack(int32_t, double) override {}
    void KeepCampAttackOverlay() override {}
    void SetAmbientMusicMode(int32_t) override {}
    void SetChallengeBestValue(int32_t, float) override {}
    bool IsNewCamp() const override { return false; }
    void OpenCampCraftMenu(CGameEntity*, CGameEntity*) override {}
};
