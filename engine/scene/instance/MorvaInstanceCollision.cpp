// The render instance's volume collisions (spheres and upright bodies against its posed collision nodes),
// its node transforms and its spring-chain adapter.
#include "engine/scene/instance/MorvaInstance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/mesh/PosedCpuMesh.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/contact/WorldQuery.h"

namespace
{
// A face is tested for contact when the centre lies more than this far in front of its plane. A
// centre on the plane, or 0.0005 in front of it, still counts as behind.
constexpr float kFrontEpsilon = 0.001f;

// Maps corner k of a face to a vertex number of the node. -1 stands for a missing table, a corner
// past the face's size, an index run past the table's end or a vertex number the node does not
// have; CollideVolume then drops the whole face.
int32_t FaceCorner(const SCpuMeshNode* pNode, CpuMeshHandle hMesh, int32_t nNode, uint32_t nFace, uint32_t k)
{
    const uint16_t* pStarts = CpuMeshGetNodeFaceStarts(hMesh, nNode);
    const uint8_t* pSizes = CpuMeshGetNodeFaceSizes(hMesh, nNode);
    const uint16_t* pIndices = CpuMeshGetNodeFaceIndices(hMesh, nNode);
    if (!pStarts || !pSizes || !pIndices)
        return -1;
    // A face of s corners splits into s - 2 triangles, so a node's corners add up to its triangles
    // plus twice its faces: six quads give 12 + 2 * 6 = 24.
    const uint32_t nCorners = pNode->m_nTriangleCount + 2 * pNode->m_nFaceCount;
    if (k >= pSizes[nFace] || uint32_t(pStarts[nFace]) + pSizes[nFace] > nCorners)
        return -1;
    const uint16_t n = pIndices[pStarts[nFace] + k];
    return n < pNode->m_nVertexCount ? n : -1;
}

SVec3 ClosestOnSegment(const SVec3& p, const SVec3& a, const SVec3& b)
{
    const SVec3 ab = b - a;
    const float d = Dot(ab, ab);
    // Equal end points make d zero; t = 0 then returns a instead of dividing by zero.
    float t = d > 0.0f ? Dot(p - a, ab) / d : 0.0f;
    // Keeps the result between the end points rather than on the endless line. With a = (0,0,0), b
    // = (4,0,0) and p = (6,1,0), t is 24 / 16 = 1.5, clamped to 1, which gives b.
    t = std::clamp(t, 0.0f, 1.0f);
    return a + ab * t;
}

// Sphere against a convex polygon (vertices in order, the plane's normal n): the push that moves the centre
// out of contact; false without contact.
bool SpherePolygon(const SVec3* aPolygon, size_t N, const SVec3& n, const SVec3& c, float fRadius, SVec3* pPush)
{
    if (N < 3)
        return false;
    // This is a distance only because n has unit length; CollideVolume normalizes it before the
    // call.
    const float fSide = Dot(n, c - aPolygon[0]);
    // Inside every edge: the plane itself is nearest.
    bool bInside = true;
    for (size_t i = 0; i < N && bInside; ++i)
    {
        const SVec3& a = aPolygon[i];
        const SVec3& b = aPolygon[(i + 1) % N];
        const SVec3 e = b - a;
        const SVec3 w = c - a;
        // The cross product of edge and offset points along n when c is on the inner side of an
        // edge wound counterclockwise about n. The height of c above the plane adds nothing to the
        // dot product, so this tests the projection of c.
        const SVec3 x(e.y * w.z - e.z * w.y, e.z * w.x - e.x * w.z, e.x * w.y - e.y * w.x);
        bInside = Dot(x, n) >= 0.0f;
    }
    SVec3 vNearest;
    // CollideVolume may have flipped n towards the centre, so the corners can run either way about
    // it. A centre that fails the first pass is still inside if it lies on the opposite side of
    // every edge.
    if (!bInside)
    {
        bool bOther = true; // the other winding
        for (size_t i = 0; i < N && bOther; ++i)
        {
            const SVec3 e = aPolygon[(i + 1) % N] - aPolygon[i];
            const SVec3 w = c - aPolygon[i];
            const SVec3 x(e.y * w.z - e.z * w.y, e.z * w.x - e.x * w.z, e.x * w.y - e.y * w.x);
            bOther = Dot(x, n) <= 0.0f;
        }
        bInside = bOther;
    }
    if (bInside)
        vNearest = c - n * fSide;
    else
    {
        // A negative value marks that no edge has been measured yet; squared distances cannot be
        // negative, so the first edge is taken whatever its distance.
        float fBest = -1.0f;
        for (size_t i = 0; i < N; ++i)
        {
            const SVec3 q = ClosestOnSegment(c, aPolygon[i], aPolygon[(i + 1) % N]);
            const float d = LengthSq(c - q);
            if (fBest < 0.0f || d < fBest)
                fBest = d, vNearest = q;
        }
    }
    const SVec3 d = c - vNearest;
    const float fLength = std::sqrt(LengthSq(d));
    // Mere touching, with the distance equal to the radius, is not a contact.
    if (fLength >= fRadius)
        return false;
    // A centre lying on the polygon gives no direction to push along, so the plane normal stands
    // in. The push covers just the missing distance: radius 2 and distance 0.5 give a push of 1.5.
    const SVec3 dir = fLength > 1e-6f ? d * (1.0f / fLength) : n;
    *pPush = dir * (fRadius - fLength);
    return true;
}

// The hits of one volume query: the first sets both parts, later ones widen them.
struct SVolumeResult
{
    bool m_bHit = false;
    SVec3 m_vPositive, m_vNegative;

    // Splits a push by sign and keeps the extreme of each axis instead of a sum, so two faces of
    // one flat floor do not lift the body twice. Pushes (1,0,-2) and (0.5,3,-1) end as positive
    // (1,3,0) and negative (0,0,-2).
    void Add(const SVec3& p)
    {
        const SVec3 pos(std::max(p.x, 0.0f), std::max(p.y, 0.0f), std::max(p.z, 0.0f));
        const SVec3 neg(std::min(p.x, 0.0f), std::min(p.y, 0.0f), std::min(p.z, 0.0f));
        if (!m_bHit)
        {
            m_bHit = true;
            m_vPositive = pos;
            m_vNegative = neg;
            return;
        }
        m_vPositive = SVec3(std::max(m_vPositive.x, pos.x), std::max(m_vPositive.y, pos.y), std::max(m_vPositive.z, pos.z));
        m_vNegative = SVec3(std::min(m_vNegative.x, neg.x), std::min(m_vNegative.y, neg.y), std::min(m_vNegative.z, neg.z));
    }
};

// Row-major 3x4 matrix: each row holds three axis factors and then its translation, at m[3], m[7]
// and m[11].
SVec3 Apply(const float* m, const SVec3& p)
{
    return SVec3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                 m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// volumes
// ---------------------------------------------------------------------------------------------------
bool CMorvaInstance::CollideVolume(const SVec3& vCentre, float fReach, const SVolumeSpace& space, SVec3* pPositive,
                                   SVec3* pNegative)
{
    // The face test runs on the item's posed planes in world space, the contact test in the
    // volume's space, and the pushes are merged in SVolumeResult. The two outputs are written on
    // contact and keep their old values when the method returns false.
    if (!BeginQuery(vCentre) || !m_pRenderItem)
        return false;
    // Quick reject against the item's bounds.
    const SVec3 vBounds(m_pRenderItem->m_vSphereCentre[0], m_pRenderItem->m_vSphereCentre[1],
                        m_pRenderItem->m_vSphereCentre[2]);
    // Compared squared to spare a root. With an item radius of 5 and a reach of 1, a centre 6.5
    // away is rejected, since 42.25 > 36.
    const float fLimit = m_pRenderItem->m_fSphereRadius + fReach;
    if (LengthSq(vCentre - vBounds) > fLimit * fLimit)
        return false;
    const CpuMeshHandle hMesh = m_pRenderItem->m_nCpuMesh;
    const int32_t nNodes = int32_t(CpuMeshGetNodeCount(hMesh));
    SVolumeResult result;
    bool bBehindAll = false;
    // A face's corners (a face has at most 255), on the stack: a query allocates nothing.
    SVec3 aPolygon[std::numeric_limits<uint8_t>::max()];
    size_t nPolygon = 0;
    // The test runs in the volume's space: there the volume is a sphere of fRadius at the centre.
    const SVec3 c = space.m_vCentre;
    for (int32_t nNode = 0; nNode < nNodes; ++nNode)
    {
        const SCpuMeshNode* pNode = CpuMeshGetNode(hMesh, nNode);
        if (!pNode || !(pNode->m_nFlags & e_CpuNodeCollision))
            continue;
        // Both arrays step by four floats: a vertex uses the first three, a plane is a normal
        // followed by its distance term.
        const float* pVertices = GetPosedVertices(m_pRenderItem, nNode);
        const float* pPlanes = GetPosedPlanes(m_pRenderItem, nNode);
        if (!pVertices || !pPlanes)
            continue;
        uint32_t nBehind = 0;
        for (uint32_t f = 0; f < pNode->m_nFaceCount; ++f)
        {
            const float* pl = pPlanes + f * 4;
            const SVec3 n(pl[0], pl[1], pl[2]);
            // Faces the centre is behind give no push, so a body is pushed out through the side it
            // stands on. They are counted to find out whether the centre is behind the whole node.
            if (Dot(n, vCentre) + pl[3] <= kFrontEpsilon)
            {
                ++nBehind;
                continue;
            }
            const uint8_t nSize = CpuMeshGetNodeFaceSizes(hMesh, nNode)[f];
            nPolygon = 0;
            bool bBad = false;
            // One unusable corner discards the face: a polygon with a corner left out would have a
            // different outline.
            for (uint32_t k = 0; k < nSize && !bBad; ++k)
            {
                const int32_t v = FaceCorner(pNode, hMesh, nNode, f, k);
                if (v < 0)
                    bBad = true;
                else
                    aPolygon[nPolygon++] = space.ToSphere(SVec3(pVertices[v * 4], pVertices[v * 4 + 1], pVertices[v * 4 + 2]));
            }
            if (bBad || nPolygon < 3)
                continue;
            // The plane normal in the volume's space, from the transformed polygon.
            const SVec3 e0 = aPolygon[1] - aPolygon[0], e1 = aPolygon[2] - aPolygon[0];
            SVec3 ns(e0.y * e1.z - e0.z * e1.y, e0.z * e1.x - e0.x * e1.z, e0.x * e1.y - e0.y * e1.x);
            const float fLen = std::sqrt(LengthSq(ns));
            // The first three corners lie on one line or coincide, so they span no plane and the
            // division below would be by zero.
            if (fLen <= 0.0f)
                continue;
            ns = ns * (1.0f / fLen);
            // The sign of the cross product depends on the winding. Turning the normal towards the
            // centre makes the fallback push in SpherePolygon independent of it.
            if (Dot(ns, c - aPolygon[0]) < 0.0f)
                ns = ns * -1.0f;
            SVec3 vPush;
            if (SpherePolygon(aPolygon, nPolygon, ns, c, space.m_fRadius, &vPush))
                result.Add(space.FromSphere(vPush));
        }
        // Without the face count test an empty node would match with 0 == 0 and pass for one that
        // encloses the centre.
        if (pNode->m_nFaceCount > 0 && nBehind == pNode->m_nFaceCount)
            bBehindAll = true;
    }
    // A centre behind all faces of some node, as deep inside a closed convex one, marks the hit
    // state as well, although no push was found and the method still returns false.
    if (result.m_bHit || bBehindAll)
        WorldQueryResult.m_nHitState = e_WorldHit_Polygon;
    if (!result.m_bHit)
        return false;
    // Either output may be null when the caller has no use for it.
    if (pPositive)
        *pPositive = result.m_vPositive;
    if (pNegative)
        *pNegative = result.m_vNegative;
    return true;
}

bool CMorvaInstance::CollideSphere(const SVec3& vCentre, float fRadius, SVec3* pPositive, SVec3* pNegative,
                                   uint32_t nIdArg)
{
    (void)nIdArg;
    // A sphere needs no squashing: the space keeps its default scale and transform, and the reach
    // is the radius itself.
    SVolumeSpace space;
    space.m_vCentre = vCentre;
    space.m_fRadius = fRadius;
    return CollideVolume(vCentre, fRadius, space, pPositive, pNegative);
}

bool CMorvaInstance::CollideEllipsoid(const SVec3& vCentre, float fRadius, float fUp, float fDown,
                                      SVec3* pPositive, SVec3* pNegative, uint32_t nIdArg, const float* pTransform)
{
    (void)nIdArg;
    // The upright body as an ellipsoid: horizontal radius fRadius, vertical half height (up + down) / 2
    // about a centre moved by (up - down) / 2; its space squashes the vertical axis into a sphere.
    const float fHalf = (std::fabs(fUp) + std::fabs(fDown)) * 0.5f;
    // Both sizes must be positive: fHalf is a divisor below, and a zero radius would give a zero
    // vertical scale that flattens the polygons.
    if (fRadius <= 0.0f || fHalf <= 0.0f)
        return false;
    SVolumeSpace space;
    // Signs are dropped, so the lower extent may be given as a negative number. Up 1.5 and down
    // 0.5 give a half height of 1 and a centre raised by 0.5.
    space.m_vCentre = SVec3(vCentre.x, vCentre.y + (std::fabs(fUp) - std::fabs(fDown)) * 0.5f, vCentre.z);
    space.m_fRadius = fRadius;
    space.m_fVerticalScale = fRadius / fHalf;
    space.m_pTransform = pTransform;
    const float fReach = std::max(fRadius, std::max(std::fabs(fUp), std::fabs(fDown)));
    return CollideVolume(vCentre, fReach, space, pPositive, pNegative);
}

SVec3 CMorvaInstance::SVolumeSpace::ToSphere(const SVec3& p) const
{
    const SVec3 q = m_pTransform ? Apply(m_pTransform, p) : p;
    const SVec3 d = q - m_vCentre;
    return SVec3(m_vCentre.x + d.x, m_vCentre.y + d.y * m_fVerticalScale, m_vCentre.z + d.z);
}

SVec3 CMorvaInstance::SVolumeSpace::FromSphere(const SVec3& v) const
{
    // A push measured in the volume's space, back in world units.
    return SVec3(v.x, m_fVerticalScale != 0.0f ? v.y / m_fVerticalScale : v.y, v.z);
}

// ---------------------------------------------------------------------------------------------------
// node transforms
// ---------------------------------------------------------------------------------------------------
int32_t CMorvaInstance::NodeBone(int32_t nNode)
{
    // A bone number comes back only when its skinning matrix can be read, so the two transforms
    // below index the matrices without checks of their own.
    if (m_nMesh == -1)
        return -1;
    const int32_t nFrame = g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
    // Rebuilds the item unless it was built in this frame, since the matrices would otherwise be
    // those of an earlier pose.
    if (m_nBuildFrame != nFrame || !m_pRenderItem)
        Update(e_UpdateBuildItem);
    // Node and bone are tied by name alone; a node whose name matches no bone yields -1.
    const CpuMeshHandle hMesh = MeshGetCpuMesh(m_nMesh);
    const char* szName = CpuMeshGetNodeName(hMesh, nNode);
    const int32_t nBone = szName ? FindBone(szName) : -1;
    if (nBone < 0 || !m_pSkinMatrices || nBone >= m_nMatrixCount)
        return -1;
    return nBone;
}

// The result is worked out before anything is written, so pPoint3 and pOut3 may be the same array.
// On false the output is untouched.
bool CMorvaInstance::TransformByNode(const float* pPoint3, float* pOut3, int32_t nNode)
{
    if (!pPoint3 || !pOut3)
        return false;
    const int32_t nBone = NodeBone(nNode);
    if (nBone < 0)
        return false;
    const float* m = m_pSkinMatrices + size_t(nBone) * 12;
    const SVec3 p = Apply(m, SVec3(pPoint3[0], pPoint3[1], pPoint3[2]));
    pOut3[0] = p.x, pOut3[1] = p.y, pOut3[2] = p.z;
    return true;
}

// Undoes TransformByNode as long as the matrix only rotates and moves. With a matrix that also
// scales by 2, the round trip would return the point four times as large.
bool CMorvaInstance::TransformByNodeInverse(const float* pPoint3, float* pOut3, int32_t nNode)
{
    if (!pPoint3 || !pOut3)
        return false;
    const int32_t nBone = NodeBone(nNode);
    if (nBone < 0)
        return false;
    // The rotation's transpose applied to the point less the translation: the inverse of a rigid matrix.
    const float* m = m_pSkinMatrices + size_t(nBone) * 12;
    const float d[3] = {pPoint3[0] - m[3], pPoint3[1] - m[7], pPoint3[2] - m[11]};
    // Reads down column r of the rotation, which is row r of its transpose. The difference was
    // copied into d first, so output and input may overlap.
    for (int r = 0; r < 3; ++r)
        pOut3[r] = m[0 * 4 + r] * d[0] + m[1 * 4 + r] * d[1] + m[2 * 4 + r] * d[2];
    return true;
}

// ---------------------------------------------------------------------------------------------------
// spring chains
// ---------------------------------------------------------------------------------------------------
SVec3 CMorvaSpringOwner::GetSpringPosition() const
{
    return m_pInstance ? m_pInstance->m_vPosition : SVec3();
}

const float* CMorvaSpringOwner::GetSpringBoneMatrix(int32_t nBone) const
{
    // Refuses numbers outside the instance's matrices, so a non-null result always points at
    // twelve floats within the array's count.
    if (!m_pInstance || !m_pInstance->m_pBoneMatrices || nBone < 0 || nBone >= m_pInstance->m_nMatrixCount)
        return nullptr;
    return m_pInstance->m_pBoneMatrices + size_t(nBone) * 12;
}

// pCount must be valid. It is written only together with a non-null result, so callers have to
// test the pointer before using the count.
const float* CMorvaSpringOwner::GetSpringBoneMatrices(int32_t* pCount) const
{
    if (!m_pInstance || !m_pInstance->m_pBoneMatrices || m_pInstance->m_nMatrixCount <= 0)
        return nullptr;
    *pCount = m_pInstance->m_nMatrixCount;
    return m_pInstance->m_pBoneMatrices;
}

void CMorvaSpringOwner::SetBoneMatrix(int32_t nBone, const float* pMatrix12)
{
    if (m_pInstance)
        m_pInstance->SetBoneMatrix(nBone, pMatrix12);
}

// Without an instance the answer is the largest unsigned value, the same one a build frame of -1
// converts to.
uint32_t CMorvaSpringOwner::GetRenderItemFrame() const
{
    return m_pInstance ? uint32_t(m_pInstance->m_nBuildFrame) : ~0u;
}

const float* CMorvaSpringOwner::GetSkinningMatrixAt(int32_t nByteOffset) const
{
    // The offset counts bytes into the skinning matrices the render item carries.
    const RenderRecord* pItem = m_pInstance ? m_pInstance->GetRenderItem() : nullptr;
    // A matrix takes 48 bytes and the offset must fall on the start of one: 96 selects matrix 2,
    // while 100 is refused.
    if (!pItem || !pItem->m_pBoneMatrices || nByteOffset < 0 || nByteOffset % int32_t(sizeof(float) * 12) != 0)
        return nullptr;
    const int32_t nIndex = nByteOffset / int32_t(sizeof(float) * 12);
    if (nIndex >= pItem->m_nBoneMatrixCount)
        return nullptr;
    return pItem->m_pBoneMatrices + size_t(nIndex) * 12;
}
