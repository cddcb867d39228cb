// Polyline queries (nearest points on segments and splines) and the path cursor.
#include "engine/scene/camera/Polyline.h"

#include <cmath>

#include "engine/scene/anim/MatrixCurve.h"

namespace
{
void Copy3(float* pOut, const float* p)
{
    pOut[0] = p[0];
    pOut[1] = p[1];
    pOut[2] = p[2];
}

float DistSq(const float* a, const float* b)
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Where the projection of p on ab falls: -1 before a, 0 inside, +1 beyond b.
int ClosestPointClass(float* pOut3, const float* p, const float* a, const float* b, float* pDistSq)
{
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float fLenSq = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const float fDot = (p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2];
    int nClass = 0;
    // Equal end points make fLenSq 0, so this test must come before the division by it below. Such
    // a segment yields its point a and class 0, which lets it count as an inside hit in
    // NearestPointInRange.
    if (fLenSq <= 0.0f || fDot <= 0.0f)
    {
        Copy3(pOut3, a);
        nClass = fLenSq <= 0.0f ? 0 : -1;
    }
    else if (fDot >= fLenSq)
    {
        Copy3(pOut3, b);
        nClass = 1;
    }
    else
    {
        // Both dot products carry the same length factor, so no square root is needed. With a
        // (0,0,0), b (10,0,0) and p (3,4,0), fDot is 30, fLenSq 100 and t 0.3, giving (3,0,0) at
        // squared distance 16.
        const float t = fDot / fLenSq;
        for (int i = 0; i < 3; ++i)
            pOut3[i] = a[i] + ab[i] * t;
    }
    *pDistSq = DistSq(pOut3, p);
    return nClass;
}
}  // namespace

void ClosestPointOnSegment(float* pOut3, const float* p, const float* a, const float* b, float* pOutDistSq)
{
    // The helper writes the distance unconditionally; the local lets the caller pass null for it.
    float fDistSq;
    ClosestPointClass(pOut3, p, a, b, &fDistSq);
    if (pOutDistSq)
        *pOutDistSq = fDistSq;
}

// ---------------------------------------------------------------------------------------------------------
// SPolyline

int32_t SPolyline::NextIndex(int32_t i) const { return i + 1 >= m_nPointCount ? 0 : i + 1; }

int32_t SPolyline::PrevIndex(int32_t i) const { return i <= 0 ? (m_nPointCount > 0 ? m_nPointCount - 1 : 0) : i - 1; }

// Segment i runs from point i to the next one, and the last index gives the closing segment back
// to point 0. Returns the index of the end point, or -1 with pOut3 untouched when i is out of
// range or there are no points.
int32_t SPolyline::SegmentVector(int32_t i, float* pOut3) const
{
    if (i < 0 || i >= m_nPointCount || !m_pPoints)
        return -1;
    const int32_t n = NextIndex(i);
    for (int k = 0; k < 3; ++k)
        pOut3[k] = Point(n)[k] - Point(i)[k];
    return n;
}

float SPolyline::SegmentLength(int32_t i) const
{
    float v[3];
    if (SegmentVector(i, v) < 0)
        return 0.0f;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Wraps by one turn at most: with 5 points, -1 reads point 4 and 5 reads point 0, while 10 becomes
// 5 and is refused.
bool SPolyline::GetPointWrapped(float* pOut3, int32_t i) const
{
    if (m_nPointCount <= 0 || !m_pPoints)
        return false;
    if (i < 0)
        i += m_nPointCount;
    else if (i >= m_nPointCount)
        i -= m_nPointCount;
    if (i < 0 || i >= m_nPointCount)
        return false;
    Copy3(pOut3, Point(i));
    return true;
}

// Searches the line as open, so the closing segment is not considered. Returns the start index of
// the nearest segment, and the earlier one on a tie. A single point has no segment and yields
// point 0; without points pOut3 is left unwritten.
int32_t SPolyline::NearestPoint(const float* p, float* pOut3, int32_t nFirst) const
{
    if (m_nPointCount <= 0 || !m_pPoints)
        return 0;
    const int32_t nLastSeg = m_nPointCount - 2;
    if (nFirst < 0 || nFirst > nLastSeg)
        nFirst = 0;
    Copy3(pOut3, Point(0));
    int32_t nBest = 0;
    float fBest = 0.0f;
    bool bAny = false;
    for (int32_t i = nFirst; i <= nLastSeg; ++i)
    {
        float q[3], d;
        ClosestPointClass(q, p, Point(i), Point(i + 1), &d);
        if (!bAny || d < fBest)
        {
            bAny = true;
            fBest = d;
            nBest = i;
            Copy3(pOut3, q);
        }
    }
    return nBest;
}

// Searches the segments between points nFirst and nLast; a bound out of range falls back to that
// end of the line. With bEnds false, a point that merely lies past a loose end of the range finds
// nothing there and can give -1.
int32_t SPolyline::NearestPointInRange(const float* p, float* pOut3, int32_t nFirst, int32_t nLast, bool bEnds) const
{
    if (m_nPointCount <= 0 || !m_pPoints)
        return bEnds ? 0 : -1;
    if (nFirst < 0 || nFirst > m_nPointCount - 2)
        nFirst = 0;
    if (nLast < 0 || nLast > m_nPointCount - 1)
        nLast = m_nPointCount - 1;
    float fBest = 1e16f;
    int32_t nBest = -1;
    int nPrevClass = 0;
    for (int32_t i = nFirst; i < nLast; ++i)
    {
        float q[3], d;
        const int nClass = ClosestPointClass(q, p, Point(i), Point(i + 1), &d);
        // An end point counts without bEnds only where two neighbouring segments miss p on
        // opposite sides, as outside a corner. For (0,0), (10,0), (10,-10) and p (12,3), the first
        // segment gives 1 and the second -1, so the corner (10,0) is accepted at squared distance
        // 13.
        const bool bCounts = bEnds || nClass == 0 || (nClass < 0 && nPrevClass > 0) || (nClass > 0 && nPrevClass < 0);
        nPrevClass = nClass;
        if (bCounts && d <= fBest)
        {
            fBest = d;
            nBest = i;
            Copy3(pOut3, q);
        }
    }
    if (nBest >= 0)
        return nBest;
    // No segment qualified: pOut3 stays unwritten here, so callers must check for -1 before using
    // it.
    if (!bEnds && m_nPointCount >= 2)
        return -1;
    Copy3(pOut3, Point(0));
    return 0;
}

int32_t SPolyline::NearestPointOnSpline(const float* p, float* pOut3, int32_t nFirst, int32_t nLast,
                                        int32_t nSamples) const
{
    if (m_nPointCount <= 0 || !m_pPoints)
        return 0;
    if (nSamples < 2)
        nSamples = 2;
    // aSamples holds 256 points, so a larger count would overrun it.
    if (nSamples > 256)
        nSamples = 256;
    if (nFirst < 0 || nFirst > m_nPointCount - 2)
        nFirst = 0;
    if (nLast < 0 || nLast > m_nPointCount - 1)
        nLast = m_nPointCount - 1;
    Copy3(pOut3, Point(0));
    int32_t nBest = 0;
    float fBest = 0.0f;
    bool bAny = false;
    float aSamples[256 * 3];
    for (int32_t i = nFirst; i < nLast; ++i)
    {
        float aControl[12];
        // The end segments lack an outer neighbour, so their own end point is repeated: segment 0
        // uses points 0, 0, 1, 2.
        Copy3(aControl, Point(i == 0 ? 0 : i - 1));
        Copy3(aControl + 3, Point(i));
        Copy3(aControl + 6, Point(i + 1));
        Copy3(aControl + 9, Point(i + 2 > m_nPointCount - 1 ? i + 1 : i + 2));
        CatmullRomSample(aControl, aSamples, nSamples, 0.0f, 1.0f);
        // Measures against the straight chords between samples, so accuracy grows with nSamples.
        // The index kept is that of the control segment, not of the chord.
        for (int32_t k = 0; k + 1 < nSamples; ++k)
        {
            float q[3], d;
            ClosestPointClass(q, p, aSamples + 3 * k, aSamples + 3 * (k + 1), &d);
            if (!bAny || d <= fBest)
            {
                bAny = true;
                fBest = d;
                nBest = i;
                Copy3(pOut3, q);
            }
        }
    }
    return nBest;
}

// ---------------------------------------------------------------------------------------------------------
// SPathCursor

int32_t SPathCursor::Nearest(const float* p, float* pOutPoint3, float* pOutOffset) const
{
    if (!Usable())
    {
        *pOutOffset = 0.0f;
        return 0;
    }
    // The found point lies on segment nSeg, so its straight distance from the segment's start is
    // also its offset along it.
    const int32_t nSeg = m_pPolyline->NearestPoint(p, pOutPoint3, 0);
    *pOutOffset = std::sqrt(DistSq(pOutPoint3, m_pPolyline->Point(nSeg)));
    return nSeg;
}

void SPathCursor::Start(const SPolyline* pPolyline, const float* p, float fDistance)
{
    m_pPolyline = pPolyline;
    if (!Usable())
        return;
    m_nSegment = Nearest(p, m_aPoint, &m_fOffset);
    Advance(fDistance);
}

void SPathCursor::Advance(float fDistance)
{
    if (!Usable())
        return;
    const SPolyline& line = *m_pPolyline;
    if (m_nSegment < 0 || m_nSegment >= line.m_nPointCount)
        m_nSegment = 0;
    // Includes the closing segment, because the cursor travels the polyline as a loop even though
    // the nearest-point search treats it as open.
    float fTotal = 0.0f;
    for (int32_t i = 0; i < line.m_nPointCount; ++i)
        fTotal += line.SegmentLength(i);
    float fOffset = m_fOffset + fDistance;
    if (!(fTotal > 0.0f) || !std::isfinite(fOffset))
    {
        // A loop of no length (or a distance that is not a number) has nowhere to go.
        m_fOffset = 0.0f;
        Copy3(m_aPoint, line.Point(m_nSegment));
        return;
    }
    // Whole turns round the loop change nothing; removing them keeps the walk short.
    if (std::fabs(fOffset) > 2.0f * fTotal)
        fOffset = std::fmod(fOffset, fTotal);
    // On a square loop with sides of 10, offset 8 on segment 3 plus 5 gives 13, which becomes
    // offset 3 on segment 0. An offset equal to the length stays on its segment.
    while (fOffset > line.SegmentLength(m_nSegment))
    {
        fOffset -= line.SegmentLength(m_nSegment);
        m_nSegment = line.NextIndex(m_nSegment);
    }
    // Backwards on the same square, offset 2 on segment 0 minus 5 gives -3, which becomes offset 7
    // on segment 3.
    while (fOffset < 0.0f)
    {
        m_nSegment = line.PrevIndex(m_nSegment);
        fOffset += line.SegmentLength(m_nSegment);
    }
    m_fOffset = fOffset;
    float v[3];
    line.SegmentVector(m_nSegment, v);
    const float fLen = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (fLen > 0.0f)
        for (int k = 0; k < 3; ++k)
            v[k] /= fLen;
    for (int k = 0; k < 3; ++k)
        m_aPoint[k] = line.Point(m_nSegment)[k] + v[k] * fOffset;
}

// Finds the shorter way round the loop: the result is 1 for forwards and -1 for backwards, and the
// distance is not negative. Equal positions give -1 with distance 0.
int32_t SPathCursor::SignedDistance(int32_t nFromSegment, float fFromOffset, int32_t nToSegment, float fToOffset,
                                    float* pOutDistance) const
{
    if (nFromSegment == nToSegment || !Usable())
    {
        if (fFromOffset < fToOffset)
        {
            *pOutDistance = fToOffset - fFromOffset;
            return 1;
        }
        *pOutDistance = fFromOffset - fToOffset;
        return -1;
    }
    const SPolyline& line = *m_pPolyline;
    const bool bFromLower = nFromSegment < nToSegment;
    const int32_t nLow = bFromLower ? nFromSegment : nToSegment;
    const int32_t nHigh = bFromLower ? nToSegment : nFromSegment;
    const float fLowOffset = bFromLower ? fFromOffset : fToOffset;
    const float fHighOffset = bFromLower ? fToOffset : fFromOffset;
    float fTotal = 0.0f, fForward = 0.0f;
    for (int32_t i = 0; i < line.m_nPointCount; ++i)
    {
        const float fLen = line.SegmentLength(i);
        fTotal += fLen;
        if (i >= nLow && i < nHigh)
            fForward += fLen;
    }
    // On a square with sides of 10, from segment 0 offset 2 to segment 3 offset 6 is 30 + 4 = 34
    // forwards and 40 - 34 = 6 the other way, so the result is -1 and 6.
    fForward += fHighOffset - fLowOffset;
    const float fOther = fTotal - fForward;
    // The forward way runs from the lower position to the higher one.
    if (fForward < fOther)
    {
        *pOutDistance = fForward;
        return bFromLower ? 1 : -1;
    }
    *pOutDistance = fOther;
    return bFromLower ? -1 : 1;
}

float SPathCursor::MoveTowards(const float* p, float fStep)
{
    if (!Usable())
        return 0.0f;
    float aTarget[3], fTargetOffset;
    const int32_t nTargetSeg = Nearest(p, aTarget, &fTargetOffset);
    float fDist;
    const int32_t nDir = SignedDistance(m_nSegment, m_fOffset, nTargetSeg, fTargetOffset, &fDist);
    Advance(static_cast<float>(nDir) * fStep);
    // A changed direction means the step reached or passed the target. From offset 4 towards 6 on
    // one segment, a step of 5 lands on 9 and turns 1 into -1. A cursor already on the target
    // steps back, sees the change and is put back on it.
    const int32_t nDirAfter = SignedDistance(m_nSegment, m_fOffset, nTargetSeg, fTargetOffset, &fDist);
    if (nDirAfter != nDir)
    {
        // Segment, offset and point describe one position and must change together, since GetPoint
        // returns the stored point without recomputing it.
        m_nSegment = nTargetSeg;
        m_fOffset = fTargetOffset;
        Copy3(m_aPoint, aTarget);
    }
    return fDist;
}

void SPathCursor::GetPoint(float* pOut3) const { Copy3(pOut3, m_aPoint); }
