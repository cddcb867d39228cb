#pragma once
// CGameSession: the process-wide manager of the game in progress, as far as the renderer's effects read
// it: the game camera (whose focus the depth blur follows) and, per local player, the lamp light taken from
// the effect light pool. Main thread only.
#include <cstdint>
#include <memory>

class CEntityGrid;
class CEntityPool;
class CEntityTypeTable;
class CGameEntityManager;
class CGameEntity_Dispatcher;
class CGameEntity_Owner;
class CTimedEntityEvents;
class CMorvaInstanceLight;
class CPersonnage;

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

class CGameSession
{
public:
    static constexpr int32_t kMaxLocalPlayers = 4;

    // The level's entity layer: the pool, the active-entity table, the dispatcher, the owner table, the
    // entity grid, the entity type table and the timed entity-event queue, made here and destroyed with
    // the session, which first destroys every registered entity.
    CGameSession();
    ~CGameSession();
    CGameSession(const CGameSession&) = delete;
    CGameSession& operator=(const CGameSession&) = delete;

    static CGameSession* Get();      // null outside a game
    // Creating the session also creates the services that the layers above keep with it (the frame's
    // hit-event queue, the dialogue player), through the hooks they install, in the order installed;
    // destroying it destroys them first, in the reverse order.
    static CGameSession* Create();
    static void Destroy();
    using FServiceHook = void (*)();
    static constexpr int32_t kMaxServiceHooks = 4;
    // Installing a pair whose create hook is installed already changes nothing; false (logged) when
    // kMaxServiceHooks pairs are installed.
    static bool AddServiceHooks(FServiceHook pfnCreate, FServiceHook pfnDestroy);
    static void RemoveServiceHooks(FServiceHook pfnCreate);
    // The NPC description table (the NPC layer installs the pair): built as the last step of
    // CreateEntityPools, destroyed with the session before its entities. Null hooks: none.
    static void SetDescriptionTableHooks(FServiceHook pfnBuild, FServiceHook pfnDestroy);

    void SetCamera(IGameSessionCamera* pCamera) { m_pCamera = pCamera; }
    IGameSessionCamera* GetCamera() const { return m_pCamera; }

    // Local players 0..count-1; a count outside 0..4 is refused with a log line.
    bool SetLocalPlayerCount(int32_t nCount);
    int32_t GetLocalPlayerCount() const { return m_nLocalPlayers; }
    // The lamp of a local player (null: none); false for a player outside the range.
    bool SetLocalPlayerLamp(int32_t nPlayer, CMorvaInstanceLight* pLamp);
    CMorvaInstanceLight* GetLocalPlayerLamp(int32_t nPlayer) const;

    // The level's steps: the per-frame update and late update, the level start and the entity pools of a
    // level (told whether it is the menu level).
    void Update(float fSeconds);
    void LateUpdate(float fSeconds);
    void LevelStart();
    void CreateEntityPools(bool bMenuLevel);
    // The level load's reload of the entities' descriptions, once the level's game has started.
    void ReloadDescriptions();

    // The player characters in slot order (not owned); a slot outside 0..3 is refused (false).
    bool SetPlayer(int32_t nSlot, CPersonnage* pPlayer);
    CPersonnage* GetPlayer(int32_t nSlot) const;
    // Adds local player nPlayer (1..3) with the players before it; false outside that range.
    bool AddLocalPlayer(int32_t nPlayer);
    // Simulates a change of the entities' owner (a developer test of the network hand-over).
    void SimulateOwnerChange() { ++m_nOwnerChanges; }
    // The level's world record, which the game update hands to the physics engine each frame.
    SSessionWorldRecord* GetWorldRecord() { return &m_WorldRecord; }
    // The mode value kept across a level change (0 or 1).
    int32_t m_nMode = 0;
    int32_t m_nOwnerChanges = 0;

    // Times the effects asked for the camera's focus (tests).
    int32_t m_nFocusQueries = 0;
    // Steps taken (tests).
    int32_t m_nUpdates = 0;
    int32_t m_nLateUpdates = 0;
    int32_t m_nLevelStarts = 0;
    int32_t m_nEntityPoolsCreated = 0;
    int32_t m_nDescriptionReloads = 0;

private:
    std::unique_ptr<CEntityPool> m_pPool;
    std::unique_ptr<CGameEntityManager> m_pEntityManager;
    std::unique_ptr<CGameEntity_Dispatcher> m_pDispatcher;
    std::unique_ptr<CGameEntity_Owner> m_pOwner;
    std::unique_ptr<CEntityGrid> m_pGrid;
    std::unique_ptr<CEntityTypeTable> m_pTypeTable;
    std::unique_ptr<CTimedEntityEvents> m_pTimedEvents;
    SSessionWorldRecord m_WorldRecord;
    IGameSessionCamera* m_pCamera = nullptr;
    int32_t m_nLocalPlayers = 0;
    CMorvaInstanceLight* m_apLamps[kMaxLocalPlayers] = {};
    CPersonnage* m_apPlayers[kMaxLocalPlayers] = {};
};
