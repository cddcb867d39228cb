/*
 * Copies a mesh's node names, parents, rest pose and inverse bind matrices into arrays laid out
 * for animation players, then points one SAnimSkeleton at them. Build starts with Clear and sets
 * the node count and pointers only after the arrays are filled, so a failed build reads as empty
 * through Get. The pointers hold until the next Build or Clear.
 */
#include "engine/scene/anim/MeshSkeleton.h"

#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/mesh/MeshTable.h"

#include <cstring>

// Build copies one type onto the other with memcpy.
static_assert(sizeof(MeshBoneRestPose) == sizeof(BoneTransform), "the rest pose and the pose share a layout");

void CMeshAnimSkeleton::Clear()
{
    m_Skeleton = SAnimSkeleton{};
    m_aNameIds.clear();
    m_aParents.clear();
    m_aRest.clear();
    m_aInverseBind.clear();
}

bool CMeshAnimSkeleton::Build(int32_t nMesh)
{
    Clear();
    const int32_t nHierarchy = nMesh >= 0 ? MeshGetHierarchy(nMesh) : -1;
    const int32_t nNodes = nHierarchy >= 0 ? HierarchyGetNodeCount(nHierarchy) : 0;
    if (nNodes <= 0 || nNodes > kAnimMaxNodes || MeshGetBoneCount(nMesh) < nNodes)
        return false;
    const MeshBoneRestPose* pRest = MeshGetRestPose(nMesh);
    const MeshRecord* pRecord = MeshGetRecord(nMesh);
    const float* pInverseBind = MeshGetInverseBindPose(nMesh);
    m_aNameIds.resize(size_t(nNodes));
    m_aParents.resize(size_t(nNodes));
    m_aRest.assign(size_t(nNodes), kBoneIdentity);
    m_aInverseBind.assign(size_t(nNodes) * 12, 0.0f);
    // A missing or short rest pose leaves every node at kBoneIdentity rather than mixing sources.
    const bool bRest = pRest && pRecord && pRecord->m_aRestPose.size() >= size_t(nNodes);
    for (int32_t n = 0; n < nNodes; ++n)
    {
        m_aNameIds[size_t(n)] = HierarchyGetNodeNameId(nHierarchy, n);
        m_aParents[size_t(n)] = HierarchyGetParent(nHierarchy, n);
        if (bRest)
            std::memcpy(&m_aRest[size_t(n)], &pRest[n], sizeof(BoneTransform));
        // The mesh keeps rows (axis components, translation last); the players read axes, then translation.
        float* pOut = &m_aInverseBind[size_t(n) * 12];
        if (!pInverseBind)
        {
            pOut[0] = pOut[4] = pOut[8] = 1.0f;
            continue;
        }
        const float* m = pInverseBind + size_t(n) * 12;
        // Turns three rows of four into four vectors of three: the y translation at m[7] goes to
        // pOut[10].
        for (int a = 0; a < 4; ++a)
            for (int r = 0; r < 3; ++r)
                pOut[a * 3 + r] = m[r * 4 + a];
    }
    m_Skeleton.m_nNodeCount = nNodes;
    m_Skeleton.m_pNameIds = m_aNameIds.data();
    m_Skeleton.m_pParents = m_aParents.data();
    m_Skeleton.m_pRest = m_aRest.data();
    m_Skeleton.m_pInverseBind = m_aInverseBind.data();
    return true;
}
