// Camera transitions: speed or duration, four curves.
#include "engine/scene/camera/CameraInterpolator.h"

#include <cmath>

#include "engine/foundation/debug/Log.h"

// Moves a point from a copied start to a target that is read again through its pointer on each
// step, so a target that moves is still reached. A start call sets mode, curve and state; Step
// then adds the time, turns it into a fraction t and writes start plus the curved delta. The step
// that ends the move reports finished, the next one drops to idle, and idle steps keep writing the
// target. The target's floats must therefore outlive the move, until Reset or another start
// replaces the pointer.
void CKelvarInterpolator::Reset()
{
    m_nState = e_StateIdle;
    m_pTarget = nullptr;
}

void CKelvarInterpolator::StartBySpeed(float fSpeed, int32_t nCurve, const float* pStart, const float* pTarget)
{
    m_fElapsed = 0.0f;
    m_fDurationOrSpeed = fSpeed;
    m_nMode = e_ModeSpeed;
    m_nCurve = nCurve;
    for (int i = 0; i < 3; ++i)
        m_aStart[i] = pStart[i];
    m_pTarget = pTarget;
    m_nState = e_StateRunning;
}

void CKelvarInterpolator::StartByDuration(float fDuration, int32_t nCurve, const float* pStart, const float* pTarget)
{
    m_fElapsed = 0.0f;
    m_fDurationOrSpeed = fDuration;
    m_nMode = e_ModeDuration;
    m_nCurve = nCurve;
    for (int i = 0; i < 3; ++i)
        m_aStart[i] = pStart[i];
    m_pTarget = pTarget;
    m_nState = fDuration < 0.0001f ? e_StateFinished : e_StateRunning;
}

float CKelvarInterpolator::ApplyCurve(float t) const
{
    switch (m_nCurve)
    {
    case e_CurveLinear:
        return t;
    case e_CurveExponential:
        // Rescaled to run from 0 to 1 with a slow start: t = 0.5 gives 0.649 / 1.718 = 0.378.
        return (std::exp(t) - 1.0f) / (std::exp(1.0f) - 1.0f);
    case e_CurveLogarithmic:
        // Fast start: t = 0.5 gives log10(5.5) = 0.740, and t = 1 gives log10(10) = 1.
        return std::log10(9.0f * t + 1.0f);
    case e_CurveEased:
        // Two parabolas that meet at 0.5: t = 0.25 gives 0.125, t = 0.75 gives 0.875.
        return t <= 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    default:
        LogPrintf("CKelvarInterpolator : Unrecognized function");
        return 0.0f;
    }
}

int32_t CKelvarInterpolator::Step(float fDt, float* pOut)
{
    // Without a target there is nothing to follow: the point stays where it is.
    const auto writeTarget = [&]() {
        if (m_pTarget)
            for (int i = 0; i < 3; ++i)
                pOut[i] = m_pTarget[i];
    };
    if (m_nState == e_StateIdle)
    {
        writeTarget();
        return e_StateIdle;
    }
    if (m_nState == e_StateFinished)
    {
        writeTarget();
        m_nState = e_StateIdle;
        return e_StateIdle;
    }
    const auto finish = [&]() {
        writeTarget();
        m_nState = e_StateFinished;
        return int32_t(e_StateFinished);
    };
    if (!m_pTarget)
    {
        // finish() writes nothing without a target, so the start is written first.
        for (int i = 0; i < 3; ++i)
            pOut[i] = m_aStart[i];
        return finish();
    }
    m_fElapsed += fDt;
    for (int i = 0; i < 3; ++i)
        m_aDelta[i] = m_pTarget[i] - m_aStart[i];
    float t;
    if (m_nMode == e_ModeSpeed)
    {
        m_fDistance = std::sqrt(m_aDelta[0] * m_aDelta[0] + m_aDelta[1] * m_aDelta[1] + m_aDelta[2] * m_aDelta[2]);
        if (m_fDistance == 0.0f)
            return finish();
        // The duration follows the current distance: at speed 5 after 1 s, t is 0.5 for 10 units
        // but 0.25 if the target has moved out to 20.
        t = m_fElapsed / (m_fDistance / m_fDurationOrSpeed);
    }
    else
        t = m_fElapsed / m_fDurationOrSpeed;
    // A non-positive speed or duration, or NaN, ends the move rather than running for ever.
    if (!(t < 1.0f) || !(m_fDurationOrSpeed > 0.0f))
        return finish();
    const float c = ApplyCurve(t);
    for (int i = 0; i < 3; ++i)
    {
        m_aDelta[i] *= c;
        pOut[i] = m_aStart[i] + m_aDelta[i];
    }
    return e_StateRunning;
}
