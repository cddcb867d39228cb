// Polylines, spline nearest points and the path cursor.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "engine/scene/camera/Polyline.h"

namespace
{
// Keeps the points and the polyline that refers to them together. The polyline only borrows the
// vector's buffer, so points must not be added after construction, and a copy would still refer to
// the source's buffer.
struct SLine
{
    std::vector<SPolylinePoint> aPoints;
    SPolyline line;
    explicit SLine(std::initializer_list<std::array<float, 3>> points)
    {
        for (const auto& p : points)
            aPoints.push_back({0u, p[0], p[1], p[2]});
        // Set only once all points are in, since push_back may move the buffer.
        line.m_nPointCount = static_cast<int16_t>(aPoints.size());
        line.m_pPoints = aPoints.data();
    }
};

// A 100 x 100 square in the x-z plane: closed loop of length 400.
SLine Square() { return SLine({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}); }

void ExpectPoint(const float* p, float x, float y, float z)
{
    EXPECT_NEAR(p[0], x, 1e-3f);
    EXPECT_NEAR(p[1], y, 1e-3f);
    EXPECT_NEAR(p[2], z, 1e-3f);
}
}  // namespace

TEST(Polyline, IndicesWrapAndSegmentsCloseTheLoop)
{
    SLine s = Square();
    EXPECT_EQ(s.line.NextIndex(3), 0);
    EXPECT_EQ(s.line.PrevIndex(0), 3);
    float v[3];
    // Segment 3 joins the last point (0, 0, 100) to the first, giving (0, 0, -100). Four points
    // make four segments, so index 4 is refused with -1.
    EXPECT_EQ(s.line.SegmentVector(3, v), 0);
    ExpectPoint(v, 0, 0, -100);
    EXPECT_EQ(s.line.SegmentVector(4, v), -1);
    EXPECT_FLOAT_EQ(s.line.SegmentLength(1), 100.0f);
    float p[3];
    // An index is wrapped by one turn at most: -1 becomes 3 and 5 becomes 1, but 9 would still be
    // 5 after one turn and is refused.
    ASSERT_TRUE(s.line.GetPointWrapped(p, -1));
    ExpectPoint(p, 0, 0, 100);
    ASSERT_TRUE(s.line.GetPointWrapped(p, 5));
    ExpectPoint(p, 100, 0, 0);
    EXPECT_FALSE(s.line.GetPointWrapped(p, 9));
}

TEST(Polyline, ClosestPointClampsToTheEnds)
{
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    struct Case
    {
        float p[3];
        float out[3];
        // Squared distance to the clamped point and not to the endless line: (20, 0, 4) is 10 past
        // the end and 4 aside, so 100 + 16 = 116.
        float fDistSq;
    } cases[] = {
        {{-5, 0, 0}, {0, 0, 0}, 25.0f},
        {{5, 3, 0}, {5, 0, 0}, 9.0f},
        {{20, 0, 4}, {10, 0, 0}, 116.0f},
    };
    for (const Case& c : cases)
    {
        float out[3], d;
        ClosestPointOnSegment(out, c.p, a, b, &d);
        ExpectPoint(out, c.out[0], c.out[1], c.out[2]);
        EXPECT_NEAR(d, c.fDistSq, 1e-3f);
    }
}

TEST(Polyline, NearestPointKeepsTheFirstOfEqualOnesAndHandlesOnePoint)
{
    SLine s = Square();
    float out[3];
    // (50, 0, 50) is 50 from each open segment; the first one tested wins.
    const float centre[3] = {50, 0, 50};
    EXPECT_EQ(s.line.NearestPoint(centre, out, 0), 0);
    ExpectPoint(out, 50, 0, 0);
    const float p[3] = {120, 5, 60};
    EXPECT_EQ(s.line.NearestPoint(p, out, -3), 1);  // a bad first segment starts at 0
    ExpectPoint(out, 100, 0, 60);

    // A single point has no segment to project onto, yet the call still succeeds with index 0 and
    // that point.
    SLine one({{7, 8, 9}});
    EXPECT_EQ(one.line.NearestPoint(p, out, 0), 0);
    ExpectPoint(out, 7, 8, 9);
}

TEST(Polyline, NearestPointInRangeCountsEndsOnlyWhenAllowed)
{
    SLine s({{0, 0, 0}, {100, 0, 0}});
    float out[3] = {-1, -1, -1};
    // Projects to x = -50, before the start of the only segment. With ends excluded nothing
    // matches and the result is -1; with ends allowed the point is clamped to the start.
    const float before[3] = {-50, 0, 10};
    EXPECT_EQ(s.line.NearestPointInRange(before, out, 0, -1, false), -1);
    EXPECT_EQ(s.line.NearestPointInRange(before, out, 0, -1, true), 0);
    ExpectPoint(out, 0, 0, 0);
    // Around a corner the projection beyond one segment's end and before the next one's start counts.
    SLine corner({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}});
    // Lies 50 past the end of segment 0 and 50 before the start of segment 1, so neither contains
    // its projection. The shared corner is taken even with ends excluded, and is reported as the
    // segment that starts there.
    const float outside[3] = {150, 0, -50};
    EXPECT_EQ(corner.line.NearestPointInRange(outside, out, 0, -1, false), 1);
    ExpectPoint(out, 100, 0, 0);
}

TEST(Polyline, SplineNearestPointFollowsTheCurve)
{
    SLine s({{0, 0, 0}, {100, 0, 0}, {200, 0, 100}, {300, 0, 100}});
    float out[3];
    const float p[3] = {150, 0, 30};
    const int32_t nSeg = s.line.NearestPointOnSpline(p, out, 0, -1, 50);
    EXPECT_EQ(nSeg, 1);
    // The curve through the middle points bends smoothly; the nearest point lies between them.
    EXPECT_GT(out[0], 100.0f);
    EXPECT_LT(out[0], 200.0f);
    EXPECT_GT(out[2], 0.0f);
    EXPECT_LT(out[2], 100.0f);
}

TEST(PathCursor, AdvanceWrapsTheLoopBothWays)
{
    SLine s = Square();
    SPathCursor c;
    const float start[3] = {10, 0, -5};
    c.Start(&s.line, start, 0.0f);
    EXPECT_EQ(c.m_nSegment, 0);
    EXPECT_NEAR(c.m_fOffset, 10.0f, 1e-4f);
    // From offset 10 this reaches 1360, which is 160 after three turns of 400: segment 1, offset
    // 60.
    c.Advance(400.0f * 3 + 150.0f);  // three whole turns and a half segment beyond the corner
    EXPECT_EQ(c.m_nSegment, 1);
    float p[3];
    c.GetPoint(p);
    ExpectPoint(p, 100, 0, 60);
    // 160 - 70 = 90 falls back into segment 0.
    c.Advance(-70.0f);
    EXPECT_EQ(c.m_nSegment, 0);
    c.GetPoint(p);
    ExpectPoint(p, 90, 0, 0);
    // 90 - 100 = -10 wraps to 390, which is offset 90 on segment 3. That segment runs from z = 100
    // down to 0, so z is 10.
    c.Advance(-100.0f);
    EXPECT_EQ(c.m_nSegment, 3);
    c.GetPoint(p);
    ExpectPoint(p, 0, 0, 10);
}

TEST(PathCursor, SignedDistanceTakesTheShorterWay)
{
    SLine s = Square();
    SPathCursor c;
    // SignedDistance works on the two positions passed in, so the cursor needs only its polyline
    // and no Start.
    c.m_pPolyline = &s.line;
    float d;
    EXPECT_EQ(c.SignedDistance(0, 10, 0, 30, &d), 1);
    EXPECT_FLOAT_EQ(d, 20.0f);
    EXPECT_EQ(c.SignedDistance(0, 30, 0, 10, &d), -1);
    EXPECT_EQ(c.SignedDistance(0, 10, 1, 10, &d), 1);  // forwards 100
    EXPECT_FLOAT_EQ(d, 100.0f);
    // Going forwards would take 340, so the 60 backwards wins. The sign is the return value, and
    // the distance itself stays positive.
    EXPECT_EQ(c.SignedDistance(0, 10, 3, 50, &d), -1);  // backwards 60 round the start
    EXPECT_FLOAT_EQ(d, 60.0f);
    EXPECT_EQ(c.SignedDistance(3, 50, 0, 10, &d), 1);
    EXPECT_FLOAT_EQ(d, 60.0f);
}

TEST(PathCursor, MoveTowardsOvershootLandsOnTheTarget)
{
    SLine s = Square();
    SPathCursor c;
    const float start[3] = {0, 0, 0};
    c.Start(&s.line, start, 0.0f);
    const float target[3] = {130, 0, 40};  // nearest loop point (100, 0, 40)
    // The nearest loop point lies 140 along from the start, so 90 remain after moving 50. The next
    // call asks for 500 and has to stop after those 90.
    const float fLeft = c.MoveTowards(target, 50.0f);
    EXPECT_NEAR(fLeft, 90.0f, 1e-3f);
    c.MoveTowards(target, 500.0f);
    float p[3];
    c.GetPoint(p);
    ExpectPoint(p, 100, 0, 40);
    EXPECT_EQ(c.m_nSegment, 1);
}

TEST(PathCursor, EmptyOrZeroLengthLoopsStayPut)
{
    // Both points coincide, so the loop has length 0. Wrapping a huge distance by taking off whole
    // turns would never end, and a remainder by zero would be NaN.
    SLine dot({{5, 5, 5}, {5, 5, 5}});
    SPathCursor c;
    const float p[3] = {0, 0, 0};
    c.Start(&dot.line, p, 1e30f);
    float out[3];
    c.GetPoint(out);
    ExpectPoint(out, 5, 5, 5);
    SPolyline empty;
    SPathCursor e;
    e.Start(&empty, p, 10.0f);
    // With no points there is nowhere to go, and the distance left is reported as 0.
    EXPECT_EQ(e.MoveTowards(p, 5.0f), 0.0f);
}
