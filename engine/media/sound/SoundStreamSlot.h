// One stream slot of the music mixer: a streamed track with its own stop, pause and volume fades.
#pragma once

#include <cstdint>

class CSoundDevice;
struct SStreamHandle;

enum EFadeKind : int32_t
{
    e_FadeNone = 0,
    e_FadeOut = 1,
    e_FadeIn = 2,
};

enum EFadeCurve : int32_t
{
    e_CurveLinear = 0,
    e_CurveCosine = 2, // raised cosine
};

struct SStreamSlot
{
    SStreamHandle* m_pStream = nullptr; // the device's stream handle, null when empty
    float m_fStopDuration = 0;   // seconds
    float m_fStopElapsed = 0;    // seconds
    float m_fPauseDuration = 0;  // seconds
    float m_fPauseElapsed = 0;   // seconds
    float m_fSlotVolume = 0;     // 0..1: the mixer level the slot should have
    float m_fFadeTarget = 0;     // 0..1
    float m_fCurrentVolume = 0;  // 0..1
    float m_fFadeDuration = 1;   // seconds
    float m_fFadeValue = 0;      // stored by the retiming events only
    float m_fFadeElapsed = 0;    // seconds
    bool m_bActive = false;
    bool m_bPaused = false;
    bool m_bStopping = false;
    bool m_bPausing = false;
    int32_t m_nFadeKind = e_FadeNone;
    int32_t m_nFadeCurve = e_CurveLinear;
    float m_fFadeStartVolume = 0; // 0..1

    void Reset() { *this = SStreamSlot(); }
    void StartFade(float fDuration, int nKind, int nCurve);
    void StopAfter(float fSeconds, int nCurve);
    void SetVolume(CSoundDevice& device, float fVolume);
    // One frame of the running fade; sets the device stream's volume.
    void FadeStep(CSoundDevice& device, float fFrameTime);
};
