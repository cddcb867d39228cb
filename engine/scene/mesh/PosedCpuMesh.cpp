// Posed CPU meshes, segment hit lists and collision debug drawing.
//
// [SECTION] posing
// [SECTION] hit lists
// [SECTION] segment tests
// [SECTION] debug drawing
#include "engine/scene/mesh/PosedCpuMesh.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <cstring>

#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/material/Semantic.h"

// ---------------------------------------------------------------------------------------------------
// [SECTION] posing
// ---------------------------------------------------------------------------------------------------
namespace
{
// Without a rasterizer the counter reads 0 on each call, so a record already stamped 0 is then not
// posed again.
int32_t FrameCounter()
{
    return g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
}

// A matrix is 12 floats: three rows of four, with the translation in the fourth column. A bone
// number past the record's matrices, or a record without matrices, gets the identity, so that
// influence leaves the vector where the mesh has it.
const float* BoneMatrix(const RenderRecord* pRecord, uint32_t nBone)
{
    static const float s_identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    if (!pRecord->m_pBoneMatrices || nBone >= uint32_t(pRecord->m_nBoneMatrixCount))
        return s_identity;
    return pRecord->m_pBoneMatrices + size_t(nBone) * 12;
}

template <class T>
const T* At(const SCpuMeshNode* pNode, uint32_t nOffset)
{
    // Offsets are in bytes from the node's own address, so the arrays can be reached only through
    // the node in place, not through a copy of its header.
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(pNode) + nOffset);
}

// v' = sum of weight x (M v) over the vertex's influences; w' = sum of weight x w.
void PoseVector(const RenderRecord* pRecord, const SCpuMeshNode* pNode, uint32_t nVertex, const float* v, float* pOut)
{
    const uint32_t B = pNode->m_nInfluences;
    // A node without influences is not skinned: the vector is copied whole, w included.
    if (B == 0)
    {
        std::memcpy(pOut, v, 16);
        return;
    }
    // Each vertex has exactly B entries in both arrays, one after the other. With B = 3, vertex 5
    // reads entries 15 to 17.
    const uint16_t* pBones = At<uint16_t>(pNode, pNode->m_nBoneNumbersOffset) + size_t(nVertex) * B;
    const float* pWeights = At<float>(pNode, pNode->m_nBoneWeightsOffset) + size_t(nVertex) * B;
    float r[4] = {0, 0, 0, 0};
    for (uint32_t b = 0; b < B; ++b)
    {
        const float* m = BoneMatrix(pRecord, pBones[b]);
        const float w = pWeights[b];
        // v[3] scales the translation column, so a point (w 1) is moved while a direction (w 0) is
        // only turned and scaled.
        for (int i = 0; i < 3; ++i)
            r[i] += w * (m[i * 4] * v[0] + m[i * 4 + 1] * v[1] + m[i * 4 + 2] * v[2] + m[i * 4 + 3] * v[3]);
        // The weights are not normalised here: a point keeps w 1 only when its weights add up to
        // 1.
        r[3] += w * v[3];
    }
    std::memcpy(pOut, r, 16);
}

// The face's first vertex index, or -1 when the face's indices are outside the node.
int32_t FaceVertex(const SCpuMeshNode* pNode, uint32_t nFace, uint32_t k)
{
    // A face of n corners makes n - 2 triangles, so all corners together number the triangles plus
    // twice the faces. A cube of 6 quads has 12 triangles and 12 + 2 * 6 = 24 corners.
    const uint32_t nCorners = pNode->m_nTriangleCount + 2 * pNode->m_nFaceCount;
    const uint16_t nStart = At<uint16_t>(pNode, pNode->m_nFaceStartsOffset)[nFace];
    const uint8_t nSize = At<uint8_t>(pNode, pNode->m_nFaceSizesOffset)[nFace];
    // k picks the corner, and 0 gives the first. This test also refuses a face of size 0, and a
    // face whose run of corners would end past the index array.
    if (k >= nSize || uint32_t(nStart) + nSize > nCorners)
        return -1;
    const uint16_t n = At<uint16_t>(pNode, pNode->m_nFaceIndicesOffset)[nStart + k];
    return n < pNode->m_nVertexCount ? n : -1;
}

// Either output may be null and is then skipped. The vertices go first because the plane step
// reads the posed first corner back from them.
void PoseNode(const RenderRecord* pRecord, const SCpuMeshNode* pNode, float* pVertices, float* pPlanes)
{
    const float* pOwn = At<float>(pNode, pNode->m_nVerticesOffset);
    if (pVertices)
        for (uint32_t v = 0; v < pNode->m_nVertexCount; ++v)
            PoseVector(pRecord, pNode, v, pOwn + v * 4, pVertices + v * 4);
    if (!pPlanes)
        return;
    const float* pOwnPlanes = At<float>(pNode, pNode->m_nFacePlanesOffset);
    for (uint32_t f = 0; f < pNode->m_nFaceCount; ++f)
    {
        float* p = pPlanes + f * 4;
        // The whole plane follows the bones of the first corner alone. When the corners of a face
        // follow different bones, the plane is exact only at that corner.
        const int32_t a = FaceVertex(pNode, f, 0);
        if (a < 0)
        {
            // An all-zero plane gives distance 0 for both segment ends, so NodeCollideSegment
            // never counts the face as behind, and its corner test then rejects the face.
            std::memset(p, 0, 16);
            continue;
        }
        // The normal turns with the vertex's bones as a direction (no translation); the distance is taken
        // again from the posed first vertex.
        float vNormal[4] = {pOwnPlanes[f * 4], pOwnPlanes[f * 4 + 1], pOwnPlanes[f * 4 + 2], 0.0f};
        PoseVector(pRecord, pNode, uint32_t(a), vNormal, p);
        // Blending several matrices, or a scaling one, changes the normal's length, and plane
        // distances are only true lengths with a unit normal. Opposite influences can cancel to
        // zero, in which case the division is skipped.
        const float fLen = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (fLen != 0)
            for (int i = 0; i < 3; ++i)
                p[i] /= fLen;
        float vA[4];
        if (pVertices)
            std::memcpy(vA, pVertices + a * 4, 16);
        else
            PoseVector(pRecord, pNode, uint32_t(a), pOwn + a * 4, vA);
        // The distance is chosen so that the posed corner lies on the plane. Normal (0, 0, 1) with
        // the corner at z = 5 gives -5, so a point at z = 7 is at +2.
        p[3] = -(p[0] * vA[0] + p[1] * vA[1] + p[2] * vA[2]);
    }
}

const SCpuMeshNode* Node(const RenderRecord* pRecord, int32_t nNode)
{
    return pRecord && pRecord->m_nCpuMesh >= 0 ? CpuMeshGetNode(pRecord->m_nCpuMesh, nNode) : nullptr;
}
} // namespace

// Poses every node of the record's mesh into two buffers shared by the nodes, one for vertices and
// one for planes. The stamp makes further calls in the same frame return at once, so the getters
// can call this freely. Bone matrices changed after the first call show only once the frame
// counter has moved on.
void PoseCpuMesh(RenderRecord* pRecord)
{
    if (!pRecord)
        return;
    const int32_t nFrame = FrameCounter();
    if (pRecord->m_nCpuMesh < 0 || pRecord->m_nPoseStamp == nFrame)
    {
        pRecord->m_nPoseStamp = nFrame;
        return;
    }
    const uint32_t nNodes = CpuMeshGetNodeCount(pRecord->m_nCpuMesh);
    // Buffers are allocated only when neither is set; otherwise the old ones are written again.
    // Both pointers must therefore be cleared before their arena memory is used for something
    // else.
    if (!pRecord->m_pPosedVertices && !pRecord->m_pPosedPlanes)
    {
        uint64_t nVertexBytes = 0, nPlaneBytes = 0;
        for (uint32_t i = 0; i < nNodes; ++i)
        {
            const SCpuMeshNode* p = CpuMeshGetNode(pRecord->m_nCpuMesh, int32_t(i));
            // Each node has its own place in the shared buffer, so the size needed is the farthest
            // end, not a sum. A node at offset 160 with 10 vertices ends at 160 + 16 * 10 = 320.
            if (p && (p->m_nFlags & e_CpuNodePosedVertices))
                nVertexBytes = std::max<uint64_t>(nVertexBytes, uint64_t(p->m_nPosedVertexOffset) + 16ull * p->m_nVertexCount);
            if (p && (p->m_nFlags & e_CpuNodePosedPlanes))
                nPlaneBytes = std::max<uint64_t>(nPlaneBytes, uint64_t(p->m_nPosedPlaneOffset) + 16ull * p->m_nFaceCount);
        }
        MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
        // Returning without a stamp lets the next call try again, even in the same frame. Until
        // then the getters hand out the mesh's own data.
        if (!pArena)
            return;
        pRecord->m_pPosedVertices = nVertexBytes ? static_cast<float*>(pArena->AllocRaw(nVertexBytes, 16, 0, nullptr)) : nullptr;
        pRecord->m_pPosedPlanes = nPlaneBytes ? static_cast<float*>(pArena->AllocRaw(nPlaneBytes, 16, 0, nullptr)) : nullptr;
        if ((nVertexBytes && !pRecord->m_pPosedVertices) || (nPlaneBytes && !pRecord->m_pPosedPlanes))
        {
            AssetLog(e_AssetLogProgram, "PoseCpuMesh : the frame arena cannot hold the posed nodes of instance %x\n",
                     uint32_t(pRecord->m_nInstanceId));
            // Both pointers are cleared even if one allocation worked. A single one left set would
            // make the test above skip the allocation on later calls, and the other buffer would
            // stay absent.
            pRecord->m_pPosedVertices = pRecord->m_pPosedPlanes = nullptr;
            return;
        }
    }
    for (uint32_t i = 0; i < nNodes; ++i)
    {
        const SCpuMeshNode* p = CpuMeshGetNode(pRecord->m_nCpuMesh, int32_t(i));
        if (!p)
            continue;
        float* pVertices = (p->m_nFlags & e_CpuNodePosedVertices) && pRecord->m_pPosedVertices
                               ? reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(pRecord->m_pPosedVertices) + p->m_nPosedVertexOffset)
                               : nullptr;
        float* pPlanes = (p->m_nFlags & e_CpuNodePosedPlanes) && pRecord->m_pPosedPlanes
                             ? reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(pRecord->m_pPosedPlanes) + p->m_nPosedPlaneOffset)
                             : nullptr;
        PoseNode(pRecord, p, pVertices, pPlanes);
    }
    // Stamped only after all nodes are written, so a stamp equal to the frame means the buffers
    // are filled or the record has no mesh.
    pRecord->m_nPoseStamp = nFrame;
}

// Returns four floats per vertex, posing first if this frame has not done so. Nodes without the
// posed flag, and records whose buffer could not be allocated, give the mesh's own unposed
// vertices. Null is returned only when there is no such node.
const float* GetPosedVertices(RenderRecord* pRecord, int32_t nNode)
{
    const SCpuMeshNode* p = Node(pRecord, nNode);
    if (!p)
        return nullptr;
    PoseCpuMesh(pRecord);
    if (!(p->m_nFlags & e_CpuNodePosedVertices) || !pRecord->m_pPosedVertices)
        return At<float>(p, p->m_nVerticesOffset);
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pRecord->m_pPosedVertices) + p->m_nPosedVertexOffset);
}

// Works like GetPosedVertices but goes by its own flag and buffer, so a node may have posed
// vertices and unposed planes.
const float* GetPosedPlanes(RenderRecord* pRecord, int32_t nNode)
{
    const SCpuMeshNode* p = Node(pRecord, nNode);
    if (!p)
        return nullptr;
    PoseCpuMesh(pRecord);
    if (!(p->m_nFlags & e_CpuNodePosedPlanes) || !pRecord->m_pPosedPlanes)
        return At<float>(p, p->m_nFacePlanesOffset);
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pRecord->m_pPosedPlanes) + p->m_nPosedPlaneOffset);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] hit lists
// ---------------------------------------------------------------------------------------------------
namespace
{
// A bump buffer takes precedence over an arena, and when it is full the result is null, with no
// fallback to the arena. Without a buffer the allocator's arena is used, or else the frame arena.
// Nothing is freed piece by piece.
void* Allocate(SHitAllocator* pAllocator, size_t nBytes)
{
    if (pAllocator && pAllocator->m_pCursor)
    {
        // Rounds up to 16 bytes: 0x1009 becomes 0x1010. The second test below catches a cursor so
        // high that the rounding wraps round to a small address.
        const uintptr_t n = (reinterpret_cast<uintptr_t>(pAllocator->m_pCursor) + 15) & ~uintptr_t(15);
        if (n + nBytes > reinterpret_cast<uintptr_t>(pAllocator->m_pEnd) || n < reinterpret_cast<uintptr_t>(pAllocator->m_pCursor))
            return nullptr;
        pAllocator->m_pCursor = reinterpret_cast<uint8_t*>(n + nBytes);
        return reinterpret_cast<void*>(n);
    }
    MorvaEngine::CMixedAllocator* pArena = pAllocator && pAllocator->m_pArena ? pAllocator->m_pArena : MorvaEngine::GetFrameArena();
    return pArena ? pArena->AllocRaw(nBytes, 16, 0, nullptr) : nullptr;
}

// Only a list made here receives the owner and the default capacity. A caller who wants just the
// nearest hit passes in a list whose capacity is already 1.
HitList* MakeList(HitList** ppList, const RenderRecord* pOwner, SHitAllocator* pAllocator)
{
    if (!ppList)
        return nullptr;
    if (!*ppList)
    {
        void* p = Allocate(pAllocator, sizeof(HitList));
        if (!p)
            return nullptr;
        *ppList = new (p) HitList();
        (*ppList)->m_pOwner = pOwner;
    }
    return *ppList;
}

void Copy(HitEntry* pDest, const HitEntry& hit)
{
    // The assignment overwrites every field, so the link is saved around it; otherwise the entries
    // after this one would drop out of the list.
    HitEntry* pNext = pDest->m_pNext;
    *pDest = hit;
    pDest->m_pNext = pNext;
}
} // namespace

// Keeps the list sorted by rising t and holds at most m_nCapacity of the nearest hits. The result
// is true on every path, so it does not tell whether the hit was kept.
bool HitListInsert(HitList* pList, const HitEntry& hit, SHitAllocator* pAllocator)
{
    if (!pList || pList->m_nCapacity == 0)
        return true;
    // The link after which the new hit goes: past every entry whose t is not greater.
    HitEntry** ppAt = &pList->m_pFirst;
    // Stopping only at a greater t places a hit after those equal to it, so ties stay in the order
    // of their insertion.
    while (*ppAt && (*ppAt)->m_fT <= hit.m_fT)
        ppAt = &(*ppAt)->m_pNext;
    if (pList->m_nCount < pList->m_nCapacity)
    {
        void* p = Allocate(pAllocator, sizeof(HitEntry));
        if (!p)
            return true; // the allocator could not supply it: not added
        HitEntry* pEntry = new (p) HitEntry(hit);
        pEntry->m_pNext = *ppAt;
        *ppAt = pEntry;
        ++pList->m_nCount;
        return true;
    }
    // The list is full and the search ran to its end, so every kept hit is at least as near.
    if (!*ppAt)
        return true; // not nearer than any kept hit
    // The search stopped at the only entry, so the new hit is strictly nearer and can overwrite it
    // in place.
    if (pList->m_nCapacity == 1)
    {
        Copy(pList->m_pFirst, hit);
        return true;
    }
    // Reuse the farthest entry at the new hit's place.
    HitEntry** ppLast = &pList->m_pFirst;
    // Unlinks the last entry and links it in again at the new place, so a full list needs no
    // allocation and its count stays the same. With capacity 3 and t of 1, 2 and 3, inserting 1.5
    // drops 3 and leaves 1, 1.5 and 2.
    while ((*ppLast)->m_pNext)
        ppLast = &(*ppLast)->m_pNext;
    HitEntry* pLast = *ppLast;
    *ppLast = nullptr;
    if (ppAt == &pLast->m_pNext)
        ppAt = ppLast; // the new hit goes where the farthest was
    pLast->m_pNext = *ppAt;
    *ppAt = pLast;
    Copy(pLast, hit);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] segment tests
// ---------------------------------------------------------------------------------------------------
namespace
{
float Dot3(const float* a, const float* b)
{
    // Takes only x, y and z; for a distance to a plane the caller adds the plane's fourth value.
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// From the point towards the record's sphere centre, without its part along D, normalised.
void Across(const RenderRecord* pRecord, const float* P, const float* D, float* pOut)
{
    float v[3] = {pRecord->m_vSphereCentre[0] - P[0], pRecord->m_vSphereCentre[1] - P[1], pRecord->m_vSphereCentre[2] - P[2]};
    const float dd = Dot3(D, D);
    // Removes the part of v along D. With P at the origin, the centre at (3, 4, 0) and D = (1, 0,
    // 0), v becomes (0, 4, 0) and the result (0, 1, 0). A segment of zero length leaves v whole.
    if (dd > 0)
    {
        const float f = Dot3(v, D) / dd;
        for (int i = 0; i < 3; ++i)
            v[i] -= f * D[i];
    }
    const float fLen = std::sqrt(Dot3(v, v));
    // If the line through P along D passes through the centre, nothing is left to normalise and
    // the result is zero.
    for (int i = 0; i < 3; ++i)
        pOut[i] = fLen > 0 ? v[i] / fLen : 0.0f;
    pOut[3] = 0;
}

HitEntry MakeHit(const RenderRecord* pRecord, const float* P, float t, int32_t nNode, int32_t nFace)
{
    // Zeroes all fields first, so the direction, plane and link stay zero unless the caller fills
    // them.
    HitEntry h{};
    std::memcpy(h.m_vPoint, P, 12);
    h.m_vPoint[3] = 1.0f;
    h.m_pRecord = pRecord;
    h.m_fT = h.m_fT2 = t;
    h.m_aValues[0] = h.m_aValues[1] = -1;
    h.m_nNode = nNode;
    h.m_nFace = nFace;
    return h;
}
} // namespace

// Finds the faces of one posed node that the segment crosses: plane distances first, then an edge
// test, then the crossing point. Distances are negative on the inner side. The result counts the
// crossings found, including those a full list did not keep; a missing node gives -1, like one
// without the collision flag.
int32_t NodeCollideSegment(RenderRecord* pRecord, int32_t nNode, const float* S, const float* E, float k, HitList** ppList,
                           SHitAllocator* pAllocator, bool bOneSided)
{
    const SCpuMeshNode* pNode = Node(pRecord, nNode);
    if (!pNode || !(pNode->m_nFlags & e_CpuNodeCollision))
        return -1;
    // The list is made before any face is tested, so the caller may get a list that is empty.
    HitList* pList = MakeList(ppList, nullptr, pAllocator);
    if (!pList)
        return 0;
    // Fewer than four flat faces cannot enclose a volume. This is only reported; the test goes on.
    if (pNode->m_nFaceCount < 4)
        MessageBoxPrintf("Mesh avec collision qui n'est pas un volume. instance %x\n", uint32_t(pRecord->m_nInstanceId));
    const float* pVertices = GetPosedVertices(pRecord, nNode);
    const float* pPlanes = GetPosedPlanes(pRecord, nNode);
    const float D[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
    uint32_t nBehind = 0;
    int32_t nHits = 0;
    for (uint32_t f = 0; f < pNode->m_nFaceCount; ++f)
    {
        const float* pl = pPlanes + f * 4;
        const float s = Dot3(pl, S) + pl[3], e = Dot3(pl, E) + pl[3];
        // A positive product means both ends are strictly on the same side, so the plane is not
        // crossed. Distances 2 and -3 give -6 and go on to the edge test, as does an end lying
        // exactly on the plane.
        if (s * e > 0)
        {
            nBehind += s < 0 ? 1 : 0;
            continue;
        }
        const uint8_t nSize = At<uint8_t>(pNode, pNode->m_nFaceSizesOffset)[f];
        bool bAllPositive = nSize > 0, bAllNonPositive = nSize > 0, bBad = false;
        for (uint32_t i = 0; i < nSize && !bBad; ++i)
        {
            const int32_t a = FaceVertex(pNode, f, i), b = FaceVertex(pNode, f, (i + 1) % nSize);
            if (a < 0 || b < 0)
            {
                bBad = true;
                break;
            }
            const float* p = pVertices + a * 4;
            const float* q = pVertices + b * 4;
            const float qs[3] = {q[0] - S[0], q[1] - S[1], q[2] - S[2]}, ps[3] = {p[0] - S[0], p[1] - S[1], p[2] - S[2]};
            const float cross[3] = {qs[1] * ps[2] - qs[2] * ps[1], qs[2] * ps[0] - qs[0] * ps[2], qs[0] * ps[1] - qs[1] * ps[0]};
            // The sign tells on which side of the edge from p to q the segment's line passes. S =
            // (0, 0, 1), D = (0, 0, -2), p = (1, 0, 0) and q = (-1, 1, 0) give 2. If all edges of
            // a convex face agree, the line goes through it.
            const float c = Dot3(cross, D);
            bAllPositive &= c > 0;
            bAllNonPositive &= c <= 0;
        }
        const float nd = Dot3(pl, D);
        // All positive means one winding as seen along the segment, all non-positive the other,
        // and the one-sided test accepts only the first. A line through an edge gives 0 and so
        // counts only with the second. nd is 0 when the segment runs parallel to the plane, where
        // no single crossing exists.
        if (bBad || nd == 0 || !(bAllPositive || (!bOneSided && bAllNonPositive)))
            continue;
        // nd equals e - s, so distances 2 and -3 with k = 1 give -2 / -5 = 0.4 of the way. k
        // scales t, and the point below is taken from the scaled value.
        const float t = -s * k / nd;
        const float P[3] = {S[0] + t * D[0], S[1] + t * D[1], S[2] + t * D[2]};
        HitEntry hit = MakeHit(pRecord, P, t, nNode, int32_t(f));
        Across(pRecord, P, D, hit.m_vDirection);
        std::memcpy(hit.m_vPlane, pl, 16);
        HitListInsert(pList, hit, pAllocator);
        ++nHits;
    }
    // Both ends are behind every face, so the segment lies wholly inside and crosses nothing. This
    // is reported as one hit at the start, with t 0, face -1 and a zero plane.
    if (pNode->m_nFaceCount > 0 && nBehind == pNode->m_nFaceCount)
    {
        HitEntry hit = MakeHit(pRecord, S, 0.0f, nNode, -1);
        Across(pRecord, S, D, hit.m_vDirection);
        HitListInsert(pList, hit, pAllocator);
        return 1;
    }
    return nHits;
}

int32_t CpuMeshCollideSegment(RenderRecord* pRecord, const float* S, const float* E, float k, HitList** ppList,
                              SHitAllocator* pAllocator, bool bOneSided)
{
    if (!pRecord || pRecord->m_nCpuMesh < 0 || !(CpuMeshGetFlags(pRecord->m_nCpuMesh) & e_CpuNodeCollision))
        return -1;
    // Poses once up front; the getters called for each node then find the stamp and return
    // directly.
    PoseCpuMesh(pRecord);
    int32_t nHits = 0;
    const uint32_t nNodes = CpuMeshGetNodeCount(pRecord->m_nCpuMesh);
    for (uint32_t i = 0; i < nNodes; ++i)
    {
        const int32_t n = NodeCollideSegment(pRecord, int32_t(i), S, E, k, ppList, pAllocator, bOneSided);
        // Nodes without the collision flag return -1, which must not lower the sum.
        nHits += n > 0 ? n : 0;
    }
    return nHits;
}

// The record's sphere first rules out segments that miss it. A mesh with collision is then tested
// face by face; otherwise the sphere itself gives the hits. The result is -1 when bCollisionOnly
// excludes the record, else the number of hits.
int32_t CollideSegmentWithRecordEx(const float* S, const float* E, float k, RenderRecord* pRecord, HitList** ppList,
                                   SHitAllocator* pAllocator, bool bCollisionOnly, bool bNearestSphere)
{
    if (!pRecord)
        return 0;
    if (bCollisionOnly && (pRecord->m_nCpuMesh < 0 || (pRecord->m_nFlags & 1)))
        return -1;
    const float R = pRecord->m_fSphereRadius;
    const float* C = pRecord->m_vSphereCentre;
    const float D[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
    float t1 = 0, t2 = 0;
    // A record without a radius skips this early rejection, so its mesh is tested in any case.
    if (R > 0)
    {
        const float m[3] = {S[0] - C[0], S[1] - C[1], S[2] - C[2]};
        // Solves |S + t D - C| = R for t. From (-5, 0, 0) to (5, 0, 0) with R = 1 at the origin, a
        // = 100, b = -100 and c = 24; the root is 20, and t is 0.4 and 0.6.
        const float a = Dot3(D, D), b = 2 * Dot3(m, D), c = Dot3(m, m) - R * R;
        const float disc = b * b - 4 * a * c;
        // A zero-length segment would divide by 0 below, and a negative discriminant means that
        // the line misses the sphere.
        if (a == 0 || disc < 0)
            return 0;
        const float r = std::sqrt(disc);
        t1 = (-b - r) / (2 * a);
        t2 = (-b + r) / (2 * a);
        // The sphere lies wholly before the start or past the end. A start inside it has t1 below
        // 0 and t2 above 0 and passes.
        if (t2 < 0 || t1 > 1)
            return 0;
    }
    // Made only after the sphere test, so a segment ruled out there leaves a null *ppList null.
    HitList* pList = MakeList(ppList, pRecord, pAllocator);
    if (!pList)
        return 0;
    // For a mesh, bNearestSphere is passed on as the one-sided switch.
    if (pRecord->m_nCpuMesh >= 0 && (CpuMeshGetFlags(pRecord->m_nCpuMesh) & e_CpuNodeCollision))
        return CpuMeshCollideSegment(pRecord, S, E, k, ppList, pAllocator, bNearestSphere);
    if (R <= 0 || bCollisionOnly)
        return 0;
    // The nearer crossing comes first, and the flag drops the farther one. t is not limited to 0
    // to 1: a start at the centre and an end two radii away give -0.5 and 0.5.
    for (int i = 0; i < (bNearestSphere ? 1 : 2); ++i)
    {
        const float t = i == 0 ? t1 : t2;
        const float P[3] = {S[0] + t * D[0], S[1] + t * D[1], S[2] + t * D[2]};
        HitEntry hit = MakeHit(pRecord, P, t, -1, -1);
        for (int j = 0; j < 3; ++j)
        {
            // Points outwards with the length of the radius, unlike the unit direction of mesh
            // hits, which points towards the centre.
            hit.m_vDirection[j] = P[j] - C[j];
            hit.m_vPlane[j] = -hit.m_vDirection[j];
        }
        hit.m_vDirection[3] = 0;
        hit.m_vPlane[3] = -0.0f;
        HitListInsert(pList, hit, pAllocator);
    }
    return bNearestSphere ? 1 : 2;
}

int32_t CollideSegmentWithRecord(const float* S, const float* E, RenderRecord* pRecord, HitList** ppList,
                                 SHitAllocator* pAllocator, bool bCollisionOnly, bool bNearestSphere)
{
    // With k = 1, t of a mesh hit is the plain fraction of the way from S to E.
    return CollideSegmentWithRecordEx(S, E, 1.0f, pRecord, ppList, pAllocator, bCollisionOnly, bNearestSphere);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] debug drawing
// ---------------------------------------------------------------------------------------------------
namespace
{
CpuMeshDebugSink s_pfnSink = nullptr; // set by the renderer at start-up

float Channel(uint32_t x)
{
    // Only the low byte counts, so unsigned wrap-around in the callers' sums does no harm: 255
    // gives 1 and 256 gives 0 again.
    return float(x % 256) / 255.0f;
}

// Builds a triangle mesh with colours and normals for one node and hands it to the sink. Only
// nodes named with one of the two prefixes qualify; their flags and v then decide whether they are
// drawn.
void DrawNode(RenderRecord* pRecord, int nLayer, int32_t nNode, float v)
{
    const SCpuMeshNode* pNode = Node(pRecord, nNode);
    const char* szName = pNode ? pNode->m_pName : nullptr;
    if (!pNode || !szName || (std::strncmp(szName, "poly_", 5) != 0 && std::strncmp(szName, "convex_", 7) != 0))
        return;
    const bool bVolume = (pNode->m_nFlags & 0x180) != 0, bCollision = (pNode->m_nFlags & e_CpuNodeCollision) != 0;
    bool bDraw = false, bOneColour = false;
    // At v = 0.5 volume nodes are drawn in one colour and collision nodes are not. At 0.95 both
    // are drawn, with a colour per vertex.
    if (bVolume && v >= 0.3f)
        bDraw = true, bOneColour = v < kCpuMeshDebugCollisionValue;
    if (bCollision && v >= kCpuMeshDebugCollisionValue)
        bDraw = true;
    if (!bDraw)
        return;
    SCpuMeshDebugMesh mesh;
    mesh.m_nNode = nNode;
    const uint32_t V = pNode->m_nVertexCount;
    const float* pPositions = (pNode->m_nFlags & e_CpuNodePosedVertices) ? GetPosedVertices(pRecord, nNode)
                                                                          : At<float>(pNode, pNode->m_nVerticesOffset);
    const float* pPlanes = (pNode->m_nFlags & e_CpuNodePosedPlanes) ? GetPosedPlanes(pRecord, nNode)
                                                                     : At<float>(pNode, pNode->m_nFacePlanesOffset);
    mesh.m_aPositions.assign(pPositions, pPositions + size_t(V) * 4);
    mesh.m_aNormals.assign(size_t(V) * 3, 0.0f);
    const uint32_t nSeed = GetEngineSeed();
    // Depends only on the instance and the seed, so all one-colour nodes of an instance look
    // alike.
    const uint32_t x = (uint32_t(pRecord->m_nInstanceId) + nSeed) * 69069u + 1234567u;
    for (uint32_t i = 0; i < V; ++i)
    {
        // The three channels are 85 steps apart modulo 256: a low byte of 10 gives 10, 95 and 180.
        if (bOneColour)
            mesh.m_aColours.insert(mesh.m_aColours.end(), {Channel(x) * 0.5f, Channel(x + 85) * 0.5f, Channel(x - 86) * 0.5f, 0.5f});
        else
        {
            // The instance is left out here, so instances sharing a mesh show the same vertex
            // colours for the same seed.
            const uint32_t y = (uint32_t(nNode) * 7919u + i * 104729u + nSeed) * 69069u + 1234567u;
            mesh.m_aColours.insert(mesh.m_aColours.end(),
                                   {Channel(y) * 0.5f, Channel(y >> 8) * 0.5f, Channel(y >> 16) * 0.5f, 0.5f});
        }
    }
    for (uint32_t f = 0; f < pNode->m_nFaceCount; ++f)
    {
        const uint8_t nSize = At<uint8_t>(pNode, pNode->m_nFaceSizesOffset)[f];
        // The face size is a byte, so 256 places are enough for any face.
        int32_t a[256];
        bool bBad = nSize < 3;
        for (uint32_t i = 0; i < nSize && !bBad; ++i)
            bBad = (a[i] = FaceVertex(pNode, f, i)) < 0;
        if (bBad)
            continue;
        // Each face adds its plane normal to its corners. The sums are not normalised, so a vertex
        // shared by several faces carries a longer vector.
        for (uint32_t i = 0; i < nSize; ++i)
            for (int c = 0; c < 3; ++c)
                mesh.m_aNormals[size_t(a[i]) * 3 + size_t(c)] += pPlanes[f * 4 + uint32_t(c)];
        // A quad is split along the diagonal from corner 1 to corner 3. Other faces become a fan
        // around corner 0: five corners give 0 1 2, 0 2 3 and 0 3 4.
        if (nSize == 4)
            mesh.m_aIndices.insert(mesh.m_aIndices.end(), {uint16_t(a[0]), uint16_t(a[1]), uint16_t(a[3]), uint16_t(a[1]),
                                                           uint16_t(a[2]), uint16_t(a[3])});
        else
            for (uint32_t i = 1; i + 1 < nSize; ++i)
                mesh.m_aIndices.insert(mesh.m_aIndices.end(), {uint16_t(a[0]), uint16_t(a[i]), uint16_t(a[i + 1])});
    }
    std::memcpy(mesh.m_vCentre, pRecord->m_vSphereCentre, sizeof(mesh.m_vCentre));
    // The mesh is a local, so a sink must copy whatever it needs after it returns.
    if (s_pfnSink)
        s_pfnSink(mesh, nLayer);
}
} // namespace

void SetCpuMeshDebugSink(CpuMeshDebugSink pfn)
{
    s_pfnSink = pfn;
}

void DrawCpuMeshDebug(const RenderRecord* pConstRecord, int nLayer)
{
    if (!pConstRecord || pConstRecord->m_nCpuMesh < 0)
        return;
    // The value is read through this pointer for each node; with no value set, nothing is posed or
    // drawn.
    const float* pValue = static_cast<const float*>(GetGlobalSemanticValue(EngineSemantic(e_EngineDebugVolumes)));
    if (!pValue)
        return;
    // Posing writes the record's pose stamp and buffers, which belong to the record's owner.
    RenderRecord* pRecord = const_cast<RenderRecord*>(pConstRecord);
    PoseCpuMesh(pRecord);
    const uint32_t nNodes = CpuMeshGetNodeCount(pRecord->m_nCpuMesh);
    for (uint32_t i = 0; i < nNodes; ++i)
        DrawNode(pRecord, nLayer, int32_t(i), *pValue);
}
