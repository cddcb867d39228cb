// Animation player: set-up, playing and queries.
//
// [SECTION] Set-up and anim sets
// [SECTION] Playing
// [SECTION] Time and queries
#include "engine/scene/anim/AnimPlayer.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/anim/AnimLog_local.h"
#include "engine/scene/anim/AnimRegistry.h"

namespace
{
// Sets up a player's tables, starts, queues and stops animations on its rows, and answers
// questions about them. Create makes the rows, and AddAnimationFile fills the table through which
// FindAnim turns a global index into a record. Play and PlayLoop replace what a row holds through
// PlaySlot, while Queue adds to its ring. A moving position is not counted up: GetTime derives it
// from the engine clock, the row's start and its speed, so SetTime and SetSpeed move the start.
// InitPoseBlend belongs after SetOwner and Create, as it takes its sizes from both.
template <class T>
T* AllocRecords(uint32_t n)
{
    MorvaEngine::CMixedAllocator* pArena = GetAnimArena();
    if (!pArena || n == 0)
        return nullptr;
    // No constructor runs on these records, so the callers write the fields themselves. Widening n
    // first keeps the byte count from wrapping.
    return static_cast<T*>(pArena->AllocRaw(uint64_t(n) * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), 0, nullptr));
}

constexpr AnimSlot kEmptySlot = {-1, 0.0f, 0, 0.0f, 0};
}  // namespace

// [SECTION] Set-up and anim sets

void CAnimPlayer::Create(int32_t nRows, int32_t nSlots)
{
    if (nRows < 1)
        nRows = 8;
    if (nSlots < 1)
        nSlots = 4;
    m_nRowCount = nRows;
    // Set before the loop below, because ClearRow walks this many slots.
    m_nSlotsPerRow = nSlots;
    m_pOutputs = AllocRecords<AnimRowOutput>(uint32_t(nRows));
    m_pRows = AllocRecords<AnimRow>(uint32_t(nRows));
    if (!m_pOutputs || !m_pRows)
    {
        AnimLog("CAnimPlayer::Create: out of arena memory for %d rows\n", nRows);
        m_pOutputs = nullptr;
        m_pRows = nullptr;
        return;
    }
    for (int32_t r = 0; r < nRows; ++r)
    {
        m_pOutputs[r] = {0.0f, -1, 0.0f, 0};
        AnimRow& row = m_pRows[r];
        row.m_fStart = 0.0f;
        row.m_fSpeed = 0.0f;
        row.m_pSlots = AllocRecords<AnimSlot>(uint32_t(nSlots));
        if (!row.m_pSlots)
            AnimLog("CAnimPlayer::Create: out of arena memory for the slots of row %d\n", r);
        ClearRow(row);
    }
}

// Does nothing once a table is in place, the player's own or one taken through ShareAnimSets, so
// the first size stands.
void CAnimPlayer::InitAnimSets(int32_t n)
{
    if (m_pAnimSets || n <= 0)
        return;
    m_pAnimSets = AllocRecords<AnimSetSlot>(uint32_t(n));
    if (!m_pAnimSets)
    {
        AnimLog("CAnimPlayer::InitAnimSets: out of arena memory\n");
        return;
    }
    m_nAnimSetCount = n;
    for (int32_t i = 0; i < n; ++i)
        m_pAnimSets[i] = {nullptr, -1};
}

void CAnimPlayer::AddAnimationFile(const char* szPath, int32_t nBase)
{
    // A table made here has a single entry, so a second file finds no room and is dropped before
    // it is loaded.
    if (!m_pAnimSets)
        InitAnimSets(1);
    AnimSetSlot* pFree = nullptr;
    for (int32_t i = 0; i < m_nAnimSetCount && !pFree; ++i)
        if (m_pAnimSets[i].m_nBase < 0)
            pFree = &m_pAnimSets[i];
    if (!pFree)
        return;
    AnimSet* pSet = LoadAnimSetShared(szPath);
    if (!pSet)
        return;
    // Until a base 0 set is known, UpdateRows does nothing and BuildPose shows the rest pose.
    if (nBase == 0)
        m_pMainSet = pSet;
    *pFree = {pSet, nBase};
}

// Copies the table's address, not its entries, so a file added or a clear through either player
// shows in both. m_pMainSet is copied as it stands, so share after the base 0 set has been added.
void CAnimPlayer::ShareAnimSets(const CAnimPlayer* pOther)
{
    if (!pOther)
        return;
    m_pMainSet = pOther->m_pMainSet;
    m_pAnimSets = pOther->m_pAnimSets;
    m_nAnimSetCount = pOther->m_nAnimSetCount;
}

void CAnimPlayer::ClearAnimSets()
{
    for (int32_t i = 0; i < m_nAnimSetCount; ++i)
        m_pAnimSets[i] = {nullptr, -1};
}

AnimSet* CAnimPlayer::FindAnimSet(int32_t nAnim, int32_t* pBase) const
{
    for (int32_t i = 0; i < m_nAnimSetCount; ++i)
    {
        const AnimSetSlot& e = m_pAnimSets[i];
        // Entries fill from the front and are cleared together, so the first null set ends the
        // search.
        if (!e.m_pSet)
            break;
        // A set of 20 at base 100 answers 100 to 119; where ranges overlap the earlier entry wins.
        // The 64-bit sum cannot overflow for a high base.
        if (nAnim >= e.m_nBase && int64_t(nAnim) < int64_t(e.m_nBase) + e.m_pSet->m_nAnimCount)
        {
            if (pBase)
                *pBase = e.m_nBase;
            return e.m_pSet;
        }
    }
    if (pBase)
        *pBase = 0;
    return nullptr;
}

// With a base of 100, index 105 gives local index 5. A miss writes null to ppSet but leaves pLocal
// untouched.
const AnimData* CAnimPlayer::FindAnim(int32_t nAnim, AnimSet** ppSet, int32_t* pLocal) const
{
    int32_t nBase = 0;
    AnimSet* pSet = FindAnimSet(nAnim, &nBase);
    if (ppSet)
        *ppSet = pSet;
    if (!pSet)
        return nullptr;
    if (pLocal)
        *pLocal = nAnim - nBase;
    return &pSet->m_pAnims[nAnim - nBase];
}

// Needs the owner and its skeleton first, since PoseBlend::Init sizes the poses from them. A call
// made before Create leaves the player without row blends, as later calls return at once.
void CAnimPlayer::InitPoseBlend()
{
    if (m_pPlayerBlend)
        return;
    m_pPlayerBlend = AllocRecords<PoseBlend>(1);
    if (!m_pPlayerBlend)
    {
        AnimLog("CAnimPlayer::InitPoseBlend: out of arena memory\n");
        return;
    }
    m_pPlayerBlend->Init(m_pOwner);
    if (m_pRows)
    {
        m_pRowBlends = AllocRecords<PoseBlend>(uint32_t(m_nRowCount));
        if (m_pRowBlends)
            for (int32_t r = 0; r < m_nRowCount; ++r)
                m_pRowBlends[r].Init(m_pOwner);
    }
}

// [SECTION] Playing

AnimRow* CAnimPlayer::GetRow(int32_t r) const
{
    if (!m_pRows || r < 0 || r >= m_nRowCount || !m_pRows[r].m_pSlots)
        return nullptr;
    return &m_pRows[r];
}

const PoseBlend* CAnimPlayer::GetRowBlend(int32_t r) const
{
    return (m_pRowBlends && r >= 0 && r < m_nRowCount) ? &m_pRowBlends[r] : nullptr;
}

// Forgets the queue, the fade times and the last key, but leaves start and speed to the caller.
// With m_nLastKeyAnim at -1, FireCustomKeys fires no tail for the animation that was cut off.
void CAnimPlayer::ClearRow(AnimRow& row)
{
    row.m_fTime = 0.0f;
    row.m_nCurrentSlot = 0;
    row.m_fFadeIn = 0.0f;
    row.m_fFadeOut = 0.0f;
    row.m_nLastKeyAnim = -1;
    row.m_fLastKeyTime = 0.0f;
    if (row.m_pSlots)
        for (int32_t i = 0; i < m_nSlotsPerRow; ++i)
            row.m_pSlots[i] = kEmptySlot;
}

void CAnimPlayer::OnAnimChange(int32_t r, int32_t nOld, int32_t nNew)
{
    if (!m_pOwner)
        return;
    bool bPlayerFade = false, bRowFade = false;
    float fDuration = 0.0f;
    m_pOwner->OnAnimChange(bPlayerFade, bRowFade, fDuration, nOld, nNew, r);
    if (bPlayerFade && m_pPlayerBlend)
        m_pPlayerBlend->Start(fDuration);
    if (bRowFade && m_pRowBlends && r >= 0 && r < m_nRowCount)
        m_pRowBlends[r].Start(fDuration);
}

void CAnimPlayer::PlaySlot(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight, bool bLoop)
{
    AnimRow* pRow = GetRow(r);
    if (!pRow)
        return;
    AnimSlot& cur = pRow->m_pSlots[pRow->m_nCurrentSlot];
    // Comes before ClearRow, which wipes the slot that cur refers to. An empty row starts without
    // telling the owner.
    if (cur.m_nAnim >= 0)
        OnAnimChange(r, cur.m_nAnim, nAnim);
    // This drops the queue and the fade times, so SetFadeTimes has to follow the play call.
    ClearRow(*pRow);
    pRow->m_fStart = GetAnimEngineTime();
    pRow->m_fTime = 0.0f;
    pRow->m_fSpeed = fSpeed;
    pRow->m_nCurrentSlot = 0;
    pRow->m_pSlots[0] = {nAnim, fSpeed, nMaskNode, fWeight, uint8_t(bLoop ? 1 : 0)};
}

void CAnimPlayer::Play(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight)
{
    const AnimRow* pRow = GetRow(r);
    if (!pRow)
        return;
    // An animation already moving runs on, with the new speed and weight ignored, unless the
    // restart flag is set. A held one, at speed 0, starts again.
    if (!m_bRestart && pRow->m_pSlots[pRow->m_nCurrentSlot].m_nAnim == nAnim && pRow->m_fSpeed != 0.0f)
        return;
    PlaySlot(nAnim, fSpeed, r, nMaskNode, fWeight, false);
}

void CAnimPlayer::PlayLoop(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight)
{
    const AnimRow* pRow = GetRow(r);
    if (!pRow)
        return;
    // The restart flag has no say here, so asking for the same loop each frame does not set it
    // back.
    if (pRow->m_pSlots[pRow->m_nCurrentSlot].m_nAnim == nAnim && pRow->m_fSpeed != 0.0f)
        return;
    PlaySlot(nAnim, fSpeed, r, nMaskNode, fWeight, true);
}

void CAnimPlayer::Queue(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight, bool bLoop)
{
    AnimRow* pRow = GetRow(r);
    if (!pRow)
        return;
    for (int32_t k = 0; k < m_nSlotsPerRow; ++k)
    {
        // With 4 slots and the current one at 2, the order tried is 2, 3, 0, 1. When none is empty
        // the request is dropped.
        AnimSlot& slot = pRow->m_pSlots[(pRow->m_nCurrentSlot + k) % m_nSlotsPerRow];
        if (slot.m_nAnim < 0)
        {
            slot = {nAnim, fSpeed, nMaskNode, fWeight, uint8_t(bLoop ? 1 : 0)};
            return;
        }
    }
}

void CAnimPlayer::QueueAnim(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight)
{
    Queue(nAnim, fSpeed, r, nMaskNode, fWeight, false);
}

void CAnimPlayer::QueueAnimLoop(int32_t nAnim, float fSpeed, int32_t r, int32_t nMaskNode, float fWeight)
{
    Queue(nAnim, fSpeed, r, nMaskNode, fWeight, true);
}

void CAnimPlayer::StopRow(int32_t r)
{
    if (AnimRow* pRow = GetRow(r))
        ClearRow(*pRow);
}

void CAnimPlayer::ClearQueue(int32_t r)
{
    AnimRow* pRow = GetRow(r);
    if (!pRow)
        return;
    for (int32_t i = 0; i < m_nSlotsPerRow; ++i)
        if (i != pRow->m_nCurrentSlot)
            pRow->m_pSlots[i] = kEmptySlot;
}

void CAnimPlayer::Reset()
{
    for (int32_t r = 0; r < GetRowCount(); ++r)
    {
        StopRow(r);
        // Otherwise BuildPose and FireCustomKeys could still use the last result of UpdateRows.
        m_pOutputs[r].m_fWeight = 0.0f;
        if (m_pRowBlends)
            m_pRowBlends[r].Cancel();
    }
    if (m_pPlayerBlend)
        m_pPlayerBlend->Cancel();
}

void CAnimPlayer::ClearLoop(int32_t r)
{
    if (AnimSlot* pSlot = GetCurrentSlot(r))
        pSlot->m_bLoop = 0;
}

void CAnimPlayer::SetFadeTimes(int32_t r, float fFadeIn, float fFadeOut)
{
    if (AnimRow* pRow = GetRow(r))
    {
        // Kept per row, so queued animations fade with these times too, until ClearRow.
        pRow->m_fFadeIn = fFadeIn;
        pRow->m_fFadeOut = fFadeOut;
    }
}

void CAnimPlayer::SetRowWeight(float fWeight, int32_t r, bool bAllSlots)
{
    AnimRow* pRow = GetRow(r);
    if (!pRow)
        return;
    const float w = fWeight < 0.0f ? 0.0f : (fWeight > 1.0f ? 1.0f : fWeight);
    if (bAllSlots)
        for (int32_t i = 0; i < m_nSlotsPerRow; ++i)
            pRow->m_pSlots[i].m_fWeight = w;
    else
        pRow->m_pSlots[pRow->m_nCurrentSlot].m_fWeight = w;
}

void CAnimPlayer::StartPoseBlend(float fDuration)
{
    if (m_pPlayerBlend)
        m_pPlayerBlend->Start(fDuration);
}

void CAnimPlayer::CancelPoseBlend()
{
    if (m_pPlayerBlend)
        m_pPlayerBlend->Cancel();
}

// [SECTION] Time and queries

AnimSlot* CAnimPlayer::GetCurrentSlot(int32_t r) const
{
    AnimRow* pRow = GetRow(r);
    return pRow ? &pRow->m_pSlots[pRow->m_nCurrentSlot] : nullptr;
}

AnimSlot* CAnimPlayer::GetNextSlot(int32_t r) const
{
    AnimRow* pRow = GetRow(r);
    // With one slot per row this is the current slot itself.
    return pRow ? &pRow->m_pSlots[(pRow->m_nCurrentSlot + 1) % m_nSlotsPerRow] : nullptr;
}

float CAnimPlayer::GetAnimLength(int32_t nAnim) const
{
    const AnimData* pAnim = FindAnim(nAnim, nullptr, nullptr);
    return pAnim ? pAnim->m_fLength : 0.0f;
}

float CAnimPlayer::GetTime(int32_t r) const
{
    const AnimRow* pRow = GetRow(r);
    if (!pRow)
        return 0.0f;
    const AnimSlot& slot = pRow->m_pSlots[pRow->m_nCurrentSlot];
    if (slot.m_nAnim < 0)
        return 0.0f;
    const float fSpeed = pRow->m_fSpeed;
    // Time played so far, counted forwards whatever the sign of the speed. Started at 10 with
    // speed -2, at 10.5 it is 1, and a length of 3 makes the answer 3 - 1 = 2.
    float fRaw = fSpeed != 0.0f ? (GetAnimEngineTime() - pRow->m_fStart) * std::fabs(fSpeed) : pRow->m_fTime;
    const float fLen = GetAnimLength(slot.m_nAnim);
    if (fLen <= 0.0f)
        return 0.0f;  // nothing to play: no wrap by a zero length
    // A 3 s loop at 7 s gives 7 - 2 * 3 = 1; a one-shot past its end stays 0.001 s short of it.
    if (slot.m_bLoop)
        fRaw = fRaw - std::trunc(fRaw / fLen) * fLen;
    else if (fRaw > fLen)
        fRaw = fLen - 0.001f;
    return fSpeed < 0.0f ? fLen - fRaw : fRaw;
}

void CAnimPlayer::SetTime(float fTime, int32_t r)
{
    AnimRow* pRow = GetRow(r);
    if (!pRow || pRow->m_pSlots[pRow->m_nCurrentSlot].m_nAnim < 0)
        return;
    // For forward play the start is placed so that GetTime gives fTime back: at clock time 20 with
    // speed 1.5, time 3 puts it at 18.
    const float fNow = GetAnimEngineTime();
    pRow->m_fTime = fTime;
    // With speed 0 the stored time is the position; the start only matters once the row moves.
    pRow->m_fStart = pRow->m_fSpeed != 0.0f ? fNow - fTime / std::fabs(pRow->m_fSpeed) : fNow;
}

void CAnimPlayer::SetProgress(float fProgress, int32_t r) { SetTime(fProgress * GetCurrentAnimLength(r), r); }

void CAnimPlayer::SetSpeed(float fSpeed, int32_t r)
{
    AnimRow* pRow = GetRow(r);
    if (!pRow)
        return;
    // Read while the old speed and start still hold. A 4 s animation at 2 s has progress 0.5;
    // speed 2 at clock time 10 then puts the start at 9, and (10 - 9) * 2 is again 2.
    const float fProgress = GetProgress(r);
    AnimSlot& slot = pRow->m_pSlots[pRow->m_nCurrentSlot];
    pRow->m_fSpeed = fSpeed;
    slot.m_fSpeed = fSpeed;
    if (slot.m_nAnim < 0)
        return;
    pRow->m_fTime = fProgress * GetAnimLength(slot.m_nAnim);
    const float fNow = GetAnimEngineTime();
    pRow->m_fStart = fSpeed != 0.0f ? fNow - pRow->m_fTime / std::fabs(fSpeed) : fNow;
}

float CAnimPlayer::GetSpeed(int32_t r) const
{
    const AnimRow* pRow = GetRow(r);
    return (pRow && pRow->m_pSlots[pRow->m_nCurrentSlot].m_nAnim >= 0) ? pRow->m_fSpeed : 0.0f;
}

float CAnimPlayer::GetProgress(int32_t r) const
{
    const float fLen = GetCurrentAnimLength(r);
    return fLen > 0.0f ? GetTime(r) / fLen : 0.0f;
}

float CAnimPlayer::GetCurrentAnimLength(int32_t r) const
{
    const AnimSlot* pSlot = GetCurrentSlot(r);
    return (pSlot && pSlot->m_nAnim >= 0) ? GetAnimLength(pSlot->m_nAnim) : 0.0f;
}

int32_t CAnimPlayer::GetCurrentAnim(int32_t r) const
{
    const AnimSlot* pSlot = GetCurrentSlot(r);
    return pSlot ? pSlot->m_nAnim : -1;
}

int32_t CAnimPlayer::GetNextAnim(int32_t r) const
{
    const AnimSlot* pSlot = GetNextSlot(r);
    return pSlot ? pSlot->m_nAnim : -1;
}

float CAnimPlayer::GetCurrentWeight(int32_t r) const
{
    const AnimSlot* pSlot = GetCurrentSlot(r);
    // The weight asked for, before the easing that UpdateRows puts into the row output.
    return (pSlot && pSlot->m_nAnim >= 0) ? pSlot->m_fWeight : 0.0f;
}

const AnimRowOutput* CAnimPlayer::GetRowOutput(int32_t r) const
{
    return (m_pOutputs && r >= 0 && r < m_nRowCount) ? &m_pOutputs[r] : nullptr;
}
