/*
 * Hands out space in a ring of vertex buffers and draws what was written there. BeginFrame moves
 * to the next buffer and maps it, the lock functions reserve space through Reserve and return
 * write addresses, and EndFrame unmaps it. A DynamicDraw carries the result: the locks store
 * buffers and offsets in it, and Execute binds them pass by pass. Init and the vertex count must
 * come before the first lock, because the reservation size is computed from the count. Buffers,
 * offset and counters share one static state, which Release resets.
 */
#include "engine/render/frame/draw/DynamicGeometry.h"

#include <cstdint>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/Thread.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/device/ShaderProgram.h"
#include "engine/scene/material/Semantic.h"
#include "platform/render/GpuDevice.h"

namespace
{
// The write state is guarded by s_pLock once it exists; BeginFrame and EndFrame run while no other
// thread reserves (game thread, rendering thread idle).
struct SDynamicState
{
    Gpu::IBuffer* m_apBuffers[DynamicGeometry::kBufferCount] = {};
    int32_t m_nRingSize = 0;
    int32_t m_nCurrent = 0;
    // First free byte of the current buffer. Reservations are packed end to end from here, so it
    // stays between 0 and the ring size.
    uint32_t m_nWriteOffset = 0;
    bool m_bMapped = false;
    uint8_t* m_pMapped = nullptr;
    uint32_t m_nFrame = 0;          // BeginFrame calls
    uint32_t m_nRefusedFrame = ~0u; // frame of the last logged refusal
    uint32_t m_nMaps = 0;
};
SDynamicState s_D;
CKelvarMutex* s_pLock = nullptr; // owned

// Reserves the stream on the first call; later calls only recompute its address. After a refusal
// no further stream is reserved for this draw, but one obtained earlier still yields its address.
void* LockStream(DynamicDraw* pDraw, int nKind, uint32_t nBytesPerVertex)
{
    if (!pDraw)
        return nullptr;
    if (!pDraw->m_apStreams[nKind] && !pDraw->m_bRefused)
    {
        // Computed in 64 bits so that a large count cannot wrap: 100 vertices of 12 bytes give
        // 1200. A count of zero or less, or a size above INT32_MAX, does not reach Reserve and
        // marks the draw as refused.
        const int64_t n = int64_t(pDraw->m_nVertexCount) * nBytesPerVertex;
        SDynamicReservation r = n > 0 && n <= INT32_MAX ? DynamicGeometry::Reserve(static_cast<uint32_t>(n))
                                                        : SDynamicReservation{};
        if (!r.m_pBuffer)
        {
            pDraw->m_bRefused = true;
            return nullptr;
        }
        pDraw->m_apStreams[nKind] = r.m_pBuffer;
        pDraw->m_aOffsets[nKind] = r.m_nOffset;
    }
    return DynamicGeometry::Address(pDraw->m_apStreams[nKind], pDraw->m_aOffsets[nKind]);
}
} // namespace

// ---- [SECTION] dynamic draws ----------------------------------------------------------------------------

void DynamicDraw::Init()
{
    m_nVertexCount = 0;
    m_nPrimitiveType = 0;
    m_pfnCallback = nullptr;
    m_pParameters = nullptr;
    for (int i = 0; i < 16; ++i)
    {
        m_apStreams[i] = nullptr;
        m_aOffsets[i] = 0;
    }
    m_nTexWidth9 = m_nTexWidth10 = 0;
    m_bRefused = false;
}

// Has to agree with the sizes the lock functions reserve: with a width of 2, kind 9 gives 8 bytes
// a vertex, as in LockTexCoords. A width of 0 gives stride 0, which leaves the kind out.
uint32_t DynamicStreamStride(const DynamicDraw& draw, int nKind)
{
    switch (nKind)
    {
    case 0:
    case 1: return 12;
    case 9: return 4 * draw.m_nTexWidth9;
    case 10: return 4 * draw.m_nTexWidth10;
    case 11:
    case 12: return 4;
    default: return 0;
    }
}

// The callback runs before each pass, with m_nPass counting up from 0, and the loop ends only when
// it returns 0 or less.
void DynamicDraw::Execute()
{
    if (!m_pfnCallback || m_bRefused)
        return;
    RenderItem item;
    RenderItem::InitTemporary(&item);
    item.m_pSemantics = m_pParameters;
    MorvaEngine::SDrawItem ctx;
    ctx.m_pData = static_cast<RenderRecord*>(&item);
    ctx.m_nPass = 0;
    ctx.m_nIndex = 0;
    ctx.m_pfnDraw = m_pfnCallback;
    SetVertexVariant(0);
    while (m_pfnCallback(&ctx) > 0)
    {
        ApplyDrawState();
        // Rebuilt in each pass from the elements reported after ApplyDrawState. Entries are packed
        // in ascending kind order: if kinds 0, 9 and 11 are wanted, they take entries 0, 1 and 2.
        SVertexStreamRecord rec{};
        for (int slot = 0; slot < 16; ++slot)
        {
            if (!GetVertexElement(slot))
                continue;
            const uint32_t stride = DynamicStreamStride(*this, slot);
            if (!stride)
                continue;
            rec.m_apBuffers[rec.m_nCount] = m_apStreams[slot];
            rec.m_aStrides[rec.m_nCount] = stride;
            rec.m_aOffsets[rec.m_nCount] = m_aOffsets[slot];
            ++rec.m_nCount;
        }
        SetVertexStreams(&rec);
        const uint32_t n = m_nVertexCount > 0 ? static_cast<uint32_t>(m_nVertexCount) : 0u;
        if (m_nPrimitiveType == 0)
            DrawTriangleList(0, n);
        else if (m_nPrimitiveType == 1)
            DrawTriangleStrip(0, n);
        else if (m_nPrimitiveType == 2)
            DrawLineList(0, n);
        // The resets run after the draw, which still needs the bindings, and before the callback
        // sets up another pass.
        ResetTextureBindings(false);
        ResetSamplerBindings(false);
        ResetBlendState(false);
        ResetRasterizerState(false);
        ResetDepthStencilState(false);
        ResetRenderTargetCache(false);
        ++ctx.m_nPass;
    }
}

// ---- [SECTION] the ring of buffers ------------------------------------------------------------------------

namespace DynamicGeometry
{

// Releasing first lets Create be repeated, but it also deletes the mutex, so EnableLock has to
// follow Create. Buffers made before a failing one are kept until Release.
bool Create(int32_t nRingBytes, int32_t nSlotCount)
{
    Release();
    DrawList::Create(nSlotCount);
    if (nRingBytes <= 0)
    {
        LogPrintf("DynamicGeometry::Create: ring size %d refused\n", nRingBytes);
        return false;
    }
    s_D.m_nRingSize = nRingBytes;
    for (Gpu::IBuffer*& b : s_D.m_apBuffers)
        if (!CreateDynamicVertexBuffer(&b, static_cast<uint32_t>(nRingBytes), 1))
            return false;
    return true;
}

void Release()
{
    // Unmapping comes first because EndFrame finds the buffer through the state that is cleared
    // below.
    if (s_D.m_bMapped)
        EndFrame();
    for (Gpu::IBuffer*& b : s_D.m_apBuffers)
        Gpu::SafeRelease(b);
    s_D = SDynamicState{};
    delete s_pLock;
    s_pLock = nullptr;
    DrawList::Destroy();
}

void EnableLock()
{
    if (!s_pLock)
        s_pLock = CKelvarMutex::Create();
}

void BeginFrame()
{
    if (s_D.m_bMapped)
        return;
    s_D.m_nWriteOffset = 0;
    // With five buffers the first frame after Create uses index 1, then 2, 3, 4 and 0.
    s_D.m_nCurrent = (s_D.m_nCurrent + 1) % kBufferCount;
    ++s_D.m_nFrame;
    Gpu::IBuffer* b = s_D.m_apBuffers[s_D.m_nCurrent];
    if (!b)
        return;
    s_D.m_pMapped = static_cast<uint8_t*>(MapBuffer(b, 0, nullptr, 1));
    s_D.m_bMapped = s_D.m_pMapped != nullptr;
    ++s_D.m_nMaps;
}

void EndFrame()
{
    if (!s_D.m_bMapped)
        return;
    UnmapBuffer(s_D.m_apBuffers[s_D.m_nCurrent]);
    s_D.m_bMapped = false;
    s_D.m_pMapped = nullptr;
}

SDynamicReservation Reserve(uint32_t nBytes)
{
    CKelvarMutexLock lock(s_pLock);
    SDynamicReservation r;
    // The 64-bit sum cannot wrap. With a ring of 1000 and 900 in use, 100 bytes end at 1000 and
    // fit, while 101 are refused. A refusal leaves the offset alone, so a smaller request can
    // still succeed in the same frame.
    const uint64_t nEnd = uint64_t(s_D.m_nWriteOffset) + nBytes;
    if (!s_D.m_bMapped || nEnd > static_cast<uint64_t>(s_D.m_nRingSize))
    {
        if (s_D.m_nRefusedFrame != s_D.m_nFrame)
        {
            s_D.m_nRefusedFrame = s_D.m_nFrame;
            LogPrintf("DynamicGeometry::Reserve: %u bytes refused (%u of %d in use%s)\n", nBytes,
                      s_D.m_nWriteOffset, s_D.m_nRingSize, s_D.m_bMapped ? "" : ", no buffer mapped");
        }
        return r;
    }
    r.m_pBuffer = s_D.m_apBuffers[s_D.m_nCurrent];
    r.m_nOffset = s_D.m_nWriteOffset;
    s_D.m_nWriteOffset = static_cast<uint32_t>(nEnd);
    return r;
}

// The offset is applied to whichever buffer is mapped now; pBuffer is only tested for null. The
// address is therefore meaningful only for a stream reserved in this frame, and only until
// EndFrame.
void* Address(Gpu::IBuffer* pBuffer, uint32_t nOffset)
{
    if (!pBuffer || !s_D.m_pMapped)
        return nullptr;
    return s_D.m_pMapped + nOffset;
}

void* LockPositions(DynamicDraw* pDraw) { return LockStream(pDraw, 0, 12); }
void* LockColors(DynamicDraw* pDraw) { return LockStream(pDraw, 11, 4); }

void* LockTexCoords(DynamicDraw* pDraw, uint32_t nFloatsPerVertex)
{
    if (!pDraw || nFloatsPerVertex == 0)
        return nullptr;
    // The width is fixed once the stream exists: after a first lock with 2 floats, a later call
    // asking for 3 still gets the 2-float stream.
    if (!pDraw->m_apStreams[9])
        pDraw->m_nTexWidth9 = nFloatsPerVertex;
    return LockStream(pDraw, 9, 4 * pDraw->m_nTexWidth9);
}

bool LockPositionColorTex(DynamicDraw* pDraw, SDynamicVertexStreams& streams)
{
    streams.m_pPositions = static_cast<float*>(LockPositions(pDraw));
    streams.m_pColours = static_cast<uint32_t*>(LockColors(pDraw));
    streams.m_pTexCoords = static_cast<float*>(LockTexCoords(pDraw, 2));
    if (streams.m_pPositions && streams.m_pColours && streams.m_pTexCoords)
        return true;
    // Streams that were reserved before the refusal keep their ring space until the next
    // BeginFrame; only the draw is emptied.
    if (pDraw)
        pDraw->m_nVertexCount = 0;
    return false;
}

int32_t GetCurrentBufferIndex() { return s_D.m_nCurrent; }
uint32_t GetWriteOffset() { return s_D.m_nWriteOffset; }
int32_t GetRingSize() { return s_D.m_nRingSize; }
bool IsMapped() { return s_D.m_bMapped; }
Gpu::IBuffer* GetBuffer(int nIndex) { return nIndex >= 0 && nIndex < kBufferCount ? s_D.m_apBuffers[nIndex] : nullptr; }
uint32_t GetMapCount() { return s_D.m_nMaps; }

} // namespace DynamicGeometry

// The list head is passed by address so that an addition can change it; Init must have set it to
// null beforehand.
void DynamicDraw::AddValue(int32_t nId, const void* pValue)
{
    AddSemanticValue(nId, pValue, &m_pParameters, MorvaEngine::GetFrameArena());
}
