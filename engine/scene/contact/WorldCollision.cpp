// [SECTION] push accumulation, scratch storage
// [SECTION] cell gathering
// [SECTION] sphere
// [SECTION] upright body
// [SECTION] segment walk for box edges
// [SECTION] oriented box
// [SECTION] clipping

#include "engine/scene/contact/WorldCollision.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "engine/scene/instance/MorvaInstance.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery_local.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] push accumulation, scratch storage
// ---------------------------------------------------------------------------------------------

namespace
{

// Per axis the largest positive and the smallest negative component over all contacts.
struct SPushAccumulator
{
    SVec3 m_vPositive;
    SVec3 m_vNegative;

    void Add(const SVec3& positive, const SVec3& negative)
    {
        for (int a = 0; a < 3; ++a)
        {
            m_vPositive[a] = std::max(m_vPositive[a], positive[a]);
            m_vNegative[a] = std::min(m_vNegative[a], negative[a]);
        }
    }
    SVec3 Push() const { return m_vPositive + m_vNegative; }
};

// Splits a push into the parts, per axis: a positive component raises the positive part, a
// negative one lowers the negative part.
void AddToParts(const SVec3& push, SVec3* pPositive, SVec3* pNegative)
{
    for (int a = 0; a < 3; ++a)
    {
        if (push[a] > 0.0f)
            (*pPositive)[a] = std::max((*pPositive)[a], push[a]);
        else if (push[a] < 0.0f)
            (*pNegative)[a] = std::min((*pNegative)[a], push[a]);
    }
}

// Scratch vertices of the polygon tests (main thread only). It grows to the largest polygon met
// and then stays, so the tests allocate nothing once warm.
std::vector<SVec3> g_aScratch;

SVec3* Scratch(size_t nVertices)
{
    if (g_aScratch.size() < nVertices)
        g_aScratch.resize(nVertices);
    return g_aScratch.data();
}

SVec3 TransformPoint(const float* m, const SVec3& v)
{
    return {v.x * m[0] + v.y * m[3] + v.z * m[6] + m[9], v.x * m[1] + v.y * m[4] + v.z * m[7] + m[10],
            v.x * m[2] + v.y * m[5] + v.z * m[8] + m[11]};
}

// The roots s1 <= s2 of a s^2 + b s + c = 0 bound where a segment (s in 0..1) is inside a circle or cone:
// answers the middle of that stretch, clamped to the segment, or false when the segment stays outside or
// a is not above fMinA (a segment too short, or parallel to the surface).
bool MiddleOfRoots(float fA, float fB, float fC, float fMinA, float& s)
{
    const float fDisc = fB * fB - 4.0f * fA * fC;
    if (fA <= fMinA || fDisc < 0.0f)
        return false;
    const float fRoot = std::sqrt(fDisc);
    const float s1 = (-fB - fRoot) / (2.0f * fA), s2 = (-fB + fRoot) / (2.0f * fA);
    if (s2 < 0.0f || s1 > 1.0f)
        return false;
    s = std::clamp(0.5f * (s1 + s2), 0.0f, 1.0f);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] cell gathering
// ---------------------------------------------------------------------------------------------

bool SphereTouchesBox(const SVec3& centre, float fRadius, const CKelvarCell& cell)
{
    float fDistSq = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        const float fLo = cell.m_afBox[2 * a], fHi = cell.m_afBox[2 * a + 1];
        const float f = centre[a] < fLo ? fLo - centre[a] : (centre[a] > fHi ? centre[a] - fHi : 0.0f);
        fDistSq += f * f;
    }
    return fDistSq < fRadius * fRadius;
}

bool UprightTouchesBox(const SVec3& centre, float fRadius, float fUp, float fDown, const CKelvarCell& cell)
{
    if (cell.m_afBox[3] < centre.y - fDown || cell.m_afBox[2] > centre.y + fUp)
        return false;
    float fDistSq = 0.0f;
    for (int a : {0, 2})
    {
        const float fLo = cell.m_afBox[2 * a], fHi = cell.m_afBox[2 * a + 1];
        const float f = centre[a] < fLo ? fLo - centre[a] : (centre[a] > fHi ? centre[a] - fHi : 0.0f);
        fDistSq += f * f;
    }
    return fDistSq < fRadius * fRadius;
}

struct SGatherVolume
{
    bool m_bUpright;
    SVec3 m_vCentre;
    float m_fRadius, m_fUp, m_fDown;
};

namespace
{
// Stamps a cell met by the gathering and answers whether it joins the visited cells: not met before in
// this gathering, touched by the volume, and room left in the list (a full list stops the gathering:
// nothing further could be recorded).
inline bool GatherJoins(CKelvarCell& cell, const SGatherVolume& volume)
{
    if (cell.m_nGatherStamp == g_worldQueries.m_nGatherStamp)
        return false;
    cell.m_nGatherStamp = g_worldQueries.m_nGatherStamp;
    const bool bTouches = volume.m_bUpright
                              ? UprightTouchesBox(volume.m_vCentre, volume.m_fRadius, volume.m_fUp, volume.m_fDown, cell)
                              : SphereTouchesBox(volume.m_vCentre, volume.m_fRadius, cell);
    return bTouches && g_worldQueries.m_nVisitedCount < static_cast<int32_t>(g_worldQueries.m_anVisitedCells.size());
}
} // namespace

void CKelvarWorld::GatherLeaf(int32_t nLeaf, const SGatherVolume& volume)
{
    if (nLeaf == WORLD_NO_CELL)
        return;
    const int32_t nCell = -1 - nLeaf;
    if (!GatherJoins(GetCell(nCell), volume))
        return;
    AddVisitedCell(nCell);
    GatherFaces(nCell, volume);
}

void CKelvarWorld::GatherSubtree(const WorldNode* pRoot, int32_t nChild, const SGatherVolume& volume)
{
    if (nChild < 0)
    {
        GatherLeaf(nChild, volume);
        return;
    }
    const WorldNode& node = pRoot[nChild];
    GatherSubtree(pRoot, node.m_nBack, volume);
    GatherSubtree(pRoot, node.m_nFront, volume);
}

void CKelvarWorld::GatherFaces(int32_t nCell, const SGatherVolume& volume)
{
    const CKelvarCell& cell = GetCell(nCell);
    for (int nFace = 0; nFace < e_Face_Count; ++nFace)
    {
        const int32_t nLink = cell.m_anFaceLinks[nFace];
        if (nLink >= 0)
            GatherSubtree(cell.m_pLocalTree + nLink, 0, volume);
        else if (nLink != WORLD_NO_CELL && GatherJoins(GetCell(-1 - nLink), volume))
        {
            // GatherLeaf's work, without the call for the neighbours that do not join
            AddVisitedCell(-1 - nLink);
            GatherFaces(-1 - nLink, volume);
        }
    }
}

void CKelvarWorld::GatherCells(int32_t nStartCell, const SGatherVolume& volume)
{
    ++g_worldQueries.m_nGatherStamp;
    BeginVisitedCells();
    GetCell(nStartCell).m_nGatherStamp = g_worldQueries.m_nGatherStamp;
    AddVisitedCell(nStartCell);
    GatherFaces(nStartCell, volume);
}

void CKelvarWorld::GatherCellsSphere(const SVec3& centre, float fRadius, int32_t nStartCell)
{
    GatherCells(ValidStartCell(nStartCell, centre), SGatherVolume{false, centre, fRadius, 0.0f, 0.0f});
}

void CKelvarWorld::GatherCellsUpright(const SVec3& centre, float fRadius, float fUp, float fDown, int32_t nStartCell)
{
    GatherCells(ValidStartCell(nStartCell, centre), SGatherVolume{true, centre, fRadius, fUp, fDown});
}

namespace
{
// Each polygon of the visited cells whose bounds the volume may reach, once per query (stamped):
// f(nPolygon, polygon). beside(bounds) answers true for a polygon the volume cannot touch; it is
// passed over without reading it (the same answer in every cell, so it needs no stamp).
template <class B, class F>
void ForEachVisitedPolygon(CKelvarWorld& world, B&& beside, F&& f)
{
    const uint32_t nStamp = ++g_worldQueries.m_nPolygonStamp;
    for (int32_t v = 0; v < g_worldQueries.m_nVisitedCount; ++v)
    {
        const CKelvarCell& cell = world.GetCell(g_worldQueries.m_anVisitedCells[static_cast<size_t>(v)]);
        ForEachCellPolygonNear(cell, beside, [&](int32_t i) {
            WorldPolygon& polygon = world.GetPolygon(cell.m_pPolygons[i]);
            if (polygon.m_nQueryStamp == nStamp)
                return;
            polygon.m_nQueryStamp = nStamp;
            f(cell.m_pPolygons[i], polygon);
        });
    }
}

// Offers a volume to the instances of the visited cells, to the dynamic instances and, when the query
// tests them, to the mobile instances whose bounds come within fRadius of the centre. collide(pInstance,
// nIdArg, pPositive, pNegative) answers true on contact; the pushes go into push and the mobile
// instances touched are listed in the query result. True when any instance was touched.
template <class F>
bool OfferToInstances(const CKelvarWorld& world, const SVec3& centre, float fRadius, SPushAccumulator& push,
                      F&& collide)
{
    SWorldQueryResult& r = WorldQueryResult;
    bool bContact = false;
    ++g_worldQueries.m_nInstanceStamp;
    auto offer = [&](CKelvarInstance* pInstance, uint32_t nIdArg) {
        SVec3 positive, negative;
        if (!collide(pInstance, nIdArg, &positive, &negative))
            return false;
        push.Add(positive, negative);
        bContact = true;
        return true;
    };
    for (int32_t v = 0; v < g_worldQueries.m_nVisitedCount; ++v)
    {
        const CKelvarCell& cell = world.GetCell(g_worldQueries.m_anVisitedCells[static_cast<size_t>(v)]);
        for (uint32_t nReference : cell.m_aInstanceRefs)
            if (CKelvarInstance* pInstance = world.InstanceOfReference(nReference))
                offer(pInstance, nReference);
    }
    for (int32_t i = 0; i < g_worldQueries.m_nDynamicCount; ++i)
        offer(g_worldQueries.m_apDynamic[i], OpenIdArgument(g_worldQueries.m_apDynamic[i]->m_nId));

    r.m_nMobileHitCount = 0;
    if (r.m_bMobileTests)
    {
        for (CMorvaInstance* pInstance : g_worldQueries.m_apMobile)
        {
            if (pInstance->m_nFlags & e_InstanceFlag_NoCollision)
                continue;
            pInstance->UpdateBounds();
            const float fReach = fRadius + pInstance->m_fBoundsRadius;
            if (LengthSq(centre - pInstance->m_vBoundsCentre) > fReach * fReach || !MobileEntryLinked(world, pInstance))
                continue;
            if (offer(pInstance, OpenIdArgument(pInstance->m_nId)) && r.m_nMobileHitCount < WORLD_QUERY_MOBILE_HITS)
                r.m_anMobileHits[r.m_nMobileHitCount++] = pInstance->m_nId;
        }
    }
    return bContact;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] sphere
// ---------------------------------------------------------------------------------------------

bool CollidePolygonSphere(const CKelvarWorld& world, const WorldPolygon& polygon, const SVec3& c, float r,
                          SVec3* pPositive, SVec3* pNegative)
{
    const float b = polygon.Distance(c);
    // on or behind the plane, or not closer than the radius (a sphere that only touches it)
    if (b <= 0.001f || b >= r)
        return false;
    const int32_t n = polygon.m_nVertexCount;
    // first pass: is the centre inside every edge, or farther than r outside one?
    bool bInside = true;
    for (int32_t i = 0; i < n; ++i)
    {
        const SVec3& a = world.GetVertex(polygon.m_pVertices[(i + n - 1) % n]);
        const SVec3& bv = world.GetVertex(polygon.m_pVertices[i]);
        const SVec3 e = a - bv, v = c - a;
        const SVec3 side = Cross(e, polygon.m_vNormal);
        const float f = Dot(side, v);
        if (f >= 0.0f)
            continue;
        if (f * f > LengthSq(side) * r * r)
            return false;
        bInside = false;
    }
    *pPositive = SVec3();
    *pNegative = SVec3();
    if (bInside)
    {
        AddToParts(polygon.m_vNormal * (r - b), pPositive, pNegative);
        return true;
    }
    // second pass: the edges the centre lies outside of, within r
    bool bContact = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const SVec3& a = world.GetVertex(polygon.m_pVertices[(i + n - 1) % n]);
        const SVec3& bv = world.GetVertex(polygon.m_pVertices[i]);
        const SVec3 e = a - bv, v = c - a;
        if (Dot(Cross(e, polygon.m_vNormal), v) >= 0.0f)
            continue;
        // |v + s e|^2 = r^2
        const float fA = LengthSq(e), fB = 2.0f * Dot(v, e), fC = LengthSq(v) - r * r;
        float s;
        if (!MiddleOfRoots(fA, fB, fC, 0.0f, s))
            continue;
        const SVec3 w = v + e * s;
        const float fLength = Length(w);
        if (fLength <= 0.0f)
            continue;
        AddToParts(w * ((r - fLength) / fLength), pPositive, pNegative);
        bContact = true;
    }
    return bContact;
}

bool CKelvarWorld::CollideSphere(const SVec3& centre, float fRadius, bool bNewPass, int32_t nStartCell)
{
    SWorldQueryResult& r = WorldQueryResult;
    if (bNewPass)
        ++r.m_nPassCounter;
    GatherCellsSphere(centre, fRadius, nStartCell);
    r.m_nHitState = e_WorldHit_None;
    SPushAccumulator push;
    bool bContact = false;
    // A contact lies on the polygon within the radius of the centre, so inside its bounds: a centre
    // clearly farther than the radius from them touches nothing (near misses go to the exact test).
    const float fReach = fRadius * 1.001f + 0.001f;
    const SVec3 c = centre; // a copy the stamps written in the walk cannot alias
    const auto beside = [c, fReach](const auto& fMinX, const auto& fMinY, const auto& fMinZ, const auto& fMaxX,
                                    const auto& fMaxY, const auto& fMaxZ) {
        // distance outside the bounds along each axis (0 within them; empty bounds give infinity)
        using T = std::decay_t<decltype(fMinX)>;
        const T zero{};
        auto outside = [&zero](const T& below, const T& above) {
            const T f = below > above ? below : above;
            return f > zero ? f : zero;
        };
        const T fx = outside(fMinX - c.x, c.x - fMaxX);
        const T fy = outside(fMinY - c.y, c.y - fMaxY);
        const T fz = outside(fMinZ - c.z, c.z - fMaxZ);
        return fx * fx + fy * fy + fz * fz > fReach * fReach;
    };
    ForEachVisitedPolygon(*this, beside, [&](int32_t nPolygon, const WorldPolygon& polygon) {
        SVec3 positive, negative;
        if (CollidePolygonSphere(*this, polygon, centre, fRadius, &positive, &negative))
        {
            r.m_nHitState = e_WorldHit_Polygon;
            r.m_nHitPolygon = nPolygon;
            push.Add(positive, negative);
            bContact = true;
        }
    });

    const auto collide = [&](CKelvarInstance* pInstance, uint32_t nIdArg, SVec3* pPositive, SVec3* pNegative) {
        return pInstance->CollideSphere(centre, fRadius, pPositive, pNegative, nIdArg);
    };
    bContact |= OfferToInstances(*this, centre, fRadius, push, collide);
    r.m_vPushOut = push.Push();
    return bContact;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] upright body
// ---------------------------------------------------------------------------------------------

namespace
{

// Keeps the part of the polygon with y in [fLow, fHigh) (relative vertices); pTemp and pOut hold nCapacity
// vertices each. Returns the count. A convex polygon gains at most one vertex per plane; a degenerate one
// (vertices far out, or not in one plane) is cut short rather than written past the buffers.
int32_t ClipToSlab(const SVec3* pIn, int32_t n, float fLow, float fHigh, SVec3* pTemp, SVec3* pOut,
                   int32_t nCapacity)
{
    auto clip = [nCapacity](const SVec3* pSrc, int32_t nSrc, SVec3* pDst, float fPlane, bool bKeepBelow) {
        int32_t nDst = 0;
        auto inside = [&](const SVec3& p) { return bKeepBelow ? p.y < fPlane : p.y >= fPlane; };
        for (int32_t i = 0; i < nSrc && nDst < nCapacity; ++i)
        {
            const SVec3& p = pSrc[(i + nSrc - 1) % nSrc];
            const SVec3& q = pSrc[i];
            const bool bP = inside(p), bQ = inside(q);
            if (bP != bQ)
            {
                const float t = (fPlane - p.y) / (q.y - p.y);
                SVec3 x = p + (q - p) * t;
                x.y = fPlane;
                pDst[nDst++] = x;
            }
            if (bQ && nDst < nCapacity)
                pDst[nDst++] = q;
        }
        return nDst;
    };
    const int32_t nTemp = clip(pIn, n, pTemp, fHigh, true);
    return nTemp < 3 ? 0 : clip(pTemp, nTemp, pOut, fLow, false);
}

float FrustumRadius(float r, float fDown, float y) { return r + (r - UPRIGHT_BOTTOM_RADIUS) * y / fDown; }

// Pushes of one clipped part's edges; true when an edge gave one.
bool PushPartEdges(const SVec3* p, int32_t n, float r, float fDown, bool* pbFirst, SVec3* pPositive,
                   SVec3* pNegative)
{
    bool bAny = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const SVec3& a = p[i];
        const SVec3& b = p[(i + 1) % n];
        const bool bFrustum = a.y < -0.01f || b.y < -0.01f;
        const float rho = bFrustum ? FrustumRadius(r, fDown, a.y) : r;
        const float k = bFrustum ? FrustumRadius(r, fDown, b.y) - rho : 0.0f;
        const float ex = b.x - a.x, ez = b.z - a.z;
        const float fA = ex * ex + ez * ez - k * k;
        const float fB = 2.0f * (a.x * ex + a.z * ez - k * rho);
        const float fC = a.x * a.x + a.z * a.z - rho * rho;
        float s;
        if (!MiddleOfRoots(fA, fB, fC, 0.01f, s))
            continue;
        const SVec3 pt = a + (b - a) * s;
        const float fDist = std::sqrt(pt.x * pt.x + pt.z * pt.z);
        float fDepth;
        if (pt.y < 0.0f)
        {
            const float fR = FrustumRadius(r, fDown, pt.y);
            fDepth = fR <= 0.01f ? 0.0f : fR - fDist;
        }
        else
        {
            const float q = (fA * s + fB) * s + fC + r * r;
            fDepth = q < 0.0f ? r : r - std::sqrt(q);
        }
        if (*pbFirst)
        {
            *pPositive = *pNegative = SVec3();
            *pbFirst = false;
        }
        if (fDist > 0.0f)
            AddToParts(SVec3(-pt.x / fDist, 0.0f, -pt.z / fDist) * fDepth, pPositive, pNegative);
        bAny = true;
    }
    return bAny;
}

// Whether the vertical axis (x = z = 0) passes inside the part.
bool AxisInside(const SVec3* p, int32_t n)
{
    if (n < 3)
        return false;
    bool bPositive = false, bNegative = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const SVec3& a = p[i];
        const SVec3& b = p[(i + 1) % n];
        const float f = a.x * b.z - a.z * b.x;
        bPositive |= f > 0.0f;
        bNegative |= f < 0.0f;
    }
    return !(bPositive && bNegative);
}

} // namespace

bool CollidePolygonUpright(const CKelvarWorld& world, const WorldPolygon& polygon, const float* pTransform,
                           const SVec3& c, float r, float fUp, float fDown, SVec3* pPositive, SVec3* pNegative)
{
    const float fDistance = polygon.Distance(c);
    if (fDistance < 0.0f)
        return false;
    if (!pTransform)
    {
        // Every point of the body lies within r of its axis and between -fDown and fUp: when even the
        // nearest one is in front of the plane, the polygon cannot reach into the body.
        const SVec3& nv = polygon.m_vNormal;
        const float fAcross = r * std::sqrt(std::max(0.0f, nv.x * nv.x + nv.z * nv.z));
        const float fAlong = std::min(-fDown * nv.y, fUp * nv.y);
        if (fDistance - fAcross + fAlong > 0.0f)
            return false;
    }
    const int32_t n = polygon.m_nVertexCount;
    if (n < 3)
        return false;
    // relative vertices, then two clipped parts of up to n + 2 vertices each (and a temporary)
    const size_t nPart = static_cast<size_t>(n) + 2;
    SVec3* pRelative = Scratch(static_cast<size_t>(n) + 3 * nPart);
    SVec3* pTemp = pRelative + n;
    SVec3* pUpper = pTemp + nPart;
    SVec3* pLower = pUpper + nPart;
    // The body lies within r of its axis horizontally and between -fDown and fUp vertically (the frustum's
    // radius is below r): a polygon wholly outside that box cannot touch it.
    SVec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int32_t i = 0; i < n; ++i)
    {
        const SVec3& v = world.GetVertex(polygon.m_pVertices[i]);
        pRelative[i] = (pTransform ? TransformPoint(pTransform, v) : v) - c;
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], pRelative[i][a]);
            hi[a] = std::max(hi[a], pRelative[i][a]);
        }
    }
    if (lo.x > r || hi.x < -r || lo.z > r || hi.z < -r || lo.y > fUp || hi.y < -fDown)
        return false;
    const int32_t nUpper = ClipToSlab(pRelative, n, 0.0f, fUp, pTemp, pUpper, static_cast<int32_t>(nPart));
    const int32_t nLower = ClipToSlab(pRelative, n, -fDown, 0.0f, pTemp, pLower, static_cast<int32_t>(nPart));
    if (nUpper == 0 && nLower == 0)
        return false;
    bool bFirst = true;
    bool bPushed = PushPartEdges(pUpper, nUpper, r, fDown, &bFirst, pPositive, pNegative);
    bPushed |= PushPartEdges(pLower, nLower, r, fDown, &bFirst, pPositive, pNegative);
    if (bPushed)
        return true;
    if (AxisInside(pUpper, nUpper) || AxisInside(pLower, nLower))
    {
        *pPositive = *pNegative = SVec3();
        return true;
    }
    return false;
}

bool CKelvarWorld::CollideEllipsoid(const SVec3& centre, float fRadius, float fUp, float fDown, bool bNewPass,
                                    const float* pTransform, int32_t nStartCell)
{
    SWorldQueryResult& r = WorldQueryResult;
    if (bNewPass)
        ++r.m_nPassCounter;
    GatherCellsUpright(centre, fRadius, fUp, fDown, nStartCell);
    r.m_nHitState = e_WorldHit_None;
    SPushAccumulator push;
    bool bContact = false;
    // Upright, the body's box against the polygon's bounds: the test CollidePolygonUpright makes on the
    // vertices less the centre (subtracting the centre keeps the order of the coordinates).
    const SVec3 c = centre; // copies the stamps written in the walk cannot alias
    const float fAcross = fRadius, fAbove = fUp, fBelow = fDown;
    const bool bUpright = !pTransform;
    const auto beside = [c, fAcross, fAbove, fBelow, bUpright](const auto& fMinX, const auto& fMinY,
                                                               const auto& fMinZ, const auto& fMaxX,
                                                               const auto& fMaxY, const auto& fMaxZ) {
        // every comparison made (no early exit); a transform tests them all
        const auto beside = (fMinX - c.x > fAcross) | (fMaxX - c.x < -fAcross) | (fMinZ - c.z > fAcross) |
                            (fMaxZ - c.z < -fAcross) | (fMinY - c.y > fAbove) | (fMaxY - c.y < -fBelow);
        return bUpright ? beside : decltype(beside){};
    };
    ForEachVisitedPolygon(*this, beside, [&](int32_t, const WorldPolygon& polygon) {
        SVec3 positive, negative;
        if (CollidePolygonUpright(*this, polygon, pTransform, centre, fRadius, fUp, fDown, &positive, &negative))
        {
            r.m_nHitState = e_WorldHit_Polygon;
            push.Add(positive, negative);
            bContact = true;
        }
    });

    const auto collide = [&](CKelvarInstance* pInstance, uint32_t nIdArg, SVec3* pPositive, SVec3* pNegative) {
        return pInstance->CollideEllipsoid(centre, fRadius, fUp, fDown, pPositive, pNegative, nIdArg, pTransform);
    };
    bContact |= OfferToInstances(*this, centre, fRadius, push, collide);
    r.m_vPushOut = push.Push();
    return bContact;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] segment walk for box edges
// ---------------------------------------------------------------------------------------------

bool SegmentCrossesPolygon(const CKelvarWorld& world, const WorldPolygon& polygon, const SVec3& start, const SVec3& dir)
{
    const int32_t n = polygon.m_nVertexCount;
    if (n == 0)
        return true;
    SVec3 u = world.GetVertex(polygon.m_pVertices[n - 1]) - start;
    bool bFirstPositive = true;
    for (int32_t i = 0; i < n; ++i)
    {
        const SVec3 v = world.GetVertex(polygon.m_pVertices[i]) - start;
        const bool bPositive = Dot(Cross(u, v), dir) >= 0.0f;
        if (i == 0)
            bFirstPositive = bPositive;
        else if (bPositive != bFirstPositive)
            return false;
        u = v;
    }
    return true;
}

void CKelvarWorld::TraceSegmentCells(const SVec3& start, const SVec3& end, int32_t nStartCell)
{
    SWorldQueryResult& r = WorldQueryResult;
    const SVec3 d = end - start;
    SSegmentWalk walk(*this, start, d); // candidate faces of the start cell, fixed for the whole walk
    if (!walk.Begin(nStartCell))
    {
        r.m_nHitCell = -1;
        r.m_nHitState = e_WorldHit_Incomplete;
        return;
    }

    int32_t nRememberedPolygon = -1, nRememberedCell = -1;
    float fRemembered = 0.0f;
    auto finish = [&](int32_t nPolygon, int32_t nHitCell, float t) {
        const WorldPolygon& polygon = GetPolygon(nPolygon);
        r.m_nHitState = e_WorldHit_Polygon;
        r.m_nHitCell = nHitCell;
        r.m_fHitDistance = t;
        r.m_nHitPolygon = nPolygon;
        r.m_vHitPlane[0] = polygon.m_vNormal.x;
        r.m_vHitPlane[1] = polygon.m_vNormal.y;
        r.m_vHitPlane[2] = polygon.m_vNormal.z;
        r.m_vHitPlane[3] = polygon.m_fD;
    };

    for (int32_t nStep = 0; nStep <= GetCellCount(); ++nStep)
    {
        const CKelvarCell& cell = GetCell(walk.m_nCell);
        int32_t nBest = -1;
        float fBest = 0.0f;
        for (int32_t i = 0; i < cell.m_nPolygonCount; ++i)
        {
            const WorldPolygon& polygon = GetPolygon(cell.m_pPolygons[i]);
            const float w = Dot(polygon.m_vNormal, d);
            if (w == 0.0f)
                continue;
            const float t = -polygon.Distance(start) / w;
            if (!(t >= 0.0f && t <= 1.0f) || !SegmentCrossesPolygon(*this, polygon, start, d))
                continue;
            if (t <= walk.m_fExit)
            {
                if (nBest < 0 || t < fBest)
                {
                    nBest = cell.m_pPolygons[i];
                    fBest = t;
                }
            }
            else if (nRememberedPolygon < 0 || t < fRemembered)
            {
                nRememberedPolygon = cell.m_pPolygons[i];
                nRememberedCell = walk.m_nCell;
                fRemembered = t;
            }
        }
        if (nBest >= 0)
        {
            if (nRememberedPolygon >= 0 && fRemembered < fBest)
                finish(nRememberedPolygon, nRememberedCell, fRemembered);
            else
                finish(nBest, walk.m_nCell, fBest);
            return;
        }
        if (walk.m_fExit > 1.0f)
        {
            if (nRememberedPolygon >= 0)
                finish(nRememberedPolygon, nRememberedCell, fRemembered);
            else
                r.m_nHitState = e_WorldHit_None;
            return;
        }
        if (!walk.Next())
            break;
    }
    r.m_nHitState = e_WorldHit_None;
    r.m_nHitCell = -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] oriented box
// ---------------------------------------------------------------------------------------------

int32_t CollideOrientedBox(CKelvarWorld& world, const SVec3& centre, const float* pRotation9, const SVec3& halfExtents)
{
    SWorldQueryResult& r = WorldQueryResult;
    r.m_nHitState = e_WorldHit_None;
    for (int a = 0; a < 3; ++a)
    {
        if (!std::isfinite(centre[a]) || !std::isfinite(halfExtents[a]) || halfExtents[a] < 0.0f)
        {
            LogPrintf("CollideOrientedBox: box refused (centre %g %g %g, half extents %g %g %g)\n", centre.x, centre.y,
                     centre.z, halfExtents.x, halfExtents.y, halfExtents.z);
            return r.m_nHitState;
        }
    }
    const SVec3 axes[3] = {SVec3(pRotation9[0], pRotation9[1], pRotation9[2]),
                           SVec3(pRotation9[3], pRotation9[4], pRotation9[5]),
                           SVec3(pRotation9[6], pRotation9[7], pRotation9[8])};
    auto corner = [&](int sx, int sy, int sz) {
        return centre + axes[0] * (static_cast<float>(sx) * halfExtents.x) +
               axes[1] * (static_cast<float>(sy) * halfExtents.y) + axes[2] * (static_cast<float>(sz) * halfExtents.z);
    };
    static const int s_aaEdges[12][6] = {
        {+1, +1, +1, -1, +1, +1}, {+1, +1, +1, +1, -1, +1}, {+1, +1, +1, +1, +1, -1}, {-1, -1, +1, -1, +1, +1},
        {-1, -1, +1, -1, -1, -1}, {-1, -1, +1, +1, -1, +1}, {-1, +1, -1, -1, -1, -1}, {-1, +1, -1, -1, +1, +1},
        {-1, +1, -1, +1, +1, -1}, {+1, -1, -1, +1, +1, -1}, {+1, -1, -1, -1, -1, -1}, {+1, -1, -1, +1, -1, +1},
    };
    for (const int* e : s_aaEdges)
    {
        const SVec3 a = corner(e[0], e[1], e[2]), b = corner(e[3], e[4], e[5]);
        if (a == b)
            continue; // a flat box has edges of no length: nothing to trace
        world.TraceSegmentCells(a, b);
        if (r.m_nHitState != e_WorldHit_None)
            return r.m_nHitState;
    }

    // fill with spheres of radius s, the smallest half extent (at most 200)
    const float s = std::min({halfExtents.x, halfExtents.y, halfExtents.z, 200.0f});
    if (!(s > 0.0f))
        return r.m_nHitState;
    int32_t anCount[3];
    int64_t nTotal = 1;
    for (int a = 0; a < 3; ++a)
    {
        const float fCount = std::ceil(2.0f * halfExtents[a] / (2.0f * s));
        anCount[a] = static_cast<int32_t>(std::min(fCount, 65535.0f)); // kept in 16 bits
        nTotal *= anCount[a];
    }
    if (nTotal > ORIENTED_BOX_MAX_SPHERES)
    {
        LogPrintf("CollideOrientedBox: box of half extents %g %g %g needs %lld spheres, refused\n", halfExtents.x,
                 halfExtents.y, halfExtents.z, static_cast<long long>(nTotal));
        return r.m_nHitState;
    }
    for (int32_t i = 0; i < anCount[0]; ++i)
        for (int32_t j = 0; j < anCount[1]; ++j)
            for (int32_t k = 0; k < anCount[2]; ++k)
            {
                const int32_t anIndex[3] = {i, j, k};
                SVec3 sphere = centre;
                for (int a = 0; a < 3; ++a)
                {
                    const float fOffset =
                        std::min(static_cast<float>(anIndex[a]) * 2.0f * s + s, 2.0f * halfExtents[a] - s) - halfExtents[a];
                    sphere += axes[a] * fOffset;
                }
                world.CollideSphere(sphere, s, false, -1);
                if (r.m_nHitState != e_WorldHit_None)
                    return r.m_nHitState;
            }
    return r.m_nHitState;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] clipping
// ---------------------------------------------------------------------------------------------

void ClipPolygonByPlanes(const SClipPlaneSet& planes, const SClipPolygon& in, SClipPolygon& out)
{
    for (int i = 0; i < 4; ++i)
        out.m_anAttributes[i] = in.m_anAttributes[i];
    out.m_nCount = 0;
    if (planes.m_nCount <= 0 || in.m_nCount < 3)
        return;
    float aafBuffers[2][CLIP_POLYGON_MAX_VERTICES][4];
    const float(*pSrc)[4] = in.m_afVertices;
    int32_t nSrc = std::min(in.m_nCount, CLIP_POLYGON_MAX_VERTICES);
    for (int32_t nPlane = 0; nPlane < planes.m_nCount; ++nPlane)
    {
        const float* pl = planes.m_pPlanes[nPlane];
        float(*pDst)[4] = aafBuffers[nPlane & 1];
        int32_t nDst = 0;
        auto emit = [&](const float* v, float w) {
            if (nDst >= CLIP_POLYGON_MAX_VERTICES)
                return;
            pDst[nDst][0] = v[0];
            pDst[nDst][1] = v[1];
            pDst[nDst][2] = v[2];
            pDst[nDst][3] = w;
            ++nDst;
        };
        for (int32_t i = 0; i < nSrc; ++i)
        {
            const float* p = pSrc[(i + nSrc - 1) % nSrc];
            const float* q = pSrc[i];
            const float dp = pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3];
            const float dq = pl[0] * q[0] + pl[1] * q[1] + pl[2] * q[2] + pl[3];
            // the crossing point q + (p - q) dq / (dq - dp), only where the signs differ
            auto emitCrossing = [&]() {
                const float t = dq / (dq - dp);
                const float x[3] = {q[0] + (p[0] - q[0]) * t, q[1] + (p[1] - q[1]) * t, q[2] + (p[2] - q[2]) * t};
                emit(x, 0.0f);
            };
            if (dq >= 0.0f)
            {
                if (dp < 0.0f && dq != 0.0f)
                    emitCrossing();
                emit(q, q[3]);
            }
            else if (dp > 0.0f)
                emitCrossing();
        }
        if (nDst < 3)
            return;
        pSrc = pDst;
        nSrc = nDst;
    }
    out.m_nCount = nSrc;
    for (int32_t i = 0; i < nSrc; ++i)
        for (int c = 0; c < 4; ++c)
            out.m_afVertices[i][c] = pSrc[i][c];
}
