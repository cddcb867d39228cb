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
#include "engine/render/device/DeviceState.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/Display.h"
#include "engine/render/device/GpuPerformanceQueries.h"
#include "platform/render/GpuDevice.h"

#include <atomic>
#include <cstring>

// ---- [SECTION] state and caches -----------------------------------------------------------------------
// Owner: the drawing thread (one at a time, see the header).
namespace
{

// The state of one context's device-layer work: the current record and its stack, the applied viewport
// and the wanted/applied binding caches. The drawing thread's block mirrors the immediate context; a
// thread that records on a deferred context (a level load) works on the recording block, which mirrors
// that deferred context, so the two never share a cache.
struct SDeviceLayerState
{
    DeviceState m_Default;
    DeviceState* m_pCurrent = &m_Default;
    uint32_t m_nTriangles = 0;
    int32_t m_nRefusedPushes = 0; // pushes refused since InitDeviceState whose pops are still to come
    // The frame arena and its epoch when the records above the default one were taken: records of an
    // earlier epoch lie in memory the arena has released.
    const MorvaEngine::CMixedAllocator* m_pRecordArena = nullptr;
    uint64_t m_nRecordEpoch = 0;

    int32_t m_aViewport[4] = {0, 0, 0, 0}; // last applied

    Gpu::IRenderTargetView* m_apWantedTargets[8] = {};
    Gpu::IRenderTargetView* m_apAppliedTargets[8] = {};
    int32_t m_nTargetCount = 0;
    Gpu::IDepthStencilView* m_pWantedDepth = nullptr;
    Gpu::IDepthStencilView* m_pAppliedDepth = nullptr;
    Gpu::IRenderTargetView* m_pBackBufferView = nullptr;

    Gpu::IShaderResourceView* m_apWantedTextures[16] = {};
    bool m_abTextureUsed[16] = {};
    int m_nLeadingUsed = 0; // slots 0 .. m_nLeadingUsed - 1 are all flagged used
    Gpu::IShaderResourceView* m_apAppliedTextures[16] = {};
    SSamplerRow* m_apWantedSamplers[16] = {};
    SSamplerRow* m_apAppliedSamplers[16] = {};

    // A row is wanted until the matching Apply function sends it and copies it to the applied
    // pointer; equal pointers mean there is nothing to send.
    SBlendRow* m_pWantedBlend = nullptr;
    SBlendRow* m_pAppliedBlend = nullptr;
    SDepthStencilRow* m_pWantedDepthStencil = nullptr;
    SDepthStencilRow* m_pAppliedDepthStencil = nullptr;
    int32_t m_nWantedStencilRef = -1, m_nAppliedStencilRef = -1;
    SRasterizerRow* m_pWantedRasterizer = nullptr;
    SRasterizerRow* m_pAppliedRasterizer = nullptr;

    Gpu::IBuffer* m_pQuadBuffer = nullptr; // made on first use by this block's thread

    SDeviceLayerState()
    {
        m_pWantedBlend = GetBlendRow(e_BlendNoWrite);
        m_pWantedDepthStencil = GetDepthStencilRow(e_DepthOff);
        m_pWantedRasterizer = GetRasterizerRow(e_RasterWireframe);
        for (SSamplerRow*& r : m_apWantedSamplers)
            r = GetSamplerRow(e_SamplerClampDefault);
        ResetDeviceStateRecord(&m_Default);
    }
    SDeviceLayerState(const SDeviceLayerState&) = delete;
    SDeviceLayerState& operator=(const SDeviceLayerState&) = delete;
};

SDeviceLayerState s_Drawing;   // owner: the drawing thread (one at a time, see the header)
SDeviceLayerState s_Recording; // owner: the thread between BeginThreadRecording and EndThreadRecording
// The calling thread's block: the recording block while it records, else the drawing block.
thread_local SDeviceLayerState* t_pLayer = nullptr;
// Cache access goes through this, which is how the same functions serve both blocks. A null
// t_pLayer means the drawing block.
SDeviceLayerState& L() { return t_pLayer ? *t_pLayer : s_Drawing; }

bool s_bBufferTracking = false;

std::atomic<double> s_fEngineTime{0.0};
std::atomic<int32_t> s_nFrameNumber{-1};

// The calling thread's context: its recording slot's deferred context while it records, else the
// immediate context.
Gpu::IContext* Ctx() { return GetCurrentContext(); }

// Maps an engine topology code to the device's value. 0 means the code has none, as for 0 or 2;
// callers then record the code but send nothing.
uint32_t DeviceTopology(int32_t nCode)
{
    switch (nCode)
    {
    case 1: return Gpu::e_TopologyTriangleList;
    case 3: return Gpu::e_TopologyTriangleStrip;
    case 4: return Gpu::e_TopologyLineList;
    case 5: return Gpu::e_TopologyLineStrip;
    case 6: return Gpu::e_TopologyPatchList3;
    default: return 0;
    }
}

// Does not compare first. The cache and the current record change together, since PopDeviceState
// later compares a record with the cache.
void ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    L().m_aViewport[0] = x;
    L().m_aViewport[1] = y;
    L().m_aViewport[2] = w;
    L().m_aViewport[3] = h;
    if (CDisplay* d = GetDisplay())
        d->SetViewportDirect(x, y, w, h);
    L().m_pCurrent->m_nViewportX = x;
    L().m_pCurrent->m_nViewportY = y;
    L().m_pCurrent->m_nViewportWidth = w;
    L().m_pCurrent->m_nViewportHeight = h;
}

} // namespace

// ---- [SECTION] device-state record, push and pop -----------------------------------------------------

DeviceState* GetCurrentDeviceState() { return L().m_pCurrent; }

// Leaves m_pPrevious, m_pNext and the viewport fields alone, so a record in the middle of the
// stack stays linked. Callers that want a fresh stack cut the links themselves, as InitDeviceState
// does.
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

// Returns to the default record and cuts its links, so records pushed earlier are not reused after
// the frame arena is reset. The refused-push count goes to 0 too, so pops still owed for refused
// pushes must not follow.
void InitDeviceState()
{
    L().m_pCurrent = &L().m_Default;
    ResetDeviceStateRecord(&L().m_Default);
    L().m_Default.m_pPrevious = nullptr;
    L().m_Default.m_pNext = nullptr;
    L().m_nTriangles = 0;
    L().m_nRefusedPushes = 0;
    SetDefaultRenderTarget();
    SetBlendFactor(0, 0, 0, 0);
    L().m_pCurrent->m_nDrawTag = 0;
    L().m_pCurrent->m_nVertexVariant = 0;
    L().m_pCurrent->m_nTopology = 0;
}

void ResetCurrentDeviceState() { ResetDeviceStateRecord(L().m_pCurrent); }

// Makes a copy of the current record the new current one, reusing a record linked by an earlier
// push or taking one from the frame arena. Nothing is sent to the context. A false result still
// needs its PopDeviceState: after one accepted and two refused pushes, the first two pops only
// lower the count from 2 to 0 and the third restores.
bool PushDeviceState()
{
    DeviceState* cur = L().m_pCurrent;
    MorvaEngine::CMixedAllocator* arena = MorvaEngine::GetFrameArena();
    // Tested at the bottom of the stack, where a record linked in an earlier epoch would otherwise
    // be reused after its memory was released.
    if (cur == &L().m_Default && cur->m_pNext &&
        (arena != L().m_pRecordArena || !arena || arena->GetEpoch() != L().m_nRecordEpoch))
    {
        // Drawing that did not start its frame with InitDeviceState: the records pushed in an earlier
        // frame went with the arena's reset, so new ones are taken.
        cur->m_pNext = nullptr;
    }
    if (!cur->m_pNext)
    {
        DeviceState* next = arena ? arena->AllocPlain<DeviceState>(1) : nullptr;
        // While earlier refusals are unpopped, later pushes are refused too, even if there is
        // room; otherwise the pop of an accepted push would be used up by the count.
        if (!next || L().m_nRefusedPushes > 0)
        {
            // Refused: the matching pop must not restore anything, so both stay a pair.
            if (!next)
                DebugPrintf("PushDeviceState: the frame arena has no room for another device state");
            ++L().m_nRefusedPushes;
            return false;
        }
        next->m_pNext = nullptr;
        next->m_pPrevious = cur;
        cur->m_pNext = next;
        if (cur == &L().m_Default)
        {
            L().m_pRecordArena = arena;
            L().m_nRecordEpoch = arena->GetEpoch();
        }
    }
    else if (L().m_nRefusedPushes > 0)
    {
        ++L().m_nRefusedPushes;
        return false;
    }
    // The copy overwrites the links with those of cur, so the record's own are saved before it and
    // put back after.
    DeviceState* next = cur->m_pNext;
    DeviceState* prev = next->m_pPrevious;
    DeviceState* nextNext = next->m_pNext;
    std::memcpy(static_cast<void*>(next), cur, sizeof(DeviceState));
    next->m_pPrevious = prev;
    next->m_pNext = nextNext;
    L().m_pCurrent = next;
    return true;
}

// Runs the values of the record below through the setters while the popped record is still
// current, so SetRenderTarget, SetDepthTarget and ApplyViewport write to the record being left and
// the one below stays as it was. Targets and depth become wanted only; ApplyRenderTargets sends
// them. False means there was no record below.
bool PopDeviceState()
{
    if (L().m_nRefusedPushes > 0)
    {
        --L().m_nRefusedPushes;
        return true;
    }
    DeviceState* cur = L().m_pCurrent;
    DeviceState* p = cur->m_pPrevious;
    if (!p)
        return false;
    cur->m_pIndexBuffer = p->m_pIndexBuffer;
    if (Gpu::IContext* ctx = Ctx())
        ctx->IASetIndexBuffer(p->m_pIndexBuffer, Gpu::e_FormatR16Uint, 0);
    cur->m_nVertexVariant = p->m_nVertexVariant;
    BindVertexShader(p->m_pVertexShader);
    SetVertexFormat(p->m_nVertexFormat, p->m_pVertexShader);
    BindPixelShader(p->m_pPixelShader);
    // A saved null in slot 0 stands for the back buffer, and passing it on selects the back buffer
    // again.
    for (int i = 0; i < 8; ++i)
        SetRenderTarget(p->m_apRenderTargets[i], i);
    SetDepthTarget(p->m_pDepthTarget);
    // Comes after the targets because a null target 0 sets the viewport to the whole back buffer.
    // With a saved 512 by 512 viewport and a 1920 by 1080 back buffer, the cache then holds 1920
    // by 1080, and the difference found here brings 512 by 512 back.
    if (p->m_nViewportX != L().m_aViewport[0] || p->m_nViewportY != L().m_aViewport[1] ||
        p->m_nViewportWidth != L().m_aViewport[2] || p->m_nViewportHeight != L().m_aViewport[3])
        ApplyViewport(p->m_nViewportX, p->m_nViewportY, p->m_nViewportWidth, p->m_nViewportHeight);
    std::memcpy(cur->m_aBlendFactor, p->m_aBlendFactor, sizeof cur->m_aBlendFactor);
    cur->m_nDrawTag = p->m_nDrawTag;
    if (p->m_nTopology != cur->m_nTopology)
    {
        cur->m_nTopology = p->m_nTopology;
        const uint32_t topo = DeviceTopology(p->m_nTopology);
        if (topo && Ctx())
            Ctx()->IASetPrimitiveTopology(topo);
    }
    L().m_pCurrent = p;
    return true;
}

void SetBlendFactor(float r, float g, float b, float a)
{
    float* f = L().m_pCurrent->m_aBlendFactor;
    f[0] = r;
    f[1] = g;
    f[2] = b;
    f[3] = a;
}
void SetDrawTag(int32_t nTag) { L().m_pCurrent->m_nDrawTag = nTag; }
void SetVertexVariant(int32_t nVariant) { L().m_pCurrent->m_nVertexVariant = nVariant; }
uint32_t GetTriangleCount() { return L().m_nTriangles; }
void AddTriangles(uint32_t nCount) { L().m_nTriangles += nCount; }

void SetTopology(int32_t nCode)
{
    if (L().m_pCurrent->m_nTopology == nCode)
        return;
    L().m_pCurrent->m_nTopology = nCode;
    const uint32_t topo = DeviceTopology(nCode);
    if (topo && Ctx())
        Ctx()->IASetPrimitiveTopology(topo);
}

// ---- [SECTION] viewport and targets ------------------------------------------------------------------

void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (x == L().m_aViewport[0] && y == L().m_aViewport[1] && w == L().m_aViewport[2] && h == L().m_aViewport[3])
        return;
    ApplyViewport(x, y, w, h);
}
int32_t GetViewportWidth() { return L().m_aViewport[2]; }
int32_t GetViewportHeight() { return L().m_aViewport[3]; }
int32_t GetBackBufferWidth() { return GetDisplay() ? GetDisplay()->m_nBackBufferWidth : 0; }
int32_t GetBackBufferHeight() { return GetDisplay() ? GetDisplay()->m_nBackBufferHeight : 0; }

void SetDefaultRenderTarget()
{
    CDisplay* d = GetDisplay();
    if (!d || !d->m_pBackBufferView)
        return; // no back buffer yet: nothing to select
    SetViewport(0, 0, d->m_nBackBufferWidth, d->m_nBackBufferHeight);
    SetRenderTarget(d->m_pBackBufferView, 0);
}

// Changes the wanted targets, the count and the current record; ApplyRenderTargets sends them. A
// view in slot 2 with a count of 1 raises the count to 3, and slot 1 is then sent as it is, null
// included. Null in slot 0 selects the back buffer if there is one; SetNoColourTargets unbinds
// all.
void SetRenderTarget(Gpu::IRenderTargetView* pView, int nIndex)
{
    if (nIndex < 0 || nIndex >= 8)
        return;
    L().m_apWantedTargets[nIndex] = pView;
    if (pView)
    {
        if (L().m_nTargetCount < nIndex + 1)
            L().m_nTargetCount = nIndex + 1;
    }
    else if (nIndex == 0)
        SetDefaultRenderTarget();
    else if (nIndex + 1 < L().m_nTargetCount)
        L().m_nTargetCount = nIndex;
    // Runs after the nested call made for a null slot 0, so the record ends up with null there
    // while the wanted list holds the back buffer view.
    L().m_pCurrent->m_apRenderTargets[nIndex] = pView;
}

void SetNoColourTargets()
{
    for (int i = 0; i < 8; ++i)
        L().m_apWantedTargets[i] = L().m_pCurrent->m_apRenderTargets[i] = nullptr;
    L().m_nTargetCount = 0;
}

void SetDepthTarget(Gpu::IDepthStencilView* pView)
{
    L().m_pWantedDepth = pView;
    L().m_pCurrent->m_pDepthTarget = pView;
}

// Compares all eight slots, not only those within the count, and sends targets and depth in one
// call. True means a difference was found.
bool ApplyRenderTargets()
{
    bool differ = L().m_pWantedDepth != L().m_pAppliedDepth;
    for (int i = 0; i < 8 && !differ; ++i)
        differ = L().m_apWantedTargets[i] != L().m_apAppliedTargets[i];
    if (!differ)
        return false;
    if (Gpu::IContext* ctx = Ctx())
        ctx->OMSetRenderTargets(uint32_t(L().m_nTargetCount), L().m_apWantedTargets, L().m_pWantedDepth);
    std::memcpy(L().m_apAppliedTargets, L().m_apWantedTargets, sizeof L().m_apAppliedTargets);
    L().m_pAppliedDepth = L().m_pWantedDepth;
    return true;
}

// Removes a view from the calling thread's block before the view goes away. The caches compare
// addresses, so an address left in an applied slot could match a new view made at the same place,
// and its bind would be skipped.
void ForgetDeviceView(const void* pView)
{
    if (!pView)
        return;
    bool bTargets = false;
    for (int i = 0; i < 8; ++i)
    {
        if (L().m_apWantedTargets[i] == pView)
        {
            L().m_apWantedTargets[i] = i == 0 ? L().m_pBackBufferView : nullptr;
            bTargets = true;
        }
        bTargets |= L().m_apAppliedTargets[i] == pView;
    }
    if (L().m_pWantedDepth == pView)
    {
        L().m_pWantedDepth = nullptr;
        bTargets = true;
    }
    bTargets |= L().m_pAppliedDepth == pView;
    // Walks from the current record down through the saved ones, so that a later pop cannot bind
    // the view again.
    for (DeviceState* p = L().m_pCurrent; p; p = p->m_pPrevious)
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
        for (Gpu::IRenderTargetView*& t : L().m_apAppliedTargets)
            if (t == pView)
                t = nullptr;
        if (L().m_pAppliedDepth == pView)
            L().m_pAppliedDepth = nullptr;
    }
    for (int i = 0; i < 16; ++i)
    {
        if (L().m_apWantedTextures[i] == pView)
            L().m_apWantedTextures[i] = nullptr;
        // An applied slot is also unbound on the context at once, because clearing the cache alone
        // would leave the view bound there.
        if (L().m_apAppliedTextures[i] == pView)
        {
            L().m_apAppliedTextures[i] = nullptr;
            Gpu::IShaderResourceView* pNone = nullptr;
            if (Ctx())
                Ctx()->PSSetShaderResources(uint32_t(i), 1, &pNone);
        }
    }
}

int32_t GetRenderTargetCount() { return L().m_nTargetCount; }

// Without bForce only the back buffer view is refreshed. With it wanted and applied are cleared
// together, so they compare equal and nothing is sent until a target is set.
void ResetRenderTargetCache(bool bForce)
{
    L().m_pBackBufferView = GetDisplay() ? GetDisplay()->m_pBackBufferView : nullptr;
    if (!bForce)
        return;
    for (int i = 0; i < 8; ++i)
        L().m_apWantedTargets[i] = L().m_apAppliedTargets[i] = nullptr;
    L().m_pWantedDepth = L().m_pAppliedDepth = nullptr;
    L().m_nTargetCount = 0;
}

// ---- [SECTION] textures and samplers -----------------------------------------------------------------

void SetTexture(Gpu::IShaderResourceView* pView, int nSlot)
{
    if (nSlot < 0 || nSlot >= 16)
        return;
    L().m_apWantedTextures[nSlot] = pView;
    L().m_abTextureUsed[nSlot] = true;
    // Counts the unbroken run of used slots from 0. After slots 0 and 2 the count is 1; setting
    // slot 1 lets the loop run on to 3.
    while (L().m_nLeadingUsed < 16 && L().m_abTextureUsed[L().m_nLeadingUsed])
        ++L().m_nLeadingUsed;
}

void ApplyTextures()
{
    // Slots past the first unused one wait until the gap is filled. One differing slot is enough
    // to send the whole run.
    const int n = L().m_nLeadingUsed;
    if (n == 0 || std::memcmp(L().m_apWantedTextures, L().m_apAppliedTextures, sizeof(void*) * size_t(n)) == 0)
        return;
    std::memcpy(L().m_apAppliedTextures, L().m_apWantedTextures, sizeof(void*) * size_t(n));
    if (Ctx())
        Ctx()->PSSetShaderResources(0, uint32_t(n), L().m_apWantedTextures);
}

// Leaves the used flags and the run length alone; ResetSamplerBindings clears those. Without
// bForce the applied copy stays, so ApplyTextures can still tell that the nulls differ.
void ResetTextureBindings(bool bForce)
{
    for (int i = 0; i < 16; ++i)
    {
        L().m_apWantedTextures[i] = nullptr;
        if (bForce)
            L().m_apAppliedTextures[i] = nullptr;
    }
}

void SetSampler(SSamplerRow* pRow, int nSlot)
{
    if (nSlot >= 0 && nSlot < 16)
        L().m_apWantedSamplers[nSlot] = pRow;
}

void ApplySamplers()
{
    for (int i = 0; i < 16; ++i)
    {
        if (!L().m_abTextureUsed[i] || L().m_apWantedSamplers[i] == L().m_apAppliedSamplers[i])
            continue;
        L().m_apAppliedSamplers[i] = L().m_apWantedSamplers[i];
        Gpu::ISamplerState* obj = L().m_apWantedSamplers[i] ? L().m_apWantedSamplers[i]->m_pObject : nullptr;
        if (Ctx())
            Ctx()->PSSetSamplers(uint32_t(i), 1, &obj);
    }
}

// Also forgets which texture slots are used, so ApplyTextures sends nothing until SetTexture is
// called for slot 0 again.
void ResetSamplerBindings(bool bForce)
{
    L().m_nLeadingUsed = 0;
    for (int i = 0; i < 16; ++i)
    {
        L().m_abTextureUsed[i] = false;
        L().m_apWantedSamplers[i] = GetSamplerRow(e_SamplerClampDefault);
        if (bForce)
            L().m_apAppliedSamplers[i] = nullptr;
    }
}

// ---- [SECTION] blend, depth-stencil, rasterizer ------------------------------------------------------

void SetBlendState(SBlendRow* pRow) { L().m_pWantedBlend = pRow; }
void SetDepthStencilState(SDepthStencilRow* pRow, int32_t nStencilRefOverride)
{
    L().m_pWantedDepthStencil = pRow;
    L().m_nWantedStencilRef = nStencilRefOverride;
}
void SetRasterizerState(SRasterizerRow* pRow) { L().m_pWantedRasterizer = pRow; }
SBlendRow* GetWantedBlendState() { return L().m_pWantedBlend; }
SDepthStencilRow* GetWantedDepthStencilState() { return L().m_pWantedDepthStencil; }
SRasterizerRow* GetWantedRasterizerState() { return L().m_pWantedRasterizer; }

void ApplyBlendState(bool bForce)
{
    // The blend factor is not part of the comparison: after a new factor with the same row, only
    // bForce sends it.
    if (L().m_pWantedBlend == L().m_pAppliedBlend && !bForce)
        return;
    L().m_pAppliedBlend = L().m_pWantedBlend;
    if (Ctx())
        Ctx()->OMSetBlendState(L().m_pWantedBlend ? L().m_pWantedBlend->m_pObject : nullptr, L().m_pCurrent->m_aBlendFactor,
                               0xFFFFFFFFu);
}

void ApplyDepthStencilState()
{
    if (L().m_pWantedDepthStencil == L().m_pAppliedDepthStencil && L().m_nWantedStencilRef == L().m_nAppliedStencilRef)
        return;
    L().m_pAppliedDepthStencil = L().m_pWantedDepthStencil;
    L().m_nAppliedStencilRef = L().m_nWantedStencilRef;
    // An override of 5 is sent as 5; 0 or a negative value takes the row's reference, or 0 without
    // a row.
    const uint32_t ref = L().m_nWantedStencilRef > 0 ? uint32_t(L().m_nWantedStencilRef)
                                                 : (L().m_pWantedDepthStencil ? L().m_pWantedDepthStencil->m_nStencilRef : 0);
    if (Ctx())
        Ctx()->OMSetDepthStencilState(L().m_pWantedDepthStencil ? L().m_pWantedDepthStencil->m_pObject : nullptr, ref);
}

void ApplyRasterizerState()
{
    if (L().m_pWantedRasterizer == L().m_pAppliedRasterizer)
        return;
    L().m_pAppliedRasterizer = L().m_pWantedRasterizer;
    if (Ctx())
        Ctx()->RSSetState(L().m_pWantedRasterizer ? L().m_pWantedRasterizer->m_pObject : nullptr);
}

// Brings wanted state to the context and has to run before a draw, or the draw uses the bindings
// sent last. Viewport and topology are not covered, as their setters send at once.
void ApplyDrawState()
{
    ApplySamplers();
    ApplyBlendState(false);
    ApplyDepthStencilState();
    ApplyRasterizerState();
    ApplyRenderTargets();
    ApplyTextures();
}

// Without bForce the applied row is kept, so an apply still skips a row that is already bound.
// With it the next non-null row is sent.
void ResetBlendState(bool bForce)
{
    L().m_pWantedBlend = GetBlendRow(e_BlendNoWrite);
    if (bForce)
        L().m_pAppliedBlend = nullptr;
}
void ResetDepthStencilState(bool bForce)
{
    L().m_pWantedDepthStencil = GetDepthStencilRow(e_DepthOff);
    L().m_nWantedStencilRef = -1;
    if (bForce)
    {
        L().m_pAppliedDepthStencil = nullptr;
        L().m_nAppliedStencilRef = -2; // forgotten: the next apply sends
    }
}
void ResetRasterizerState(bool bForce)
{
    L().m_pWantedRasterizer = GetRasterizerRow(e_RasterWireframe);
    if (bForce)
        L().m_pAppliedRasterizer = nullptr;
}

// ---- [SECTION] draws and buffers ---------------------------------------------------------------------

void DrawFullScreenQuad(bool bIsolate)
{
    SetVertexVariant(0);
    SetVertexFormat(0xA01, NoVertexShader());
    CDisplay* d = GetDisplay();
    // Made once per block and kept until ResetLayerState releases it; the contents never change,
    // so they are given at creation.
    if (!L().m_pQuadBuffer && d && d->m_pDevice)
    {
        // Four corners of four floats each, 16 bytes a vertex, which is the stride below. The
        // order top left, bottom left, top right, bottom right makes two triangles as a strip.
        static const float kQuad[16] = {-1, 1, 0, 1, -1, -1, 0, 1, 1, 1, 0, 1, 1, -1, 0, 1};
        Gpu::SBufferDesc desc;
        desc.m_nByteWidth = sizeof kQuad;
        desc.m_nUsage = Gpu::e_UsageImmutable;
        desc.m_nBindFlags = Gpu::e_BindVertexBuffer;
        Gpu::SSubresourceData init{kQuad, 0, 0};
        if (d->m_pDevice->CreateBuffer(desc, &init, &L().m_pQuadBuffer) != Gpu::e_Ok)
            DebugPrintf("DrawFullScreenQuad: the quad vertex buffer could not be created");
        else
            L().m_pQuadBuffer->SetDebugName("FullScreenQuad");
    }
    Gpu::IContext* ctx = Ctx();
    const uint32_t stride = 16, offset = 0;
    if (ctx)
        ctx->IASetVertexBuffers(0, 1, &L().m_pQuadBuffer, &stride, &offset);
    L().m_pCurrent->m_aStreams[0] = {L().m_pQuadBuffer, stride, offset};
    L().m_nTriangles += 2;
    // The push comes after the quad's vertex format and buffer were set, so those remain in the
    // caller's record. Target 0 and the blend row stay as the caller set them; the other targets,
    // depth and the two rows below are replaced.
    if (bIsolate)
    {
        PushDeviceState();
        for (int i = 1; i < 8; ++i)
            SetRenderTarget(nullptr, i);
        SetDepthTarget(nullptr);
        SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
        SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    }
    ApplyDrawState();
    SetTopology(3);
    if (ctx)
        ctx->Draw(4, 0);
    if (bIsolate)
    {
        // The wanted rows go to their defaults, not to what the caller had, so a caller sets
        // textures, samplers and states again after an isolated quad. The applied caches are kept,
        // because the context still has those bindings.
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
    // The start slot is checked first, so 16 minus it is at least 1: start 14 allows a count of 2
    // and refuses 3. The buffers are not noted in the current record.
    if (!pRecord || pRecord->m_nStartSlot >= 16 || pRecord->m_nCount > 16 - pRecord->m_nStartSlot)
        return;
    if (Gpu::IContext* ctx = Ctx())
        ctx->IASetVertexBuffers(pRecord->m_nStartSlot, pRecord->m_nCount, pRecord->m_apBuffers, pRecord->m_aStrides,
                                pRecord->m_aOffsets);
}

// Mode 0 discards, 2 reads and every other value writes without overwriting. The returned pointer
// is already moved by nOffset bytes. On failure both the result and *ppOut are null, so the caller
// must test it before use.
void* MapBuffer(Gpu::IBuffer* pBuffer, uint32_t nOffset, void** ppOut, int nMode)
{
    const uint32_t type = nMode == 0 ? Gpu::e_MapWriteDiscard : nMode == 2 ? Gpu::e_MapRead : Gpu::e_MapWriteNoOverwrite;
    Gpu::SMapped m;
    void* p = nullptr;
    if (Gpu::IContext* ctx = Ctx(); ctx && pBuffer && ctx->Map(pBuffer, 0, type, 0, &m) == Gpu::e_Ok)
        p = static_cast<uint8_t*>(m.m_pData) + nOffset;
    if (ppOut)
        *ppOut = p;
    return p;
}

// The context is looked up again here, so a map and its unmap have to fall on the same side of
// BeginThreadRecording and EndThreadRecording to reach the same one.
void UnmapBuffer(Gpu::IBuffer* pBuffer)
{
    if (Gpu::IContext* ctx = Ctx(); ctx && pBuffer)
        ctx->Unmap(pBuffer, 0);
}

void SetBufferTracking(bool bOn) { s_bBufferTracking = bOn; }
bool IsBufferTracking() { return s_bBufferTracking; }

void EndGpuFrame()
{
    // The frame's GPU timing runs on the immediate context only.
    Gpu::IContext* ctx = GetImmediateContext();
    if (CDisplay* d = GetDisplay(); d && d->m_pGpuQueries && ctx)
        d->m_pGpuQueries->OnNewFrame(ctx);
}

namespace
{
// Back to the start-up state: default records, nothing applied, the quad buffer released.
void ResetLayerState()
{
    Gpu::SafeRelease(L().m_pQuadBuffer);
    L().m_pCurrent = &L().m_Default;
    ResetDeviceStateRecord(&L().m_Default);
    L().m_Default.m_pPrevious = L().m_Default.m_pNext = nullptr;
    L().m_nTriangles = 0;
    L().m_nRefusedPushes = 0;
    for (int32_t& v : L().m_aViewport)
        v = 0;
    ResetRenderTargetCache(true);
    L().m_pBackBufferView = nullptr;
    ResetTextureBindings(true);
    ResetSamplerBindings(true);
    ResetBlendState(true);
    ResetDepthStencilState(true);
    ResetRasterizerState(true);
}
} // namespace

void ResetDeviceLayer()
{
    // The Reset functions reach their block through L(), so t_pLayer is pointed at each block in
    // turn and then put back. Both blocks change, so no other thread may be drawing or recording
    // meanwhile.
    SDeviceLayerState* pCaller = t_pLayer;
    t_pLayer = &s_Recording;
    ResetLayerState();
    t_pLayer = &s_Drawing;
    ResetLayerState();
    t_pLayer = pCaller;
    ResetInputLayoutCache();
}

bool BeginThreadRecording(DeviceContextSlot* pSlot)
{
    if (!pSlot || pSlot->m_nKind != 2 || !pSlot->m_pContext)
        return false;
    if (t_pLayer || GetThreadContextSlot())
    {
        DebugPrintf("BeginThreadRecording: this thread records already");
        return false;
    }
    // The slot is set first so that Ctx() already returns the deferred context while the state
    // below is initialised.
    SetThreadContextSlot(pSlot);
    t_pLayer = &s_Recording;
    // The deferred context starts cleared: nothing is applied there yet.
    ResetLayerState();
    // ResetLayerState leaves zeros here. A width of -1 matches no real request, so the viewport
    // that InitDeviceState selects for the back buffer is not skipped.
    L().m_aViewport[0] = L().m_aViewport[1] = L().m_aViewport[2] = L().m_aViewport[3] = -1;
    InitDeviceState();
    return true;
}

void EndThreadRecording()
{
    if (t_pLayer != &s_Recording)
        return;
    // The records above the default one live in the frame arena, which is not this block's to keep.
    L().m_pCurrent = &L().m_Default;
    L().m_Default.m_pNext = nullptr;
    // From here the thread's calls use the drawing block and the immediate context again. The
    // command list is not finished here; FinishContextRecording does that.
    t_pLayer = nullptr;
    SetThreadContextSlot(nullptr);
}

bool IsThreadRecording() { return t_pLayer == &s_Recording; }

// After this the next SetViewport with a real size no longer matches the cache and is applied,
// even if the size is the one used before.
void ForgetAppliedViewport()
{
    for (int32_t& v : L().m_aViewport)
        v = -1;
}

// ---- [SECTION] engine clock --------------------------------------------------------------------------

float GetEngineTime() { return float(s_fEngineTime.load(std::memory_order_relaxed)); }
double GetEngineTimeExact() { return s_fEngineTime.load(std::memory_order_relaxed); }
void AdvanceEngineTime(double fDelta)
{
    // Load and store are two separate steps, so one thread at a time may advance the clock;
    // readers on other threads get either the old or the new value.
    s_fEngineTime.store(s_fEngineTime.load(std::memory_order_relaxed) + fDelta, std::memory_order_relaxed);
}
void ResetEngineTime()
{
    s_fEngineTime.store(0.0, std::memory_order_relaxed);
    s_nFrameNumber.store(-1, std::memory_order_relaxed);
}
int32_t GetFrameNumber() { return s_nFrameNumber.load(std::memory_order_relaxed); }
void IncrementFrameNumber() { s_nFrameNumber.fetch_add(1, std::memory_order_relaxed); }
