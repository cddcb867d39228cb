#pragma once
// The mesh table as the physics and animation code read it: per mesh its CPU mesh, its skeleton
// (named hierarchy) and its per-bone rest and inverse bind-pose matrices.
//
// Bone matrices are 3 x 4 floats, one per skeleton node number: row i holds the i-th components
// of the X, Y and Z axes and of the translation (column-vector layout).
#include <cstdint>

struct SMeshRecordDesc
{
    int32_t m_nCpuMesh = -1;       // CPU-mesh handle, -1 none
    int32_t m_nHierarchy = -1;     // named-hierarchy handle, -1 none
    int32_t m_nBoneCount = 0;      // matrices in each array
    const float* m_pBoneTransforms = nullptr;   // m_nBoneCount x 12 floats, copied
    const float* m_pInverseBindPose = nullptr;  // m_nBoneCount x 12 floats, copied
};

// Adds a mesh record; returns its index.
int32_t MeshAddRecord(const SMeshRecordDesc& desc);
// Forgets every mesh record.
void MeshClearRecords();

int32_t MeshGetCpuMesh(int32_t nMesh);      // -1 when none or a bad index
int32_t MeshGetHierarchy(int32_t nMesh);    // -1 when none or a bad index
int32_t MeshGetBoneCount(int32_t nMesh);    // 0 for a bad index
// Null when the mesh has no such matrices.
const float* MeshGetBoneTransforms(int32_t nMesh);
const float* MeshGetInverseBindPose(int32_t nMesh);
