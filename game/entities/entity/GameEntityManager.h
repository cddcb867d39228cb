#pragma once
// CGameEntityManager: the level's active entities (3000), sorted by network id and kept in step on every
// peer; UpdateAll steps them once a frame. Freeing an entity is network-instance event 249 that every peer
// applies (the entity goes back to the pool); the last 256 freed ids are remembered so that a late packet
// does not bring a freed entity back. The game session makes the manager at each level load and destroys
// it at the close. Main thread only.
#include <cstdint>

class CGameEntity;

class CGameEntityManager
{
public:
    static constexpr int32_t kCapacity = 3000;
    static constexpr int32_t kFreedIds = 256;

    CGameEntityManager();
    ~CGameEntityManager();
    CGameEntityManager(const CGameEntityManager&) = delete;
    CGameEntityManager& operator=(const CGameEntityManager&) = delete;
    // The level's manager; null outside a level.
    static CGameEntityManager* Get();

    // Inserts the entity by id (before an equal id) and, from its owner in the dispatcher, sets its
    // simulated-here flag (adding it to the owner table when simulated here). With 3000 active the entity
    // is deactivated and returned to the pool instead (logged): false.
    bool Add(CGameEntity* pEntity);
    // Add, only while the main game is loading.
    bool AddWhileLoading(CGameEntity* pEntity);
    CGameEntity* FindByNetworkId(int32_t nNetworkId) const;
    CGameEntity* FindByType(int32_t nType) const;
    int32_t FindAllByType(int32_t nType, CGameEntity** ppOut, int32_t nMax) const;
    CGameEntity* GetByIndex(int32_t nIndex) const;
    int32_t GetCount() const { return m_nCount; }
    // Updates every active entity once, in id order, whatever the updates free or add.
    void UpdateAll();
    // Sends event 249 to every peer, this one included (which frees the id before the call returns).
    void RequestRecycle(int32_t nNetworkId);
    // The reaction to event 249: the entity goes back to the pool.
    void Free(int32_t nNetworkId);
    // Frees the active entity of the type with the smallest non-negative recycle priority.
    bool RecycleOne(int32_t nType);
    bool IsRecentlyFreed(int32_t nNetworkId) const;
    void CopyDrawStateToGameplayAll();

private:
    int32_t LowerBound(int32_t nNetworkId) const;

    CGameEntity* m_apActive[kCapacity] = {};
    int32_t m_nCount = 0;
    int32_t m_anFreed[kFreedIds];
    int32_t m_nFreedPos = 0;
};

// An entity built outside the pools: the next load-time id, owned by this peer when it dispatches,
// added while loading, reset and activated.
void RegisterStandalone(CGameEntity* pEntity);
