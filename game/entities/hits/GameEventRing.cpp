#include "game/entities/hits/GameEventRing.h"

#include "engine/foundation/debug/Log.h"

CGameEventRing::CGameEventRing() = default;

void CGameEventRing::Record(int32_t nHitId, int32_t nAttackerId, int32_t nWeaponItemId, int32_t nValue,
                            uint8_t nHitKind, uint8_t nFlag)
{
    if (m_nCount >= kGameEventRingSize && !m_bOverwrite)
        return;
    const int32_t nSlot = (m_nNewest + 1) % kGameEventRingSize;
    SGameEventEntry& entry = m_aEntries[nSlot];
    entry.m_fClock = m_fClock;
    entry.m_nHitId = nHitId;
    entry.m_nWeaponItemId = nWeaponItemId;
    entry.m_nValue = nValue;
    entry.m_nAttackerId = nAttackerId;
    entry.m_nKills = 0;
    entry.m_nHitKind = nHitKind;
    entry.m_nFlag = nFlag;
    m_nNewest = nSlot;
    if (m_nCount == 0)
        m_nOldest = nSlot;
    else if (m_nCount >= kGameEventRingSize)
        m_nOldest = (m_nOldest + 1) % kGameEventRingSize; // the new entry took the oldest's slot
    if (m_nCount < kGameEventRingSize)
        ++m_nCount;
}

SGameEventEntry* CGameEventRing::FindByHitId(int32_t nHitId)
{
    if (m_nCount <= 0 || m_nOldest < 0)
        return nullptr;
    for (int32_t n = 0; n < m_nCount; ++n)
    {
        SGameEventEntry& entry = m_aEntries[(m_nOldest + n) % kGameEventRingSize];
        if (entry.m_nHitId > nHitId)
            return nullptr;
        if (entry.m_nHitId == nHitId)
            return &entry;
    }
    return nullptr;
}

SGameEventEntry* CGameEventRing::GetEntry(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= kGameEventRingSize)
        return nullptr;
    return &m_aEntries[nIndex];
}

void CGameEventRing::Clear()
{
    // The newest index goes with the oldest, so the next entry starts a fresh run at slot 0 and the walk
    // from the oldest never reads entries of the closed level.
    m_nCount = 0;
    m_nOldest = -1;
    m_nNewest = -1;
}

CGameEventRing& GetGameEventRing()
{
    static CGameEventRing s_ring;
    return s_ring;
}

void RecordGameEvent(CGameEventRing* pHistory, int32_t nHitId, int32_t nAttackerId, int32_t nWeaponItemId,
                     int32_t nValue, uint8_t nHitKind, uint8_t nFlag)
{
    if (!pHistory)
        return;
    pHistory->Record(nHitId, nAttackerId, nWeaponItemId, nValue, nHitKind, nFlag);
}

int32_t NextHitId()
{
    static int32_t s_nNext = 0; // main thread
    const int32_t nId = s_nNext;
    // Stays non-negative: after the last positive id the counter starts again at 0.
    s_nNext = (s_nNext == INT32_MAX) ? 0 : s_nNext + 1;
    return nId;
}
