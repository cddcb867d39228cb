#pragma once
// A fixture with a fresh CPU-mesh table and mesh table, and helpers that fill a mesh node by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"

namespace levelstest
{
inline SCpuMeshNodeRecord NodeRecord(uint32_t nV, uint32_t nF, uint32_t nC)
{
    SCpuMeshNodeRecord record;
    std::memset(&record, 0, sizeof record);
    record.m_nVertexCount = nV;
    record.m_nInfluences = 1;
    record.m_nFaceCount = nF;
    record.m_nCornerCount = nC;
    return record;
}

// Adds a node and fills its vertices (x, y, z each), face sizes and indices; the node's index.
inline int32_t AddFilledNode(CpuMeshHandle h, const char* pName, const std::vector<float>& xyz,
                             const std::vector<uint8_t>& sizes, const std::vector<uint16_t>& indices)
{
    const int32_t nNode = CpuMeshAddNode(h, pName, NodeRecord(uint32_t(xyz.size() / 3), uint32_t(sizes.size()),
                                                            uint32_t(indices.size())));
    if (nNode < 0)
        return nNode;
    auto* pVerts = const_cast<float*>(CpuMeshGetNodeVertices(h, nNode));
    for (size_t i = 0; i < xyz.size() / 3; ++i)
    {
        std::memcpy(&pVerts[i * 4], &xyz[i * 3], 3 * sizeof(float));
        pVerts[i * 4 + 3] = 1.0f;
    }
    if (!sizes.empty())
        std::memcpy(const_cast<uint8_t*>(CpuMeshGetNodeFaceSizes(h, nNode)), sizes.data(), sizes.size());
    if (!indices.empty())
        std::memcpy(const_cast<uint16_t*>(CpuMeshGetNodeIndices(h, nNode)), indices.data(), indices.size() * 2);
    return nNode;
}

class CCpuMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MorvaEngine::CreateMainArena(4 << 20);
        ASSERT_TRUE(InitCpuMeshTable(8, 32));
        SetCpuMeshLevelMode(false);
        ASSERT_TRUE(InitMeshTable(16, 4));
    }
    void TearDown() override
    {
        MeshReleaseTable();
        FreeCpuMeshTable();
    }
    // A mesh record over the CPU mesh.
    static int32_t AddMesh(CpuMeshHandle h)
    {
        SMeshRecordDesc desc;
        desc.m_nCpuMesh = h;
        return MeshAddRecord(desc);
    }
};
} // namespace levelstest
