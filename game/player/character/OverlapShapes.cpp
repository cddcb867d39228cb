#include "game/player/character/OverlapShapes.h"

#include <cmath>
#include <initializer_list>

namespace
{
constexpr int32_t kMaxIterations = 20;
constexpr float kFlatDirection = 0.000001f;

// (a x b) x a: the part of b perpendicular to a (scaled).
SVec3 Perpendicular(const SVec3& a, const SVec3& b)
{
    SVec3 v = Cross(Cross(a, b), a);
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
    {
        // The origin lies on the segment's line: any direction across it will do.
        v = Cross(a, SVec3(1.0f, 0.0f, 0.0f));
        if (Dot(v, v) == 0.0f)
            v = Cross(a, SVec3(0.0f, 0.0f, 1.0f));
    }
    return v;
}

// The point of the Minkowski difference b - a farthest along d.
SVec3 Support(const SGJKShape& a, const SGJKShape& b, const SVec3& d)
{
    return b.Support(d) - a.Support(d * -1.0f);
}

// The simplex: a is the newest point, then b, c, d; nCount of them are in use. Each step keeps the part
// nearest the origin, relabelled so that the next point becomes a, and sets the next search direction.
struct SSimplex
{
    SVec3 a, b, c, d;
    int32_t nCount = 0;

    void Triangle(SVec3* pDir)
    {
        const SVec3 ao = a * -1.0f;
        const SVec3 ab = b - a, ac = c - a;
        const SVec3 n = Cross(ab, ac);
        nCount = 2;
        if (Dot(Cross(ab, n), ao) > 0.0f)
        {
            // Nearest the edge a-b: keep {a, b}.
            c = a;
            *pDir = Perpendicular(ab, ao);
            return;
        }
        if (Dot(Cross(n, ac), ao) > 0.0f)
        {
            // Nearest the edge a-c: keep {a, c}.
            b = a;
            *pDir = Perpendicular(ac, ao);
            return;
        }
        nCount = 3;
        if (Dot(n, ao) > 0.0f)
        {
            // Above the face: the next point comes from its front.
            d = c;
            c = b;
            b = a;
            *pDir = n;
            return;
        }
        d = b;
        b = a;
        *pDir = n * -1.0f;
    }

    bool Tetrahedron(SVec3* pDir)
    {
        const SVec3 ao = a * -1.0f;
        const SVec3 abc = Cross(b - a, c - a);
        const SVec3 acd = Cross(c - a, d - a);
        const SVec3 adb = Cross(d - a, b - a);
        nCount = 3;
        if (Dot(abc, ao) > 0.0f)
        {
            // Beyond face a-b-c: drop d.
            d = c;
            c = b;
            b = a;
            *pDir = abc;
            return false;
        }
        if (Dot(acd, ao) > 0.0f)
        {
            // Beyond face a-c-d: drop b.
            b = a;
            *pDir = acd;
            return false;
        }
        if (Dot(adb, ao) > 0.0f)
        {
            // Beyond face a-d-b: drop c.
            c = d;
            d = b;
            b = a;
            *pDir = adb;
            return false;
        }
        return true;
    }
};
} // namespace

SGJKBox::SGJKBox(const SVec3& vCentre_, const float* m, const SVec3& h) : vCentre(vCentre_)
{
    int32_t n = 0;
    for (float sx : {1.0f, -1.0f})
        for (float sy : {1.0f, -1.0f})
            for (float sz : {1.0f, -1.0f})
            {
                const float x = sx * h.x, y = sy * h.y, z = sz * h.z;
                avCorners[n++] = SVec3(x * m[0] + y * m[3] + z * m[6], x * m[1] + y * m[4] + z * m[7],
                                       x * m[2] + y * m[5] + z * m[8]);
            }
}

SVec3 SGJKBox::Support(const SVec3& vDirection) const
{
    int32_t nBest = 0;
    float fBest = Dot(avCorners[0], vDirection);
    for (int32_t i = 1; i < 8; ++i)
    {
        const float f = Dot(avCorners[i], vDirection);
        if (f > fBest)
        {
            fBest = f;
            nBest = i;
        }
    }
    return avCorners[nBest] + vCentre;
}

SVec3 SGJKCylinderY::Support(const SVec3& d) const
{
    SVec3 v = vBase;
    const float fLength = std::sqrt(d.x * d.x + d.z * d.z);
    if (fLength >= kFlatDirection)
    {
        v.x += d.x / fLength * fRadius;
        v.z += d.z / fLength * fRadius;
    }
    if (d.y > 0.0f)
        v.y += fHeight;
    return v;
}

bool GJKIntersect(const SGJKShape& a, const SGJKShape& b)
{
    SSimplex s;
    // The first point from straight up; the search then turns toward the origin.
    s.c = Support(a, b, SVec3(0.0f, 1.0f, 0.0f));
    SVec3 vDir = s.c * -1.0f;
    s.nCount = 1;
    for (int32_t i = 0; i < kMaxIterations; ++i)
    {
        const SVec3 p = Support(a, b, vDir);
        if (Dot(p, vDir) < 0.0f)
            return false;
        if (s.nCount == 1)
        {
            // The segment c-b: search across it toward the origin.
            s.b = p;
            vDir = Perpendicular(s.c - s.b, s.b * -1.0f);
            s.nCount = 2;
            continue;
        }
        s.a = p;
        if (s.nCount == 2)
            s.Triangle(&vDir);
        else if (s.Tetrahedron(&vDir))
            return true;
    }
    return false;
}
