/*
 * Turns the game's sound requests into sound manager records run by the default controller. The
 * two play calls fill an SGameSoundStart and hand it to StartGameSound, which finds the resource,
 * allocates and places a record, submits it to the controller, sets its levels, validates it and
 * starts it. Callers get a handle, which each later call resolves to a record again, so no record
 * pointer outlives a call. One process-wide pointer chooses the player in use and falls back to
 * the silent one.
 */
#include "engine/media/sound/GameSoundPlayer.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"

#include <algorithm>
#include <cmath>

namespace
{
CSilentGameSoundPlayer s_SilentPlayer;
IGameSoundPlayer* s_pPlayer = &s_SilentPlayer; // main thread

// The resource a packed id names when it is a loaded sound (type 0).
SSoundResource* FindSoundResource(int32_t nResourceId)
{
    const uint32_t nPacked = static_cast<uint32_t>(nResourceId);
    // Bits 16 to 23 hold the resource type: 0x00010005 has type 1 and is refused, 0x00000005
    // passes. The cast below relies on this test.
    if (((nPacked >> 16) & 0xFF) != 0)
        return nullptr;
    return static_cast<SSoundResource*>(CResourceBank::Find(nPacked));
}

// Gives a record that did not start back to the manager.
void DropRecord(SoundInstance* s)
{
    // The default controller's ReleaseSound detaches and frees the record, while the base one does
    // nothing. Testing m_bFree afterwards covers both without freeing the record twice.
    if (s->m_pController)
        s->m_pController->ReleaseSound(s);
    if (!s->m_bFree)
    {
        DetachSound(s);
        g_pSoundManager->FreeSound(s);
    }
}
} // namespace

IGameSoundPlayer* GetGameSoundPlayer()
{
    return s_pPlayer;
}

void SetGameSoundPlayer(IGameSoundPlayer* pPlayer)
{
    s_pPlayer = pPlayer ? pPlayer : &s_SilentPlayer;
}

bool CSoundManagerGamePlayer::IsSoundOn() const
{
    return g_pSoundManager && g_pSoundManager->m_nSfxOn != 0;
}

GameSoundHandle CSoundManagerGamePlayer::StartGameSound(const SGameSoundStart& start)
{
    CSoundManager* m = g_pSoundManager;
    // These cases return 0 without adding to m_nRefused, unlike the failures further down.
    if (!m || !g_pDefaultSoundController || start.m_nResourceId < 0)
        return 0;
    SSoundResource* pResource = FindSoundResource(start.m_nResourceId);
    if (!pResource)
    {
        ++m_nRefused;
        LogPrintf("Game sound 0x%x: no such sound resource\n", static_cast<uint32_t>(start.m_nResourceId));
        return 0;
    }
    SoundInstance* s = m->AllocSound();
    if (!s)
    {
        ++m_nRefused;
        return 0;
    }
    if (start.m_bPositioned)
    {
        float vPosition[3] = {start.m_vPosition[0], start.m_vPosition[1], start.m_vPosition[2]};
        // Without a listener 0 the given position stays in use.
        if (start.m_bAtListener)
            if (const SSoundListener* pListener = m->GetListener(0))
                std::copy(pListener->m_vPosition, pListener->m_vPosition + 3, vPosition);
        SoundSetPosition(s, vPosition);
        // The old mode bits are cleared first so that one mode remains; the controller's
        // UpdateSound chooses its key formula by them.
        s->m_nFlags = (s->m_nFlags & ~e_SoundModeMask) | e_SoundModePositioned;
        const float d = start.m_fMinDistance;
        s->m_fMinDistance = d;
        // With the defaults, 600 and -1, the second distance becomes 3000 and the audible radius
        // 12000.
        s->m_fMaxDistance = start.m_fSecondDistance >= 0.0f ? start.m_fSecondDistance : 5.0f * d;
        s->m_fAttenuation = start.m_fAttenuation;
        s->m_fAudibleRadius = 20.0f * d;
    }
    else
        s->m_nFlags = (s->m_nFlags & ~e_SoundModeMask) | e_SoundModePlain;
    if (start.m_nListenerMask)
        s->m_nListenerMask = start.m_nListenerMask;
    // Attaching comes before anything that can fail, because DropRecord finds the controller to
    // release through in s->m_pController.
    AttachSound(s, g_pDefaultSoundController);
    // The admission test is given the owner of an unpositioned sound, none for a given position.
    if (!g_pDefaultSoundController->SubmitSound(s, start.m_bPositioned ? nullptr : const_cast<void*>(start.m_pOwner),
                                                -1))
    {
        ++m_nRefused; // the controller freed the record
        return 0;
    }
    SoundSetSpeed(s, std::fabs(start.m_fPitch));
    // Levels are set before validation: the controller's OnSoundValidated copies the target
    // volumes into its slot, and UpdateSound later works from that copy.
    for (int l = 0; l < kSoundListenerCount; ++l)
    {
        SoundSetTargetVolume(s, l, start.m_fVolume);
        SoundSetPan(s, l, std::clamp(start.m_fListenerValue, -1.0f, 1.0f));
    }
    if (start.m_bLoop)
        SoundSetLoop(s);
    // By now the record is attached and holds a controller slot, so a failure has to give back
    // both along with the record.
    if (!ValidateSound(s, pResource))
    {
        ++m_nRefused;
        DropRecord(s);
        return 0;
    }
    m->StartSound(s);
    // The voices start where the sound's timeline is: an offset puts its start that far in the past.
    if (start.m_fStartOffset > 0.0f)
        s->m_fStartTime -= start.m_fStartOffset;
    return m->GetHandle(s);
}

GameSoundHandle CSoundManagerGamePlayer::PlaySoundWithVolume(int32_t nSoundId, float fVolume, float fPan,
                                                             float fSetting, float* pLength)
{
    *pLength = 0.0f;
    // Written as a negated comparison so that a NaN volume is refused as well as zero and negative
    // ones. *pLength is already 0 here, so each failure reports no length; pLength must not be
    // null.
    if (!(fVolume > 0.0f) || !IsSoundOn())
        return 0;
    SGameSoundStart start;
    start.m_nResourceId = nSoundId;
    start.m_fVolume = fVolume * 0.5f;
    start.m_fListenerValue = fPan;
    start.m_fPitch = fSetting;
    const GameSoundHandle h = StartGameSound(start);
    if (const SoundInstance* s = h ? g_pSoundManager->FromHandle(h) : nullptr)
        *pLength = s->m_fDuration;
    return h;
}

GameSoundHandle CSoundManagerGamePlayer::PlaySoundWithSetting(int32_t nSoundId, float fVolume, float fPan,
                                                              float fSetting, float fStartOffset)
{
    if (!IsSoundOn())
        return 0;
    SGameSoundStart start;
    start.m_nResourceId = nSoundId;
    start.m_fVolume = fVolume;
    start.m_fListenerValue = fPan;
    // A setting of 0 or below falls back to normal speed, whereas PlaySoundWithVolume passes its
    // setting on as given.
    start.m_fPitch = fSetting > 0.0f ? fSetting : 1.0f;
    start.m_fStartOffset = fStartOffset;
    start.m_bLoop = true;
    return StartGameSound(start);
}

void CSoundManagerGamePlayer::StopSound(GameSoundHandle nHandle, float fFade)
{
    if (g_pSoundManager && nHandle)
        g_pSoundManager->EndSound(g_pSoundManager->FromHandle(nHandle), fFade);
}

void CSoundManagerGamePlayer::SetSoundVolume(GameSoundHandle nHandle, float fVolume)
{
    // The && binds tighter than ?:, so a missing manager or a 0 handle gives null, and nothing
    // happens.
    if (SoundInstance* s = g_pSoundManager && nHandle ? g_pSoundManager->FromHandle(nHandle) : nullptr)
        SoundSetTargetVolume(s, 0, fVolume);
}

void CSoundManagerGamePlayer::SetSoundPan(GameSoundHandle nHandle, float fPan)
{
    if (SoundInstance* s = g_pSoundManager && nHandle ? g_pSoundManager->FromHandle(nHandle) : nullptr)
        SoundSetPanAll(s, std::clamp(fPan, -1.0f, 1.0f));
}

void CSoundManagerGamePlayer::StopAllGameSounds()
{
    // Goes straight to the manager, since this player keeps no list of the voices it started.
    if (g_pSoundManager)
        g_pSoundManager->StopAllSounds();
}
