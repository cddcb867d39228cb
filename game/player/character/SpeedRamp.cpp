/*
 * Turns elapsed time into eased speed values and keeps recent floats for averaging. StartRise and
 * StartFall convert the current value into an elapsed time and set the phase; Update then advances
 * that time each frame and squares its fraction. Both starts clear the fast byte, so a caller
 * wanting double speed sets it after the start.
 */
#include "game/player/character/SpeedRamp.h"

#include <algorithm>
#include <cmath>

void SSpeedRamp::Reset()
{
    m_vDirection[0] = m_vDirection[1] = m_vDirection[2] = 0.0f;
    m_fValue = 0.0f;
    m_fLevel = 0.0f;
    m_fRiseElapsed = 0.0f;
    m_fFallElapsed = 0.0f;
    m_bFast = 0;
}

float SSpeedRamp::Update(float fDt, bool bFromMaximum)
{
    if (m_fLevel < 0.0f)
    {
        m_bFast = 0;
        m_fValue = m_fLevel;
        return m_fValue;
    }
    const float fStep = m_bFast ? 2.0f * fDt : fDt;
    switch (m_nPhase)
    {
    case e_Rising:
        m_fRiseElapsed += fStep;
        // Tested before the division, so a rise time of 0 goes straight to full.
        if (m_fRiseElapsed >= m_fRiseTime)
        {
            m_nPhase = e_Full;
            m_fValue = m_fLevel;
        }
        else
        {
            const float f = m_fRiseElapsed / m_fRiseTime;
            m_fValue = f * f * m_fLevel;
        }
        break;
    case e_Falling:
    {
        m_fFallElapsed += fStep;
        // Stays 1 on the step that ends the fall, so that step outputs exactly 0.
        float f = 1.0f;
        if (m_fFallElapsed >= m_fFallTime)
            m_nPhase = e_Off;
        else
            f = m_fFallElapsed / m_fFallTime;
        f *= f;
        m_fValue = bFromMaximum ? m_fMaximum - f * m_fMaximum : m_fLevel - f * m_fLevel;
        break;
    }
    default: m_fValue = m_fLevel; break;
    }
    return m_fValue;
}

float SSpeedRamp::StartRise()
{
    m_bFast = 0;
    if (m_fValue < 0.0f)
        m_fValue = 0.0f;
    const float r = m_fMaximum > 0.0f ? std::max(m_fValue / m_fMaximum, 0.0f) : 0.0f;
    // The square root inverts Update's squared curve: value 1 of maximum 4 gives 0.25, hence half
    // the rise time. The output continues without a jump only if the level equals the maximum.
    m_fRiseElapsed = std::sqrt(r) * m_fRiseTime;
    m_nPhase = e_Rising;
    return m_fRiseElapsed;
}

float SSpeedRamp::StartFall()
{
    m_bFast = 0;
    if (m_fValue < 0.0f)
        m_fValue = 0.0f;
    const float r = m_fMaximum > 0.0f ? std::max((m_fMaximum - m_fValue) / m_fMaximum, 0.0f) : 0.0f;
    m_fFallElapsed = std::sqrt(r) * m_fFallTime;
    m_nPhase = e_Falling;
    return m_fFallElapsed;
}

void SSpeedRamp::HurryFall(float fFraction)
{
    // With 0.2 of 1.0 seconds elapsed, a fraction of 0.5 moves the fall to 0.6.
    if (m_nPhase == e_Falling)
        m_fFallElapsed = (m_fFallTime - m_fFallElapsed) * fFraction + m_fFallElapsed;
}

void ApplyRadialDeadZone(float& x, float& y, float fDeadZone)
{
    if (fDeadZone * fDeadZone > x * x + y * y)
        x = y = 0.0f;
}

void SFloatRing::Init(int32_t nCapacity)
{
    m_nCapacity = std::clamp(nCapacity, 1, kMaxCapacity);
    m_nCount = 0;
    m_nNext = 0;
}

void SFloatRing::Push(float fValue)
{
    // Before Init the capacity is 0, and the modulo below would divide by zero.
    if (m_nCapacity <= 0)
        return;
    m_afValues[m_nNext] = fValue;
    m_nNext = (m_nNext + 1) % m_nCapacity;
    if (m_nCount < m_nCapacity)
        ++m_nCount;
}

float SFloatRing::Average() const
{
    if (m_nCount <= 0)
        return 0.0f;
    float fSum = 0.0f;
    for (int32_t i = 0; i < m_nCount; ++i)
        fSum += m_afValues[i];
    return fSum / static_cast<float>(m_nCount);
}

float SFloatRing::AverageLast(int32_t n) const
{
    if (m_nCount <= 0 || n <= 0)
        return 0.0f;
    const int32_t nTaken = std::min(n, m_nCount);
    float fSum = 0.0f;
    int32_t nSlot = m_nNext;
    for (int32_t i = 0; i < nTaken; ++i)
    {
        // Adding the capacity before subtracting keeps the index from going negative: slot 0 of 4
        // steps back to 3.
        nSlot = (nSlot + m_nCapacity - 1) % m_nCapacity;
        fSum += m_afValues[nSlot];
    }
    return fSum / static_cast<float>(nTaken);
}
