/*
 * Keeps a fixed table of registered loops and decides each frame which of them have a playing
 * voice. AddSlot only records a loop; Update asks the gain function about its position, starts a
 * voice when it becomes audible and stops it when it no longer is, so one slot may use many voices
 * before StopSlot frees it. A sound id of -1 marks a free slot, and a voice of 0 a silent one. The
 * table stores the caller's position pointer, not a copy, so the position must outlive the slot.
 */
#include "game/entities/sound/LoopSounds.h"

#include <memory>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/instance/KelvarInstance.h"

namespace
{
std::unique_ptr<CLoopSounds> s_pLoopSounds; // main thread

bool InRange(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < CLoopSounds::kSlotCount;
}
} // namespace

CLoopSounds::CLoopSounds(FLoopSoundGain pfnGain, IGameSoundPlayer* pPlayer) : m_pfnGain(pfnGain), m_pPlayer(pPlayer)
{
}

CLoopSounds::~CLoopSounds()
{
    // The voices would otherwise loop on with nobody to stop them.
    for (SSlot& slot : m_aSlots)
        Silence(slot, 0.0f);
}

CLoopSounds* CLoopSounds::Create(FLoopSoundGain pfnGain)
{
    // Emptied first so that the old table's voices stop before the new table is built; assigning
    // directly would have both alive for a moment.
    s_pLoopSounds.reset();
    s_pLoopSounds = std::make_unique<CLoopSounds>(pfnGain);
    return s_pLoopSounds.get();
}

void CLoopSounds::Destroy()
{
    s_pLoopSounds.reset();
}

CLoopSounds* CLoopSounds::Get()
{
    return s_pLoopSounds.get();
}

IGameSoundPlayer* CLoopSounds::Player() const
{
    return m_pPlayer ? m_pPlayer : GetGameSoundPlayer();
}

void CLoopSounds::Silence(SSlot& slot, float fFade)
{
    // A silent slot makes no call to the player, so repeating this is fine. Clearing the handle is
    // what lets Update start a fresh voice later.
    if (slot.m_nVoice)
        Player()->StopSound(slot.m_nVoice, fFade);
    slot.m_nVoice = 0;
}

int32_t CLoopSounds::AddSlot(int32_t nSoundId, float fVolume, const float* pPosition, float fSetting,
                             const CKelvarInstance* pOwner)
{
    for (const SSlot& slot : m_aSlots)
    {
        if (slot.m_nSoundId != -1 && slot.m_nSoundId == nSoundId && slot.m_pPosition == pPosition &&
            slot.m_fSetting == fSetting)
        {
            MessageBoxPrintf("Son en boucle deja sur objet");
            break;
        }
    }
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        SSlot& slot = m_aSlots[i];
        if (slot.m_nSoundId != -1)
            continue;
        slot.m_nSoundId = nSoundId;
        slot.m_fVolume = fVolume;
        slot.m_fSetting = fSetting;
        slot.m_pPosition = pPosition;
        slot.m_pOwner = pOwner;
        slot.m_nVoice = 0;
        return i;
    }
    LogPrintf("Loop sounds: the %d slots are used, sound %d not registered", kSlotCount, nSoundId);
    return -1;
}

void CLoopSounds::SetVolume(int32_t nIndex, float fVolume)
{
    if (InRange(nIndex))
        m_aSlots[nIndex].m_fVolume = fVolume;
}

bool CLoopSounds::StopSlot(int32_t nIndex, float fFade)
{
    if (!InRange(nIndex) || m_aSlots[nIndex].m_nSoundId == -1)
        return false;
    SSlot& slot = m_aSlots[nIndex];
    // The voice must stop before the slot is reset, because the reset clears the only handle to
    // it.
    Silence(slot, fFade);
    slot = SSlot{};
    return true;
}

void CLoopSounds::Update()
{
    int32_t nUsed = 0;
    int32_t nActive = 0;
    for (SSlot& slot : m_aSlots)
    {
        if (slot.m_nSoundId == -1)
            continue;
        ++nUsed;
        // Tested before the gain, so the position is not read while the owner is out of the world.
        // The owner itself is read every frame and must therefore outlive the slot.
        if (slot.m_pOwner && slot.m_pOwner->m_nId < 0)
        {
            Silence(slot, 0.0f);
            continue;
        }
        float fGain = 0.0f;
        float fPan = 0.0f;
        if (m_pfnGain && slot.m_pPosition)
            m_pfnGain(&fGain, &fPan, slot.m_pPosition);
        // Written as a negation so that a NaN gain also counts as silent. A missing gain function
        // or position leaves the gain at 0 and ends here too.
        if (!(fGain > 0.0f))
        {
            Silence(slot, 0.0f);
            continue;
        }
        // A gain of 0.5 on a slot of volume 0.8 plays at 0.4; a SetVolume call is therefore heard
        // from the next Update.
        const float fVolume = fGain * slot.m_fVolume;
        if (slot.m_nVoice)
        {
            Player()->SetSoundPan(slot.m_nVoice, fPan);
            Player()->SetSoundVolume(slot.m_nVoice, fVolume);
        }
        else
        {
            // If the player returns 0, the slot simply stays silent and the next Update tries
            // again.
            slot.m_nVoice = Player()->PlaySoundWithSetting(slot.m_nSoundId, fVolume, fPan, slot.m_fSetting, -1.0f);
        }
        if (slot.m_nVoice)
            ++nActive;
    }
    ScreenPrintf("Loop Sounds Total %d, Actives %d", nUsed, nActive);
}

bool CLoopSounds::TakeEndSoundEvent(GameSoundHandle nSound)
{
    // Registered but silent slots hold a voice of 0, so a zero handle would wrongly match the
    // first of them.
    if (!nSound)
        return false;
    for (SSlot& slot : m_aSlots)
    {
        if (slot.m_nSoundId != -1 && slot.m_nVoice == nSound)
        {
            Silence(slot, 0.0f);
            return true;
        }
    }
    return false;
}

int32_t CLoopSounds::GetUsedCount() const
{
    int32_t n = 0;
    for (const SSlot& slot : m_aSlots)
        n += slot.m_nSoundId != -1 ? 1 : 0;
    return n;
}

int32_t CLoopSounds::GetActiveCount() const
{
    int32_t n = 0;
    for (const SSlot& slot : m_aSlots)
        n += slot.m_nVoice ? 1 : 0;
    return n;
}

int32_t CLoopSounds::GetSoundId(int32_t nIndex) const
{
    return InRange(nIndex) ? m_aSlots[nIndex].m_nSoundId : -1;
}

GameSoundHandle CLoopSounds::GetVoice(int32_t nIndex) const
{
    return InRange(nIndex) ? m_aSlots[nIndex].m_nVoice : 0;
}
