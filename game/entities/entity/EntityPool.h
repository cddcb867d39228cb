#pragma once
// CEntityPool: the level's inactive entities (7000, each tagged with its entity type) and the entities
// that wait for activation with a load-time id. Gameplay takes an entity of a type; during a level load it
// gets a load-time id at once and waits in the awaiting list, afterwards it asks the dispatcher for an id.
// The game session makes the pool at each level load and destroys it at the close. Main thread only.
#include <cstdint>

class CGameEntity;

class CEntityPool
{
public:
    static constexpr int32_t kCapacity = 7000;

    // The constructor publishes the pool, the destructor withdraws it.
    CEntityPool();
    ~CEntityPool();
    CEntityPool(const CEntityPool&) = delete;
    CEntityPool& operator=(const CEntityPool&) = delete;
    // The level's pool; null outside a level.
    static CEntityPool* Get();

    // An entity of the type, reset: with load-time ids it has its id and waits for activation; without,
    // it waits for the dispatcher's answer. When none is free, the best recycling candidate of the type is
    // freed and the take retried. Null (logged) when none can be had or the dispatcher's request list is
    // full (the entity then returns to the pool).
    CGameEntity* TakeEntity(int32_t nType);
    // Appends to the inactive list; -1 (logged) when 7000 are held.
    int32_t AddEntity(CGameEntity* pEntity);
    // The entity a peer shows for an id that another peer created: the awaiting one with that id, else a
    // free one of the type (recycling when needed); null for a recently freed id or when none can be had.
    CGameEntity* GetOrCreateForNetworkId(int32_t nType, int32_t nNetworkId);
    // The dispatching peer's activation of the awaiting entities with their load-time ids, as its own.
    // Another peer leaves them awaiting: each one is shown when its owner's first state names it.
    void ActivateAwaitingEntities();
    CGameEntity* FindInactiveByType(int32_t nType) const;
    CGameEntity* FindAwaitingByNetworkId(int32_t nNetworkId) const;
    // While 1, taken entities get load-time ids; the level load sets it to 0 at its end.
    void SetLoadTimeIds(int32_t nFlag) { m_nLoadTimeIds = nFlag; }
    int32_t GetLoadTimeIds() const { return m_nLoadTimeIds; }
    int32_t GetInactiveCount() const { return m_nInactive; }
    int32_t GetAwaitingCount() const { return m_nAwaiting; }

private:
    int32_t FindInactiveIndex(int32_t nType) const;
    void RemoveInactive(int32_t nIndex);

    CGameEntity* m_apInactive[kCapacity] = {};
    int32_t m_nInactive = 0;
    CGameEntity* m_apAwaiting[kCapacity] = {};
    int32_t m_nAwaiting = 0;
    int32_t m_nLoadTimeIds = 1;
};
