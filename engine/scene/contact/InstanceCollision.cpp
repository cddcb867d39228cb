// Skinned instance collision queries over the posed convex hulls of the collision bones, and the
// cylinder, capsule and sphere helpers of the game side.
//
// [SECTION] posed hulls    [SECTION] segment, ray, ground    [SECTION] spheres    [SECTION] upright body
// [SECTION] contacts    [SECTION] bone helpers    [SECTION] game-side helpers
#include "engine/scene/contact/InstanceCollision.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/world/SceneSettings.h"
#include "engine/scene/contact/WorldCollision.h"
#include "engine/scene/contact/WorldQuery.h"

namespace
{
// ViewPolygon turns away polygons with more vertices than this, so the arrays sized by it are
// filled without a bounds check of their own.
constexpr int32_t kMaxPolygonVertices = CLIP_POLYGON_MAX_VERTICES;
// A centre must be farther than this in front of a plane to be pushed by it. CollideSphere and
// CollideEllipsoid count anything nearer, or behind, towards the centre being inside the hull.
constexpr float kFrontEpsilon = 0.001f;

// Row vector times matrix: m holds the X, Y and Z axis rows, then the translation at 9..11. The
// queries also pass an inverse here to bring world points into a bone's model space.
SVec3 ToWorld(const float* m, const float* p)
{
    return {p[0] * m[0] + p[1] * m[3] + p[2] * m[6] + m[9], p[0] * m[1] + p[1] * m[4] + p[2] * m[7] + m[10],
            p[0] * m[2] + p[1] * m[5] + p[2] * m[8] + m[11]};
}
SVec3 ToWorld(const float* m, const SVec3& p)
{
    const float a[3] = {p.x, p.y, p.z};
    return ToWorld(m, a);
}
SVec3 Translation(const float* m) { return {m[9], m[10], m[11]}; }

// ---------------------------------------------------------------------------------------------
// [SECTION] posed hulls
// ---------------------------------------------------------------------------------------------

// A hull polygon with its vertices checked against the skin's vertex array.
struct SPolygonView
{
    // Points into the skin's data and owns nothing. ForEachPolygon reuses one view for the whole
    // bone, so a callback must not keep it past its own call.
    const SHullPolygon* m_pPolygon = nullptr;
    int32_t m_nCount = 0;
    const float* m_apVertices[kMaxPolygonVertices] = {};  // model-space positions
};

// Every index is checked before its vertex address is taken. The polygon and the count are set
// only on success; after a failure the view may hold a mix of two polygons and must not be used.
bool ViewPolygon(const SSkinData& skin, const SHullPolygon* pPolygon, SPolygonView* pView)
{
    const uint32_t n = pPolygon->m_nVertexCount;
    if (n > static_cast<uint32_t>(kMaxPolygonVertices) || !skin.m_pVertices)
        return false;
    const uint16_t* pIndices = pPolygon->Indices();
    for (uint32_t i = 0; i < n; ++i)
    {
        if (pIndices[i] >= skin.m_nVertexCount)
            return false;
        pView->m_apVertices[i] = skin.m_pVertices[pIndices[i]].m_vPosition;
    }
    pView->m_pPolygon = pPolygon;
    pView->m_nCount = static_cast<int32_t>(n);
    return true;
}

// The polygons of a bone, walked within the skin's polygon block.
template <class F>
void ForEachPolygon(const SSkinData& skin, const SSkinBone& bone, F&& f)
{
    // f returns false to end the walk. PolygonFits is asked before a record is read, and a refusal
    // ends the bone, as Next() can only step on from a good record. A polygon that ViewPolygon
    // rejects is skipped without calling f, yet still uses up a number k, so k is the position in
    // the bone's block and callers' counts cover only accepted polygons.
    const SHullPolygon* p = bone.m_pPolygons;
    SPolygonView view;
    for (int32_t k = 0; p && k < bone.m_nPolygonCount; ++k)
    {
        if (!skin.PolygonFits(bone, p))
            return;
        if (ViewPolygon(skin, p, &view) && !f(k, view))
            return;
        p = p->Next();
    }
}

// World plane of a polygon: the normal through the 3x3 part (divided by the scale when uniform, else
// normalised) and the distance through the first vertex in world space.
void WorldPlane(const float* m, bool bUniform, float fScale, const SPolygonView& view, float* pPlane)
{
    // With a uniform scale the 3x3 part stretches the unit normal by exactly that scale, so one
    // division restores it: at scale 2, (0, 1, 0) becomes (0, 2, 0) and then (0, 1, 0) again.
    const float* n = view.m_pPolygon->m_vNormal;
    SVec3 w(n[0] * m[0] + n[1] * m[3] + n[2] * m[6], n[0] * m[1] + n[1] * m[4] + n[2] * m[7],
            n[0] * m[2] + n[1] * m[5] + n[2] * m[8]);
    if (bUniform && fScale != 0.0f)
        w = w * (1.0f / fScale);
    else if (const float fLen = Length(w); fLen > 0.0f)
        w = w * (1.0f / fLen);
    // The distance is rebuilt from a posed vertex, which brings in the bone's translation and
    // scale. With normal (0, 1, 0) and a vertex at height 3 it is -3, so a point at height 5 lies
    // 2 in front.
    const SVec3 v0 = view.m_nCount > 0 ? ToWorld(m, view.m_apVertices[0]) : Translation(m);
    pPlane[0] = w.x;
    pPlane[1] = w.y;
    pPlane[2] = w.z;
    pPlane[3] = -Dot(w, v0);
}

float PlaneSide(const SHullPolygon* p, const SVec3& v)
{
    // Takes a model-space point and gives a distance in model units, positive in front. The line
    // queries use just its sign and its ratio to the direction's slope, neither of which depends
    // on the bone's scale.
    return p->m_vNormal[0] * v.x + p->m_vNormal[1] * v.y + p->m_vNormal[2] * v.z + p->m_fDistance;
}

// The crossing of the line start + t·dir lies inside every edge (triple products strictly positive).
bool CrossingInsideEdges(const SPolygonView& view, const SVec3& s, const SVec3& dir)
{
    // Each product is the signed volume spanned by an edge seen from s and the direction. All
    // share a sign when the line passes within the edges, and that sign is positive only when the
    // line runs against the polygon's front, so a back face fails. A line exactly through an edge
    // gives 0 and misses. The crossing's position along the line isn't limited here; callers do
    // that.
    if (view.m_nCount < 3)
        return false;
    for (int32_t i = 0; i < view.m_nCount; ++i)
    {
        const float* pa = view.m_apVertices[i];
        const float* pb = view.m_apVertices[(i + 1) % view.m_nCount];
        const SVec3 a = SVec3(pa[0], pa[1], pa[2]) - s;
        const SVec3 b = SVec3(pb[0], pb[1], pb[2]) - s;
        if (Dot(Cross(a, b), dir) <= 0.0f)
            return false;
    }
    return true;
}

// Roots of the segment-sphere quadratic for start + t·d; false without real roots.
bool SegmentSphereRoots(const SVec3& s, const SVec3& d, const SVec3& c, float fRadius, float* pT0, float* pT1)
{
    // Solves |f + t·d|² = radius². The roots are ordered but not clamped: 0 is the start, 1 the
    // end, and either may lie outside. For a start at 0, d = (10, 0, 0) and a unit sphere at x =
    // 5: a = 100, b = -100, cc = 24, the discriminant is 400, and t is 0.4 and 0.6.
    const SVec3 f = s - c;
    const float a = Dot(d, d);
    const float b = 2.0f * Dot(f, d);
    const float cc = Dot(f, f) - fRadius * fRadius;
    // A zero-length direction would divide by zero below. The start alone decides: both roots are
    // 0 when it is in or on the sphere.
    if (a <= 0.0f)
    {
        if (cc > 0.0f)
            return false;
        *pT0 = *pT1 = 0.0f;
        return true;
    }
    const float fDisc = b * b - 4.0f * a * cc;
    if (fDisc < 0.0f)
        return false;
    const float fRoot = std::sqrt(fDisc);
    *pT0 = (-b - fRoot) / (2.0f * a);
    *pT1 = (-b + fRoot) / (2.0f * a);
    return true;
}

// Push-out boxes of one query: the positive and negative parts of the push, widened per contact.
struct SPushBoxes
{
    // Two opposing pushes are kept side by side instead of cancelling out. Pushes (2, 0, -1) and
    // (1, 0, 3) give m_vMax (2, 0, 3) and m_vMin (0, 0, -1). Until m_bAny is set, neither vector
    // carries a result.
    SVec3 m_vMax, m_vMin;
    bool m_bAny = false;

    void Widen(const SVec3& vMax, const SVec3& vMin)
    {
        if (!m_bAny)
        {
            m_vMax = vMax;
            m_vMin = vMin;
            m_bAny = true;
            return;
        }
        for (int c = 0; c < 3; ++c)
        {
            m_vMax[c] = std::max(m_vMax[c], vMax[c]);
            m_vMin[c] = std::min(m_vMin[c], vMin[c]);
        }
    }
    void AddSplit(const SVec3& vPush)
    {
        // Each component goes to one side only; its counterpart on the other side has to read as
        // zero, which rests on SVec3's default construction. A zero push still sets m_bAny, and so
        // counts as a push for Finish.
        SVec3 vMax, vMin;
        for (int c = 0; c < 3; ++c)
            (vPush[c] > 0.0f ? vMax : vMin)[c] = vPush[c];
        Widen(vMax, vMin);
    }
};

// A posed polygon: world vertices and plane.
struct SPosedPolygon
{
    int32_t m_nCount = 0;
    SVec3 m_aVertices[kMaxPolygonVertices];
    float m_vPlane[4] = {0, 1, 0, 0};
    SVec3 Normal() const { return {m_vPlane[0], m_vPlane[1], m_vPlane[2]}; }
    float Side(const SVec3& p) const { return Dot(Normal(), p) + m_vPlane[3]; }
};

void PosePolygon(const float* m, bool bUniform, float fScale, const SPolygonView& view, SPosedPolygon* pOut)
{
    pOut->m_nCount = view.m_nCount;
    for (int32_t i = 0; i < view.m_nCount; ++i)
        pOut->m_aVertices[i] = ToWorld(m, view.m_apVertices[i]);
    WorldPlane(m, bUniform, fScale, view, pOut->m_vPlane);
}

// Sphere against a posed polygon. One-sided: 0.001 < d <= radius; two-sided: |d| <= radius. On contact the
// push-out (one-sided only) goes to the boxes.
bool SpherePolygon(const SPosedPolygon& poly, const SVec3& c, float fRadius, bool bTwoSided, SPushBoxes* pBoxes)
{
    // Works in two passes: the first sorts the centre against the edges' side planes, the second
    // measures the edges it lies beyond. The plane's normal must have unit length, since d, the
    // push and the edge test all treat it as a true distance.
    const SVec3 n = poly.Normal();
    const float d = poly.Side(c);
    if (bTwoSided ? std::fabs(d) > fRadius : !(d > kFrontEpsilon && d <= fRadius))
        return false;
    if (poly.m_nCount < 1)
        return false;
    bool abKept[kMaxPolygonVertices] = {};
    bool bInside = true;
    for (int32_t i = 0; i < poly.m_nCount; ++i)
    {
        const SVec3& prev = poly.m_aVertices[(i + poly.m_nCount - 1) % poly.m_nCount];
        const SVec3& cur = poly.m_aVertices[i];
        // The cross product of edge and normal points into the polygon, so a negative side means
        // the centre lies beyond this edge.
        const SVec3 ne = Cross(cur - prev, n);
        const float fSide = Dot(ne, c - cur);
        if (fSide >= 0.0f)
            continue;
        bInside = false;
        // ne is as long as the edge, so fSide is the distance times that length. Comparing squares
        // with the same factor on both sides avoids a root. A centre farther than the radius
        // beyond one edge can't touch the polygon at all.
        if (fSide * fSide > fRadius * fRadius * LengthSq(ne))
            return false;
        abKept[i] = true;
    }
    // The centre projects onto the face itself, so the way out is straight along the normal.
    // Radius 1 at distance 0.25 gives a push of 0.75.
    if (bInside)
    {
        if (pBoxes)
            pBoxes->AddSplit(n * (fRadius - d));
        return true;
    }
    SPushBoxes edges;
    bool bContact = false;
    for (int32_t i = 0; i < poly.m_nCount; ++i)
    {
        if (!abKept[i])
            continue;
        const SVec3& prev = poly.m_aVertices[(i + poly.m_nCount - 1) % poly.m_nCount];
        const SVec3& cur = poly.m_aVertices[i];
        const SVec3 e = cur - prev;
        // A very short edge is left out, as its squared length divides in the root formula; the
        // neighbouring edges cover the corner.
        if (LengthSq(e) <= 0.001f)
            continue;
        float u0, u1;
        // Parameter u from the current vertex (0) back to the previous (-1): point = cur + u·e.
        if (!SegmentSphereRoots(cur, e, c, fRadius, &u0, &u1) || u1 < -1.0f || u0 > 0.0f)
            continue;
        // The middle of the two roots is the foot of the perpendicular from the centre to the
        // edge's line. Clamping moves it to the nearer end. Because the root interval overlaps
        // -1..0, the clamped point is still within the sphere and the push below doesn't turn
        // inwards.
        const float u = std::clamp(0.5f * (u0 + u1), -1.0f, 0.0f);
        const SVec3 q = cur + e * u;
        const SVec3 away = c - q;
        const float fDist = Length(away);
        bContact = true;
        if (!pBoxes)
            continue;
        // Moves the centre directly away from the edge point until it is one radius off. When the
        // centre sits on the edge there is no direction to use, and the contact counts with a zero
        // push.
        const SVec3 push = fDist > 0.0f ? away * ((fRadius - fDist) / fDist) : SVec3();
        SVec3 vMax, vMin;
        for (int k = 0; k < 3; ++k)
            (push[k] > 0.0f ? vMax : vMin)[k] = push[k];
        if (!edges.m_bAny)
            edges.Widen(SVec3(), SVec3());
        edges.Widen(vMax, vMin);
    }
    if (bContact && pBoxes && edges.m_bAny)
        pBoxes->Widen(edges.m_vMax, edges.m_vMin);
    return bContact;
}

// Gives a bounding radius that covers a hull stretched unequally; a mirrored axis counts by its
// size.
float LargestAbsScale(const float* s) { return std::max({std::fabs(s[0]), std::fabs(s[1]), std::fabs(s[2])}); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Common prologue of the hooks
// ---------------------------------------------------------------------------------------------

namespace
{
// Unlinked, already tested by this query, excluded from collisions, without collision bones or filtered
// out by phase: false. Otherwise evaluates the skeleton if needed and stamps the instance.
bool BeginHook(CInstance_Polygonal& inst, uint32_t nIdArg)
{
    // The stamp identifies the running query, so an instance reached twice within it is tested
    // once. It is written only after all the filters pass; an instance refused by phase stays
    // unstamped and goes through the checks again if it is met once more.
    const uint32_t nStamp = GetInstanceQueryStamp();
    if (inst.m_nSector == -1 || inst.m_nQueryStamp == nStamp || (inst.m_nFlags & e_InstanceFlag_NoCollision) ||
        !inst.m_pSkin || inst.m_pSkin->m_nCollisionBoneCount <= 0 || !inst.m_pSkin->m_pCollisionBones)
        return false;
    inst.EnsureSkeleton();
    // nIdArg carries two things: phase bits in the upper half and the instance id in the lower.
    // 0x00010005 means phase bit 0x00010000 and instance 5. Without a phase bit in common, the
    // instance is skipped, although its skeleton has been evaluated by then.
    if (((nIdArg & 0xFFFF0000u) & inst.m_nPhaseMask) == 0)
        return false;
    inst.m_nQueryStamp = nStamp;
    return true;
}

bool BoneTakesPart(const CInstance_Polygonal& inst, const SSkinBone& bone, bool bSkipNoPush)
{
    // Segment, ray and ground queries leave no-push bones out here. The volume queries let them
    // in, so that they still register as touched, and drop their push later.
    if (bSkipNoPush && (bone.m_nFlags & e_SkinBone_NoPush))
        return false;
    return (bone.m_nCollisionGroups & inst.m_nGroupMask) != 0 || inst.m_bAllGroups;
}

void RecordHit(uint32_t nIdArg, int32_t nPart, float t, const float* pPlane)
{
    // Writes to the result shared by all world queries. A null plane leaves the stored plane as it
    // was, and m_nHitPolygon isn't written here, so the line queries set it themselves afterwards.
    SWorldQueryResult& r = WorldQueryResult;
    r.m_nHitState = e_WorldHit_Instance;
    r.m_fHitDistance = t;
    if (pPlane)
        for (int i = 0; i < 4; ++i)
            r.m_vHitPlane[i] = pPlane[i];
    r.m_nHitInstance = static_cast<int32_t>(nIdArg & 0xFFFFu);
    r.m_nHitPart = nPart;
}

// The collision bones that take part in a query and have a matrix this frame: f(nPart, bone, matrix).
template <class F>
void ForEachCollisionBone(CInstance_Polygonal& inst, bool bSkipNoPush, F&& f)
{
    // Needs BeginHook to have succeeded, since the skin and its bone list are used unchecked.
    // nPart is the position in the collision bone list, which is what hits report; nBone is the
    // skeleton's own index. A return inside f leaves that one bone, not the loop.
    const SSkinData& skin = *inst.m_pSkin;
    for (int32_t nPart = 0; nPart < skin.m_nCollisionBoneCount; ++nPart)
    {
        const int32_t nBone = skin.m_pCollisionBones[nPart];
        const SSkinBone* pBone = skin.GetBone(nBone);
        if (!pBone || !BoneTakesPart(inst, *pBone, bSkipNoPush))
            continue;
        if (const float* m = inst.GetBoneMatrix(nBone))
            f(nPart, *pBone, m);
    }
}

// Puts the bone in the contact ring, once per bone and query.
void RecordContactOnce(uint32_t nIdArg, int32_t nPart, bool* pbRecorded)
{
    if (*pbRecorded)
        return;
    RecordInstanceContact(&g_SceneSettings.m_contactRing, static_cast<int32_t>(nIdArg & 0xFFFFu), nPart);
    *pbRecorded = true;
}

// What the volume queries (sphere, upright body) gather over the bones: contacts and hits, and the
// union of the push boxes of the bones that push.
struct SVolumeHits
{
    // For each bone the caller runs BeginBone, raises m_nTested and m_nBehind itself while walking
    // the polygons, calls Touch for those that meet the volume, and closes with EndBone. Finish
    // comes once, after the last bone. Without BeginBone, one bone's counts would leak into the
    // next bone's inside test.
    explicit SVolumeHits(uint32_t nIdArg) : m_nIdArg(nIdArg) {}

    uint32_t m_nIdArg = 0;
    SPushBoxes m_boxes;
    // The current bone: recorded in the ring, polygons tested, polygons with the centre behind them.
    bool m_bRecorded = false;
    int32_t m_nTested = 0, m_nBehind = 0;

    void BeginBone()
    {
        m_bRecorded = false;
        m_nTested = m_nBehind = 0;
    }
    // A polygon of the bone touched the volume, with these push boxes.
    void Touch(int32_t nPart, const SSkinBone& bone, const SPushBoxes& contact)
    {
        RecordContactOnce(m_nIdArg, nPart, &m_bRecorded);
        // Passes the current distance back in, so a volume touch leaves m_fHitDistance unchanged.
        RecordHit(m_nIdArg, nPart, WorldQueryResult.m_fHitDistance, nullptr);
        if (!(bone.m_nFlags & e_SkinBone_NoPush) && contact.m_bAny)
            m_boxes.Widen(contact.m_vMax, contact.m_vMin);
    }
    void EndBone(int32_t nPart)
    {
        // The centre is inside a convex hull when it is behind all of its planes. The count above
        // zero keeps a bone without usable polygons from passing as one that encloses everything.
        // Touch isn't called for polygons behind the centre, so the bone isn't recorded twice.
        if (m_nTested > 0 && m_nBehind == m_nTested)
        {
            // The centre lies inside the hull: a hit without a push-out.
            RecordInstanceContact(&g_SceneSettings.m_contactRing, static_cast<int32_t>(m_nIdArg & 0xFFFFu), nPart);
            RecordHit(m_nIdArg, nPart, WorldQueryResult.m_fHitDistance, nullptr);
        }
    }
    // Whether a bone pushed; then the merged boxes go to the outputs.
    bool Finish(SVec3* pPositive, SVec3* pNegative) const
    {
        // False means no push, not no hit: a no-push bone, or a centre deep inside a hull, is
        // found only in WorldQueryResult. The outputs are then left untouched, so the caller must
        // set them beforehand.
        if (!m_boxes.m_bAny)
            return false;
        if (pPositive)
            *pPositive = m_boxes.m_vMax;
        if (pNegative)
            *pNegative = m_boxes.m_vMin;
        return true;
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] segment, ray, ground
// ---------------------------------------------------------------------------------------------

namespace
{
// A segment counts only between its two ends; a ray goes on past its second point, limited only by
// the hit distance already stored.
enum class ELineQuery
{
    Segment,
    Ray,
};

void LineQuery(CInstance_Polygonal& inst, const SVec3& vStart, const SVec3& vEnd, uint32_t nIdArg, ELineQuery kind)
{
    if (!BeginHook(inst, nIdArg))
        return;
    const SSkinData& skin = *inst.m_pSkin;
    const bool bUniform = inst.IsUniformScale();
    const float s = inst.m_vScale[0];
    SWorldQueryResult& r = WorldQueryResult;
    ForEachCollisionBone(inst, true, [&](int32_t nPart, const SSkinBone& bone, const float* m) {
        if (bUniform)
        {
            float t0, t1;
            // Cheap rejection with a sphere around the bone's origin. Its radius grows by a single
            // factor, so it is used only when the three scales agree; otherwise the polygons are
            // tested directly.
            if (!SegmentSphereRoots(vStart, vEnd - vStart, Translation(m), bone.m_fHullRadius * s, &t0, &t1))
                return;
            // The sphere lies wholly before the start or wholly after the end.
            if (kind == ELineQuery::Segment && (t1 < 0.0f || t0 > 1.0f))
                return;
        }
        float inv[12];
        // Bringing the line into model space once saves posing each vertex. An affine map keeps
        // proportions along a line, so the t found there is also the fraction of the world
        // segment.
        Matrix34InverseScaled(m, inst.m_vScale[0], inst.m_vScale[1], inst.m_vScale[2], inv);
        const SVec3 ls = ToWorld(inv, vStart);
        const SVec3 le = ToWorld(inv, vEnd);
        const SVec3 dir = le - ls;
        int32_t nBehind = 0;
        int32_t nTested = 0;
        ForEachPolygon(skin, bone, [&](int32_t k, const SPolygonView& view) {
            ++nTested;
            const SHullPolygon* p = view.m_pPolygon;
            const float ds = PlaneSide(p, ls);
            if (ds < 0.0f)
            {
                ++nBehind;
                return true;
            }
            // With the end still in front of the plane, the segment stops short of it. A ray has
            // no end and goes on to the edge test.
            if (kind == ELineQuery::Segment && PlaneSide(p, le) > 0.0f)
                return true;
            if (!CrossingInsideEdges(view, ls, dir))
                return true;
            const float fDenom = p->m_vNormal[0] * dir.x + p->m_vNormal[1] * dir.y + p->m_vNormal[2] * dir.z;
            // ds shrinks by fDenom per unit of t. A start 2 in front with a slope of -8 crosses at
            // t = 0.25. The direction isn't normalised, so t counts in lengths of the line.
            const float t = fDenom != 0.0f ? -ds / fDenom : 0.0f;
            // While the state is below 2, a segment takes its crossing without looking at the
            // stored distance; after that only a nearer one replaces it. A ray always compares, so
            // m_fHitDistance must hold its upper limit before the query reaches the instances.
            const bool bTake = kind == ELineQuery::Segment ? (r.m_nHitState < 2 || t < r.m_fHitDistance)
                                                           : t < r.m_fHitDistance;
            if (bTake)
            {
                float plane[4];
                WorldPlane(m, bUniform, s, view, plane);
                RecordHit(nIdArg, nPart, t, plane);
                r.m_nHitPolygon = k;
            }
            return false;  // the bone's loop ends at the first crossing inside
        });
        // A polygon that was crossed is tested but not behind, so this can't follow a crossing in
        // the same hull. The distance becomes 0, which no later crossing beats, and the stored
        // plane keeps its earlier content because no face was passed. A ray has no such case:
        // starting inside a hull, it reports nothing for it.
        if (kind == ELineQuery::Segment && nTested > 0 && nBehind == nTested)
        {
            // The start lies inside the hull.
            RecordHit(nIdArg, nPart, 0.0f, nullptr);
            r.m_nHitPolygon = 0;
        }
    });
}
} // namespace

void CInstance_Polygonal::CollideSegment(const SVec3& vStart, const SVec3& vEnd, uint32_t nIdArg)
{
    // The hit distance comes out as a fraction of the segment: a hit 2.5 along a segment of length
    // 10 is stored as 0.25.
    LineQuery(*this, vStart, vEnd, nIdArg, ELineQuery::Segment);
}

void CInstance_Polygonal::CollideRay(const SVec3& vOrigin, const SVec3& vDelta, uint32_t nIdArg)
{
    // Distances are multiples of vDelta and may exceed 1; a unit vDelta makes them world units.
    LineQuery(*this, vOrigin, vOrigin + vDelta, nIdArg, ELineQuery::Ray);
}

void CInstance_Polygonal::FindGround(const SVec3& vPoint, uint32_t nIdArg)
{
    if (!BeginHook(*this, nIdArg))
        return;
    const SSkinData& skin = *m_pSkin;
    const bool bUniform = IsUniformScale();
    const float s = m_vScale[0];
    SWorldQueryResult& r = WorldQueryResult;
    ForEachCollisionBone(*this, true, [&](int32_t nPart, const SSkinBone& bone, const float* m) {
        if (bUniform)
        {
            const SVec3 c = Translation(m);
            const float fReach = s * bone.m_fHullRadius;
            const float dx = vPoint.x - c.x, dz = vPoint.z - c.z;
            // Drops hulls whose circle in XZ misses the point and those entirely above it. A hull
            // far below is kept, since the drop has no limit of its own here.
            if (dx * dx + dz * dz > fReach * fReach || c.y - vPoint.y > fReach)
                return;
        }
        float inv[12];
        Matrix34InverseScaled(m, m_vScale[0], m_vScale[1], m_vScale[2], inv);
        const SVec3 lp = ToWorld(inv, vPoint);
        // The direction is one world unit downwards, carried into model space, so t is the drop in
        // world units at any scale. At scale 2, a point 6 above a level face has ds = 3 and a
        // slope of -0.5, giving t = 6.
        const SVec3 dir = ToWorld(inv, vPoint - SVec3(0, 1, 0)) - lp;
        ForEachPolygon(skin, bone, [&](int32_t, const SPolygonView& view) {
            const SHullPolygon* p = view.m_pPolygon;
            const float ds = PlaneSide(p, lp);
            // Faces with the point behind them are passed over, so a point inside a hull finds no
            // ground in that hull.
            if (ds < 0.0f || !CrossingInsideEdges(view, lp, dir))
                return true;
            const float fDenom = p->m_vNormal[0] * dir.x + p->m_vNormal[1] * dir.y + p->m_vNormal[2] * dir.z;
            const float t = fDenom != 0.0f ? -ds / fDenom : 0.0f;
            // The smallest drop wins across bones and instances alike, which requires
            // m_fHitDistance to start at the greatest drop of interest.
            if (t < r.m_fHitDistance)
            {
                float plane[4];
                WorldPlane(m, bUniform, s, view, plane);
                RecordHit(nIdArg, nPart, t, plane);
            }
            return false;
        });
    });
}

// ---------------------------------------------------------------------------------------------
// [SECTION] spheres
// ---------------------------------------------------------------------------------------------

bool CInstance_Polygonal::CollideSphere(const SVec3& vCentre, float fRadius, SVec3* pPositive, SVec3* pNegative,
                                        uint32_t nIdArg)
{
    if (!BeginHook(*this, nIdArg))
        return false;
    const SSkinData& skin = *m_pSkin;
    const bool bUniform = IsUniformScale();
    const float s = m_vScale[0];
    SVolumeHits hits(nIdArg);
    ForEachCollisionBone(*this, false, [&](int32_t nPart, const SSkinBone& bone, const float* m) {
        if (bUniform)
        {
            const float fReach = bone.m_fHullRadius * s + fRadius;
            if (LengthSq(vCentre - Translation(m)) > fReach * fReach)
                return;
        }
        hits.BeginBone();
        SPosedPolygon posed;
        ForEachPolygon(skin, bone, [&](int32_t, const SPolygonView& view) {
            ++hits.m_nTested;
            PosePolygon(m, bUniform, s, view, &posed);
            // Uses the same limit as the one-sided test in SpherePolygon, so a polygon is either
            // counted as behind or tested for a push, not lost between the two.
            if (posed.Side(vCentre) <= kFrontEpsilon)
            {
                ++hits.m_nBehind;
                return true;
            }
            SPushBoxes contact;
            if (!SpherePolygon(posed, vCentre, fRadius, false, &contact))
                return true;
            hits.Touch(nPart, bone, contact);
            // Goes on after a contact, because a sphere in a corner can touch several faces and
            // each adds its push to the boxes.
            return true;
        });
        hits.EndBone(nPart);
    });
    return hits.Finish(pPositive, pNegative);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] contacts
// ---------------------------------------------------------------------------------------------

int CInstance_Polygonal::CollectSphereContacts(const SVec3& vCentre, float fRadius, const SClipPlaneSet& planes,
                                               uint8_t** ppCursor, const uint8_t* pEnd, uint32_t nIdArg)
{
    // The buffer is checked before BeginHook, so a call without one doesn't stamp the instance as
    // already tested.
    if (!ppCursor || !*ppCursor || !BeginHook(*this, nIdArg))
        return 0;
    const SSkinData& skin = *m_pSkin;
    const bool bUniform = IsUniformScale();
    const float s = m_vScale[0];
    int nRecords = 0;
    SPosedPolygon posed;
    SClipPolygon in, out;
    ForEachCollisionBone(*this, false, [&](int32_t nPart, const SSkinBone& bone, const float* m) {
        if (bUniform)
        {
            const float fReach = bone.m_fHullRadius * s + fRadius;
            if (LengthSq(vCentre - Translation(m)) > fReach * fReach)
                return;
        }
        bool bRecorded = false;
        ForEachPolygon(skin, bone, [&](int32_t, const SPolygonView& view) {
            if (view.m_nCount < 1)
                return true;
            PosePolygon(m, bUniform, s, view, &posed);
            // Two-sided and without push boxes: faces seen from behind are gathered too, as this
            // query wants the surface near the sphere and not a way out.
            if (!SpherePolygon(posed, vCentre, fRadius, true, nullptr))
                return true;
            // Comes before the no-push test, so such a bone still enters the contact ring although
            // it yields no record.
            RecordContactOnce(nIdArg, nPart, &bRecorded);
            if (bone.m_nFlags & e_SkinBone_NoPush)
                return true;
            in.m_nCount = posed.m_nCount;
            for (int32_t i = 0; i < posed.m_nCount; ++i)
            {
                in.m_afVertices[i][0] = posed.m_aVertices[i].x;
                in.m_afVertices[i][1] = posed.m_aVertices[i].y;
                in.m_afVertices[i][2] = posed.m_aVertices[i].z;
                in.m_afVertices[i][3] = 0.0f;
            }
            ClipPolygonByPlanes(planes, in, out);
            if (out.m_nCount <= 0)
                return true;
            const size_t nBytes = sizeof(SContactRecordHeader) + static_cast<size_t>(out.m_nCount) * 16u;
            // The cursor moves only past complete records, so the buffer can be read up to it at
            // any time. A null pEnd turns the limit off, and the caller must then provide enough
            // room. Stopping ends this bone only; a smaller record of a later bone may still fit.
            if (pEnd && static_cast<size_t>(pEnd - *ppCursor) < nBytes)
                return false;  // the caller's buffer is full: no partial record
            SContactRecordHeader header{3, m_nId, nPart, out.m_nCount};
            // A record is the header followed directly by 16 bytes for each clipped vertex; a
            // triangle adds 48. Readers step by the vertex count in the header.
            std::copy_n(reinterpret_cast<const uint8_t*>(&header), sizeof(header), *ppCursor);
            std::copy_n(reinterpret_cast<const uint8_t*>(out.m_afVertices), static_cast<size_t>(out.m_nCount) * 16u,
                        *ppCursor + sizeof(header));
            *ppCursor += nBytes;
            ++nRecords;
            return true;
        });
    });
    return nRecords;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] upright body
// ---------------------------------------------------------------------------------------------

namespace
{
// Radius of the body at a height y relative to the point: the cylinder's above, the cone's below.
float BodyRadiusAt(float y, float fRadius, float fDown)
{
    if (y >= 0.0f)
        return fRadius;
    if (fDown <= 0.0f || fRadius <= UPRIGHT_BOTTOM_RADIUS)
        return fRadius;
    // k is how far the cone's tip would lie below the body's bottom. It makes the radius fRadius
    // at y = 0 and UPRIGHT_BOTTOM_RADIUS at y = -fDown. If fRadius is three times the bottom
    // radius, k is fDown / 2, and at the bottom the result is (0.5 / 1.5) · fRadius, one third.
    // The check above keeps the divisor positive.
    const float k = fDown * UPRIGHT_BOTTOM_RADIUS / (fRadius - UPRIGHT_BOTTOM_RADIUS);
    return std::max(0.0f, (k + fDown + y) * fRadius / (k + fDown));
}

// Clips a polygon (relative coordinates) to the slab lo <= y <= hi.
int32_t ClipSlab(const SVec3* pIn, int32_t n, float lo, float hi, SVec3* pOut)
{
    // Clips against the lower bound into tmp, then against the upper bound into pOut, keeping the
    // vertex order. A vertex on a bound counts as inside. An empty input gives 0 without reaching
    // the modulo.
    SVec3 tmp[kMaxPolygonVertices * 2];
    int32_t m = 0;
    for (int32_t i = 0; i < n && m < kMaxPolygonVertices * 2; ++i)
    {
        const SVec3& a = pIn[i];
        const SVec3& b = pIn[(i + 1) % n];
        const bool bInA = a.y >= lo, bInB = b.y >= lo;
        if (bInA)
            tmp[m++] = a;
        // The ends lie on different sides, so their heights differ and the division is defined.
        // From y = -1 to y = 3 with lo = 0, the crossing is at 0.25 of the edge.
        if (bInA != bInB && m < kMaxPolygonVertices * 2)
            tmp[m++] = a + (b - a) * ((lo - a.y) / (b.y - a.y));
    }
    int32_t k = 0;
    for (int32_t i = 0; i < m && k < kMaxPolygonVertices; ++i)
    {
        const SVec3& a = tmp[i];
        const SVec3& b = tmp[(i + 1) % m];
        const bool bInA = a.y <= hi, bInB = b.y <= hi;
        if (bInA)
            pOut[k++] = a;
        if (bInA != bInB && k < kMaxPolygonVertices)
            pOut[k++] = a + (b - a) * ((hi - a.y) / (b.y - a.y));
    }
    return k;
}

// Edges of a clipped part against the body in XZ; pushes go to the boxes. Returns true on any contact.
bool BodyPart(const SVec3* pV, int32_t n, float fRadius, float fDown, SPushBoxes* pBoxes)
{
    // Coordinates are relative to the body's point, so its axis is x = z = 0. Fewer than three
    // vertices means the slab cut the polygon away.
    if (n < 3)
        return false;
    bool bEdge = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const SVec3& a = pV[i];
        const SVec3& b = pV[(i + 1) % n];
        // The small margin keeps vertices that clipping left a hair below 0 on the cylinder's
        // constant radius.
        const bool bCone = a.y < -0.01f || b.y < -0.01f;
        const float ra = bCone ? BodyRadiusAt(a.y, fRadius, fDown) : fRadius;
        const float rb = bCone ? BodyRadiusAt(b.y, fRadius, fDown) : fRadius;
        const float ex = b.x - a.x, ez = b.z - a.z, dr = rb - ra;
        const float fA = ex * ex + ez * ez - dr * dr;
        // The edge's extent in XZ barely exceeds its change in radius, or falls short of it, as
        // with a nearly upright edge. The quadratic can't be solved reliably there, so the edge is
        // left to its neighbours.
        if (fA <= 0.01f)
            continue;
        // |a + u e|² = (ra + u dr)² in XZ.
        const float fB = 2.0f * (a.x * ex + a.z * ez - ra * dr);
        const float fC = a.x * a.x + a.z * a.z - ra * ra;
        const float fDisc = fB * fB - 4.0f * fA * fC;
        if (fDisc < 0.0f)
            continue;
        const float fRoot = std::sqrt(fDisc);
        const float u0 = (-fB - fRoot) / (2.0f * fA), u1 = (-fB + fRoot) / (2.0f * fA);
        if (u1 < 0.0f || u0 > 1.0f)
            continue;
        const float u = std::clamp(0.5f * (u0 + u1), 0.0f, 1.0f);
        const float qx = a.x + ex * u, qz = a.z + ez * u;
        const float fR = ra + dr * u;
        const float fDist = std::sqrt(qx * qx + qz * qz);
        bEdge = true;
        // Without a radius or a direction no push can be formed, but the edge still counts as
        // contact with a zero push.
        if (fR <= 0.01f || fDist <= 0.0f)
        {
            pBoxes->AddSplit(SVec3());
            continue;
        }
        // Away from the edge: from the edge point towards the axis.
        const float fLen = fR - fDist;
        // The edge point is at q from the axis, so the body moves along -q until the point lies on
        // its surface. With q = (3, 0) and radius 5 the push is (-2, 0, 0). It has no vertical
        // part, so this query moves a body sideways only.
        pBoxes->AddSplit(SVec3(-qx / fDist * fLen, 0.0f, -qz / fDist * fLen));
    }
    if (bEdge)
        return true;
    // No edge reaches the body: contact when the axis passes through the part.
    int nSign = 0;
    // In XZ the axis is inside the part when all edges turn the same way round it; either winding
    // will do. Products of 0 are ignored, and a part seen edge-on through the axis gives only
    // those and is no contact.
    for (int32_t i = 0; i < n; ++i)
    {
        const SVec3& a = pV[i];
        const SVec3& b = pV[(i + 1) % n];
        const float fCross = a.x * b.z - a.z * b.x;
        const int nThis = fCross > 0.0f ? 1 : (fCross < 0.0f ? -1 : 0);
        if (nThis == 0)
            continue;
        if (nSign == 0)
            nSign = nThis;
        else if (nSign != nThis)
            return false;
    }
    if (nSign == 0)
        return false;
    // The body is well within the face and no edge shows a way out, so the contact carries a zero
    // push.
    pBoxes->AddSplit(SVec3());
    return true;
}
} // namespace

bool CInstance_Polygonal::CollideEllipsoid(const SVec3& vPoint, float fRadius, float fUp, float fDown,
                                           SVec3* pPositive, SVec3* pNegative, uint32_t nIdArg,
                                           const float* pTransform)
{
    if (!BeginHook(*this, nIdArg))
        return false;
    const SSkinData& skin = *m_pSkin;
    const bool bUniform = IsUniformScale();
    // With unequal scales the largest one bounds the hull, so the rejection below can be used for
    // them too.
    const float s = bUniform ? m_vScale[0] : LargestAbsScale(m_vScale);
    SVolumeHits hits(nIdArg);
    SPosedPolygon posed;
    SVec3 rel[kMaxPolygonVertices], part[kMaxPolygonVertices];
    ForEachCollisionBone(*this, false, [&](int32_t nPart, const SSkinBone& bone, const float* pBoneMatrix) {
        float m[12];
        // Worked on as a copy, because the bone's own matrix must stay as it is for other users.
        std::copy_n(pBoneMatrix, 12, m);
        if (pTransform)
        {
            // The bone moved through the caller's transform (applied after the bone's matrix).
            float t[12];
            std::copy_n(pTransform, 12, t);
            for (int r = 0; r < 4; ++r)
            {
                const float x = m[3 * r], y = m[3 * r + 1], z = m[3 * r + 2];
                // Rows 0 to 2 are axes and take only the rotation and scale; row 3 is the origin
                // and takes the translation as well.
                for (int c = 0; c < 3; ++c)
                    m[3 * r + c] = x * t[c] + y * t[3 + c] + z * t[6 + c] + (r == 3 ? t[9 + c] : 0.0f);
            }
        }
        const SVec3 centre = Translation(m);
        const float fBoneReach = s * bone.m_fHullRadius;
        const float fReach = fBoneReach + fRadius;
        const float dx = centre.x - vPoint.x, dz = centre.z - vPoint.z;
        const float dy = centre.y - vPoint.y;
        if (dx * dx + dz * dz > fReach * fReach)
            return;
        if (dy > fBoneReach + fUp || -dy > fBoneReach + fDown)
            return;
        hits.BeginBone();
        ForEachPolygon(skin, bone, [&](int32_t, const SPolygonView& view) {
            ++hits.m_nTested;
            // The caller's transform may bring a scale of its own, so the instance's scale can't
            // be divided out then and the normal is normalised instead.
            PosePolygon(m, bUniform && !pTransform, m_vScale[0], view, &posed);
            if (!bUniform || pTransform)
            {
                // Normalised normals with a non-uniform scale or a transform.
                const float fLen = Length(posed.Normal());
                if (fLen > 0.0f)
                    for (int i = 0; i < 4; ++i)
                        posed.m_vPlane[i] /= fLen;
            }
            const float fSide = posed.Side(vPoint);
            if (fSide <= kFrontEpsilon)
            {
                ++hits.m_nBehind;
                return true;
            }
            const SVec3 n = posed.Normal();
            // The body's nearest reach towards the plane: its height range [-fDown, fUp] along the normal's y
            // and its radius across the normal's horizontal part.
            const float fHoriz = std::sqrt(std::max(0.0f, 1.0f - n.y * n.y));
            // Finds the smallest plane distance anywhere on the body; above 0 the whole body is in
            // front. With normal (0, 1, 0), fDown = 1 and the point 1.5 in front, that is 1.5 - 1
            // = 0.5, so the polygon is skipped. The full radius is assumed for the cone as well,
            // so this can only let too much through.
            const float fLowest = n.y > 0.0f ? -n.y * fDown : n.y * fUp;
            if (fSide + fLowest - fRadius * fHoriz > 0.0f)
                return true;
            for (int32_t i = 0; i < posed.m_nCount; ++i)
                rel[i] = posed.m_aVertices[i] - vPoint;
            SPushBoxes contact;
            bool bContact = false;
            // Cut at the point's height, because the radius is constant above it and shrinks
            // below. Both parts are tested, and their pushes land in the same boxes.
            int32_t nPartCount = ClipSlab(rel, posed.m_nCount, 0.0f, fUp, part);
            bContact |= BodyPart(part, nPartCount, fRadius, fDown, &contact);
            nPartCount = ClipSlab(rel, posed.m_nCount, -fDown, 0.0f, part);
            bContact |= BodyPart(part, nPartCount, fRadius, fDown, &contact);
            if (!bContact)
                return true;
            hits.Touch(nPart, bone, contact);
            return true;
        });
        hits.EndBone(nPart);
    });
    return hits.Finish(pPositive, pNegative);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] bone helpers
// ---------------------------------------------------------------------------------------------

void CInstance_Polygonal::BoneToWorld(const SVec3& vLocal, SVec3* pOut, int32_t nPart)
{
    if (!pOut)
        return;
    // nPart counts in the collision bone list, as hits report it. When the part or its matrix
    // isn't available, the local point comes back unchanged, with no sign to the caller.
    const float* m = nullptr;
    if (m_pSkin && m_pSkin->m_pCollisionBones && nPart >= 0 && nPart < m_pSkin->m_nCollisionBoneCount)
        m = GetBoneMatrix(m_pSkin->m_pCollisionBones[nPart]);
    *pOut = m ? ToWorld(m, vLocal) : vLocal;
}

int CInstance_Polygonal::GetHullVertices(uint32_t nGroupBits, float* pOut, int32_t nMaxVertices, int32_t n)
{
    if (!m_pSkin || !m_pSkin->m_pHullGroupBones || !pOut)
        return 0;
    const SSkinData& skin = *m_pSkin;
    int32_t nFound = 0;
    for (int32_t i = 0; i < skin.m_nHullGroupCount; ++i)
    {
        const int32_t nBone = skin.m_pHullGroupBones[i];
        const SSkinBone* pBone = skin.GetBone(nBone);
        // All the requested bits must be present, not just one of them; zero bits match every
        // listed bone.
        if (!pBone || (pBone->m_nHullGroupMask & nGroupBits) != nGroupBits)
            continue;
        // n counts matching bones from 0, so a caller can raise it until the result is 0.
        if (nFound++ != n)
            continue;
        const float* m = GetBoneMatrix(nBone);
        const int32_t nFirst = pBone->m_nFirstHullVertex, nCount = pBone->m_nHullVertexCount;
        // Subtracting the count on the right avoids the overflow that nFirst + nCount could have.
        // A bone without a matrix also ends the search with 0, although later matches may exist.
        if (!m || !skin.m_pVertices || nFirst < 0 || nCount < 0 || nFirst > skin.m_nVertexCount - nCount)
            return 0;
        // Needs room for 3 floats per vertex. Vertices beyond nMaxVertices are dropped, and the
        // result is 1 either way, not the number written.
        for (int32_t v = 0; v < nCount && v < nMaxVertices; ++v)
        {
            const SVec3 w = ToWorld(m, skin.m_pVertices[nFirst + v].m_vPosition);
            pOut[3 * v] = w.x;
            pOut[3 * v + 1] = w.y;
            pOut[3 * v + 2] = w.z;
        }
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] game-side helpers
// ---------------------------------------------------------------------------------------------

int CylinderOverlap(const SVec3& vCentreA, float fRadiusA, float fHeightA, const SVec3& vCentreB, float fRadiusB,
                    float fHeightB, SVec3* pPush)
{
    const float dx = vCentreB.x - vCentreA.x, dz = vCentreB.z - vCentreA.z;
    const float fDistSq = dx * dx + dz * dz;
    const float fSum = fRadiusA + fRadiusB;
    // Circles that just touch don't overlap, while heights that just touch do. The heights run
    // upwards from each centre's y, so that y is the foot and not the middle.
    if (fDistSq >= fSum * fSum)
        return 0;
    if (vCentreA.y + fHeightA < vCentreB.y || vCentreB.y + fHeightB < vCentreA.y)
        return 0;
    if (pPush)
    {
        if (fDistSq < 0.00001f)
            *pPush = SVec3();
        else
        {
            const float fDist = std::sqrt(fDistSq);
            // Scales the A-to-B vector to the missing distance, so adding the push to B separates
            // the two. Radii of 1 and centres 1.5 apart give a push of length 0.5. Centres on
            // nearly the same axis have no direction: the overlap is reported with a zero push.
            const float f = (fSum - fDist) / fDist;
            *pPush = SVec3(dx * f, 0.0f, dz * f);
        }
    }
    return 1;
}

namespace
{
// XZ interval [u0, u1] (clamped to [0, 1]) over which the segment lies inside the circle.
bool SegmentCircleIntervalXZ(const SVec3& s, const SVec3& e, const SVec3& c, float fRadius, float* pU0, float* pU1)
{
    const float dx = e.x - s.x, dz = e.z - s.z;
    const float fx = s.x - c.x, fz = s.z - c.z;
    const float a = dx * dx + dz * dz;
    // An almost vertical segment is a point in XZ: it is inside along its whole length or not at
    // all.
    if (a <= 0.001f)
    {
        if (fx * fx + fz * fz > fRadius * fRadius)
            return false;
        *pU0 = 0.0f;
        *pU1 = 1.0f;
        return true;
    }
    const float b = 2.0f * (fx * dx + fz * dz);
    const float cc = fx * fx + fz * fz - fRadius * fRadius;
    const float fDisc = b * b - 4.0f * a * cc;
    if (fDisc < 0.0f)
        return false;
    const float fRoot = std::sqrt(fDisc);
    const float u0 = (-b - fRoot) / (2.0f * a), u1 = (-b + fRoot) / (2.0f * a);
    if (u1 < 0.0f || u0 > 1.0f)
        return false;
    *pU0 = std::max(0.0f, u0);
    *pU1 = std::min(1.0f, u1);
    return true;
}
}

float SegmentCircleHitXZ(const SVec3& vStart, const SVec3& vEnd, const SVec3& vCentre, float fRadius, float fHalfHeight)
{
    float u0, u1;
    if (!SegmentCircleIntervalXZ(vStart, vEnd, vCentre, fRadius, &u0, &u1))
        return -1.0f;
    const float y0 = vStart.y + (vEnd.y - vStart.y) * u0;
    const float y1 = vStart.y + (vEnd.y - vStart.y) * u1;
    // The height band is 0.1 shorter at each end: a half height of 1 around 0 accepts -0.9 to 0.9.
    // Heights change evenly along the segment, so y0 and y1 bound all it reaches within the
    // circle.
    const float fLo = vCentre.y - fHalfHeight + 0.1f, fHi = vCentre.y + fHalfHeight - 0.1f;
    if (std::max(y0, y1) < fLo || std::min(y0, y1) > fHi)
        return -1.0f;
    // A hit gives the same value wherever it lies, so it tells hit from miss (-1) but isn't a
    // position along the segment.
    return 0.5f;
}

float SegmentSphereFirstHit(const SVec3& vStart, const SVec3& vEnd, const SVec3& vCentre, float fRadius)
{
    float t0, t1;
    if (!SegmentSphereRoots(vStart, vEnd - vStart, vCentre, fRadius, &t0, &t1))
        return -1.0f;
    // From inside the sphere the first root is negative and the exit is returned: roots -0.2 and
    // 0.3 give 0.3. A value above 1 means the sphere lies beyond vEnd, which callers have to
    // check.
    if (t0 >= 0.0f)
        return t0;
    return t1 >= 0.0f ? t1 : -1.0f;
}

float SegmentSphereEntry(const SVec3& vStart, const SVec3& vEnd, const SVec3& vCentre, float fRadius)
{
    float t0, t1;
    if (!SegmentSphereRoots(vStart, vEnd - vStart, vCentre, fRadius, &t0, &t1) || t1 < 0.0f)
        return -1.0f;
    // Here a start inside the sphere gives 0, where SegmentSphereFirstHit would give the exit.
    // This value too can exceed 1.
    return std::max(0.0f, t0);
}

int SegmentTouchesSphere(const SVec3& vStart, const SVec3& vEnd, float fRadiusPlus, const SVec3& vCentre, float fRadius)
{
    // A sphere moving along the segment touches a fixed one exactly when the bare segment touches
    // a sphere of both radii together.
    const float r = fRadius + fRadiusPlus;
    const SVec3 d = vEnd - vStart;
    if (LengthSq(d) < 0.001f)
        return LengthSq(vStart - vCentre) <= r * r ? 1 : 0;
    float t0, t1;
    if (!SegmentSphereRoots(vStart, d, vCentre, r, &t0, &t1))
        return 0;
    return t1 >= 0.0f && t0 <= 1.0f ? 1 : 0;
}

int SweptSphereCapsuleTest(const SVec3& vStart, const SVec3& vEnd, float fSphereRadius, const SVec3& vBase,
                           float fCapsuleRadius, float fCapsuleHeight)
{
    float u0, u1;
    // Seen from above, the moving sphere and the capsule are two circles, so the segment is tested
    // against one circle with the sum of the radii. u0 and u1 limit the height tests to the
    // stretch where they overlap.
    if (!SegmentCircleIntervalXZ(vStart, vEnd, vBase, fSphereRadius + fCapsuleRadius, &u0, &u1))
        return 0;
    float y0 = vStart.y + (vEnd.y - vStart.y) * u0;
    float y1 = vStart.y + (vEnd.y - vStart.y) * u1;
    if (y0 > y1)
        std::swap(y0, y1);
    if (y1 < vBase.y - fSphereRadius || y0 > vBase.y + fCapsuleHeight + fSphereRadius)
        return 0;
    // The centres of the two end caps. With base 0, radius 1 and height 4 they lie at 1 and 3;
    // between them the capsule is a plain cylinder and the overlap in XZ is enough. Nearer the
    // ends, the round caps are tested as spheres.
    const float fBottom = vBase.y + fCapsuleRadius;
    const float fTop = vBase.y + fCapsuleHeight - fCapsuleRadius;
    if (y0 < fTop && y1 > fBottom)
        return 1;
    if (SegmentTouchesSphere(vStart, vEnd, fSphereRadius, SVec3(vBase.x, fBottom, vBase.z), fCapsuleRadius))
        return 1;
    return SegmentTouchesSphere(vStart, vEnd, fSphereRadius, SVec3(vBase.x, fTop, vBase.z), fCapsuleRadius);
}

int SweepSphereAlongSegment(CKelvarWorld& world, SVec3* pOut, const SVec3& vStart, const SVec3& vEnd, float fStep)
{
    const SVec3 d = vEnd - vStart;
    const float fLength = Length(d);
    int32_t nSteps = 1;
    // One step more than the whole quotient keeps each step shorter than fStep: length 10 with
    // step 4 gives 3 steps of 3.33. The finite check and the cap protect the conversion to an
    // integer; beyond the cap the steps grow longer. A step of 0 or less makes the move in one go.
    if (fStep > 0.0f && std::isfinite(fLength / fStep))
        nSteps = static_cast<int32_t>(std::min(std::floor(fLength / fStep), 100000.0f)) + 1;
    const SVec3 step = d * (1.0f / static_cast<float>(nSteps));
    SVec3 p = vStart;
    int nState = 0;
    for (int32_t i = 0; i < nSteps; ++i)
    {
        // Steps add to the pushed position, so each push-out carries on through the rest of the
        // sweep and the final point can lie away from vEnd.
        p += step;
        if (world.CollideSphere(p, 50.0f, true, -1) && WorldQueryResult.m_nHitState != 0)
        {
            // Read before the next step's query overwrites the shared result. A later hit replaces
            // an earlier state, and 0 means that no step hit anything.
            nState = WorldQueryResult.m_nHitState;
            p += WorldQueryResult.m_vPushOut;
        }
    }
    if (pOut)
        *pOut = p;
    return nState;
}
