// The frame targets and the pass sequence of a level frame.
#include "engine/render/frame/passes/FramePasses.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/EngineExtensions/water/WaterEffects.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/lights/LightVolumes.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/handoff/PerfCounterSet.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/material/Semantic.h"
#include "platform/render/GpuDevice.h"
#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Main thread while nothing draws (Init, Create, Release); read by the drawing thread.
SceneTargets s_Record;
// Null before Init and after Release. Every pass that needs the level's targets tests it and draws
// nothing, or falls back to the back buffer, when it is null.
SceneTargets* s_pTargets = nullptr;

// Drawing thread.
int32_t s_nLatePending = 0;
SRenderSnapshot s_LateFrame; // the frame whose late G-buffer layer is pending (read while it is drawn)
// Published by the drawing thread, read by the main thread's frame.
std::atomic<uint32_t> s_nTriangles{0};
// Keeps the missing-target message to one per level: MainSceneFlush sets it when it logs and Init
// clears it.
bool s_bMissingLogged = false;
// Set by the shell between frames.
bool s_bDebugView = false;
int32_t s_nDebugIndex = 0;
bool s_bClearColour = false;
// The memory device draws its built-in programs only: the deformation pass, which writes G-buffer target 0
// (the scene target after it) wherever a device runs every program, leaves it as it was there, and every
// earlier frame's menus and texts would show through this one's. On that device the frame clears the
// G-buffer colour targets itself. Set at the targets' creation (main thread, nothing drawing).
bool s_bDeviceKeepsSceneTarget = false;
float s_fSafeArea = 1.0f;
// The luminosity setting: written by any thread, copied into the open level's record by the drawing side.
constexpr float kLuminosityDefault = 100.0f;
constexpr float kLuminosityLowest = 10.0f;
constexpr float kLuminosityHighest = 300.0f;
std::atomic<float> s_fLuminositySetting{kLuminosityDefault};
std::atomic<bool> s_bLuminosityChanged{false};
RenderTargetPoolEntry s_DebugCopy; // made on first use, kept until the process ends
FrameEndStep s_pfnMapPicture = nullptr; // set by the level editor's map picture

// A pass label of the profiling hook for the scope.
class CPassLabel
{
public:
    // The context is taken once, so the begin and the end of the event reach the same one even if
    // the current context changes inside the scope.
    explicit CPassLabel(const char* szLabel) : m_pContext(GetCurrentContext())
    {
        if (m_pContext)
            m_pContext->BeginEvent(szLabel);
    }
    ~CPassLabel()
    {
        if (m_pContext)
            m_pContext->EndEvent();
    }
    // A copy would end the same event a second time and unbalance the profiler's nesting.
    CPassLabel(const CPassLabel&) = delete;
    CPassLabel& operator=(const CPassLabel&) = delete;

private:
    Gpu::IContext* m_pContext;
};

// Every pass reads the frame's draw lists and views through its snapshot.
void SelectAndApplyView0(const SRenderSnapshot& f)
{
    if (CKelvarRasterizer* p = f.pViews)
    {
        p->SelectView(0);
        p->ApplyView(0);
    }
}

// A snapshot without draw lists draws nothing here, so the passes can run their whole sequence
// without testing for it. The same holds for the layer helpers below.
void Flush(const SRenderSnapshot& f, uint32_t nFlags, uint32_t nLayers, int32_t nOrder)
{
    if (DrawList* p = f.pDrawList)
        p->Flush(nFlags, nLayers, nOrder);
}
void FlushLayer(const SRenderSnapshot& f, int32_t nLayer, int32_t nOrder)
{
    Flush(f, e_DrawLayers, DrawLayerBit(nLayer), nOrder);
}
void FlushLayerInSubmissionOrder(const SRenderSnapshot& f, int32_t nLayer)
{
    if (DrawList* p = f.pDrawList)
        p->FlushInSubmissionOrder(e_DrawLayers, DrawLayerBit(nLayer));
}
bool LayerHasCommands(const SRenderSnapshot& f, uint32_t nLayers)
{
    const DrawList* p = f.pDrawList;
    return p && p->HasCommands(e_DrawLayers, nLayers);
}

// Targets through the bitmap binders; -1 is the back buffer (render target 0) or no target.
void BindRenderTarget(int32_t nBitmap, int nSlot)
{
    // Slot 0 is the exception: -1 there goes on to BindTarget as the back buffer, while -1 in slot
    // 2, for example, empties that slot.
    if (nBitmap == -1 && nSlot != 0)
    {
        SetRenderTarget(nullptr, nSlot);
        BitmapBindRenderTarget(-1, nSlot);
        return;
    }
    ScreenEffect::BindTarget(nBitmap, nSlot);
}
void BindDepth(int32_t nBitmap, bool bReadOnly)
{
    if (bReadOnly)
        BitmapBindDepthTargetReadOnly(nBitmap);
    else
        BitmapBindDepthTarget(nBitmap);
    // With no depth bitmap the device's own depth target is cleared too, so that no earlier depth
    // stays bound.
    if (nBitmap == -1)
        SetDepthTarget(nullptr);
}

void Unbind(int nSlot)
{
    SetRenderTarget(nullptr, nSlot);
    BitmapBindRenderTarget(-1, nSlot);
}

// A screen item with one input and an output (game semantics 41 and 45).
void CopyItem(RenderItem* pItem, int32_t nSource, int32_t nDestination)
{
    RenderItem::InitTemporary(pItem);
    SetSemanticValue(GameSemantic(e_GameInputBitmap0), pItem, &nSource);
    SetSemanticValue(GameSemantic(e_GameOutputBitmap), pItem, &nDestination);
}

// Runs a screen effect once and draws the full-screen quad when it set its state.
void RunScreenEffect(RenderItem* pItem, DrawCallback pfn)
{
    SDrawCallbackContext ctx{static_cast<RenderRecord*>(pItem), 0, 0, pfn};
    if (pfn(&ctx) > 0)
        DrawFullScreenQuad(true);
}

// A chain of a pass override: the pass's own effect, then Default, ZPass and Shadow.
int RunPassChain(SDrawCallbackContext* pContext, DrawCallback pfnFirst)
{
    const DrawCallback aChain[] = {pfnFirst, &DrawDefaultShader, &DrawZPass, &DrawShadowCaster};
    return RunEffectChain(pContext, aChain, 4);
}

// Copies the record's bitmap ids to where the screen effects read them. With null the ids become
// -1, but luminosity, contrast and saturation keep their last values. The scene target is left
// alone, because MainSceneFlush chooses it for each frame and Release resets it.
void PublishTargets(const SceneTargets* t)
{
    SScreenFrameTargets* p = GetScreenFrameTargets();
    p->m_nDepthTarget = t ? SceneTargets::Bitmap(t->m_pDepth) : -1;
    p->m_anGBuffer[0] = t ? SceneTargets::Bitmap(t->m_pGBuffer0) : -1;
    p->m_anGBuffer[1] = t ? SceneTargets::Bitmap(t->m_pGBuffer1) : -1;
    p->m_anGBuffer[2] = t ? SceneTargets::Bitmap(t->m_pGBuffer2) : -1;
    p->m_nCompositeTarget = t ? SceneTargets::Bitmap(t->m_pComposite) : -1;
    if (t)
    {
        p->m_fLuminosity = t->m_fLuminosity;
        p->m_fContrast = t->m_fContrast;
        p->m_fSaturation = t->m_fSaturation;
    }
}

// Adds one target of the back buffer's size to the pool. The result is null without a pool, when
// the pool refuses the entry, or when the entry has no bitmap; each case is logged under szName.
// The pool keeps ownership of the entry, so callers hold a plain pointer that is valid only as
// long as the pool.
RenderTargetPoolEntry* MakeTarget(RenderTargetPool* pPool, int32_t nFormat, const char* szName)
{
    RenderTargetDesc d;
    d.m_nWidth = GetBackBufferWidth();
    d.m_nHeight = GetBackBufferHeight();
    d.m_nFormat = nFormat;
    d.m_bInUse = 1;
    d.m_bShared = 1;
    d.m_bExtraView = 1;
    RenderTargetPoolEntry* p = pPool ? pPool->Add(d) : nullptr;
    if (!p || p->m_nBitmap < 0)
    {
        LogPrintf("SceneTargets: the %s target (%d x %d, format %d) could not be made", szName, d.m_nWidth,
                  d.m_nHeight, nFormat);
        return nullptr;
    }
    return p;
}
} // namespace

// ---- [SECTION] frame targets -------------------------------------------------------------------------------

int32_t SceneTargets::Bitmap(const RenderTargetPoolEntry* pEntry)
{
    return pEntry ? pEntry->m_nBitmap : -1;
}

// The condition for the deferred path: one missing target out of the seven sends the whole frame
// down the path that draws straight to the back buffer.
bool SceneTargets::HasAllTargets() const
{
    return m_pGBuffer0 && m_pGBuffer1 && m_pDepth && m_pGBuffer2 && m_pLightA && m_pLightB && m_pComposite;
}

SceneTargets* SceneTargets::Get()
{
    return s_pTargets;
}

// Has to run before Create, which returns false without a record. The whole record is reset, so
// pointers from an earlier level do not survive. A luminosity change that is still flagged
// replaces fLuminosity at the first frame drawn.
void SceneTargets::Init(float fLuminosity)
{
    s_Record = SceneTargets();
    RenderItem::Init(&s_Record.m_aItems[0]);
    RenderItem::Init(&s_Record.m_aItems[1]);
    s_Record.m_fContrast = 0.0f;
    s_Record.m_fLuminosity = fLuminosity;
    s_pTargets = &s_Record;
    s_bMissingLogged = false;
}

// Makes the level's targets and hands their ids to the screen effects, the lights manager and the
// effect parameters. A target that fails does not stop the later steps; it only makes the result
// false, and MainSceneFlush then leaves the deferred passes out.
bool SceneTargets::Create(bool bDebugMenu)
{
    SceneTargets* t = s_pTargets;
    if (!t)
        return false;
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    if (!pPool)
        pPool = RenderTargetPool::CreateLevelPool();
    s_bDeviceKeepsSceneTarget = Gpu::LastDeviceChoiceReport().m_nDevice == Gpu::e_DeviceMemory;
    t->m_pDepth = MakeTarget(pPool, 22, "depth");
    t->m_pGBuffer0 = MakeTarget(pPool, 2, "G-buffer 0");
    t->m_pGBuffer1 = MakeTarget(pPool, 2, "G-buffer 1");
    t->m_pGBuffer2 = MakeTarget(pPool, 2, "G-buffer 2");
    t->m_pComposite = MakeTarget(pPool, 2, "composite");
    t->m_pLightA = MakeTarget(pPool, 2, "light A");
    t->m_pLightB = MakeTarget(pPool, 2, "light B");

    CreateBloomBitmaps();
    PublishTargets(t);

    LightsManager* pLights = LightsManager::GetInstance();
    if (pLights)
    {
        pLights->m_nLightTargetA = Bitmap(t->m_pLightA);
        pLights->m_nLightTargetB = Bitmap(t->m_pLightB);
        // The first texture is the depth target, not G-buffer 0, so the indices here do not match
        // the G-buffer numbers: 0 is depth, 1 is G-buffer 1 and 2 is G-buffer 2.
        pLights->m_anGBufferTextures[0] = Bitmap(t->m_pDepth);
        pLights->m_anGBufferTextures[1] = Bitmap(t->m_pGBuffer1);
        pLights->m_anGBufferTextures[2] = Bitmap(t->m_pGBuffer2);
    }

    CreateEffectParameterTargets();
    t->m_nEffectDepthTarget = Bitmap(t->m_pDepth);
    // The parameter is a pointer to the id, not the id itself. It stays valid because the record
    // is a static object that Init overwrites in place.
    t->m_apEffectParameters[0] = &t->m_nEffectDepthTarget;

    if (bDebugMenu)
    {
        CDebugMenu& menu = GetDebugMenu();
        // The menu is given the addresses of fields in the static record, so they still point at
        // real storage after the level has closed. Luminosity and contrast are each entered twice,
        // with a fine and a coarse step.
        menu.AddValue(&t->m_fLuminosity, "Luminosity x1", 1.0f);
        menu.AddValue(&t->m_fLuminosity, "Luminosity x10", 10.0f);
        menu.AddValue(&t->m_fContrast, "Contrast x1", 1.0f);
        menu.AddValue(&t->m_fContrast, "Contrast x10", 10.0f);
        menu.AddValue(&t->m_fSaturation, "Saturation", 0.05f);
    }

    CreateWaterDeformationTargets(pPool);
    CreateBloomTargets();
    return t->HasAllTargets();
}

// Withdraws the ids from everyone Create gave them to. The pointer is cleared first, so the passes
// already see no targets. The entries themselves are not freed here, since they belong to the
// pool.
void SceneTargets::Release()
{
    s_pTargets = nullptr;
    PublishTargets(nullptr);
    GetScreenFrameTargets()->m_nSceneTarget = -1;
    if (LightsManager::HasInstance())
    {
        LightsManager* pLights = LightsManager::GetInstance();
        pLights->m_nLightTargetA = pLights->m_nLightTargetB = -1;
        for (int32_t& n : pLights->m_anGBufferTextures)
            n = -1;
    }
    ReleaseWaterDeformationTargets();
    ReleaseBloomTargets();
    s_nLatePending = 0;
    // The snapshot holds pointers to the closed level's draw lists and views; emptying it keeps a
    // later late-layer draw from following them.
    s_LateFrame = SRenderSnapshot{};
}

// ---- [SECTION] render-loop values --------------------------------------------------------------------------

int32_t GetSceneTargetBitmap()
{
    return GetScreenFrameTargets()->m_nSceneTarget;
}
int32_t GetLateGBufferPending()
{
    return s_nLatePending;
}
uint32_t GetFrameTriangleCount()
{
    // Relaxed order is enough, because the count stands alone and no other data is read on the
    // strength of it.
    return s_nTriangles.load(std::memory_order_relaxed);
}
void SetFrameDebugView(bool bOn, int32_t nIndex)
{
    s_bDebugView = bOn;
    s_nDebugIndex = nIndex;
}
void SetGBufferClearColour(bool bOn)
{
    s_bClearColour = bOn;
}
void SetSafeAreaFraction(float fFraction)
{
    // Accepts values above 0 and up to 1. Anything else, such as 0, 1.2 or a NaN, which fails both
    // comparisons, gives the full picture.
    s_fSafeArea = fFraction > 0.0f && fFraction <= 1.0f ? fFraction : 1.0f;
}

void SetLuminositySetting(float fLuminosity)
{
    // Refused before the clamp, because a NaN would pass through std::clamp unchanged. Finite
    // values are pulled into the range instead: 500 becomes 300 and 5 becomes 10.
    if (!std::isfinite(fLuminosity))
    {
        LogPrintf("Luminosity setting %f refused: the setting stays %f\n", double(fLuminosity),
                  double(s_fLuminositySetting.load()));
        return;
    }
    s_fLuminositySetting.store(std::clamp(fLuminosity, kLuminosityLowest, kLuminosityHighest));
    // Raised after the value is stored, so the drawing side that sees the flag reads the new
    // luminosity and not the one before it.
    s_bLuminosityChanged.store(true);
}

float GetLuminositySetting()
{
    return s_fLuminositySetting.load();
}

void SetMapPictureStep(FrameEndStep pfn)
{
    s_pfnMapPicture = pfn;
}

// Binds the level's depth for passes that test against it while shaders may read it. Only with the
// rule on and a feature level below 0xb000 is it bound writable: 0xa100 gives a writable depth,
// 0xb000 a read-only one, and so does a snapshot without a display. Without targets no depth is
// bound.
void BindSceneDepthReadOnly(const SRenderSnapshot& frame, bool bFeatureLevelRule)
{
    const int32_t nDepth = s_pTargets ? SceneTargets::Bitmap(s_pTargets->m_pDepth) : -1;
    const CDisplay* pDisplay = frame.pDisplay;
    BindDepth(nDepth, !(bFeatureLevelRule && pDisplay && pDisplay->m_nFeatureLevel < 0xb000));
}

// ---- [SECTION] passes --------------------------------------------------------------------------------------

int DrawDeferredItem(SDrawCallbackContext* pContext)
{
    return RunPassChain(pContext, &DrawDeferredShader);
}

// Draws the late layer into the three G-buffer targets, using the snapshot kept by
// DrawGBufferAndLights. It can be called in the middle of another pass, so the device state is
// saved around it and restored only when the save succeeded.
void DrawLateGBufferLayer()
{
    SceneTargets* t = s_pTargets;
    if (!s_nLatePending || !t)
        return;
    // Cleared before drawing, so a second call finds nothing pending and the layer is not drawn
    // twice.
    s_nLatePending = 0;
    const bool bPushed = PushDeviceState();
    BindRenderTarget(SceneTargets::Bitmap(t->m_pGBuffer0), 0);
    BindRenderTarget(SceneTargets::Bitmap(t->m_pGBuffer1), 1);
    BindRenderTarget(SceneTargets::Bitmap(t->m_pGBuffer2), 2);
    Unbind(3);
    SelectAndApplyView0(s_LateFrame);
    FlushLayer(s_LateFrame, e_DrawLayerLateGBuffer, e_DrawOrderList);
    if (bPushed)
        PopDeviceState();
}

// The copy made by the latest DrawGBufferAndLights, replaced just before the lights are drawn. It
// is empty after Release, so its pointers need a null test.
const SRenderSnapshot& GetLightPassFrame()
{
    return s_LateFrame;
}

// Fills the G-buffer, lights it, then draws the water deformation. The order matters: the lights
// read the depth and G-buffer targets that the first step writes, which is why the depth changes
// from writable to read-only between the two. Does nothing without targets; missing single targets
// are for the caller to rule out.
void DrawGBufferAndLights(const SRenderSnapshot& f)
{
    SceneTargets* t = s_pTargets;
    if (!t)
        return;
    t->m_bGBufferPassActive = 1;
    {
        CPassLabel label("rendu du GBUFFER");
        BindRenderTarget(SceneTargets::Bitmap(t->m_pGBuffer0), 0);
        BindRenderTarget(SceneTargets::Bitmap(t->m_pGBuffer1), 1);
        BindRenderTarget(SceneTargets::Bitmap(t->m_pGBuffer2), 2);
        BindDepth(SceneTargets::Bitmap(t->m_pDepth), false);
        // The two masks differ in bit 0, which adds the colour targets: 6 leaves their old
        // contents in place, 7 wipes them to zero as well.
        ClearAllTargets(s_bClearColour || s_bDeviceKeepsSceneTarget ? 7u : 6u, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
        SelectAndApplyView0(f);
        // Nearest first, so the depth test can reject hidden pixels before they are shaded.
        Flush(f, e_DrawBucket1, 0, e_DrawOrderFrontToBack);
        FlushLayer(f, 4, e_DrawOrderFrontToBack);
        FlushLayer(f, 1, e_DrawOrderList);
        Flush(f, e_DrawBucket2, 0, e_DrawOrderList);
        // The back buffer as render target 0; G-buffer targets 1 and 2 stay bound.
        SetDefaultRenderTarget();
        BitmapBindRenderTarget(-1, 0);
        FlushLayer(f, 24, e_DrawOrderList);
    }
    // The light pass may draw the late G-buffer layer of this frame.
    s_LateFrame = f;
    {
        CPassLabel label("rendu des LIGHTS");
        BindSceneDepthReadOnly(f, false);
        if (LightsManager* pLights = LightsManager::GetInstance())
            LightVolumes::RenderLights(pLights);
    }
    {
        CPassLabel label("water deform");
        RenderTargetPoolEntry* pColour = GetWaterDeformationColourTarget(RenderTargetPool::GetLevelPool());
        RenderTargetPoolEntry* pDepth = GetWaterDeformationDepthTarget();
        // Both targets are needed, since the colour is drawn against its own depth. If either is
        // missing the layer is skipped.
        if (pColour && pDepth)
        {
            BindRenderTarget(pColour->m_nBitmap, 0);
            Unbind(1);
            Unbind(2);
            BindDepth(pDepth->m_nBitmap, false);
            ClearTargets(3);
            FlushLayer(f, 23, e_DrawOrderList);
            // Detaches the deformation depth, so that it is no longer bound for writing when a
            // later pass uses it or binds the scene depth.
            BindDepth(-1, false);
        }
    }
    if (s_bDebugView)
    {
        // G-buffer 1 is copied now because it can become the scene target later in the frame and
        // be painted over before DrawFinalCopy shows it. The copy is made once, at the back
        // buffer's size of that moment, and reused afterwards.
        if (s_DebugCopy.m_nBitmap < 0)
        {
            RenderTargetDesc d;
            d.m_nWidth = GetBackBufferWidth();
            d.m_nHeight = GetBackBufferHeight();
            d.m_nFormat = 2;
            d.m_bInUse = 1;
            d.Create(&s_DebugCopy);
        }
        if (s_DebugCopy.m_nBitmap >= 0)
        {
            SetBlendState(GetBlendRow(e_BlendOpaque));
            RenderItem item;
            CopyItem(&item, SceneTargets::Bitmap(t->m_pGBuffer1), s_DebugCopy.m_nBitmap);
            RunScreenEffect(&item, &DrawCopy);
        }
    }
    s_nLatePending = 1;
    t->m_bGBufferPassActive = 0;
}

// Combines G-buffers 0 and 2 with both light targets into the composite, then carries the
// composite through the bloom into the scene target and draws the water over it. It relies on
// DrawGBufferAndLights having filled the inputs and on MainSceneFlush having chosen the scene
// target.
void DrawDeferredComposition(const SRenderSnapshot& f)
{
    SceneTargets* t = s_pTargets;
    if (!t)
        return;
    SScreenFrameTargets* p = GetScreenFrameTargets();
    p->m_pViews = f.pViews; // the composition selects this frame's view 0
    RenderItem item;
    RenderItem::InitTemporary(&item);
    const int32_t aInputs[4] = {SceneTargets::Bitmap(t->m_pGBuffer0), SceneTargets::Bitmap(t->m_pLightA),
                                SceneTargets::Bitmap(t->m_pLightB), SceneTargets::Bitmap(t->m_pGBuffer2)};
    for (int i = 0; i < 4; ++i)
        SetSemanticValue(GameSemantic(e_GameInputBitmap0 + i), &item, &aInputs[i]);
    const int32_t nComposite = SceneTargets::Bitmap(t->m_pComposite);
    SetSemanticValue(GameSemantic(e_GameOutputBitmap), &item, &nComposite);
    // G-buffer 2 is one of the inputs, and a texture cannot be read while it is still bound as a
    // render target.
    Unbind(1);
    Unbind(2);
    {
        CPassLabel label("Deferred");
        RunScreenEffect(&item, &DrawDeferredItem);
    }
    // Taken back at once, so no effect can use this frame's views after the snapshot is gone.
    p->m_pViews = nullptr;
    BindSceneDepthReadOnly(f, false);
    {
        CPassLabel label("PersoTargets");
        FlushLayer(f, 27, e_DrawOrderBackToFront);
    }
    SetBlendState(GetBlendRow(e_BlendOpaque));
    if (p->m_nSceneTarget >= 0)
    {
        // The scene target starts black: it held the last frame's picture, the screens drawn over it
        // included, and the bloom's merge below may leave pixels of it unwritten (a device without that
        // program writes none), which would keep a closed screen showing under the next one.
        CPassLabel label("SceneClear");
        // The scene target is G-buffer 1 or 2 under a second role. The composition was the last
        // step to need their G-buffer contents, so they can be overwritten from here on; clearing
        // any earlier would destroy its input.
        BindRenderTarget(p->m_nSceneTarget, 0);
        ClearTargets(1);
    }
    {
        CPassLabel label("NVBloom");
        DrawBloomPass(nComposite, p->m_nSceneTarget);
        if (p->m_nSceneTarget == -1)
            SetDefaultRenderTarget();
    }
    {
        // Where the frame triggers the bloom bitmaps' chain: the glow of what is brighter than the threshold.
        CPassLabel label("BloomGlow");
        DrawBloomGlow();
        if (p->m_nSceneTarget == -1)
            SetDefaultRenderTarget();
    }
    {
        CPassLabel label("DrawWater");
        p->m_nDepthTarget = SceneTargets::Bitmap(t->m_pDepth);
        p->m_nCompositeTarget = nComposite;
        BindRenderTarget(p->m_nSceneTarget, 0);
        BindSceneDepthReadOnly(f, false);
        FlushLayer(f, 3, e_DrawOrderList);
    }
    // Taken after the water, so triangles of the fog, the effects and the 2D lists that follow are
    // not in the published number.
    s_nTriangles.store(GetTriangleCount(), std::memory_order_relaxed);
}

// Copies the scene target, or the target picked by the debug view, to the back buffer. The main
// light's screen targets are acquired first because debug indices 6 and 7 look at shadow targets,
// and they are given back before the copy on every path.
void DrawFinalCopy()
{
    SceneTargets* t = s_pTargets;
    CPassLabel label("Copy");
    SetBlendState(GetBlendRow(e_BlendOpaque));
    RenderItem item;
    LightsManager* pLights = LightsManager::HasInstance() ? LightsManager::GetInstance() : nullptr;
    LightsManagerLight* pMain = pLights ? pLights->GetMainLightRecord(0) : nullptr;
    // Without a main light there are no screen targets to take or give back.
    if (pMain)
        ShadowRenderer::AcquireScreenTargets(pMain);
    int32_t nSource = GetScreenFrameTargets()->m_nSceneTarget;
    if (s_bDebugView && t)
    {
        // Stays negative when the index is unknown or its target is absent, and the scene target
        // is then shown. Index 7 without a shadow map, for example, leaves -2 and so the normal
        // picture.
        int32_t n = -2;
        switch (s_nDebugIndex)
        {
        case 0: n = SceneTargets::Bitmap(t->m_pGBuffer0); break;
        case 1: n = s_DebugCopy.m_nBitmap; break;
        case 2: n = SceneTargets::Bitmap(t->m_pGBuffer2); break;
        case 3: n = SceneTargets::Bitmap(t->m_pLightA); break;
        case 4: n = SceneTargets::Bitmap(t->m_pLightB); break;
        case 5: n = SceneTargets::Bitmap(t->m_pComposite); break;
        case 6:
            if (pMain && ShadowRenderer::GetShadowMaskTarget())
                n = ShadowRenderer::GetShadowMaskTarget()->m_nBitmap;
            break;
        case 7:
            if (pMain && pMain->m_pShadowMap)
                n = pMain->m_pShadowMap->m_nBitmap;
            break;
        default: break;
        }
        if (n >= 0)
            nSource = n;
    }
    if (pMain)
        ShadowRenderer::ReleaseScreenTargets(pMain);
    // The back buffer copied onto itself would read what it writes: nothing to do then.
    if (nSource == -1)
        return;
    CopyItem(&item, nSource, -1);
    RunScreenEffect(&item, &DrawCopy);
}

// Draws a whole level frame on the drawing side. With all targets present the scene goes through
// the G-buffer, lights and composition into the scene target, and the fog, effects and 2D layers
// are drawn over it before the final copy. Otherwise the same layers go straight to the back
// buffer, without the fog and deform passes.
void MainSceneFlush(const SRenderSnapshot& f)
{
    if (VolumeFogMap* pFog = VolumeFogMap::Get())
        pFog->ReadBack();
    CPerfCounterSet* pCounters = CPerfCounterSet::Find("PerfRaster_Counter");
    if (pCounters)
        pCounters->Start("MainSceneFlush");
    SelectAndApplyView0(f);

    SceneTargets* t = s_pTargets;
    const bool bDeferred = t && t->HasAllTargets();
    if (t && !bDeferred && !s_bMissingLogged)
    {
        s_bMissingLogged = true;
        LogPrintf("MainSceneFlush: a frame target is missing, the deferred passes are skipped");
    }
    // A new luminosity setting reaches the open level's record here, on the drawing side that reads it.
    if (t && s_bLuminosityChanged.exchange(false))
        t->m_fLuminosity = s_fLuminositySetting.load();
    if (t)
        PublishTargets(t);
    SScreenFrameTargets* p = GetScreenFrameTargets();
    // Reuses a G-buffer target for the finished scene instead of a further one: G-buffer 2 when a
    // deform layer has commands this frame, G-buffer 1 when none has.
    if (bDeferred)
        p->m_nSceneTarget = LayerHasCommands(f, kDrawLayersDeform) ? SceneTargets::Bitmap(t->m_pGBuffer2)
                                                                     : SceneTargets::Bitmap(t->m_pGBuffer1);
    else
        p->m_nSceneTarget = -1;

    if (bDeferred)
    {
        DrawGBufferAndLights(f);
        DrawDeferredComposition(f);
    }
    else
        BindRenderTarget(-1, 0);
    {
        CPassLabel label("CVolumeFogUpdateShader");
        // The frame's quads for the fog map go into it over what it held, and the map is finished.
        VolumeFogMap* pFog = VolumeFogMap::Get();
        if (pFog && LayerHasCommands(f, DrawLayerBit(VolumeFogMap::kDrawLayer)))
        {
            const int32_t nMap = pFog->BeginUpdate();
            // A negative id means the map cannot take an update now; its quads are then dropped
            // for this frame and FinishUpdate is not called.
            if (nMap >= 0)
            {
                BindRenderTarget(nMap, 0);
                FlushLayer(f, VolumeFogMap::kDrawLayer, e_DrawOrderList);
                pFog->FinishUpdate();
            }
        }
        // Slot 0 may still hold the fog map, so the scene target, or the back buffer when it is
        // -1, is bound again whether or not the map was updated.
        BindRenderTarget(p->m_nSceneTarget, 0);
    }
    {
        CPassLabel label("FogShader");
        if (bDeferred)
            DrawFogPass();
    }
    BindSceneDepthReadOnly(f, true);
    if (LayerHasCommands(f, DrawLayerBit(e_DrawLayerHiddenObjects)))
    {
        SetDrawListCallback(&DrawChainHiddenObjects);
        FlushLayer(f, e_DrawLayerHiddenObjects, e_DrawOrderList);
        // Removed straight after the flush, or the override would also apply to the layers flushed
        // next.
        SetDrawListCallback(nullptr);
    }
    if (LayerHasCommands(f, DrawLayerBit(e_DrawLayerWorldItems)))
    {
        SetDrawListCallback(&DrawChainWorldItems);
        FlushLayer(f, e_DrawLayerWorldItems, e_DrawOrderList);
        SetDrawListCallback(nullptr);
    }
    BindSceneDepthReadOnly(f, true);
    {
        CPassLabel label("AlphaAdditiveNoLight");
        // Farthest first, because the result of blending depends on the order in which surfaces
        // are laid over each other.
        FlushLayer(f, 7, e_DrawOrderBackToFront);
    }
    {
        CPassLabel label("Blur Contrast Deform");
        if (bDeferred)
            DrawBlurContrastDeformPass();
    }
    BindSceneDepthReadOnly(f, true);
    // Drawn after the deform pass, so this layer and those after it are not blurred or distorted
    // by it.
    FlushLayer(f, 0, e_DrawOrderList);
    {
        CPassLabel label("FxPostDeform3D");
        FlushLayer(f, 21, e_DrawOrderBackToFront);
    }
    FlushLayerInSubmissionOrder(f, 10);
    {
        CPassLabel label("2DList");
        // 2D items overlap by the order in which they were submitted, the later one on top, so
        // they must not be sorted by depth or state.
        FlushLayerInSubmissionOrder(f, 8);
        const float W = float(GetBackBufferWidth()), H = float(GetBackBufferHeight()), a = s_fSafeArea;
        // Centres a smaller viewport for layer 9 alone; layer 8 was drawn before it. At 1920 x
        // 1080 and a fraction of 0.75 the corner is at 240, 135 and the size is 1440 x 810.
        SetViewport(int32_t(W * (1.0f - a) * 0.5f), int32_t(H * (1.0f - a) * 0.5f), int32_t(W * a), int32_t(H * a));
        FlushLayerInSubmissionOrder(f, 9);
    }
    if (CKelvarRasterizer* pRasterizer = f.pViews)
        pRasterizer->SelectView(0);
    DrawFinalCopy();
    // Runs after the copy, when the back buffer holds the finished picture with its 2D layers.
    if (s_pfnMapPicture)
        s_pfnMapPicture();
    if (pCounters)
        pCounters->Stop("MainSceneFlush");
}
