// The device layer: the device-state record and its stack, lazy binding of targets, textures, samplers
// and state rows, the full-screen quad, buffer mapping and the engine clock.
//
// [SECTION] state and caches
// [SECTION] device-state record, push and pop
// [SECTION] viewport and targets
// [SECTION] textures and samplers
// [SECTION] blend, depth-stencil, rasterizer
// [SECTION] draws and buffers
// [SECTION] engine clock
#include "engine/render/DeviceState.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/MixedAllocator.h"
#include "engine/render/DeviceContextTable.h"
#include "engine/render/DeviceStateTables.h"
#include "engine/render/Display.h"
#include "engine/render/GpuPerformanceQueries.h"
#include "platform/render/GpuDevice.h"

#include <atomic>
#include <cstring>

// ---- [SECTION] state and caches -----------------------------------------------------------------------
// Owner: the drawing thread (one at a time, see the header).
namespace
{

// The bottom of the state stack. Its m_pPrevious stays null, which is how PopDeviceState knows
// there is nothing left to restore.
DeviceState s_Default;
// The top of the stack. Records above it may stay linked through m_pNext, so a later push at the
// same depth can reuse them.
DeviceState* s_pCurrent = &s_Default;
uint32_t s_nTriangles = 0;
int32_t s_nRefusedPushes = 0; // pushes refused since InitDeviceState whose pops are still to come

int32_t s_aViewport[4] = {0, 0, 0, 0}; // last applied

// Setters change only the wanted copy; ApplyRenderTargets compares it with the applied copy and
// calls the context when they differ. Textures, samplers and the state rows below follow the same
// pattern.
Gpu::IRenderTargetView* s_apWantedTargets[8] = {};
Gpu::IRenderTargetView* s_apAppliedTargets[8] = {};
// The number of slots handed to the context, counted from slot 0, so empty slots in between are
// included.
int32_t s_nTargetCount = 0;
Gpu::IDepthStencilView* s_pWantedDepth = nullptr;
Gpu::IDepthStencilView* s_pAppliedDepth = nullptr;
// The view that ForgetDeviceView puts into slot 0 when the wanted target goes away;
// ResetRenderTargetCache refreshes it.
Gpu::IRenderTargetView* s_pBackBufferView = nullptr;

Gpu::IShaderResourceView* s_apWantedTextures[16] = {};
// Set by SetTexture and cleared by ResetSamplerBindings. ApplySamplers skips slots that are not
// flagged.
bool s_abTextureUsed[16] = {};
int s_nLeadingUsed = 0; // slots 0 .. s_nLeadingUsed - 1 are all flagged used
Gpu::IShaderResourceView* s_apAppliedTextures[16] = {};
SSamplerRow* s_apWantedSamplers[16] = {};
SSamplerRow* s_apAppliedSamplers[16] = {};

SBlendRow* s_pWantedBlend = nullptr;
SBlendRow* s_pAppliedBlend = nullptr;
SDepthStencilRow* s_pWantedDepthStencil = nullptr;
SDepthStencilRow* s_pAppliedDepthStencil = nullptr;
// -1 means no override, so the reference value comes from the depth-stencil row.
int32_t s_nWantedStencilRef = -1, s_nAppliedStencilRef = -1;
SRasterizerRow* s_pWantedRasterizer = nullptr;
SRasterizerRow* s_pAppliedRasterizer = nullptr;

Gpu::IBuffer* s_pQuadBuffer = nullptr;
bool s_bBufferTracking = false;

// Relaxed atomics let other threads read the clock without tearing, but they order no other data:
// seeing a new time says nothing about other writes.
std::atomic<double> s_fEngineTime{0.0};
// Starts at -1 so that the first IncrementFrameNumber makes it frame 0.
std::atomic<int32_t> s_nFrameNumber{-1};

Gpu::IContext* Ctx() { return GetImmediateContext(); }

// Runs during static initialisation, so row 0 is wanted everywhere before the first setter call.
// The applied pointers are still null then, so the first apply sends the defaults.
struct SInitRows
{
    SInitRows()
    {
        s_pWantedBlend = GetBlendRow(0);
        s_pWantedDepthStencil = GetDepthStencilRow(0);
        s_pWantedRasterizer = GetRasterizerRow(0);
        for (SSamplerRow*& r : s_apWantedSamplers)
            r = GetSamplerRow(0);
        ResetDeviceStateRecord(&s_Default);
    }
} s_InitRows;

uint32_t DeviceTopology(int32_t nCode)
{
    switch (nCode)
    {
    case 1: return Gpu::e_TopologyTriangleList;
    case 3: return Gpu::e_TopologyTriangleStrip;
    case 4: return Gpu::e_TopologyLineList;
    case 5: return Gpu::e_TopologyLineStrip;
    case 6: return Gpu::e_TopologyPatchList3;
    // 0 stands for "no such topology". Callers then skip the context call, and the topology bound
    // before stays in force.
    default: return 0;
    }
}

// Writes the cache, the display and the current record together, so the record on top of the stack
// matches what was last applied. PopDeviceState relies on this when it compares viewports.
void ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    s_aViewport[0] = x;
    s_aViewport[1] = y;
    s_aViewport[2] = w;
    s_aViewport[3] = h;
    if (CDisplay* d = GetDisplay())
        d->SetViewportDirect(x, y, w, h);
    s_pCurrent->m_nViewportX = x;
    s_pCurrent->m_nViewportY = y;
    s_pCurrent->m_nViewportWidth = w;
    s_pCurrent->m_nViewportHeight = h;
}

} // namespace

// ---- [SECTION] device-state record, push and pop -----------------------------------------------------

DeviceState* GetCurrentDeviceState() { return s_pCurrent; }

// Leaves the viewport and the m_pPrevious and m_pNext links alone, so it can be used on a record
// in the middle of the stack without breaking the chain.
void ResetDeviceStateRecord(DeviceState* p)
{
    for (SVertexStream& s : p->m_aStreams)
        s = {nullptr, 0, 0};
    for (float& f : p->m_aBlendFactor)
        f = 0.0f;
    p->m_pIndexBuffer = nullptr;
    p->m_pInputLayout = nullptr;
    for (auto& t : p->m_apRenderTargets)
        t = nullptr;
    p->m_pDepthTarget = nullptr;
    p->m_nVertexFormat = kNoVertexFormat;
    p->m_pVertexShader = NoVertexShader();
    p->m_pPixelShader = NoPixelShader();
    p->m_nDrawTag = -1;
    p->m_nVertexVariant = 0;
    p->m_nTopology = 0;
}

void InitDeviceState()
{
    s_pCurrent = &s_Default;
    ResetDeviceStateRecord(&s_Default);
    s_Default.m_pPrevious = nullptr;
    // Records above the default came from the frame arena. Cutting the link makes the next push
    // allocate a new one instead of reusing memory the arena may have handed out again.
    s_Default.m_pNext = nullptr;
    s_nTriangles = 0;
    s_nRefusedPushes = 0;
    // Must follow the reset, since it writes the back buffer and its viewport into the current
    // record.
    SetDefaultRenderTarget();
    SetBlendFactor(0, 0, 0, 0);
    // The record reset leaves the draw tag at -1, while a freshly initialised layer starts at 0.
    s_pCurrent->m_nDrawTag = 0;
    s_pCurrent->m_nVertexVariant = 0;
    s_pCurrent->m_nTopology = 0;
}

// Clears the record only. The wanted targets and whatever the context has bound stay as they were.
void ResetCurrentDeviceState() { ResetDeviceStateRecord(s_pCurrent); }

// Allocates at most one record per depth and reuses it on later pushes. The new top starts as a
// copy of the old one, so nothing has to be sent to the context.
bool PushDeviceState()
{
    DeviceState* cur = s_pCurrent;
    if (!cur->m_pNext)
    {
        MorvaEngine::CMixedAllocator* arena = MorvaEngine::GetFrameArena();
        DeviceState* next = arena ? arena->AllocPlain<DeviceState>(1) : nullptr;
        if (!next || s_nRefusedPushes > 0)
        {
            // Refused: the matching pop must not restore anything, so both stay a pair.
            if (!next)
                DebugPrintf("PushDeviceState: the frame arena has no room for another device state");
            ++s_nRefusedPushes;
            return false;
        }
        next->m_pNext = nullptr;
        next->m_pPrevious = cur;
        cur->m_pNext = next;
    }
    else if (s_nRefusedPushes > 0)
    {
        ++s_nRefusedPushes;
        return false;
    }
    DeviceState* next = cur->m_pNext;
    // The copy below overwrites the links as well, so they are saved here and put back afterwards;
    // otherwise the record would take over its parent's neighbours.
    DeviceState* prev = next->m_pPrevious;
    DeviceState* nextNext = next->m_pNext;
    std::memcpy(static_cast<void*>(next), cur, sizeof(DeviceState));
    next->m_pPrevious = prev;
    next->m_pNext = nextNext;
    s_pCurrent = next;
    return true;
}

// Restores through the normal setters while s_pCurrent still points at the upper record. They
// write into that record, so the one being restored is not changed while it is read. Textures,
// samplers and the blend, depth-stencil and rasterizer rows are not restored here.
bool PopDeviceState()
{
    // Pairs with a refused push: nothing was saved, so nothing is restored, yet the caller still
    // gets true.
    if (s_nRefusedPushes > 0)
    {
        --s_nRefusedPushes;
        return true;
    }
    DeviceState* cur = s_pCurrent;
    DeviceState* p = cur->m_pPrevious;
    if (!p)
        return false;
    cur->m_pIndexBuffer = p->m_pIndexBuffer;
    // Indices are bound as 16-bit from offset 0, whatever was bound before.
    if (Gpu::IContext* ctx = Ctx())
        ctx->IASetIndexBuffer(p->m_pIndexBuffer, Gpu::e_FormatR16Uint, 0);
    cur->m_nVertexVariant = p->m_nVertexVariant;
    BindVertexShader(p->m_pVertexShader);
    SetVertexFormat(p->m_nVertexFormat, p->m_pVertexShader);
    BindPixelShader(p->m_pPixelShader);
    // Comes before the viewport check because a null slot 0 selects the back buffer and its full
    // viewport; the check then puts the saved viewport back.
    for (int i = 0; i < 8; ++i)
        SetRenderTarget(p->m_apRenderTargets[i], i);
    SetDepthTarget(p->m_pDepthTarget);
    if (p->m_nViewportX != s_aViewport[0] || p->m_nViewportY != s_aViewport[1] ||
        p->m_nViewportWidth != s_aViewport[2] || p->m_nViewportHeight != s_aViewport[3])
        ApplyViewport(p->m_nViewportX, p->m_nViewportY, p->m_nViewportWidth, p->m_nViewportHeight);
    // Only the record changes here; the factor reaches the context with the next ApplyBlendState
    // that sends.
    std::memcpy(cur->m_aBlendFactor, p->m_aBlendFactor, sizeof cur->m_aBlendFactor);
    cur->m_nDrawTag = p->m_nDrawTag;
    if (p->m_nTopology != cur->m_nTopology)
    {
        cur->m_nTopology = p->m_nTopology;
        const uint32_t topo = DeviceTopology(p->m_nTopology);
        if (topo && Ctx())
            Ctx()->IASetPrimitiveTopology(topo);
    }
    s_pCurrent = p;
    return true;
}

void SetBlendFactor(float r, float g, float b, float a)
{
    float* f = s_pCurrent->m_aBlendFactor;
    f[0] = r;
    f[1] = g;
    f[2] = b;
    f[3] = a;
}
void SetDrawTag(int32_t nTag) { s_pCurrent->m_nDrawTag = nTag; }
void SetVertexVariant(int32_t nVariant) { s_pCurrent->m_nVertexVariant = nVariant; }
uint32_t GetTriangleCount() { return s_nTriangles; }
void AddTriangles(uint32_t nCount) { s_nTriangles += nCount; }

// Unlike targets and textures, the topology goes to the context at once; the current record serves
// as the cache that filters repeats.
void SetTopology(int32_t nCode)
{
    if (s_pCurrent->m_nTopology == nCode)
        return;
    s_pCurrent->m_nTopology = nCode;
    const uint32_t topo = DeviceTopology(nCode);
    if (topo && Ctx())
        Ctx()->IASetPrimitiveTopology(topo);
}

// ---- [SECTION] viewport and targets ------------------------------------------------------------------

void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Compared with the last applied viewport, not with the record, because only one viewport is
    // live at a time.
    if (x == s_aViewport[0] && y == s_aViewport[1] && w == s_aViewport[2] && h == s_aViewport[3])
        return;
    ApplyViewport(x, y, w, h);
}
int32_t GetViewportWidth() { return s_aViewport[2]; }
int32_t GetViewportHeight() { return s_aViewport[3]; }
int32_t GetBackBufferWidth() { return GetDisplay() ? GetDisplay()->m_nBackBufferWidth : 0; }
int32_t GetBackBufferHeight() { return GetDisplay() ? GetDisplay()->m_nBackBufferHeight : 0; }

void SetDefaultRenderTarget()
{
    CDisplay* d = GetDisplay();
    if (!d || !d->m_pBackBufferView)
        return; // no back buffer yet: nothing to select
    // Choosing the back buffer also sets the viewport to its full size, so a caller that wants a
    // smaller one must set it afterwards.
    SetViewport(0, 0, d->m_nBackBufferWidth, d->m_nBackBufferHeight);
    SetRenderTarget(d->m_pBackBufferView, 0);
}

// Only notes the wish; the context hears of it in ApplyRenderTargets. Indices outside 0 to 7 are
// ignored.
void SetRenderTarget(Gpu::IRenderTargetView* pView, int nIndex)
{
    if (nIndex < 0 || nIndex >= 8)
        return;
    s_apWantedTargets[nIndex] = pView;
    if (pView)
    {
        if (s_nTargetCount < nIndex + 1)
            s_nTargetCount = nIndex + 1;
    }
    else if (nIndex == 0)
        SetDefaultRenderTarget();
    else if (nIndex + 1 < s_nTargetCount)
        s_nTargetCount = nIndex;
    // After a null for slot 0 the record keeps null although the back buffer is wanted. Null there
    // means "the back buffer", so a later pop picks the display's view of that moment.
    s_pCurrent->m_apRenderTargets[nIndex] = pView;
}

void SetDepthTarget(Gpu::IDepthStencilView* pView)
{
    s_pWantedDepth = pView;
    s_pCurrent->m_pDepthTarget = pView;
}

// Compares the eight slots and the depth view and sends them in one call. Returns true when
// something differed, even if there was no context to send to.
bool ApplyRenderTargets()
{
    bool differ = s_pWantedDepth != s_pAppliedDepth;
    for (int i = 0; i < 8 && !differ; ++i)
        differ = s_apWantedTargets[i] != s_apAppliedTargets[i];
    if (!differ)
        return false;
    if (Gpu::IContext* ctx = Ctx())
        ctx->OMSetRenderTargets(uint32_t(s_nTargetCount), s_apWantedTargets, s_pWantedDepth);
    std::memcpy(s_apAppliedTargets, s_apWantedTargets, sizeof s_apAppliedTargets);
    s_pAppliedDepth = s_pWantedDepth;
    return true;
}

// Takes a plain pointer because it is matched by address against target, depth and texture slots
// alike. Stale pointers are harmful even when never used: a new view at the same address would
// look already applied and would not be bound.
void ForgetDeviceView(const void* pView)
{
    if (!pView)
        return;
    bool bTargets = false;
    for (int i = 0; i < 8; ++i)
    {
        if (s_apWantedTargets[i] == pView)
        {
            // Slot 0 falls back to the back buffer, while the other slots become empty.
            s_apWantedTargets[i] = i == 0 ? s_pBackBufferView : nullptr;
            bTargets = true;
        }
        bTargets |= s_apAppliedTargets[i] == pView;
    }
    if (s_pWantedDepth == pView)
    {
        s_pWantedDepth = nullptr;
        bTargets = true;
    }
    bTargets |= s_pAppliedDepth == pView;
    // Saved records below the current one are cleaned too, or a later pop would bind the view
    // again.
    for (DeviceState* p = s_pCurrent; p; p = p->m_pPrevious)
    {
        for (Gpu::IRenderTargetView*& t : p->m_apRenderTargets)
            if (t == pView)
                t = nullptr;
        if (p->m_pDepthTarget == pView)
            p->m_pDepthTarget = nullptr;
    }
    if (bTargets)
    {
        // The context lets go of it now; without one, nothing holds it but the applied copy.
        if (Ctx())
            ApplyRenderTargets();
        for (Gpu::IRenderTargetView*& t : s_apAppliedTargets)
            if (t == pView)
                t = nullptr;
        if (s_pAppliedDepth == pView)
            s_pAppliedDepth = nullptr;
    }
    for (int i = 0; i < 16; ++i)
    {
        if (s_apWantedTextures[i] == pView)
            s_apWantedTextures[i] = nullptr;
        if (s_apAppliedTextures[i] == pView)
        {
            s_apAppliedTextures[i] = nullptr;
            Gpu::IShaderResourceView* pNone = nullptr;
            // Unbinds just this slot at once instead of waiting for ApplyTextures, which sends
            // only the leading used slots.
            if (Ctx())
                Ctx()->PSSetShaderResources(uint32_t(i), 1, &pNone);
        }
    }
}

int32_t GetRenderTargetCount() { return s_nTargetCount; }

// Without bForce only the back buffer view is refreshed. With it, wanted and applied are both
// emptied, so nothing is sent until a target is set again.
void ResetRenderTargetCache(bool bForce)
{
    s_pBackBufferView = GetDisplay() ? GetDisplay()->m_pBackBufferView : nullptr;
    if (!bForce)
        return;
    for (int i = 0; i < 8; ++i)
        s_apWantedTargets[i] = s_apAppliedTargets[i] = nullptr;
    s_pWantedDepth = s_pAppliedDepth = nullptr;
    s_nTargetCount = 0;
}

// ---- [SECTION] textures and samplers -----------------------------------------------------------------

void SetTexture(Gpu::IShaderResourceView* pView, int nSlot)
{
    if (nSlot < 0 || nSlot >= 16)
        return;
    s_apWantedTextures[nSlot] = pView;
    s_abTextureUsed[nSlot] = true;
    // Moves past every slot that is now flagged without a gap. With slots 0 and 2 used the count
    // is 1; using slot 1 takes it straight to 3.
    while (s_nLeadingUsed < 16 && s_abTextureUsed[s_nLeadingUsed])
        ++s_nLeadingUsed;
}

// Sends the whole leading run in one call as soon as one slot in it differs. A texture behind a
// gap waits until the slots before it have been used.
void ApplyTextures()
{
    const int n = s_nLeadingUsed;
    if (n == 0 || std::memcmp(s_apWantedTextures, s_apAppliedTextures, sizeof(void*) * size_t(n)) == 0)
        return;
    std::memcpy(s_apAppliedTextures, s_apWantedTextures, sizeof(void*) * size_t(n));
    if (Ctx())
        Ctx()->PSSetShaderResources(0, uint32_t(n), s_apWantedTextures);
}

// The used flags are left alone; ResetSamplerBindings clears them, and this file calls the two
// together.
void ResetTextureBindings(bool bForce)
{
    for (int i = 0; i < 16; ++i)
    {
        s_apWantedTextures[i] = nullptr;
        if (bForce)
            s_apAppliedTextures[i] = nullptr;
    }
}

void SetSampler(SSamplerRow* pRow, int nSlot)
{
    if (nSlot >= 0 && nSlot < 16)
        s_apWantedSamplers[nSlot] = pRow;
}

void ApplySamplers()
{
    for (int i = 0; i < 16; ++i)
    {
        // A sampler matters only where a texture is read, so unused slots are skipped and keep
        // their difference until a texture is set there.
        if (!s_abTextureUsed[i] || s_apWantedSamplers[i] == s_apAppliedSamplers[i])
            continue;
        s_apAppliedSamplers[i] = s_apWantedSamplers[i];
        Gpu::ISamplerState* obj = s_apWantedSamplers[i] ? s_apWantedSamplers[i]->m_pObject : nullptr;
        if (Ctx())
            Ctx()->PSSetSamplers(uint32_t(i), 1, &obj);
    }
}

void ResetSamplerBindings(bool bForce)
{
    // The count and the flags must be cleared together, since the count is derived from the flags.
    s_nLeadingUsed = 0;
    for (int i = 0; i < 16; ++i)
    {
        s_abTextureUsed[i] = false;
        s_apWantedSamplers[i] = GetSamplerRow(0);
        if (bForce)
            s_apAppliedSamplers[i] = nullptr;
    }
}

// ---- [SECTION] blend, depth-stencil, rasterizer ------------------------------------------------------

void SetBlendState(SBlendRow* pRow) { s_pWantedBlend = pRow; }
void SetDepthStencilState(SDepthStencilRow* pRow, int32_t nStencilRefOverride)
{
    s_pWantedDepthStencil = pRow;
    s_nWantedStencilRef = nStencilRefOverride;
}
void SetRasterizerState(SRasterizerRow* pRow) { s_pWantedRasterizer = pRow; }
SBlendRow* GetWantedBlendState() { return s_pWantedBlend; }
SDepthStencilRow* GetWantedDepthStencilState() { return s_pWantedDepthStencil; }
SRasterizerRow* GetWantedRasterizerState() { return s_pWantedRasterizer; }

// Only the row is compared. A changed blend factor alone does not cause a send; it goes along when
// the row changes or when bForce is set.
void ApplyBlendState(bool bForce)
{
    if (s_pWantedBlend == s_pAppliedBlend && !bForce)
        return;
    s_pAppliedBlend = s_pWantedBlend;
    if (Ctx())
        Ctx()->OMSetBlendState(s_pWantedBlend ? s_pWantedBlend->m_pObject : nullptr, s_pCurrent->m_aBlendFactor,
                               0xFFFFFFFFu);
}

void ApplyDepthStencilState()
{
    // The stencil reference is part of the bound state, so the same row with another override has
    // to be sent again.
    if (s_pWantedDepthStencil == s_pAppliedDepthStencil && s_nWantedStencilRef == s_nAppliedStencilRef)
        return;
    s_pAppliedDepthStencil = s_pWantedDepthStencil;
    s_nAppliedStencilRef = s_nWantedStencilRef;
    // An override above 0 wins; 0 and below fall back to the row's own value. An override of 5
    // gives 5, and -1 gives m_nStencilRef.
    const uint32_t ref = s_nWantedStencilRef > 0 ? uint32_t(s_nWantedStencilRef)
                                                 : (s_pWantedDepthStencil ? s_pWantedDepthStencil->m_nStencilRef : 0);
    if (Ctx())
        Ctx()->OMSetDepthStencilState(s_pWantedDepthStencil ? s_pWantedDepthStencil->m_pObject : nullptr, ref);
}

void ApplyRasterizerState()
{
    if (s_pWantedRasterizer == s_pAppliedRasterizer)
        return;
    s_pAppliedRasterizer = s_pWantedRasterizer;
    if (Ctx())
        Ctx()->RSSetState(s_pWantedRasterizer ? s_pWantedRasterizer->m_pObject : nullptr);
}

// Without bForce the applied row is kept, since the context still has it bound, and the next apply
// sends only a real change. With bForce the binding counts as unknown.
void ResetBlendState(bool bForce)
{
    s_pWantedBlend = GetBlendRow(0);
    if (bForce)
        s_pAppliedBlend = nullptr;
}
void ResetDepthStencilState(bool bForce)
{
    s_pWantedDepthStencil = GetDepthStencilRow(0);
    s_nWantedStencilRef = -1;
    if (bForce)
    {
        s_pAppliedDepthStencil = nullptr;
        s_nAppliedStencilRef = -2; // forgotten: the next apply sends
    }
}
void ResetRasterizerState(bool bForce)
{
    s_pWantedRasterizer = GetRasterizerRow(0);
    if (bForce)
        s_pAppliedRasterizer = nullptr;
}

// ---- [SECTION] draws and buffers ---------------------------------------------------------------------

void DrawFullScreenQuad(bool bIsolate)
{
    SetVertexVariant(0);
    SetVertexFormat(0xA01, NoVertexShader());
    CDisplay* d = GetDisplay();
    // Created on first use and kept until ResetDeviceLayer. After a failed creation the pointer is
    // still null, so the next call tries again.
    if (!s_pQuadBuffer && d && d->m_pDevice)
    {
        // Four corners of four floats, 16 bytes each, which is the stride below: top left, bottom
        // left, top right, bottom right. In this order a strip of four vertices makes the two
        // triangles that are counted.
        static const float kQuad[16] = {-1, 1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, 1, -1, 0, 1};
        Gpu::SBufferDesc desc;
        desc.m_nByteWidth = sizeof kQuad;
        desc.m_nUsage = Gpu::e_UsageImmutable;
        desc.m_nBindFlags = Gpu::e_BindVertexBuffer;
        Gpu::SSubresourceData init{kQuad, 0, 0};
        if (d->m_pDevice->CreateBuffer(desc, &init, &s_pQuadBuffer) != Gpu::e_Ok)
            DebugPrintf("DrawFullScreenQuad: the quad vertex buffer could not be created");
        else
            s_pQuadBuffer->SetDebugName("FullScreenQuad");
    }
    Gpu::IContext* ctx = Ctx();
    const uint32_t stride = 16, offset = 0;
    if (ctx)
        ctx->IASetVertexBuffers(0, 1, &s_pQuadBuffer, &stride, &offset);
    // Recorded before the push, so the stream entry stays in the caller's record after the pop,
    // which does not restore streams.
    s_pCurrent->m_aStreams[0] = {s_pQuadBuffer, stride, offset};
    s_nTriangles += 2;
    if (bIsolate)
    {
        // Everything set from here to the pop lands in a copy. Slot 0 is kept as the place to draw
        // to, while the extra targets and the depth view are taken away.
        PushDeviceState();
        for (int i = 1; i < 8; ++i)
            SetRenderTarget(nullptr, i);
        SetDepthTarget(nullptr);
        SetDepthStencilState(GetDepthStencilRow(0), -1);
        SetRasterizerState(GetRasterizerRow(1));
    }
    ApplySamplers();
    ApplyBlendState(false);
    ApplyDepthStencilState();
    ApplyRasterizerState();
    // Targets go before textures, so a surface that was just drawn to has left the output before
    // it is bound for reading.
    ApplyRenderTargets();
    ApplyTextures();
    SetTopology(3);
    if (ctx)
        ctx->Draw(4, 0);
    if (bIsolate)
    {
        // The pop does not cover textures, samplers and state rows, so they go back to their
        // defaults here. After an isolated draw a caller must set its own again. The applied
        // caches are kept because the context still holds those bindings.
        ResetTextureBindings(false);
        ResetSamplerBindings(false);
        ResetBlendState(false);
        ResetDepthStencilState(false);
        ResetRasterizerState(false);
        ResetRenderTargetCache(false);
        PopDeviceState();
    }
}

void SetVertexStreams(const SVertexStreamRecord* pRecord)
{
    // The start slot is checked first so that the subtraction cannot go below zero: from slot 14
    // at most 2 buffers fit.
    if (!pRecord || pRecord->m_nStartSlot >= 16 || pRecord->m_nCount > 16 - pRecord->m_nStartSlot)
        return;
    // Goes straight to the context, past any cache, and leaves m_aStreams of the current record
    // unchanged.
    if (Gpu::IContext* ctx = Ctx())
        ctx->IASetVertexBuffers(pRecord->m_nStartSlot, pRecord->m_nCount, pRecord->m_apBuffers, pRecord->m_aStrides,
                                pRecord->m_aOffsets);
}

// Returns the mapped address moved on by nOffset, or null on failure, and stores the same value in
// ppOut when given. After a successful call the buffer must be unmapped before the GPU uses it.
void* MapBuffer(Gpu::IBuffer* pBuffer, uint32_t nOffset, void** ppOut, int nMode)
{
    // Mode 0 discards the old contents, so the caller has to write everything it needs again.
    // Modes other than 0 and 2 promise not to touch data the GPU may still be reading.
    const uint32_t type = nMode == 0 ? Gpu::e_MapWriteDiscard : nMode == 2 ? Gpu::e_MapRead : Gpu::e_MapWriteNoOverwrite;
    Gpu::SMapped m;
    void* p = nullptr;
    if (Gpu::IContext* ctx = Ctx(); ctx && pBuffer && ctx->Map(pBuffer, 0, type, 0, &m) == Gpu::e_Ok)
        p = static_cast<uint8_t*>(m.m_pData) + nOffset;
    if (ppOut)
        *ppOut = p;
    return p;
}

void UnmapBuffer(Gpu::IBuffer* pBuffer)
{
    if (Gpu::IContext* ctx = Ctx(); ctx && pBuffer)
        ctx->Unmap(pBuffer, 0);
}

void SetBufferTracking(bool bOn) { s_bBufferTracking = bOn; }
bool IsBufferTracking() { return s_bBufferTracking; }

void EndGpuFrame()
{
    if (CDisplay* d = GetDisplay(); d && d->m_pGpuQueries && Ctx())
        d->m_pGpuQueries->OnNewFrame(Ctx());
}

// Returns the layer to a state with no device: the quad buffer, which this file created, is
// released, and other pointers are simply dropped. The forced resets make the caches treat every
// binding as unknown, so a new context is not assumed to hold the old ones.
void ResetDeviceLayer()
{
    Gpu::SafeRelease(s_pQuadBuffer);
    s_pCurrent = &s_Default;
    ResetDeviceStateRecord(&s_Default);
    s_Default.m_pPrevious = s_Default.m_pNext = nullptr;
    s_nRefusedPushes = 0;
    for (int32_t& v : s_aViewport)
        v = 0;
    ResetRenderTargetCache(true);
    // ResetRenderTargetCache has just fetched this view from the display again, so it has to be
    // cleared after that call.
    s_pBackBufferView = nullptr;
    ResetTextureBindings(true);
    ResetSamplerBindings(true);
    ResetBlendState(true);
    ResetDepthStencilState(true);
    ResetRasterizerState(true);
    ResetInputLayoutCache();
}

// ---- [SECTION] engine clock --------------------------------------------------------------------------

float GetEngineTime() { return float(s_fEngineTime.load(std::memory_order_relaxed)); }
// The float version loses detail as time grows: past 131072 seconds its steps are 1/64 of a
// second, while the double stays fine.
double GetEngineTimeExact() { return s_fEngineTime.load(std::memory_order_relaxed); }
// The load and the store are separate steps, so only one thread may advance the clock; two at once
// could lose a step. Readers may be on other threads.
void AdvanceEngineTime(double fDelta)
{
    s_fEngineTime.store(s_fEngineTime.load(std::memory_order_relaxed) + fDelta, std::memory_order_relaxed);
}
void ResetEngineTime()
{
    s_fEngineTime.store(0.0, std::memory_order_relaxed);
    s_nFrameNumber.store(-1, std::memory_order_relaxed);
}
int32_t GetFrameNumber() { return s_nFrameNumber.load(std::memory_order_relaxed); }
void IncrementFrameNumber() { s_nFrameNumber.fetch_add(1, std::memory_order_relaxed); }
