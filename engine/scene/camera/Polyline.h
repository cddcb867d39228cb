#pragma once
// Placed paths: a polyline is a list of points in the level; the cameras glide along its straight segments
// or along a Catmull-Rom spline through its points. SPathCursor walks a polyline by distance, taking it as
// closed (the segment after the last point runs back to point 0).
//
// Main thread only.
#include <cstdint>

struct SPolylinePoint
{
    uint32_t m_nTag;  // not used by the queries
    float x, y, z;
};

struct SPolyline
{
    int16_t m_nPointCount = 0;
    SPolylinePoint* m_pPoints = nullptr;  // m_nPointCount points, not owned

    // i + 1, or 0 after the last point; i - 1, or the last point before 0.
    int32_t NextIndex(int32_t i) const;
    int32_t PrevIndex(int32_t i) const;
    // point(i + 1, wrapping) - point(i); returns the next index, or -1 (out untouched) when i is not a point.
    int32_t SegmentVector(int32_t i, float* pOut3) const;
    // Length of that vector; 0 when i is not a point.
    float SegmentLength(int32_t i) const;
    // Point i; a negative i counts from the end and an i past the end wraps once. False (out untouched)
    // for an empty polyline or an index still outside after that.
    bool GetPointWrapped(float* pOut3, int32_t i) const;
    // Nearest point over the segments fFirst .. count - 2 (first reset to 0 when out of that range); the
    // strictly nearest wins. With no segment to test: point 0 and segment 0 (nothing written when empty).
    int32_t NearestPoint(const float* p, float* pOut3, int32_t nFirst) const;
    // Nearest counted projection over the segments first .. last - 1 (last -1: the last point). Returns
    // the segment, or -1 when nothing counts, ends are not allowed and there are at least 2 points.
    int32_t NearestPointInRange(const float* p, float* pOut3, int32_t nFirst, int32_t nLast, bool bEnds) const;
    // Nearest point of the uniform Catmull-Rom curve through the points, each segment sampled at nSamples
    // points (clamped to 2..256). Returns the segment.
    int32_t NearestPointOnSpline(const float* p, float* pOut3, int32_t nFirst, int32_t nLast, int32_t nSamples) const;

    const float* Point(int32_t i) const { return &m_pPoints[i].x; }
};

// The point of segment ab nearest p (clamped to the ends) and its squared distance to p.
void ClosestPointOnSegment(float* pOut3, const float* p, const float* a, const float* b, float* pOutDistSq);

struct SPathCursor
{
    const SPolyline* m_pPolyline = nullptr;
    int32_t m_nSegment = 0;
    float m_aPoint[3] = {0, 0, 0};
    float m_fOffset = 0.0f;  // distance of the point from the segment's start

    // Nearest point of the polyline (from segment 0); the offset is its distance from the segment's start.
    int32_t Nearest(const float* p, float* pOutPoint3, float* pOutOffset) const;
    // Places the cursor at the point nearest p, then advances by the distance.
    void Start(const SPolyline* pPolyline, const float* p, float fDistance);
    // Moves along the closed polyline by the signed distance.
    void Advance(float fDistance);
    // Shorter way round the loop between two positions: +1 when it runs forwards, -1 backwards.
    int32_t SignedDistance(int32_t nFromSegment, float fFromOffset, int32_t nToSegment, float fToOffset,
                           float* pOutDistance) const;
    // Moves towards the polyline point nearest p by step; snaps onto it on an overshoot. Returns the
    // remaining distance measured after the move.
    float MoveTowards(const float* p, float fStep);
    void GetPoint(float* pOut3) const;

private:
    bool Usable() const { return m_pPolyline && m_pPolyline->m_nPointCount > 0 && m_pPolyline->m_pPoints; }
};
