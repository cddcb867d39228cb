// Skinned instance: construction, reset, transfer, destruction, the shared skin record's release and
// the process-wide node pool; the rest-pose skeleton update.
#include "engine/scene/instance/InstancePolygonal.h"

#include "engine/scene/world/Rasterizer.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] skin record
// ---------------------------------------------------------------------------------------------

void DestroySkinData(SSkinData* pSkin)
{
    if (!pSkin)
        return;
    // The animation table may belong to another record, so it is freed only when this record owns
    // it; its owner frees it otherwise.
    if (!pSkin->m_bAnimsBorrowed)
        delete[] pSkin->m_pAnims;
    delete[] pSkin->m_pVertices;
    delete[] pSkin->m_pPolygonBlock;
    delete[] pSkin->m_pScriptVolumeBones;
    delete[] pSkin->m_pHullGroupBones;
    delete[] pSkin->m_pCollisionBones;
    if (pSkin->m_pBones)
    {
        // The bones' hull polygons need no delete here: they point into the polygon block, which
        // this record has freed as one array above.
        for (int32_t i = 0; i < pSkin->m_nBoneCount; ++i)
        {
            SSkinBone& bone = pSkin->m_pBones[i];
            // One flag covers all four arrays: the three key directories and the key data they
            // index are either all owned by this bone or all borrowed.
            if (!bone.m_bTracksBorrowed)
            {
                delete[] bone.m_pPositionKeys;
                delete[] bone.m_pRotationKeys;
                delete[] bone.m_pAttachmentKeys;
                delete[] bone.m_pKeyData;
            }
            // Outside the borrowed test on purpose: the buffer belongs to the bone even when its
            // tracks do not.
            delete[] bone.m_pBuffer;
        }
        delete[] pSkin->m_pBones;
    }
    delete pSkin;
}

void ReleaseSkinData(SSkinData* pSkin)
{
    if (!pSkin)
        return;
    // The count drops before the test, so with two holders the first release leaves 1 and keeps
    // the record, and the second reaches 0 and destroys it. A record that nobody ever took (count
    // 0) goes to -1 and is destroyed as well.
    if (--pSkin->m_nRefCount <= 0)
        DestroySkinData(pSkin);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] node pool
// ---------------------------------------------------------------------------------------------

namespace
{
// Main thread only, like every instance operation.
SPooledNode* g_pFreeNodes = nullptr;
// Nodes waiting in the free list, not nodes in use: it falls when one is reused and rises when one
// comes back.
int32_t g_nFreeNodes = 0;
}

// Pops the front of the free list and allocates only when the list is empty. Either way the caller
// gets an unlinked node with value 0, since returned nodes were cleared and new ones start that
// way.
SPooledNode* AcquirePooledNode()
{
    SPooledNode* pNode = g_pFreeNodes;
    if (pNode)
    {
        g_pFreeNodes = pNode->m_pNext;
        --g_nFreeNodes;
        pNode->m_pNext = nullptr;
        return pNode;
    }
    return new SPooledNode;
}

// Relinks the node through m_pNext, so a caller walking its own list must read the next pointer
// before handing the node over. A node must be returned once only; a second return would link the
// list into a loop.
void ReturnPooledNode(SPooledNode* pNode)
{
    if (!pNode)
        return;
    pNode->m_nValue = 0;
    pNode->m_pNext = g_pFreeNodes;
    g_pFreeNodes = pNode;
    ++g_nFreeNodes;
}

int32_t GetPooledNodeFreeCount() { return g_nFreeNodes; }

// ---------------------------------------------------------------------------------------------
// [SECTION] lifecycle
// ---------------------------------------------------------------------------------------------

CInstance_Polygonal::CInstance_Polygonal()
{
    // Only the kind bits are replaced; the other flags set by the base constructor stay.
    m_nFlags = (m_nFlags & ~static_cast<uint32_t>(e_InstanceKind_Mask)) | e_InstanceKind_Skinned;
    // Both calls are virtual, but inside this constructor they run this class's versions, so a
    // derived class's overrides take no part here.
    Reset();
    StopAnimation();
}

CInstance_Polygonal::~CInstance_Polygonal()
{
    delete[] m_pMaterialOverrides;
    delete[] m_pVolumeScriptIds;
    ReleaseSkinData(m_pSkin);
    delete m_pPathMover;
    delete m_pBlending;
    delete[] m_pEffects;
    delete m_pAttachment;
    delete m_pDriver;
    while (SPooledNode* pNode = m_pPooledNodes)
    {
        // The head moves on first because ReturnPooledNode overwrites the node's link.
        m_pPooledNodes = pNode->m_pNext;
        ReturnPooledNode(pNode);
    }
}

void CInstance_Polygonal::Reset()
{
    Init();
    // The effect records themselves are kept and only go idle; the pointer test covers an instance
    // without any.
    for (int32_t i = 0; m_pEffects && i < m_nEffectCount; ++i)
        m_pEffects[i].m_nState = 0;
    m_nPoseCaching = -1;
    m_fFade = 0.0f;
    m_pCachedPose = nullptr;
    m_nCachedPoseTag = 0;
    m_pBlending = nullptr;  // never attached by this system; forgotten, not destroyed
    m_nLightOverride = -1;
    m_nExtraZone = -1;
    m_pLightRecord = nullptr;
    m_bAllGroups = 1;
    m_nReserved = 0;
}

void CInstance_Polygonal::StopAnimation()
{
    SetAnimSpeed(0.0f);
    m_nAnim = 0;
    m_aQueuedAnim[0] = m_aQueuedAnim[1] = m_aQueuedAnim[2] = -1;
    m_nLoopsItself = -1;
    m_bSpeedRamp = 0;
    m_bCustomFlag = 0;
    m_aCustomState[0] = m_aCustomState[1] = m_aCustomState[2] = m_aCustomState[3] = 0;
    m_nColour = 0xFFFFFFFFu;
}

int32_t CInstance_Polygonal::GetGuideLine(uint32_t /*nMask*/, float (*/*pOut*/)[3], int32_t /*n*/) const
{
    return 0;
}

void CInstance_Polygonal::TransferTo(CInstance_Polygonal* pOther)
{
    if (!pOther || pOther == this)
        return;
    // The target's own owned parts would be lost by the copy: free them first.
    delete[] pOther->m_pMaterialOverrides;
    delete[] pOther->m_pVolumeScriptIds;
    // Example of a skin held by both: the count is 2, the target's reference is dropped to 1, and
    // the copy below leaves pOther as the one holder. With different skins the target's is
    // released normally, which may destroy it.
    if (pOther->m_pSkin != m_pSkin)
        ReleaseSkinData(pOther->m_pSkin);
    else if (pOther->m_pSkin)
        --pOther->m_pSkin->m_nRefCount;  // both held it: the moved reference replaces the target's
    delete pOther->m_pPathMover;
    // When both point to the same list it must survive, because the copy below hands that very
    // pointer to pOther.
    if (pOther->m_pBlending != m_pBlending)
        delete pOther->m_pBlending;
    delete[] pOther->m_pEffects;
    delete pOther->m_pAttachment;
    delete pOther->m_pDriver;
    while (SPooledNode* pNode = pOther->m_pPooledNodes)
    {
        pOther->m_pPooledNodes = pNode->m_pNext;
        ReturnPooledNode(pNode);
    }

    *pOther = *this;

    // After the member-wise copy both instances point to the same parts. Clearing them here leaves
    // pOther as sole owner; the skin's count is unchanged because its reference moved rather than
    // being duplicated.
    m_pMaterialOverrides = nullptr;
    m_pPathMover = nullptr;
    m_pEffects = nullptr;
    m_nEffectCount = 0;
    m_pSkin = nullptr;
    m_pVolumeScriptIds = nullptr;
    m_pAttachment = nullptr;
    m_pPooledNodes = nullptr;
    m_pDriver = nullptr;
    // The blend list moves too: two owners would destroy it twice.
    m_pBlending = nullptr;
}

void CInstance_Polygonal::SetSkin(SSkinData* pSkin)
{
    // Setting the skin already held must not touch the count, as the instance keeps just one
    // reference.
    if (pSkin == m_pSkin)
        return;
    if (pSkin)
        ++pSkin->m_nRefCount;
    ReleaseSkinData(m_pSkin);
    m_pSkin = pSkin;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] skeleton
// ---------------------------------------------------------------------------------------------

void CInstance_Polygonal::UpdateSkeleton(uint32_t)
{
    ++m_nSkeletonUpdates;
    if (!g_pRasterizer)
        return;
    // Stamped with the frame so that EnsureSkeleton can skip a second evaluation in the same
    // frame.
    m_nSkeletonFrame = static_cast<uint32_t>(g_pRasterizer->m_nFrameCounter);
    const int32_t nBones = m_pSkin ? m_pSkin->m_nBoneCount : 0;
    // One run of consecutive matrices, bone 1 first; -1 tells the readers that there is none, as
    // for an instance without a skin.
    m_nFirstMatrix = nBones > 0 ? g_pRasterizer->AllocMatrices(nBones) : -1;
    float world[12];
    // Rows 0 to 2 are the local axes, each scaled by its own factor, and the position follows as
    // the last three floats. With identity orientation, scale (2, 1, 1) and position (5, 0, 0),
    // local (1, 0, 0) becomes (7, 0, 0).
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c)
            world[3 * axis + c] = m_mOrientation[3 * axis + c] * m_vScale[axis];
    world[9] = m_vPosition.x;
    world[10] = m_vPosition.y;
    world[11] = m_vPosition.z;
    for (int32_t n = 0; m_nFirstMatrix >= 0 && n < nBones; ++n)
        if (float* pMatrix = g_pRasterizer->GetMatrix(m_nFirstMatrix + n))
            for (int i = 0; i < 12; ++i)
                pMatrix[i] = world[i];
    // Runs after the rest pose has been written, and only when there are matrices to fill.
    if (m_pDriver && m_nFirstMatrix >= 0)
        m_pDriver->Evaluate(m_nAnim, m_fAnimTime);
    // The fallback for an instance without a skin or a valid root bone.
    m_vReferencePoint = m_vPosition;
    if (const SSkinBone* pRoot = m_pSkin ? m_pSkin->GetBone(m_pSkin->m_nRootBone) : nullptr)
    {
        // Uses the root's rest position, even when a driver has just run. For rest (0, 1, 0),
        // uniform scale 2, identity orientation and position (5, 0, 0) the result is (5, 2, 0).
        const float* p = pRoot->m_vRestPosition;
        for (int c = 0; c < 3; ++c)
            m_vReferencePoint[c] = p[0] * world[c] + p[1] * world[3 + c] + p[2] * world[6 + c] + world[9 + c];
    }
}

void CInstance_Polygonal::EnsureSkeleton()
{
    const uint32_t nFrame = g_pRasterizer ? static_cast<uint32_t>(g_pRasterizer->m_nFrameCounter) : 0u;
    // The second test also catches a current frame stamp without matrices, so an instance without
    // bones is evaluated again on each call.
    if (m_nSkeletonFrame != nFrame || m_nFirstMatrix < 0)
        UpdateSkeleton(1);
}

const float* CInstance_Polygonal::GetBoneMatrix(int32_t nBone)
{
    if (!m_pSkin || !m_pSkin->GetBone(nBone) || !g_pRasterizer)
        return nullptr;
    EnsureSkeleton();
    if (m_nFirstMatrix < 0)
        return nullptr;
    // Bones count from 1 and matrices from 0, so bone 1 reads the first matrix of the run.
    return g_pRasterizer->GetMatrix(m_nFirstMatrix + nBone - 1);
}

// Reads the point stored by the last skeleton evaluation and does not refresh it, so a later
// change of m_vPosition shows only after the next one.
float CInstance_Polygonal::GetPosition(SVec3* pOut) const
{
    if (pOut)
        *pOut = m_vReferencePoint;
    return m_vReferencePoint.z;
}
