// Mesh vertex streams and GPU uploads.
#include "engine/scene/mesh/MeshStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/assets/SceneGpu.h"

// Marks each slot as absent. Zero cannot serve for that, since it is the offset of a vertex's
// first element.
SMeshSubMeshStream::SMeshSubMeshStream()
{
    for (int32_t& n : m_aOffsets)
        n = -1;
}

namespace
{
std::vector<MeshStreamRow> s_aRows; // one per mesh slot; rows of distinct meshes belong to their loads

// One upload waiting for MeshFlushPendingBuffers. For vertices m_nStrideOrBytes is the stride and
// m_nVertexCount the count; for indices it is the size in bytes and the count is 0. The column
// pointer leads into a row's vector, so entries must go before that vector changes.
struct SPendingGpuBuffer
{
    uint8_t* m_pMemory;
    bool m_bIndex;
    SMeshSubMeshStream* m_pColumn;  // receives the GPU buffer
    uint32_t m_nStrideOrBytes;
    uint32_t m_nVertexCount;
    int32_t m_nReferences;
};
// Under loader mutex 0 while threaded; the reader flushes after every request.
SPendingGpuBuffer s_aPending[kMeshPendingBuffers];
int s_nPending = 0;

// CPU copies of vertex and index data live from a sub-mesh's set-up to its upload. Freed copies are kept
// for the next sub-meshes (up to kStagingKeepBytes), so that a run of loads does not hand big blocks back
// to the system and fetch them again each time.
constexpr size_t kStagingKeepBytes = size_t(48) << 20;
// Room for the capacity in front of the data; 16 bytes rather than sizeof(size_t) keep the data at
// malloc's alignment on 64-bit platforms.
constexpr size_t kStagingHeader = 16;
std::mutex s_stagingLock;                 // guards the kept blocks
// Block starts (the header holds the capacity); process lifetime, never destroyed, so that the kept blocks
// stay reachable until exit.
std::vector<uint8_t*>& s_apStagingKept = *new std::vector<uint8_t*>();
// Sum of the kept blocks' capacities, without their headers.
size_t s_nStagingKeptBytes = 0;

// Returns uninitialised memory, or null when malloc fails. It prefers the smallest kept block that
// is large enough but at most twice the request, so small requests do not tie up big blocks: for
// 1,000 bytes and kept blocks of 900, 1,200, 1,500 and 2,500, it takes the one of 1,200.
uint8_t* StagingAlloc(size_t nBytes)
{
    {
        std::lock_guard<std::mutex> lock(s_stagingLock);
        size_t nBest = SIZE_MAX, nBestIndex = 0;
        for (size_t i = 0; i < s_apStagingKept.size(); ++i)
        {
            size_t nCapacity;
            std::memcpy(&nCapacity, s_apStagingKept[i], sizeof(nCapacity));
            if (nCapacity >= nBytes && nCapacity <= nBytes * 2 && nCapacity < nBest)
                nBest = nCapacity, nBestIndex = i;
        }
        if (nBest != SIZE_MAX)
        {
            uint8_t* p = s_apStagingKept[nBestIndex];
            s_apStagingKept.erase(s_apStagingKept.begin() + std::ptrdiff_t(nBestIndex));
            // The block keeps its own capacity in the header, not the smaller request, so this sum
            // and a later StagingFree stay consistent.
            s_nStagingKeptBytes -= nBest;
            return p + kStagingHeader;
        }
    }
    auto* p = static_cast<uint8_t*>(std::malloc(nBytes + kStagingHeader));
    if (!p)
        return nullptr;
    std::memcpy(p, &nBytes, sizeof(nBytes));
    return p + kStagingHeader;
}

// Takes only pointers from StagingAlloc, or null, because it reads the capacity 16 bytes before
// the data. With 40 MiB kept, a block of 10 MiB would pass the limit of 48 and goes back to the
// system, while one of 8 MiB is still kept.
void StagingFree(uint8_t* pData)
{
    if (!pData)
        return;
    uint8_t* p = pData - kStagingHeader;
    size_t nCapacity;
    std::memcpy(&nCapacity, p, sizeof(nCapacity));
    {
        std::lock_guard<std::mutex> lock(s_stagingLock);
        if (s_nStagingKeptBytes + nCapacity <= kStagingKeepBytes)
        {
            s_apStagingKept.push_back(p);
            s_nStagingKeptBytes += nCapacity;
            return;
        }
    }
    std::free(p);
}

// Null for a mesh or sub-mesh number out of range, which the callers use as their range check. The
// pointer holds only until the row's sub-mesh vector is rebuilt or the table is released.
SMeshSubMeshStream* Column(MeshHandle h, int32_t s)
{
    if (h < 0 || size_t(h) >= s_aRows.size() || s < 0 || size_t(s) >= s_aRows[size_t(h)].m_aSubMeshes.size())
        return nullptr;
    return &s_aRows[size_t(h)].m_aSubMeshes[size_t(s)];
}

// Clears the pointers it frees, so a second call on the same column does no harm. Without
// bReleaseGpu the GPU buffers and their flags stay as they are.
void FreeColumn(SMeshSubMeshStream& c, bool bReleaseGpu)
{
    StagingFree(c.m_pVertexData);
    StagingFree(c.m_pIndexData);
    c.m_pVertexData = c.m_pIndexData = nullptr;
    if (bReleaseGpu)
    {
        ReleaseSceneBuffer(c.m_pVertexBuffer, c.m_bDeviceVertexBuffer);
        ReleaseSceneBuffer(c.m_pIndexBuffer, c.m_bDeviceIndexBuffer);
        c.m_pVertexBuffer = c.m_pIndexBuffer = nullptr;
        c.m_bDeviceVertexBuffer = c.m_bDeviceIndexBuffer = false;
    }
}

// Drops pending entries that point into a row about to go away.
void ForgetPendingOf(MeshStreamRow& row)
{
    // Compacts the list in place and keeps its order; nKept never passes i, so no entry is
    // overwritten before it has been looked at.
    int nKept = 0;
    for (int i = 0; i < s_nPending; ++i)
    {
        bool bInRow = false;
        for (SMeshSubMeshStream& c : row.m_aSubMeshes)
            bInRow |= s_aPending[i].m_pColumn == &c;
        if (!bInRow)
            s_aPending[nKept++] = s_aPending[i];
    }
    s_nPending = nKept;
}

// Queues memory for upload and returns it, or null when there is no memory or no room. Asking
// again for the same memory only raises the reference count: the first entry's column, stride and
// count stand, and the block is uploaded and freed once.
uint8_t* Request(uint8_t* pMemory, bool bIndex, SMeshSubMeshStream* pColumn, uint32_t nStrideOrBytes, uint32_t nCount)
{
    if (!pMemory)
        return nullptr;
    for (int i = 0; i < s_nPending; ++i)
        if (s_aPending[i].m_pMemory == pMemory && s_aPending[i].m_bIndex == bIndex)
        {
            ++s_aPending[i].m_nReferences;
            return pMemory;
        }
    if (s_nPending >= kMeshPendingBuffers)
    {
        AssetLog(e_AssetLogProgram, "Mesh streams : the pending list of %d buffers is full, request refused\n",
                 kMeshPendingBuffers);
        return nullptr;
    }
    s_aPending[s_nPending++] = {pMemory, bIndex, pColumn, nStrideOrBytes, nCount, 1};
    return pMemory;
}
} // namespace

// An unchanged size keeps the rows with their contents. Any other size drops them all and starts
// with empty rows; a negative count gives an empty table.
bool MeshCreateStreamTable(int32_t nCount)
{
    if (nCount == static_cast<int32_t>(s_aRows.size()))
        return true;
    MeshReleaseStreamTable();
    s_aRows.resize(size_t(nCount > 0 ? nCount : 0));
    s_nPending = 0;
    return true;
}

// Pending entries point at the rows and at the CPU memory freed here, so the list is emptied along
// with them.
void MeshReleaseStreamTable()
{
    for (MeshStreamRow& row : s_aRows)
        for (SMeshSubMeshStream& c : row.m_aSubMeshes)
            FreeColumn(c, false);
    s_aRows.clear();
    s_nPending = 0;
}

void MeshReleaseStreamRow(MeshHandle h)
{
    if (h < 0 || size_t(h) >= s_aRows.size())
        return;
    MeshStreamRow& row = s_aRows[size_t(h)];
    // Must come before the columns are freed and cleared: entries are recognised by column
    // address, and a later flush would otherwise read freed memory. The row itself stays, with no
    // sub-meshes.
    ForgetPendingOf(row);
    for (SMeshSubMeshStream& c : row.m_aSubMeshes)
        FreeColumn(c, true);
    row.m_aSubMeshes.clear();
}

const MeshStreamRow* MeshGetStreamRow(MeshHandle h)
{
    return h >= 0 && size_t(h) < s_aRows.size() ? &s_aRows[size_t(h)] : nullptr;
}

// Prepares a mesh's row for loading: passes the header on to the mesh table, releases what an
// earlier load left in the row and makes one empty column per sub-mesh. It has to run before
// MeshSetupSubMeshStreams, which finds no column otherwise.
bool MeshSetupStreams(MeshHandle h, const SMeshHeader& header)
{
    if (!MeshSetHeader(h, header))
        return false;
    if (header.m_nMustBeZero != 0)
        return false;
    if (size_t(h) >= s_aRows.size())
        return false;
    MeshStreamRow& row = s_aRows[size_t(h)];
    ForgetPendingOf(row);
    for (SMeshSubMeshStream& c : row.m_aSubMeshes)
        FreeColumn(c, true);
    // Clearing before the resize makes every column a newly constructed one, with all offsets at
    // -1.
    row.m_aSubMeshes.clear();
    row.m_aSubMeshes.resize(header.m_nSubMeshCount);
    return true;
}

// Lays out one sub-mesh and allocates its CPU copies, which the reader then fills and the request
// functions queue. A column that was set up before is freed first. On false no new CPU copies are
// left behind.
bool MeshSetupSubMeshStreams(MeshHandle h, const SMeshLodDesc& desc, bool bSwapped)
{
    if (!MeshSetSubMeshFromLod(h, desc))
        return false;
    SMeshSubMeshStream* c = Column(h, desc.m_nSubMesh);
    if (!c)
        return false;
    FreeColumn(*c, true);
    // Strides are kept in 8 bits, so larger values are refused here and below, before the casts
    // could cut them off.
    if (desc.m_nSourceStride > 254)
    {
        AssetLog(e_AssetLogProgram, "Mesh streams : vertex stride %u of mesh %d is too large\n", desc.m_nSourceStride, h);
        return false;
    }
    c->m_nSourceStride = static_cast<uint8_t>(desc.m_nSourceStride);
    for (int32_t& n : c->m_aOffsets)
        n = -1;
    int32_t nOffset = 0, nStride = 0;
    // Offsets advance by file sizes, the stride by GPU sizes. A swapped file with slots 0, 1 and 9
    // has file sizes 8, 6, 6 and GPU sizes 8, 8, 4: offsets 0, 8, 14 and a stride of 20.
    // MeshConvertVertices later replaces these offsets with the GPU ones, 0, 8, 16. In native
    // files both sizes agree.
    for (int e = 0; e < kMeshVertexElements && desc.m_aSlots[e] != -1; ++e)
    {
        const int32_t nSlot = desc.m_aSlots[e];
        if (nSlot < 0 || nSlot >= kVertexSlots)
            continue;
        c->m_aOffsets[nSlot] = nOffset;
        nOffset += bSwapped ? MeshSwappedFileSize(nSlot) : MeshNativeElementSize(nSlot);
        nStride += bSwapped ? MeshSwappedGpuSize(nSlot) : MeshNativeElementSize(nSlot);
    }
    if (nStride > 254)
        return false;
    c->m_nVertexStride = static_cast<uint8_t>(nStride);
    if (desc.m_nLodCount > 0 && desc.m_pLodPairs)
    {
        // Only the first LOD pair gets memory: vertex count, then triangle count at three 16-bit
        // indices each. With a stride of 20, 1,000 vertices and 500 triangles take 20,000 and
        // 3,000 bytes. The 64-bit products cannot wrap, and the limit keeps the sizes within
        // int32_t.
        const uint64_t nVertexBytes = uint64_t(nStride) * desc.m_pLodPairs[0][0];
        const uint64_t nIndexBytes = uint64_t(desc.m_pLodPairs[0][1]) * 6;
        if (nVertexBytes > 0x7FFFFFFF || nIndexBytes > 0x7FFFFFFF)
            return false;
        // The reader fills every byte (or the load fails and the memory goes): no need to clear it first.
        c->m_pVertexData = nVertexBytes ? StagingAlloc(nVertexBytes) : nullptr;
        c->m_pIndexData = nIndexBytes ? StagingAlloc(nIndexBytes) : nullptr;
        // A null pointer is a failure only where bytes were wanted; an empty stream rightly has
        // none.
        if ((nVertexBytes && !c->m_pVertexData) || (nIndexBytes && !c->m_pIndexData))
        {
            AssetLog(e_AssetLogProgram, "Mesh streams : no memory for sub-mesh %d of mesh %d\n", desc.m_nSubMesh, h);
            FreeColumn(*c, false);
            return false;
        }
        c->m_nVertexCount = static_cast<int32_t>(desc.m_pLodPairs[0][0]);
        c->m_nIndexBytes = static_cast<int32_t>(nIndexBytes);
    }
    return true;
}

// Null for an empty stream, and again after a flush, which uploads and frees the copy.
uint8_t* MeshGetVertexData(MeshHandle h, int32_t s)
{
    SMeshSubMeshStream* c = Column(h, s);
    return c ? c->m_pVertexData : nullptr;
}

uint8_t* MeshGetIndexData(MeshHandle h, int32_t s)
{
    SMeshSubMeshStream* c = Column(h, s);
    return c ? c->m_pIndexData : nullptr;
}

// Only LOD 0 exists here. Stride and count are copied now, but the vertex bytes are read at the
// flush, so they must be complete by then.
uint8_t* MeshRequestVertexBuffer(MeshHandle h, int32_t s, int32_t l)
{
    SMeshSubMeshStream* c = Column(h, s);
    if (!c || l != 0)
        return nullptr;
    return Request(c->m_pVertexData, false, c, c->m_nVertexStride, uint32_t(c->m_nVertexCount));
}

uint8_t* MeshRequestIndexBuffer(MeshHandle h, int32_t s, int32_t l)
{
    SMeshSubMeshStream* c = Column(h, s);
    if (!c || l != 0)
        return nullptr;
    return Request(c->m_pIndexData, true, c, uint32_t(c->m_nIndexBytes), 0);
}

int MeshGetPendingCount()
{
    return s_nPending;
}

int MeshGetPendingReferences(const void* pMemory)
{
    for (int i = 0; i < s_nPending; ++i)
        if (s_aPending[i].m_pMemory == pMemory)
            return s_aPending[i].m_nReferences;
    return 0;
}

// Uploads all queued buffers and empties the list. A refused buffer does not stop the others: its
// column gets a null buffer, its CPU copy is freed as well, and the result is false.
bool MeshFlushPendingBuffers()
{
    bool bOk = true;
    ISceneGpu* pGpu = GetSceneGpu();
    const bool bDevice = pGpu->MakesDeviceViews();
    for (int i = 0; i < s_nPending; ++i)
    {
        SPendingGpuBuffer& e = s_aPending[i];
        void* pBuffer = e.m_bIndex ? pGpu->CreateIndexBufferFromData(e.m_pMemory, e.m_nStrideOrBytes)
                                   : pGpu->CreateVertexBufferFromData(e.m_pMemory, e.m_nStrideOrBytes, e.m_nVertexCount);
        if (!pBuffer)
        {
            AssetLog(e_AssetLogProgram, "Mesh streams : the device refused a %s buffer\n", e.m_bIndex ? "index" : "vertex");
            bOk = false;
        }
        // The column takes the GPU buffer and forgets the CPU copy, which is freed.
        if (e.m_bIndex)
        {
            e.m_pColumn->m_pIndexBuffer = pBuffer;
            // Kept with the buffer because ReleaseSceneBuffer needs to be told which kind it is
            // given.
            e.m_pColumn->m_bDeviceIndexBuffer = bDevice;
            e.m_pColumn->m_pIndexData = nullptr;
        }
        else
        {
            e.m_pColumn->m_pVertexBuffer = pBuffer;
            e.m_pColumn->m_bDeviceVertexBuffer = bDevice;
            e.m_pColumn->m_pVertexData = nullptr;
        }
        // The column has already dropped its pointer, so FreeColumn cannot free the block a second
        // time. The GPU layer must be done with the bytes once its create call returns.
        StagingFree(e.m_pMemory);
    }
    s_nPending = 0;
    return bOk;
}

namespace
{
// Swaps the two bytes of each 16-bit lane and leaves the lanes in place: 0x1122334455667788
// becomes 0x2211443366558877.
uint64_t SwapLanes64(uint64_t x)
{
    return ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
}
uint32_t SwapLanes32(uint32_t x)
{
    return ((x & 0x00FF00FFu) << 8) | ((x >> 8) & 0x00FF00FFu);
}

// One element over every vertex: the element's size pattern picks a loop whose per-vertex work is fixed.
void ConvertElement(const uint8_t* pSrc, uint8_t* pDst, uint32_t nVertices, uint32_t nSrcStride, uint32_t nDstStride,
                    int32_t nFile, int32_t nGpu, bool bSwap)
{
    // The element takes room in the file but none on the GPU, as slot 13 does with 6 and 0 bytes.
    if (nGpu == 0)
        return;
    if (bSwap && nFile == 8 && nGpu == 8)
    {
        for (uint32_t v = 0; v < nVertices; ++v)
        {
            uint64_t x;
            // Elements may start at any byte offset, so memcpy does the loads and stores instead
            // of a cast pointer.
            std::memcpy(&x, pSrc + size_t(v) * nSrcStride, 8);
            x = SwapLanes64(x);
            std::memcpy(pDst + size_t(v) * nDstStride, &x, 8);
        }
        return;
    }
    if (bSwap && nFile == 6 && nGpu == 8)
    {
        for (uint32_t v = 0; v < nVertices; ++v)
        {
            // Two loads put together in a register (a 6-byte copy into a word would stall the store buffer).
            uint32_t nLow;
            uint16_t nHigh;
            std::memcpy(&nLow, pSrc + size_t(v) * nSrcStride, 4);
            std::memcpy(&nHigh, pSrc + size_t(v) * nSrcStride + 4, 2);
            uint64_t x = uint64_t(nLow) | uint64_t(nHigh) << 32;
            // Three swapped components, then a fourth whose two bytes are both 1, the same fill as
            // in the general loop below. File bytes 12 34 56 78 9A BC come out as 34 12 78 56 BC
            // 9A 01 01.
            x = (SwapLanes64(x) & 0x0000FFFFFFFFFFFFull) | 0x0101000000000000ull;
            std::memcpy(pDst + size_t(v) * nDstStride, &x, 8);
        }
        return;
    }
    // Also serves 6-byte elements that shrink to 4, such as slots 9 and 10: the first two
    // components are kept and the third is dropped.
    if (nGpu == 4 && nFile >= 4)
    {
        for (uint32_t v = 0; v < nVertices; ++v)
        {
            uint32_t x;
            std::memcpy(&x, pSrc + size_t(v) * nSrcStride, 4);
            if (bSwap)
                x = SwapLanes32(x);
            std::memcpy(pDst + size_t(v) * nDstStride, &x, 4);
        }
        return;
    }
    // Handles the remaining size pairs: copies the bytes both sides have, fills the rest of the
    // GPU element with bytes of 1 and swaps only within the copied part.
    const int32_t nCopy = nGpu < nFile ? nGpu : nFile;
    for (uint32_t v = 0; v < nVertices; ++v)
    {
        uint8_t* d = pDst + size_t(v) * nDstStride;
        std::memcpy(d, pSrc + size_t(v) * nSrcStride, size_t(nCopy));
        if (nGpu > nFile)
            std::memset(d + nFile, 1, size_t(nGpu - nFile));
        if (bSwap)
            for (int32_t b = 0; b + 1 < nCopy; b += 2)
                std::swap(d[b], d[b + 1]);
    }
}
} // namespace

// Rewrites swapped-format vertices into the GPU layout and returns the GPU stride, or 0 when
// nothing could be converted. A trailing partial vertex is ignored: 100 bytes at a stride of 18
// are 5 vertices. pDst needs room for the vertex count times the GPU stride, which is what
// MeshSetupSubMeshStreams allocates for the full count.
uint32_t MeshConvertVertices(MeshHandle h, const SMeshLodDesc& desc, const uint8_t* pSrc, uint8_t* pDst, uint32_t nBytes)
{
    SMeshSubMeshStream* c = Column(h, desc.m_nSubMesh);
    if (!c || !pSrc || !pDst || desc.m_nSourceStride == 0)
        return 0;
    // The layout of one vertex: file and GPU offsets of each element of the list.
    int32_t aFileOffset[kMeshVertexElements], aGpuOffset[kMeshVertexElements], aSlot[kMeshVertexElements];
    int nElements = 0;
    int32_t nFileOffset = 0, nGpuOffset = 0;
    for (int e = 0; e < kMeshVertexElements && desc.m_aSlots[e] != -1; ++e)
    {
        const int32_t nSlot = desc.m_aSlots[e];
        if (nSlot < 0 || nSlot >= kVertexSlots)
            continue;
        aSlot[nElements] = nSlot;
        aFileOffset[nElements] = nFileOffset;
        aGpuOffset[nElements] = nGpuOffset;
        nFileOffset += MeshSwappedFileSize(nSlot);
        nGpuOffset += MeshSwappedGpuSize(nSlot);
        ++nElements;
    }
    // The elements must fit in one source vertex, or the last vertex would be read past its end. A
    // larger stride is fine; the extra bytes are skipped.
    if (nFileOffset > int32_t(desc.m_nSourceStride))
        return 0;
    const uint32_t nDstStride = uint32_t(nGpuOffset);
    const uint32_t nVertices = nBytes / desc.m_nSourceStride;
    if (nVertices == 0)
        return 0;
    int32_t aFile[kMeshVertexElements], aGpu[kMeshVertexElements];
    bool aSwap[kMeshVertexElements];
    for (int i = 0; i < nElements; ++i)
    {
        const int32_t nSlot = aSlot[i];
        aFile[i] = MeshSwappedFileSize(nSlot);
        aGpu[i] = MeshSwappedGpuSize(nSlot);
        // From here on the column describes the GPU vertex instead of the file's. A slot without
        // GPU bytes is marked absent.
        c->m_aOffsets[nSlot] = aGpu[i] > 0 ? aGpuOffset[i] : -1;
        const int32_t nComponents = MeshSwappedComponents(nSlot);
        // Only 16-bit components are swapped: 8 bytes over 4 components or 6 over 3 give 2, while
        // 4 over 4 gives 1 and is copied as it is. The first test prevents a division by zero.
        aSwap[i] = nComponents > 0 && aFile[i] / nComponents == 2;
    }
    // Element by element over batches small enough for both sides to stay in the first-level cache.
    constexpr uint32_t kBatch = 512;
    for (uint32_t nFirst = 0; nFirst < nVertices; nFirst += kBatch)
    {
        // The last batch takes what is left: 1,200 vertices run as 512, 512 and 176.
        const uint32_t n = std::min(kBatch, nVertices - nFirst);
        const uint8_t* s = pSrc + size_t(nFirst) * desc.m_nSourceStride;
        uint8_t* d = pDst + size_t(nFirst) * nDstStride;
        for (int i = 0; i < nElements; ++i)
            ConvertElement(s + aFileOffset[i], d + aGpuOffset[i], n, desc.m_nSourceStride, nDstStride, aFile[i], aGpu[i], aSwap[i]);
    }
    return nDstStride;
}

// Resets pOut before any other check, so a failed call leaves default values. True means that the
// slot is part of the vertex; the buffer itself can still be null before the flush.
bool MeshGetVertexStream(MeshHandle h, int32_t s, int32_t l, int32_t nSlot, SMeshVertexStream* pOut)
{
    if (!pOut)
        return false;
    *pOut = SMeshVertexStream();
    const SMeshSubMeshStream* c = Column(h, s);
    if (!c || l != 0 || nSlot < 0 || nSlot >= kVertexSlots || c->m_aOffsets[nSlot] < 0)
        return false;
    pOut->m_pBuffer = c->m_pVertexBuffer;
    pOut->m_bDeviceBuffer = c->m_bDeviceVertexBuffer;
    pOut->m_nStride = c->m_nVertexStride;
    pOut->m_nOffset = c->m_aOffsets[nSlot];
    return true;
}

void* MeshGetIndexBuffer(MeshHandle h, int32_t s, int32_t l, bool* pDeviceMade)
{
    const SMeshSubMeshStream* c = Column(h, s);
    const bool bFound = c && l == 0;
    // Written on failure too, as false, so the caller never reads a stale flag.
    if (pDeviceMade)
        *pDeviceMade = bFound && c->m_bDeviceIndexBuffer;
    return bFound ? c->m_pIndexBuffer : nullptr;
}

// Only type 18 looks at the sub-type, to tell slot 10 from slot 9. Unknown types give -1, the
// value that also ends a list in m_aSlots.
int32_t MeshGetVertexElementSlot(int32_t nType, int32_t nSubType)
{
    switch (nType)
    {
    case 1: return 0;
    case 2: return 1;
    case 3: return 3;
    case 4: return 4;
    case 5: return 2;
    case 16: return 11;
    case 17: return 12;
    case 18: return nSubType == 1 ? 10 : 9;
    case 32: return 5;
    case 33: return 6;
    case 34: return 7;
    case 35: return 8;
    case 4096:
    case 4097: return 13;
    default: return -1;
    }
}

// Takes the file's element type, not a slot, and answers 0 for unknown types where the slot lookup
// answers -1.
int32_t MeshGetVertexElementClass(int32_t nType)
{
    switch (nType)
    {
    case 1: case 2: case 3: case 4: case 5: case 18: case 32: case 34: return 1;
    case 16: case 17: case 33: case 35: return 5;
    case 4096: case 4097: return 4;
    default: return 0;
    }
}

// Native elements have one size for file and GPU: slots 0, 1 and 9 add up to 16 + 12 + 12 = 40
// bytes. A slot of size 0 takes no room in the vertex.
int32_t MeshNativeElementSize(int32_t nSlot)
{
    switch (nSlot)
    {
    case 0: case 2: case 5: case 7: return 16;
    case 1: case 3: case 4: case 9: case 10: return 12;
    case 6: case 8: case 11: case 12: case 19: case 20: return 4;
    case 14: case 15: case 16: case 17: case 18: return 8;
    default: return 0;
    }
}

int32_t MeshSwappedFileSize(int32_t nSlot)
{
    switch (nSlot)
    {
    case 0: case 2: return 8;
    case 1: case 3: case 4: case 9: case 10: case 13: return 6;
    case 5: case 6: case 7: case 8: case 11: case 12: return 4;
    default: return 0;
    }
}

// Set-up sizes the vertex memory with these values and MeshConvertVertices writes by them, so a
// size changed here also needs a matching loop in ConvertElement. Against the file, slots 1, 3 and
// 4 grow from 6 to 8 bytes, and 9 and 10 shrink from 6 to 4.
int32_t MeshSwappedGpuSize(int32_t nSlot)
{
    switch (nSlot)
    {
    case 0: case 2: case 1: case 3: case 4: return 8;
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: return 4;
    default: return 0;
    }
}

// Components as stored in the file, not on the GPU; they must divide the file size evenly, since
// the quotient decides about swapping.
int32_t MeshSwappedComponents(int32_t nSlot)
{
    switch (nSlot)
    {
    case 0: case 2: case 5: case 6: case 7: case 8: case 11: case 12: return 4;
    case 1: case 3: case 4: case 9: case 10: case 13: return 3;
    default: return 0;
    }
}
