#pragma once
// The NPC entities of the running level as other subsystems look them up: the game-database object of
// each entity's NPC description, its network id (-1 before it has one) and its network position. The NPC
// behaviour fills it as entities appear and go. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CNpcEntityList
{
public:
    static constexpr int32_t kCapacity = 512;

    struct SEntry
    {
        int32_t nObjectId = -1;   // the game-database object naming the NPC description
        int32_t nNetworkId = -1;  // -1 while the entity has no network id
        SVec3 vNetworkPosition;
    };

    static CNpcEntityList& Get();

    // Adds an entity; false with a log line when the list is full.
    bool Add(const SEntry& entry);
    void Clear() { m_nCount = 0; }
    int32_t GetCount() const { return m_nCount; }

    // Sends every listed NPC a message: 112 carries a push (a direction on the ground and a length),
    // 113 nothing. Returns how many NPCs it reached.
    static constexpr int32_t kMessagePush = 112;
    static constexpr int32_t kMessage113 = 113;
    struct SPush
    {
        float fDirectionX = 0.0f;
        float fDirectionZ = 0.0f;
        float fLength = 0.0f;
    };
    int32_t SendToAll(int32_t nMessage, const SPush* pPush);

    int32_t m_nMessagesSent = 0;  // calls of SendToAll
    int32_t m_nLastMessage = -1;
    SPush m_LastPush;

private:
    SEntry m_aEntries[kCapacity] = {};
    int32_t m_nCount = 0;
};
