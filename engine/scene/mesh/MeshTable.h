#pragma once
// The mesh table: every renderable mesh of the engine, addressed by a MeshHandle (slot, -1 none). A slot's
// record is made empty the first time an operation touches it; the mesh file reader fills it; the renderer
// reads its sub-meshes and, through the stream table (MeshStream.h), their buffers; the animation code reads
// its hierarchy, bind and rest poses; semantic values hang on it.
//
// Handles are checked: a handle outside the table gives no record (null / 0 / -1) and a log line.
// Bone matrices are 3 x 4 floats (three rows of the 3x3 part and translation), one per hierarchy node.
// The table takes no lock; concurrent mesh loads serialise their shared steps with the loader mutexes.
#include <cstdint>
#include <vector>

struct SemanticValue;
struct RenderRecord;

using MeshHandle = int32_t;

inline constexpr int32_t kMeshDefaultCapacity = 500;     // a table made on first use
inline constexpr int32_t kMeshPackedDefaultVertices = 128000;

struct MeshBoneRestPose
{
    float m_vTranslation[3];
    float m_qRotation[4]; // x, y, z, w
    float m_vScale[3];
};

struct SubMeshRecord
{
    float m_vCentre[4] = {0, 0, 0, 1};
    float m_vPositionScale[4] = {1, 1, 1, 1}, m_vPositionBias[4] = {0, 0, 0, 0};
    float m_vTexCoord0Scale[4] = {1, 1, 1, 1}, m_vTexCoord0Bias[4] = {0, 0, 0, 0};
    float m_vTexCoord1Scale[4] = {1, 1, 1, 1}, m_vTexCoord1Bias[4] = {0, 0, 0, 0};
    float m_fSortValue = 0;
    float m_vExtents[3] = {0, 0, 0};
    float m_aParams[4] = {0, 0, 0, 0};
    int32_t m_aNodes[4] = {0, 0, 0, 0};
    int32_t m_nMaterial = 0;
    uint32_t m_nPassMask = 0;
    std::vector<int32_t> m_aPalette;          // hierarchy nodes; one entry: a rigid sub-mesh
    std::vector<int32_t> m_aFirstTriangle;    // range B, per LOD
    std::vector<int32_t> m_aTriangleCount;    // range B, per LOD
    std::vector<int32_t> m_aVertexRange;      // range B, (first, count) per LOD; empty: the defaults
    std::vector<int32_t> m_aVertexRangeA;     // range A, (first, count) per LOD; empty: the defaults
    std::vector<int32_t> m_aTriangleCountA;   // range A, per LOD
    int32_t m_nLastTriangleA = 0;
    int32_t m_nDefaultFirstVertex = 0, m_nDefaultVertexCount = 0;
    int32_t m_nLastLod = -1;
};

struct MeshRecord
{
    char* m_sName = nullptr;                 // owned copy
    float m_vCentre[4] = {0, 0, 0, 1};
    float m_fRadius = 0;
    float m_fRadiusQuarter = 0;
    float m_vExtents[3] = {0, 0, 0};
    std::vector<float> m_aBindPose;          // 12 floats per node: node to model
    std::vector<float> m_aInverseBindPose;   // 12 floats per node: model to node, as stored in the file
    std::vector<MeshBoneRestPose> m_aRestPose;
    std::vector<float> m_aNodeVectors;       // 4 floats per node
    int32_t m_nCpuMesh = -1;
    int32_t m_nHierarchy = -1;               // -1 none (handle 0 names a real hierarchy)
    uint32_t m_nSubMeshCount = 0;
    uint8_t m_bInLevelArena = 0;
    std::vector<SubMeshRecord> m_aSubMeshes;
    SemanticValue* m_pSemantics = nullptr;

    ~MeshRecord();
};

// MSH1 header as the reader parses it.
struct SMeshHeader
{
    float m_vCentre[3] = {0, 0, 0};
    float m_fRadius = 0;
    float m_vExtents[3] = {0, 0, 0};
    uint32_t m_nSubMeshCount = 0;
    uint32_t m_nMustBeZero = 0;  // offset 100
};

inline constexpr int kMeshVertexElements = 16;

// DLOD sub-mesh description (fixed part parsed, palette and LOD pairs beside it).
struct SMeshLodDesc
{
    int32_t m_nSubMesh = 0;
    float m_vCentre[3] = {0, 0, 0};
    float m_aParams[4] = {0, 0, 0, 0};
    int32_t m_aNodes[4] = {0, 0, 0, 0};
    float m_fSortValue = 0;
    float m_vExtents[3] = {0, 0, 0};
    uint32_t m_nPassMask = 0;
    int32_t m_nMaterial = 0;
    uint32_t m_nPaletteSize = 0;
    uint32_t m_nLodCount = 0;
    int32_t m_aElementType[kMeshVertexElements] = {};
    int32_t m_aElementSubType[kMeshVertexElements] = {};
    int32_t m_aElementStorage[kMeshVertexElements] = {};
    float m_aScale[kMeshVertexElements][4] = {};
    float m_aBias[kMeshVertexElements][4] = {};
    uint32_t m_nSourceStride = 0;
    int32_t m_aSlots[kMeshVertexElements] = {};   // vertex slot of each element; -1 ends the list
    const int32_t* m_pPalette = nullptr;          // m_nPaletteSize hierarchy nodes
    const uint32_t (*m_pLodPairs)[2] = nullptr;   // m_nLodCount (vertex count, triangle count)
};

// PPK1 packed sub-mesh description.
struct SMeshPackedDesc
{
    int32_t m_nSubMesh = 0;
    float m_vCentre[3] = {0, 0, 0};
    float m_aParams[4] = {0, 0, 0, 0};
    int32_t m_aNodes[4] = {0, 0, 0, 0};
    float m_fSortValue = 0;
    float m_vExtents[3] = {0, 0, 0};
    uint32_t m_nPassMask = 0;
    int32_t m_nMaterial = 0;
    uint32_t m_nPaletteSize = 0;
    uint32_t m_nEntryCount = 0;
    int32_t m_nLastTriangleA = 0;
    const int32_t* m_pPalette = nullptr;
    const uint32_t (*m_pEntries)[8] = nullptr;
};

inline constexpr int kBoneBindMaxNodes = 6144;
struct SBoneBindBlock
{
    uint32_t m_nNodeCount = 0;
    float m_aMatrices[kBoneBindMaxNodes][12];
    float m_aVectors[kBoneBindMaxNodes][3];
};

// Handed to the renderer.
struct MeshDrawRecord
{
    float m_vCentre[4];
    const RenderRecord* m_pRecord;
    int32_t m_nSubMesh;   // -1: drawn through the CPU mesh only
    float m_fSortValue;
    int32_t m_nZero;
    uint32_t m_nViewMask;
};

// ---- Table life -------------------------------------------------------------------------------------------
bool InitMeshTable(int32_t nCapacity, int32_t nAuxCount);
void MeshReleaseTable();
void MeshResetCounters();
void MeshBeginLevel();          // level start = the next mesh id (also saved)
void MeshReleaseLevelMeshes();  // forgets the slots from the level start on
int32_t MeshGetCapacity();
int32_t MeshGetDrawCounter(MeshHandle h);
const int32_t* MeshGetAuxTable();

// ---- Records ----------------------------------------------------------------------------------------------
MeshRecord* MeshGetRecord(MeshHandle h);  // made on first use; null for a bad handle
bool MeshSetName(MeshHandle h, const char* szName);
bool MeshSetHeader(MeshHandle h, const SMeshHeader& header);
bool MeshSetSubMeshFromLod(MeshHandle h, const SMeshLodDesc& desc);
bool MeshSetSubMeshFromPacked(MeshHandle h, const SMeshPackedDesc& desc);
// The hierarchy must be set first (parents give the rest pose); false for more nodes than the block holds.
bool MeshSetBindPose(MeshHandle h, const SBoneBindBlock& block);
bool MeshSetCpuMesh(MeshHandle h, int32_t nCpuMesh);
bool MeshSetHierarchy(MeshHandle h, int32_t nHierarchy);

const char* MeshGetName(MeshHandle h);
void MeshGetBoundsCentre(MeshHandle h, float* pOut3);
void MeshGetBoundsExtents(MeshHandle h, float* pOut3);
float MeshGetBoundsRadius(MeshHandle h);
SemanticValue** MeshGetSemanticList(MeshHandle h);
bool MeshIsInLevelArena(MeshHandle h);
uint32_t MeshGetSubMeshCount(MeshHandle h);
const MeshBoneRestPose* MeshGetRestPose(MeshHandle h);

int32_t MeshGetSubMeshMaterial(MeshHandle h, int32_t s);        // -1 for a bad sub-mesh
const int32_t* MeshGetSubMeshIndices(MeshHandle h, int32_t s);  // the bone palette
uint32_t MeshGetSubMeshIndexCount(MeshHandle h, int32_t s);     // 0 for h -1
void MeshGetSubMeshBounds(MeshHandle h, int32_t s, float* pScale4, float* pBias4);
void MeshGetSubMeshBounds2(MeshHandle h, int32_t s, float* pScale4, float* pBias4);
int32_t MeshGetSubMeshTriangleCount(MeshHandle h, int32_t s, int32_t l);
int32_t MeshGetSubMeshFirstTriangle(MeshHandle h, int32_t s, int32_t l);
int32_t MeshGetSubMeshFirstVertex(MeshHandle h, int32_t s, int32_t l);
int32_t MeshGetSubMeshVertexCount(MeshHandle h, int32_t s, int32_t l);
int32_t MeshGetSubMeshTriangleCountA(MeshHandle h, int32_t s, int32_t l);
int32_t MeshGetSubMeshFirstTriangleA(MeshHandle h, int32_t s, int32_t l);
int32_t MeshGetSubMeshFirstVertexA(MeshHandle h, int32_t s, int32_t l);
int32_t MeshGetSubMeshVertexCountA(MeshHandle h, int32_t s, int32_t l);

// ---- Drawing ----------------------------------------------------------------------------------------------
// pHiddenFlags: one byte per sub-mesh (bit 0 hidden), may be null.
void MeshSubmitDraw(MeshHandle h, const RenderRecord* pRecord, uint32_t nPassMask, const uint8_t* pHiddenFlags);
// The CPU-mesh debug drawing that MeshSubmitDraw calls when the pass flags ask for it (installed by the
// posed CPU-mesh code).
void SetMeshDebugDrawHook(void (*pfn)(const RenderRecord* pRecord, int nLayer));

// Rotation quaternion (x, y, z, w) of a row-major 3x3 rotation.
void MatrixToQuaternion(float* pOut4, const float* m9);

// ---- Records made by code (tools, tests, procedural meshes) -------------------------------------------------
struct SMeshRecordDesc
{
    int32_t m_nCpuMesh = -1;       // CPU-mesh handle, -1 none
    int32_t m_nHierarchy = -1;     // named-hierarchy handle, -1 none
    int32_t m_nBoneCount = 0;      // matrices in each array
    const float* m_pBoneTransforms = nullptr;   // m_nBoneCount x 12 floats, copied
    const float* m_pInverseBindPose = nullptr;  // m_nBoneCount x 12 floats, copied
};
// Fills the lowest empty slot (the loader's next mesh id moves past it); its handle, -1 when full.
int32_t MeshAddRecord(const SMeshRecordDesc& desc);
// Forgets every mesh record.
void MeshClearRecords();

int32_t MeshGetCpuMesh(MeshHandle h);      // -1 when none or a bad handle
int32_t MeshGetHierarchy(MeshHandle h);    // -1 when none or a bad handle
int32_t MeshGetBoneCount(MeshHandle h);    // 0 for a bad handle
// Null when the mesh has no such matrices.
const float* MeshGetBoneTransforms(MeshHandle h);
const float* MeshGetInverseBindPose(MeshHandle h);
