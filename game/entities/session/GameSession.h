#pragma once
// CGameSession: the per-level hub of the game layer. The main game creates it at the start of every level
// load and destroys it when the level closes. It owns the level's entity layer (pool, active-entity table,
// dispatcher, owner table, entity grid, entity type table, timed entity-event queue), keeps the list of player
// characters (up to 16, in session order), lets local players join and leave on their pads, spawns the
// players once the level is ready, lays out the view, feeds the play-time statistics and broadcasts the
// day/night clock. What it needs of the main game comes through ISessionShell, what it does to a player
// character through ISessionPlayers (game/entities/session/SessionPlayers.h). Main thread only.
#include <cstdint>
#include <memory>

#include "engine/scene/world/SceneVector.h"

class CAmbientMusic;
class CEntityGrid;
class CEntityPool;
class CEntityTypeTable;
class CGameEntity;
class CGameEntityManager;
class CGameEntity_Dispatcher;
class CGameEntity_Owner;
class CTimedEntityEvents;
class CMorvaInstanceLight;
class CPersonnage;
class CRookfieldCameraKillzone;

// What the session's game camera answers about itself.
class IGameSessionCamera
{
public:
    virtual ~IGameSessionCamera() = default;
    // The point the camera looks at (world units).
    virtual void GetFocusPosition(float* pOut3) const = 0;
};

// The session's record of the level's world as the physics engine reads it.
struct SSessionWorldRecord
{
};

// A marker of the level map: a world item the tracked quest asks for, near a local player.
struct SLevelMapMarker
{
    int32_t nEntity = -1;          // network id of the marked entity
    float afPosition[3] = {};      // world position
    int32_t nKind = 0;             // the marker's sprite
    int32_t nObjective = -1;       // the quest objective it belongs to
    float fScale = 1.0f;
};

// A quest screen a conversation opens: the speech (menu 24: a text of the NPC), the quest selection (23:
// the quests the NPC gives) or the quest briefing (25: one quest before it is taken).
struct SQuestScreenRequest
{
    int32_t nMenu = -1;
    int32_t nTextId = -1;          // speech: the text said
    int32_t nNpcDescription = -1;  // speech, selection: the NPC description's index
    int32_t nQuestIndex = -1;      // briefing: the quest's index in the game data
    CGameEntity* pPlayer = nullptr; // the talking player
    CGameEntity* pPartner = nullptr; // the NPC talked to
};

// The main game's services that the session calls; the main game installs its implementation at
// start-up. Every default answers as a main game without menus, pads, profiles or network would.
class ISessionShell
{
public:
    virtual ~ISessionShell() = default;
    // The shell's own per-level services (the experience manager among them): made when the session is
    // made, destroyed before it.
    virtual void CreateSessionServices() = 0;
    virtual void DestroySessionServices() = 0;
    // The game camera (null: none).
    virtual CRookfieldCameraKillzone* GetCameraRig() = 0;
    // The main camera's per-frame step, after the game camera's.
    virtual void UpdateMainCamera(float /*fSeconds*/) = 0;
    // A player slot's reset: the HUD overlay's state, the effect lights and the slot's camera.
    virtual void ResetPlayerSlotServices(int32_t /*nSlot*/) = 0;
    // Camera 0 and its listener blended over the time.
    virtual void BlendCamera(float /*fSeconds*/) = 0;
    // CControls::Apply(1): the controls configuration to the pads.
    virtual void ApplyControls() = 0;
    // The main game's four local player slots {used, profile}, by pad.
    virtual bool IsPlayerSlotUsed(int32_t /*nPad*/) const = 0;
    virtual int32_t GetPlayerSlotProfile(int32_t /*nPad*/) const = 0;
    virtual void SetPlayerSlot(int32_t /*nPad*/, bool /*bUsed*/, int32_t /*nProfile*/) = 0;
    virtual bool IsTouchPad(int32_t /*nPad*/) const = 0;
    // The join button (control 29) was just pressed on the pad.
    virtual bool IsJoinPressed(int32_t /*nPad*/) const = 0;
    // CMainGame::IsSessionReady: no menu holds the session; the menus are connecting or block the HUD.
    virtual bool IsSessionReady() const = 0;
    virtual bool IsConnectingOrHudBlocked() const = 0;
    // The main game's state (0: its first state) and whether the frame is paused or shows a video only.
    virtual int32_t GetGameState() const = 0;
    virtual bool IsPausedOrVideoOnly() const = 0;
    // The return to play: the main game's pending-menu flags and the menu stack cleared.
    virtual void ReturnToPlay() = 0;
    // The screen: black for this frame, held black for a time, faded in over a time.
    virtual void DrawBlackScreen() = 0;
    virtual void HoldBlackScreen(float /*fSeconds*/) = 0;
    virtual void FadeIn(float /*fSeconds*/) = 0;
    // The waiting screen's loading text and spinner (grey when the local peer does not dispatch).
    virtual void DrawWaitingScreen(float /*fSpinnerAngle*/, bool /*bGrey*/) = 0;
    // One of the level's start positions, chosen at random; false when the level has none.
    virtual bool GetRandomStartPosition(SVec3* /*pOut*/) = 0;
    // The level loader's spawn-position query: writes the players' spawn position over the one given and
    // answers whether it is ready.
    virtual bool QuerySpawnPosition(SVec3* /*pInOut*/, int32_t /*nFirstQuest*/, int32_t /*nSecondQuest*/) = 0;
    // The raid state's first two quest ids and the camp quest id.
    virtual void GetSpawnQuests(int32_t* pFirst, int32_t* pSecond) const = 0;
    virtual int32_t GetCampQuestId() const = 0;
    // A free standing spot within the radius around the centre (the navigation mesh's), written over the
    // output; and whether the segment between two points is free in the collision world.
    virtual void FindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float /*fRadius*/) = 0;
    virtual bool IsSegmentFree(const SVec3& /*vFrom*/, const SVec3& /*vTo*/) const = 0;
    // The navigation tile cache's update with time 0.
    virtual void UpdateNavigationTiles() = 0;
    // The level's fog of war revealed around the session's first player (each frame).
    virtual void UpdateFogOfWar() = 0;
    // Profiles and saves: the global default profile, the profile selection and menu 54 of a pad, the
    // load of the current profile, whether the save manager can save, its per-frame step and a
    // character's save.
    virtual int32_t GetDefaultProfile() const = 0;
    virtual void OpenProfileSelection(int32_t /*nPad*/) = 0;
    virtual void OpenProfileMenu(int32_t /*nPad*/) = 0;
    virtual void LoadProfile(int32_t /*nProfile*/) = 0;
    virtual bool CanSave() const = 0;
    // No cloud-save transfer is running or waiting: the load's entities may be taken as this peer's.
    virtual bool IsCloudSaveIdle() const = 0;
    virtual void SaveManagerFrameStep() = 0;
    virtual void RequestSaveCharacter(int32_t /*nProfile*/) = 0;
    // A statistic grows by the value (hours for the play-time statistics).
    virtual void AddStatistic(int32_t /*nStatistic*/, float /*fValue*/) = 0;
    // A named statistic of this peer grows by one.
    virtual void IncrementStatistic(const char* /*pName*/) = 0;
    // The platform trophy of that number is awarded to this peer's players.
    virtual void TriggerTrophy(int32_t /*nTrophy*/) = 0;
    // An item of that id reached an inventory here: the achievements that count obtained items note it.
    virtual void AddObtainedItem(uint32_t /*nItemId*/) = 0;
    // The save being written is invalid: the save manager's success flag is cleared and the file not written.
    virtual void FailSaveInProgress() = 0;
    // The network session: in one, whether the camp is public, whether the local peer dispatches.
    virtual bool IsInNetworkSession() const = 0;
    virtual bool IsCampPublic() const = 0;
    virtual bool IsDispatchingPeer() const = 0;
    // The clock-sync option, and the day/night clock packet sent to the player's network instance.
    virtual bool IsClockSyncOn() const = 0;
    virtual void SendDayNightClock(int32_t /*nFirstPlayerNetworkId*/) = 0;
    // Menu 1 is on top of the menu stack.
    virtual bool IsMenuOnTop(int32_t /*nMenu*/) const = 0;
    // The level's default sound environment becomes the underground one when the spawn lies underground.
    virtual void CheckUndergroundSpawn(const SVec3& /*vSpawn*/) = 0;
    // Gameplay message 99 with the quest id to the quest tracker entity (type 2007) when it is active.
    virtual void SendQuestToTracker(int32_t /*nQuestId*/) = 0;
    // A marker on the level map (the map screen keeps it).
    virtual void AddLevelMapMarker(const SLevelMapMarker& /*marker*/) = 0;
    // The quest screens of a conversation: opened on the menu stack, asked whether still open, their result
    // once closed (selection: the chosen quest index, -1 none; briefing: -2 when the player went back),
    // and closed on an abort. Without screens a screen closes at once with -1.
    virtual void OpenQuestScreen(const SQuestScreenRequest& /*request*/) = 0;
    virtual bool IsQuestScreenOpen(int32_t /*nMenu*/) const = 0;
    virtual int32_t GetQuestScreenResult(int32_t /*nMenu*/) const = 0;
    virtual void CloseQuestScreen(int32_t /*nMenu*/) = 0;
    // A quest completed for that player (quest state 2), with or without its notice, and for the other
    // local players that have it.
    virtual void CompleteQuestForPlayer(CGameEntity* /*pPlayer*/, uint32_t /*nQuestId*/, bool /*bNotice*/) = 0;
    // The transition screen a quest names; the achievements' count of NPCs met.
    virtual void StartTransition(int32_t /*nScreen*/) = 0;
    virtual void AddNpcMet(uint32_t /*nNameId*/) = 0;
    // The menus follow that pad from now on (the controller of a player who starts a conversation).
    virtual void SetMenusController(int32_t /*nPad*/) = 0;
    // The save manager's camp save request (it may refuse it), and the achievement tracker told of a new
    // camp level.
    virtual void RequestSaveCamp() = 0;
    virtual void CheckCampLevelAchievement(int32_t /*nCampLevel*/) = 0;
    // A camp-wide notice on the players' HUD notification feed (the text's id in the game's texts).
    virtual void ShowCampNotification(uint32_t /*nTextId*/) = 0;
    // The camp attack as every peer shows it: the overlay told the state (1 announced, 2 running, 3 and
    // 4 lost, 5 defended) with its time (the launch or the end, game clock; 0 for a result) and pushed
    // while it is not on the menu stack; the ambient music's mode; the best value of a challenge (the
    // emitter's life in percent).
    virtual void ShowCampAttack(int32_t /*nState*/, double /*fTime*/) = 0;
    // Every frame of an attack under way: the overlay is pushed again while the game plays and it is not on
    // the menu stack (a level's screens closed it, say).
    virtual void KeepCampAttackOverlay() = 0;
    virtual void SetAmbientMusicMode(int32_t /*nMode*/) = 0;
    virtual void SetChallengeBestValue(int32_t /*nQuestId*/, float /*fValue*/) = 0;
    // The main game's new-camp flag: the host starts a camp that has no save yet.
    virtual bool IsNewCamp() const = 0;
    // The camp's crafting screen for a player at the camp's workbench, on the camp entity's queue.
    virtual void OpenCampCraftMenu(CGameEntity* /*pPlayer*/, CGameEntity* /*pCampEntity*/) = 0;
};

class CGameSession
{
public:
    static constexpr int32_t kMaxPlayers = 16;
    static constexpr int32_t kMaxLocalPlayers = 4;
    static constexpr int32_t kPlayTimeStats = 8;
    static constexpr float kReadyTimeout = 120.0f;    // seconds outside menu 54
    static constexpr float kClockResend = 120.0f;     // seconds
    static constexpr float kSpawnSpacing = 60.0f;     // world units between spawned players
    // Each peer's players spawn on their own two-by-two square of spots, the squares kPeerSpawnColumns to a
    // row: the first players of two games of one session never stand on one spot.
    static constexpr int32_t kPeerSpawnColumns = 4;
    static constexpr int32_t kPeerSpawnPeers = 16; // owner ids 0..15 get a square; others take the host's
    // Where the players of the peer with that owner id spawn: the level's spawn position moved to the peer's
    // square (kPeerNone, a game alone, and the host keep the spawn position).
    static SVec3 PeerSpawnPosition(const SVec3& vSpawn, uint8_t nPeer);
    static constexpr float kJoinRadius = 150.0f;
    static constexpr uint32_t kNotReadyError = 0x102316F;

    // Start states and start-request states.
    enum EStartState : int32_t
    {
        e_StartIdle = 0,
        e_StartStarting = 1,
        e_StartStarted = 2,
    };

    // The level's entity layer: the pool, the active-entity table, the dispatcher, the owner table, the
    // entity grid, the entity type table and the timed entity-event queue, made here and destroyed with
    // the session, which first destroys every registered entity.
    CGameSession();
    ~CGameSession();
    CGameSession(const CGameSession&) = delete;
    CGameSession& operator=(const CGameSession&) = delete;

    static CGameSession* Get();      // null outside a game
    // Creating the session also creates the services that the layers above keep with it (the frame's
    // hit-event queue, the dialogue player), through the hooks they install, in the order installed,
    // then the shell's services; destroying it destroys them first, in the reverse order.
    static CGameSession* Create();
    static void Destroy();
    using FServiceHook = void (*)();
    static constexpr int32_t kMaxServiceHooks = 8;
    // Installing a pair whose create hook is installed already changes nothing; false (logged) when
    // kMaxServiceHooks pairs are installed.
    static bool AddServiceHooks(FServiceHook pfnCreate, FServiceHook pfnDestroy);
    static void RemoveServiceHooks(FServiceHook pfnCreate);
    // The NPC description table (the NPC layer installs the pair): built as the last step of
    // CreateEntityPools, destroyed with the session before its entities. Null hooks: none.
    static void SetDescriptionTableHooks(FServiceHook pfnBuild, FServiceHook pfnDestroy);
    // The maker of a pooled entity type's entities, installed by the layer that owns their class (the
    // player subsystem for the player characters, type 0): CreateEntityPools makes the type's count of
    // them. A type without a maker has none in the pools. Returns the previous maker; a type that is not
    // pooled is refused (logged) and null returned.
    using FEntityFactory = CGameEntity* (*)();
    static FEntityFactory SetEntityFactory(int32_t nType, FEntityFactory pfnMake);
    // Whether the level's pools hold entities of that type.
    static bool IsPooledType(int32_t nType);
    // How many entities of the type the pools get (0 for a type that is not pooled); the workshops (type
    // 2010) get 5 for each building definition with a collision mesh and an unlocked skill or a recipe.
    static int32_t GetPooledCount(int32_t nType);
    // The main game's services (null: the defaults); returns the previous one.
    static ISessionShell* SetShell(ISessionShell* pShell);
    static ISessionShell& GetShell();

    void SetCamera(IGameSessionCamera* pCamera) { m_pCamera = pCamera; }
    IGameSessionCamera* GetCamera() const { return m_pCamera; }

    // Local players 0..count-1 as the effects read them (lamps); a count outside 0..4 is refused with a
    // log line. CountLocalPlayers keeps it in step with the players.
    bool SetLocalPlayerCount(int32_t nCount);
    int32_t GetLocalPlayerCount() const { return m_nLocalPlayers; }
    // The lamp of a local player (null: none); false for a player outside the range.
    bool SetLocalPlayerLamp(int32_t nPlayer, CMorvaInstanceLight* pLamp);
    CMorvaInstanceLight* GetLocalPlayerLamp(int32_t nPlayer) const;

    // The level's steps: the per-frame update, the cameras' update, the level start and the entity pools
    // of a level (told whether it is the menu level).
    void Update(float fSeconds);
    void UpdateCamera(float fSeconds);
    void StartLevel();
    void CreateEntityPools(bool bMenuLevel);
    // The level load's reload of the entities' descriptions, once the level's game has started.
    void ReloadDescriptions();
    // The value kept across a level change (0 or 1); a change to 0 returns to play.
    void SetSessionMode(int32_t nMode);
    int32_t GetSessionMode() const { return m_nSessionMode; }

    // The player characters in session order. A player character adds itself when taken from the pool
    // and removes itself when deactivated; AddPlayer refuses a 17th (logged) and a player already listed.
    bool AddPlayer(CPersonnage* pPlayer);
    void RemovePlayer(CPersonnage* pPlayer);
    void ResetPlayerSlot(int32_t nIndex);
    void MakeFirst(CPersonnage* pPlayer);
    int32_t GetPlayerCount() const { return m_nPlayers; }
    CPersonnage* GetPlayer(int32_t nIndex) const; // null outside 0..count-1
    // Calls step(CPersonnage&) on each player character of the running session in session order; the
    // count is read again after each step, so a step may take its player off the list.
    template <typename Step>
    static void ForEachPlayer(Step&& step)
    {
        if (const CGameSession* pSession = Get())
            for (int32_t i = 0; i < pSession->m_nPlayers; ++i)
                if (CPersonnage* pPlayer = pSession->m_apPlayers[i])
                    step(*pPlayer);
    }
    // Counts the players controlled here (and the effects' local player count with them).
    int32_t CountLocalPlayers();
    // The network id of the first player controlled here at the last count; -1 without one.
    int32_t GetFirstLocalPlayerNetworkId() const;
    // A kill credited to this peer (its first local player killed the entity, or another peer reported
    // the kill of one of its hits): the total, last-stand, NPC category, weapon class, ammunition kind,
    // melee and headshot statistics and the kill achievements, through the shell, from the hit history's
    // record of the hit (whose kill count grows). Without a record only the total and the category count
    // ("NO HIT INFO" on the debug console).
    static void RegisterKill(int32_t nHitId, int32_t nKilledEntityType);
    // The NPC category (0-27) of an entity type, installed by the NPC layer; null, or an answer outside
    // 0-27, counts the kill as the unknown category's (27).
    static constexpr int32_t kNpcCategories = 28;
    using FNpcCategoryLookup = int32_t (*)(int32_t nEntityType);
    static void SetNpcCategoryLookup(FNpcCategoryLookup pfn);
    // The kill statistic's name of a category; null outside 0-27.
    static const char* GetKillStatisticOfCategory(int32_t nCategory);
    // Local joins and leaves. JoinLocalPlayer returns the joined player, null (logged) when none of the
    // 16 player characters is free.
    CPersonnage* JoinLocalPlayer(int32_t nPad, int32_t nProfile);
    // The character slot choice's answer: a player other than the first joins with the slot's character;
    // the chosen-slot table records (chosen, slot) for the player; the first player's choice asks the
    // session to start. Players outside 0..3 and slots outside 0..3 are refused (false, logged).
    bool AddLocalPlayer(int32_t nPlayer, int32_t nSlot);
    // A local player already plays with the character slot (the chosen-slot table); nExceptPlayer's own
    // entry is not counted.
    bool IsSlotChosen(int32_t nSlot, int32_t nExceptPlayer) const;
    // Set while the character slot choice is open.
    void SetJoiningMenu(bool bOpen) { m_bJoiningMenu = bOpen; }
    bool IsJoiningMenu() const { return m_bJoiningMenu; }
    void LeaveLocalPlayer(CPersonnage* pPlayer);
    // The local player of the pad leaves the game (the pause menu's co-op leave); false when no local
    // player plays on that pad.
    bool RemoveLocalPlayer(int32_t nPad);
    void ToggleLocalPlayer(int32_t nPad, int32_t nProfile);
    // The first player's start: 1 when the start-request and start states are both idle; returns 0.
    int32_t RequestStart();
    int32_t GetStartRequestState() const { return m_nStartRequest; }
    int32_t GetStartState() const { return m_nStartState; }

    float GetLevelTime() const { return m_fLevelTime; }
    float GetTimeOutsideProfileMenu() const { return m_fOutsideMenuTime; }
    float GetTimeNotPaused() const { return m_fNotPausedTime; }
    int32_t GetFrameCount() const { return m_nFrames; }
    const SVec3& GetPlayersCentre() const { return m_vCentre; }

    // Simulates a change of the entities' owner (a developer test of the network hand-over).
    void SimulateOwnerChange() { ++m_nOwnerChanges; }
    // The level's world record, which the game update hands to the physics engine each frame.
    SSessionWorldRecord* GetWorldRecord() { return &m_WorldRecord; }
    // The level's ambient music.
    CAmbientMusic& GetAmbientMusic() { return *m_pMusic; }
    int32_t m_nOwnerChanges = 0;

private:
    struct SPlayTime
    {
        float fSeconds = 0.0f;
        int32_t nStatistic = 0;
    };

    // A free player character of the pool, listed and initialised for the local slot; null (logged)
    // when none is free.
    CPersonnage* TakePlayer(int32_t nSlot);
    void UpdatePlayTime(float fSeconds);
    void UpdateStartRequest();
    void UpdateStart();
    void UpdateSquad(float fSeconds);
    void UpdateClock(float fSeconds);
    void CheckPadJoins();
    void SpawnPlayers(const SVec3& vSpawn, int32_t nSecondQuest);
    void DrawWaiting();
    bool IsHidingUnstartedLevel() const;
    void RecentreCamera();
    void LayOutView();
    int32_t FindLocalPlayerIndexOfPad(int32_t nPad) const;

    std::unique_ptr<CEntityPool> m_pPool;
    std::unique_ptr<CGameEntityManager> m_pEntityManager;
    std::unique_ptr<CGameEntity_Dispatcher> m_pDispatcher;
    std::unique_ptr<CGameEntity_Owner> m_pOwner;
    std::unique_ptr<CEntityGrid> m_pGrid;
    std::unique_ptr<CEntityTypeTable> m_pTypeTable;
    std::unique_ptr<CTimedEntityEvents> m_pTimedEvents;
    std::unique_ptr<CAmbientMusic> m_pMusic;
    SSessionWorldRecord m_WorldRecord;
    IGameSessionCamera* m_pCamera = nullptr;
    int32_t m_nLocalPlayers = 0;
    CMorvaInstanceLight* m_apLamps[kMaxLocalPlayers] = {};

    CPersonnage* m_apPlayers[kMaxPlayers] = {};
    int32_t m_nPlayers = 0;
    float m_afSlotTimers[kMaxPlayers] = {};
    int32_t m_anSlotStates[kMaxPlayers] = {};
    int32_t m_nFirstProfile = -1;
    bool m_bJoiningMenu = false;
    CPersonnage* m_pFirstLocal = nullptr;
    int32_t m_nStartRequest = 0;
    int32_t m_nStartState = e_StartIdle;
    float m_fFrameTime = 0.0f;
    float m_fLevelTime = 0.0f;
    int32_t m_nFrames = 0;
    float m_fOutsideMenuTime = 0.0f;
    float m_fNotPausedTime = 0.0f;
    int32_t m_nReadyFrames = 0;
    float m_fClockTimer = kClockResend;
    SVec3 m_vCentre;
    SPlayTime m_aPlayTime[kPlayTimeStats];
    int32_t m_nSessionMode = 0;
    uint8_t m_bFirstPadTouch = 0;
};
