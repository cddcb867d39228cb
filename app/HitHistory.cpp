/*
 * Keeps three small pieces of game state that live for the whole process. Hits go into a fixed
 * ring of entries, numbered by NextHitId and looked up by that number from the oldest entry on.
 * The level numbers accept only values in their range. The dialogue player turns a stopped frame
 * time into a pause of its music slot and a running one into a resume.
 */
#include "app/HitHistory.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/sound/SoundManager.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] hit history
// ---------------------------------------------------------------------------------------------

CGameEventRing::CGameEventRing() = default;

void CGameEventRing::Record(int32_t nHitId, int32_t nAttackerId, int32_t nWeaponItemId, int32_t nValue,
                            uint8_t nHitKind, uint8_t nFlag)
{
    // A full ring drops the new entry unless overwriting is on; the entries already held stay as
    // they are.
    if (m_nCount >= kGameEventRingSize && !m_bOverwrite)
        return;
    // After Clear the newest index is -1, so the first entry lands in slot 0. From the last slot
    // the index wraps to 0.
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
    // The first entry is both oldest and newest. In a full ring whose oldest is slot 0, the new
    // entry takes slot 0 and slot 1 becomes the oldest.
    if (m_nCount == 0)
        m_nOldest = nSlot;
    else if (m_nCount >= kGameEventRingSize)
        m_nOldest = (m_nOldest + 1) % kGameEventRingSize; // the new entry took the oldest's slot
    if (m_nCount < kGameEventRingSize)
        ++m_nCount;
}

// Relies on hit ids rising from the oldest entry to the newest, so the walk can stop at the first
// larger id: with 4, 6, 9 held, a search for 5 ends at 6. When entries share an id, the oldest of
// them is returned.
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

// The index is a slot of the array, not an age, and the slot is not checked for holding a current
// entry. Clear resets only the count and indices, so old contents remain readable here.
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
    // The value before the step is handed out, so the first id is 0.
    const int32_t nId = s_nNext;
    // Stays non-negative: after the last positive id the counter starts again at 0.
    s_nNext = (s_nNext == INT32_MAX) ? 0 : s_nNext + 1;
    return nId;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] level numbers
// ---------------------------------------------------------------------------------------------

namespace
{
// A level outside the range is ignored rather than clamped: the field keeps its previous value.
void SetLevelInRange(int32_t* pLevel, int32_t nLevel)
{
    if (nLevel >= SGameLevels::kMinLevel && nLevel <= SGameLevels::kMaxLevel)
        *pLevel = nLevel;
}
} // namespace

void SGameLevels::SetProfileLevel(int32_t nLevel)
{
    SetLevelInRange(&m_nProfileLevel, nLevel);
}

void SGameLevels::SetRaidLevel(int32_t nLevel)
{
    SetLevelInRange(&m_nRaidLevel, nLevel);
}

void SGameLevels::SetCampLevel(int32_t nLevel)
{
    SetLevelInRange(&m_nCampLevel, nLevel);
}

void SGameLevels::Init()
{
    m_nProfileLevel = 100;
    m_nRaidLevel = 100;
    m_nCampLevel = 1;
}

SGameLevels& GetGameLevels()
{
    static SGameLevels s_levels;
    return s_levels;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] dialogue pause
// ---------------------------------------------------------------------------------------------

namespace
{
CDialoguePlayer* s_pDialoguePlayer = nullptr; // main thread
} // namespace

// The player constructed last is the one Get returns.
CDialoguePlayer::CDialoguePlayer()
{
    s_pDialoguePlayer = this;
}

CDialoguePlayer::~CDialoguePlayer()
{
    // A player that has been replaced must not clear its successor's registration.
    if (s_pDialoguePlayer == this)
        s_pDialoguePlayer = nullptr;
}

CDialoguePlayer* CDialoguePlayer::Get()
{
    return s_pDialoguePlayer;
}

// m_bGamePause remembers the last state, so only a change reaches the sound manager. Frame times
// 0.016, 0, 0, 0.016 pause on the second call, do nothing on the third and resume on the fourth.
void CDialoguePlayer::Update(float fFrameTime)
{
    // Returning before the flag changes leaves the pause or resume to be made by a later update,
    // once a sound manager exists.
    if (!HasSoundManager())
        return;
    if (fFrameTime > 0.0f && m_bGamePause)
    {
        ResumeMusicSlot(1.0f, kDialogueMusicSlot);
        m_bGamePause = 0;
    }
    else if (fFrameTime <= 0.0f && !m_bGamePause)
    {
        PauseMusicSlot(0.1f, kDialogueMusicSlot);
        m_bGamePause = 1;
    }
}

bool CDialoguePlayer::HasSoundManager() const
{
    return g_pSoundManager != nullptr;
}

void CDialoguePlayer::PauseMusicSlot(float fFade, int nSlot)
{
    if (g_pSoundManager)
        g_pSoundManager->PauseVoiceSlot(fFade, 0, nSlot);
}

void CDialoguePlayer::ResumeMusicSlot(float fFade, int nSlot)
{
    if (g_pSoundManager)
        g_pSoundManager->ResumeVoiceSlot(fFade, 0, nSlot);
}
