// Mesh files and their loading.
//
// [SECTION] bounded chunk reader
// [SECTION] chunk readers
// [SECTION] ReadMeshChunks
// [SECTION] LoadMesh
#include "engine/scene/mesh/MeshFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/io/File.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/material/MaterialFile.h"
#include "engine/scene/mesh/MeshStream.h"
#include "platform/process/KelvarThread.h"

using MorvaEngine::CFile;

// ---------------------------------------------------------------------------------------------------
// [SECTION] bounded chunk reader
// ---------------------------------------------------------------------------------------------------
namespace
{
// Reads from the file without passing the end of the file or of the current chunk.
struct SChunkReader
{
    CFile* m_pFile;
    uint64_t m_nFileLeft;  // bytes of the file not yet read
    uint64_t m_nChunkLeft; // bytes of the current chunk body not yet read

    // Refuses a read that would pass either limit and leaves the file untouched, so a caller can
    // turn false into an error code. The cast to 32 bits loses nothing, because m_nChunkLeft is
    // set from a 32-bit size and n may not exceed it. A read of zero bytes succeeds without
    // calling the file.
    bool Read(void* p, uint64_t n)
    {
        if (n > m_nChunkLeft || n > m_nFileLeft)
            return false;
        if (n && m_pFile->Read(p, static_cast<uint32_t>(n)) != n)
        {
            // After a short read the file position no longer matches the counters. Zeroing the
            // rest makes each later non-empty read fail instead of returning bytes from the wrong
            // place.
            m_nFileLeft = 0;
            return false;
        }
        m_nChunkLeft -= n;
        m_nFileLeft -= n;
        return true;
    }
    bool U32(uint32_t* p)
    {
        uint8_t aBytes[4];
        if (!Read(aBytes, 4))
            return false;
        *p = LittleEndian::LoadU32(aBytes);
        return true;
    }
    // Moves forward by reading into a throwaway buffer, so both limits are checked and counted
    // down as for a normal read. 10000 bytes go as 4096, 4096 and 1808. On failure some of the
    // bytes may already be consumed.
    bool Skip(uint64_t n)
    {
        uint8_t aBuffer[4096];
        while (n)
        {
            const uint64_t nStep = std::min<uint64_t>(n, sizeof(aBuffer));
            if (!Read(aBuffer, nStep))
                return false;
            n -= nStep;
        }
        return true;
    }
};

// Adapter for the material list readers: the context is the SChunkReader of the current chunk, so
// their reads obey the same limits and count down the same totals.
bool ReadForMaterials(void* pContext, void* pOut, uint32_t n)
{
    return static_cast<SChunkReader*>(pContext)->Read(pOut, n);
}

constexpr uint32_t kSliceBytes = 256 * 1024; // file bytes converted at a time (swapped format)

// The process-wide bind block (under loader mutex 4 while threaded).
SBoneBindBlock* BindBlock()
{
    static SBoneBindBlock* s_pBlock = new SBoneBindBlock(); // process lifetime
    return s_pBlock;
}

// Writes the tag highest byte first, so 0x41424344 gives "ABCD"; unprintable bytes become '?'.
// pOut needs room for 5 characters.
const char* TagText(uint32_t nTag, char* pOut)
{
    for (int i = 0; i < 4; ++i)
    {
        const char c = static_cast<char>((nTag >> (8 * (3 - i))) & 0xFF);
        pOut[i] = (c >= 32 && c < 127) ? c : '?';
    }
    pOut[4] = 0;
    return pOut;
}

// A name list (count, then length-prefixed names) kept in the load's scratch area.
struct SNameList
{
    // Names read from the file point into SLoadState::m_pScratch and are valid only as long as
    // that load's state.
    std::vector<const char*> m_apNames;
};

// What one load has learned so far. Each chunk reader leaves its results here for the chunks that
// follow, so the order of chunks in the file matters: names, materials and the header take effect
// only for chunks read after them.
struct SLoadState
{
    MeshHandle m_hMesh;
    bool m_bSwapped;
    CMaterialXmlParser* m_pParser;
    bool m_bHeader = false;
    // Set once a bone list is read in full. From then on bone numbers in later chunks are
    // positions in that list and go through MapBoneIndex; before that they are taken as node
    // numbers unchanged.
    bool m_bNames = false;
    uint32_t m_nHeaderSubMeshes = 0;
    // -3 until a hierarchy is registered for this file; a negative value means there is none to
    // map bones to.
    int32_t m_nHierarchy = -3;
    // -3 until the first CPU1 chunk allocates a handle, which the file's later CPU1 chunks share.
    int32_t m_nCpuMesh = -3;
    SNameList m_bones;
    SNameList m_nodes;
    int32_t m_aMaterials[kMaxMeshMaterials];
    uint32_t m_nMaterialCount = 0;
    // Tells a file without a material list, where each number maps to -1, from one whose list is
    // empty, where each number is refused.
    bool m_bMaterialList = false;
    // Number given to the next sub-mesh. DLOD and PPK1 chunks draw from the same count, so
    // sub-meshes are numbered in file order across both kinds.
    uint32_t m_nSubMeshes = 0;
    std::vector<int32_t> m_aCpuNodes; // CPU-mesh node index of each CPU1 of this file
    // One fixed block that never grows, so pointers handed out by ScratchAlloc stay put for the
    // whole load.
    std::unique_ptr<char[]> m_pScratch{new char[kMeshScratchBytes]};
    uint32_t m_nScratchUsed = 0;
    bool m_bLodWarned = false;

    // Hands out the next n bytes, with no alignment and no way to give them back. m_nScratchUsed
    // never exceeds kMeshScratchBytes, so comparing against the difference cannot wrap as adding n
    // to the used count could.
    char* ScratchAlloc(uint32_t n)
    {
        if (n > kMeshScratchBytes - m_nScratchUsed)
            return nullptr;
        char* p = m_pScratch.get() + m_nScratchUsed;
        m_nScratchUsed += n;
        return p;
    }
};

// Replaces the list's contents. Callers treat any nonzero result as an error, so e_MeshOk has to
// stay zero.
int ReadNameList(SChunkReader& r, SLoadState& st, SNameList& list)
{
    uint32_t nCount;
    if (!r.U32(&nCount))
        return e_MeshTruncated;
    // Each name takes at least its 4-byte length, so a larger count cannot be genuine. With 3999
    // bytes left a count of 1000 is refused, which also keeps the reserve below within the size of
    // the chunk.
    if (uint64_t(nCount) * 4 > r.m_nChunkLeft)
        return e_MeshTruncated;
    list.m_apNames.clear();
    list.m_apNames.reserve(nCount);
    for (uint32_t i = 0; i < nCount; ++i)
    {
        uint32_t nLength;
        if (!r.U32(&nLength))
            return e_MeshTruncated;
        if (nLength > r.m_nChunkLeft)
            return e_MeshTruncated;
        // The added byte cannot wrap: the count and this length were already taken from a chunk of
        // 32-bit size, so nLength is at least 8 below the 32-bit limit.
        char* p = st.ScratchAlloc(nLength + 1);
        if (!p)
            return e_MeshScratchFull;
        if (!r.Read(p, nLength))
            return e_MeshTruncated;
        p[nLength] = 0; // the name ends with its own zero; this one guards a name that lacks it
        list.m_apNames.push_back(p);
    }
    return e_MeshOk;
}

// Bone-list index to hierarchy node: 0 when outside the list or not in the hierarchy.
int32_t MapBoneIndex(const SLoadState& st, uint32_t nIndex)
{
    // Goes from index to name to name id to node. Falling back to node 0 means a result is always
    // a usable number, but a caller cannot tell a missing bone from the root entry 0.
    if (nIndex >= st.m_bones.m_apNames.size() || st.m_nHierarchy < 0)
        return 0;
    const int nNode = HierarchyFindNode(st.m_nHierarchy, NameToId(st.m_bones.m_apNames[nIndex]));
    return nNode >= 0 ? nNode : 0;
}

// Material number to material index; false for a number outside the list.
bool MapMaterial(const SLoadState& st, uint32_t nNumber, int32_t* pOut)
{
    if (!st.m_bMaterialList)
    {
        *pOut = -1;
        return true;
    }
    // The list's count is the bound, not the size of the array: entries past m_nMaterialCount are
    // uninitialised.
    if (nNumber >= st.m_nMaterialCount)
        return false;
    *pOut = st.m_aMaterials[nNumber];
    return true;
}

// The bone palette of a sub-mesh: nCount indices, mapped to hierarchy nodes when the file names its
// bones. False when the chunk ends first.
bool ReadPalette(SChunkReader& r, const SLoadState& st, uint32_t nCount, std::vector<int32_t>* pOut)
{
    // Allocates before reading, so the caller must first have checked nCount * 4 against the bytes
    // left in the chunk, as ReadLod and ReadPacked do.
    pOut->resize(nCount);
    for (uint32_t i = 0; i < nCount; ++i)
    {
        uint32_t n;
        if (!r.U32(&n))
            return false;
        (*pOut)[i] = st.m_bNames ? MapBoneIndex(st, n) : static_cast<int32_t>(n);
    }
    return true;
}

// Copied bytewise because p points into a byte buffer with no promised alignment. The value is
// taken in the machine's own byte order, unlike SChunkReader::U32, which decodes little-endian.
float F32(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
uint32_t U32At(const uint8_t* p)
{
    uint32_t n;
    std::memcpy(&n, p, 4);
    return n;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] chunk readers
// ---------------------------------------------------------------------------------------------------
int ReadHeader(SChunkReader& r, SLoadState& st)
{
    // Fixed 108-byte header: centre at 4, radius at 48, extents at 52, sub-mesh count at 96 and
    // the must-be-zero word at 100. The other bytes are read but not used.
    uint8_t b[108];
    if (!r.Read(b, sizeof(b)))
        return e_MeshTruncated;
    SMeshHeader h;
    for (int i = 0; i < 3; ++i)
    {
        h.m_vCentre[i] = F32(b + 4 + 4 * i);
        h.m_vExtents[i] = F32(b + 52 + 4 * i);
    }
    h.m_fRadius = F32(b + 48);
    h.m_nSubMeshCount = U32At(b + 96);
    h.m_nMustBeZero = U32At(b + 100);
    // Every sub-mesh needs a chunk of at least 116 bytes in the rest of the file.
    if (uint64_t(h.m_nSubMeshCount) * 116 > r.m_nFileLeft)
        return e_MeshBadDescription;
    st.m_nHeaderSubMeshes = h.m_nSubMeshCount;
    st.m_bHeader = true;
    // Mutex 0 guards the stream rows and the pending buffers, which concurrent loads share. It is
    // taken after the file read, so no other load waits on the disk here.
    CKelvarMutexLock lock(LoaderLock(0));
    if (!MeshSetupStreams(st.m_hMesh, h))
        return e_MeshHeaderOrMaterial;
    return e_MeshOk;
}

// Reads the node names, then an inner block of tag, size and pairs of 32-bit numbers. The first
// number of a pair picks a name, the second is another name index or -1. The hierarchy is only
// registered here; ReadBoneNames gives it to the mesh.
int ReadNodeNames(SChunkReader& r, SLoadState& st)
{
    if (int e = ReadNameList(r, st, st.m_nodes))
        return e;
    uint32_t nInnerTag, nSize;
    if (!r.U32(&nInnerTag) || !r.U32(&nSize))
        return e_MeshTruncated;
    // One pair is 8 bytes, so 40 bytes are 5 links and 44 bytes are refused.
    if (nSize % 8 || nSize > r.m_nChunkLeft)
        return e_MeshTruncated;
    const uint32_t nLinks = nSize / 8;
    // ScratchAlloc gives unaligned memory, so 8 spare bytes leave room to move the start up to a
    // multiple of 8. An address with remainder 3 moves by (8 - 3) % 8 = 5; one already aligned
    // moves by 0.
    char* pLinks = st.ScratchAlloc(nSize + 8);
    if (!pLinks)
        return e_MeshScratchFull;
    int32_t(*aLinks)[2] = reinterpret_cast<int32_t(*)[2]>(pLinks + (8 - reinterpret_cast<uintptr_t>(pLinks) % 8) % 8);
    if (!r.Read(aLinks, nSize))
        return e_MeshTruncated;
    const uint32_t nNames = static_cast<uint32_t>(st.m_nodes.m_apNames.size());
    // Both numbers are checked before registration, so RegisterHierarchy gets no index outside the
    // name list.
    for (uint32_t i = 0; i < nLinks; ++i)
        if (aLinks[i][0] < 0 || uint32_t(aLinks[i][0]) >= nNames || aLinks[i][1] < -1 ||
            (aLinks[i][1] >= 0 && uint32_t(aLinks[i][1]) >= nNames))
            return e_MeshBadNumber;
    SHierarchyDescription desc{static_cast<int32_t>(nLinks), st.m_nodes.m_apNames.data(), static_cast<int32_t>(nNames), aLinks};
    st.m_nHierarchy = RegisterHierarchy(desc);
    if (st.m_nHierarchy < 0)
        return e_MeshRefused;
    return e_MeshOk;
}

int ReadBoneNames(SChunkReader& r, SLoadState& st)
{
    // Without a usable node list a hierarchy of one node, "Unnamed", stands in, so that bones have
    // a node 0 to fall back to.
    if (st.m_nHierarchy == -3 || st.m_nHierarchy == -1)
    {
        static const char* const s_apUnnamed[1] = {"Unnamed"};
        static const int32_t s_aLink[1][2] = {{0, -1}};
        const SHierarchyDescription desc{1, s_apUnnamed, 1, s_aLink};
        st.m_nHierarchy = RegisterHierarchy(desc);
        st.m_bones.m_apNames.assign(1, s_apUnnamed[0]);
    }
    // Happens only when the file has a bone list, and before the list is read, so the mesh has its
    // hierarchy even if the list then turns out to be cut short.
    if (st.m_nHierarchy != -1)
        MeshSetHierarchy(st.m_hMesh, st.m_nHierarchy);
    if (int e = ReadNameList(r, st, st.m_bones))
        return e;
    st.m_bNames = true;
    return e_MeshOk;
}

int ReadBindBlock(SChunkReader& r, SLoadState& st, const char* szFile)
{
    const int nNodes = st.m_nHierarchy >= 0 ? HierarchyGetNodeCount(st.m_nHierarchy) : 0;
    if (nNodes > kBoneBindMaxNodes)
        return e_MeshHierarchyTooLarge;
    // Each bone stores a 48-byte matrix and a 12-byte vector, so 10 bones need 600 bytes. Checked
    // before the lock is taken and the shared block is overwritten.
    if (uint64_t(st.m_bones.m_apNames.size()) * 60 > r.m_nChunkLeft)
        return e_MeshTruncated;
    // Held until MeshSetBindPose has used the block. Releasing it earlier would let another load
    // overwrite the poses, because there is one block for the whole process.
    CKelvarMutexLock lock(LoaderLock(4));
    SBoneBindBlock* b = BindBlock();
    // The block still holds the previous mesh's values. Nodes that no bone of this file names must
    // end with a zero vector and an identity matrix; with rows of four floats, elements 0, 5 and
    // 10 are the diagonal.
    std::memset(b->m_aVectors, 0, sizeof(b->m_aVectors));
    for (int i = 0; i < kBoneBindMaxNodes; ++i)
    {
        std::memset(b->m_aMatrices[i], 0, sizeof(b->m_aMatrices[i]));
        b->m_aMatrices[i][0] = b->m_aMatrices[i][5] = b->m_aMatrices[i][10] = 1.0f;
    }
    b->m_nNodeCount = static_cast<uint32_t>(nNodes);
    for (const char* szBone : st.m_bones.m_apNames)
    {
        int nNode = st.m_nHierarchy >= 0 ? HierarchyFindNode(st.m_nHierarchy, RegisterName(szBone)) : -1;
        if (nNode < 0 || nNode >= kBoneBindMaxNodes)
        {
            EngineLogPrintfEx(false, false, "Node not found in hierarchy : %s\n", szBone);
            AssetLog(e_AssetLogProgram, "Node not found in hierarchy : %s (%s)\n", szBone, szFile);
            // The bone's 60 bytes still have to be read, or the next bone would start at the wrong
            // place. They land in node 0, and whichever bone is read last into a node determines
            // its values.
            nNode = 0;
        }
        if (!r.Read(b->m_aMatrices[nNode], 48) || !r.Read(b->m_aVectors[nNode], 12))
            return e_MeshTruncated;
    }
    MeshSetBindPose(st.m_hMesh, *b);
    return e_MeshOk;
}

// Reads either form of the list, names or paths, into the same array, so MapMaterial need not know
// which one the file used.
int ReadMaterials(SChunkReader& r, SLoadState& st, bool bPaths)
{
    const SMaterialListSource src{&ReadForMaterials, &r};
    uint32_t nCount = 0;
    const int n = bPaths ? ReadMaterialPathList(src, st.m_aMaterials, &nCount, st.m_pParser)
                         : ReadMaterialList(src, st.m_aMaterials, &nCount, st.m_pParser);
    st.m_nMaterialCount = nCount;
    st.m_bMaterialList = true;
    if (n == 2)
    {
        // Malformed list: tell the too-many and too-long cases apart for the caller.
        return nCount > kMaxMeshMaterials ? e_MeshTooManyMaterials : e_MeshNameTooLong;
    }
    // Any other nonzero result shares its code with a failed header. ReadMeshChunks still runs its
    // closing steps for that code before it returns the error.
    return n ? e_MeshHeaderOrMaterial : e_MeshOk;
}

// DLOD fixed part: offsets 0-103 shared with PPK1 (PPK1 stops at 108).
void ParseCommon(const uint8_t* b, float* pCentre, float* pParams, uint32_t* pNodes, float* pSort, float* pExtents,
                 uint32_t* pPass, uint32_t* pMaterial, uint32_t* pPalette, uint32_t* pCount)
{
    // b must hold at least 104 bytes. Centre is at 4, four params at 16, four node numbers at 32,
    // the sort value at 48 and extents at 52; bytes 0-3 and 64-87 are not used. The node numbers
    // come out raw, and the caller maps them.
    for (int i = 0; i < 3; ++i)
    {
        pCentre[i] = F32(b + 4 + 4 * i);
        pExtents[i] = F32(b + 52 + 4 * i);
    }
    for (int i = 0; i < 4; ++i)
    {
        pParams[i] = F32(b + 16 + 4 * i);
        pNodes[i] = U32At(b + 32 + 4 * i);
    }
    *pSort = F32(b + 48);
    *pPass = U32At(b + 88);
    *pMaterial = U32At(b + 92);
    *pPalette = U32At(b + 96);
    *pCount = U32At(b + 100);
}

// Reads one sub-mesh: fixed part, bone palette, LOD pairs, then the vertices and indices of each
// LOD. All sizes are checked before the streams are set up, and the streams must exist before the
// data is read straight into them.
int ReadLod(SChunkReader& r, SLoadState& st)
{
    if (!st.m_bHeader)
        return e_MeshSubMeshBeforeHeader;
    // 104 shared bytes, then type, sub-type and storage for 16 elements (3 * 64 = 192), scale and
    // bias of four floats each (2 * 256 = 512) and the stride word at 808: 812 in all.
    std::vector<uint8_t> b(812);
    if (!r.Read(b.data(), 812))
        return e_MeshTruncated;
    SMeshLodDesc d;
    uint32_t aNodes[4], nMaterial;
    ParseCommon(b.data(), d.m_vCentre, d.m_aParams, aNodes, &d.m_fSortValue, d.m_vExtents, &d.m_nPassMask, &nMaterial,
                &d.m_nPaletteSize, &d.m_nLodCount);
    // The number is taken first and then compared, so a chunk beyond the count in the header stops
    // here, before its number is used to reach any stream.
    d.m_nSubMesh = static_cast<int32_t>(st.m_nSubMeshes++);
    if (st.m_nSubMeshes > st.m_nHeaderSubMeshes)
        return e_MeshSubMeshCount;
    // A palette entry takes 4 bytes and a LOD pair 8, so 20 bones and one LOD need 88. The sum is
    // made in 64 bits because both counts come from the file, and it bounds the allocations below.
    if (uint64_t(d.m_nPaletteSize) * 4 + uint64_t(d.m_nLodCount) * 8 > r.m_nChunkLeft)
        return e_MeshTruncated;
    uint32_t nSum = 0, nStride = U32At(b.data() + 808);
    bool bEnded = false;
    for (int e = 0; e < kMeshVertexElements; ++e)
    {
        d.m_aElementType[e] = static_cast<int32_t>(U32At(b.data() + 104 + 4 * e));
        d.m_aElementSubType[e] = static_cast<int32_t>(U32At(b.data() + 168 + 4 * e));
        d.m_aElementStorage[e] = static_cast<int32_t>(U32At(b.data() + 232 + 4 * e));
        for (int c = 0; c < 4; ++c)
        {
            d.m_aScale[e][c] = F32(b.data() + 296 + 16 * e + 4 * c);
            d.m_aBias[e][c] = F32(b.data() + 552 + 16 * e + 4 * c);
        }
        // The first element without a slot ends the list. Elements after it get -1 as well, even
        // if their own type would be known, and add nothing to nSum.
        d.m_aSlots[e] = bEnded ? -1 : MeshGetVertexElementSlot(d.m_aElementType[e], d.m_aElementSubType[e]);
        bEnded |= d.m_aSlots[e] == -1;
        if (!bEnded)
            nSum += static_cast<uint32_t>(st.m_bSwapped ? MeshSwappedFileSize(d.m_aSlots[e]) : MeshNativeElementSize(d.m_aSlots[e]));
    }
    d.m_nSourceStride = nStride;
    // The elements must fit the stored vertex; the native layout is read as it is stored.
    if (nSum > nStride || nStride > 254 || (!st.m_bSwapped && nSum != nStride))
        return e_MeshBadDescription;
    // A node number outside the bone list becomes 0 here; ReadPacked keeps such a number
    // unchanged.
    for (int i = 0; i < 4; ++i)
        d.m_aNodes[i] = st.m_bNames ? MapBoneIndex(st, aNodes[i]) : static_cast<int32_t>(aNodes[i]);
    if (!MapMaterial(st, nMaterial, &d.m_nMaterial))
        return e_MeshBadNumber;
    std::vector<int32_t> aPalette;
    if (!ReadPalette(r, st, d.m_nPaletteSize, &aPalette))
        return e_MeshTruncated;
    // Pairs lie flat: vertex count of LOD l at 2 * l, triangle count at 2 * l + 1.
    std::vector<uint32_t> aPairs(size_t(d.m_nLodCount) * 2);
    if (!r.Read(aPairs.data(), aPairs.size() * 4))
        return e_MeshTruncated;
    // A triangle is three 16-bit indices, 6 bytes. 1000 vertices of stride 32 and 500 triangles
    // need 32000 + 3000 = 35000 bytes. Checking the total first means no stream memory is set up
    // for data the chunk does not hold.
    uint64_t nData = 0;
    for (uint32_t l = 0; l < d.m_nLodCount; ++l)
        nData += uint64_t(aPairs[l * 2]) * nStride + uint64_t(aPairs[l * 2 + 1]) * 6;
    if (nData > r.m_nChunkLeft)
        return e_MeshTruncated;
    // d only borrows these two vectors, so they must outlive every use of d in this function.
    d.m_pPalette = aPalette.data();
    d.m_pLodPairs = reinterpret_cast<const uint32_t(*)[2]>(aPairs.data());

    {
        // The inner scope drops the lock before the long reads below, so other loads can go on
        // meanwhile.
        CKelvarMutexLock lock(LoaderLock(0));
        if (!MeshSetupSubMeshStreams(st.m_hMesh, d, st.m_bSwapped))
            return e_MeshBadDescription;
    }
    for (uint32_t l = 0; l < d.m_nLodCount; ++l)
    {
        const uint32_t nVertices = aPairs[l * 2], nTriangles = aPairs[l * 2 + 1];
        if (l > 0)
        {
            // The streams keep the first LOD of a sub-mesh.
            if (!st.m_bLodWarned)
                AssetLog(e_AssetLogProgram, "Mesh %d : LODs after the first are not kept\n", st.m_hMesh);
            st.m_bLodWarned = true;
            // Later LODs still have to be consumed, or the reader would take their bytes for the
            // next LOD.
            if (!r.Skip(uint64_t(nVertices) * nStride + uint64_t(nTriangles) * 6))
                return e_MeshTruncated;
            continue;
        }
        // The CPU memory belongs to this mesh's row: it is filled without the loader lock, which is taken
        // for the pending list and the upload.
        const uint64_t nVertexBytes = uint64_t(nVertices) * nStride;
        uint8_t* pVertices = MeshGetVertexData(st.m_hMesh, d.m_nSubMesh);
        // Missing memory is an error only when there is data to store. This test also keeps a
        // stride of 0 away from the division below, since the byte count is then 0.
        if (nVertexBytes)
        {
            if (!pVertices)
                return e_MeshRefused;
            if (st.m_bSwapped)
            {
                // Read and converted a slice at a time, through a buffer that stays in the cache.
                thread_local std::vector<uint8_t> s_aSlice;
                // At stride 32 a slice is 262144 / 32 = 8192 vertices. The stride is at most 254
                // here, so a slice always holds whole vertices and well over one of them.
                const uint32_t nSliceVertices = std::max<uint32_t>(1, kSliceBytes / nStride);
                s_aSlice.resize(size_t(nSliceVertices) * nStride);
                uint32_t nDstStride = 0;
                for (uint32_t nDone = 0; nDone < nVertices;)
                {
                    const uint32_t n = std::min(nSliceVertices, nVertices - nDone);
                    if (!r.Read(s_aSlice.data(), uint64_t(n) * nStride))
                        return e_MeshTruncated;
                    // Converted vertices can differ in size from those in the file, so the write
                    // position uses the stream's own stride. With 8192 vertices done and a stream
                    // stride of 24, the next slice goes to byte 196608.
                    nDstStride = nDstStride ? nDstStride : MeshGetStreamRow(st.m_hMesh)->m_aSubMeshes[size_t(d.m_nSubMesh)].m_nVertexStride;
                    MeshConvertVertices(st.m_hMesh, d, s_aSlice.data(), pVertices + size_t(nDone) * nDstStride, n * nStride);
                    nDone += n;
                }
            }
            else if (!r.Read(pVertices, nVertexBytes))
                return e_MeshTruncated;
        }
        const uint64_t nIndexBytes = uint64_t(nTriangles) * 6;
        uint8_t* pIndices = MeshGetIndexData(st.m_hMesh, d.m_nSubMesh);
        if (nIndexBytes)
        {
            if (!pIndices)
                return e_MeshRefused;
            if (!r.Read(pIndices, nIndexBytes))
                return e_MeshTruncated;
            // Indices are swapped in place after the read: 0x1234 becomes 0x3412. The copies
            // through n avoid relying on the alignment of pIndices.
            if (st.m_bSwapped)
                for (uint64_t i = 0; i < nIndexBytes; i += 2)
                {
                    uint16_t n;
                    std::memcpy(&n, pIndices + i, 2);
                    n = static_cast<uint16_t>((n >> 8) | (n << 8));
                    std::memcpy(pIndices + i, &n, 2);
                }
        }
        // Taken only once both buffers are filled, because the flush uploads from them. It is
        // released at the end of this pass, so skipping further LODs does not hold up other loads.
        CKelvarMutexLock lock(LoaderLock(0));
        MeshRequestVertexBuffer(st.m_hMesh, d.m_nSubMesh, 0);
        MeshFlushPendingBuffers();
        MeshRequestIndexBuffer(st.m_hMesh, d.m_nSubMesh, 0);
        if (!MeshFlushPendingBuffers())
            return e_MeshRefused;
    }
    return e_MeshOk;
}

// Reads a sub-mesh that has no vertex data in its chunk, just the 108-byte fixed part, the palette
// and a table of entries. It needs the header first, for the same count check as ReadLod.
int ReadPacked(SChunkReader& r, SLoadState& st)
{
    if (!st.m_bHeader)
        return e_MeshSubMeshBeforeHeader;
    uint8_t b[108];
    if (!r.Read(b, sizeof(b)))
        return e_MeshTruncated;
    SMeshPackedDesc d;
    uint32_t aNodes[4], nMaterial;
    ParseCommon(b, d.m_vCentre, d.m_aParams, aNodes, &d.m_fSortValue, d.m_vExtents, &d.m_nPassMask, &nMaterial,
                &d.m_nPaletteSize, &d.m_nEntryCount);
    d.m_nLastTriangleA = static_cast<int32_t>(U32At(b + 104));
    d.m_nSubMesh = static_cast<int32_t>(st.m_nSubMeshes++);
    if (st.m_nSubMeshes > st.m_nHeaderSubMeshes)
        return e_MeshSubMeshCount;
    // An entry is eight 32-bit words, 32 bytes. 10 bones and 3 entries need 40 + 96 = 136 bytes.
    if (uint64_t(d.m_nPaletteSize) * 4 + uint64_t(d.m_nEntryCount) * 32 > r.m_nChunkLeft)
        return e_MeshTruncated;
    for (int i = 0; i < 4; ++i)
        d.m_aNodes[i] = st.m_bNames && aNodes[i] < st.m_bones.m_apNames.size() ? MapBoneIndex(st, aNodes[i])
                                                                                 : static_cast<int32_t>(aNodes[i]);
    if (!MapMaterial(st, nMaterial, &d.m_nMaterial))
        return e_MeshBadNumber;
    std::vector<int32_t> aPalette;
    if (!ReadPalette(r, st, d.m_nPaletteSize, &aPalette))
        return e_MeshTruncated;
    std::vector<uint32_t> aEntries(size_t(d.m_nEntryCount) * 8);
    if (!r.Read(aEntries.data(), aEntries.size() * 4))
        return e_MeshTruncated;
    // Both pointers refer to local vectors and are dead once this function returns.
    d.m_pPalette = aPalette.data();
    d.m_pEntries = reinterpret_cast<const uint32_t(*)[8]>(aEntries.data());
    MeshSetSubMeshFromPacked(st.m_hMesh, d);
    return e_MeshOk;
}

int ReadStream(SChunkReader& r, SLoadState& st)
{
    if (!st.m_bHeader)
        return e_MeshStreamBeforeHeader;
    // The first word is an element type, and it only decides which error code a failed skip gives.
    uint32_t a[4];
    if (!r.Read(a, sizeof(a)))
        return e_MeshTruncated;
    // This system keeps no stand-alone streams: the payload is skipped either way.
    if (!r.Skip(r.m_nChunkLeft))
        return MeshGetVertexElementClass(static_cast<int32_t>(a[0])) == 0 ? e_MeshStreamSkip : e_MeshStreamSkip2;
    return e_MeshOk;
}

int ReadCpuNode(SChunkReader& r, SLoadState& st)
{
    // The record is read straight into the struct, so the layout of SCpuMeshNodeRecord is the file
    // layout and cannot change without changing the format.
    SCpuMeshNodeRecord rec;
    if (!r.Read(&rec, sizeof(rec)))
        return e_MeshTruncated;
    // Must come before the name is read, as szName holds kMeshNameMax characters and a terminator.
    if (rec.m_nNameLength > kMeshNameMax)
        return e_MeshNameTooLong;
    char szName[kMeshNameMax + 1];
    if (!r.Read(szName, rec.m_nNameLength))
        return e_MeshTruncated;
    szName[rec.m_nNameLength] = 0;
    // Counts a node block is built from: 16-bit vertex and face numbering, a few influences.
    if (rec.m_nVertexCount > 65536 || rec.m_nFaceCount > 65536 || rec.m_nCornerCount > 1048576 || rec.m_nInfluences > 8)
        return e_MeshBadDescription;
    // The CPU-mesh table is shared by concurrent loads: loader mutex 3 guards it.
    CKelvarMutexLock lock(LoaderLock(3));
    if (st.m_nCpuMesh == -3)
    {
        st.m_nCpuMesh = CpuMeshAllocHandle();
        if (st.m_nCpuMesh < 0)
            return e_MeshRefused;
    }
    if (st.m_bNames)
        for (uint32_t& n : rec.m_anBones)
            n = static_cast<uint32_t>(MapBoneIndex(st, n));
    int32_t nMaterial;
    if (!MapMaterial(st, rec.m_nMaterial, &nMaterial))
        return e_MeshBadNumber;
    // Without a material list this stores -1 as 0xFFFFFFFF in the unsigned field.
    rec.m_nMaterial = static_cast<uint32_t>(nMaterial);
    const int32_t nNode = CpuMeshAddNode(st.m_nCpuMesh, szName, rec);
    if (nNode < 0)
        return e_MeshRefused;
    // The position in this list is the node number that CST1 chunks use, so nodes must be added in
    // file order.
    st.m_aCpuNodes.push_back(nNode);
    return e_MeshOk;
}

// Fills one data block of a node made by an earlier CPU1 chunk. The first word picks the node, the
// second the kind of block, and the rest of the chunk is the payload.
int ReadCpuData(SChunkReader& r, SLoadState& st)
{
    uint32_t a[4];
    if (!r.Read(a, sizeof(a)))
        return e_MeshTruncated;
    const uint32_t nIndex = a[0], nKind = a[1];
    if (nIndex >= st.m_aCpuNodes.size() || st.m_nCpuMesh < 0)
        return e_MeshBadNumber;
    SCpuMesh* pMesh;
    {
        // The lock covers just the lookup in the shared table. The node's data is filled without
        // it, as the handle was allocated by this load.
        CKelvarMutexLock lock(LoaderLock(3));
        pMesh = CpuMeshGet(st.m_nCpuMesh);
    }
    const int32_t nNode = st.m_aCpuNodes[nIndex];
    // A null node is not an error: nBlockBytes stays 0 and the payload is skipped.
    SCpuMeshNode* pNode = pMesh && nNode >= 0 && uint32_t(nNode) < pMesh->m_nNodeCount ? pMesh->m_apNodes[nNode] : nullptr;
    const uint64_t nPayload = r.m_nChunkLeft;
    uint32_t nOffset = 0;
    uint64_t nBlockBytes = 0;
    if (pNode)
    {
        const uint64_t V = pNode->m_nVertexCount, B = pNode->m_nInfluences, F = pNode->m_nFaceCount;
        // Number of face corners. A face with n corners splits into n - 2 triangles, so corners
        // are triangles plus twice the faces: a quad and a triangle have 3 triangles and 2 faces,
        // 3 + 4 = 7 corners.
        const uint64_t C = uint64_t(pNode->m_nTriangleCount) + 2 * F;
        // Sets where the block starts and the most it can take. For 100 vertices with 4
        // influences, positions take 1600 bytes, weights 1600 and bone numbers 800. An unlisted
        // kind leaves the size at 0.
        switch (nKind)
        {
        case 6: nOffset = pNode->m_nVerticesOffset; nBlockBytes = 16 * V; break;
        case 32: nOffset = pNode->m_nBoneWeightsOffset; nBlockBytes = 4 * V * B; break;
        case 33: nOffset = pNode->m_nBoneNumbersOffset; nBlockBytes = 2 * V * B; break;
        case 0x2000: nOffset = pNode->m_nFaceIndicesOffset; nBlockBytes = 2 * C; break;
        case 0x2001: nOffset = pNode->m_nFaceStartsOffset; nBlockBytes = 2 * F; break;
        case 0x2002: nOffset = pNode->m_nFaceSizesOffset; nBlockBytes = F; break;
        case 0x2003: nOffset = pNode->m_nFacePlanesOffset; nBlockBytes = 16 * (F ? F : 1); break;
        default: break;
        }
    }
    if (!nBlockBytes)
        return r.Skip(nPayload) ? e_MeshOk : e_MeshCstSkip;
    // A longer payload would run into the block behind it. A shorter one is accepted and fills
    // only the front of the block.
    if (nPayload > nBlockBytes)
        return e_MeshBadDescription;
    // The blocks lie in the same memory as the node, at byte offsets from its start.
    uint8_t* pDest = reinterpret_cast<uint8_t*>(pNode) + nOffset;
    if (!r.Read(pDest, nPayload))
        return e_MeshTruncated;
    // Bone numbers are stored as 16-bit list positions, and are replaced in place by hierarchy
    // nodes. The loop bound leaves a lone last byte alone.
    if (nKind == 33 && st.m_bNames)
    {
        for (uint64_t i = 0; i + 1 < nPayload; i += 2)
        {
            uint16_t n;
            std::memcpy(&n, pDest + i, 2);
            n = static_cast<uint16_t>(MapBoneIndex(st, n));
            std::memcpy(pDest + i, &n, 2);
        }
    }
    return e_MeshOk;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] ReadMeshChunks
// ---------------------------------------------------------------------------------------------------
int ReadMeshChunks(CFile* pFile, MeshHandle hMesh, CMaterialXmlParser* pParser, bool bSwapped, const char* szFileName)
{
    // Nothing is read or changed for a null file or an unknown mesh. Otherwise the loop below
    // takes chunks of tag, size and body until the end chunk or the first error, and each reader
    // passes its results on through the load state.
    if (!pFile || !MeshGetRecord(hMesh))
        return e_MeshRefused;
    const char* szFile = szFileName ? szFileName : "";
    auto pState = std::make_unique<SLoadState>();
    SLoadState& st = *pState;
    st.m_hMesh = hMesh;
    st.m_bSwapped = bSwapped;
    st.m_pParser = pParser;
    // The whole file size counts as unread, so the file must be at its start on entry.
    SChunkReader r{pFile, pFile->GetSize(), 0};
    int nError = e_MeshOk;
    uint32_t nTag = 0;
    bool bEnd = false;
    while (nError == e_MeshOk)
    {
        uint32_t aHead[2];
        // The tag and size lie outside any chunk body, so they get a limit of their own; with the
        // 0 left by the last chunk the read would be refused.
        r.m_nChunkLeft = 8;
        if (!r.Read(aHead, 8))
        {
            nError = e_MeshNoEnd;
            break;
        }
        nTag = aHead[0];
        // The end chunk's size is not looked at, and whatever follows in the file is not read.
        if (nTag == e_ChunkFEND)
        {
            bEnd = true;
            break;
        }
        // Checked before any reader runs, so a chunk's limit never promises more than the file
        // still has.
        if (aHead[1] > r.m_nFileLeft)
        {
            nError = e_MeshTruncated;
            break;
        }
        r.m_nChunkLeft = aHead[1];
        switch (nTag)
        {
        case e_ChunkMSH1: nError = ReadHeader(r, st); break;
        case e_ChunkNNL1: nError = ReadNodeNames(r, st); break;
        case e_ChunkBNL1: nError = ReadBoneNames(r, st); break;
        case e_ChunkBBL1: nError = ReadBindBlock(r, st, szFile); break;
        case e_ChunkMTN1: nError = ReadMaterials(r, st, false); break;
        case e_ChunkMTP1: nError = ReadMaterials(r, st, true); break;
        case e_ChunkDLOD: nError = ReadLod(r, st); break;
        case e_ChunkPPK1: nError = ReadPacked(r, st); break;
        case e_ChunkSTR1: nError = ReadStream(r, st); break;
        case e_ChunkCPU1: nError = ReadCpuNode(r, st); break;
        case e_ChunkCST1: nError = ReadCpuData(r, st); break;
        // Unknown tags are stepped over, so a file may hold chunks that this loader does not
        // handle.
        default:
            if (!r.Skip(r.m_nChunkLeft))
                nError = e_MeshUnknownSkip;
            break;
        }
        // A known chunk whose body is longer than what was read: the rest is skipped.
        if (nError == e_MeshOk && r.m_nChunkLeft && !r.Skip(r.m_nChunkLeft))
            nError = e_MeshTruncated;
    }
    (void)bEnd;
    if (nError != e_MeshOk)
    {
        char szTag[5];
        AssetLog(e_AssetLogProgram, "Mesh file %s : error %d in chunk %s\n", szFile, nError, TagText(nTag, szTag));
    }
    // The closing steps run after success and after three kinds of error, which are still
    // returned. Any other error goes back at once.
    if (nError == e_MeshOk || nError == e_MeshHeaderOrMaterial || nError == e_MeshStreamBeforeHeader ||
        nError == e_MeshSubMeshBeforeHeader)
    {
        {
            CKelvarMutexLock lock(LoaderLock(0));
            MeshFlushPendingBuffers();
        }
        // Catches a file with too few sub-meshes; the readers stop at too many. A header count of
        // 3 with two sub-mesh chunks ends here, and this code replaces an earlier one.
        if (st.m_nSubMeshes != st.m_nHeaderSubMeshes)
            nError = e_MeshSubMeshCount;
        if (st.m_nCpuMesh >= 0)
            MeshSetCpuMesh(hMesh, st.m_nCpuMesh);
    }
    return nError;
}

// Empties a mesh but keeps its record, so the handle can still be looked up. The stream row is
// released first, under mutex 0, and that happens even when the handle has no record.
void MeshRelease(MeshHandle h)
{
    {
        CKelvarMutexLock lock(LoaderLock(0));
        MeshReleaseStreamRow(h);
    }
    MeshRecord* p = MeshGetRecord(h);
    if (!p)
        return;
    p->m_aSubMeshes.clear();
    p->m_nSubMeshCount = 0;
    p->m_aBindPose.clear();
    p->m_aInverseBindPose.clear();
    p->m_aRestPose.clear();
    p->m_aNodeVectors.clear();
    p->m_nCpuMesh = -1;
}

void MeshResetAfterFailure(MeshHandle h)
{
    MeshRelease(h);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] LoadMesh
// ---------------------------------------------------------------------------------------------------
bool ResolveMeshPath(const char* szName, char* pOutPath, char* pOutName, bool* pSwapped, size_t nPathSize, size_t nNameSize)
{
    // Builds the file name by overwriting the last three characters, then looks it up in the mesh
    // folders. "tree.xyz" becomes "tree.p3m" in mode 1 and "tree.cmh" otherwise. The dot is not
    // checked, which is why a name needs at least 3 characters. pOutName is filled even when the
    // file is not found.
    if (!szName || !pOutPath || !pOutName || nNameSize == 0 || nPathSize == 0)
        return false;
    const size_t nLength = std::strlen(szName);
    if (nLength >= nNameSize || nLength < 3)
        return false;
    std::memcpy(pOutName, szName, nLength + 1);
    const bool bSwapped = GetMeshFormatMode() == 1;
    std::memcpy(pOutName + nLength - 3, bSwapped ? "p3m" : "cmh", 3);
    if (pSwapped)
        *pSwapped = bSwapped;
    return FindAssetFile(e_AssetFolderMesh, pOutName, pOutPath, nPathSize);
}

// Returns the new mesh, or -1 on failure. A missing file is reported before a mesh id is taken;
// once an id is taken, a failed parse empties that mesh again.
MeshHandle LoadMesh(const char* szName)
{
    char szPath[1024], szFileName[512];
    bool bSwapped = false;
    if (!ResolveMeshPath(szName, szPath, szFileName, &bSwapped, sizeof(szPath), sizeof(szFileName)))
        return -1;
    // Folder 0 of materials and textures may change during the parse; each load restores them.
    char szMaterialFolder[1024] = {}, szTextureFolder[1024] = {};
    // The texts are copied because the parse may replace the settings these pointers refer to.
    // Afterwards the pointers themselves serve only to tell whether a folder was set.
    const char* pMaterialFolder = GetAssetFolder(e_AssetFolderMaterial, 0);
    const char* pTextureFolder = GetTextureFolder(0);
    if (pMaterialFolder)
        std::snprintf(szMaterialFolder, sizeof(szMaterialFolder), "%s", pMaterialFolder);
    if (pTextureFolder)
        std::snprintf(szTextureFolder, sizeof(szTextureFolder), "%s", pTextureFolder);

    CFile file;
    if (!file.Open(szPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
    {
        std::fprintf(stderr, "[FAILURE] mesh file not found %s\n", szPath);
        EngineLogPrintf("[FAILURE] mesh file not found %s\n", szPath);
        AssetLog(e_AssetLogProgram, "[FAILURE] mesh file not found %s\n", szPath);
        MessageBoxPrintf("mesh file not found %s", szPath);
        return -1;
    }
    const double fStart = GetPerfTimeSeconds();
    const MeshHandle id = TakeNextMeshId();
    const bool bThreaded = IsThreadedLoading();
    // A threaded load gets a parser of its own, so that loads do not share one. Otherwise null is
    // passed on to the material readers.
    CMaterialXmlParser* pParser = bThreaded ? CreateMaterialXmlParser() : nullptr;
    int nError = MeshGetRecord(id) ? ReadMeshChunks(&file, id, pParser, bSwapped, szPath) : e_MeshRefused;
    if (pParser)
        DestroyMaterialXmlParser(pParser);
    // Failed parses count towards the load time too.
    AddMeshLoadTime(static_cast<float>(GetPerfTimeSeconds() - fStart));
    // Restored only when changed, so that concurrent loads do not write the settings for nothing.
    const char* pNowMaterial = GetAssetFolder(e_AssetFolderMaterial, 0);
    const char* pNowTexture = GetTextureFolder(0);
    // A folder counts as changed if it went from set to unset or back, or if its text differs. The
    // null test comes first so that strcmp never gets a null pointer.
    if ((pNowMaterial == nullptr) != (pMaterialFolder == nullptr) || (pNowMaterial && std::strcmp(pNowMaterial, szMaterialFolder)))
        SetMaterialFolder(0, pMaterialFolder ? szMaterialFolder : nullptr);
    if ((pNowTexture == nullptr) != (pTextureFolder == nullptr) || (pNowTexture && std::strcmp(pNowTexture, szTextureFolder)))
        SetTextureFolder(0, pTextureFolder ? szTextureFolder : nullptr);
    MeshSetName(id, szName);
    file.Close();
    if (nError != e_MeshOk)
    {
        std::fprintf(stderr, "[FAILURE] Load Mesh Error Code = %d for the file %s\n", nError, szPath);
        EngineLogPrintf("[FAILURE] Load Mesh Error Code = %d\n", nError);
        AssetLog(e_AssetLogProgram, "[FAILURE] Load Mesh Error Code = %d for the file %s\n", nError, szPath);
        // The readers may already have set up streams and a bind pose before the error, so the
        // mesh is emptied rather than left half loaded.
        MeshResetAfterFailure(id);
        return -1;
    }
    return id;
}
