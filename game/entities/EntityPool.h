#pragma once
// CEntityPool: the pool of the level's entities as the level load reaches it at the session's start. The
// entities themselves come with their subsystem; until then the pool counts the steps it was asked for.
// Main thread only.
#include <cstdint>

class CEntityPool
{
public:
    static CEntityPool& Get();

    // The host's start of the level's entities (the host role with the session's raid).
    void StartOwnedEntities();
    // The dispatcher's start of the entities it hands out when the raid is not the session's.
    void StartDispatchedEntities();
    // Entities that wait for their network ids become active (the dispatch role).
    void ActivateAwaitingEntities();
    // While 1, entities taken from the pool get provisional load-time ids; the level load sets it to 0
    // at its end.
    void SetLoadTimeIds(int32_t nFlag);
    int32_t GetLoadTimeIds() const { return m_nLoadTimeIds; }

    int32_t m_nOwnedStarts = 0;
    int32_t m_nDispatchedStarts = 0;
    int32_t m_nActivations = 0;

private:
    int32_t m_nLoadTimeIds = 1;
};
