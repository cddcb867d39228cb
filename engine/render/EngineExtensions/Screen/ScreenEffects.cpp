// Fog, deferred composition, copies, bloom merge and the video overlay.
#include "engine/render/EngineExtensions/Screen/ScreenEffects.h"

#include <cstring>

#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// The registrations of the effect files these effects come from, each in its file's place and order. The
// pixel shader "Fog" and the bloom fog selection shaders are loaded with the others; no effect binds them.
CVertexShaderSlot s_vsVideo{EShaderFile::eVideoAlpha, "VideoAlpha"};
CPixelShaderSlot s_psVideo{EShaderFile::eVideoAlpha, "VideoAlpha"};
CVertexShaderSlot s_vsFog{EShaderFile::eFogShader, "Fog"};
CPixelShaderSlot s_psFog{EShaderFile::eFogShader, "Fog"};
// DrawFog pairs this pixel shader with s_vsFog.
CPixelShaderSlot s_psFogClassic{EShaderFile::eFogShader, "FogClassic"};
CVertexShaderSlot s_vsBloomMerge{EShaderFile::eNVBloom, "BloomMerge"};
CVertexShaderSlot s_vsKeepAlpha{EShaderFile::eNVBloom, "CopyKeepAlpha"};
CVertexShaderSlot s_vsBloomFogSelect{EShaderFile::eNVBloom, "BloomFogSelectShader"};
CPixelShaderSlot s_psBloomMerge{EShaderFile::eNVBloom, "BloomMerge"};
CPixelShaderSlot s_psKeepAlpha{EShaderFile::eNVBloom, "CopyKeepAlpha"};
CPixelShaderSlot s_psBloomFogSelect{EShaderFile::eNVBloom, "BloomFogSelectShader"};
// DrawBloomFogSelect takes this one while the fog colour's alpha is non-zero and
// s_psBloomFogSelect otherwise; both run behind s_vsBloomFogSelect.
CPixelShaderSlot s_psBloomFogSelectGrad{EShaderFile::eNVBloom, "BloomFogSelectGradShader"};
CVertexShaderSlot s_vsDeferred{EShaderFile::eDeferredShader, "DeferredShader"};
CPixelShaderSlot s_psDeferred{EShaderFile::eDeferredShader, "DeferredShader"};
CVertexShaderSlot s_vsCopy{EShaderFile::eCopyShader, "CopyShader"};
CVertexShaderSlot s_vsCopyReduce{EShaderFile::eCopyShader, "CopyReduce"};
CPixelShaderSlot s_psCopy{EShaderFile::eCopyShader, "CopyShader"};
CPixelShaderSlot s_psCopyReduce{EShaderFile::eCopyShader, "CopyReduce"};

SScreenFrameTargets s_Targets; // written by the frame passes, read by the drawing thread

using namespace ScreenEffect;

// Input n lands on texture stage n and the sampler row goes to the same stage, so a shader's stage
// index equals the input index. nSampler picks the row, not the stage.
void BindInput(const RenderRecord* pItem, int n, int nSampler)
{
    BitmapBindTexture(Input(pItem, n), n);
    SetSampler(GetSamplerRow(nSampler), n);
}

// (1 / input width, 1 / input height, a, b).
void InputTexel(const RenderRecord* pItem, float a, float b, float* pOut4)
{
    // The size comes from input 0 whichever stages the effect fills, and is at least 1 x 1, so a
    // 1280 x 720 input gives (0.00078, 0.00139, a, b).
    int32_t w, h;
    BitmapSize(Input(pItem, 0), &w, &h);
    pOut4[0] = 1.0f / float(w);
    pOut4[1] = 1.0f / float(h);
    pOut4[2] = a;
    pOut4[3] = b;
}

// Yields -1 when the item has no diffuse map. The value is a texture handle, not a bitmap index,
// so callers bind it with BindTextureHandle instead of BitmapBindTexture.
int32_t DiffuseMapHandle(const RenderRecord* pItem)
{
    return IntSemantic(pItem, GameSemantic(e_GameDiffuseMap));
}
} // namespace

// Hands out the one static instance, so a value written through the pointer is what the next
// effect set-up reads.
SScreenFrameTargets* GetScreenFrameTargets()
{
    return &s_Targets;
}

// Only sets up shaders, constants, target and states; the caller draws the quad afterwards. 1
// means ready to draw, 0 that the shader pair did not bind, and -1 that there is no context or the
// pass is not the first.
int DrawFog(SDrawCallbackContext* pContext)
{
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!BindShaderPair(s_vsFog, s_psFogClassic))
        return 0;
    BitmapBindTexture(Input(pItem, 0), 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 1);
    int32_t w, h;
    BitmapSize(Input(pItem, 0), &w, &h);
    float(*v)[4] = GetEffectConstantBlock(1);
    // Half a texel of the input: 0.5 / 1280 = 0.00039 for a 1280 wide one.
    v[0][0] = 0.5f / float(w);
    v[0][1] = 0.5f / float(h);
    SetVertexShaderConstants(0, v);
    const SDistanceFog fog = EffectWorld()->GetDistanceFog();
    // Seven registers: 0-3 the inverse view-projection matrix (16 floats), 4 the camera position
    // with the fog's length in w, 5 the fog colour, 6 the start distance in x. The pixel shader
    // relies on this layout.
    float(*p)[4] = GetEffectConstantBlock(7);
    float m[16];
    GetInverseViewProjectionMatrix(m);
    std::memcpy(p, m, sizeof(m));
    GetEffectCameraPosition(p[4]);
    // Written after the camera position, so w holds the fog's length whatever that call leaves
    // there. A fog from 100 to 600 gives 500 here and 100 in p[6][0].
    p[4][3] = fog.m_fEnd - fog.m_fStart;
    // Scales 0-255 to 0-1, alpha included: 128 becomes about 0.502.
    for (int i = 0; i < 4; ++i)
        p[5][i] = float(fog.m_aColour[i]) / 255.0f;
    p[6][0] = fog.m_fStart;
    SetPixelShaderConstants(0, p);
    BindTarget(Output(pItem), 0);
    // Alpha blending lays the fog over what the target already holds, so the scene must have been
    // drawn into it before.
    SetBlendState(GetBlendRow(e_BlendAlpha));
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    return 1;
}

int DrawDeferredShader(SDrawCallbackContext* pContext)
{
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!BindShaderPair(s_vsDeferred, s_psDeferred))
        return 0;
    // The composition reads four bitmaps at once, inputs 0-3 on stages 0-3, so the item needs all
    // of semantics 41-44.
    for (int i = 0; i < 4; ++i)
        BindInput(pItem, i, 2);
    float(*v)[4] = GetEffectConstantBlock(1);
    InputTexel(pItem, 0.0f, 0.0f, v[0]);
    SetVertexShaderConstants(0, v);
    float(*p)[4] = GetEffectConstantBlock(1);
    // Luminosity and contrast are percentages, so the default 100 becomes 1.0. Saturation is
    // already a factor and goes up unscaled.
    p[0][0] = s_Targets.m_fLuminosity * 0.01f;
    p[0][1] = s_Targets.m_fContrast * 0.01f;
    p[0][2] = s_Targets.m_fSaturation;
    p[0][3] = GetEffectEnvironment().m_fLowHealthAmount;
    SetPixelShaderConstants(0, p);
    BindTarget(Output(pItem), 0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    // Comes after BindTarget, which has set the viewport to the whole output. Without views that
    // viewport stays.
    if (CKelvarRasterizer* pViews = s_Targets.m_pViews)
        pViews->SelectView(0);
    return 1;
}

namespace
{
// A copy of the item's first input into its output through the given shader pair; the constant block (of
// nRegisters registers) opens with the input's texel register, the rest is left to the shaders.
int DrawCopyWith(SDrawCallbackContext* pContext, CVertexShaderSlot& vs, CPixelShaderSlot& ps, int nRegisters)
{
    // Shared body of DrawCopy and DrawCopyReduce, which differ only in their shader pair and
    // register count. It sets no blend, depth or rasterizer state, so the caller has to have those
    // ready.
    if (!pContext || pContext->m_nPass != 0)
        return -1;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!BindShaderPair(vs, ps))
        return 0;
    BindInput(pItem, 0, 2);
    float(*v)[4] = GetEffectConstantBlock(nRegisters);
    // Copying a 640 x 360 input to a 1280 x 720 back buffer gives (1/640, 1/360, 1/1280, 1/720);
    // for another output, z and w repeat the input's values. Both shader stages get the same
    // block.
    TexelRegister(Input(pItem, 0), Output(pItem), v[0]);
    SetVertexShaderConstants(0, v);
    SetPixelShaderConstants(0, v);
    BindTarget(Output(pItem), 0);
    return 1;
}
} // namespace

int DrawCopy(SDrawCallbackContext* pContext)
{
    return DrawCopyWith(pContext, s_vsCopy, s_psCopy, 1);
}

int DrawCopyReduce(SDrawCallbackContext* pContext)
{
    return DrawCopyWith(pContext, s_vsCopyReduce, s_psCopyReduce, 8);
}

int DrawCopyKeepAlpha(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    // Tests the item, not the pass index, so -1 here means that there is nothing to draw from.
    if (!pItem)
        return -1;
    if (!BindShaderPair(s_vsKeepAlpha, s_psKeepAlpha))
        return 0;
    BindInput(pItem, 0, 2);
    float(*v)[4] = GetEffectConstantBlock(1);
    InputTexel(pItem, 0.5f, 0.5f, v[0]);
    SetVertexShaderConstants(0, v);
    BindTarget(Output(pItem), 0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

int DrawBloomMerge(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    if (!BindShaderPair(s_vsBloomMerge, s_psBloomMerge))
        return 0;
    BindInput(pItem, 0, 2);
    // The second source arrives as a texture handle in the diffuse map semantic, while the first
    // is a bitmap index in input 0; hence the two ways of binding.
    BindTextureHandle(DiffuseMapHandle(pItem), 1);
    // Clamping keeps lookups at the border from picking up the opposite edge of the blurred image.
    SetSampler(GetSamplerRow(e_SamplerClamp), 1);
    float(*v)[4] = GetEffectConstantBlock(1);
    InputTexel(pItem, 0.5f, 0.5f, v[0]);
    SetVertexShaderConstants(0, v);
    float(*p)[4] = GetEffectConstantBlock(1);
    p[0][0] = 1.0f;
    SetPixelShaderConstants(0, p);
    BindTarget(Output(pItem), 0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

// Binds no render target, so the video goes into whichever one is current.
int DrawVideoAlpha(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    if (!BindShaderPair(s_vsVideo, s_psVideo))
        return 0;
    BindTextureHandle(DiffuseMapHandle(pItem), 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
    // The semantic is a float and is truncated, so 1.9 counts as 1. An item without it falls back
    // to 0 and draws opaque; a value outside 0-2 keeps the blend state already bound.
    switch (int32_t(FloatSemantic(pItem, EngineSemantic(e_EngineTransparencyType))))
    {
    case 0: SetBlendState(GetBlendRow(e_BlendOpaque)); break;
    case 1: SetBlendState(GetBlendRow(e_BlendAlpha)); break;
    case 2: SetBlendState(GetBlendRow(e_BlendAddColour)); break;
    default: break;
    }
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    // The pass is judged last, so the states above are set for a later pass too, even though it
    // answers -1.
    return pContext->m_nPass == 0 ? 1 : -1;
}

int DrawVideoOverlay(SDrawCallbackContext* pContext)
{
    const int n = DrawVideoAlpha(pContext);
    return n == 0 ? -1 : n;
}

int DrawBloomFogSelect(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    // Under the distance fog the glow fades towards the top of the screen, where the fog lies.
    const bool bGradient = EffectWorld()->GetDistanceFog().m_aColour[3] != 0;
    // Only the pixel shader depends on the fog; the vertex shader and its constants are the same
    // for both variants.
    if (!BindShaderPair(s_vsBloomFogSelect, bGradient ? s_psBloomFogSelectGrad : s_psBloomFogSelect))
        return 0;
    BindInput(pItem, 0, 2);
    float(*v)[4] = GetEffectConstantBlock(1);
    InputTexel(pItem, 0.5f, 0.5f, v[0]);
    SetVertexShaderConstants(0, v);
    BindTarget(Output(pItem), 0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

void DrawFogPass()
{
    const SDistanceFog fog = EffectWorld()->GetDistanceFog();
    // A fog colour with alpha 0 means no fog, the same test DrawBloomFogSelect uses for its
    // gradient. An alpha of 1 already runs the pass.
    if (fog.m_aColour[3] == 0)
        return;
    RenderItem item;
    RenderItem::InitTemporary(&item);
    // The fog reads the depth target and blends into the scene target. Both semantics have to be
    // on the item before the chain runs, because DrawFog looks them up there.
    const int32_t nDepth = s_Targets.m_nDepthTarget, nScene = s_Targets.m_nSceneTarget;
    SetSemanticValue(GameSemantic(e_GameInputBitmap0), &item, &nDepth);
    SetSemanticValue(GameSemantic(e_GameOutputBitmap), &item, &nScene);
    // Pass index 0, since DrawFog turns down any other.
    SDrawCallbackContext ctx{static_cast<RenderRecord*>(&item), 0, 0, &DrawFog};
    const DrawCallback aChain[] = {&DrawFog, &DrawDefaultShader, &DrawZPass, &DrawShadowCaster};
    // The count must match the entries of aChain.
    RunEffectChain(&ctx, aChain, 4);
    // The chain only prepares the state, so the quad has to follow it.
    DrawFullScreenQuad(true);
}

// The slots are local to this file, and this list is how other code reaches them. A slot added
// above needs an entry here as well, in its place in the order.
SShaderSlotList ScreenEffectsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsVideo, &s_vsFog, &s_vsBloomMerge, &s_vsKeepAlpha,
        &s_vsBloomFogSelect, &s_vsDeferred, &s_vsCopy, &s_vsCopyReduce};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psVideo, &s_psFog, &s_psFogClassic, &s_psBloomMerge,
        &s_psKeepAlpha, &s_psBloomFogSelect, &s_psBloomFogSelectGrad, &s_psDeferred, &s_psCopy, &s_psCopyReduce};
    // The arrays are static, so their storage outlives the call that returns the list.
    return {s_apVertex, s_apPixel};
}
