// The shared shadow state: shadow map slots in the level's render-target pool, the screen targets of the
// light being drawn, and the drawing of shadow maps on the rendering thread.
#include "engine/render/shadows/ShadowRenderer.h"

#include "engine/foundation/math/EngineMatrix.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int32_t kColourFormat = 2;
constexpr int32_t kDepthFormat = 22;       // 24-bit depth, 8-bit stencil
constexpr float kScreenTargetScale = 0.6f;

// Game semantic offsets of the shadow parameters.
constexpr int32_t kSemShadowMap = 27;
constexpr int32_t kSemShadowPosition = 49;
constexpr int32_t kSemShadowDirection = 50;
constexpr int32_t kSemShadowNear = 51;
constexpr int32_t kSemShadowFar = 53;
constexpr int32_t kSemShadowMatrix = 55;

// Main thread during level set-up writes the slots; the rendering thread reads them in later frames and
// owns the screen targets and the counters.
struct SShadowState
{
    bool m_bCreated = false;
    RenderTargetPoolEntry* m_apSlots[3] = {};
    RenderTargetPoolEntry* m_pMask = nullptr;
    RenderTargetPoolEntry* m_pHalfA = nullptr;
    RenderTargetPoolEntry* m_pHalfB = nullptr;
    RenderTargetPoolEntry* m_pFullScreenMask = nullptr; // the deferred set-up's own target
    int32_t m_nShadowPassKind = 0;
    int32_t m_nShadowFrame = INT32_MIN; // no frame counted yet
    int32_t m_nShadowCount = 0;
    int32_t m_nDynamicFrame = INT32_MIN;
    int32_t m_nDynamicCount = 0;
};

// Start-up (main thread); read by the rendering thread.
struct SMaskEffects
{
    ShadowRenderer::MaskEffect m_pfnCopy = &DrawCopy;
    ShadowRenderer::MaskEffect m_pfnBlurVertical = &DrawBlurVertical;
    ShadowRenderer::MaskEffect m_pfnBlurHorizontal = &DrawBlurHorizontal;
};
SMaskEffects s_maskEffects;

SShadowState s_state;
int32_t s_nShadowQuality = 1; // settings file value, read at renderer start-up

RenderTargetPoolEntry* AddAndAcquire(RenderTargetPool* pPool, int32_t w, int32_t h, int32_t nFormat)
{
    pPool->Add(RenderTargetDesc::Shared(w, h, nFormat, false));
    return pPool->Acquire(w, h, nFormat);
}

int32_t ScreenTargetSize(int32_t n)
{
    return static_cast<int32_t>(kScreenTargetScale * static_cast<float>(n));
}

void Transpose44(float* pOut, const float* m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            pOut[i * 4 + j] = m[j * 4 + i];
}

void PublishGlobal(int32_t nOffset, const void* pValue)
{
    const int32_t nId = GameSemantic(nOffset);
    if (nId >= 0)
        AddGlobalSemanticValue(nId, pValue);
}

// Targets are bound through the bitmap layer, which hands its views to the device.
void BindDepthBitmap(int32_t nBitmap)
{
    BitmapBindDepthTarget(nBitmap);
}

void BindTargetBitmap(int32_t nBitmap, int nSlot)
{
    BitmapBindRenderTarget(nBitmap, nSlot);
}

// Steps shared by both paths: the matrices are set, the casters flushed into the map, everything restored.
void DrawIntoShadowMap(LightsManagerLight* pRecord, const float* pView, const float* pProjection,
                       float* pViewProjectionOut, DrawCallback pfnCaster, bool bCountDynamic)
{
    float aSavedView[16];
    float aSavedProjection[16];
    GetViewMatrix(aSavedView);
    GetProjectionMatrix(aSavedProjection);

    PushDeviceState();
    SetViewport(0, 0, pRecord->m_nShadowMapWidth, pRecord->m_nShadowMapHeight);
    // The render matrix set holds column-vector matrices, as the rasterizer's views leave it (its
    // view-projection is projection x view): our view as it is, the projection out of the setter's layout.
    // The casters then draw with the view-projection stored for the light.
    SetViewMatrix(pView);
    SetProjectionMatrixTransposed(pProjection);
    float aColumnProjection[16];
    Transpose44(aColumnProjection, pProjection);
    Matrix44Multiply(pViewProjectionOut, aColumnProjection, pView);

    SetDrawListCallback(pfnCaster);

    if (bCountDynamic)
    {
        const int32_t nFrame = GetFrameNumber();
        if (nFrame != s_state.m_nDynamicFrame)
        {
            ScreenPrintf("Nb Shadow Lights dynamiques %d", s_state.m_nDynamicCount);
            s_state.m_nDynamicFrame = nFrame;
            s_state.m_nDynamicCount = 0;
        }
        ++s_state.m_nDynamicCount;
    }

    // Depth alone: the shadow map is not the back buffer's size, and a colour target of another size would
    // clip the draws to it.
    ResetRenderTargetCache(true);
    SetNoColourTargets();
    BindDepthBitmap(pRecord->m_pShadowMap->m_nBitmap);
    SetViewport(0, 0, pRecord->m_nShadowMapWidth, pRecord->m_nShadowMapHeight);
    ClearAllTargets(6, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0); // depth 1.0 and stencil 0

    const uint32_t nSavedMask = GetCurrentViewMask();
    // A light whose view index is past the view table has no view of its own: its casters are not culled.
    const int32_t nView = pRecord->m_nRenderViewIndex;
    SetCurrentViewMask(nView >= 0 && nView <= ShadowRenderer::kLastView ? 1u << nView : ~0u);
    s_state.m_nShadowPassKind = 0;
    SetShadowCasterFilter(0);

    if (DrawList* pLists = DrawList::Get())
        pLists->Flush(e_DrawBucket1 | e_DrawBucket2 | e_DrawLayers, 0x12u, e_DrawOrderList);
    // The main thread reads the frame at the next snapshot, never while this thread draws.
    pRecord->m_Drawn.m_nFrame = static_cast<uint32_t>(GetFrameNumber());
    pRecord->m_Drawn.m_bDrawn = 1;

    SetCurrentViewMask(nSavedMask);
    SetDrawListCallback(nullptr);
    SetViewMatrix(aSavedView);
    SetProjectionMatrix(aSavedProjection);
    PopDeviceState();
    BindDepthBitmap(-1);
    if (LightsManager::HasInstance())
    {
        const LightsManager* pManager = LightsManager::GetInstance();
        BindTargetBitmap(pManager->m_nLightTargetA, 0);
        BindTargetBitmap(pManager->m_nLightTargetB, 1);
    }
}
} // namespace

// ---- settings and shadow maps -------------------------------------------------------------------------

void ShadowRenderer::SetShadowQuality(int32_t nQuality)
{
    s_nShadowQuality = nQuality;
}

int32_t ShadowRenderer::GetShadowQuality()
{
    return s_nShadowQuality;
}

int32_t ShadowRenderer::DirectionalMapSize(int32_t nQuality)
{
    switch (nQuality)
    {
    case 0: return 1600;
    case 1: return 2800;
    case 2: return 4096;
    case 3: return 4;
    default: return 2800;
    }
}

int32_t ShadowRenderer::LocalMapSize(int32_t nQuality)
{
    return nQuality == 2 ? 1024 : 512;
}

void ShadowRenderer::StaticCreate()
{
    DebugPrintf("ShadowRenderer::StaticCreate");
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    if (pPool == nullptr)
        pPool = RenderTargetPool::CreateLevelPool();
    if (pPool == nullptr)
    {
        LogPrintf("ShadowRenderer::StaticCreate: no render-target pool\n");
        return;
    }
    const int32_t W = GetBackBufferWidth();
    const int32_t H = GetBackBufferHeight();
    RenderTargetDesc screen;
    screen.m_nFormat = kColourFormat;
    screen.m_bShared = 1;
    screen.m_nWidth = W;
    screen.m_nHeight = H;
    pPool->Add(screen);
    screen.m_nWidth = ScreenTargetSize(W);
    screen.m_nHeight = ScreenTargetSize(H);
    pPool->Add(screen);
    pPool->Add(screen);

    const int32_t S = DirectionalMapSize(s_nShadowQuality);
    const int32_t T = LocalMapSize(s_nShadowQuality);
    s_state.m_apSlots[0] = AddAndAcquire(pPool, S, S, kDepthFormat);
    s_state.m_apSlots[1] = s_state.m_apSlots[2] = AddAndAcquire(pPool, T, T, kDepthFormat);
    s_state.m_bCreated = true;
}

void ShadowRenderer::StaticDestroy()
{
    s_state = SShadowState{};
}

bool ShadowRenderer::IsCreated()
{
    return s_state.m_bCreated;
}

RenderTargetPoolEntry* ShadowRenderer::GetShadowMapSlot(int32_t nSlot)
{
    return nSlot >= 0 && nSlot <= 2 ? s_state.m_apSlots[nSlot] : nullptr;
}

void ShadowRenderer::AssignShadowMap(LightsManagerLight* pRecord, int32_t nSlot)
{
    if (!s_state.m_bCreated)
        StaticCreate();
    if (pRecord == nullptr)
        return;
    if (nSlot < 0 || nSlot > 2)
    {
        LogPrintf("ShadowRenderer: shadow map slot %d does not exist\n", nSlot);
        return;
    }
    RenderTargetPoolEntry* pEntry = s_state.m_apSlots[nSlot];
    pRecord->m_pShadowMap = pEntry;
    if (pEntry)
    {
        pRecord->m_nShadowMapWidth = pEntry->m_nWidth;
        pRecord->m_nShadowMapHeight = pEntry->m_nHeight;
    }
}

// ---- screen targets -----------------------------------------------------------------------------------

void ShadowRenderer::SetFullScreenShadowTarget(RenderTargetPoolEntry* pEntry)
{
    s_state.m_pFullScreenMask = pEntry;
}

bool ShadowRenderer::CreateFullScreenShadowTarget()
{
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    const RenderTargetDesc d =
        RenderTargetDesc::Shared(GetBackBufferWidth(), GetBackBufferHeight(), kColourFormat, true);
    RenderTargetPoolEntry* pEntry = pPool ? pPool->Add(d) : nullptr;
    s_state.m_pFullScreenMask = pEntry;
    if (pEntry == nullptr)
        LogPrintf("ShadowRenderer: the full-screen shadow mask target could not be made\n");
    return pEntry != nullptr;
}

void ShadowRenderer::AcquireScreenTargets(const LightsManagerLight* pRecord)
{
    RenderTargetPool* pPool = RenderTargetPool::GetLevelPool();
    if (pRecord == nullptr || pPool == nullptr)
        return;
    const int32_t W = GetBackBufferWidth();
    const int32_t H = GetBackBufferHeight();
    if (pRecord->m_nShadowMapWidth == DirectionalMapSize(s_nShadowQuality))
        s_state.m_pMask = s_state.m_pFullScreenMask;
    else
        s_state.m_pMask = pPool->Acquire(W, H, kColourFormat);
    s_state.m_pHalfB = pPool->Acquire(ScreenTargetSize(W), ScreenTargetSize(H), kColourFormat);
    s_state.m_pHalfA = pPool->Acquire(ScreenTargetSize(W), ScreenTargetSize(H), kColourFormat);
}

void ShadowRenderer::ReleaseScreenTargets(const LightsManagerLight* pRecord)
{
    RenderTargetPool::Release(s_state.m_pHalfB);
    RenderTargetPool::Release(s_state.m_pHalfA);
    if (pRecord == nullptr || pRecord->m_nShadowMapWidth != DirectionalMapSize(s_nShadowQuality))
        RenderTargetPool::Release(s_state.m_pMask);
    s_state.m_pHalfB = s_state.m_pHalfA = s_state.m_pMask = nullptr;
}

RenderTargetPoolEntry* ShadowRenderer::GetShadowMaskTarget()
{
    return s_state.m_pMask;
}

RenderTargetPoolEntry* ShadowRenderer::GetHalfTargetA()
{
    return s_state.m_pHalfA;
}

RenderTargetPoolEntry* ShadowRenderer::GetHalfTargetB()
{
    return s_state.m_pHalfB;
}

int32_t ShadowRenderer::GetShadowPassKind()
{
    return s_state.m_nShadowPassKind;
}

void ShadowRenderer::SetMaskEffects(MaskEffect pfnCopy, MaskEffect pfnBlurVertical, MaskEffect pfnBlurHorizontal)
{
    const SMaskEffects defaults;
    s_maskEffects.m_pfnCopy = pfnCopy ? pfnCopy : defaults.m_pfnCopy;
    s_maskEffects.m_pfnBlurVertical = pfnBlurVertical ? pfnBlurVertical : defaults.m_pfnBlurVertical;
    s_maskEffects.m_pfnBlurHorizontal = pfnBlurHorizontal ? pfnBlurHorizontal : defaults.m_pfnBlurHorizontal;
}

namespace
{
constexpr int kMaxScreenPasses = 8; // an effect asking for more passes is cut off

// One full-screen pass of a screen effect from the input bitmap into the output bitmap.
void DrawScreenPass(ShadowRenderer::MaskEffect pfnEffect, const RenderTargetPoolEntry* pInput,
                    const RenderTargetPoolEntry* pOutput)
{
    if (pfnEffect == nullptr || pInput == nullptr || pOutput == nullptr)
        return;
    BindTargetBitmap(pOutput->m_nBitmap, 0);
    // The whole output, whatever its size: the screen targets of the mask are 0.6 times the back buffer's.
    SetViewport(0, 0, pOutput->m_nWidth, pOutput->m_nHeight);
    RenderRecord item;
    item.m_pArena = MorvaEngine::GetFrameArena();
    const int32_t nIn = GameSemantic(e_GameInputBitmap0);
    const int32_t nOut = GameSemantic(e_GameOutputBitmap);
    if (nIn >= 0)
        SetSemanticValue(nIn, &item, &pInput->m_nBitmap);
    if (nOut >= 0)
        SetSemanticValue(nOut, &item, &pOutput->m_nBitmap);
    MorvaEngine::SDrawItem context;
    context.m_pData = &item;
    context.m_pfnDraw = pfnEffect;
    for (int nPass = 0; nPass < kMaxScreenPasses; ++nPass)
    {
        context.m_nPass = nPass;
        if (pfnEffect(&context) <= 0)
            break;
        // A screen pass: without the scene's depth target (another size) and the light volume's stencil test.
        DrawFullScreenQuad(true);
    }
}
} // namespace

void ShadowRenderer::BlurShadowMask()
{
    const int32_t nFrame = GetFrameNumber();
    if (nFrame != s_state.m_nShadowFrame)
    {
        ScreenPrintf("Nb Shadow Lights %d", s_state.m_nShadowCount);
        s_state.m_nShadowFrame = nFrame;
        s_state.m_nShadowCount = 0;
    }
    ++s_state.m_nShadowCount;

    if (s_state.m_pHalfA == nullptr || s_state.m_pMask == nullptr)
        return;
    // The light pass that follows keeps its targets and viewport: the passes below set the screen targets'.
    PushDeviceState();
    SetBlendState(GetBlendRow(e_BlendOpaque)); // opaque: blending off, every channel written
    DrawScreenPass(s_maskEffects.m_pfnCopy, s_state.m_pMask, s_state.m_pHalfA);
    if (s_state.m_pHalfB != nullptr)
    {
        DrawScreenPass(s_maskEffects.m_pfnBlurVertical, s_state.m_pHalfA, s_state.m_pHalfB);
        DrawScreenPass(s_maskEffects.m_pfnBlurHorizontal, s_state.m_pHalfB, s_state.m_pHalfA);
    }
    PopDeviceState();
}

// ---- shadow parameters --------------------------------------------------------------------------------

void ShadowRenderer::BindShadowParameters(const LightsManagerLight* pRecord, RenderRecord* pItem)
{
    if (pRecord == nullptr || pItem == nullptr || pRecord->m_pLight == nullptr)
        return;
    const auto Set = [pItem](int32_t nOffset, const void* pValue) {
        const int32_t nId = GameSemantic(nOffset);
        if (nId >= 0)
            SetSemanticValue(nId, pItem, pValue);
    };
    if (pRecord->m_pLight->GetKind() == MorvaEngine::e_LightDirectional)
    {
        Set(kSemShadowPosition, pRecord->m_aRenderEye);
        Set(kSemShadowDirection, pRecord->m_aRenderDirection);
        Set(kSemShadowNear, &pRecord->m_fRenderNear);
        Set(kSemShadowFar, &pRecord->m_fRenderFar);
        Set(kSemShadowMatrix, pRecord->m_aRenderViewProjection);
    }
    else
    {
        float aDirection[4];
        pRecord->m_pLight->GetDirection(aDirection);
        const float fNear = 1.0f;
        const float fFar = pRecord->m_pLight->GetRange();
        Set(kSemShadowPosition, pRecord->m_Drawn.m_aEye);
        Set(kSemShadowDirection, aDirection);
        Set(kSemShadowNear, &fNear);
        Set(kSemShadowFar, &fFar);
        Set(kSemShadowMatrix, pRecord->m_Drawn.m_aViewProjection);
    }
    const int32_t nBitmap = pRecord->m_pShadowMap ? pRecord->m_pShadowMap->m_nBitmap : -1;
    Set(kSemShadowMap, &nBitmap);
}

// ---- drawing ------------------------------------------------------------------------------------------

void RenderShadowMap(LightsManagerLight* pRecord)
{
    if (pRecord == nullptr || pRecord->m_pShadowMap == nullptr || pRecord->m_bCastsShadows == 0 ||
        pRecord->m_pLight == nullptr)
        return;
    CMorvaBaseLight* pLight = pRecord->m_pLight;
    const int32_t nKind = pLight->GetKind();
    if (nKind == MorvaEngine::e_LightDirectional && pRecord->m_bCascades)
    {
        RenderCascadesShadowMap(pRecord);
        return;
    }

    float aDeviceView[16];
    GetViewMatrix(aDeviceView);
    ShadowRenderer::ComputeLocalShadowMatrices(pRecord, aDeviceView);
    if (CKelvarRasterizer* pRasterizer = GetLightPassFrame().pViews)
        pRasterizer->SelectRenderView(0);
    float aDirection[4];
    pLight->GetDirection(aDirection);
    const float fNear = 1.0f;
    const float fFar = pLight->GetRange();
    PublishGlobal(kSemShadowDirection, aDirection);
    PublishGlobal(kSemShadowNear, &fNear);
    PublishGlobal(kSemShadowFar, &fFar);

    const DrawCallback pfnCaster = nKind == MorvaEngine::e_LightPointShadow
                                       ? GetLibraryEffect(e_EffectParaboloidShadow)
                                       : &DrawShadowCaster;
    LightsManagerDrawnShadow& drawn = pRecord->m_Drawn;
    DrawIntoShadowMap(pRecord, drawn.m_aView, drawn.m_aProjection, drawn.m_aViewProjection, pfnCaster, true);
}

void RenderCascadesShadowMap(LightsManagerLight* pRecord)
{
    if (pRecord == nullptr || pRecord->m_pShadowMap == nullptr)
        return;
    PublishGlobal(kSemShadowDirection, pRecord->m_aRenderDirection);
    PublishGlobal(kSemShadowNear, &pRecord->m_fRenderNear);
    PublishGlobal(kSemShadowFar, &pRecord->m_fRenderFar);
    DrawIntoShadowMap(pRecord, pRecord->m_aRenderView, pRecord->m_aRenderProjection,
                      pRecord->m_aRenderViewProjection, &DrawShadowCaster, false);
}
