#pragma once
// A mesh whose CPU mesh has a collision node, so that render instances using it are admitted to
// the world's mobile-instance list.

#include <cstring>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"

inline int32_t MeshWithCollisionNode()
{
    MorvaEngine::CreateMainArena(1 << 20);
    InitCpuMeshTable(8);
    const CpuMeshHandle h = CpuMeshAllocHandle();
    SCpuMeshNodeRecord record;
    std::memset(&record, 0, sizeof record);
    record.m_nVertexCount = 3;
    record.m_nInfluences = 1;
    record.m_nFaceCount = 1;
    record.m_nCornerCount = 3;
    CpuMeshAddNode(h, "nav_floor", record);
    CpuMeshAddNode(h, "col_hull", record);
    SMeshRecordDesc desc;
    desc.m_nCpuMesh = h;
    return MeshAddRecord(desc);
}
