#pragma once
// CMeshAnimSkeleton: the skeleton of a loaded mesh as the animation players read it: the mesh hierarchy's
// nodes with their names and parents, the mesh's rest pose and its inverse bind matrices. A render
// instance that plays animations points its m_pSkeleton at one; the arrays live as long as the object.
// Main thread.
#include <cstdint>
#include <vector>

#include "engine/scene/anim/AnimPose.h"

class CMeshAnimSkeleton
{
public:
    // From the mesh: false (empty skeleton) without a hierarchy, for more than kAnimMaxNodes nodes, or when
    // the mesh's rest pose or bind block does not cover every node.
    bool Build(int32_t nMesh);
    void Clear();
    // Null while empty.
    const SAnimSkeleton* Get() const { return m_Skeleton.m_nNodeCount > 0 ? &m_Skeleton : nullptr; }

private:
    SAnimSkeleton m_Skeleton;
    std::vector<int32_t> m_aNameIds;
    std::vector<int32_t> m_aParents;
    std::vector<BoneTransform> m_aRest;
    std::vector<float> m_aInverseBind;
};
