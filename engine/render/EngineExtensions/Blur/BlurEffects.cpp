// Separable blur, blur-contrast deformation and the depth blur.
#include <cmath>
#include <cstring>

#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DrawOps.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"

using namespace ScreenEffect;

namespace
{
CVertexShaderSlot s_vsBlurH{EShaderFile::eBlur, "BlurHorizontal"};
CPixelShaderSlot s_psBlurH{EShaderFile::eBlur, "BlurHorizontal"};
CVertexShaderSlot s_vsBlurV{EShaderFile::eBlur, "BlurVertical"};
CPixelShaderSlot s_psBlurV{EShaderFile::eBlur, "BlurVertical"};
CVertexShaderSlot s_vsContrast{EShaderFile::eBlurContrastDeformEffect, "BlurContrastDeform"};
CPixelShaderSlot s_psContrast{EShaderFile::eBlurContrastDeformEffect, "BlurContrastDeform"};
CVertexShaderSlot s_vsBlurZ{EShaderFile::eBlurZ, "BlurZ"};
CPixelShaderSlot s_psBlurZ{EShaderFile::eBlurZ, "BlurZ"};

// Set by the shell (main thread) before the frame; read by the drawing thread.
float s_fFocusDistance = 2000.0f, s_fBlurFactor = 0.85f;

// Shared body of both blur directions, returning -1, 0 or 1 as the other screen effects do. It
// sets its own sampler, rasterizer, depth and blend states, so it does not depend on the preceding
// draw; DrawBlurSeparable saves and restores the device state around it.
int Blur(SDrawCallbackContext* pContext, bool bVertical)
{
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!BindShaderPair(bVertical ? s_vsBlurV : s_vsBlurH, bVertical ? s_psBlurV : s_psBlurH))
        return 0;
    BitmapBindTexture(Input(pItem, 0), 0);
    SetSampler(GetSamplerRow(e_SamplerClamp), 0);
    int32_t iw, ih, ow, oh;
    BitmapSize(Input(pItem, 0), &iw, &ih);
    BitmapSize(Output(pItem), &ow, &oh);
    float(*v)[4] = GetEffectConstantBlock(1);
    // The register holds the source texel size in its first two components and the destination
    // texel size in the last two; a 640 x 360 source gives 0.0015625 and about 0.00278.
    v[0][0] = 1.0f / float(iw);
    v[0][1] = 1.0f / float(ih);
    v[0][2] = 1.0f / float(ow);
    v[0][3] = 1.0f / float(oh);
    SetVertexShaderConstants(0, v);
    float(*p)[4] = GetEffectConstantBlock(1);
    // The directions use different constants, about 0.282, 0.188 and 0.055 for vertical against
    // 0.502, 0.322 and 0.149 for horizontal, so swapping the two passes' values changes the
    // result.
    if (bVertical)
    {
        p[0][0] = 72.0f / 255.0f;
        p[0][1] = 48.0f / 255.0f;
        p[0][2] = 14.0f / 255.0f;
    }
    else
    {
        p[0][0] = 128.0f / 255.0f;
        p[0][1] = 82.0f / 255.0f;
        p[0][2] = 38.0f / 255.0f;
    }
    SetPixelShaderConstants(0, p);
    BindTarget(Output(pItem), 0);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

// Update callback that does nothing and reports false. DrawBlurContrastDeformPass installs it on
// the bloom bitmaps while it borrows them.
bool NoUpdate(int32_t)
{
    return false;
}
} // namespace

int DrawBlurHorizontal(SDrawCallbackContext* pContext)
{
    return Blur(pContext, false);
}

int DrawBlurVertical(SDrawCallbackContext* pContext)
{
    return Blur(pContext, true);
}

// Combines three inputs: as DrawBlurContrastDeformPass sets them up, slot 0 is the scene, slot 1
// the deformation buffer and slot 2 the blurred scene copy. Blend, depth and rasterizer states are
// left to the caller.
int DrawBlurContrastDeform(SDrawCallbackContext* pContext)
{
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!BindShaderPair(s_vsContrast, s_psContrast))
        return 0;
    BitmapBindTexture(Input(pItem, 0), 0);
    SetSampler(GetSamplerRow(e_SamplerClampDefault), 0);
    for (int i = 1; i < 3; ++i)
    {
        BitmapBindTexture(Input(pItem, i), i);
        SetSampler(GetSamplerRow(e_SamplerClamp), i);
    }
    float(*v)[4] = GetEffectConstantBlock(1);
    int32_t w, h;
    BitmapSize(Input(pItem, 0), &w, &h);
    v[0][0] = 1.0f / float(w);
    v[0][1] = 1.0f / float(h);
    v[0][2] = 80.0f;
    v[0][3] = 400.0f;
    SetVertexShaderConstants(0, v);
    SetPixelShaderConstants(0, v);
    BindTarget(Output(pItem), 0);
    return 1;
}

void SetDepthBlurParameters(float fFocusDistance, float fBlurFactor)
{
    s_fFocusDistance = fFocusDistance;
    s_fBlurFactor = fBlurFactor;
}

// Fills seven registers shared by both shader stages: 0 the texel size, 1 to 4 the inverse
// view-projection matrix, 5 the camera position with the focus point's distance in its fourth
// component, and 6 the values from SetDepthBlurParameters.
int DrawBlurZ(SDrawCallbackContext* pContext)
{
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    // Without its shaders the quad would be drawn with whatever is bound: decline instead.
    if (!BindShaderPair(s_vsBlurZ, s_psBlurZ))
        return 0;
    BitmapBindTexture(GetScreenFrameTargets()->m_nDepthTarget, 0);
    float(*v)[4] = GetEffectConstantBlock(7);
    int32_t w, h;
    BitmapSize(-1, &w, &h);
    v[0][0] = 1.0f / float(w);
    v[0][1] = 1.0f / float(h);
    float m[16];
    GetInverseViewProjectionMatrix(m);
    // The 64 bytes run on from v[1] through v[4].
    std::memcpy(v[1], m, sizeof(m));
    // Must come before the distance below, which is measured from the position stored in v[5].
    GetEffectCameraPosition(v[5]);
    float aFocus[3];
    if (GetEffectFocusPoint(aFocus))
    {
        const float dx = aFocus[0] - v[5][0], dy = aFocus[1] - v[5][1], dz = aFocus[2] - v[5][2];
        // Straight-line distance from camera to focus point: an offset of (3, 4, 0) gives 5.
        // Without a focus point the component is 0.
        v[5][3] = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    else
        v[5][3] = 0.0f;
    v[6][0] = s_fFocusDistance;
    v[6][1] = s_fBlurFactor;
    SetVertexShaderConstants(0, v);
    SetPixelShaderConstants(0, v);
    return 1;
}

// Turns the 0 of missing shaders into -1 and passes other results through.
int DrawBlurZOverlay(SDrawCallbackContext* pContext)
{
    const int n = DrawBlurZ(pContext);
    return n == 0 ? -1 : n;
}

// Blurs vertically into the temporary bitmap, then horizontally into the destination. The source
// is fully read before the destination is written, so the two may be the same bitmap, as in the
// (A, B, A) call below; the temporary must differ from both.
void DrawBlurSeparable(int32_t nSource, int32_t nTemporary, int32_t nDestination)
{
    const bool bPushed = PushDeviceState();
    RenderItem item;
    ScreenItem(&item, nSource, nTemporary);
    RunOnce(&item, &DrawBlurVertical);
    ScreenItem(&item, nTemporary, nDestination);
    RunOnce(&item, &DrawBlurHorizontal);
    // Popped only if the push succeeded, to keep the state stack balanced.
    if (bPushed)
        PopDeviceState();
}

// Draws the deform layers into a buffer and uses it to compose the scene with a blurred copy of
// itself. With no deform commands it returns before changing any target, so the scene target stays
// as it was. The bloom bitmaps and the first two G-buffer bitmaps serve as working space, so their
// earlier contents are lost.
void DrawBlurContrastDeformPass()
{
    DrawList* pLists = DrawList::Get();
    if (!pLists || !pLists->HasCommands(e_DrawLayers, kDrawLayersDeform))
        return;
    SScreenFrameTargets* t = GetScreenFrameTargets();
    SBloomTargets* b = GetBloomTargets();
    // S keeps the original scene bitmap, because m_nSceneTarget is redirected further down while S
    // is still needed as the source.
    const int32_t S = t->m_nSceneTarget, A = b->m_anBloom[0], B = b->m_anBloom[1];
    // The callbacks are saved here and put back at the end. An early return added in between would
    // leave NoUpdate installed on both bitmaps.
    const BitmapUpdateCallback pfnA = BitmapGetUpdateCallback(A), pfnB = BitmapGetUpdateCallback(B);
    BitmapSetUpdateCallback(A, &NoUpdate);
    BitmapSetUpdateCallback(B, &NoUpdate);

    BindTarget(A, 0);
    BitmapBindDepthTarget(-1);
    SetDepthTarget(nullptr);
    ClearAllTargets(1, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    RenderItem item;
    // Copies the scene into A and blurs it there, with B as the temporary bitmap.
    ScreenItem(&item, S, A);
    RunOnce(&item, &DrawCopyReduce);
    DrawBlurSeparable(A, B, A);

    BindTarget(t->m_anGBuffer[1], 0);
    BitmapBindDepthTarget(t->m_nDepthTarget);
    // 0.49803922 is 127 / 255, so the first two channels start near mid-range rather than at zero
    // before the deform layers are blended over them.
    ClearAllTargets(1, 0.49803922f, 0.49803922f, 0.0f, 0.0f, 1.0f, 0);
    SetBlendState(GetBlendRow(e_BlendAlpha));
    // The two layers are flushed separately so that the late one lands on top of the whole first
    // one; a combined flush would sort their commands together.
    pLists->Flush(e_DrawLayers, DrawLayerBit(e_DrawLayerDeform), e_DrawOrderBackToFront);
    pLists->Flush(e_DrawLayers, DrawLayerBit(e_DrawLayerDeformLate), e_DrawOrderBackToFront);

    // Code that reads the scene target from here on gets the composed image. The composition reads
    // S and writes G-buffer 0, so it never samples the bitmap it is drawing to.
    t->m_nSceneTarget = t->m_anGBuffer[0];
    SetBlendState(GetBlendRow(e_BlendOpaque));
    ScreenItem(&item, S, t->m_anGBuffer[0]);
    const int32_t nDeform = t->m_anGBuffer[1];
    // Inputs 1 and 2 match the texture slots DrawBlurContrastDeform binds in its loop; input 0 was
    // set by ScreenItem.
    SetSemanticValue(GameSemantic(e_GameInputBitmap0 + 1), &item, &nDeform);
    SetSemanticValue(GameSemantic(e_GameInputBitmap0 + 2), &item, &A);
    RunOnce(&item, &DrawBlurContrastDeform);

    BitmapSetUpdateCallback(A, pfnA);
    BitmapSetUpdateCallback(B, pfnB);
}

SShaderSlotList BlurEffectsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsBlurH, &s_vsBlurV, &s_vsContrast, &s_vsBlurZ};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psBlurH, &s_psBlurV, &s_psContrast, &s_psBlurZ};
    return {s_apVertex, s_apPixel};
}
