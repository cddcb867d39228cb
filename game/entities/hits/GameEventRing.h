#pragma once
// The hit history, CGameEventRing: the last 512 hits that local players and camp weapons sent, kept in the
// order of their hit ids (which rise), so that a kill reported by another peer for one of those hits can
// be credited to the right weapon and hit kind. Main thread only.
#include <cstdint>

constexpr int32_t kGameEventRingSize = 512;

struct SGameEventEntry
{
    float m_fClock = 0.0f;      // history clock when recorded, seconds
    int32_t m_nHitId = 0;
    int32_t m_nWeaponItemId = -1;
    int32_t m_nValue = -1;
    int32_t m_nAttackerId = -1; // network id
    int32_t m_nKills = 0;       // kills credited to this hit
    uint8_t m_nHitKind = 255;
    uint8_t m_nFlag = 0;
};

class CGameEventRing
{
public:
    CGameEventRing();

    // Appends an entry stamped with the clock and no kills. With 512 entries held and overwriting off,
    // nothing is stored; otherwise the oldest entry gives way.
    void Record(int32_t nHitId, int32_t nAttackerId, int32_t nWeaponItemId, int32_t nValue, uint8_t nHitKind,
                uint8_t nFlag);
    // The entry with that hit id, or null. The walk from the oldest stops at the first greater id.
    SGameEventEntry* FindByHitId(int32_t nHitId);
    // Slot 0..511 of the ring, null outside.
    SGameEventEntry* GetEntry(int32_t nIndex);
    // Advances the history clock; once per frame from the game update.
    void Tick(float fDt) { m_fClock += fDt; }
    // Forgets every entry (a level closes).
    void Clear();

    int32_t GetCount() const { return m_nCount; }
    int32_t GetOldest() const { return m_nOldest; }
    int32_t GetNewest() const { return m_nNewest; }
    float GetClock() const { return m_fClock; }
    void SetOverwrite(bool bOn) { m_bOverwrite = bOn ? 1 : 0; }

private:
    SGameEventEntry m_aEntries[kGameEventRingSize];
    int32_t m_nOldest = -1;
    int32_t m_nNewest = -1;
    int32_t m_nCount = 0;
    uint8_t m_bOverwrite = 1;
    float m_fClock = 0.0f;
};

// The process-wide history.
CGameEventRing& GetGameEventRing();
void RecordGameEvent(CGameEventRing* pHistory, int32_t nHitId, int32_t nAttackerId, int32_t nWeaponItemId,
                     int32_t nValue, uint8_t nHitKind, uint8_t nFlag);
// Next value of the process-wide hit-id counter (0, 1, 2, ...).
int32_t NextHitId();
