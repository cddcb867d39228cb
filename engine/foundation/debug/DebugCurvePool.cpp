/*
 * Lends out a static array of curve sets by linear search and keeps the sample counts in a
 * parallel array, matched to a set by its position. Take sets the owner that Reset insists on, so
 * Give can empty the curves. Samples go round a ring in the first curve.
 */
#include "engine/foundation/debug/DebugCurvePool.h"

#include <algorithm>
#include <iterator>

namespace
{
SDebugCurveSet s_aSets[DebugCurvePool::kSets]; // main thread
int32_t s_anCounts[DebugCurvePool::kSets] = {};

int32_t IndexOf(const SDebugCurveSet& set)
{
    return int32_t(&set - s_aSets);
}
} // namespace

namespace DebugCurvePool
{
SDebugCurveSet* Take()
{
    for (SDebugCurveSet& set : s_aSets)
        if (!set.bInUse)
        {
            set.bInUse = 1;
            set.curves.m_pOwners[0] = &set;
            set.curves.m_nCurvesInUse = 1;
            set.abDisplay[0] = set.abDisplay[1] = set.abDisplay[2] = 1;
            s_anCounts[IndexOf(set)] = 0;
            return &set;
        }
    return nullptr;
}

void Give(SDebugCurveSet* pSet)
{
    // Null and pointers outside the array are ignored, since IndexOf would turn them into a bad
    // index.
    if (!pSet || pSet < s_aSets || pSet >= s_aSets + kSets)
        return;
    pSet->bInUse = 0;
    pSet->curves.Reset();
    s_anCounts[IndexOf(*pSet)] = 0;
}

int32_t GetInUseCount()
{
    return int32_t(std::count_if(std::begin(s_aSets), std::end(s_aSets), [](const SDebugCurveSet& s) { return s.bInUse != 0; }));
}

void AddSample(SDebugCurveSet& set, float x, float y, uint32_t nColour)
{
    CDebugCurves::SCurve& curve = set.curves.m_aCurves[0];
    // An empty curve goes from -1 to 0; after 1023 the index returns to 0 and overwrites the
    // oldest sample, while the count stays at 1024.
    curve.m_nSampleIndex = (curve.m_nSampleIndex + 1) % CDebugCurves::kSamples;
    curve.m_aSamples[curve.m_nSampleIndex] = {x, y, int32_t(nColour)};
    int32_t& n = s_anCounts[IndexOf(set)];
    n = std::min(n + 1, CDebugCurves::kSamples);
}

int32_t GetSampleCount(const SDebugCurveSet& set)
{
    return set.curves.m_aCurves[0].m_nSampleIndex < 0 ? 0 : s_anCounts[IndexOf(set)];
}

const CDebugCurves::SSample* GetLastSample(const SDebugCurveSet& set)
{
    const CDebugCurves::SCurve& curve = set.curves.m_aCurves[0];
    return curve.m_nSampleIndex < 0 ? nullptr : &curve.m_aSamples[curve.m_nSampleIndex];
}

void UpdateCurves(SDebugCurveSet& set)
{
    CDebugCurves::SCurve& curve = set.curves.m_aCurves[0];
    if (curve.m_nSampleIndex < 0)
        return;
    // Looks at the newest sample alone. Bounds start at -1 and widen: 5 then -3 gives -3 to 5.
    const float y = curve.m_aSamples[curve.m_nSampleIndex].m_fY;
    if (curve.m_fMin > curve.m_fMax || y < curve.m_fMin)
        curve.m_fMin = y;
    if (y > curve.m_fMax)
        curve.m_fMax = y;
}
} // namespace DebugCurvePool
