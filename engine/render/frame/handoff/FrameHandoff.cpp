#include "engine/render/frame/handoff/FrameHandoff.h"

#include <atomic>

#include "engine/foundation/core/EngineModules.h"
#include "engine/foundation/core/FrameClock.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/handoff/PerfCounterSet.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/scene/anim/AnimationComposerPools.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/world/Rasterizer.h"
#include "platform/render/GpuDevice.h"

namespace
{
bool s_bMultiThreaded = false; // set at start-up
// Written only by the drawing side; an atomic because the drawing side moves between threads in tests.
std::atomic<bool> s_bFirstFrameDrawn{false};

// The pass sequence of a frame handed off without one: view 0, then every bucket and layer in list order.
void DefaultSceneFlush(const SRenderSnapshot& frame)
{
    if (CKelvarRasterizer* r = frame.pViews)
    {
        r->SelectView(0);
        r->ApplyView(0);
    }
    if (DrawList* d = frame.pDrawList)
        d->Flush(e_DrawBucket1 | e_DrawBucket2 | e_DrawBucket4 | e_DrawLayers, 0xFFFFFFFFu, e_DrawOrderList);
}

void ResetBindings(bool bForce)
{
    ResetTextureBindings(bForce);
    ResetSamplerBindings(bForce);
    ResetBlendState(bForce);
    ResetRasterizerState(bForce);
    ResetDepthStencilState(bForce);
    ResetRenderTargetCache(bForce);
}

// The display's frame start: a clean immediate context, the frame's GPU timing, the whole back buffer.
void BeginDisplayFrame(CDisplay* d)
{
    if (d)
    {
        if (Gpu::IContext* ctx = d->GetContext())
        {
            // The cleared context has no viewport left: the one below is sent again, whatever the
            // drawing state last applied.
            ctx->ClearState();
            ForgetAppliedViewport();
        }
        d->BeginFrame();
    }
    SetViewport(0, 0, GetBackBufferWidth(), GetBackBufferHeight());
    SetDefaultRenderTarget();
}

void ResetFrameArena()
{
    if (MorvaEngine::CMixedAllocator* a = MorvaEngine::GetFrameArena())
        a->Reset();
}

// The commands a level load recorded on the secondary context of the frame's display run first.
void RunSecondaryCommands(const CDisplay* d)
{
    DeviceContextTable* t = GetDeviceContextTable();
    if (!d || !t || d->m_nSecondarySlot < 0 || d->m_nSecondarySlot >= kContextSlots || t->m_nImmediateSlot < 0)
        return;
    DeviceContextSlot* pSecondary = &t->m_aSlots[d->m_nSecondarySlot];
    if (!pSecondary->m_pContext)
        return;
    if (s_bFirstFrameDrawn.load())
        FinishContextRecording(pSecondary);
    const bool bList = pSecondary->m_pCommandList != nullptr;
    ExecuteContextCommands(&t->m_aSlots[t->m_nImmediateSlot], pSecondary);
    // The execution leaves the immediate context cleared: the viewport is sent again (the frame's binding
    // resets below forget the rest).
    if (bList)
        ForgetAppliedViewport();
    BeginContextRecording(pSecondary);
}

// The display's secondary (deferred) slot, null when there is none or it has no context.
DeviceContextSlot* SecondarySlot()
{
    CDisplay* d = GetDisplay();
    if (!d || d->m_nSecondarySlot < 0 || d->m_nSecondarySlot >= kContextSlots)
        return nullptr;
    DeviceContextSlot* pSlot = &GetDeviceContextTable()->m_aSlots[d->m_nSecondarySlot];
    return pSlot->m_pContext ? pSlot : nullptr;
}
} // namespace

void SetMultiThreadedRendering(bool bOn) { s_bMultiThreaded = bOn; }
bool IsMultiThreadedRendering() { return s_bMultiThreaded; }
bool IsFirstFrameDrawn() { return s_bFirstFrameDrawn.load(); }
void ResetFirstFrameDrawn() { s_bFirstFrameDrawn.store(false); }

void BeginRenderFrame(bool bCountFrame)
{
    if (bCountFrame)
        IncrementFrameNumber();
    ResetRenderItemSerial();
    CompactComposers();
    if (!s_bMultiThreaded)
        InitDeviceState();
    if (DrawList* d = DrawList::Get())
        d->NextFrame();
    if (CKelvarRasterizer* r = CKelvarRasterizer::Get())
        r->ResetBatchList(); // the frame's primitive records start empty
    DynamicGeometry::BeginFrame();
}

bool EndRenderFrame(bool bResetFrameArena)
{
    ResetRenderItemSerial();
    ObjectListResetFrameCount();
    EndGpuFrame();
    if (bResetFrameArena)
        ResetFrameArena();
    MeasureFrameTime();
    return true;
}

SRenderSnapshot SnapshotRenderFrame()
{
    SRenderSnapshot frame;
    frame.pDrawList = DrawList::Get();
    if (frame.pDrawList)
        frame.pDrawList->PublishFrame();
    frame.pViews = CKelvarRasterizer::Get();
    if (frame.pViews)
        frame.pViews->SnapshotViewState();
    frame.pDisplay = GetDisplay();
    if (g_pRasterizer)
        g_pRasterizer->SnapshotDrawnFrame();
    SnapshotRenderMatrices();
    DynamicGeometry::BeginFrame();
    return frame;
}

SRenderSnapshot HandOffRenderFrame()
{
    DynamicGeometry::EndFrame();
    const SRenderSnapshot frame = SnapshotRenderFrame();
    // The published commands stay valid in the sub-buffer left behind.
    ResetFrameArena();
    return frame;
}

void DrawRenderFrame(bool bInline, const SRenderSnapshot& frame)
{
    InitDeviceState();
    BeginDisplayFrame(frame.pDisplay);
    RunSecondaryCommands(frame.pDisplay);
    s_bFirstFrameDrawn.store(true);
    ClearTargets(3);
    ResetBindings(true);
    if (bInline)
        DynamicGeometry::EndFrame();
    ResetCurrentDeviceState();
    if (CKelvarRasterizer* r = frame.pViews)
    {
        r->CloseBatchRecord();
        r->SelectView(-1);
    }
    (frame.pfnSceneFlush ? frame.pfnSceneFlush : &DefaultSceneFlush)(frame);
    EndRenderFrame(bInline);
}

bool BeginLoadRecording()
{
    DeviceContextSlot* pSlot = SecondarySlot();
    DeviceContextTable* t = GetDeviceContextTable();
    if (!pSlot || t->m_nImmediateSlot < 0)
        return false;
    if (pSlot->m_pCommandList)
    {
        // A list that no frame has executed yet (two loads without a drawn frame between them) runs now,
        // before the new recording replaces it; the loading screen may be using the immediate context.
        std::lock_guard<std::mutex> immediate(GetImmediateContextLock());
        ExecuteContextCommands(&t->m_aSlots[t->m_nImmediateSlot], pSlot);
        ForgetAppliedViewport();
    }
    BeginContextRecording(pSlot);
    return BeginThreadRecording(pSlot);
}

void EndLoadRecording()
{
    DeviceContextSlot* pSlot = GetThreadContextSlot();
    if (!pSlot || !IsThreadRecording())
        return;
    EndThreadRecording();
    FinishContextRecording(pSlot);
}

void DrawLoadingFrame(DynamicDraw* const* ppDraws, int32_t nCount)
{
    FrameStopwatchLap();
    CDisplay* d = GetDisplay();
    if (d)
    {
        d->HandleFullScreenToggle();
        d->Present();
    }
    BeginDisplayFrame(d);
    InitDeviceState();
    SetDefaultRenderTarget();
    BitmapBindDepthTarget(0);
    ClearTargets(3);
    ResetBindings(true);
    ResetCurrentDeviceState();
    SetDefaultRenderTarget();
    CKelvarRasterizer* r = CKelvarRasterizer::Get();
    if (r)
        r->CloseBatchRecord();
    DynamicGeometry::EndFrame();
    if (r)
        r->SelectView(-1);
    for (int32_t i = 0; i < nCount; ++i)
        if (ppDraws && ppDraws[i])
            ppDraws[i]->Execute();
    EndGpuFrame();
    MeasureFrameTime();
}

namespace
{
bool InitDynamicBufferRings(int nSize0, int nSize1, int nCount)
{
    (void)nSize1;
    (void)nCount;
    const MorvaEngine::CMixedAllocator* a = MorvaEngine::GetFrameArena();
    const int32_t nSlots = a && a->GetSubBufferCount() > 1 ? 2 : 1;
    return DynamicGeometry::Create(nSize0, nSlots);
}
} // namespace

void InstallFrameEngineModules()
{
    GetEngineModuleHooks().pfnInitDynamicBufferRings = &InitDynamicBufferRings;
}
