#pragma once
// CPU meshes: the CPU-side geometry a mesh may carry beside its GPU sub-meshes, as a list of named
// nodes (collision hulls, trigger and script volumes, navigation and obstacle shapes, occlusion
// geometry, physics spheres, capsules, boxes and joints). A node's name gives its role (flags
// below); the mesh file reader adds nodes one by one with their 168-byte node record.
//
// One process-wide table addressed by CpuMeshHandle (-1 none). Handles and node indices are
// checked: a bad one gives no record (null / 0 / zeros) and a log line. Records and node blocks
// come from the level arena while the table is in level mode, else from the main arena.
// Nodes are added on the loading thread; the arenas serialise their own allocations. A mesh's
// nodes are read only once its load has finished.
#include <cstdint>

using CpuMeshHandle = int32_t; // slot in the CPU-mesh table, -1 none

inline constexpr int32_t kCpuMeshMaxNodes = 256;
inline constexpr uint32_t kCpuMeshNodeNameMax = 255;     // characters kept of a node name
inline constexpr int32_t kCpuMeshDefaultCapacity = 500;  // a table made on first use

// Node flags from the name (on top of the record's base flags).
enum ECpuMeshNodeFlags : uint32_t
{
    e_CpuNodePosedVertices = 0x1,
    e_CpuNodePosedPlanes = 0x2,
    e_CpuNodeCollision = 0x4,
    e_CpuNodeSphere = 0x10,
    e_CpuNodeCapsule = 0x20,
    e_CpuNodeBox = 0x40,
    e_CpuNodeConvexScript = 0x80,
    e_CpuNodePolygonScript = 0x100,
    e_CpuNodeNavigation = 0x200,
    e_CpuNodeObstacle = 0x400,
    e_CpuNodeHouse = 0x800,
    e_CpuNodeTrigger = 0x1000,
};

// Node record of the mesh file (168 bytes, little-endian).
struct SCpuMeshNodeRecord
{
    uint32_t m_nVertexCount;      // V
    uint32_t m_nInfluences;       // B, bones per vertex
    uint32_t m_nFaceCount;        // F
    uint32_t m_nCornerCount;      // C, the sum of the faces' vertex counts
    uint32_t m_nUnused16;
    float m_vPosition[3];         // primitives
    float m_afBoneWeights[4];     // primitives
    uint32_t m_anBones[4];        // hierarchy node numbers (16-bit values)
    float m_fSphereRadius;
    float m_mBoxAxes[9];          // X, Y, Z rows
    float m_vBoxHalfExtents[3];
    uint8_t m_aUnused116[20];
    float m_vCapsuleHalfAxis[3];
    float m_fCapsuleRadius;
    uint32_t m_nMaterial;
    uint32_t m_nBaseFlags;
    uint32_t m_nAttributes;
    uint32_t m_nNameLength;
};
static_assert(sizeof(SCpuMeshNodeRecord) == 168, "mesh file node record");

// Header of a node block (88 bytes, 16-byte aligned); the node's arrays follow it in the same
// allocation: face sizes (uint8 x F), face vertex indices (uint16 x C), face first indices
// (uint16 x F), bone numbers (uint16 x V x B), bone weights (float x V x B), vertex positions
// (4 floats x V, aligned 16), face planes or the primitive's parameters (4 floats x F, aligned 16).
struct SCpuMeshNode
{
    uint32_t m_nFlags;
    uint32_t m_nAttributes;
    uint32_t m_nFaceCount;
    uint32_t m_nVertexCount;
    uint32_t m_nInfluences;
    uint32_t m_nTriangleCount;       // C - 2F
    uint32_t m_nVerticesOffset;      // offsets from the block start
    uint32_t m_nBoneNumbersOffset;
    uint32_t m_nBoneWeightsOffset;
    uint32_t m_nFaceIndicesOffset;
    uint32_t m_nPosedVertexOffset;   // bytes into an instance's posed-vertex buffer
    uint32_t m_nFacePlanesOffset;
    uint32_t m_nFaceStartsOffset;
    uint32_t m_nFaceSizesOffset;     // 88
    uint32_t m_nPosedPlaneOffset;    // bytes into an instance's posed-plane buffer
    uint32_t m_nZero0;
    uint64_t m_nZero1;
    const char* m_pName;
    uint32_t m_nMaterial;
};
static_assert(sizeof(SCpuMeshNode) == 88, "node block header");

// A CPU mesh.
struct SCpuMesh
{
    uint32_t m_nFlags = 0;      // OR of the nodes' flags
    uint32_t m_nAttributes = 0; // OR of the nodes' attribute bits
    uint32_t m_nNodeCount = 0;
    SCpuMeshNode* m_apNodes[kCpuMeshMaxNodes] = {};
};

// Creates an empty table of nCapacity handles (an existing one is freed first). True.
bool InitCpuMeshTable(int32_t nCapacity, int32_t nSecondSize = 32);
// Logs the table's use on the engine log and forgets every CPU mesh.
void FreeCpuMeshTable();
// The next free handle (a table of kCpuMeshDefaultCapacity is made on first use); -1 when none
// is free. The slot is taken when it is first read.
CpuMeshHandle CpuMeshAllocHandle();
// The record of slot h, made empty on first use; null for a bad handle or a refused allocation.
SCpuMesh* CpuMeshGet(CpuMeshHandle h);
// Adds a node: the new node's index, or -1 (with a log line) for a bad handle, a null name, a
// mesh that already holds kCpuMeshMaxNodes nodes or a block the arena cannot supply.
int32_t CpuMeshAddNode(CpuMeshHandle h, const char* pName, const SCpuMeshNodeRecord& record);
// Flags the name alone gives (shape, role and script prefixes).
uint32_t CpuMeshFlagsFromName(const char* pName);
// Byte offsets of a node block's seven arrays (in the order of SCpuMeshNode's comment) and its size.
void CpuMeshNodeLayout(uint32_t nV, uint32_t nB, uint32_t nF, uint32_t nC, uint32_t* pnOffsets7, uint64_t* pnTotal);

// Level resources: the mode decides the arena of new records; the level start is the highest used
// handle when it is recorded; a level close frees every slot above it.
void SetCpuMeshLevelMode(bool bOn);
bool IsCpuMeshLevelMode();
void RecordCpuMeshLevelStart();
void ReleaseLevelCpuMeshes();
int32_t CpuMeshGetCapacity();
int32_t CpuMeshGetUsedCount();

// Accessors; a bad handle or node gives 0 / null / zeros.
uint32_t CpuMeshGetNodeCount(CpuMeshHandle h);
uint32_t CpuMeshGetFlags(CpuMeshHandle h);
uint32_t CpuMeshGetAttributes(CpuMeshHandle h);
const SCpuMeshNode* CpuMeshGetNode(CpuMeshHandle h, int32_t nNode);
uint32_t CpuMeshGetNodeFlags(CpuMeshHandle h, int32_t nNode);
const char* CpuMeshGetNodeName(CpuMeshHandle h, int32_t nNode);
uint32_t CpuMeshGetNodeMaterial(CpuMeshHandle h, int32_t nNode);
uint32_t CpuMeshGetNodeVertexCount(CpuMeshHandle h, int32_t nNode);
uint32_t CpuMeshGetNodeFaceCount(CpuMeshHandle h, int32_t nNode);
uint32_t CpuMeshGetNodeTriangleCount(CpuMeshHandle h, int32_t nNode);
// The node's bone numbers (V x B): the first is the node's bone, the second (joints) the other bone.
const uint16_t* CpuMeshGetNodeBoneNumbers(CpuMeshHandle h, int32_t nNode);
const uint16_t* CpuMeshGetNodeNameId(CpuMeshHandle h, int32_t nNode); // the same array
const float* CpuMeshGetNodeBoneWeights(CpuMeshHandle h, int32_t nNode);
const uint16_t* CpuMeshGetNodeFaceIndices(CpuMeshHandle h, int32_t nNode);
// The 16-bit vertex indices of the faces, 3 or 4 per face in face order (the face indices).
inline const uint16_t* CpuMeshGetNodeIndices(CpuMeshHandle h, int32_t nNode)
{
    return CpuMeshGetNodeFaceIndices(h, nNode);
}
const uint16_t* CpuMeshGetNodeFaceStarts(CpuMeshHandle h, int32_t nNode);
const uint8_t* CpuMeshGetNodeFaceSizes(CpuMeshHandle h, int32_t nNode);
// Vertex positions, four floats each (x, y, z, w).
const float* CpuMeshGetNodeVertices(CpuMeshHandle h, int32_t nNode);
// Face planes (nx, ny, nz, d), or a primitive's parameters.
const float* CpuMeshGetNodeFacePlanes(CpuMeshHandle h, int32_t nNode);
void CpuMeshGetNodePosition(float* pOut4, CpuMeshHandle h, int32_t nNode); // vertex 0
void CpuMeshGetNodeAxis(float* pOut4, CpuMeshHandle h, int32_t nNode);     // vertex 1
// 3 x 4 row-major: columns X, Y, Z axes and the position (vertex positions 1, 2, 3 and 0).
void CpuMeshGetNodeTransform(float* pOut12, CpuMeshHandle h, int32_t nNode);
// First four floats of the face planes block: a primitive's parameters.
void CpuMeshGetNodeShapeParams(float* pOut4, CpuMeshHandle h, int32_t nNode);
float CpuMeshGetNodeRadius(CpuMeshHandle h, int32_t nNode);
