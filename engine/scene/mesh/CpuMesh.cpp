// [SECTION] table
// [SECTION] node names
// [SECTION] adding nodes
// [SECTION] accessors

#include "engine/scene/mesh/CpuMesh.h"

#include <cstring>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/assets/AssetLoaderSettings.h"

namespace
{

// Largest node block accepted (counts come from mesh files).
constexpr uint64_t CPU_MESH_MAX_NODE_BYTES = 64ull * 1024 * 1024;

// Process-wide state behind all CpuMesh functions. A slot counts as used once m_apRecords holds a
// record, so a handle that was given out but never read still looks free. Both vectors have
// m_nCapacity entries and are indexed by handle.
struct SCpuMeshTable
{
    bool m_bCreated = false;
    uint32_t m_nCapacity = 0;
    // Slot that CpuMeshAllocHandle gives out next. It is a cached search result, so it is checked
    // again before use.
    uint32_t m_nNextFree = 0;
    std::vector<SCpuMesh*> m_apRecords; // null = free
    std::vector<uint8_t> m_abLevel;     // per slot: the record came from the level arena
    bool m_bLevelMode = false;
    // Highest used slot when the level began; ReleaseLevelCpuMeshes clears from the slot after it.
    // With -1 the clearing starts at slot 0.
    int32_t m_nLevelStart = -1;
};

SCpuMeshTable g_cpuMeshes;

// Picks the arena by the mode at the moment of the call, so a mode switch affects later
// allocations only. Callers check the result for null before they allocate.
MorvaEngine::CMixedAllocator* CurrentArena()
{
    return g_cpuMeshes.m_bLevelMode ? MorvaEngine::GetLevelArena() : MorvaEngine::GetMainArena();
}

// Without a table the capacity is 0, so each handle is refused here and m_apRecords is not
// indexed. pWhat names the calling function in the log line.
bool HandleValid(CpuMeshHandle h, const char* pWhat)
{
    if (h >= 0 && static_cast<uint32_t>(h) < g_cpuMeshes.m_nCapacity)
        return true;
    LogPrintf("%s: CPU mesh handle %d outside the table (%u)\n", pWhat, h, g_cpuMeshes.m_nCapacity);
    return false;
}

int32_t HighestUsed()
{
    // The capacity is made signed before the subtraction, so an empty table starts at -1, skips
    // the loop and returns -1.
    for (int32_t i = static_cast<int32_t>(g_cpuMeshes.m_nCapacity) - 1; i >= 0; --i)
        if (g_cpuMeshes.m_apRecords[static_cast<size_t>(i)])
            return i;
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] table
// ---------------------------------------------------------------------------------------------

namespace
{
// The table follows the level-resource switch: its mode, and its level start when switched on.
void OnLevelResourceMode(bool bOn)
{
    // Switching the mode off leaves the recorded level start alone, so a later
    // ReleaseLevelCpuMeshes still knows where the level's slots begin.
    SetCpuMeshLevelMode(bOn);
    if (bOn)
        RecordCpuMeshLevelStart();
}
} // namespace

// A negative capacity becomes 0, which makes a table that refuses every handle.
bool InitCpuMeshTable(int32_t nCapacity, int32_t /*nSecondSize: the hashed second table is not kept*/)
{
    // The flag outlives the table, so making the table again does not register the listener twice.
    // If registration returns false, the next call tries again.
    static bool s_bListening = false;
    if (!s_bListening)
        s_bListening = RegisterLevelResourceModeListener(OnLevelResourceMode);
    if (nCapacity < 0)
        nCapacity = 0;
    // An existing table goes through FreeCpuMeshTable so that its use is logged before the slots
    // are forgotten.
    if (g_cpuMeshes.m_bCreated)
        FreeCpuMeshTable();
    // The fresh table also resets level mode to off and the level start to -1, so a mode set
    // before this call does not carry over.
    g_cpuMeshes = SCpuMeshTable();
    g_cpuMeshes.m_bCreated = true;
    g_cpuMeshes.m_nCapacity = static_cast<uint32_t>(nCapacity);
    g_cpuMeshes.m_apRecords.assign(static_cast<size_t>(nCapacity), nullptr);
    g_cpuMeshes.m_abLevel.assign(static_cast<size_t>(nCapacity), 0);
    return true;
}

void FreeCpuMeshTable()
{
    if (!g_cpuMeshes.m_bCreated)
        return;
    // The counts are read from the live table, so this must run before the reset below.
    EngineLogSection(2, false, false, "CPU Mesh Handles\t= %d / %d  (Max ID = %d)\n", CpuMeshGetUsedCount(),
                     static_cast<int>(g_cpuMeshes.m_nCapacity), HighestUsed());
    // Drops the record pointers only; nothing is handed back to an arena here. With m_bCreated
    // false again, the next CpuMeshAllocHandle makes a default table.
    g_cpuMeshes = SCpuMeshTable();
}

int32_t CpuMeshGetCapacity() { return static_cast<int32_t>(g_cpuMeshes.m_nCapacity); }

// Counts by scanning the slots, so the cost grows with the capacity. Handles given out but not yet
// read are not included.
int32_t CpuMeshGetUsedCount()
{
    int32_t n = 0;
    for (SCpuMesh* pRecord : g_cpuMeshes.m_apRecords)
        n += pRecord != nullptr;
    return n;
}

// Gives out the cached slot, then looks ahead for the one to give out next. The slot itself stays
// null until CpuMeshGet makes its record.
CpuMeshHandle CpuMeshAllocHandle()
{
    if (!g_cpuMeshes.m_bCreated)
        InitCpuMeshTable(kCpuMeshDefaultCapacity);
    const uint32_t nCapacity = g_cpuMeshes.m_nCapacity;
    const uint32_t h = g_cpuMeshes.m_nNextFree;
    // The cached slot can have been filled since it was found, because CpuMeshGet makes a record
    // for any handle in range. The first test also covers a table of capacity 0.
    if (h >= nCapacity || g_cpuMeshes.m_apRecords[h])
    {
        LogPrintf("CpuMeshAllocHandle: no free CPU mesh handle (%u)\n", nCapacity);
        return -1;
    }
    // Searches the other slots once, starting after h and wrapping round: with capacity 500 and h
    // = 499, the first slot tried is 0. If none is free, m_nNextFree stays at h, and the check
    // above refuses it once h has a record.
    for (uint32_t i = 1; i < nCapacity; ++i)
    {
        const uint32_t nSlot = (h + i) % nCapacity;
        if (!g_cpuMeshes.m_apRecords[nSlot])
        {
            g_cpuMeshes.m_nNextFree = nSlot;
            break;
        }
    }
    return static_cast<CpuMeshHandle>(h);
}

// Reading has a side effect: a valid handle with an empty slot gets a record, which marks the slot
// as used. The accessors below come through here too.
SCpuMesh* CpuMeshGet(CpuMeshHandle h)
{
    if (!HandleValid(h, "CpuMeshGet"))
        return nullptr;
    // A reference to the slot itself, so the assignment below stores the new record in the table.
    SCpuMesh*& pRecord = g_cpuMeshes.m_apRecords[static_cast<size_t>(h)];
    if (!pRecord)
    {
        MorvaEngine::CMixedAllocator* pArena = CurrentArena();
        pRecord = pArena ? pArena->Alloc<SCpuMesh>(1) : nullptr;
        if (!pRecord)
        {
            LogPrintf("CpuMeshGet: no memory for CPU mesh %d\n", h);
            return nullptr;
        }
        g_cpuMeshes.m_abLevel[static_cast<size_t>(h)] = g_cpuMeshes.m_bLevelMode ? 1 : 0;
    }
    return pRecord;
}

void SetCpuMeshLevelMode(bool bOn) { g_cpuMeshes.m_bLevelMode = bOn; }
bool IsCpuMeshLevelMode() { return g_cpuMeshes.m_bLevelMode; }
void RecordCpuMeshLevelStart() { g_cpuMeshes.m_nLevelStart = g_cpuMeshes.m_bCreated ? HighestUsed() : -1; }

// Clears by position, not by which arena a record came from: with a level start of 41 and a
// highest used slot of 60, slots 42 to 60 are emptied. Only the table entries are cleared; the
// memory is left to its arena. Record pointers obtained earlier for these slots must not be used
// as if the table still held them.
void ReleaseLevelCpuMeshes()
{
    const int32_t nHighest = HighestUsed();
    for (int32_t i = g_cpuMeshes.m_nLevelStart + 1; i <= nHighest; ++i)
    {
        g_cpuMeshes.m_apRecords[static_cast<size_t>(i)] = nullptr;
        g_cpuMeshes.m_abLevel[static_cast<size_t>(i)] = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] node names
// ---------------------------------------------------------------------------------------------

namespace
{

// Both strings must be non-null. A text equal to the prefix also matches, which leaves an empty
// rest.
bool StartsWith(const char* pText, const char* pPrefix) { return std::strncmp(pText, pPrefix, std::strlen(pPrefix)) == 0; }

// The primitive a node stands for. e_Shape_None covers polygon geometry, including names that
// begin with "poly_" or "convex_".
enum EShape
{
    e_Shape_None,
    e_Shape_Sphere,
    e_Shape_Capsule,
    e_Shape_Box
};

// Shape prefix of the name: the shape, its flag, and the rest of the name after the prefix.
EShape ReadShapePrefix(const char* pName, uint32_t* pFlags, const char** ppRest)
{
    struct SPrefix
    {
        const char* m_pText;
        EShape m_eShape;
        uint32_t m_nFlag;
    };
    // "poly_" and "convex_" give no shape and no flag, but they must be listed so that they are
    // stripped and the role prefix behind them can be found.
    static const SPrefix s_aPrefixes[] = {
        {"poly_", e_Shape_None, 0},
        {"convex_", e_Shape_None, 0},
        {"sphere_", e_Shape_Sphere, e_CpuNodeSphere},
        {"capsule_", e_Shape_Capsule, e_CpuNodeCapsule},
        {"box_", e_Shape_Box, e_CpuNodeBox},
    };
    // The first match ends the search and only one prefix is removed: "box_col_wall" gives the box
    // shape, flag 0x40 and the rest "col_wall".
    for (const SPrefix& prefix : s_aPrefixes)
    {
        if (StartsWith(pName, prefix.m_pText))
        {
            *pFlags |= prefix.m_nFlag;
            *ppRest = pName + std::strlen(prefix.m_pText);
            return prefix.m_eShape;
        }
    }
    *ppRest = pName;
    return e_Shape_None;
}

// The role is looked up in pRest, after the shape prefix, while the script prefixes are compared
// with the whole name. So "convex_vol_script_door" has the rest "vol_script_door", which gives
// 0x3, and the script flag 0x80 makes it 0x83.
uint32_t RoleAndScriptFlags(const char* pName, const char* pRest)
{
    struct SRole
    {
        const char* m_pText;
        uint32_t m_nFlags;
    };
    // The posed flags set here decide whether CpuMeshAddNode reserves room for the node in the
    // posed-vertex and posed-plane buffers.
    static const SRole s_aRoles[] = {
        {"col_", e_CpuNodePosedVertices | e_CpuNodePosedPlanes | e_CpuNodeCollision},
        {"vol_", e_CpuNodePosedVertices | e_CpuNodePosedPlanes},
        {"ao_", e_CpuNodePosedVertices},
        {"nav_", e_CpuNodeNavigation},
        {"obs_", e_CpuNodeObstacle},
        {"house_", e_CpuNodeHouse},
        {"trigger_", e_CpuNodeTrigger},
    };
    uint32_t nFlags = 0;
    for (const SRole& role : s_aRoles)
    {
        if (StartsWith(pRest, role.m_pText))
        {
            nFlags |= role.m_nFlags;
            // A node gets at most one role from its name.
            break;
        }
    }
    if (StartsWith(pName, "convex_vol_script_"))
        nFlags |= e_CpuNodeConvexScript;
    else if (StartsWith(pName, "poly_col_script_"))
        nFlags |= e_CpuNodePolygonScript;
    return nFlags;
}

} // namespace

// Uses the same two helpers as CpuMeshAddNode, so both agree on what a name means; the record's
// base flags are not part of this result. A null name gives 0.
uint32_t CpuMeshFlagsFromName(const char* pName)
{
    if (!pName)
        return 0;
    uint32_t nFlags = 0;
    const char* pRest = pName;
    ReadShapePrefix(pName, &nFlags, &pRest);
    return nFlags | RoleAndScriptFlags(pName, pRest);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] adding nodes
// ---------------------------------------------------------------------------------------------

namespace
{
// Integer division makes this work for any non-zero alignment, not just powers of two: RoundUp(89,
// 2) is 90.
uint64_t RoundUp(uint64_t n, uint64_t nAlign) { return (n + nAlign - 1) / nAlign * nAlign; }
} // namespace

// Each array starts where the previous one ends, rounded up to its own alignment. A sphere (V 1, B
// 4, F 1, C 1) gives offsets 88, 90, 92, 94, 104, 128 and 144, and a total of 160 bytes. The order
// must match the offset fields that CpuMeshAddNode fills from this array.
void CpuMeshNodeLayout(uint32_t nV, uint32_t nB, uint32_t nF, uint32_t nC, uint32_t* pnOffsets7, uint64_t* pnTotal)
{
    // face sizes, face vertex indices, face first indices, bone numbers, bone weights, vertices, planes
    uint64_t aOffsets[7];
    aOffsets[0] = sizeof(SCpuMeshNode);
    aOffsets[1] = RoundUp(aOffsets[0] + nF, 2);
    aOffsets[2] = RoundUp(aOffsets[1] + 2ull * nC, 2);
    aOffsets[3] = RoundUp(aOffsets[2] + 2ull * nF, 2);
    aOffsets[4] = RoundUp(aOffsets[3] + 2ull * nV * nB, 4);
    aOffsets[5] = RoundUp(aOffsets[4] + 4ull * nV * nB, 16);
    aOffsets[6] = RoundUp(aOffsets[5] + 16ull * nV, 16);
    *pnTotal = aOffsets[6] + 16ull * nF;
    for (int i = 0; i < 7; ++i)
        pnOffsets7[i] = static_cast<uint32_t>(aOffsets[i]);
}

// Works out flags and counts, allocates one block and a copy of the name, fills them, then appends
// the node to the mesh. For a polygon node only the header is filled and the arrays stay zero,
// because the record holds counts but no polygon data.
int32_t CpuMeshAddNode(CpuMeshHandle h, const char* pName, const SCpuMeshNodeRecord& record)
{
    // This makes the mesh record if the slot is empty, so an add refused further down can still
    // leave the slot used by a mesh without nodes.
    SCpuMesh* pMesh = CpuMeshGet(h);
    if (!pMesh)
        return -1;
    if (pMesh->m_nNodeCount >= static_cast<uint32_t>(kCpuMeshMaxNodes))
    {
        LogPrintf("CpuMeshAddNode: CPU mesh %d already holds %d nodes\n", h, kCpuMeshMaxNodes);
        return -1;
    }
    if (!pName)
    {
        LogPrintf("CpuMeshAddNode: node without a name refused (CPU mesh %d)\n", h);
        return -1;
    }

    uint32_t nFlags = record.m_nBaseFlags;
    const char* pRest = pName;
    const EShape eShape = ReadShapePrefix(pName, &nFlags, &pRest);
    uint32_t nV = record.m_nVertexCount, nB = record.m_nInfluences;
    uint32_t nF = record.m_nFaceCount, nC = record.m_nCornerCount;
    // A primitive ignores the record's counts. The sphere has one vertex, the capsule two and the
    // box four; four influences match the record's bone and weight arrays; the single face
    // provides one group of four floats for the parameters.
    if (eShape != e_Shape_None)
    {
        nV = eShape == e_Shape_Sphere ? 1 : (eShape == e_Shape_Capsule ? 2 : 4);
        nB = 4;
        nF = 1;
        nC = 1;
    }
    nFlags |= RoleAndScriptFlags(pName, pRest);

    uint32_t anOffsets[7];
    uint64_t nTotal = 0;
    CpuMeshNodeLayout(nV, nB, nF, nC, anOffsets, &nTotal);
    if (nTotal > CPU_MESH_MAX_NODE_BYTES)
    {
        LogPrintf("CpuMeshAddNode: node '%.64s' of CPU mesh %d too large (%llu bytes)\n", pName, h,
                 static_cast<unsigned long long>(nTotal));
        return -1;
    }
    // The node follows the mode at this moment, whichever arena the mesh record came from.
    MorvaEngine::CMixedAllocator* pArena = CurrentArena();
    uint8_t* pBlock = pArena ? static_cast<uint8_t*>(pArena->AllocRaw(nTotal, 16, 0, nullptr)) : nullptr;
    // Looking one character past the limit is enough to tell a name that fits from one that is too
    // long: 255 characters are kept whole, while 300 are reported as 256 and cut to 255. The flags
    // were already read from the uncut name.
    size_t nNameLength = strnlen(pName, kCpuMeshNodeNameMax + 1);
    if (nNameLength > kCpuMeshNodeNameMax)
    {
        LogPrintf("CpuMeshAddNode: node name of CPU mesh %d cut to %u characters\n", h, kCpuMeshNodeNameMax);
        nNameLength = kCpuMeshNodeNameMax;
    }
    char* pNameCopy = pArena ? reinterpret_cast<char*>(pArena->AllocBytes(static_cast<unsigned>(nNameLength + 1))) : nullptr;
    // Both allocations are checked before anything is written, and the mesh has not been changed
    // yet, so a failure adds no partial node.
    if (!pBlock || !pNameCopy)
    {
        LogPrintf("CpuMeshAddNode: no memory for node '%.64s' of CPU mesh %d\n", pName, h);
        return -1;
    }
    std::memcpy(pNameCopy, pName, nNameLength);
    pNameCopy[nNameLength] = 0;
    // Clears padding and arrays as well as the header, so m_nZero0, m_nZero1 and any array not
    // filled below read as zero.
    std::memset(pBlock, 0, nTotal);

    SCpuMeshNode* pNode = reinterpret_cast<SCpuMeshNode*>(pBlock);
    pNode->m_nFlags = 0;
    pNode->m_nAttributes = ~0u;
    pNode->m_nFaceCount = nF;
    pNode->m_nVertexCount = nV;
    pNode->m_nInfluences = nB;
    // A face with n corners splits into n - 2 triangles, so the sum is C - 2F: six quads have 24
    // corners and give 24 - 12 = 12. Primitives have one face and one corner, and the test makes
    // their count 0 instead of letting the unsigned subtraction wrap.
    pNode->m_nTriangleCount = nC >= 2 * nF ? nC - 2 * nF : 0;
    pNode->m_nFaceSizesOffset = anOffsets[0];
    pNode->m_nFaceIndicesOffset = anOffsets[1];
    pNode->m_nFaceStartsOffset = anOffsets[2];
    pNode->m_nBoneNumbersOffset = anOffsets[3];
    pNode->m_nBoneWeightsOffset = anOffsets[4];
    pNode->m_nVerticesOffset = anOffsets[5];
    pNode->m_nFacePlanesOffset = anOffsets[6];
    pNode->m_pName = pNameCopy;
    pNode->m_nMaterial = record.m_nMaterial;

    // Primitives keep their shape in the ordinary arrays: points and axes as vertices, sizes in
    // the face plane block. The accessors below rely on this placement.
    if (eShape != e_Shape_None)
    {
        float* pVertices = reinterpret_cast<float*>(pBlock + anOffsets[5]);
        float* pParams = reinterpret_cast<float*>(pBlock + anOffsets[6]);
        uint16_t* pBones = reinterpret_cast<uint16_t*>(pBlock + anOffsets[3]);
        float* pWeights = reinterpret_cast<float*>(pBlock + anOffsets[4]);
        const float* p = record.m_vPosition;
        auto setVertex = [pVertices](uint32_t n, float x, float y, float z, float w) {
            pVertices[4 * n] = x;
            pVertices[4 * n + 1] = y;
            pVertices[4 * n + 2] = z;
            pVertices[4 * n + 3] = w;
        };
        if (eShape == e_Shape_Sphere)
        {
            // The centre is the only vertex. The radius fills all four parameters, and
            // CpuMeshGetNodeRadius reads the first.
            setVertex(0, p[0], p[1], p[2], 1.0f);
            for (int i = 0; i < 4; ++i)
                pParams[i] = record.m_fSphereRadius;
        }
        else if (eShape == e_Shape_Capsule)
        {
            const float* a = record.m_vCapsuleHalfAxis;
            // The two vertices are the ends of the axis, not its centre and direction: position
            // (0, 1, 0) with half axis (0, 0.5, 0) gives (0, 1.5, 0) and (0, 0.5, 0).
            setVertex(0, p[0] + a[0], p[1] + a[1], p[2] + a[2], 1.0f);
            setVertex(1, p[0] - a[0], p[1] - a[1], p[2] - a[2], 1.0f);
            for (int i = 0; i < 4; ++i)
                pParams[i] = record.m_fCapsuleRadius;
        }
        else
        {
            const float* x = record.m_mBoxAxes;
            // The centre is a point, so w is 1; the three axes after it are directions, so w is 0.
            // CpuMeshGetNodeTransform depends on this order.
            setVertex(0, p[0], p[1], p[2], 1.0f);
            for (uint32_t n = 0; n < 3; ++n)
                setVertex(n + 1, x[3 * n], x[3 * n + 1], x[3 * n + 2], 0.0f);
            for (int i = 0; i < 3; ++i)
                pParams[i] = record.m_vBoxHalfExtents[i];
            pParams[3] = 0.0f;
        }
        // Each vertex of a primitive gets the same four bones and weights. The stride of 4 is the
        // influence count set for primitives above, so the two must change together. Bone numbers
        // keep their low 16 bits.
        for (uint32_t v = 0; v < nV; ++v)
            for (int i = 0; i < 4; ++i)
            {
                pBones[4 * v + i] = static_cast<uint16_t>(record.m_anBones[i]);
                pWeights[4 * v + i] = record.m_afBoneWeights[i];
            }
    }

    // The flags combine the record's base flags with those from the name. The mesh's own flags and
    // attributes only gather bits as nodes are added.
    pNode->m_nFlags = nFlags;
    pNode->m_nAttributes = record.m_nAttributes;
    pMesh->m_nFlags |= nFlags;
    pMesh->m_nAttributes |= record.m_nAttributes;
    const int32_t nIndex = static_cast<int32_t>(pMesh->m_nNodeCount);
    pMesh->m_apNodes[pMesh->m_nNodeCount++] = pNode;

    // Running byte offsets, 16 bytes per vertex or plane. A node without the flag still gets the
    // current offset but takes no room: with 8 posed vertices, then an unposed node, then a posed
    // one, the vertex offsets are 0, 128 and 128. Because nodes are only appended, earlier nodes
    // get the same offsets again.
    uint32_t nPosedVertices = 0, nPosedPlanes = 0;
    for (uint32_t i = 0; i < pMesh->m_nNodeCount; ++i)
    {
        SCpuMeshNode* pEach = pMesh->m_apNodes[i];
        pEach->m_nPosedVertexOffset = nPosedVertices;
        pEach->m_nPosedPlaneOffset = nPosedPlanes;
        if (pEach->m_nFlags & e_CpuNodePosedVertices)
            nPosedVertices += 16 * pEach->m_nVertexCount;
        if (pEach->m_nFlags & e_CpuNodePosedPlanes)
            nPosedPlanes += 16 * pEach->m_nFaceCount;
    }
    return nIndex;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] accessors
// ---------------------------------------------------------------------------------------------

uint32_t CpuMeshGetNodeCount(CpuMeshHandle h)
{
    // For a valid handle whose slot is still empty, this makes a record and then returns its
    // count.
    const SCpuMesh* pMesh = CpuMeshGet(h);
    return pMesh ? pMesh->m_nNodeCount : 0;
}

uint32_t CpuMeshGetFlags(CpuMeshHandle h)
{
    const SCpuMesh* pMesh = CpuMeshGet(h);
    return pMesh ? pMesh->m_nFlags : 0;
}

uint32_t CpuMeshGetAttributes(CpuMeshHandle h)
{
    const SCpuMesh* pMesh = CpuMeshGet(h);
    return pMesh ? pMesh->m_nAttributes : 0;
}

// The node accessors below go through this check, so a bad index is logged here and reaches them
// as null.
const SCpuMeshNode* CpuMeshGetNode(CpuMeshHandle h, int32_t nNode)
{
    const SCpuMesh* pMesh = CpuMeshGet(h);
    if (!pMesh)
        return nullptr;
    // The negative test comes first; after it the cast to unsigned keeps the value.
    if (nNode < 0 || static_cast<uint32_t>(nNode) >= pMesh->m_nNodeCount)
    {
        LogPrintf("CpuMeshGetNode: node %d of CPU mesh %d outside its %u nodes\n", nNode, h, pMesh->m_nNodeCount);
        return nullptr;
    }
    return pMesh->m_apNodes[nNode];
}

namespace
{
template <class T>
const T* NodeArray(const SCpuMeshNode* pNode, uint32_t SCpuMeshNode::*pOffset)
{
    // The member pointer selects which offset field is added to the block's start. A node whose
    // array has no elements still gives a non-null pointer, so callers must go by the counts.
    return pNode ? reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(pNode) + pNode->*pOffset) : nullptr;
}

// Copies four floats of vertex nVertex (or of the planes block), zeros when the node lacks them.
void CopyFour(float* pOut4, const SCpuMeshNode* pNode, bool bPlanes, uint32_t nIndex)
{
    // A null node counts as having no elements, so it takes the same zero path as an index out of
    // range.
    const uint32_t nCount = pNode ? (bPlanes ? pNode->m_nFaceCount : pNode->m_nVertexCount) : 0;
    if (nIndex >= nCount)
    {
        for (int i = 0; i < 4; ++i)
            pOut4[i] = 0.0f;
        return;
    }
    const float* p = NodeArray<float>(pNode, bPlanes ? &SCpuMeshNode::m_nFacePlanesOffset : &SCpuMeshNode::m_nVerticesOffset);
    std::memcpy(pOut4, p + 4 * nIndex, 4 * sizeof(float));
}
} // namespace

uint32_t CpuMeshGetNodeFlags(CpuMeshHandle h, int32_t nNode)
{
    const SCpuMeshNode* pNode = CpuMeshGetNode(h, nNode);
    return pNode ? pNode->m_nFlags : 0;
}

// Returns the node's own name pointer, not a copy; the text may have been cut to
// kCpuMeshNodeNameMax characters.
const char* CpuMeshGetNodeName(CpuMeshHandle h, int32_t nNode)
{
    const SCpuMeshNode* pNode = CpuMeshGetNode(h, nNode);
    return pNode ? pNode->m_pName : nullptr;
}

uint32_t CpuMeshGetNodeMaterial(CpuMeshHandle h, int32_t nNode)
{
    const SCpuMeshNode* pNode = CpuMeshGetNode(h, nNode);
    return pNode ? pNode->m_nMaterial : 0;
}

uint32_t CpuMeshGetNodeVertexCount(CpuMeshHandle h, int32_t nNode)
{
    const SCpuMeshNode* pNode = CpuMeshGetNode(h, nNode);
    return pNode ? pNode->m_nVertexCount : 0;
}

uint32_t CpuMeshGetNodeFaceCount(CpuMeshHandle h, int32_t nNode)
{
    const SCpuMeshNode* pNode = CpuMeshGetNode(h, nNode);
    return pNode ? pNode->m_nFaceCount : 0;
}

uint32_t CpuMeshGetNodeTriangleCount(CpuMeshHandle h, int32_t nNode)
{
    const SCpuMeshNode* pNode = CpuMeshGetNode(h, nNode);
    return pNode ? pNode->m_nTriangleCount : 0;
}

const uint16_t* CpuMeshGetNodeBoneNumbers(CpuMeshHandle h, int32_t nNode)
{
    return NodeArray<uint16_t>(CpuMeshGetNode(h, nNode), &SCpuMeshNode::m_nBoneNumbersOffset);
}
const uint16_t* CpuMeshGetNodeNameId(CpuMeshHandle h, int32_t nNode) { return CpuMeshGetNodeBoneNumbers(h, nNode); }
const float* CpuMeshGetNodeBoneWeights(CpuMeshHandle h, int32_t nNode)
{
    return NodeArray<float>(CpuMeshGetNode(h, nNode), &SCpuMeshNode::m_nBoneWeightsOffset);
}
const uint16_t* CpuMeshGetNodeFaceIndices(CpuMeshHandle h, int32_t nNode)
{
    return NodeArray<uint16_t>(CpuMeshGetNode(h, nNode), &SCpuMeshNode::m_nFaceIndicesOffset);
}
const uint16_t* CpuMeshGetNodeFaceStarts(CpuMeshHandle h, int32_t nNode)
{
    return NodeArray<uint16_t>(CpuMeshGetNode(h, nNode), &SCpuMeshNode::m_nFaceStartsOffset);
}
const uint8_t* CpuMeshGetNodeFaceSizes(CpuMeshHandle h, int32_t nNode)
{
    return NodeArray<uint8_t>(CpuMeshGetNode(h, nNode), &SCpuMeshNode::m_nFaceSizesOffset);
}
const float* CpuMeshGetNodeVertices(CpuMeshHandle h, int32_t nNode)
{
    return NodeArray<float>(CpuMeshGetNode(h, nNode), &SCpuMeshNode::m_nVerticesOffset);
}
const float* CpuMeshGetNodeFacePlanes(CpuMeshHandle h, int32_t nNode)
{
    return NodeArray<float>(CpuMeshGetNode(h, nNode), &SCpuMeshNode::m_nFacePlanesOffset);
}

// For a sphere or box this is the centre; for a capsule it is the end at position plus half axis.
void CpuMeshGetNodePosition(float* pOut4, CpuMeshHandle h, int32_t nNode)
{
    CopyFour(pOut4, CpuMeshGetNode(h, nNode), false, 0);
}

// What vertex 1 means depends on the shape: the X axis of a box, but the second end point of a
// capsule. A sphere has no vertex 1 and gives zeros.
void CpuMeshGetNodeAxis(float* pOut4, CpuMeshHandle h, int32_t nNode)
{
    CopyFour(pOut4, CpuMeshGetNode(h, nNode), false, 1);
}

void CpuMeshGetNodeTransform(float* pOut12, CpuMeshHandle h, int32_t nNode)
{
    const SCpuMeshNode* pNode = CpuMeshGetNode(h, nNode);
    float aafColumns[4][4]; // X, Y, Z, position
    // (c + 1) % 4 takes vertices 1, 2, 3 and 0 for columns 0 to 3, which moves the position from
    // first to last. Vertices the node lacks become zero columns, so a sphere gives zero axes and
    // a correct position.
    for (uint32_t c = 0; c < 4; ++c)
        CopyFour(aafColumns[c], pNode, false, (c + 1) % 4);
    // Turns the columns into rows and drops w; the position ends up in elements 3, 7 and 11.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            pOut12[4 * r + c] = aafColumns[c][r];
}

// The shape is not checked: a polygon node returns its first face plane here.
void CpuMeshGetNodeShapeParams(float* pOut4, CpuMeshHandle h, int32_t nNode)
{
    CopyFour(pOut4, CpuMeshGetNode(h, nNode), true, 0);
}

// Meaningful for spheres and capsules. A box gives its first half extent, and a bad handle or node
// gives 0.
float CpuMeshGetNodeRadius(CpuMeshHandle h, int32_t nNode)
{
    float afParams[4];
    CpuMeshGetNodeShapeParams(afParams, h, nNode);
    return afParams[0];
}
