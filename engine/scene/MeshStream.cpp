// Mesh vertex streams and GPU uploads.
#include "engine/scene/MeshStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/scene/AssetLog.h"
#include "engine/scene/SceneGpu.h"

SMeshSubMeshStream::SMeshSubMeshStream()
{
    // Offset 0 is a real position in the vertex, so -1 marks an element the stream lacks.
    for (int32_t& n : m_aOffsets)
        n = -1;
}

namespace
{
std::vector<MeshStreamRow> s_aRows; // one per mesh slot; rows of distinct meshes belong to their loads

// One queued upload. The memory belongs to the column until the flush, and m_pColumn points into a
// row's vector, so entries must be dropped before that vector is cleared or resized.
struct SPendingGpuBuffer
{
    uint8_t* m_pMemory;
    bool m_bIndex;
    SMeshSubMeshStream* m_pColumn;  // receives the GPU buffer
    // The vertex stride for a vertex buffer, the total byte count for an index buffer.
    uint32_t m_nStrideOrBytes;
    uint32_t m_nVertexCount;
    // Counts the requests for the same memory; however many there are, the flush creates one
    // buffer.
    int32_t m_nReferences;
};
// Under loader mutex 0 while threaded; the reader flushes after every request.
SPendingGpuBuffer s_aPending[kMeshPendingBuffers];
int s_nPending = 0;

// Checked lookup of one sub-mesh. The pointer holds only until the row's sub-mesh vector or the
// table is resized.
SMeshSubMeshStream* Column(MeshHandle h, int32_t s)
{
    if (h < 0 || size_t(h) >= s_aRows.size() || s < 0 || size_t(s) >= s_aRows[size_t(h)].m_aSubMeshes.size())
        return nullptr;
    return &s_aRows[size_t(h)].m_aSubMeshes[size_t(s)];
}

// Frees the CPU copies and, on request, the GPU buffers. Pointers are cleared as they are freed,
// so a second call on the same column does nothing. With bReleaseGpu false the GPU pointers are
// left as they are.
void FreeColumn(SMeshSubMeshStream& c, bool bReleaseGpu)
{
    std::free(c.m_pVertexData);
    std::free(c.m_pIndexData);
    c.m_pVertexData = c.m_pIndexData = nullptr;
    if (bReleaseGpu)
    {
        if (c.m_pVertexBuffer)
            GetSceneGpu()->ReleaseBuffer(c.m_pVertexBuffer);
        if (c.m_pIndexBuffer)
            GetSceneGpu()->ReleaseBuffer(c.m_pIndexBuffer);
        c.m_pVertexBuffer = c.m_pIndexBuffer = nullptr;
    }
}

// Drops pending entries that point into a row about to go away.
void ForgetPendingOf(MeshStreamRow& row)
{
    // Compacts the list in place and keeps the order of the remaining entries. This has to happen
    // before the row's memory is freed, or the flush would upload from and free memory that is
    // already gone.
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

uint8_t* Request(uint8_t* pMemory, bool bIndex, SMeshSubMeshStream* pColumn, uint32_t nStrideOrBytes, uint32_t nCount)
{
    // Null means the column has no CPU copy: it was empty, or a flush has already handed it to the
    // GPU.
    if (!pMemory)
        return nullptr;
    // A repeated request for the same memory and kind joins the existing entry, so the flush
    // cannot free that memory twice.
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

bool MeshCreateStreamTable(int32_t nCount)
{
    // An unchanged size keeps the table with all its rows and contents; any other size discards
    // every row first.
    if (nCount == static_cast<int32_t>(s_aRows.size()))
        return true;
    MeshReleaseStreamTable();
    s_aRows.resize(size_t(nCount > 0 ? nCount : 0));
    s_nPending = 0;
    return true;
}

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
    // Pending entries go first, while their column addresses can still be compared with this row.
    ForgetPendingOf(row);
    for (SMeshSubMeshStream& c : row.m_aSubMeshes)
        FreeColumn(c, true);
    row.m_aSubMeshes.clear();
}

const MeshStreamRow* MeshGetStreamRow(MeshHandle h)
{
    return h >= 0 && size_t(h) < s_aRows.size() ? &s_aRows[size_t(h)] : nullptr;
}

bool MeshSetupStreams(MeshHandle h, const SMeshHeader& header)
{
    if (!MeshSetHeader(h, header))
        return false;
    if (header.m_nMustBeZero != 0)
        return false;
    if (size_t(h) >= s_aRows.size())
        return false;
    MeshStreamRow& row = s_aRows[size_t(h)];
    // Same order as in MeshReleaseStreamRow. Clearing before the resize makes every column a newly
    // constructed one, with offsets of -1 and no old pointers.
    ForgetPendingOf(row);
    for (SMeshSubMeshStream& c : row.m_aSubMeshes)
        FreeColumn(c, true);
    row.m_aSubMeshes.clear();
    row.m_aSubMeshes.resize(header.m_nSubMeshCount);
    return true;
}

bool MeshSetupSubMeshStreams(MeshHandle h, const SMeshLodDesc& desc, bool bSwapped)
{
    if (!MeshSetSubMeshFromLod(h, desc))
        return false;
    SMeshSubMeshStream* c = Column(h, desc.m_nSubMesh);
    if (!c)
        return false;
    FreeColumn(*c, true);
    // The stride is stored in a uint8_t, so a larger value must be refused before the cast cuts
    // it.
    if (desc.m_nSourceStride > 254)
    {
        AssetLog(e_AssetLogProgram, "Mesh streams : vertex stride %u of mesh %d is too large\n", desc.m_nSourceStride, h);
        return false;
    }
    c->m_nSourceStride = static_cast<uint8_t>(desc.m_nSourceStride);
    for (int32_t& n : c->m_aOffsets)
        n = -1;
    int32_t nOffset = 0, nStride = 0;
    // The slot list ends at the first -1 or after kMeshVertexElements entries; other slot numbers
    // out of range are skipped and take no space.
    for (int e = 0; e < kMeshVertexElements && desc.m_aSlots[e] != -1; ++e)
    {
        const int32_t nSlot = desc.m_aSlots[e];
        if (nSlot < 0 || nSlot >= kVertexSlots)
            continue;
        c->m_aOffsets[nSlot] = nOffset;
        // For swapped data the offsets advance by file sizes but the stride by GPU sizes. Slots 0,
        // 1, 5 give offsets 0, 8, 14 and a stride of 20; MeshConvertVertices later replaces the
        // offsets with the GPU positions 0, 8, 16.
        nOffset += bSwapped ? MeshSwappedFileSize(nSlot) : MeshNativeElementSize(nSlot);
        nStride += bSwapped ? MeshSwappedGpuSize(nSlot) : MeshNativeElementSize(nSlot);
    }
    if (nStride > 254)
        return false;
    c->m_nVertexStride = static_cast<uint8_t>(nStride);
    if (desc.m_nLodCount > 0 && desc.m_pLodPairs)
    {
        // Only the first pair is used, which is why the request and get functions accept level 0
        // alone. The products are 64-bit so that they cannot wrap before the limit test, and the
        // limit keeps the byte counts within int32_t. Stride 20 with 1000 vertices needs 20000
        // bytes.
        const uint64_t nVertexBytes = uint64_t(nStride) * desc.m_pLodPairs[0][0];
        const uint64_t nIndexBytes = uint64_t(desc.m_pLodPairs[0][1]) * 6;
        if (nVertexBytes > 0x7FFFFFFF || nIndexBytes > 0x7FFFFFFF)
            return false;
        // A size of 0 leaves the pointer null on purpose, so the test below treats null as a
        // failure only when bytes were wanted.
        c->m_pVertexData = nVertexBytes ? static_cast<uint8_t*>(std::calloc(1, nVertexBytes)) : nullptr;
        c->m_pIndexData = nIndexBytes ? static_cast<uint8_t*>(std::calloc(1, nIndexBytes)) : nullptr;
        if ((nVertexBytes && !c->m_pVertexData) || (nIndexBytes && !c->m_pIndexData))
        {
            AssetLog(e_AssetLogProgram, "Mesh streams : no memory for sub-mesh %d of mesh %d\n", desc.m_nSubMesh, h);
            // One of the two allocations may have succeeded; this frees it so the column is not
            // left half filled.
            FreeColumn(*c, false);
            return false;
        }
        c->m_nVertexCount = static_cast<int32_t>(desc.m_pLodPairs[0][0]);
        c->m_nIndexBytes = static_cast<int32_t>(nIndexBytes);
    }
    return true;
}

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

uint8_t* MeshRequestVertexBuffer(MeshHandle h, int32_t s, int32_t l)
{
    SMeshSubMeshStream* c = Column(h, s);
    if (!c || l != 0)
        return nullptr;
    // The caller gets the CPU memory back, not a GPU buffer. That one appears in the column after
    // MeshFlushPendingBuffers, which also frees this memory, so the returned pointer must not be
    // used past the flush.
    return Request(c->m_pVertexData, false, c, c->m_nVertexStride, uint32_t(c->m_nVertexCount));
}

uint8_t* MeshRequestIndexBuffer(MeshHandle h, int32_t s, int32_t l)
{
    SMeshSubMeshStream* c = Column(h, s);
    if (!c || l != 0)
        return nullptr;
    // The byte total travels in the field that holds the stride for vertex buffers; the vertex
    // count is unused here.
    return Request(c->m_pIndexData, true, c, uint32_t(c->m_nIndexBytes), 0);
}

int MeshGetPendingCount()
{
    return s_nPending;
}

// Looks up by address alone and returns 0 once the flush has emptied the list.
int MeshGetPendingReferences(const void* pMemory)
{
    for (int i = 0; i < s_nPending; ++i)
        if (s_aPending[i].m_pMemory == pMemory)
            return s_aPending[i].m_nReferences;
    return 0;
}

bool MeshFlushPendingBuffers()
{
    bool bOk = true;
    ISceneGpu* pGpu = GetSceneGpu();
    for (int i = 0; i < s_nPending; ++i)
    {
        SPendingGpuBuffer& e = s_aPending[i];
        void* pBuffer = e.m_bIndex ? pGpu->CreateIndexBufferFromData(e.m_pMemory, e.m_nStrideOrBytes)
                                   : pGpu->CreateVertexBufferFromData(e.m_pMemory, e.m_nStrideOrBytes, e.m_nVertexCount);
        // A refusal does not stop the loop. The column gets a null buffer and its CPU copy is
        // freed like the others, so trying again needs the mesh data to be set up anew.
        if (!pBuffer)
        {
            AssetLog(e_AssetLogProgram, "Mesh streams : the device refused a %s buffer\n", e.m_bIndex ? "index" : "vertex");
            bOk = false;
        }
        // The column takes the GPU buffer and forgets the CPU copy, which is freed.
        if (e.m_bIndex)
        {
            e.m_pColumn->m_pIndexBuffer = pBuffer;
            e.m_pColumn->m_pIndexData = nullptr;
        }
        else
        {
            e.m_pColumn->m_pVertexBuffer = pBuffer;
            e.m_pColumn->m_pVertexData = nullptr;
        }
        // The device must have taken its copy of the data by the time the create call returns. The
        // column's pointer was cleared just above, so FreeColumn will not free this block again.
        std::free(e.m_pMemory);
    }
    s_nPending = 0;
    return bOk;
}

// Rewrites vertices from the file layout to the GPU layout and returns the new stride, or 0 when
// not even one whole vertex was given. nBytes counts source bytes; pDst needs room for the vertex
// count times the returned stride, which can exceed the source stride.
uint32_t MeshConvertVertices(MeshHandle h, const SMeshLodDesc& desc, const uint8_t* pSrc, uint8_t* pDst, uint32_t nBytes)
{
    SMeshSubMeshStream* c = Column(h, desc.m_nSubMesh);
    if (!c || !pSrc || !pDst || desc.m_nSourceStride == 0)
        return 0;
    uint32_t nDstStride = 0;
    bool bFirst = true;
    // Bytes left over after the last whole vertex are ignored.
    while (nBytes >= desc.m_nSourceStride)
    {
        const uint8_t* s = pSrc;
        uint8_t* d = pDst;
        for (int e = 0; e < kMeshVertexElements && desc.m_aSlots[e] != -1; ++e)
        {
            const int32_t nSlot = desc.m_aSlots[e];
            if (nSlot < 0 || nSlot >= kVertexSlots)
                continue;
            const int32_t nFile = MeshSwappedFileSize(nSlot), nGpu = MeshSwappedGpuSize(nSlot);
            // Offsets are the same for every vertex, so the first one settles them. An element
            // without GPU size, such as slot 13, is skipped in the source and marked absent.
            if (bFirst)
                c->m_aOffsets[nSlot] = nGpu > 0 ? static_cast<int32_t>(d - pDst) : -1;
            // Slot 9 has 6 file bytes and 4 GPU bytes, so its third component is dropped.
            const int32_t nCopy = nGpu < nFile ? nGpu : nFile;
            std::memcpy(d, s, size_t(nCopy));
            // Slot 1 grows from 6 to 8 bytes; the two added bytes are each set to 1.
            if (nGpu > nFile)
                std::memset(d + nFile, 1, size_t(nGpu - nFile));
            const int32_t nComponents = MeshSwappedComponents(nSlot);
            // Only two-byte components need their bytes swapped: slot 1 has 6 / 3 = 2, while slot
            // 5 has 4 / 4 = 1 and is copied as is. The loop stops at nCopy, so padding is not
            // touched.
            if (nComponents > 0 && nFile / nComponents == 2)
                for (int32_t b = 0; b + 1 < nCopy; b += 2)
                    std::swap(d[b], d[b + 1]);
            s += nFile;
            d += nGpu;
        }
        nDstStride = static_cast<uint32_t>(d - pDst);
        bFirst = false;
        // The source moves by its declared stride, not by the sum of the element sizes, so
        // trailing bytes that no slot describes are passed over.
        pSrc += desc.m_nSourceStride;
        pDst += nDstStride;
        nBytes -= desc.m_nSourceStride;
    }
    return nDstStride;
}

bool MeshGetVertexStream(MeshHandle h, int32_t s, int32_t l, int32_t nSlot, SMeshVertexStream* pOut)
{
    if (!pOut)
        return false;
    *pOut = SMeshVertexStream();
    const SMeshSubMeshStream* c = Column(h, s);
    // The output was reset before this test, so a failed call leaves defaults. Success says only
    // that the element exists; the buffer may still be null before the flush.
    if (!c || l != 0 || nSlot < 0 || nSlot >= kVertexSlots || c->m_aOffsets[nSlot] < 0)
        return false;
    pOut->m_pBuffer = c->m_pVertexBuffer;
    pOut->m_nStride = c->m_nVertexStride;
    pOut->m_nOffset = c->m_aOffsets[nSlot];
    return true;
}

void* MeshGetIndexBuffer(MeshHandle h, int32_t s, int32_t l)
{
    const SMeshSubMeshStream* c = Column(h, s);
    return c && l == 0 ? c->m_pIndexBuffer : nullptr;
}

// Maps a file element type to the slot number used by the size tables below. Only type 18 looks at
// the subtype: 1 gives slot 10, anything else slot 9. Unknown types give -1, which would end a
// slot list.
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

// Bytes per element in data that is not swapped; file and GPU layouts agree there, so one table
// serves both offset and stride.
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

// This table, MeshSwappedGpuSize and MeshSwappedComponents must change together, since
// MeshConvertVertices derives copy length, padding and byte swapping from all three.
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

int32_t MeshSwappedGpuSize(int32_t nSlot)
{
    switch (nSlot)
    {
    case 0: case 2: case 1: case 3: case 4: return 8;
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: return 4;
    default: return 0;
    }
}

int32_t MeshSwappedComponents(int32_t nSlot)
{
    switch (nSlot)
    {
    case 0: case 2: case 5: case 6: case 7: case 8: case 11: case 12: return 4;
    case 1: case 3: case 4: case 9: case 10: case 13: return 3;
    default: return 0;
    }
}
