// Mesh table.
//
// [SECTION] table life
// [SECTION] records and setters
// [SECTION] getters
// [SECTION] drawing
// [SECTION] records made by code
#include "engine/scene/mesh/MeshTable.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/foundation/math/EngineMatrix.h"
#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/mesh/MeshStream.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/assets/SceneGpu.h"

// Holds the mesh records in one array of slots and keeps it in step with the stream table, which
// owns the vertex and index buffers. For a loaded mesh, MeshSetHeader sizes the sub-mesh list
// first and the two sub-mesh setters then fill its entries. The getters and MeshSubmitDraw reach
// records through MeshGetRecord, which makes an empty record on first touch, so even a read can
// occupy a slot. MeshSubmitDraw culls sub-meshes per view and passes the remainder to the scene
// GPU interface. All of this works on the file-wide s_table.
MeshRecord::~MeshRecord()
{
    delete[] m_sName;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] table life
// ---------------------------------------------------------------------------------------------------
namespace
{
// Main thread, or the loading threads for distinct slots (each load owns the slot of its id).
struct SMeshTable
{
    // Zero means no table exists yet; EnsureTable relies on this to decide whether to make one.
    int32_t m_nCapacity = 0;
    // Null marks a free slot, which is what MeshAddRecord searches for.
    std::vector<std::unique_ptr<MeshRecord>> m_apRecords;
    // Draw submissions per slot since the last reset; MeshSubmitDraw leaves a negative value
    // untouched.
    std::vector<int32_t> m_aCounters;
    std::vector<int32_t> m_aAux;
    // First slot of the current level. Slots below it survive MeshReleaseLevelMeshes.
    int32_t m_nLevelStart = 0;
};
SMeshTable s_table;
void (*s_pfnDebugDraw)(const RenderRecord*, int) = nullptr;

// Makes a default table without aux entries on first use. A later InitMeshTable with other sizes
// drops that table and the records in it.
bool EnsureTable()
{
    if (s_table.m_nCapacity > 0)
        return true;
    return InitMeshTable(kMeshDefaultCapacity, 0);
}

// May create the table as a side effect, and does so before the range test, because the capacity
// is 0 until then.
bool ValidHandle(MeshHandle h, const char* szWhere)
{
    if (!EnsureTable())
        return false;
    if (h < 0 || h >= s_table.m_nCapacity)
    {
        AssetLog(e_AssetLogProgram, "%s : mesh handle %d outside the table of %d\n", szWhere, h, s_table.m_nCapacity);
        return false;
    }
    return true;
}

// The result points into the record's sub-mesh vector, so the next MeshSetHeader on this mesh
// invalidates it.
const SubMeshRecord* SubMesh(MeshHandle h, int32_t s)
{
    MeshRecord* p = MeshGetRecord(h);
    if (!p || s < 0 || static_cast<uint32_t>(s) >= p->m_nSubMeshCount || size_t(s) >= p->m_aSubMeshes.size())
        return nullptr;
    return &p->m_aSubMeshes[size_t(s)];
}

int32_t PerLod(const std::vector<int32_t>& a, int32_t l, int32_t nDefault)
{
    return l >= 0 && size_t(l) < a.size() ? a[size_t(l)] : nDefault;
}

// Reads one half of a flat (first, count) list: LOD 2 with nPart 1 reads element 5. The default
// applies only when the whole list is empty; an LOD outside a non-empty list gives 0.
int32_t RangeValue(const std::vector<int32_t>& a, int32_t l, int nPart, int32_t nDefault)
{
    if (a.empty())
        return nDefault;
    // A negative LOD wraps to a meaningless index here, so the sign test on the next line has to
    // come before the element access.
    const size_t i = size_t(l) * 2 + size_t(nPart);
    return l >= 0 && i < a.size() ? a[i] : 0;
}
} // namespace

// Asking again for the same sizes keeps every record and only resets the counters and the aux
// table. Other sizes release the old table and start empty.
bool InitMeshTable(int32_t nCapacity, int32_t nAuxCount)
{
    // The capacity test matters after a release: sizes 0 and 0 would otherwise match the empty
    // table and report success.
    if (nCapacity == s_table.m_nCapacity && nAuxCount == static_cast<int32_t>(s_table.m_aAux.size()) && nCapacity > 0)
    {
        MeshResetCounters();
        return true;
    }
    // Runs before the arguments are checked, so a refused request also leaves no table behind.
    MeshReleaseTable();
    if (nCapacity <= 0 || nAuxCount < 0)
    {
        AssetLog(e_AssetLogProgram, "InitMeshTable : no table of %d meshes\n", nCapacity);
        return false;
    }
    s_table.m_apRecords.resize(size_t(nCapacity));
    s_table.m_aCounters.assign(size_t(nCapacity), 0);
    s_table.m_aAux.assign(size_t(nAuxCount), -1);
    s_table.m_nCapacity = nCapacity;
    s_table.m_nLevelStart = 0;
    return MeshCreateStreamTable(nCapacity);
}

// Drops the stream table along with the records and sets the capacity to 0, so that the next
// checked handle builds a default table again.
void MeshReleaseTable()
{
    MeshReleaseStreamTable();
    s_table.m_apRecords.clear();
    s_table.m_aCounters.clear();
    s_table.m_aAux.clear();
    s_table.m_nCapacity = 0;
}

void MeshResetCounters()
{
    std::fill(s_table.m_aCounters.begin(), s_table.m_aCounters.end(), 0);
    std::fill(s_table.m_aAux.begin(), s_table.m_aAux.end(), -1);
}

// Must run before the level's meshes take their ids: the next id becomes the border between
// lasting slots and level slots.
void MeshBeginLevel()
{
    s_table.m_nLevelStart = GetNextMeshId();
    SaveNextMeshId();
}

// With a level start of 120 and a capacity of 500, slots 120 to 499 are emptied and 0 to 119 keep
// their records and counters. The aux table is cleared as a whole, whatever the level start.
void MeshReleaseLevelMeshes()
{
    for (int32_t h = s_table.m_nLevelStart < 0 ? 0 : s_table.m_nLevelStart; h < s_table.m_nCapacity; ++h)
    {
        s_table.m_aCounters[size_t(h)] = 0;
        if (s_table.m_apRecords[size_t(h)])
        {
            // The GPU buffers belong to the stream row and not to the record, so resetting the
            // record alone would leave them allocated.
            MeshReleaseStreamRow(h);
            s_table.m_apRecords[size_t(h)].reset();
        }
    }
    std::fill(s_table.m_aAux.begin(), s_table.m_aAux.end(), -1);
    ResetNextMeshId();
}

int32_t MeshGetCapacity()
{
    return s_table.m_nCapacity;
}

// Reads the counter directly, without making a record or logging a bad handle.
int32_t MeshGetDrawCounter(MeshHandle h)
{
    return h >= 0 && h < s_table.m_nCapacity ? s_table.m_aCounters[size_t(h)] : 0;
}

const int32_t* MeshGetAuxTable()
{
    return s_table.m_aAux.empty() ? nullptr : s_table.m_aAux.data();
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] records and setters
// ---------------------------------------------------------------------------------------------------
MeshRecord* MeshGetRecord(MeshHandle h)
{
    if (!ValidHandle(h, "MeshGetRecord"))
        return nullptr;
    // Taken by reference so that a record made below is stored in the slot itself.
    std::unique_ptr<MeshRecord>& p = s_table.m_apRecords[size_t(h)];
    if (!p)
    {
        p = std::make_unique<MeshRecord>();
        // Fixed when the record is made; a later change of the resource mode does not alter it.
        p->m_bInLevelArena = IsLevelResourceMode() ? 1 : 0;
    }
    return p.get();
}

bool MeshSetName(MeshHandle h, const char* szName)
{
    MeshRecord* p = MeshGetRecord(h);
    if (!p)
        return false;
    delete[] p->m_sName;
    // Cleared before the allocation, so the destructor can't free the old name a second time if
    // new throws.
    p->m_sName = nullptr;
    if (szName)
    {
        const size_t n = std::strlen(szName);
        p->m_sName = new char[n + 1];
        std::memcpy(p->m_sName, szName, n + 1);
    }
    return true;
}

// Discards all earlier sub-mesh data of the mesh. It has to come before the sub-mesh setters,
// which refuse indices at or above the count stored here.
bool MeshSetHeader(MeshHandle h, const SMeshHeader& header)
{
    MeshRecord* p = MeshGetRecord(h);
    if (!p)
        return false;
    // Emptying first makes resize build every entry from its defaults; resize alone would keep old
    // entries.
    p->m_aSubMeshes.clear();
    p->m_aSubMeshes.resize(header.m_nSubMeshCount);
    p->m_nSubMeshCount = header.m_nSubMeshCount;
    std::memcpy(p->m_vCentre, header.m_vCentre, sizeof(header.m_vCentre));
    p->m_vCentre[3] = 1.0f;
    p->m_fRadius = header.m_fRadius;
    p->m_fRadiusQuarter = header.m_fRadius * 0.25f;
    std::memcpy(p->m_vExtents, header.m_vExtents, sizeof(header.m_vExtents));
    return true;
}

namespace
{
// Shared by the LOD and packed descriptions, which are unrelated types with the same field names.
// Returns the entry for the caller to complete, or null when the sub-mesh index is outside the
// header's count.
template <class Desc>
SubMeshRecord* FillCommon(MeshHandle h, const Desc& desc)
{
    MeshRecord* p = MeshGetRecord(h);
    if (!p || desc.m_nSubMesh < 0 || static_cast<uint32_t>(desc.m_nSubMesh) >= p->m_nSubMeshCount)
        return nullptr;
    SubMeshRecord& s = p->m_aSubMeshes[size_t(desc.m_nSubMesh)];
    // Back to defaults, because the callers append to the per-LOD lists and a second fill would
    // otherwise lengthen them.
    s = SubMeshRecord();
    // Copies the three floats of the description; the fourth element of the record is set
    // separately.
    std::memcpy(s.m_vCentre, desc.m_vCentre, sizeof(desc.m_vCentre));
    s.m_vCentre[3] = 1.0f;
    s.m_fSortValue = desc.m_fSortValue;
    std::memcpy(s.m_aParams, desc.m_aParams, sizeof(s.m_aParams));
    std::memcpy(s.m_aNodes, desc.m_aNodes, sizeof(s.m_aNodes));
    s.m_nMaterial = desc.m_nMaterial;
    s.m_nPassMask = desc.m_nPassMask;
    std::memcpy(s.m_vExtents, desc.m_vExtents, sizeof(s.m_vExtents));
    if (desc.m_pPalette)
        s.m_aPalette.assign(desc.m_pPalette, desc.m_pPalette + desc.m_nPaletteSize);
    return &s;
}
} // namespace

bool MeshSetSubMeshFromLod(MeshHandle h, const SMeshLodDesc& desc)
{
    SubMeshRecord* s = FillCommon(h, desc);
    if (!s)
        return false;
    // Three LODs give 2; none gives -1, the same as an unfilled record.
    s->m_nLastLod = static_cast<int32_t>(desc.m_nLodCount) - 1;
    for (int e = 0; e < kMeshVertexElements; ++e)
    {
        const int32_t nSlot = desc.m_aSlots[e];
        if (nSlot == -1)
            break;
        // Only slots 0, 9 and 10 have a scale and bias in the record; elements in other slots are
        // skipped.
        float* pScale = nSlot == 0 ? s->m_vPositionScale : nSlot == 9 ? s->m_vTexCoord0Scale : nSlot == 10 ? s->m_vTexCoord1Scale : nullptr;
        float* pBias = nSlot == 0 ? s->m_vPositionBias : nSlot == 9 ? s->m_vTexCoord0Bias : nSlot == 10 ? s->m_vTexCoord1Bias : nullptr;
        if (!pScale)
            continue;
        for (int c = 0; c < 4; ++c)
        {
            pScale[c] = desc.m_aScale[e][c];
            // Texture coordinate biases keep only their fraction: 3.25 becomes 0.25 and -0.25
            // becomes 0.75. The position bias stays whole, since dropping units from it would move
            // the mesh.
            pBias[c] = nSlot == 0 ? desc.m_aBias[e][c] : desc.m_aBias[e][c] - std::floor(desc.m_aBias[e][c]);
        }
    }
    // Each pair is (vertex count, triangle count), so {300, 500} gives 500 triangles and the
    // vertex range (0, 300). Range A receives zeros to keep its lists as long as those of range B.
    // Without pairs the lists stay empty.
    for (uint32_t l = 0; l < desc.m_nLodCount && desc.m_pLodPairs; ++l)
    {
        s->m_aTriangleCountA.push_back(0);
        s->m_aVertexRangeA.insert(s->m_aVertexRangeA.end(), {0, 0});
        s->m_aFirstTriangle.push_back(0);
        s->m_aTriangleCount.push_back(static_cast<int32_t>(desc.m_pLodPairs[l][1]));
        s->m_aVertexRange.insert(s->m_aVertexRange.end(), {0, static_cast<int32_t>(desc.m_pLodPairs[l][0])});
    }
    return true;
}

bool MeshSetSubMeshFromPacked(MeshHandle h, const SMeshPackedDesc& desc)
{
    SubMeshRecord* s = FillCommon(h, desc);
    if (!s)
        return false;
    s->m_nLastTriangleA = desc.m_nLastTriangleA;
    s->m_nDefaultFirstVertex = 0;
    // Reaches callers only when the description has no entries, because RangeValue uses the
    // defaults for an empty list alone.
    s->m_nDefaultVertexCount = kMeshPackedDefaultVertices;
    s->m_nLastLod = static_cast<int32_t>(desc.m_nEntryCount) - 1;
    for (uint32_t l = 0; l < desc.m_nEntryCount && desc.m_pEntries; ++l)
    {
        // Elements 1 to 3 describe range A (triangle count, first vertex, vertex count) and 4 to 7
        // range B (first triangle, triangle count, first vertex, vertex count). Element 0 is not
        // read. Range A has no first triangle here; MeshGetSubMeshFirstTriangleA derives it.
        const uint32_t* e = desc.m_pEntries[l];
        s->m_aTriangleCountA.push_back(int32_t(e[1]));
        s->m_aVertexRangeA.insert(s->m_aVertexRangeA.end(), {int32_t(e[2]), int32_t(e[3])});
        s->m_aFirstTriangle.push_back(int32_t(e[4]));
        s->m_aTriangleCount.push_back(int32_t(e[5]));
        s->m_aVertexRange.insert(s->m_aVertexRange.end(), {int32_t(e[6]), int32_t(e[7])});
    }
    return true;
}

// Stores the file's model-to-node matrices, inverts them into node-to-model ones, then derives
// each node's rest pose relative to its parent. Too many nodes are refused before anything is
// written, so the previous pose stays.
bool MeshSetBindPose(MeshHandle h, const SBoneBindBlock& block)
{
    MeshRecord* p = MeshGetRecord(h);
    if (!p)
        return false;
    const uint32_t n = block.m_nNodeCount;
    if (n > static_cast<uint32_t>(kBoneBindMaxNodes))
    {
        AssetLog(e_AssetLogProgram, "MeshSetBindPose : %u nodes, at most %d\n", n, kBoneBindMaxNodes);
        return false;
    }
    p->m_aInverseBindPose.assign(&block.m_aMatrices[0][0], &block.m_aMatrices[0][0] + size_t(n) * 12);
    p->m_aBindPose.resize(size_t(n) * 12);
    p->m_aNodeVectors.resize(size_t(n) * 4);
    p->m_aRestPose.resize(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        Matrix34RotationInverse(&p->m_aBindPose[size_t(i) * 12], block.m_aMatrices[i]);
        // Twelve bytes are the three floats of the vector; the fourth is set to 1 below.
        std::memcpy(&p->m_aNodeVectors[size_t(i) * 4], block.m_aVectors[i], 12);
        p->m_aNodeVectors[size_t(i) * 4 + 3] = 1.0f;
    }
    static const float s_identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (uint32_t j = 0; j < n; ++j)
    {
        // Without a hierarchy no node has a parent, and every rest pose comes out relative to the
        // model.
        const int32_t nParent = p->m_nHierarchy >= 0 ? HierarchyGetParent(p->m_nHierarchy, int32_t(j)) : -1;
        // Parents may come in any order, since this array was filled completely before the loops.
        // A parent index outside the block is treated as no parent.
        const float* pParent = nParent >= 0 && uint32_t(nParent) < n ? &p->m_aInverseBindPose[size_t(nParent) * 12] : s_identity;
        float m[12];
        // Node to model followed by model to parent gives node to parent. For unrotated nodes at x
        // = 5 and parent x = 2, the translation is 5 - 2 = 3.
        Matrix34Multiply(m, pParent, &p->m_aBindPose[size_t(j) * 12]);
        MeshBoneRestPose& r = p->m_aRestPose[j];
        float rot[9];
        for (int c = 0; c < 3; ++c)
        {
            r.m_vTranslation[c] = m[c * 4 + 3];
            // The scale of an axis is the length of its column: (0, 2, 0) gives scale 2 and the
            // unit column (0, 1, 0) for the rotation.
            const float fLen = std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]);
            r.m_vScale[c] = fLen;
            // A column of length zero is copied as it is, which avoids a division by zero.
            for (int row = 0; row < 3; ++row)
                rot[row * 3 + c] = fLen > 0 ? m[row * 4 + c] / fLen : m[row * 4 + c];
        }
        MatrixToQuaternion(r.m_qRotation, rot);
    }
    return true;
}

// The value is stored in either case; false for -1 tells the caller that the mesh now has no CPU
// mesh.
bool MeshSetCpuMesh(MeshHandle h, int32_t nCpuMesh)
{
    MeshRecord* p = MeshGetRecord(h);
    if (!p)
        return false;
    p->m_nCpuMesh = nCpuMesh;
    return nCpuMesh != -1;
}

bool MeshSetHierarchy(MeshHandle h, int32_t nHierarchy)
{
    MeshRecord* p = MeshGetRecord(h);
    if (!p)
        return false;
    p->m_nHierarchy = nHierarchy;
    return true;
}

// Expects unit-length columns, which is why MeshSetBindPose divides out the scale first.
void MatrixToQuaternion(float* q, const float* m)
{
    const float t = m[0] + m[4] + m[8];
    // A positive trace keeps the divisor s above 1. A quarter turn about z has trace 1, so s =
    // 1.414, w = 0.707, k = 0.354 and z = 2 x 0.354 = 0.707.
    if (t > 0)
    {
        float s = std::sqrt(t + 1.0f);
        q[3] = s * 0.5f;
        const float k = 0.5f / s;
        q[0] = (m[7] - m[5]) * k;
        q[1] = (m[2] - m[6]) * k;
        q[2] = (m[3] - m[1]) * k;
        return;
    }
    // Otherwise start from the largest diagonal element, which keeps the square root well away
    // from zero. A half turn about x has the diagonal (1, -1, -1), so i = 0, s = 2 and x = 1.
    int i = 0;
    if (m[4] > m[0])
        i = 1;
    if (m[8] > m[i * 3 + i])
        i = 2;
    // The other two axes in cyclic order, which gives the differences and sums below the right
    // signs for any i.
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    float s = std::sqrt(m[i * 3 + i] - (m[j * 3 + j] + m[k * 3 + k]) + 1.0f);
    q[i] = s * 0.5f;
    if (s != 0)
        s = 0.5f / s;
    q[3] = (m[k * 3 + j] - m[j * 3 + k]) * s;
    q[j] = (m[i * 3 + j] + m[j * 3 + i]) * s;
    q[k] = (m[i * 3 + k] + m[k * 3 + i]) * s;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] getters
// ---------------------------------------------------------------------------------------------------
const char* MeshGetName(MeshHandle h)
{
    const MeshRecord* p = MeshGetRecord(h);
    // The string belongs to the record and lasts until the next MeshSetName or the release of the
    // slot.
    return p ? p->m_sName : nullptr;
}

void MeshGetBoundsCentre(MeshHandle h, float* pOut3)
{
    const MeshRecord* p = MeshGetRecord(h);
    for (int i = 0; i < 3; ++i)
        pOut3[i] = p ? p->m_vCentre[i] : 0.0f;
}

void MeshGetBoundsExtents(MeshHandle h, float* pOut3)
{
    const MeshRecord* p = MeshGetRecord(h);
    for (int i = 0; i < 3; ++i)
        pOut3[i] = p ? p->m_vExtents[i] : 0.0f;
}

float MeshGetBoundsRadius(MeshHandle h)
{
    const MeshRecord* p = MeshGetRecord(h);
    return p ? p->m_fRadius : 0.0f;
}

// Returns the address of the list head, so the caller can change the head in place. The address is
// valid while the record exists.
SemanticValue** MeshGetSemanticList(MeshHandle h)
{
    if (h < 0)
        return nullptr;
    MeshRecord* p = MeshGetRecord(h);
    return p ? &p->m_pSemantics : nullptr;
}

bool MeshIsInLevelArena(MeshHandle h)
{
    const MeshRecord* p = MeshGetRecord(h);
    return p && p->m_bInLevelArena;
}

uint32_t MeshGetSubMeshCount(MeshHandle h)
{
    const MeshRecord* p = MeshGetRecord(h);
    return p ? p->m_nSubMeshCount : 0;
}

const MeshBoneRestPose* MeshGetRestPose(MeshHandle h)
{
    const MeshRecord* p = MeshGetRecord(h);
    return p && !p->m_aRestPose.empty() ? p->m_aRestPose.data() : nullptr;
}

int32_t MeshGetSubMeshMaterial(MeshHandle h, int32_t s)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? p->m_nMaterial : -1;
}

const int32_t* MeshGetSubMeshIndices(MeshHandle h, int32_t s)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p && !p->m_aPalette.empty() ? p->m_aPalette.data() : nullptr;
}

uint32_t MeshGetSubMeshIndexCount(MeshHandle h, int32_t s)
{
    // Handles the "no mesh" value without the log line that a bad handle produces.
    if (h == -1)
        return 0;
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? static_cast<uint32_t>(p->m_aPalette.size()) : 0;
}

void MeshGetSubMeshBounds(MeshHandle h, int32_t s, float* pScale4, float* pBias4)
{
    const SubMeshRecord* p = SubMesh(h, s);
    // Supplies neutral values, scale 1 and bias 0, when the sub-mesh does not exist, so the
    // outputs are always written.
    SubMeshRecord empty;
    std::memcpy(pScale4, (p ? p : &empty)->m_vPositionScale, 16);
    std::memcpy(pBias4, (p ? p : &empty)->m_vPositionBias, 16);
}

void MeshGetSubMeshBounds2(MeshHandle h, int32_t s, float* pScale4, float* pBias4)
{
    const SubMeshRecord* p = SubMesh(h, s);
    SubMeshRecord empty;
    std::memcpy(pScale4, (p ? p : &empty)->m_vTexCoord0Scale, 16);
    std::memcpy(pBias4, (p ? p : &empty)->m_vTexCoord0Bias, 16);
}

int32_t MeshGetSubMeshTriangleCount(MeshHandle h, int32_t s, int32_t l)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? PerLod(p->m_aTriangleCount, l, 0) : 0;
}

int32_t MeshGetSubMeshFirstTriangle(MeshHandle h, int32_t s, int32_t l)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? PerLod(p->m_aFirstTriangle, l, 0) : 0;
}

int32_t MeshGetSubMeshFirstVertex(MeshHandle h, int32_t s, int32_t l)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? RangeValue(p->m_aVertexRange, l, 0, p->m_nDefaultFirstVertex) : 0;
}

int32_t MeshGetSubMeshVertexCount(MeshHandle h, int32_t s, int32_t l)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? RangeValue(p->m_aVertexRange, l, 1, p->m_nDefaultVertexCount) : 0;
}

int32_t MeshGetSubMeshTriangleCountA(MeshHandle h, int32_t s, int32_t l)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? PerLod(p->m_aTriangleCountA, l, 0) : 0;
}

// The A triangles of every LOD end at the same last triangle, so the first is counted back from
// it: last 99 with 40 triangles gives 99 - 40 + 1 = 60.
int32_t MeshGetSubMeshFirstTriangleA(MeshHandle h, int32_t s, int32_t l)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? p->m_nLastTriangleA - PerLod(p->m_aTriangleCountA, l, 0) + 1 : 0;
}

int32_t MeshGetSubMeshFirstVertexA(MeshHandle h, int32_t s, int32_t l)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? RangeValue(p->m_aVertexRangeA, l, 0, p->m_nDefaultFirstVertex) : 0;
}

int32_t MeshGetSubMeshVertexCountA(MeshHandle h, int32_t s, int32_t l)
{
    const SubMeshRecord* p = SubMesh(h, s);
    return p ? RangeValue(p->m_aVertexRangeA, l, 1, p->m_nDefaultVertexCount) : 0;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] drawing
// ---------------------------------------------------------------------------------------------------
void SetMeshDebugDrawHook(void (*pfn)(const RenderRecord*, int))
{
    s_pfnDebugDraw = pfn;
}

// Culls each sub-mesh against the record's views and queues one command per survivor. Only
// sub-meshes bound to a single bone are tested; the others keep the record's full view mask and
// position.
void MeshSubmitDraw(MeshHandle h, const RenderRecord* pRecord, uint32_t nPassMask, const uint8_t* pHiddenFlags)
{
    MeshRecord* p = MeshGetRecord(h);
    if (!p || !pRecord)
        return;
    int32_t& nCounter = s_table.m_aCounters[size_t(h)];
    // Counted before the view mask is tested, so a record that no view wants still counts as
    // submitted.
    if (nCounter >= 0)
        ++nCounter;
    if (pRecord->m_nViewMask == 0)
        return;
    ISceneGpu* pGpu = GetSceneGpu();
    // Zero or a negative distance turns the far test off.
    const float fFar = pRecord->m_fFarCull > 0 ? pRecord->m_fFarCull : -1.0f;
    for (uint32_t s = 0; s < p->m_nSubMeshCount; ++s)
    {
        const SubMeshRecord& sub = p->m_aSubMeshes[s];
        if ((pHiddenFlags && (pHiddenFlags[s] & 1)) || !(nPassMask & sub.m_nPassMask))
            continue;
        uint32_t nView = pRecord->m_nViewMask;
        float vCentre[3] = {pRecord->m_vPosition[0], pRecord->m_vPosition[1], pRecord->m_vPosition[2]};
        // One palette entry means the whole sub-mesh follows one matrix, so its box can be moved
        // exactly. With several bones, or no matrices, this box would not bound the posed
        // vertices.
        if (sub.m_aPalette.size() == 1 && pRecord->m_pBoneMatrices && sub.m_aPalette[0] >= 0)
        {
            const float* m = pRecord->m_pBoneMatrices + size_t(sub.m_aPalette[0]) * 12;
            float vHalf[3];
            for (int r = 0; r < 3; ++r)
            {
                vCentre[r] = m[r * 4] * sub.m_vCentre[0] + m[r * 4 + 1] * sub.m_vCentre[1] + m[r * 4 + 2] * sub.m_vCentre[2] + m[r * 4 + 3];
                // Absolute matrix values give the axis-aligned box around the rotated one: after a
                // quarter turn about z, half sizes (1, 2, 3) become (2, 1, 3).
                vHalf[r] = std::fabs(m[r * 4]) * sub.m_vExtents[0] + std::fabs(m[r * 4 + 1]) * sub.m_vExtents[1] +
                           std::fabs(m[r * 4 + 2]) * sub.m_vExtents[2];
            }
            // The far distance applies to view 0 alone; the other view bits pass through
            // unchanged.
            if ((nView & 1) && fFar > 0)
            {
                float vCamera[3];
                pGpu->GetViewCameraPosition(0, vCamera);
                const float dx = vCentre[0] - vCamera[0], dy = vCentre[1] - vCamera[1], dz = vCentre[2] - vCamera[2];
                // Distance to the near side of the sphere around the box. With the centre 100 away
                // and half sizes (2, 3, 6) the radius is 7 and d is 93: a far distance of 95 keeps
                // the sub-mesh, 90 drops it from view 0.
                const float d = std::sqrt(dx * dx + dy * dy + dz * dz) -
                                std::sqrt(vHalf[0] * vHalf[0] + vHalf[1] * vHalf[1] + vHalf[2] * vHalf[2]);
                if (d > fFar)
                    nView &= ~1u;
            }
            // An override on the record skips only this box test, not the far test above.
            if (nView && !pRecord->m_pViewTestOverride)
                nView &= pGpu->GetBoxViewMask(vCentre, vHalf);
        }
        if (nView)
            pGpu->AddMeshDrawCommand({{vCentre[0], vCentre[1], vCentre[2], 1.0f}, pRecord, int32_t(s), pRecord->m_fSortValue, 0, nView});
    }
    // A mesh with a CPU mesh but no sub-meshes still gets one command, at the record's position
    // and without culling.
    if (p->m_nSubMeshCount == 0 && p->m_nCpuMesh >= 0)
        pGpu->AddMeshDrawCommand({{pRecord->m_vPosition[0], pRecord->m_vPosition[1], pRecord->m_vPosition[2], 1.0f},
                                  pRecord, -1, pRecord->m_fSortValue, 0, pRecord->m_nViewMask});
    // Negative means the top bit of the pass flags is set. The hook runs once per submission, even
    // if every sub-mesh was culled.
    if (pGpu->GetPassFlags() < 0 && s_pfnDebugDraw)
        s_pfnDebugDraw(pRecord, -1);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] records made by code
// ---------------------------------------------------------------------------------------------------
int32_t MeshAddRecord(const SMeshRecordDesc& desc)
{
    if (!EnsureTable())
        return -1;
    // The lowest empty slot; the loader's next id moves past it so that no load reuses it.
    int32_t h = 0;
    // Looks at the slots directly, because MeshGetRecord would fill each empty slot it was asked
    // about.
    while (h < s_table.m_nCapacity && s_table.m_apRecords[size_t(h)])
        ++h;
    MeshRecord* p = h < s_table.m_nCapacity ? MeshGetRecord(h) : nullptr;
    if (!p)
    {
        AssetLog(e_AssetLogProgram, "MeshAddRecord : the table of %d meshes is full\n", s_table.m_nCapacity);
        return -1;
    }
    while (GetNextMeshId() <= h)
        TakeNextMeshId();
    p->m_nCpuMesh = desc.m_nCpuMesh;
    p->m_nHierarchy = desc.m_nHierarchy;
    const int32_t n = desc.m_nBoneCount > 0 ? desc.m_nBoneCount : 0;
    p->m_aBindPose.clear();
    p->m_aInverseBindPose.clear();
    // Each matrix array is optional and copied independently of the other, so a record can hold
    // just one of them.
    if (desc.m_pBoneTransforms && n)
        p->m_aBindPose.assign(desc.m_pBoneTransforms, desc.m_pBoneTransforms + size_t(n) * 12);
    if (desc.m_pInverseBindPose && n)
        p->m_aInverseBindPose.assign(desc.m_pInverseBindPose, desc.m_pInverseBindPose + size_t(n) * 12);
    return h;
}

// Unlike MeshReleaseLevelMeshes, this covers all slots and leaves the draw counters, the aux table
// and the next mesh id as they are.
void MeshClearRecords()
{
    for (int32_t h = 0; h < s_table.m_nCapacity; ++h)
        if (s_table.m_apRecords[size_t(h)])
        {
            MeshReleaseStreamRow(h);
            s_table.m_apRecords[size_t(h)].reset();
        }
}

int32_t MeshGetCpuMesh(MeshHandle h)
{
    // Negative handles return here without making a table or writing a log line; one beyond the
    // capacity is still logged by MeshGetRecord.
    if (h < 0)
        return -1;
    const MeshRecord* p = MeshGetRecord(h);
    return p ? p->m_nCpuMesh : -1;
}

int32_t MeshGetHierarchy(MeshHandle h)
{
    if (h < 0)
        return -1;
    const MeshRecord* p = MeshGetRecord(h);
    return p ? p->m_nHierarchy : -1;
}

int32_t MeshGetBoneCount(MeshHandle h)
{
    if (h < 0)
        return 0;
    const MeshRecord* p = MeshGetRecord(h);
    if (!p)
        return 0;
    // Takes the larger array, since a record made by code may have only one. Each matrix is 12
    // floats, so 36 floats mean 3 bones.
    return static_cast<int32_t>(std::max(p->m_aBindPose.size(), p->m_aInverseBindPose.size()) / 12);
}

const float* MeshGetBoneTransforms(MeshHandle h)
{
    if (h < 0)
        return nullptr;
    const MeshRecord* p = MeshGetRecord(h);
    return p && !p->m_aBindPose.empty() ? p->m_aBindPose.data() : nullptr;
}

// Points into the record's own array; MeshSetBindPose or a release of the slot ends its validity.
const float* MeshGetInverseBindPose(MeshHandle h)
{
    if (h < 0)
        return nullptr;
    const MeshRecord* p = MeshGetRecord(h);
    return p && !p->m_aInverseBindPose.empty() ? p->m_aInverseBindPose.data() : nullptr;
}
