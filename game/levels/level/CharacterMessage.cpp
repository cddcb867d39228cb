/*
 * Implements the behaviour characters share and the process-wide lists that find them.
 * Construction registers a character and destruction takes it out of every list. During a frame,
 * characters append themselves to back buffers; SwapFrameLists copies these to the front buffers
 * that the getters read. The lists hold plain pointers and own nothing, so the destructor's
 * clean-up is what keeps them valid. Turning and bone sparks work on the single character, through
 * the direction its derived type supplies.
 */
#include "game/levels/level/CharacterMessage.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/debug/Log.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CustomKeyData.h"
#include "game/levels/level/GameSounds.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The process-wide lists: fixed arrays, main thread.
struct SCharacterLists
{
    CCharacterMessage* aRegistry[CCharacterMessage::kRegistryCapacity] = {};
    int32_t nRegistry = 0;
    CCharacterMessage* aLivingBack[CCharacterMessage::kLivingCapacity] = {};
    int32_t nLivingBack = 0;
    CCharacterMessage* aLivingFront[CCharacterMessage::kLivingCapacity] = {};
    int32_t nLivingFront = 0;
    CCharacterMessage* aLootBack[CCharacterMessage::kLootCapacity] = {};
    int32_t nLootBack = 0;
    CCharacterMessage* aLootFront[CCharacterMessage::kLootCapacity] = {};
    int32_t nLootFront = 0;
};
SCharacterLists s_Lists;
int32_t s_nSwaps = 0;
// Raised on each change to the living list's front buffer, so a reader that caches results from it
// can compare generations instead of contents. A raise does not prove that the contents differ.
uint32_t s_nListGeneration = 0;

// The angle of a horizontal direction: acos(x) (x clamped), 2 pi minus it for a negative z.
float AngleOf(float x, float z)
{
    // Rounding can leave a unit vector's x just beyond 1, for which acos would return NaN.
    const float a = std::acos(std::clamp(x, -1.0f, 1.0f));
    // acos covers only 0 to pi, so the sign of z picks the half circle: (0, -1) gives pi/2 from
    // acos and 3 pi/2 as the result.
    return z < 0.0f ? 2.0f * kPi - a : a;
}
} // namespace

CCharacterMessage::CCharacterMessage()
{
    if (s_Lists.nRegistry >= kRegistryCapacity)
    {
        // Built anyway: it plays, but no registry walk (level-loaded notices, target assist) sees it.
        MessageBoxPrintf("Too many Characters (Player(s) and/or Npc). Max is %d", kRegistryCapacity);
        LogPrintf("Too many Characters (Player(s) and/or Npc). Max is %d\n", kRegistryCapacity);
    }
    else
    {
        // The index mirrors the character's place in the registry, which lets the destructor
        // remove it without a search. Whatever moves an entry must update its index too.
        m_nCharacterIndex = s_Lists.nRegistry;
        s_Lists.aRegistry[s_Lists.nRegistry++] = this;
    }
    m_bNonCombatant = 0;
    m_nTeam = 1;
    for (SFxBoneSparkSlots& slots : m_aBoneSparks)
    {
        InitBoneSparkSlots(slots);
        slots.pCharacter = this;
    }
}

CCharacterMessage::~CCharacterMessage()
{
    // The entry is compared with this because a registry reset may have given the slot to another
    // character. With five entries, removing index 1 moves entry 4 there and leaves four. If this
    // is itself the last entry, it is written back to its own slot and the final null store then
    // clears it.
    const int32_t i = m_nCharacterIndex;
    if (i >= 0 && i < s_Lists.nRegistry && s_Lists.aRegistry[i] == this)
    {
        CCharacterMessage* pLast = s_Lists.aRegistry[--s_Lists.nRegistry];
        s_Lists.aRegistry[i] = pLast;
        pLast->m_nCharacterIndex = i;
        s_Lists.aRegistry[s_Lists.nRegistry] = nullptr;
    }
    // A character gone mid-frame must not be read from the lists.
    const auto drop = [this](CCharacterMessage** a, int32_t& n) {
        // std::remove keeps the order of the others and takes out every occurrence, which matters
        // because the add methods do not check for duplicates.
        n = static_cast<int32_t>(std::remove(a, a + n, this) - a);
    };
    drop(s_Lists.aLivingBack, s_Lists.nLivingBack);
    drop(s_Lists.aLivingFront, s_Lists.nLivingFront);
    ++s_nListGeneration;
    drop(s_Lists.aLootBack, s_Lists.nLootBack);
    drop(s_Lists.aLootFront, s_Lists.nLootFront);
}

void CCharacterMessage::InstanceReset()
{
    CGameInstancePart::InstanceReset();
    m_pEffectOwner = this;
}

void CCharacterMessage::OnMocapCustomKey(const SAnimCustomKey& key)
{
    if (key.m_nType == kEffectKeyKind)
    {
        CKeyReader data(key);
        SEffectKey effect;
        // A key that cannot be read, or one of another subtype, falls through to the base class
        // handling below.
        if (effect.Read(data) && effect.nSubtype == kEffectKeyBoneSparks)
        {
            FireBoneSparks(effect.a, effect.b);
            return;
        }
    }
    CGameEntity_InstanceGame::OnMocapCustomKey(key);
}

bool CCharacterMessage::FireBoneSparks(int32_t nSlot, int32_t nAnchor)
{
    // Only a negative anchor is refused here; no upper bound is checked against the skeleton.
    if (nSlot < 0 || nSlot >= kBoneSparkRecords * SFxBoneSparkSlots::kSlots || nAnchor < 0)
    {
        LogPrintf("Bone sparks key: slot %d, anchor node %d out of range, dropped\n", nSlot, nAnchor);
        return false;
    }
    // With four slots to a record, slot 13 is record 3, slot 1.
    SFxBoneSparkSlots& slots = m_aBoneSparks[nSlot / SFxBoneSparkSlots::kSlots];
    const int32_t nInRecord = nSlot % SFxBoneSparkSlots::kSlots;
    // Stored before the trigger call, which is passed no anchor and can find it only in the
    // record.
    slots.anAnchor[nInRecord] = nAnchor;
    float aFacing[3] = {0.0f, 0.0f, 0.0f};
    GetDirection(aFacing);
    return GetLevelEffects().TriggerBoneSparks(slots, nInRecord, aFacing);
}

void CCharacterMessage::StopAnimation()
{
    CInstance_Game::StopAnimation();
}

void CCharacterMessage::AddToLivingList()
{
    // A full list drops the character silently for that frame.
    if (s_Lists.nLivingBack < kLivingCapacity)
        s_Lists.aLivingBack[s_Lists.nLivingBack++] = this;
}

void CCharacterMessage::AddToFrontLivingList()
{
    if (s_Lists.nLivingFront < kLivingCapacity)
    {
        // Bypasses the back buffer, so the entry lasts only until the next swap overwrites the
        // front buffer. Readers may see the list grow within a frame.
        s_Lists.aLivingFront[s_Lists.nLivingFront++] = this;
        ++s_nListGeneration;
    }
}

void CCharacterMessage::GetPosition(float* pOut3)
{
    // Goes through the virtual GetPositionRef, so a type that keeps its position elsewhere need
    // only override that one. It must point at three consecutive floats.
    std::memcpy(pOut3, GetPositionRef(), 3 * sizeof(float));
}

void CCharacterMessage::GetPointAhead(float* pOut3)
{
    float p[3], d[3];
    GetPosition(p);
    GetDirection(d);
    for (int i = 0; i < 3; ++i)
        pOut3[i] = p[i] + 100.0f * d[i];
}

void CCharacterMessage::GetVelocity(float* pOut3)
{
    pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
}

void CCharacterMessage::GetCentre(float* pOut3)
{
    GetPosition(pOut3);
    pOut3[1] += GetHeight() * 0.5f;
}

int32_t CCharacterMessage::OnCharacterEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    const auto* p = static_cast<const uint8_t*>(pData);
    // Missing data counts as an empty payload, whatever length the caller gave.
    if (!p)
        nLength = 0;
    if (nEventId == kEventPositionedSound)
    {
        // Read, not ReadExact: the volume and the sound after the position are optional (see the record).
        SPositionedSoundEvent sound;
        if (!NetworkRecord::Read(p, nLength, sound, "Character event"))
            return nEventId;
        PlaySound3D(sound.nSound, nullptr, sound.fVolume, 1.0f, sound.afPosition, 600.0f, 1.5f);
    }
    else if (nEventId == kEventEffectRecord)
        m_bEffectPending = false;
    // The id is returned for handled, dropped and unknown events alike, so it does not tell the
    // caller whether anything happened.
    return nEventId;
}

// Works on angles in the horizontal plane: finds the current and target angles, picks a turning
// sense, limits the step to this frame's share and writes back a unit direction with y at 0. The
// starting direction should be horizontal and of unit length, because its angle is taken from x
// and the sign of z alone.
bool CCharacterMessage::TurnTowards(const float* pPoint3, float fTolerance, float fTurnSpeed, int32_t nSide,
                                    uint8_t* pReached, float* pDirection3)
{
    float aPosition[3];
    GetPosition(aPosition);
    float dx = pPoint3[0] - aPosition[0];
    float dz = pPoint3[2] - aPosition[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    // Normalising a zero distance would divide by zero and give NaN.
    if (d != 0.0f)
    {
        dx /= d;
        dz /= d;
    }
    float aCurrent[3];
    if (pDirection3)
        std::memcpy(aCurrent, pDirection3, sizeof(aCurrent));
    else
        GetDirection(aCurrent);
    const float fCurrent = AngleOf(aCurrent[0], aCurrent[2]);
    const float fTarget = AngleOf(dx, dz);
    const float fDiff = fTarget - fCurrent;
    // Picks the shorter way across the wrap at 2 pi. In degrees, turning from 350 to 10 gives a
    // difference of -340, which is below -180, so the angle increases; the shorter angle computed
    // below is then 360 - 340 = 20.
    float fSign = ((fDiff > 0.0f && fDiff < kPi) || fDiff < -kPi) ? 1.0f : -1.0f;
    if (nSide == 0)
        fSign = 1.0f;
    else if (nSide == 1)
        fSign = -1.0f;
    float fShorter = std::fabs(fDiff);
    if (fShorter > kPi)
        fShorter = 2.0f * kPi - fShorter;
    // The tolerance is tested against the shorter angle even when a side is forced, so a character
    // almost on target is not sent round the full circle.
    if (fTolerance >= fShorter)
    {
        if (pReached)
            *pReached = 1;
        return false;
    }
    // A forced side turns the whole way round that side, so that the last step lands on the target.
    float fRemaining = fShorter;
    if (nSide == 0 || nSide == 1)
    {
        // In degrees, going from 10 to 30 with decreasing angle gives -20 here, hence 340 left to
        // turn.
        const float fForward = fSign > 0.0f ? fDiff : -fDiff;
        fRemaining = fForward >= 0.0f ? fForward : fForward + 2.0f * kPi;
    }
    float fStep = fTurnSpeed * GetGameFrameTime();
    // Cutting the last step to what remains prevents overshooting and swinging back and forth
    // around the target. With 0.05 left and a step of 0.1, it turns 0.05 and reports the target
    // reached.
    if (fRemaining < fStep)
    {
        fStep = fRemaining;
        if (pReached)
            *pReached = 1;
    }
    else if (pReached)
        *pReached = 0;
    const float a = fCurrent + fSign * fStep;
    const float aNew[3] = {std::cos(a), 0.0f, std::sin(a)};
    if (pDirection3)
        std::memcpy(pDirection3, aNew, sizeof(aNew));
    else
        SetDirection(aNew);
    return true;
}

void CCharacterMessage::SetGameTypeKind(uint32_t nKind)
{
    // The kind fills bits 0 to 4 of the type word; masking the new value keeps a larger one from
    // spilling into the subtype.
    uint32_t* pWord = GetTypeWord();
    *pWord = (*pWord & ~0x1Fu) | (nKind & 0x1Fu);
}

void CCharacterMessage::SetGameTypeSubtype(uint32_t nSubtype)
{
    // The subtype fills bits 5 to 10, so 60 is stored as 60 << 5 = 1920. The bits on both sides
    // are kept.
    uint32_t* pWord = GetTypeWord();
    *pWord = (*pWord & ~(0x3Fu << 5)) | ((nSubtype & 0x3Fu) << 5);
}

CCharacterMessage* CCharacterMessage::GetListedCharacter(int32_t i)
{
    return i >= 0 && i < s_Lists.nLivingFront ? s_Lists.aLivingFront[i] : nullptr;
}

int32_t CCharacterMessage::GetListedCount()
{
    return s_Lists.nLivingFront;
}

void CCharacterMessage::AddToLootList(CCharacterMessage* pCharacter)
{
    // Null is refused here, so readers of the front list meet none below its count.
    if (pCharacter && s_Lists.nLootBack < kLootCapacity)
        s_Lists.aLootBack[s_Lists.nLootBack++] = pCharacter;
}

CCharacterMessage* CCharacterMessage::GetLootListed(int32_t i)
{
    return i >= 0 && i < s_Lists.nLootFront ? s_Lists.aLootFront[i] : nullptr;
}

int32_t CCharacterMessage::GetLootListCount()
{
    return s_Lists.nLootFront;
}

void CCharacterMessage::SwapFrameLists()
{
    TraceCall("CCharacterMessage::SwapFrameLists");
    ++s_nSwaps;
    ++s_nListGeneration;
    // Only the counted entries are copied. Older pointers may remain beyond the new front count,
    // so nothing may read past it. The back count is zeroed after the copy because the copy
    // depends on it.
    std::copy(s_Lists.aLivingBack, s_Lists.aLivingBack + s_Lists.nLivingBack, s_Lists.aLivingFront);
    s_Lists.nLivingFront = s_Lists.nLivingBack;
    s_Lists.nLivingBack = 0;
    std::copy(s_Lists.aLootBack, s_Lists.aLootBack + s_Lists.nLootBack, s_Lists.aLootFront);
    s_Lists.nLootFront = s_Lists.nLootBack;
    s_Lists.nLootBack = 0;
}

void CCharacterMessage::ResetCharacterLists()
{
    TraceCall("ResetCharacterLists");
    // Characters still alive lose their registry slot; they are the level's, destroyed with it.
    for (int32_t i = 0; i < s_Lists.nRegistry; ++i)
        s_Lists.aRegistry[i]->m_nCharacterIndex = -1;
    // Zeroed only after the walk above, which it bounds. A surviving character now has index -1,
    // so its destructor leaves alone the slots that newly built characters take.
    s_Lists.nRegistry = 0;
    s_Lists.nLivingBack = s_Lists.nLivingFront = 0;
    ++s_nListGeneration;
    s_Lists.nLootBack = s_Lists.nLootFront = 0;
}

void CCharacterMessage::EndFrame()
{
    TraceCall("CCharacterMessage::EndFrame");
}

void CCharacterMessage::LevelRelease()
{
    TraceCall("CCharacterMessage::LevelRelease");
}

int32_t CCharacterMessage::GetRegistryCount()
{
    return s_Lists.nRegistry;
}

CCharacterMessage* CCharacterMessage::GetRegistered(int32_t i)
{
    return i >= 0 && i < s_Lists.nRegistry ? s_Lists.aRegistry[i] : nullptr;
}

std::span<CCharacterMessage* const> CCharacterMessage::GetRegistry()
{
    return {s_Lists.aRegistry, static_cast<size_t>(s_Lists.nRegistry)};
}

void CCharacterMessage::NotifyLevelLoaded()
{
    // Two full passes, so every OnLevelLoadedLate can rely on the first notice having gone round.
    // The count is read again at each step, so a character registered by a callback is visited as
    // well.
    for (int32_t i = 0; i < s_Lists.nRegistry; ++i)
        s_Lists.aRegistry[i]->OnLevelLoaded();
    for (int32_t i = 0; i < s_Lists.nRegistry; ++i)
        s_Lists.aRegistry[i]->OnLevelLoadedLate();
}

int32_t CCharacterMessage::GetSwapCount()
{
    return s_nSwaps;
}

uint32_t CCharacterMessage::GetListGeneration()
{
    return s_nListGeneration;
}

int32_t TeamOfFaction(const char* pFaction)
{
    // A null or unknown faction gets team 1, the same as a newly constructed character. The
    // comparison is exact, including case.
    if (!pFaction)
        return 1;
    if (std::strcmp(pFaction, "TEAM_SURVIVORS") == 0)
        return 0;
    if (std::strcmp(pFaction, "TEAM_CROCO") == 0)
        return 2;
    if (std::strcmp(pFaction, "TEAM_ALIEN") == 0)
        return 3;
    return 1;
}
