#include "ui/framework/buttons/ButtonQuantitySelection.h"

#include <algorithm>
#include <cmath>

void CButtonQuantitySelection::SetMinimum(int32_t nMinimum)
{
    m_nMinimum = nMinimum;
    SetValue(m_nValue);
}

void CButtonQuantitySelection::SetMaximum(int32_t nMaximum)
{
    m_nMaximum = nMaximum;
    SetValue(m_nValue);
}

void CButtonQuantitySelection::SetValue(int32_t nValue)
{
    m_nValue = m_nMaximum >= m_nMinimum ? std::clamp(nValue, m_nMinimum, m_nMaximum) : m_nMinimum;
}

void CButtonQuantitySelection::SetFromFraction(float fFraction)
{
    if (!std::isfinite(fFraction) || fFraction < kSnapLow)
        fFraction = 0.0f;
    else if (fFraction > kSnapHigh)
        fFraction = 1.0f;
    const float fValue = static_cast<float>(m_nMaximum - m_nMinimum) * fFraction + static_cast<float>(m_nMinimum) + 0.5f;
    SetValue(static_cast<int32_t>(std::floor(fValue)));
}

float CButtonQuantitySelection::GetFraction() const
{
    if (m_nMaximum <= m_nMinimum)
        return 0.0f;
    return static_cast<float>(m_nValue - m_nMinimum) / static_cast<float>(m_nMaximum - m_nMinimum);
}
