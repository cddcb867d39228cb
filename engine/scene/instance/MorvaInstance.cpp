// The render instance: sub-mesh flags, the per-frame render item, visibility and the query pre-test.
//
// [SECTION] life
// [SECTION] render item
// [SECTION] sub-mesh flags and bones
#include "engine/scene/instance/MorvaInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/MeshSkeleton.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/mesh/PosedCpuMesh.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/assets/SceneGpu.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/contact/WorldQuery.h"

namespace
{
// Set by ComputeViewMask around BuildRenderItem, which then skips refreshing the bounds because
// they were brought up to date just before.
constexpr uint32_t kStateBuildingVisible = 1;
// Bytes kept in front of the records in a frame data block; the first eight hold count and stride.
constexpr int32_t kFrameDataHeader = 104;

// The frame number that the build, draw and bounds stamps are compared with. Without a rasterizer
// it stays 0, so work stamped once then counts as current.
int32_t RenderFrame()
{
    return g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
}

MorvaInstanceGoneHook s_pfnInstanceGone = nullptr; // main thread
} // namespace

void SetMorvaInstanceGoneHook(MorvaInstanceGoneHook pfn)
{
    s_pfnInstanceGone = pfn;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] life
// ---------------------------------------------------------------------------------------------------
CMorvaInstance::~CMorvaInstance()
{
    // The hook runs first, while the members it might look at still exist.
    if (s_pfnInstanceGone)
        s_pfnInstanceGone(this);
    std::free(m_pSubMeshFlags);
    delete m_pAnimPlayer;
    delete m_pSpringChains;
    // m_pSkeleton is not deleted: it points either into this object or at a skeleton that belongs
    // to the owner.
    delete m_pMeshSkeleton;
}

// Makes sure there is a skeleton to pose. One supplied by the owner is left alone, the instance's
// own is reused while the mesh is the same, and otherwise it is built from the mesh. False means
// that there is none, and m_pSkeleton is then null.
bool CMorvaInstance::UseMeshSkeleton()
{
    const bool bOwn = m_pMeshSkeleton && m_pSkeleton == m_pMeshSkeleton->Get();
    if (m_pSkeleton && !bOwn)
        return true; // the owner's
    if (bOwn && m_nMeshSkeletonMesh == m_nMesh)
        return m_pSkeleton != nullptr;
    if (!m_pMeshSkeleton)
        m_pMeshSkeleton = new (std::nothrow) CMeshAnimSkeleton();
    if (!m_pMeshSkeleton)
        return false;
    m_nMeshSkeletonMesh = m_nMesh;
    m_pSkeleton = m_pMeshSkeleton->Build(m_nMesh) ? m_pMeshSkeleton->Get() : nullptr;
    return m_pSkeleton != nullptr;
}

// Creates the set on first use; null if memory ran out. Once it exists, BuildRenderItem steps it
// with each item it builds.
CSpringChainSet* CMorvaInstance::GetSpringChains()
{
    if (!m_pSpringChains)
        m_pSpringChains = new (std::nothrow) CSpringChainSet();
    return m_pSpringChains;
}

// Sizes the flag array for the current mesh and gives the animation player its starting bounds. It
// can run again after a mesh change, but flags set earlier are lost.
int CMorvaInstance::Init()
{
    std::free(m_pSubMeshFlags);
    m_pSubMeshFlags = nullptr;
    m_nSubMeshFlagCount = 0;
    const int32_t n = m_nMesh >= 0 ? int32_t(MeshGetSubMeshCount(m_nMesh)) : 0;
    if (n > 0)
    {
        m_pSubMeshFlags = static_cast<uint8_t*>(std::calloc(size_t(n), 1));
        // The count stays 0 if the allocation failed, so the index checks in the flag setters also
        // protect against a null array.
        m_nSubMeshFlagCount = m_pSubMeshFlags ? n : 0;
    }
    // The player's bounds start from the mesh's sphere in model space.
    if (m_nMesh >= 0)
    {
        // The qualified names pick the player's model-space bounds, which are separate from the
        // instance's own world-space bounds.
        MeshGetBoundsCentre(m_nMesh, CAnimPlayerOwner::m_aBoundsCentre);
        CAnimPlayerOwner::m_fBoundsRadius = MeshGetBoundsRadius(m_nMesh);
    }
    GetAnimPlayer();
    // The mesh's own skeleton follows a new mesh.
    if (m_pMeshSkeleton && m_pSkeleton == m_pMeshSkeleton->Get() && m_nMeshSkeletonMesh != m_nMesh)
        UseMeshSkeleton();
    return 0;
}

// Creates the player on first use and names this instance as its owner on every call. Returns null
// when the allocation fails.
CAnimPlayer* CMorvaInstance::GetAnimPlayer()
{
    if (!m_pAnimPlayer)
        m_pAnimPlayer = new (std::nothrow) CAnimPlayer();
    if (m_pAnimPlayer)
        m_pAnimPlayer->SetOwner(this);
    return m_pAnimPlayer;
}

// Answers with the fixed pair true and 0.2, either of which the caller may decline with a null
// pointer. With bSkip the outputs are not written.
bool CMorvaInstance::GetOwnerParameter(bool* pFlag, float* pValue, bool bSkip)
{
    if (bSkip)
        return false;
    if (pFlag)
        *pFlag = true;
    if (pValue)
        *pValue = 0.2f;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] render item
// ---------------------------------------------------------------------------------------------------
bool CMorvaInstance::PosedBounds(SVec3* pCentre, float* pRadius)
{
    // Needs both a player and a skeleton. The outputs are written only on success, so callers can
    // fall back without clearing anything.
    if (!m_pAnimPlayer || !m_pSkeleton)
        return false;
    float c[3];
    float r = 0.0f;
    if (!m_pAnimPlayer->GetBounds(c, &r))
        return false;
    *pCentre = {c[0], c[1], c[2]};
    *pRadius = r;
    return true;
}

void CMorvaInstance::UpdateBounds()
{
    ++m_nBoundsUpdates;
    SVec3 c;
    float r = 0.0f;
    const int32_t nFrame = RenderFrame();
    // The frame is stamped only when posed bounds exist. Without them RefreshBounds can still fall
    // back to the mesh's sphere later in the same frame.
    if (m_nBoundsFrame == nFrame || !PosedBounds(&c, &r))
        return;
    m_nBoundsFrame = nFrame;
    m_vBoundsCentre = c;
    // A negative margin may shrink the sphere, but never below radius 0.
    m_fBoundsRadius = std::fmax(r + m_fBoundsMargin, 0.0f);
}

// Brings the world-space sphere up to date at most once a frame: from the pose if there is one,
// otherwise from the mesh's own sphere. A change of position after the first call shows in the
// next frame.
void CMorvaInstance::RefreshBounds(int32_t nFrame)
{
    if (m_nBoundsFrame == nFrame)
        return;
    m_nBoundsFrame = nFrame;
    SVec3 vPosed;
    float fPosed = 0.0f;
    if (PosedBounds(&vPosed, &fPosed))
    {
        m_vBoundsCentre = vPosed;
        m_fBoundsRadius = std::fmax(fPosed + m_fBoundsMargin, 0.0f);
        return;
    }
    // The mesh's sphere under the instance's placement, plus the margin.
    float vCentre[3];
    MeshGetBoundsCentre(m_nMesh, vCentre);
    float m[12];
    // The placement's position is a separate copy of m_vPosition and must be brought in line
    // before the matrix is taken.
    m_aPosition[0] = m_vPosition.x;
    m_aPosition[1] = m_vPosition.y;
    m_aPosition[2] = m_vPosition.z;
    GetWorldMatrix(m);
    const float c[3] = {m[0] * vCentre[0] + m[1] * vCentre[1] + m[2] * vCentre[2] + m[3],
                        m[4] * vCentre[0] + m[5] * vCentre[1] + m[6] * vCentre[2] + m[7],
                        m[8] * vCentre[0] + m[9] * vCentre[1] + m[10] * vCentre[2] + m[11]};
    // A sphere cannot stretch along one axis, so the largest absolute scale is used. Scale (1, -2,
    // 0.5), mesh radius 3 and margin 0.5 give 3 * 2 + 0.5 = 6.5.
    float fScale = 0.0f;
    for (int a = 0; a < 3; ++a)
        fScale = std::fmax(fScale, std::fabs(m_aScale[a]));
    m_vBoundsCentre = {c[0], c[1], c[2]};
    m_fBoundsRadius = MeshGetBoundsRadius(m_nMesh) * fScale + m_fBoundsMargin;
    if (m_fBoundsRadius < 0.0f)
        m_fBoundsRadius = 0.0f;
}

void CMorvaInstance::BuildRenderItem(int32_t nFrame)
{
    // The pose is placed by the owner's placement: bring it to the instance's position first.
    m_aPosition[0] = m_vPosition.x;
    m_aPosition[1] = m_vPosition.y;
    m_aPosition[2] = m_vPosition.z;
    // The pose comes before everything else, since the bounds below are taken from it.
    if (m_pAnimPlayer && m_pSkeleton)
        m_pAnimPlayer->UpdateFrame(uint32_t(nFrame));
    // Stamped before the allocation, so a failed build also carries this frame's number. Callers
    // therefore test m_pRenderItem as well as the stamp.
    m_nBuildFrame = nFrame;
    MorvaEngine::CMixedAllocator* pArena = m_pItemAllocator ? m_pItemAllocator : MorvaEngine::GetFrameArena();
    void* pMemory = pArena ? pArena->AllocRaw(sizeof(RenderRecord), alignof(RenderRecord), 0, nullptr) : nullptr;
    if (!pMemory)
    {
        m_pRenderItem = nullptr;
        LogPrintf("Render instance %d: no room for its render item", m_nId);
        return;
    }
    // The item lives in arena memory and is not deleted here, so the pointer is good only as long
    // as the arena keeps that memory. The per-frame stamp makes the next frame build a new one.
    RenderRecord* pItem = new (pMemory) RenderRecord();
    pItem->m_nInstanceId = m_nId;
    // Keeps the table slot and drops the high bits: id 0x05000012 becomes 0x12. An id of -1 stays
    // -1 instead of turning into slot 0xFFFFFF.
    pItem->m_nInstanceHandle = m_nId == -1 ? -1 : int32_t(uint32_t(m_nId) & INSTANCE_SLOT_MASK);
    pItem->m_nMesh = m_nMesh;
    pItem->m_pArena = pArena;
    pItem->m_vPosition[0] = m_vPosition.x;
    pItem->m_vPosition[1] = m_vPosition.y;
    pItem->m_vPosition[2] = m_vPosition.z;
    pItem->m_vPosition[3] = 1.0f;
    pItem->m_nCpuMesh = MeshGetCpuMesh(m_nMesh);
    // The item refers to the skin matrices without copying them, so a later SetBoneMatrix changes
    // what this item draws.
    pItem->m_pBoneMatrices = m_pSkinMatrices;
    pItem->m_nBoneMatrixCount = m_pSkinMatrices ? m_nMatrixCount : 0;
    if (!m_pSkinMatrices)
        PlaceRigidBones(pItem, pArena);
    if (!(m_nStateBits & kStateBuildingVisible))
        RefreshBounds(nFrame);
    pItem->m_vSphereCentre[0] = m_vBoundsCentre.x;
    pItem->m_vSphereCentre[1] = m_vBoundsCentre.y;
    pItem->m_vSphereCentre[2] = m_vBoundsCentre.z;
    pItem->m_vSphereCentre[3] = 1.0f;
    pItem->m_fSphereRadius = m_fBoundsRadius;
    // The view test takes a box, so the sphere is passed as the cube around it.
    const float vHalf[3] = {m_fBoundsRadius, m_fBoundsRadius, m_fBoundsRadius};
    m_nViewMask = GetSceneGpu()->GetBoxViewMask(pItem->m_vSphereCentre, vHalf);
    // The member keeps the unfiltered mask and the item gets the one with switched-off light views
    // removed. ComputeViewMask starts from the member.
    pItem->m_nViewMask = ApplyLightMask(m_nViewMask);
    m_pRenderItem = pItem;
    // The chains follow the animated bones with the frame's time step.
    if (m_pSpringChains)
        m_pSpringChains->Step(g_pRasterizer ? g_pRasterizer->m_fFrameTime : 0.0f, false);
}

void CMorvaInstance::PlaceRigidBones(RenderRecord* pItem, MorvaEngine::CMixedAllocator* pArena)
{
    // Without a posed skeleton every bone stands at rest, where the bind pose puts it: its skinning matrix
    // is the instance's placement (placement x bind x inverse bind), so the mesh is drawn where the
    // instance stands rather than at the world's origin.
    const int32_t nBones = std::max<int32_t>(1, MeshGetBoneCount(m_nMesh));
    // Twelve floats per bone: three bones take 144 bytes. If the arena is full, the item keeps its
    // null matrix pointer and count 0.
    void* pMemory = pArena->AllocRaw(size_t(nBones) * 12 * sizeof(float), alignof(float), 0, nullptr);
    if (!pMemory)
        return;
    auto* pMatrices = static_cast<float*>(pMemory);
    GetWorldMatrix(pMatrices);
    // Matrix 0 was written by GetWorldMatrix, so the copies start at 1.
    for (int32_t i = 1; i < nBones; ++i)
        std::memcpy(pMatrices + size_t(i) * 12, pMatrices, 12 * sizeof(float));
    pItem->m_pBoneMatrices = pMatrices;
    pItem->m_nBoneMatrixCount = nBones;
}

// Builds the item at most once a frame and submits it at most once a frame, so several callers may
// ask for either. Submitting alone also builds when no current item exists.
void CMorvaInstance::Update(uint32_t nFlags)
{
    if (m_nMesh == -1 || !(nFlags & (e_UpdateBuildItem | e_UpdateSubmit)))
        return;
    const int32_t nFrame = RenderFrame();
    if (m_nBuildFrame != nFrame || !m_pRenderItem)
        BuildRenderItem(nFrame);
    // A fade of 1 is fully faded out, so nothing is submitted.
    if ((nFlags & e_UpdateSubmit) && m_pRenderItem && m_fFade < 1.0f && m_nDrawFrame != nFrame)
    {
        m_nDrawFrame = nFrame;
        // The flags go along only when there is one for every sub-mesh. After a change to a mesh
        // with more sub-meshes, and before Init, the array would be too short.
        const uint8_t* pFlags = m_nSubMeshFlagCount >= int32_t(MeshGetSubMeshCount(m_nMesh)) ? m_pSubMeshFlags : nullptr;
        MeshSubmitDraw(m_nMesh, m_pRenderItem, uint32_t(m_nDrawListArg), pFlags);
    }
}

namespace
{
// Submits the instance an extra time under a given transparency type, with an item of its own. The
// type stays on the item only during the submission, while the extra value remains.
void RefreshWithType(CMorvaInstance& instance, int32_t nTransparencyType, const SInstanceSemanticFloat* pExtra)
{
    // No frame has the number -1, so this forces Update to build a new item even if one exists for
    // this frame.
    instance.m_nBuildFrame = -1;
    instance.Update(CMorvaInstance::e_UpdateBuildItem);
    RenderRecord* pItem = instance.GetRenderItem();
    // Update returns early for an instance without a mesh, which leaves the stamp at -1 and
    // perhaps an old item in place; the second test catches that.
    if (!pItem || instance.m_nBuildFrame != RenderFrame())
        return;
    // The item is this submission's own (rebuilt above): a further value stays on it for its draw.
    if (pExtra && !SetSemanticValue(pExtra->nId, pItem, &pExtra->fValue))
        return;
    // The type goes on the item's own list, which the routing reads first, and comes off again once the
    // mesh is submitted: a node already there gets its value back, a node put in front is taken off.
    const int32_t nKey = EngineSemantic(e_EngineTransparencyType);
    // Taken after the extra value was added, so putting this head back removes the type but not
    // that value.
    SemanticValue* const pHead = pItem->m_pSemantics;
    float fBefore = 0.0f;
    const void* pOwn = FindSemanticInList(pHead, nKey);
    if (pOwn)
        std::memcpy(&fBefore, pOwn, sizeof(fBefore));
    const float fType = float(nTransparencyType);
    if (!SetSemanticValue(nKey, pItem, &fType))
        return;
    // -2 matches no frame, so Update submits even if the instance was already drawn. Restoring the
    // old stamp keeps this extra submission from counting as the frame's normal one.
    const int32_t nDrawFrame = instance.m_nDrawFrame;
    instance.m_nDrawFrame = -2;
    instance.Update(CMorvaInstance::e_UpdateSubmit);
    instance.m_nDrawFrame = nDrawFrame;
    if (pOwn)
        SetSemanticValue(nKey, pItem, &fBefore);
    else
        pItem->m_pSemantics = pHead;
}
} // namespace

void RefreshInstanceSemantic(CMorvaInstance& instance, int32_t nTransparencyType)
{
    RefreshWithType(instance, nTransparencyType, nullptr);
}

void RefreshInstanceSemantic(CMorvaInstance& instance, int32_t nTransparencyType, const SInstanceSemanticFloat& extra)
{
    RefreshWithType(instance, nTransparencyType, &extra);
}

// Switches one light view on or off for this instance; views outside the light range are ignored.
// Switching off also reaches an item built this frame, while switching on takes effect with the
// next build, which recomputes the mask.
void CMorvaInstance::SetLightMaskBit(int32_t nView, bool bOn)
{
    if (nView < kFirstLightView || nView > kLastLightView)
        return;
    const uint32_t nBit = 1u << nView;
    m_nLightMask = bOn ? (m_nLightMask | nBit) : (m_nLightMask & ~nBit);
    // A render item already built this frame follows at once.
    if (m_pRenderItem && m_nBuildFrame == RenderFrame() && !bOn)
        m_pRenderItem->m_nViewMask &= ~nBit;
}

// Tests the mask from the last build against the floor zone and the current sphere, and builds a
// new item only if a view remains. The returned mask does not include the light views switched off
// by SetLightMaskBit; those are filtered in the item.
uint32_t CMorvaInstance::ComputeViewMask()
{
    const uint32_t nZone = g_pRasterizer ? g_pRasterizer->GetZoneViewMask(m_nFloorZone) : RASTERIZER_ALL_VIEWS;
    uint32_t nMask = m_nViewMask & nZone;
    if (!nMask || m_nMesh == -1)
        return 0;
    const int32_t nFrame = RenderFrame();
    RefreshBounds(nFrame);
    nMask &= g_pRasterizer ? g_pRasterizer->GetSphereViewMask(m_vBoundsCentre, m_fBoundsRadius) : RASTERIZER_ALL_VIEWS;
    if (nMask)
    {
        m_nStateBits |= kStateBuildingVisible;
        BuildRenderItem(nFrame);
        m_nStateBits &= ~kStateBuildingVisible;
        // The build computed its mask from the box alone, so the zone and sphere results are
        // applied to it here.
        if (m_pRenderItem)
            m_pRenderItem->m_nViewMask &= nMask;
    }
    return nMask;
}

// Tells the caller whether the instance still needs drawing this frame, building its item if
// necessary. It does not set the draw stamp, so it goes on answering true until Update submits.
bool CMorvaInstance::RequestDraw()
{
    if (m_nMesh == -1 || (m_nFlags & kDisabledFlag))
        return false;
    if (MeshGetBoneCount(m_nMesh) < 1)
        return false;
    const int32_t nFrame = RenderFrame();
    if (m_nBuildFrame != nFrame || !m_pRenderItem)
        Update(e_UpdateBuildItem);
    if (m_nDrawFrame == nFrame)
        return false;
    if (g_pRasterizer)
        g_pRasterizer->CountStatistic(RASTERIZER_STAT_DRAW_REQUESTS);
    return true;
}

// Decides whether this instance takes part in the current query, and claims it by storing the
// query's stamp. A second visit under the same stamp returns false, so the instance is tested
// once.
bool CMorvaInstance::BeginQuery(const SVec3& vPoint)
{
    (void)vPoint;
    if (m_nSector == -1 || (m_nFlags & e_InstanceFlag_NoCollision) || m_nMesh == -1)
        return false;
    const int32_t nCpuMesh = MeshGetCpuMesh(m_nMesh);
    if (nCpuMesh < 0 || CpuMeshGetNodeCount(nCpuMesh) == 0)
        return false;
    const int32_t nFrame = RenderFrame();
    // The segment test runs against the render item, so a current one is built here. The build can
    // fail, which is why SegmentQuery checks the pointer again.
    if (m_nBuildFrame != nFrame || !m_pRenderItem)
        BuildRenderItem(nFrame);
    const uint32_t nStamp = GetInstanceQueryStamp();
    if (m_nQueryStamp == nStamp)
        return false;
    m_nQueryStamp = nStamp;
    return true;
}

// Finds the nearest hit on the segment and stores it in the shared WorldQueryResult if it beats
// what is there. fScale turns the hit's fraction along the segment into the distance that is
// recorded.
void CMorvaInstance::SegmentQuery(const SVec3& vStart, const SVec3& vEnd, uint32_t nIdArg, float fScale)
{
    if (!BeginQuery(vStart) || !m_pRenderItem)
        return;
    const float S[3] = {vStart.x, vStart.y, vStart.z};
    const float E[3] = {vEnd.x, vEnd.y, vEnd.z};
    HitList list;
    list.m_pOwner = m_pRenderItem;
    list.m_nCapacity = 1; // the nearest hit only
    HitList* pList = &list;
    SHitAllocator allocator;
    allocator.m_pArena = m_pItemAllocator;
    if (CollideSegmentWithRecord(S, E, m_pRenderItem, &pList, &allocator, true, false) <= 0 || !list.m_pFirst)
        return;
    const HitEntry& hit = *list.m_pFirst;
    const float fDistance = hit.m_fT * fScale;
    SWorldQueryResult& r = WorldQueryResult;
    // A hit recorded earlier wins when it is as near or nearer, except that a distance of exactly
    // 0 replaces it regardless.
    if (r.m_nHitState >= e_WorldHit_Polygon && fDistance >= r.m_fHitDistance && fDistance != 0.0f)
        return;
    r.m_nHitState = e_WorldHit_Instance;
    r.m_fHitDistance = fDistance;
    // The low 16 bits carry the instance's slot; the filter mask above them is dropped.
    r.m_nHitInstance = int32_t(nIdArg & 0xFFFFu);
    r.m_nHitPart = hit.m_nNode;
    // At distance 0 the plane already in the record is left alone. A hit without a node has no
    // plane to give and stores zeros.
    if (fDistance != 0.0f)
        for (int i = 0; i < 4; ++i)
            r.m_vHitPlane[i] = hit.m_nNode == -1 ? 0.0f : hit.m_vPlane[i];
}

void CMorvaInstance::CollideSegment(const SVec3& vStart, const SVec3& vEnd, uint32_t nIdArg)
{
    SegmentQuery(vStart, vEnd, nIdArg, 1.0f);
}

void CMorvaInstance::CollideRay(const SVec3& vOrigin, const SVec3& vDirection, uint32_t nIdArg)
{
    // The ray becomes a very long segment, and the recorded distance is the fraction along it:
    // with a unit direction, a hit 500 away is stored as 0.0005.
    SegmentQuery(vOrigin, vOrigin + vDirection * 1000000.0f, nIdArg, 1.0f);
}

void CMorvaInstance::FindGround(const SVec3& vPoint, uint32_t nIdArg)
{
    // Here the scale equals the segment's length, so the result is in world units: ground 250
    // below is hit at 0.00025 and recorded as 250.
    SegmentQuery(vPoint, SVec3(vPoint.x, vPoint.y - 1000000.0f, vPoint.z), nIdArg, 1000000.0f);
}

// Returns room for nCount records, aligned to a multiple of the stride, or null on bad sizes or a
// full arena. One block serves the whole frame: a later call that fits gets the same memory again,
// so its contents are shared between callers.
void* CMorvaInstance::AllocFrameData(int32_t nCount, int32_t nStride)
{
    if (nStride < 1 || nCount < 0)
        return nullptr;
    const int32_t nFrame = RenderFrame();
    // The extra record leaves space for the alignment below, and 64-bit arithmetic keeps the
    // product from overflowing: 10 records of 48 bytes ask for 528.
    const int64_t nWanted = int64_t(nStride) * (int64_t(nCount) + 1);
    if (m_nFrameDataFrame != nFrame || !m_pFrameData || nWanted > m_nFrameDataCapacity)
    {
        MorvaEngine::CMixedAllocator* pArena = m_pItemAllocator ? m_pItemAllocator : MorvaEngine::GetFrameArena();
        if (!pArena || nWanted > INT32_MAX - kFrameDataHeader)
            return nullptr;
        uint8_t* p = static_cast<uint8_t*>(pArena->AllocRaw(uint64_t(kFrameDataHeader + nWanted), 16, 0, nullptr));
        if (!p)
        {
            LogPrintf("Render instance %d: no room for %d frame records of %d bytes", m_nId, nCount, nStride);
            return nullptr;
        }
        // The block header keeps count and stride.
        std::memcpy(p, &nCount, sizeof(nCount));
        std::memcpy(p + sizeof(nCount), &nStride, sizeof(nStride));
        m_pFrameData = p;
        m_nFrameDataFrame = nFrame;
        m_nFrameDataCapacity = int32_t(nWanted);
    }
    const uintptr_t nStart = reinterpret_cast<uintptr_t>(m_pFrameData + kFrameDataHeader);
    // Rounds up by division because the stride need not be a power of two. For stride 48, a start
    // of 1000 becomes 21 * 48 = 1008; the shift is always less than one record.
    const uintptr_t nAligned = (nStart + uintptr_t(nStride) - 1) / uintptr_t(nStride) * uintptr_t(nStride);
    return reinterpret_cast<void*>(nAligned);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] sub-mesh flags and bones
// ---------------------------------------------------------------------------------------------------
void CMorvaInstance::SetSubMeshFlag(float fMaterialId, int nBit, bool bOn)
{
    // Each sub-mesh has one byte of flags, so only bits 0 to 7 exist.
    if (nBit < 0 || nBit > 7)
        return;
    const int32_t nKey = EngineSemantic(e_EngineMatIdFromMatFile);
    for (int32_t s = 0; s < m_nSubMeshFlagCount; ++s)
    {
        const void* p = GetMaterialListSemanticValue(nKey, MeshGetSubMeshMaterial(m_nMesh, s));
        if (!p)
            continue;
        float f;
        std::memcpy(&f, p, sizeof(f));
        // The ids are compared exactly, so the caller must pass the same float value the material
        // holds. Every sub-mesh with that id is changed, not just the first.
        if (f == fMaterialId)
            SetSubMeshFlagAt(s, nBit, bOn);
    }
}

void CMorvaInstance::SetSubMeshFlagAt(int32_t nSubMesh, int nBit, bool bOn)
{
    if (nSubMesh < 0 || nSubMesh >= m_nSubMeshFlagCount || nBit < 0 || nBit > 7)
        return;
    if (bOn)
        m_pSubMeshFlags[nSubMesh] = uint8_t(m_pSubMeshFlags[nSubMesh] | (1u << nBit));
    else
        m_pSubMeshFlags[nSubMesh] = uint8_t(m_pSubMeshFlags[nSubMesh] & ~(1u << nBit));
}

void CMorvaInstance::ClearSubMeshFlags()
{
    if (m_pSubMeshFlags)
        std::memset(m_pSubMeshFlags, 0, size_t(m_nSubMeshFlagCount));
}

namespace
{
// out = a after b (a x b in the column convention of the 3 x 4 matrices); out may not alias.
void Compose(float* pOut, const float* a, const float* b)
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 4; ++c)
            pOut[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c];
        // Both matrices have an implied last row of 0 0 0 1, so only the translation column picks
        // up a's own translation: moving by 2 and then by 1 gives 3.
        pOut[r * 4 + 3] += a[r * 4 + 3];
    }
}
// General affine inverse; false for a singular matrix.
bool Invert(float* pOut, const float* m)
{
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    // The determinant shrinks with the cube of a uniform scale: a scale of 1e-7 gives 1e-21 and is
    // treated as singular.
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (std::fabs(det) < 1e-20f)
        return false;
    const float k = 1.0f / det;
    const float r[9] = {(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k,
                        (f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k,
                        (d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k};
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
            pOut[row * 4 + col] = r[row * 3 + col];
        // The inverse translation is the old one sent through the inverted 3 x 3 part and negated:
        // scale 2 with offset 6 inverts to scale 0.5 with offset -3.
        pOut[row * 4 + 3] = -(r[row * 3] * m[3] + r[row * 3 + 1] * m[7] + r[row * 3 + 2] * m[11]);
    }
    return true;
}
} // namespace

// Computes the skinning matrix from the bone's current world matrix, so it also works when no skin
// matrix array exists. The index must lie within both the pose and the mesh's bind data; otherwise
// nothing is written.
bool CMorvaInstance::GetBoneSkinMatrix(float* pOut12, int32_t nBone) const
{
    const float* pInverseBind = MeshGetInverseBindPose(m_nMesh);
    if (!pOut12 || !m_pBoneMatrices || !pInverseBind || nBone < 0 || nBone >= m_nMatrixCount ||
        nBone >= MeshGetBoneCount(m_nMesh))
        return false;
    Compose(pOut12, m_pBoneMatrices + size_t(nBone) * 12, pInverseBind + size_t(nBone) * 12);
    return true;
}

// Places one bone and carries everything below it along, so the subtree keeps its shape. A bone
// whose current matrix cannot be inverted is left as it is.
void CMorvaInstance::SetBoneMatrix(int32_t nBone, const float* pMatrix12)
{
    if (!pMatrix12 || !m_pBoneMatrices || nBone < 0 || nBone >= m_nMatrixCount)
        return;
    float aInverse[12], aDelta[12];
    if (!Invert(aInverse, m_pBoneMatrices + size_t(nBone) * 12))
        return;
    // The delta satisfies delta x old = new. It is computed before the loop, since the loop
    // overwrites the bone's old matrix.
    Compose(aDelta, pMatrix12, aInverse);
    const int32_t nHierarchy = MeshGetHierarchy(m_nMesh);
    const int32_t nNodes = nHierarchy >= 0 ? HierarchyGetNodeCount(nHierarchy) : 0;
    // The bone and every node whose parent chain reaches it (walked per node: nothing is allocated, as a
    // broken piece's bone is set every frame).
    const auto reachesBone = [&](int32_t n) {
        int32_t k = n;
        // The step limit ends the walk even if the parent links form a loop.
        for (int32_t nSteps = 0; k >= 0 && k != nBone && nSteps <= nNodes; ++nSteps)
            k = HierarchyGetParent(nHierarchy, k);
        return k == nBone;
    };
    const float* pInverseBind = MeshGetInverseBindPose(m_nMesh);
    const int32_t nBindCount = MeshGetBoneCount(m_nMesh);
    for (int32_t n = 0; n < m_nMatrixCount; ++n)
    {
        // Matrices beyond the hierarchy's nodes have no parent chain to walk, so such a matrix
        // moves only when it is the bone itself.
        if (n != nBone && (n >= nNodes || !reachesBone(n)))
            continue;
        float* pCurrent = m_pBoneMatrices + size_t(n) * 12;
        float aMoved[12];
        // Composed into a temporary because the output of Compose may not be one of its inputs.
        Compose(aMoved, aDelta, pCurrent);
        std::memcpy(pCurrent, aMoved, sizeof(aMoved));
        // The skin matrices derive from the bone matrices and must follow at once, or the mesh
        // would be drawn in the old pose.
        if (m_pSkinMatrices && pInverseBind && n < nBindCount)
            Compose(m_pSkinMatrices + size_t(n) * 12, pCurrent, pInverseBind + size_t(n) * 12);
    }
}

// Returns the node index in the mesh's hierarchy, the same numbering SetBoneMatrix uses, or -1 if
// the name, the mesh or the hierarchy is missing.
int32_t CMorvaInstance::FindBone(const char* szName) const
{
    if (!szName || m_nMesh == -1)
        return -1;
    const int nName = NameToId(szName);
    const int32_t nHierarchy = MeshGetHierarchy(m_nMesh);
    if (nName < 0 || nHierarchy < 0)
        return -1;
    return HierarchyFindNode(nHierarchy, nName);
}
