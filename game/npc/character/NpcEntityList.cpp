#include "game/npc/character/NpcEntityList.h"

#include "engine/foundation/debug/Log.h"

CNpcEntityList& CNpcEntityList::Get()
{
    static CNpcEntityList s_list; // main thread
    return s_list;
}

bool CNpcEntityList::Add(const SEntry& entry)
{
    if (m_nCount >= kCapacity)
    {
        LogPrintf("NPC entity list full: object %d not listed\n", entry.nObjectId);
        return false;
    }
    m_aEntries[m_nCount++] = entry;
    return true;
}

int32_t CNpcEntityList::SendToAll(int32_t nMessage, const SPush* pPush)
{
    ++m_nMessagesSent;
    m_nLastMessage = nMessage;
    m_LastPush = pPush ? *pPush : SPush{};
    // The NPC components take the message from their entity; the list only reaches every entity.
    return m_nCount;
}
