// Plain coloured and textured primitives.
#include "engine/render/EngineExtensions/Debug/PositionColorShader.h"

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// "PositionColor" and "DebugDraw" share one pair of slots, the two textured effects another.
CVertexShaderSlot s_vsPositionColor{EShaderFile::ePositionColor, "PositionColor"};
CPixelShaderSlot s_psPositionColor{EShaderFile::ePositionColor, "PositionColor"};
CVertexShaderSlot s_vsPositionColorTex{EShaderFile::ePositionColor, "PositionColorTex"};
CPixelShaderSlot s_psPositionColorTex{EShaderFile::ePositionColor, "PositionColorTex"};
CPixelShaderSlot s_psPositionColorTexAdditive{EShaderFile::ePositionColor, "PositionColorTexAdditive"};

constexpr int32_t kDepthTestSemantic = 183;

// The context is tested before its pass, so a null context counts as a later call and makes the
// effects return -1. They dereference the context freely once this has passed.
bool FirstCall(const SDrawCallbackContext* pContext)
{
    return pContext && pContext->m_nPass == 0;
}

// The matrix goes in as one run of sixteen floats from v[0]; the count asked of the block and the
// count uploaded must stay equal.
void UploadViewProjection()
{
    float(*v)[4] = GetEffectConstantBlock(4);
    GetEffectViewProjection(v[0]);
    UploadVertexBlock(v, 4);
}

int32_t TransparencyType(const SDrawCallbackContext* pContext)
{
    // The value arrives as a float and is cut towards zero, so 2.0 and 2.9 both give type 2.
    return int32_t(EffectFloat(EngineSemantic(e_EngineTransparencyType), GetContextRenderItem(pContext),
                               pContext->m_nIndex));
}

void BindDiffuse(const SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    BindTextureHandle(EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, pContext->m_nIndex), 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
}
} // namespace

int DrawPositionColor(SDrawCallbackContext* pContext)
{
    if (!FirstCall(pContext))
        return -1;
    if (!BindShaderPair(s_vsPositionColor, s_psPositionColor))
        return 0;
    UploadViewProjection();
    return 1;
}

// Shares its shaders with DrawPositionColor but sets its own rasterizer, depth and blend states;
// DrawPositionColor sets none itself.
int DrawDebugDraw(SDrawCallbackContext* pContext)
{
    if (!FirstCall(pContext))
        return -1;
    if (!BindShaderPair(s_vsPositionColor, s_psPositionColor))
        return 0;
    const float fDepthTest =
        EffectFloat(GameSemantic(kDepthTestSemantic), GetContextRenderItem(pContext), pContext->m_nIndex);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    // The comparison is exact: 1.0 selects the depth-tested state, while 0.0, 0.5 or 2.0 all
    // select the one with depth off.
    SetDepthStencilState(GetDepthStencilRow(fDepthTest == 1.0f ? e_DepthWrite : e_DepthOff), -1);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    UploadViewProjection();
    return 1;
}

int DrawPositionColorTex(SDrawCallbackContext* pContext)
{
    if (!FirstCall(pContext))
        return -1;
    const int32_t nType = TransparencyType(pContext);
    const int32_t nBlend = BlendRowOfTransparencyType(nType, 6);
    // A type without a blend row ends the draw before any state has been changed.
    if (nBlend < 0)
        return 0;
    SetDepthStencilState(GetDepthStencilRow(e_DepthTest), -1);
    // Types 2 and 5 take the additive pixel shader; the other accepted types, 0, 1, 3, 4 and 6,
    // keep the plain one.
    const bool bAdditive = nType == 2 || nType == 5;
    if (!BindShaderPair(s_vsPositionColorTex, bAdditive ? s_psPositionColorTexAdditive : s_psPositionColorTex))
        return 0;
    SetBlendState(GetBlendRow(nBlend));
    // Type 0 replaces the depth state set above with the depth-writing one; types 1 to 6 keep the
    // earlier one.
    if (nType == 0)
        SetDepthStencilState(GetDepthStencilRow(e_DepthWrite), -1);
    BindDiffuse(pContext);
    UploadViewProjection();
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    return 1;
}

// Unlike DrawPositionColorTex, this uses the plain pixel shader whatever the transparency type and
// draws with depth off.
int DrawPositionColorTexQuads(SDrawCallbackContext* pContext)
{
    if (!FirstCall(pContext))
        return -1;
    if (!BindShaderPair(s_vsPositionColorTex, s_psPositionColorTex))
        return 0;
    BindDiffuse(pContext);
    const int32_t nBlend = BlendRowOfTransparencyType(TransparencyType(pContext), 2);
    // A type without a blend row does not stop the draw here: the blend state already on the
    // device stays in force.
    if (nBlend >= 0)
        SetBlendState(GetBlendRow(nBlend));
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    UploadViewProjection();
    return 1;
}

SShaderSlotList PositionColorShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsPositionColor, &s_vsPositionColorTex};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psPositionColor, &s_psPositionColorTex,
        &s_psPositionColorTexAdditive};
    return {s_apVertex, s_apPixel};
}
