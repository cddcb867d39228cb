// Music streams and mixer: the stream slots of the sound manager.
//
// Slot 0 carries the music, slot 1 the previous music while it fades out during a crossfade, slots 2
// and up are voice slots (voice index 0 is slot 2).
//
// [SECTION] slot fades
// [SECTION] music slot 0
// [SECTION] voice slots
// [SECTION] mixer and per-frame step
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/MathConstants.h"
#include "engine/media/sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
}

// ---------------------------------------------------------------------------------------------
// [SECTION] slot fades
// ---------------------------------------------------------------------------------------------

void SStreamSlot::StartFade(float fDuration, int nKind, int nCurve)
{
    // Without a duration there is no fade to run: the slot's own level becomes the current volume
    // at once. The device is not told here, so the stream keeps its present level until something
    // else sets it.
    if (fDuration <= 0)
    {
        m_nFadeKind = e_FadeNone;
        m_fFadeTarget = m_fCurrentVolume = m_fSlotVolume;
        return;
    }
    const bool bWasFading = m_nFadeKind != e_FadeNone;
    m_fFadeElapsed = 0;
    m_nFadeCurve = nCurve;
    if (nKind == e_FadeOut)
    {
        m_nFadeKind = e_FadeOut;
        m_fFadeDuration = fDuration;
        m_fFadeTarget = 0;
        m_fFadeStartVolume = m_fCurrentVolume;
    }
    else if (nKind == e_FadeIn)
    {
        // The target is read from m_fSlotVolume, so that field must hold the wanted level before a
        // fade-in starts. A slot that was not fading begins from silence.
        m_nFadeKind = e_FadeIn;
        m_fFadeTarget = m_fSlotVolume;
        m_fFadeDuration = fDuration;
        if (!bWasFading)
            m_fCurrentVolume = m_fFadeStartVolume = 0;
        else
            m_fFadeStartVolume = m_fCurrentVolume;
    }
}

// Starts two clocks of equal length: the fade, which FadeStep advances, and the stop timer, with
// which UpdateStreams releases the stream. With a zero or negative time no fade starts and the
// next UpdateStreams ends an active slot.
void SStreamSlot::StopAfter(float fSeconds, int nCurve)
{
    m_fStopDuration = fSeconds;
    m_bStopping = true;
    m_fStopElapsed = 0;
    StartFade(fSeconds, e_FadeOut, nCurve);
}

// Applies a new mixer level without breaking a running fade. An idle slot takes the level at once;
// a fading one only has its end points rescaled, and the next FadeStep brings the change to the
// device. An empty slot ignores the call, so m_pStream must be set first.
void SStreamSlot::SetVolume(CSoundDevice& device, float fVolume)
{
    if (!m_pStream)
        return;
    if (m_nFadeKind != e_FadeNone)
    {
        m_fFadeTarget = fVolume;
        // Keeps the fade's proportions: a fade-out begun at 0.8 with slot level 0.8, now set to
        // 0.4, continues as if begun at 0.8 * 0.4 / 0.8 = 0.4. An old level of 0 cannot be divided
        // by, so a fade-out then stays silent to its end.
        if (m_fSlotVolume != 0)
            m_fFadeStartVolume = std::min(m_fFadeStartVolume * fVolume / m_fSlotVolume, 1.0f);
        else if (m_nFadeKind == e_FadeOut)
            m_fFadeStartVolume = 0;
    }
    else
    {
        m_fCurrentVolume = fVolume;
        device.SetStreamVolume(m_pStream, fVolume * 100.0f);
    }
    m_fSlotVolume = fVolume;
}

// The volume is computed from the elapsed time rather than stepped from the last value, so uneven
// frame times add no drift. Slot volumes run 0..1, while the device takes 0..100.
void SStreamSlot::FadeStep(CSoundDevice& device, float fFrameTime)
{
    if (!m_pStream || m_nFadeKind == e_FadeNone)
        return;
    m_fFadeElapsed += fFrameTime;
    float fProgress = m_fFadeDuration > 0 ? m_fFadeElapsed / m_fFadeDuration : 1.0f;
    // Noted before the clamp: the fade ends only on a step that passes the end, after that step
    // has set the exact final volume. Progress of exactly 1 leaves the fade running for one more
    // step.
    const bool bClamped = fProgress < 0 || fProgress > 1;
    fProgress = std::clamp(fProgress, 0.0f, 1.0f);
    // Example: 0.5 s into a 2 s fade, progress is 0.25. The linear curve gives c = 0.25, the
    // cosine curve (1 - cos(pi/4)) / 2 = about 0.146, so a cosine fade-out from 0.8 stands at
    // about 0.68.
    const float c = m_nFadeCurve == e_CurveCosine ? (1.0f - std::cos(kPi * fProgress)) / 2.0f : fProgress;
    if (m_nFadeKind == e_FadeOut)
        m_fCurrentVolume = (1.0f - c) * m_fFadeStartVolume;
    else
        m_fCurrentVolume = c * m_fFadeTarget;
    device.SetStreamVolume(m_pStream, m_fCurrentVolume * 100.0f);
    if (bClamped)
        m_nFadeKind = e_FadeNone;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] music slot 0
// ---------------------------------------------------------------------------------------------

SStreamSlot* CSoundManager::GetStreamSlot(int nSlot)
{
    // Null for any number outside the table, including the -1 that VoiceSlot returns, so callers
    // can pass its result straight in and test only the pointer.
    return (m_pSlots && nSlot >= 0 && nSlot < m_nSlotCount) ? &m_pSlots[size_t(nSlot)] : nullptr;
}

void CSoundManager::SetTrackTable(const char* const* ppNames, int nCount)
{
    m_ppTrackNames = ppNames;
    // A null table counts as empty, which makes the range checks on track numbers reject every
    // track.
    m_nTrackCount = ppNames ? std::max(nCount, 0) : 0;
    RegisterTracks();
}

void CSoundManager::RegisterTracks()
{
    // A table set while music is off is stored but not registered; RegisterTracks has to run again
    // once music is on.
    if (!m_nMusicOn)
        return;
    m_Device.ClearTracks();
    for (int i = 0; i < m_nTrackCount; ++i)
    {
        char szName[256];
        // A null name still registers, as an empty string, so each table entry gives one
        // registration. Names are cut to 255 characters.
        std::snprintf(szName, sizeof(szName), "%s", m_ppTrackNames[i] ? m_ppTrackNames[i] : "");
        m_Device.RegisterTrack(szName);
    }
}

void CSoundManager::ResetSlot(int nSlot)
{
    if (SStreamSlot* p = GetStreamSlot(nSlot))
        p->Reset();
}

// Cuts a stream off without a fade and leaves the slot in its default state. The handle is given
// to the device before Reset, which wipes the slot's pointer to it. An empty slot is simply reset.
void CSoundManager::StopSlotNow(int nSlot)
{
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p)
        return;
    if (p->m_pStream)
    {
        m_Device.SetStreamVolume(p->m_pStream, 0);
        m_Device.ForgetStream(p->m_pStream);
    }
    p->Reset();
}

void CSoundManager::PlayMusicTrack(int nTrack, bool bLoop, float fFadeIn, bool bRestart, int nCurve)
{
    SStreamSlot* p = GetStreamSlot(0);
    if (!m_nMusicOn || !p || nTrack < 0 || nTrack >= m_nTrackCount)
        return;
    // With bRestart set, a track that is already in the slot is not started again: it plays on, or
    // gets a fade-in if a fade was running. Without the flag even the same track is dropped and
    // started anew.
    if (bRestart && p->m_pStream)
    {
        const bool bSameTrack = p->m_pStream->m_nTrack == nTrack;
        if (bSameTrack && p->m_nFadeKind != e_FadeNone)
        {
            p->StartFade(fFadeIn, e_FadeIn, nCurve);
            return;
        }
        if (bSameTrack)
            return;
        m_Device.ForgetStream(p->m_pStream);
    }
    else if (p->m_pStream)
        m_Device.ForgetStream(p->m_pStream); // the slot is reset below: its stream must not play on unowned
    p->Reset();
    // Set before StartFade, which takes the fade-in target from it. The current volume is still 0
    // after Reset, so the stream starts silent and is raised below by the fade or by SetVolume.
    p->m_fSlotVolume = m_fMusicFactor;
    m_Device.SetStartParams(0, p->m_fCurrentVolume * 100.0f, 0);
    SStreamHandle* pHandle = nullptr;
    const int nFlags = CSoundDevice::e_StartApplyParams | (bLoop ? CSoundDevice::e_StartLoop : 0);
    m_Device.PlayTrack(m_ppTrackNames[nTrack], nFlags, &pHandle);
    p->m_pStream = pHandle;
    if (pHandle)
    {
        if (fFadeIn > 0)
            p->StartFade(fFadeIn, e_FadeIn, nCurve);
        else
            p->SetVolume(m_Device, m_fMusicFactor);
        p->m_bActive = true;
        p->m_bPaused = false;
    }
    // Music started at volume 0 is held paused, so that SetMusicVolume can resume it when the
    // volume leaves 0. If the start failed, the slot is inactive and PauseSlot ignores it.
    if (m_nMusicVolume == 0)
        PauseMainMusic(0, e_CurveLinear);
}

void CSoundManager::CrossfadeMusic(int nTrack, bool bLoop, float fSeconds, int nCurve)
{
    SStreamSlot* p0 = GetStreamSlot(0);
    SStreamSlot* p1 = GetStreamSlot(1);
    // The track is checked here as well as in PlayMusicTrack, because by then the old music would
    // already have been moved out of slot 0.
    if (!m_nMusicOn || !p0 || !p1 || nTrack < 0 || nTrack >= m_nTrackCount)
        return;
    if (p1->m_pStream)
        m_Device.ForgetStream(p1->m_pStream);
    p1->Reset();
    *p1 = *p0;
    // Slot 1 now owns the old stream and fades it from its current volume. Slot 0 is reset without
    // ForgetStream for that reason: if it kept the handle, PlayMusicTrack would find it and either
    // keep the old track or drop the stream that is fading.
    p1->StopAfter(fSeconds, nCurve);
    p0->Reset();
    PlayMusicTrack(nTrack, bLoop, fSeconds, true, nCurve);
}

void CSoundManager::StopMainMusic(float fSeconds, int nCurve)
{
    SStreamSlot* p = GetStreamSlot(0);
    if (!m_nMusicOn || !p || !p->m_bActive)
        return;
    if (fSeconds != 0)
    {
        p->StopAfter(fSeconds, nCurve);
        return;
    }
    if (p->m_pStream)
    {
        m_Device.SetStreamVolume(p->m_pStream, 0);
        m_Device.ForgetStream(p->m_pStream);
    }
    p->Reset();
}

// m_bPaused is set as soon as the pause is asked for, even though with a fade the stream plays on
// until UpdateStreams sees the pause timer run out. A second pause is therefore ignored, and
// ResumeSlot can call off a pause that is still fading.
void CSoundManager::PauseSlot(int nSlot, float fSeconds, int nCurve)
{
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p || !p->m_bActive || p->m_bPaused)
        return;
    if (fSeconds <= 0)
    {
        m_Device.PauseStream(p->m_pStream);
        p->m_bPaused = true;
        return;
    }
    p->m_fPauseDuration = fSeconds;
    p->m_bPausing = true;
    p->m_bPaused = true;
    p->m_fPauseElapsed = 0;
    p->StartFade(fSeconds, e_FadeOut, nCurve);
}

void CSoundManager::ResumeSlot(int nSlot, float fSeconds, int nCurve, bool bVoice)
{
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p || !p->m_bActive || !p->m_bPaused)
        return;
    m_Device.ResumeStream(p->m_pStream);
    p->m_bPaused = false;
    p->m_bPausing = false;
    if (fSeconds > 0)
    {
        // The music slot keeps a pause timer that only runs out; a voice slot never stays pausing.
        p->m_bPausing = !bVoice;
        p->m_fPauseDuration = fSeconds;
        p->m_fPauseElapsed = 0;
        p->StartFade(fSeconds, e_FadeIn, nCurve);
    }
    else if (bVoice)
        p->SetVolume(m_Device, m_fVoicesFactor);
}

void CSoundManager::PauseMainMusic(float fSeconds, int nCurve)
{
    if (m_nMusicOn)
        PauseSlot(0, fSeconds, nCurve);
}

void CSoundManager::ResumeMainMusic(float fSeconds, int nCurve)
{
    if (m_nMusicOn)
        ResumeSlot(0, fSeconds, nCurve, false);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] voice slots
// ---------------------------------------------------------------------------------------------

int CSoundManager::VoiceSlot(int nVoiceIndex) const
{
    // With four slots, voice 0 is slot 2, voice 1 is slot 3 and voice 2 gives -1.
    const int nSlot = nVoiceIndex + 2;
    return (nVoiceIndex >= 0 && nSlot < m_nSlotCount) ? nSlot : -1;
}

int CSoundManager::FirstFreeVoiceSlot() const
{
    // Free means holding no stream: a slot prepared by SetMusic or SelectTrack but not yet played
    // still counts as free.
    for (int s = 2; s < m_nSlotCount; ++s)
        if (!m_pSlots[size_t(s)].m_pStream)
            return s;
    return -1;
}

// Prepares a voice slot for PlayMusic; a negative index picks the first free one. The result is a
// slot number, two above the voice index that PlayMusic expects. There is one pending file name
// for all voices, so a later call replaces it.
int CSoundManager::SetMusic(const char* pszFile, int nVoiceIndex)
{
    const int nSlot = nVoiceIndex < 0 ? FirstFreeVoiceSlot() : VoiceSlot(nVoiceIndex);
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p)
        return -1;
    StopSlotNow(nSlot);
    std::snprintf(m_szPendingFile, sizeof(m_szPendingFile), "%s", pszFile ? pszFile : "");
    p->m_bActive = false;
    p->m_bPaused = true;
    return nSlot;
}

bool CSoundManager::PlayMusic(int* pOutFlag, bool bLoop, int nVoiceIndex)
{
    const int nSlot = VoiceSlot(nVoiceIndex);
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p)
        return false;
    // A voice that is already active is left alone: it is not restarted and *pOutFlag is not
    // written.
    if (p->m_bActive)
        return true;
    p->Reset();
    p->m_fSlotVolume = p->m_fFadeTarget = m_fVoicesFactor;
    m_Device.SetStartParams(0, float(m_nVoicesVolume), 0);
    SStreamHandle* pHandle = nullptr;
    const int nFlags = CSoundDevice::e_StartApplyParams | (bLoop ? CSoundDevice::e_StartLoop : 0);
    const bool bStarted = m_Device.PlayStreamFile(m_szPendingFile, nFlags, &pHandle, nVoiceIndex);
    p->m_pStream = pHandle;
    p->m_bActive = true;
    p->m_bPaused = false;
    if (pHandle && pOutFlag)
        *pOutFlag = 0;
    // Must follow the assignment of m_pStream, since SetVolume does nothing on an empty slot.
    p->SetVolume(m_Device, m_fVoicesFactor);
    return bStarted;
}

void CSoundManager::StopMusic(float fSeconds, int nCurve, int nVoiceIndex)
{
    const int nSlot = VoiceSlot(nVoiceIndex);
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p || !p->m_pStream)
        return;
    if (fSeconds != 0)
        p->StopAfter(fSeconds, nCurve);
    else
    {
        m_Device.ForgetStream(p->m_pStream);
        p->Reset();
    }
}

int CSoundManager::SelectTrack(int nTrack, int nVoiceIndex)
{
    if (!m_ppTrackNames || m_nTrackCount == 0)
        return -1;
    const int nSlot = nVoiceIndex < 0 ? FirstFreeVoiceSlot() : VoiceSlot(nVoiceIndex);
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p)
        return -1;
    // Stored unchecked and shared by all voice slots; PlaySelectedTrack checks the range before
    // using it as an index.
    m_nSelectedTrack = nTrack;
    StopSlotNow(nSlot);
    p->m_bActive = false;
    p->m_bPaused = true;
    return nSlot;
}

bool CSoundManager::PlaySelectedTrack(int* pOutFlag, bool bLoop, int nVoiceIndex)
{
    if (!m_ppTrackNames || m_nTrackCount == 0)
        return false;
    const int nSlot = VoiceSlot(nVoiceIndex);
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p)
        return false;
    if (p->m_bActive)
        return true;
    p->m_fSlotVolume = m_fVoicesFactor;
    SStreamHandle* pHandle = nullptr;
    if (m_nSelectedTrack >= 0 && m_nSelectedTrack < m_nTrackCount)
    {
        m_Device.SetStartParams(0, p->m_fCurrentVolume * 100.0f, 0);
        const int nFlags = CSoundDevice::e_StartApplyParams | (bLoop ? CSoundDevice::e_StartLoop : 0);
        m_Device.PlayTrack(m_ppTrackNames[m_nSelectedTrack], nFlags, &pHandle);
    }
    p->m_pStream = pHandle;
    p->m_bActive = true;
    p->m_bPaused = false;
    if (pHandle && pOutFlag)
        *pOutFlag = 0;
    return pHandle != nullptr;
}

void CSoundManager::PauseVoiceSlot(float fSeconds, int nCurve, int nVoiceIndex)
{
    if (m_nMusicOn)
        PauseSlot(VoiceSlot(nVoiceIndex), fSeconds, nCurve);
}

void CSoundManager::ResumeVoiceSlot(float fSeconds, int nCurve, int nVoiceIndex)
{
    if (m_nMusicOn)
        ResumeSlot(VoiceSlot(nVoiceIndex), fSeconds, nCurve, true);
}

float CSoundManager::GetStreamTimeLeft(bool bVoice, int nVoiceIndex) const
{
    const int nSlot = bVoice ? VoiceSlot(nVoiceIndex) : 0;
    // Repeats the checks of GetStreamSlot, which is not const and cannot be called here. -1 means
    // there is no stream to ask about.
    if (!m_pSlots || nSlot < 0 || nSlot >= m_nSlotCount || !m_pSlots[size_t(nSlot)].m_pStream)
        return -1;
    return m_Device.GetStreamTimeLeft(m_pSlots[size_t(nSlot)].m_pStream);
}

void CSoundManager::RetimeFade(float fValue, float fSeconds, int nSlot)
{
    SStreamSlot* p = GetStreamSlot(nSlot);
    if (!p)
        return;
    // Only the length changes, not the elapsed time, so progress jumps: 1 s into a 2 s fade is
    // 0.5, and retimed to 4 s it becomes 0.25. Zero keeps the old length. The timer of a pending
    // stop is not altered.
    if (fSeconds != 0)
        p->m_fFadeDuration = fSeconds;
    p->m_fFadeValue = fValue;
}

void CSoundManager::StopAllStreams(bool bAll)
{
    for (int s = 0; s < m_nSlotCount; ++s)
    {
        SStreamSlot& slot = m_pSlots[size_t(s)];
        // Unless bAll is set, streams that are fading out are left to finish. That covers pause
        // fades as well as stops.
        if (!slot.m_pStream || (slot.m_nFadeKind == e_FadeOut && !bAll))
            continue;
        StopSlotNow(s);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] mixer and per-frame step
// ---------------------------------------------------------------------------------------------

void CSoundManager::SetMusicVolume(int nPercent)
{
    // The options change the volumes while the loading thread may run the frame step (the streams' too).
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    const int nOld = m_nMusicVolume;
    // Only a change to or from 0 pauses or resumes, so the old value is compared before it is
    // overwritten. Slot 1 is not paused; its fade is rescaled below with the new factor.
    if (nOld != 0 && nPercent == 0)
        PauseMainMusic(0, e_CurveLinear);
    else if (nOld == 0 && nPercent != 0)
        ResumeMainMusic(0, e_CurveLinear);
    m_nMusicVolume = nPercent;
    m_fMusicFactor = float(nPercent) / 100.0f;
    for (int s = 0; s < 2; ++s)
        if (SStreamSlot* p = GetStreamSlot(s))
            p->SetVolume(m_Device, m_fMusicFactor);
}

void CSoundManager::SetVoicesVolume(int nPercent)
{
    std::lock_guard<std::recursive_mutex> lock(m_FrameLock);
    // Capped here because PlayMusic hands this percentage to the device directly as the start
    // level.
    m_nVoicesVolume = std::min(nPercent, 100);
    m_fVoicesFactor = float(m_nVoicesVolume) / 100.0f;
    for (int s = 2; s < m_nSlotCount; ++s)
        m_pSlots[size_t(s)].SetVolume(m_Device, m_fVoicesFactor);
}

void CSoundManager::UpdateStreams(float fFrameTime)
{
    for (int s = 0; s < m_nSlotCount; ++s)
    {
        SStreamSlot& slot = m_pSlots[size_t(s)];
        if (!slot.m_bActive)
            continue;
        // A stream whose m_nTrack is -1 is treated as ended and its slot is released below in this
        // same step, with or without a stop. A slot without a stream counts as running.
        const bool bRunning = !slot.m_pStream || slot.m_pStream->m_nTrack != -1;
        if (!slot.m_bStopping && bRunning)
        {
            if (slot.m_bPausing)
            {
                slot.m_fPauseElapsed += fFrameTime;
                if (slot.m_fPauseElapsed >= slot.m_fPauseDuration)
                {
                    slot.m_bPausing = false;
                    // After a resume the timer may still run out with m_bPaused cleared; the
                    // stream must then keep playing.
                    if (slot.m_bPaused)
                        m_Device.PauseStream(slot.m_pStream);
                }
            }
            slot.FadeStep(m_Device, fFrameTime);
            continue;
        }
        // Example: a linear 0.1 s stop from volume 1 with 0.04 s frames plays at 0.6, then 0.2,
        // and at 0.12 s the stream is released without another fade step. The pause timer stands
        // still during a stop.
        slot.m_fStopElapsed += fFrameTime;
        if (slot.m_fStopElapsed < slot.m_fStopDuration && bRunning)
        {
            slot.FadeStep(m_Device, fFrameTime);
            continue;
        }
        slot.m_bStopping = false;
        slot.m_bActive = false;
        if (slot.m_pStream)
            m_Device.ForgetStream(slot.m_pStream);
        slot.m_bPaused = false;
        // The volume and fade fields keep their last values here; PlayMusicTrack and PlayMusic
        // reset the slot before they use it again.
        slot.m_pStream = nullptr;
    }
}
