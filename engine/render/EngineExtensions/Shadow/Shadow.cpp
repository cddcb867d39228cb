// Shadow caster: the depth of a sub-mesh into the shadow map, with alpha-tested and leaf variants.
#include <cstring>

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/mesh/MeshStream.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
CVertexShaderSlot s_vsShadow{EShaderFile::eShadow, "Shadow"};
CVertexShaderSlot s_vsShadowAlphatest{EShaderFile::eShadow, "ShadowAlphatest"};
CVertexShaderSlot s_vsShadowAlphatestNoSkin{EShaderFile::eShadow, "ShadowAlphatestNoSkin"};
CVertexShaderSlot s_vsShadowLeafAlphatest{EShaderFile::eShadow, "ShadowLeafAlphatest"};
CVertexShaderSlot s_vsShadowLeafAlphaTestNoSkin{EShaderFile::eShadow, "ShadowLeafAlphaTestNoSkin"};
CPixelShaderSlot s_psShadow{EShaderFile::eShadow, "Shadow"};
CPixelShaderSlot s_psShadowAlphatest{EShaderFile::eShadow, "ShadowAlphatest"};

constexpr int32_t kSecondColourElement = 12; // COLOR1
} // namespace

// Chooses a shader pair, fills its constants and sets the states for one sub-mesh, leaving the
// draw itself to the caller. Returns -1 when there is nothing to cast, 0 when the pair cannot be
// bound and 1 when ready.
int DrawShadowCaster(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetFirstCallItem(pContext);
    if (!pItem)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    // A sub-mesh drawn by the dithering effect casts through that effect's own caster. Its drawing is the one
    // its record took when the frame was submitted (the instance's own, else its material's): the instance's
    // table is the game thread's, which goes on changing it while this frame is drawn.
    const DrawCallback pfnDrawn = pContext->m_pfnDraw;
    // This comes before the cast-shadow test, so for these two callbacks the dithering caster's
    // own result is returned and the semantic is not read here.
    if (pfnDrawn && (pfnDrawn == GetLibraryEffect(e_EffectDithering) || pfnDrawn == &PerBoneAlphaDrawCallback))
        return GetLibraryEffect(e_EffectDitheringShadow)(pContext);
    if (EffectFloat(GameSemantic(e_GameCastShadow), pItem, nSub) == 0.0f)
        return -1;

    const float fAlphaMask = EffectFloat(EngineSemantic(e_EngineAlphaMask), pItem, nSub);
    // Used as the sub-mesh's bone count, whatever the function's name suggests: above 1 means
    // skinned, and it sizes the vertex block below.
    const int32_t nPalette = int32_t(MeshGetSubMeshIndexCount(pItem->m_nMesh, nSub));
    const bool bSkinned = nPalette > 1;
    const bool bDiffuse2 = IsSemanticSet(GameSemantic(e_GameDiffuseMap2), pItem, nSub);
    const bool bNormalBloom = bSkinned && IsSemanticSet(GameSemantic(e_GameNormalMap), pItem, nSub) &&
                              IsSemanticSet(GameSemantic(e_GameBloomMap), pItem, nSub);
    const int32_t nShadowType = int32_t(EffectFloat(GameSemantic(e_GameShadowType), pItem, nSub));
    SMeshVertexStream colour1;
    const bool bColour1 = MeshGetVertexStream(pItem->m_nMesh, nSub, 0, kSecondColourElement, &colour1) &&
                          colour1.m_nOffset >= 0;

    // The pair: the first row that holds.
    CVertexShaderSlot* pVs;
    CPixelShaderSlot* pPs;
    // bSamples decides both whether the diffuse texture is bound and whether the second bounds are
    // written; bLeaf moves the bones up by one register.
    bool bLeaf = false, bSamples = true;
    // Tested first, so a leaf sub-mesh keeps its alpha test even when it also has a second diffuse
    // map or an alpha mask of 0.
    if (bColour1 && nShadowType == 1)
    {
        pVs = bSkinned ? &s_vsShadowLeafAlphatest : &s_vsShadowLeafAlphaTestNoSkin;
        pPs = &s_psShadowAlphatest;
        bLeaf = true;
    }
    else if (bNormalBloom || bDiffuse2)
    {
        // These materials cast as solid: the alpha mask is ignored for the choice of shaders and
        // no texture is bound.
        pVs = &s_vsShadow;
        pPs = &s_psShadow;
        bSamples = false;
    }
    else if (!bSkinned)
    {
        // A rigid sub-mesh keeps this vertex shader with or without an alpha mask; only the pixel
        // shader and the sampling change.
        pVs = &s_vsShadowAlphatestNoSkin;
        pPs = fAlphaMask > 0.0f ? &s_psShadowAlphatest : &s_psShadow;
        bSamples = fAlphaMask > 0.0f;
    }
    else
    {
        // With a mask of 0.5 both shaders are the alpha-tested ones, with 0 both are plain.
        // bSamples stays true either way, so the texture and second bounds are supplied even to
        // the plain pair.
        pVs = fAlphaMask > 0.0f ? &s_vsShadowAlphatest : &s_vsShadow;
        pPs = fAlphaMask > 0.0f ? &s_psShadowAlphatest : &s_psShadow;
    }
    if (!BindShaderPair(*pVs, *pPs))
        return 0;
    SetDrawTag(0);

    if (bSamples)
    {
        // The semantic's value arrives as an untyped pointer, so its bytes are copied into the
        // handle; without a value the handle stays -1.
        int32_t nTexture = -1;
        if (const void* p = GetSemanticValue(GameSemantic(e_GameDiffuseMap), pItem, nSub))
            std::memcpy(&nTexture, p, sizeof(nTexture));
        BindTextureHandle(nTexture, 0);
        SetSampler(GetSamplerRow(e_SamplerWrap), 0);
    }

    // Registers 0-3 hold the view-projection, 4-5 the bounds and 6-7 the second bounds. Leaf
    // variants use 8 for their sway values, which pushes the first bone to 9.
    const int32_t nFirstBone = bLeaf ? 9 : 8;
    // Each bone takes three registers, so this is how many whole bones fit in the rest of the
    // block. A rigid non-leaf sub-mesh with one bone asks for 8 + 3 = 11 registers; a palette
    // above the limit is cut to it.
    const int32_t nMaxBones = (kEffectBlockRegisters - nFirstBone) / 3;
    float(*v)[4] = GetEffectConstantBlock(nFirstBone + 3 * (nPalette < nMaxBones ? nPalette : nMaxBones));
    GetEffectViewProjection(v[0]);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[4], v[5]);
    if (bSamples)
        MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[6], v[7]);
    if (bLeaf)
    {
        v[8][0] = GetEngineTime() * 60.0f;
        v[8][1] = EffectFloat(GameSemantic(e_GameGAmplitude), pItem, nSub);
        v[8][2] = EffectFloat(GameSemantic(e_GameGSpeed), pItem, nSub);
        v[8][3] = 0.8f;
    }
    WriteBoneRegisters(pItem, nSub, v + nFirstBone, nMaxBones);
    SetVertexShaderConstants(0, v);

    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    SetDepthStencilState(GetDepthStencilRow(e_DepthWrite), -1);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    float(*p)[4] = GetEffectConstantBlock(1);
    // Written for plain variants too, so register 0 holds this sub-mesh's mask whichever pixel
    // shader is bound.
    p[0][0] = fAlphaMask;
    SetPixelShaderConstants(0, p);
    return 1;
}

SShaderSlotList ShadowShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsShadow, &s_vsShadowAlphatest, &s_vsShadowAlphatestNoSkin,
        &s_vsShadowLeafAlphatest, &s_vsShadowLeafAlphaTestNoSkin};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psShadow, &s_psShadowAlphatest};
    return {s_apVertex, s_apPixel};
}
