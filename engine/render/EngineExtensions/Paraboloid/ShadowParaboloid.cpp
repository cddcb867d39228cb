/*
 * Draws the sub-meshes of shadow casters with the paraboloid shaders. The caster filter, the pass
 * and the cast-shadow value first decide whether a sub-mesh takes part; then its maps and bone
 * palette choose between an opaque and an alpha-tested shader pair. The constants and the fixed
 * device states follow the choice, and the caster variant passes the result on for the shadow
 * renderer.
 */
#include "engine/render/EngineExtensions/Paraboloid/ShadowParaboloid.h"

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
CVertexShaderSlot s_vsParaboloid{EShaderFile::eShadowParaboloid, "ShadowParaboloid"};
CPixelShaderSlot s_psParaboloid{EShaderFile::eShadowParaboloid, "ShadowParaboloid"};
CVertexShaderSlot s_vsParaboloidAlphatest{EShaderFile::eShadowParaboloid, "ShadowParaboloidAlphatest"};
CPixelShaderSlot s_psParaboloidAlphatest{EShaderFile::eShadowParaboloid, "ShadowParaboloidAlphatest"};

constexpr int32_t kShadowMapFar = 53;

// With a non-zero filter only casters of a shadow group draw; 0 lets every caster draw.
bool FilteredOut(const RenderRecord* pItem)
{
    if (GetShadowCasterFilter() == 0)
        return false;
    // While the filter is on, an item without an instance is dropped just like one whose shadow
    // group is 0.
    const CMorvaInstance* p = GetMorvaInstance(pItem->m_nInstanceId);
    return !p || p->m_nShadowGroup == 0;
}
} // namespace

// Returns -1 when the sub-mesh casts nothing here, 0 when the shaders could not be bound and 1
// when everything is set for the draw.
int DrawShadowParaboloid(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0 || FilteredOut(pItem))
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    if (EffectFloat(GameSemantic(e_GameCastShadow), pItem, nSub) == 0.0f)
        return -1;
    int32_t nPalette = 0;
    const int32_t nRegisters = BoneBlockRegisters(pItem, nSub, 8, &nPalette);
    // Opaque means a second diffuse map, or more than one palette entry together with both a
    // normal and a bloom map. With both maps but a palette of 1 and no second diffuse map, the
    // alpha-tested pair is taken, which also needs the diffuse texture.
    const bool bOpaque = (nPalette > 1 && IsSemanticSet(GameSemantic(e_GameNormalMap), pItem, nSub) &&
                          IsSemanticSet(GameSemantic(e_GameBloomMap), pItem, nSub)) ||
                         IsSemanticSet(GameSemantic(e_GameDiffuseMap2), pItem, nSub);
    if (bOpaque ? !BindShaderPair(s_vsParaboloid, s_psParaboloid)
                : !BindShaderPair(s_vsParaboloidAlphatest, s_psParaboloidAlphatest))
        return 0;
    SetDrawTag(0);
    if (!bOpaque)
    {
        BindTextureHandle(EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, nSub), 0);
        SetSampler(GetSamplerRow(e_SamplerWrap), 0);
    }
    float(*v)[4] = GetEffectConstantBlock(nRegisters);
    WriteViewProjection(v);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[4], v[5]);
    if (!bOpaque)
        MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[6], v[7]);
    // Written after the second bounds, which also go to register 7 and could otherwise overwrite
    // it.
    v[7][2] = EffectFloat(GameSemantic(kShadowMapFar), pItem, nSub);
    // Bones start at register 8 and take three registers each, hence the limit.
    WriteBoneRegisters(pItem, nSub, v + 8, (kEffectBlockRegisters - 8) / 3);
    UploadVertexBlock(v, nRegisters);
    float(*p)[4] = GetEffectConstantBlock(1);
    p[0][0] = EffectFloat(EngineSemantic(e_EngineAlphaMask), pItem, nSub);
    UploadPixelBlock(p, 1);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    SetDepthStencilState(GetDepthStencilRow(e_DepthWrite), -1);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

int DrawShadowParaboloidCaster(SDrawCallbackContext* pContext)
{
    const int n = DrawShadowParaboloid(pContext);
    return n == 0 ? -1 : n;
}

SShaderSlotList ShadowParaboloidShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsParaboloid, &s_vsParaboloidAlphatest};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psParaboloid, &s_psParaboloidAlphatest};
    return {s_apVertex, s_apPixel};
}
