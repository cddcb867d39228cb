// Projected decals and soft particles: both rebuild the scene position behind each pixel from its depth.
#include <cstring>

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/EngineExtensions/VolumeFog/DepthAwareEffects.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// The decal file's pixel shader "Decal" is loaded with the others; the decal effect draws with "DecalGeneric".
CVertexShaderSlot s_vsDecal{EShaderFile::eDecal, "Decal"};
CPixelShaderSlot s_psDecalPlain{EShaderFile::eDecal, "Decal"};
CPixelShaderSlot s_psDecal{EShaderFile::eDecal, "DecalGeneric"};
CVertexShaderSlot s_vsZFade{EShaderFile::ePositionColorTexZFade, "PositionColorTexZFade"};
CPixelShaderSlot s_psZFadeAlpha{EShaderFile::ePositionColorTexZFade, "PositionColorTexZFadeAlpha"};
CPixelShaderSlot s_psZFadeAdditive{EShaderFile::ePositionColorTexZFade, "PositionColorTexZFadeAdditive"};

constexpr int32_t kDecalSize = 147, kDecalBox = 148, kZFadeDist = 149, kStencilFlag = 211;

void UploadViewProjection()
{
    float(*v)[4] = GetEffectConstantBlock(4);
    WriteViewProjection(v);
    UploadVertexBlock(v, 4);
}
} // namespace

int DrawDecal(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    if (!BindShaderPair(s_vsDecal, s_psDecal))
        return 0;
    const int32_t nSub = pContext->m_nIndex;
    BitmapBindTexture(EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, nSub), 0);
    SetSampler(GetSamplerRow(e_SamplerClamp), 0);
    BitmapBindTexture(GetSceneDepthBitmap(), 1);
    SetSampler(GetSamplerRow(e_SamplerClamp), 1);
    const int32_t nBlend =
        BlendRowOfTransparencyType(int32_t(EffectFloat(EngineSemantic(e_EngineTransparencyType), pItem, nSub)), 2);
    // The limit of 2 is narrower than the 6 used by DrawPositionColorTexZFade, and a type with no
    // row keeps the blend state already set instead of ending the draw.
    if (nBlend >= 0)
        SetBlendState(GetBlendRow(nBlend));
    SetDrawTag(1);
    SetBlendFactor(0, 0, 0, 0);
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectUnmarked2), 2);
    UploadViewProjection();

    // Pixel registers: 0-3 the inverse view-projection, 4 the decal size, 5 the screen values, 6-8
    // the box and 9 a closing row.
    float(*p)[4] = GetEffectConstantBlock(10);
    WriteInverseViewProjection(p);
    EffectFloat4(GameSemantic(kDecalSize), pItem, nSub, p[4]);
    // The fourth size component is widened by 1.3 and then stored squared: 2.0 becomes 2.6, and
    // the shader receives 6.76.
    const float fSize = p[4][3] * 1.3f;
    p[4][3] = fSize * fSize;
    WriteScreenRegister(100.0f, p[5]);
    // The decal box: twelve floats when the semantic holds a matrix; a smaller value leaves the box zero.
    const int32_t nBox = GameSemantic(kDecalBox);
    // The type is checked before the copy because twelve floats would run past the end of a
    // shorter value such as a single float4.
    const int32_t nType = GetSemanticType(nBox);
    if (nType == e_SemanticMatrix34 || nType == e_SemanticMatrix44)
        if (const void* pBox = GetSemanticValue(nBox, pItem, nSub))
            std::memcpy(p[6], pBox, 12 * sizeof(float));
    // The copy fills registers 6 to 8 only; this completes them to four rows, the last being 0, 0,
    // 0, 1, and is set even when no box was copied.
    p[9][3] = 1.0f;
    UploadPixelBlock(p, 10);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    return 1;
}

// The transparency type is read first, and one without a blend row ends the draw before any state
// is touched. The type then picks the pixel shader, the blend row and the depth state.
int DrawPositionColorTexZFade(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const int32_t nType = int32_t(EffectFloat(EngineSemantic(e_EngineTransparencyType), pItem, nSub));
    const int32_t nBlend = BlendRowOfTransparencyType(nType, 6);
    if (nBlend < 0)
        return 0;
    // Type 3 counts as additive here, whereas DrawPositionColorTex draws it with its plain shader.
    const bool bAdditive = nType == 2 || nType == 3 || nType == 5;
    if (!BindShaderPair(s_vsZFade, bAdditive ? s_psZFadeAdditive : s_psZFadeAlpha))
        return 0;
    SetBlendState(GetBlendRow(nBlend));
    // Type 0 writes depth, types 1 and 2 choose between two states by the stencil flag, and types
    // 3 to 6 draw with the depth state already on the device.
    if (nType == 0)
        SetDepthStencilState(GetDepthStencilRow(e_DepthWrite), -1);
    else if (nType <= 2)
    {
        // The flag must be exactly 1.0 to select the preset, which is passed with 64 where the
        // plain states pass -1.
        if (EffectFloat(GameSemantic(kStencilFlag), pItem, nSub) == 1.0f)
            SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectUnmarked64), 64);
        else
            SetDepthStencilState(GetDepthStencilRow(e_DepthTest), -1);
    }
    BindTextureHandle(EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, nSub), 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
    BitmapBindTexture(GetSceneDepthBitmap(), 1);
    // Depth is clamped so that a lookup at the screen edge does not wrap round to the opposite
    // side, while the diffuse map in slot 0 may repeat.
    SetSampler(GetSamplerRow(e_SamplerClamp), 1);
    UploadViewProjection();
    float(*p)[4] = GetEffectConstantBlock(5);
    WriteInverseViewProjection(p);
    p[4][0] = EffectFloat(GameSemantic(kZFadeDist), pItem, nSub);
    UploadPixelBlock(p, 5);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    return 1;
}

SShaderSlotList DepthDecalsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsDecal, &s_vsZFade};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psDecalPlain, &s_psDecal, &s_psZFadeAlpha, &s_psZFadeAdditive};
    return {s_apVertex, s_apPixel};
}
