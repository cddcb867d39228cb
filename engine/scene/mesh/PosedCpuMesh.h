#pragma once
// Posed CPU meshes: the nodes of a render record's CPU mesh posed with its bone matrices (at most once a
// frame), segments tested against the posed collision nodes into hit lists sorted by distance, and the debug
// drawing of collision and script volumes. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/scene/instance/RenderRecord.h"

namespace MorvaEngine
{
class CMixedAllocator;
}

struct HitEntry
{
    float m_vPoint[4];        // x, y, z, 1
    float m_vDirection[4];    // towards the record's sphere centre, across the segment; w 0
    float m_vPlane[4];        // the face's posed plane (sphere hits: the negated outward direction, -0)
    const RenderRecord* m_pRecord;
    float m_fT;               // along the segment, 0 at its start
    int32_t m_aValues[2];     // -1 here
    float m_fT2;              // t here
    int32_t m_nNode;          // -1 for sphere hits
    int32_t m_nFace;          // -1 inside a node or on the sphere
    HitEntry* m_pNext;
};

struct HitList
{
    const RenderRecord* m_pOwner = nullptr;
    HitEntry* m_pFirst = nullptr;
    uint32_t m_nCount = 0;
    uint32_t m_nCapacity = 0xFFFFFFFF; // 1: the nearest hit only
};

// Where entries come from: the frame arena (default), an arena, or the caller's bump buffer.
struct SHitAllocator
{
    MorvaEngine::CMixedAllocator* m_pArena = nullptr;
    uint8_t* m_pCursor = nullptr;
    uint8_t* m_pEnd = nullptr;
};

void PoseCpuMesh(RenderRecord* pRecord);
const float* GetPosedVertices(RenderRecord* pRecord, int32_t nNode);
const float* GetPosedPlanes(RenderRecord* pRecord, int32_t nNode);

// Hits added, or -1 when the node (mesh) has no collision flag. A null *ppList is made from the allocator.
int32_t NodeCollideSegment(RenderRecord* pRecord, int32_t nNode, const float* S, const float* E, float k, HitList** ppList,
                           SHitAllocator* pAllocator, bool bOneSided);
int32_t CpuMeshCollideSegment(RenderRecord* pRecord, const float* S, const float* E, float k, HitList** ppList,
                              SHitAllocator* pAllocator, bool bOneSided);
int32_t CollideSegmentWithRecordEx(const float* S, const float* E, float k, RenderRecord* pRecord, HitList** ppList,
                                   SHitAllocator* pAllocator, bool bCollisionOnly, bool bNearestSphere);
int32_t CollideSegmentWithRecord(const float* S, const float* E, RenderRecord* pRecord, HitList** ppList,
                                 SHitAllocator* pAllocator, bool bCollisionOnly, bool bNearestSphere);
bool HitListInsert(HitList* pList, const HitEntry& hit, SHitAllocator* pAllocator);

// The engine's "debug volumes" value from which the collision nodes are drawn as well as the script volumes.
inline constexpr float kCpuMeshDebugCollisionValue = 0.9f;

// Debug geometry of one node, handed to the sink the renderer installs.
struct SCpuMeshDebugMesh
{
    int32_t m_nNode;
    std::vector<float> m_aPositions; // 4 per vertex
    std::vector<float> m_aColours;   // 4 per vertex, alpha 0.5
    std::vector<float> m_aNormals;   // 3 per vertex
    std::vector<uint16_t> m_aIndices;
    float m_vCentre[4];
};
using CpuMeshDebugSink = void (*)(const SCpuMeshDebugMesh& mesh, int nLayer);
void SetCpuMeshDebugSink(CpuMeshDebugSink pfn);
void DrawCpuMeshDebug(const RenderRecord* pRecord, int nLayer);
