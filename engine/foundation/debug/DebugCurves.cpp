/*
 * Gives every field its start value and empties a curve by setting its index to -1; the old
 * samples stay in the buffer until new ones overwrite them.
 */
#include "engine/foundation/debug/DebugCurves.h"

#include <algorithm>
#include <iterator>

CDebugCurves::CDebugCurves()
{
    std::fill(std::begin(m_pOwners), std::end(m_pOwners), nullptr);
    m_nCurvesInUse = 0;
    for (SCurve& c : m_aCurves)
    {
        c.m_bEnabled = 1;
        c.m_fMin = -1.0f;
        c.m_fMax = -1.0f;
        std::fill(std::begin(c.m_aSamples), std::end(c.m_aSamples), SSample{-1.0f, -1.0f, -1});
        c.m_nSampleIndex = -1;
        c.m_bFlag = 0;
    }
    for (auto& p : m_aPairs)
        p[0] = p[1] = -1.0f;
    std::fill(std::begin(m_abDisplay), std::end(m_abDisplay), uint8_t(0));
}

void CDebugCurves::Reset()
{
    if (m_pOwners[0] == nullptr)
        return;
    // The count is a public field, so it is clamped before it bounds the loop: 9 would empty six
    // curves.
    const int n = std::clamp(m_nCurvesInUse, 0, kCurves);
    for (int i = 0; i < n; ++i)
    {
        m_aCurves[i].m_nSampleIndex = -1;
        m_aCurves[i].m_bFlag = 0;
    }
}

void CDebugCurves::SetDisplay(bool bOn)
{
    std::fill(std::begin(m_abDisplay), std::end(m_abDisplay), uint8_t(bOn ? 1 : 0));
}
