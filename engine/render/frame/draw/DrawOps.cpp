/*
 * Issues draws and clears on the calling thread's context and makes the buffers and small textures
 * that go with them. A mesh draw fetches its index buffer, ranges and streams through s_Source,
 * binds them and draws up to two index ranges; unindexed draws expect their streams to be bound
 * already. Clears and viewport calls work from the current DeviceState record. CreateIndexBuffer
 * and CreateVertexBuffer record their results while tracking is on, and ReleaseTrackedBuffers
 * later releases them together. The default and plain textures share one helper that makes a 2 x 2
 * texture of a single colour.
 */
#include "engine/render/frame/draw/DrawOps.h"

#include <mutex>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/device/ShaderProgram.h"
#include "engine/foundation/core/LoaderModes.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/mesh/MeshStream.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/assets/SceneGpu.h"
#include "engine/scene/texture/TextureHandle.h"
#include "platform/render/GpuDevice.h"

namespace
{
// The scene's meshes hold the device's buffers once the renderer's device is installed behind them; a
// buffer the in-memory recorder made before that is no device object and is never bound (the device then
// refuses the draw).
bool SceneStream(int32_t nMesh, int32_t nSubMesh, int32_t nPart, int32_t nSlot, SMeshStream* pOut)
{
    // The output is cleared first, so a refused stream leaves an empty record instead of old
    // values.
    SMeshVertexStream s;
    *pOut = SMeshStream{};
    // A negative offset is refused because the unsigned cast below would turn it into a huge one.
    if (!MeshGetVertexStream(nMesh, nSubMesh, nPart, nSlot, &s) || !s.m_pBuffer || !s.m_bDeviceBuffer ||
        s.m_nOffset < 0)
        return false;
    pOut->m_pBuffer = static_cast<Gpu::IBuffer*>(s.m_pBuffer);
    pOut->m_nStride = s.m_nStride;
    pOut->m_nOffset = static_cast<uint32_t>(s.m_nOffset);
    return true;
}

Gpu::IBuffer* SceneIndexBuffer(int32_t nMesh, int32_t nSubMesh, int32_t nPart)
{
    bool bDevice = false;
    void* pBuffer = MeshGetIndexBuffer(nMesh, nSubMesh, nPart, &bDevice);
    // A buffer that is not the device's comes back as null, and DrawSubMesh then binds no index
    // buffer.
    return bDevice ? static_cast<Gpu::IBuffer*>(pBuffer) : nullptr;
}

bool SceneRange(int32_t nMesh, int32_t nSubMesh, int32_t nPart, int32_t nRange, SMeshIndexRange* pOut)
{
    // The result is true even for an empty range; DrawSubMesh recognises that by a triangle count
    // of 0 or less.
    if (nRange == 0)
    {
        pOut->m_nTriangles = MeshGetSubMeshTriangleCount(nMesh, nSubMesh, nPart);
        pOut->m_nFirst = MeshGetSubMeshFirstTriangle(nMesh, nSubMesh, nPart);
        pOut->m_nBaseVertex = MeshGetSubMeshFirstVertex(nMesh, nSubMesh, nPart);
    }
    else
    {
        pOut->m_nTriangles = MeshGetSubMeshTriangleCountA(nMesh, nSubMesh, nPart);
        pOut->m_nFirst = MeshGetSubMeshFirstTriangleA(nMesh, nSubMesh, nPart);
        pOut->m_nBaseVertex = MeshGetSubMeshFirstVertexA(nMesh, nSubMesh, nPart);
    }
    return true;
}

const SMeshDrawSource kSceneSource{&SceneStream, &SceneIndexBuffer, &SceneRange};
SMeshDrawSource s_Source = kSceneSource; // installed before drawing starts

// Buffers made while tracking was on; released at level close.
std::mutex s_TrackLock;
std::vector<Gpu::IBuffer*> s_aTracked;

// The calling thread's context (its recording slot's while it records).
Gpu::IContext* Ctx() { return GetCurrentContext(); }
Gpu::IDevice* Device()
{
    CDisplay* d = GetDisplay();
    // Null while there is no display, which MakeBuffer reports as a refused buffer.
    return d ? d->m_pDevice : nullptr;
}

// On failure the slot is null and the refusal is logged. A missing device counts as e_Fail, and a
// success code without a buffer is treated as a failure too.
bool MakeBuffer(const Gpu::SBufferDesc& desc, const void* pInitial, Gpu::IBuffer** ppSlot, const char* pWhat)
{
    *ppSlot = nullptr;
    Gpu::IDevice* dev = Device();
    Gpu::SSubresourceData init{};
    init.m_pData = pInitial;
    const Gpu::HResult hr = dev ? dev->CreateBuffer(desc, pInitial ? &init : nullptr, ppSlot) : Gpu::e_Fail;
    if (hr != Gpu::e_Ok || !*ppSlot)
    {
        LogPrintf("%s: buffer of %u bytes refused (0x%08x)\n", pWhat, desc.m_nByteWidth, static_cast<uint32_t>(hr));
        *ppSlot = nullptr;
        return false;
    }
    return true;
}

void Track(Gpu::IBuffer* pBuffer)
{
    if (!IsBufferTracking())
        return;
    std::lock_guard<std::mutex> lock(s_TrackLock);
    // No reference is added: the list takes over the one the creator received, so the owner of a
    // tracked buffer must not release it as well.
    s_aTracked.push_back(pBuffer);
}

bool DrawUnindexed(int32_t nTopologyCode, uint32_t nFirst, uint32_t nCount)
{
    SetTopology(nTopologyCode);
    // The context takes the count before the first vertex, the reverse of this function's
    // parameters. Without a context nothing is drawn, yet the result is still true.
    if (Gpu::IContext* ctx = Ctx())
        ctx->Draw(nCount, nFirst);
    return true;
}

// Streams of one index range. bPacked: missing elements are logged and left out (second range).
void BindRangeStreams(int32_t nMesh, int32_t nSubMesh, int32_t nPart, int nSlots, int32_t nBase, bool bPacked,
                      const SInstanceStreams* pInstance)
{
    SVertexStreamRecord rec{};
    DeviceState* st = GetCurrentDeviceState();
    for (int slot = 0; slot < nSlots; ++slot)
    {
        // Slots without a row in the element table are passed over and take no place in the
        // record.
        const SVertexElementRow* row = slot < kVertexElementRows ? GetVertexElement(slot) : nullptr;
        if (!row)
            continue;
        SMeshStream s;
        const bool bHas = s_Source.m_pfnStream && s_Source.m_pfnStream(nMesh, nSubMesh, nPart, slot, &s) && s.m_pBuffer;
        if (bHas)
        {
            s.m_nOffset += static_cast<uint32_t>(nBase) * s.m_nStride;
        }
        else if (pInstance && row->m_bPerInstance)
        {
            // The mesh's own stream wins. A per-instance element that the mesh lacks comes from
            // the instance buffer, at the offset given for its slot.
            s.m_pBuffer = pInstance->m_pBuffer;
            s.m_nStride = pInstance->m_nStride;
            s.m_nOffset = pInstance->m_aOffsets[slot];
        }
        else if (bPacked)
        {
            LogPrintf("MESH %d : STREAM %s NOT SET\n", nMesh, row->m_sSemantic);
            continue;
        }
        else
        {
            // In the first range a missing element is bound as an empty stream, so later ones keep
            // their places. With slots 0, 1, 2 and slot 1 missing, this range binds 0, empty, 2,
            // while the second range binds 0, 2.
            s = SMeshStream{};
        }
        // The record takes 16 streams although up to 21 slots are visited; what is left once it is
        // full stays unbound.
        if (rec.m_nCount >= 16)
            break;
        rec.m_apBuffers[rec.m_nCount] = s.m_pBuffer;
        rec.m_aStrides[rec.m_nCount] = s.m_nStride;
        rec.m_aOffsets[rec.m_nCount] = s.m_nOffset;
        // The state record mirrors the binding at the same index, so the two must change together.
        st->m_aStreams[rec.m_nCount] = {s.m_pBuffer, s.m_nStride, s.m_nOffset};
        ++rec.m_nCount;
    }
    SetVertexStreams(&rec);
}

bool DrawSubMesh(int32_t nMesh, int32_t nSubMesh, int32_t nPart, const SInstanceStreams* pInstance)
{
    // Submesh -1 means there is nothing to draw and counts as success.
    if (nSubMesh == -1)
        return true;
    Gpu::IBuffer* ib = s_Source.m_pfnIndexBuffer ? s_Source.m_pfnIndexBuffer(nMesh, nSubMesh, nPart) : nullptr;
    // Indices are 16 bits wide, so an index value reaches 65535 at most.
    if (Gpu::IContext* ctx = Ctx())
        ctx->IASetIndexBuffer(ib, Gpu::e_FormatR16Uint, 0);
    GetCurrentDeviceState()->m_pIndexBuffer = ib;
    uint32_t nStartInstance = 0;
    // Rounds the data offset up to a whole instance: offset 100 with stride 32 gives 131 / 32 = 4,
    // and offset 96 gives exactly 3. A zero stride would divide by zero, so it leaves the start at
    // 0.
    if (pInstance && pInstance->m_nStride)
        nStartInstance = (pInstance->m_nDataOffset + pInstance->m_nStride - 1) / pInstance->m_nStride;
    for (int32_t range = 0; range < 2; ++range)
    {
        SMeshIndexRange r;
        // A missing callback, a refusal or an empty range skips this range alone; the other is
        // still tried.
        if (!s_Source.m_pfnRange || !s_Source.m_pfnRange(nMesh, nSubMesh, nPart, range, &r) || r.m_nTriangles <= 0)
            continue;
        const int nSlots = pInstance ? (range == 0 ? 20 : 21) : 16;
        BindRangeStreams(nMesh, nSubMesh, nPart, nSlots, r.m_nBaseVertex, range == 1, pInstance);
        // Triangles are counted before the context check, so the count also includes those that no
        // context draws.
        AddTriangles(static_cast<uint32_t>(r.m_nTriangles));
        SetTopology(1);
        Gpu::IContext* ctx = Ctx();
        if (!ctx)
            continue;
        // The source counts in triangles and the device in indices: 10 triangles from triangle 4
        // are 30 indices from index 12. A negative first triangle counts as 0.
        const uint32_t nIndices = 3u * static_cast<uint32_t>(r.m_nTriangles);
        const uint32_t nFirst = 3u * static_cast<uint32_t>(r.m_nFirst < 0 ? 0 : r.m_nFirst);
        if (pInstance)
            ctx->DrawIndexedInstanced(nIndices, pInstance->m_nInstanceCount, nFirst, r.m_nBaseVertex, nStartInstance);
        else
            ctx->DrawIndexed(nIndices, nFirst, r.m_nBaseVertex);
    }
    return true;
}
} // namespace

// The table is copied, so the caller's struct may go away after the call, but its functions must
// stay callable. Null brings back the scene's meshes.
void SetMeshDrawSource(const SMeshDrawSource* pSource) { s_Source = pSource ? *pSource : kSceneSource; }

bool DrawMeshSubMesh(int32_t nMesh, int32_t nSubMesh, int32_t nPart)
{
    return DrawSubMesh(nMesh, nSubMesh, nPart, nullptr);
}

bool DrawMeshSubMeshWithStreams(int32_t nMesh, int32_t nSubMesh, int32_t nPart, const SInstanceStreams* pStreams)
{
    return DrawSubMesh(nMesh, nSubMesh, nPart, pStreams);
}

bool DrawTriangleList(uint32_t nFirst, uint32_t nCount) { return DrawUnindexed(1, nFirst, nCount); }
bool DrawTriangleStrip(uint32_t nFirst, uint32_t nCount) { return DrawUnindexed(3, nFirst, nCount); }
bool DrawLineList(uint32_t nFirst, uint32_t nCount) { return DrawUnindexed(4, nFirst, nCount); }

bool CreateDynamicVertexBuffer(Gpu::IBuffer** ppSlot, uint32_t nElementSize, uint32_t nCount)
{
    Gpu::SBufferDesc d;
    // The product is computed in 32 bits, so element size times count must stay below 4 GB. The
    // buffer starts without contents for the CPU to fill later, and it is not tracked, so its
    // owner releases it.
    d.m_nByteWidth = nElementSize * nCount;
    d.m_nUsage = Gpu::e_UsageDynamic;
    d.m_nBindFlags = Gpu::e_BindVertexBuffer;
    d.m_nCpuAccess = Gpu::e_CpuAccessWrite;
    return MakeBuffer(d, nullptr, ppSlot, "CreateDynamicVertexBuffer");
}

bool CreateIndexBuffer(Gpu::IBuffer** ppSlot, uint32_t nBytes, const void* pInitial)
{
    Gpu::SBufferDesc d;
    d.m_nByteWidth = nBytes;
    // Immutable contents cannot be written later, so pInitial has to supply nBytes of index data.
    d.m_nUsage = Gpu::e_UsageImmutable;
    d.m_nBindFlags = Gpu::e_BindIndexBuffer;
    if (!MakeBuffer(d, pInitial, ppSlot, "CreateIndexBuffer"))
        return false;
    Track(*ppSlot);
    return true;
}

bool CreateVertexBuffer(Gpu::IBuffer** ppSlot, uint32_t nStride, uint32_t nCount, uint32_t nCpuAccess,
                        const void* pInitial)
{
    Gpu::SBufferDesc d;
    d.m_nByteWidth = nStride * nCount;
    d.m_nBindFlags = Gpu::e_BindVertexBuffer;
    // Read access is tested first and wins when both bits are set. A staging buffer cannot be
    // bound to the pipeline, hence no bind flags, and any initial data is ignored.
    if (nCpuAccess & Gpu::e_CpuAccessRead)
    {
        d.m_nUsage = Gpu::e_UsageStaging;
        d.m_nBindFlags = 0;
        d.m_nCpuAccess = Gpu::e_CpuAccessRead;
        pInitial = nullptr;
    }
    else if (nCpuAccess & Gpu::e_CpuAccessWrite)
    {
        d.m_nUsage = Gpu::e_UsageDynamic;
        d.m_nCpuAccess = Gpu::e_CpuAccessWrite;
    }
    else
    {
        // Without CPU access the contents are fixed at creation, so pInitial is required here,
        // whereas the write case above can start without it.
        d.m_nUsage = Gpu::e_UsageImmutable;
    }
    if (!MakeBuffer(d, pInitial, ppSlot, "CreateVertexBuffer"))
        return false;
    Track(*ppSlot);
    return true;
}

void ReleaseTrackedBuffers()
{
    std::vector<Gpu::IBuffer*> all;
    {
        std::lock_guard<std::mutex> lock(s_TrackLock);
        // The swap empties the shared list under the lock and lets the releases run outside it. A
        // second call finds nothing to release again, and buffers tracked in the meantime wait for
        // the next call.
        all.swap(s_aTracked);
    }
    for (Gpu::IBuffer* b : all)
        b->Release();
}

int32_t GetTrackedBufferCount()
{
    std::lock_guard<std::mutex> lock(s_TrackLock);
    return static_cast<int32_t>(s_aTracked.size());
}

namespace
{
void ClearCurrentTargets(uint32_t nMask, int nColourTargets, const float* pColour, float fDepth, uint8_t nStencil)
{
    ApplyRenderTargets();
    CDisplay* d = GetDisplay();
    if (!d)
        return;
    const DeviceState* st = GetCurrentDeviceState();
    if (nMask & 1)
    {
        // A null target 0 is the back buffer.
        d->ClearRenderTarget(st->m_apRenderTargets[0], pColour);
        // Null entries from 1 up are skipped, because passing null on would clear the back buffer.
        for (int i = 1; i < nColourTargets; ++i)
            if (st->m_apRenderTargets[i])
                d->ClearRenderTarget(st->m_apRenderTargets[i], pColour);
    }
    // Mask bits 1 and 2 move down to become the depth and stencil flags: mask 7 clears colour,
    // depth and stencil, mask 2 depth alone.
    const uint32_t nFlags = (nMask >> 1) & 3u;
    if (nFlags && st->m_pDepthTarget)
        d->ClearDepthStencil(st->m_pDepthTarget, nFlags, fDepth, nStencil);
}
} // namespace

// Clears target 0 to zero, depth to 1 and stencil to 0. Further colour targets keep their
// contents, unlike with ClearAllTargets, which covers eight.
void ClearTargets(uint32_t nMask)
{
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ClearCurrentTargets(nMask, 1, zero, 1.0f, 0);
}

void ClearAllTargets(uint32_t nMask, float r, float g, float b, float a, float fDepth, uint8_t nStencil)
{
    const float colour[4] = {r, g, b, a};
    ClearCurrentTargets(nMask, 8, colour, fDepth, nStencil);
}

// Sends the recorded viewport to the display. GetViewportRect reads the same record, so it can
// report a rectangle that has not been sent yet.
void ApplyViewport()
{
    const DeviceState* st = GetCurrentDeviceState();
    if (CDisplay* d = GetDisplay())
        d->SetViewportDirect(st->m_nViewportX, st->m_nViewportY, st->m_nViewportWidth, st->m_nViewportHeight);
}

void GetViewportRect(int32_t* pX, int32_t* pY, int32_t* pW, int32_t* pH)
{
    const DeviceState* st = GetCurrentDeviceState();
    *pX = st->m_nViewportX;
    *pY = st->m_nViewportY;
    *pW = st->m_nViewportWidth;
    *pH = st->m_nViewportHeight;
}

bool BindTextureToNamedSlot(int32_t nTextureHandle, int32_t nKey)
{
    const int nSlot = FindPixelShaderTextureSlot(nKey);
    // A key without a texture slot leaves the bindings as they were, and false tells the caller
    // so.
    if (nSlot < 0)
        return false;
    BindTextureHandle(nTextureHandle, nSlot);
    return true;
}

DeviceState* AllocDeviceStateRecords(MorvaEngine::CMixedAllocator* pArena, uint32_t nCount)
{
    // The records belong to the arena, so their pointer lasts no longer than the arena's memory.
    return pArena ? pArena->AllocPlain<DeviceState>(nCount) : nullptr;
}

namespace
{
int32_t s_nPlainTexture = -1; // main thread

// A persistent 2 x 2 texture of one RGBA texel value with its texture handle (address modes 1, 1, 0,
// filters 0, 0, 0); -1 when the bitmap, its texture or the handle cannot be made.
int32_t CreateSolidTexture(const char* szName, uint32_t nTexel, BitmapHandle* pBitmap)
{
    // It outlives every level: texture handles are taken outside the level's resources.
    SetTextureHandleLevelResourceMode(false);
    const BitmapHandle bitmap = BitmapCreate(szName);
    int32_t handle = -1;
    if (bitmap >= 0)
    {
        const uint32_t aTexels[4] = {nTexel, nTexel, nTexel, nTexel};
        SSceneTextureDesc desc;
        desc.m_nWidth = 2;
        desc.m_nHeight = 2;
        desc.m_nFormat = 28; // RGBA, 8 bits a channel
        SSceneSubresource level;
        level.m_pData = aTexels;
        // Two texels of 4 bytes make a row of 8 bytes, and two rows make a slice of 16.
        level.m_nRowPitch = 8;
        level.m_nSlicePitch = 16;
        ISceneGpu* gpu = GetSceneGpu();
        void* view = gpu ? gpu->CreateTexture(desc, &level) : nullptr;
        // The bitmap number reaches the caller even when no view could be made, so success must be
        // judged by the handle.
        if (view)
        {
            BitmapSetSize(bitmap, 2, 2, 0);
            BitmapSetShaderView(bitmap, view);
            handle = AllocTextureHandle(bitmap);
        }
    }
    if (handle >= 0)
    {
        SetTextureHandleAddressModes(handle, 1, 1, 0);
        SetTextureHandleFilter(handle, 0, 0, 0);
    }
    // Failures come through here as well, so the handle mode set at the top always returns to the
    // loader's current one.
    SetTextureHandleLevelResourceMode(IsLevelResourceMode());
    *pBitmap = bitmap;
    return handle;
}
} // namespace

int32_t CreateDefaultTexture()
{
    BitmapHandle bitmap = -1;
    // Texel 0 is black with zero alpha. Bitmap and handle are installed as defaults together, and
    // a failure leaves the earlier defaults in place.
    const int32_t handle = CreateSolidTexture("DefaultTexture", 0u, &bitmap);
    if (handle >= 0)
    {
        SetDefaultBitmap(bitmap);
        SetDefaultTextureHandle(handle);
    }
    else
    {
        LogPrintf("CreateDefaultTexture: the default texture could not be made\n");
    }
    return handle;
}

int32_t CreatePlainTexture()
{
    BitmapHandle bitmap = -1;
    // White with full alpha leaves a colour multiplied by it unchanged.
    s_nPlainTexture = CreateSolidTexture("PlainTexture", 0xFFFFFFFFu, &bitmap);
    if (s_nPlainTexture < 0)
        LogPrintf("CreatePlainTexture: the plain texture could not be made\n");
    return s_nPlainTexture;
}

// Gives -1 until CreatePlainTexture has succeeded.
int32_t GetPlainTextureHandle()
{
    return s_nPlainTexture;
}
