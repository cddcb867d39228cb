/*
 * Keeps a list of mesh records, addressed by the index MeshAddRecord returns, and answers lookups
 * on them. Matrices are copied in, so the caller's arrays may go away after the call. The getters
 * share one bounds check and turn a bad index into a default value. Clearing the list makes all
 * indices and matrix pointers handed out earlier invalid.
 */
#include "engine/scene/MeshTable.h"

#include <cstddef>
#include <vector>

namespace
{
struct SMeshRecord
{
    int32_t m_nCpuMesh;
    int32_t m_nHierarchy;
    int32_t m_nBoneCount;
    std::vector<float> m_afBoneTransforms;
    std::vector<float> m_afInverseBindPose;
};

std::vector<SMeshRecord> s_aMeshes;  // main thread

const SMeshRecord* Record(int32_t nMesh)
{
    if (nMesh < 0 || static_cast<size_t>(nMesh) >= s_aMeshes.size())
        return nullptr;
    return &s_aMeshes[static_cast<size_t>(nMesh)];
}

// Twelve floats per matrix: 3 bones copy 36 floats. A null source gives an empty vector.
std::vector<float> CopyMatrices(const float* p, int32_t nCount)
{
    if (!p || nCount <= 0)
        return {};
    return std::vector<float>(p, p + static_cast<size_t>(nCount) * 12);
}
} // namespace

int32_t MeshAddRecord(const SMeshRecordDesc& desc)
{
    // A negative count is stored as 0, so readers can loop up to it.
    const int32_t nBones = desc.m_nBoneCount > 0 ? desc.m_nBoneCount : 0;
    s_aMeshes.push_back({desc.m_nCpuMesh, desc.m_nHierarchy, nBones, CopyMatrices(desc.m_pBoneTransforms, nBones),
                         CopyMatrices(desc.m_pInverseBindPose, nBones)});
    return static_cast<int32_t>(s_aMeshes.size() - 1);
}

void MeshClearRecords()
{
    s_aMeshes.clear();
}

int32_t MeshGetCpuMesh(int32_t nMesh)
{
    const SMeshRecord* p = Record(nMesh);
    return p ? p->m_nCpuMesh : -1;
}

int32_t MeshGetHierarchy(int32_t nMesh)
{
    const SMeshRecord* p = Record(nMesh);
    return p ? p->m_nHierarchy : -1;
}

int32_t MeshGetBoneCount(int32_t nMesh)
{
    const SMeshRecord* p = Record(nMesh);
    return p ? p->m_nBoneCount : 0;
}

const float* MeshGetBoneTransforms(int32_t nMesh)
{
    const SMeshRecord* p = Record(nMesh);
    // An empty array is reported as null. The bone count may still be above 0 then, so callers
    // must test the pointer as well.
    return p && !p->m_afBoneTransforms.empty() ? p->m_afBoneTransforms.data() : nullptr;
}

const float* MeshGetInverseBindPose(int32_t nMesh)
{
    const SMeshRecord* p = Record(nMesh);
    return p && !p->m_afInverseBindPose.empty() ? p->m_afInverseBindPose.data() : nullptr;
}
