// Lit material effects.
//
// [SECTION] shader slots and variant choice
// [SECTION] shared blocks
// [SECTION] effects
#include "engine/render/EngineExtensions/Rookfield/LitMaterials.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/material/MaterialSemantics.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// ---------------------------------------------------------------------------------------------------
// [SECTION] shader slots and variant choice
// ---------------------------------------------------------------------------------------------------
// Each slot in its effect file's place (ShaderRegistry.h), in the file's order.
#define LIT_VS(file, name) CVertexShaderSlot s_vs_##name{EShaderFile::file, #name}
#define LIT_PS(file, name) CPixelShaderSlot s_ps_##name{EShaderFile::file, #name}
// Each line makes a slot object and gives it the same spelling as its shader name:
// LIT_VS(eDiffuse, Diffuse) defines s_vs_Diffuse with the string "Diffuse". The prefixes let a
// vertex and a pixel shader share a name.
LIT_VS(eDithering, DitheringSkinNormalSpec);
LIT_VS(eDithering, DitheringShadow);
LIT_PS(eDithering, DitheringSkinNormalSpec);
LIT_PS(eDithering, DitheringShadow);
LIT_VS(eDiffuse, Diffuse);
LIT_VS(eDiffuse, DiffuseNormalSpec);
LIT_VS(eDiffuse, DiffuseScrollNormalSpec);
LIT_VS(eDiffuse, DiffuseSkin);
LIT_VS(eDiffuse, DiffuseSkinNormalSpec);
LIT_PS(eDiffuse, Diffuse);
LIT_PS(eDiffuse, Diffuse_Transparency);
LIT_PS(eDiffuse, Diffuse_Shadow);
LIT_PS(eDiffuse, DiffuseNormalSpec);
LIT_PS(eDiffuse, DiffuseNormalSpecHole);
LIT_PS(eDiffuse, DiffuseNormalSpecHole4);
LIT_PS(eDiffuse, DiffuseNormalSpec_Mask);
LIT_PS(eDiffuse, DiffuseNormalSpecBloom);
LIT_PS(eDiffuse, DiffuseNormalSpec_Mask_Hole);
LIT_PS(eDiffuse, DiffuseNormalSpec_Mask_Hole4);
LIT_PS(eDiffuse, DiffuseSkin);
LIT_PS(eDiffuse, DiffuseSkinNormalSpec);
LIT_PS(eDiffuse, DiffuseSkinNormalSpec_Hole);
LIT_PS(eDiffuse, DiffuseSkinNormalSpec_Hole4);
LIT_PS(eDiffuse, DiffuseSkinNormalSpecBloom);
LIT_PS(eDiffuse, DiffuseNormalSpecBloom_Hole);
LIT_PS(eDiffuse, DiffuseNormalSpecBloom_Hole4);
LIT_VS(eOstrelLight, OstrelLight);
LIT_PS(eOstrelLight, OstrelLight);
LIT_PS(eRainSkinDiffuse, RainSkinDiffuseNormalSpec);
LIT_PS(eRainSkinDiffuse, RainSkinDiffuseNormalSpec_Hole);
LIT_PS(eRainSkinDiffuse, RainSkinDiffuseNormalSpec_Hole4);
LIT_VS(eBlack, Black);
LIT_PS(eBlack, Black);
#undef LIT_VS
#undef LIT_PS
// The rain variant's vertex shader in a slot of its own.
CVertexShaderSlot s_vsRainSkin{EShaderFile::eRainSkinDiffuse, "DiffuseSkinNormalSpec"};

// The slots that ChooseDiffusePair can name. A name it returns has to stand in these two tables,
// or the diffuse effect returns 0. The rain vertex slot must stay out: its string equals that of
// s_vs_DiffuseSkinNormalSpec, and the search goes by string.
CVertexShaderSlot* const s_apVertex[] = {&s_vs_DiffuseSkin, &s_vs_DiffuseNormalSpec, &s_vs_DiffuseSkinNormalSpec,
                                         &s_vs_DiffuseScrollNormalSpec, &s_vs_Diffuse};
CPixelShaderSlot* const s_apPixel[] = {
    &s_ps_DiffuseSkin, &s_ps_DiffuseNormalSpec_Mask, &s_ps_DiffuseNormalSpec_Mask_Hole,
    &s_ps_DiffuseNormalSpec_Mask_Hole4, &s_ps_DiffuseNormalSpec, &s_ps_DiffuseNormalSpecHole,
    &s_ps_DiffuseNormalSpecHole4, &s_ps_DiffuseSkinNormalSpec, &s_ps_DiffuseSkinNormalSpec_Hole,
    &s_ps_DiffuseSkinNormalSpec_Hole4, &s_ps_DiffuseNormalSpecBloom, &s_ps_DiffuseNormalSpecBloom_Hole,
    &s_ps_DiffuseNormalSpecBloom_Hole4, &s_ps_DiffuseSkinNormalSpecBloom, &s_ps_Diffuse, &s_ps_Diffuse_Transparency,
    &s_ps_Diffuse_Shadow};

template <class Slot, size_t N>
Slot* FindSlot(Slot* const (&a)[N], const char* szName)
{
    // Compares the text and not the pointer, as the wanted name comes from literals elsewhere. The
    // first match wins.
    for (Slot* p : a)
        if (std::strcmp(p->m_szName, szName) == 0)
            return p;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] shared blocks
// ---------------------------------------------------------------------------------------------------
// Game semantic offsets read here.
enum : int32_t
{
    o_MaterialDiffuse = 1, o_MaterialSpecular = 2, o_SpecularAlpha = 3, o_Shininess = 7, o_BloomLimit = 8,
    o_BloomIntensity = 9, o_AlphaDistance = 10, o_BumpHeight = 11, o_CastShadow = 13, o_SelfIllumination = 15,
    o_CastShadowOnly = 16, o_DiffuseMap = 18, o_BloomMap = 24, o_NormalMap = 25, o_OstrelPercent = 126,
    o_OstrelColour = 127, o_OstrelBloom = 128, o_GUSpeed = 132, o_GVSpeed = 133, o_BlackColour = 146,
    o_Accent = 150, o_MaterialLevels = 168, o_BoneLevels = 169, o_LodBiasXOne = 179, o_HoleTest = 184,
};

const void* Value(int32_t nId, const RenderRecord* pItem, int32_t nSub)
{
    return GetSemanticValue(nId, pItem, nSub);
}
// An absent value reads as 0, so callers can test against 0 without asking whether it is set.
float GameFloat(int32_t nOffset, const RenderRecord* pItem, int32_t nSub)
{
    float f = 0.0f;
    if (const void* p = Value(GameSemantic(nOffset), pItem, nSub))
        std::memcpy(&f, p, sizeof(f));
    return f;
}
// An absent value clears all n floats, so pOut is defined either way. A value that is present must
// hold at least n floats, since that many are copied.
void GameFloats(int32_t nOffset, const RenderRecord* pItem, int32_t nSub, float* pOut, int n)
{
    if (const void* p = Value(GameSemantic(nOffset), pItem, nSub))
        std::memcpy(pOut, p, size_t(n) * sizeof(float));
    else
        std::memset(pOut, 0, size_t(n) * sizeof(float));
}
// Absent gives -1 and not 0, because 0 is a usable texture handle (the default texture).
int32_t GameInt(int32_t nOffset, const RenderRecord* pItem, int32_t nSub)
{
    int32_t n = -1;
    if (const void* p = Value(GameSemantic(nOffset), pItem, nSub))
        std::memcpy(&n, p, sizeof(n));
    return n;
}
float EngineFloat(int32_t nOffset, const RenderRecord* pItem, int32_t nSub)
{
    float f = 0.0f;
    if (const void* p = Value(EngineSemantic(nOffset), pItem, nSub))
        std::memcpy(&f, p, sizeof(f));
    return f;
}
// The material's stencil reference (engine semantic 9; 0 when absent).
int32_t StencilReference(const RenderRecord* pItem, int32_t nSub)
{
    return int32_t(EngineFloat(9, pItem, nSub));
}
// The index list of a sub-mesh serves as its bone palette, so its length is the number of bones;
// DitherLevels reads the entries themselves.
int32_t Palette(const RenderRecord* pItem, int32_t nSub)
{
    return int32_t(MeshGetSubMeshIndexCount(pItem->m_nMesh, nSub));
}

// Collects the features by which the shader pair, the texture slots and the presets are chosen. A
// palette of one entry does not count as skinned.
int32_t Flags(const RenderRecord* pItem, int32_t nSub)
{
    int32_t n = 0;
    if (Palette(pItem, nSub) > 1)
        n |= e_LitSkinned;
    if (IsSemanticSet(GameSemantic(o_NormalMap), pItem, nSub))
        n |= e_LitNormalMap;
    if (IsSemanticSet(GameSemantic(o_BloomMap), pItem, nSub))
        n |= e_LitBloomMap;
    // Speed above 0 on one axis is enough; a negative speed alone does not make the sub-mesh
    // scroll.
    if (GameFloat(o_GUSpeed, pItem, nSub) > 0.0f || GameFloat(o_GVSpeed, pItem, nSub) > 0.0f)
        n |= e_LitScrolling;
    return n;
}

// The override of the instance's sub-mesh, else "DIFFUSEMAP"; -1 stays -1 (callers decide).
int32_t DiffuseTexture(const RenderRecord* pItem, int32_t nSub)
{
    return GetOverriddenDiffuse(pItem->m_nInstanceId, nSub, GameInt(o_DiffuseMap, pItem, nSub));
}

// "CAMERA_HOLE_TEST": for a skinned sub-mesh the item's own value, else the mesh's, else 0.
float HoleTest(const RenderRecord* pItem, int32_t nSub, bool bSkinned)
{
    const int32_t nId = GameSemantic(o_HoleTest);
    if (!bSkinned)
        return GameFloat(o_HoleTest, pItem, nSub);
    float f = 0.0f;
    const void* p = FindSemanticInList(pItem->m_pSemantics, nId);
    if (!p)
        p = GetMeshSemanticValue(nId, pItem->m_nMesh);
    if (p)
        std::memcpy(&f, p, sizeof(f));
    return f;
}

// Fills registers 0 to 9, and 10 when scrolling: view projection in 0 to 3, tint, second colour,
// then two pairs of bounds. The caller provides the block and uploads it.
void MaterialVertexBlock(const RenderRecord* pItem, int32_t nSub, float (*v)[4], bool bScrolling)
{
    GetEffectViewProjection(v[0]);
    const CMorvaInstance* pInstance = GetMorvaInstance(pItem->m_nInstanceId);
    static const float s_vWhite[4] = {1, 1, 1, 1}, s_vNone[4] = {0, 0, 0, 0};
    // An item without an instance draws with a white tint and a zero second colour.
    std::memcpy(v[4], pInstance ? pInstance->m_vTint : s_vWhite, sizeof(v[4]));
    std::memcpy(v[5], pInstance ? pInstance->m_vSecondColour : s_vNone, sizeof(v[5]));
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[6], v[7]);
    MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[8], v[9]);
    // Register 10 is touched only here. SkinnedVertexBlock passes false, which is why its bones
    // may start at register 10.
    if (bScrolling)
    {
        v[10][0] = GameFloat(o_GUSpeed, pItem, nSub);
        v[10][1] = GameFloat(o_GVSpeed, pItem, nSub);
        v[10][2] = GetEngineTime();
    }
}

// Registers 0, 2, 3 (accent colour), 5, 20, 21, 22 (accent parameters) of the diffuse and dithering effects.
void MaterialPixelBlock(const RenderRecord* pItem, int32_t nSub, float (*p)[4], bool bAlphaMask)
{
    GetEffectCameraPosition(p[0]);
    p[0][3] = 1.0f;
    GameFloats(o_MaterialDiffuse, pItem, nSub, p[2], 4);
    p[3][0] = 208.0f / 255.0f;
    p[3][1] = 141.0f / 255.0f;
    p[3][2] = 32.0f / 255.0f;
    // The presence of the accent semantic in the item's own list switches the accent on; its value
    // is not read.
    p[3][3] = FindSemanticInList(pItem->m_pSemantics, GameSemantic(o_Accent)) ? 1.0f : 0.0f;
    p[5][0] = GameFloat(o_Shininess, pItem, nSub);
    p[5][1] = GameFloat(o_BumpHeight, pItem, nSub);
    p[5][2] = GameFloat(o_SpecularAlpha, pItem, nSub);
    p[5][3] = GameFloat(o_SelfIllumination, pItem, nSub);
    p[20][0] = GameFloat(o_BloomLimit, pItem, nSub);
    // The dithering effect passes false and leaves this component unwritten.
    if (bAlphaMask)
        p[20][1] = EngineFloat(e_EngineAlphaMask, pItem, nSub);
    p[21][0] = GameFloat(o_BloomIntensity, pItem, nSub);
    p[21][3] = GameFloat(o_AlphaDistance, pItem, nSub);
    p[22][0] = 0.7f;
    p[22][1] = 40.0f / 255.0f;
    p[22][2] = 2.2f;
}

// Presets of step 6 of the diffuse effect (shared by the dithering effect).
void DiffusePresets(const RenderRecord* pItem, int32_t nSub, int32_t nFlags)
{
    const int32_t nType = int32_t(EngineFloat(e_EngineTransparencyType, pItem, nSub));
    // Skinned or bloom-mapped sub-meshes are opaque whatever their transparency type: type 1
    // blends on a plain sub-mesh but not on a skinned one. Types other than 0, 1, 5 and 6 on a
    // plain sub-mesh leave the draw tag and blend state as they were.
    if ((nFlags & (e_LitSkinned | e_LitBloomMap)) || nType == 0 || nType == 5)
    {
        SetDrawTag(0);
        SetBlendState(GetBlendRow(e_BlendOpaque));
    }
    else if (nType == 1 || nType == 6)
    {
        // The bloom intensity doubles as the blend factor in all four channels.
        const float v = GameFloat(o_BloomIntensity, pItem, nSub);
        SetBlendFactor(v, v, v, v);
        SetBlendState(GetBlendRow(e_BlendAlpha));
        SetDrawTag(1);
    }
    // Depth, stencil and culling are the same for all types; only the stencil reference comes from
    // the material.
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectDepthWriteStencilMark), StencilReference(pItem, nSub));
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
}

void BindTexture(int32_t nHandle, int nSlot, int nSampler)
{
    BindTextureHandle(nHandle, nSlot);
    SetSampler(GetSamplerRow(nSampler), nSlot);
}

// Binds the view's hole textures after nSlots slots and copies its parameters into p[nFirst..].
void Holes(int32_t nSlots, float (*p)[4], int32_t nFirst, bool bTextures)
{
    IEffectWorldInputs* pWorld = EffectWorld();
    if (bTextures)
    {
        // The hole textures go after those of the material, so nSlots must be the first free slot.
        int32_t nSlot = nSlots;
        pWorld->CameraHolesBindTextures(&nSlot);
    }
    // The parameters run on from p[nFirst], and the block must have room for them. Both callers
    // leave ten registers there: 33 - 23 in the diffuse effect, 35 - 25 in the rain one.
    pWorld->CameraHolesCopyParams(&p[nFirst][0]);
}

// The diffuse texture into nSlot with sampler 1; -1 binds the default texture (handle 0).
void BindDiffuse(const RenderRecord* pItem, int32_t nSub, int nSlot)
{
    const int32_t nDiffuse = DiffuseTexture(pItem, nSub);
    BindTexture(nDiffuse == -1 ? 0 : nDiffuse, nSlot, 1);
}

// The vertex block of a skinned effect: the material registers, then the palette's bones from register
// nFirstBone on (as many as fit) and the upload.
void SkinnedVertexBlock(const RenderRecord* pItem, int32_t nSub, int32_t nFirstBone)
{
    const int32_t nPalette = Palette(pItem, nSub);
    // A bone takes three registers, so this is the number of whole bones that fit after the
    // material registers.
    const int32_t nMaxBones = (kEffectBlockRegisters - nFirstBone) / 3;
    // The block is only as long as needed: 20 bones from register 11 on take 11 + 60 = 71
    // registers. A longer palette is cut to nMaxBones, and the same limit goes to the bone writer
    // below so that it stays within the block.
    float(*v)[4] = GetEffectConstantBlock(nFirstBone + 3 * (nPalette < nMaxBones ? nPalette : nMaxBones));
    MaterialVertexBlock(pItem, nSub, v, false);
    WriteBoneRegisters(pItem, nSub, v + nFirstBone, nMaxBones);
    SetVertexShaderConstants(0, v);
}

// Registers 0 (camera), 3 (specular), 5, 20.x and 21.x/w of the rain skin and ostrel light effects.
void SurfacePixelRegisters(const RenderRecord* pItem, int32_t nSub, float (*p)[4])
{
    // Leaves registers 2 and 22 to the callers. Register 3 holds the specular colour here, whereas
    // MaterialPixelBlock puts the accent colour there, so the two blocks are not interchangeable.
    GetEffectCameraPosition(p[0]);
    p[0][3] = 1.0f;
    GameFloats(o_MaterialSpecular, pItem, nSub, p[3], 4);
    p[5][0] = GameFloat(o_Shininess, pItem, nSub);
    p[5][1] = GameFloat(o_BumpHeight, pItem, nSub);
    p[5][2] = GameFloat(o_SpecularAlpha, pItem, nSub);
    p[5][3] = GameFloat(o_SelfIllumination, pItem, nSub);
    p[20][0] = GameFloat(o_BloomLimit, pItem, nSub);
    p[21][0] = GameFloat(o_BloomIntensity, pItem, nSub);
    p[21][3] = GameFloat(o_AlphaDistance, pItem, nSub);
}

// Dither levels of the palette: the level of each entry's bone from the 48-entry table (169-171).
bool DitherLevels(const RenderRecord* pItem, int32_t nSub, float* pOut, int32_t nMax)
{
    static bool s_bLogged = false; // drawing thread
    const int32_t n = Palette(pItem, nSub);
    // Too long a palette is refused and not cut, as pOut holds only nMax levels and the vertex
    // block is sized by the full palette afterwards. The callers then return -1. The message comes
    // once, since this runs for each draw.
    if (n > nMax)
    {
        if (!s_bLogged)
        {
            s_bLogged = true;
            LogPrintf("Dithering: a palette of %d entries is beyond the %d levels; sub-mesh not drawn", n, nMax);
        }
        return false;
    }
    // The table is joined from three neighbouring semantics of 16 floats each: the level of bone
    // 20 is element 4 of the second. A semantic that is absent leaves its 16 bones at 0.
    float aTable[kDitherBones];
    for (int k = 0; k < 3; ++k)
        GameFloats(o_BoneLevels + k, pItem, nSub, aTable + 16 * k, 16);
    const int32_t* pPalette = MeshGetSubMeshIndices(pItem->m_nMesh, nSub);
    for (int32_t i = 0; i < n; ++i)
    {
        // Levels are stored by palette position, not by bone number: if entry 2 of the palette is
        // bone 20, pOut[2] becomes aTable[20]. Without a palette pointer each entry uses bone 0,
        // and a bone outside the table gets 0.
        const int32_t b = pPalette ? pPalette[i] : 0;
        pOut[i] = b >= 0 && b < kDitherBones ? aTable[b] : 0.0f;
    }
    return true;
}

// Picks one of the item's material levels by the id that the sub-mesh's material carries. Without
// an id the first level is used.
float MaterialLevel(const RenderRecord* pItem, int32_t nSub)
{
    float aLevels[kDitherMaterialLevels];
    GameFloats(o_MaterialLevels, pItem, nSub, aLevels, kDitherMaterialLevels);
    float fId = 0.0f;
    if (const void* p = GetMaterialSemanticValue(EngineSemantic(e_EngineMatIdFromMatFile),
                                                 MeshGetSubMeshMaterial(pItem->m_nMesh, nSub)))
        std::memcpy(&fId, p, sizeof(fId));
    // The test has to come before the cast, because converting a NaN or an infinity to an integer
    // is undefined.
    int32_t n = std::isfinite(fId) ? int32_t(fId) : 0;
    if (n < 0 || n >= kDitherMaterialLevels)
    {
        static bool s_bLogged = false; // drawing thread
        if (!s_bLogged)
        {
            s_bLogged = true;
            LogPrintf("Dithering: material level %d clamped to 0..%d", n, kDitherMaterialLevels - 1);
        }
        // Clamped so that the array access below stays in range: -3 becomes 0, and an id past the
        // end becomes the last level.
        n = n < 0 ? 0 : kDitherMaterialLevels - 1;
    }
    return aLevels[n];
}

const RenderRecord* Item(SDrawCallbackContext* pContext)
{
    return pContext ? GetContextRenderItem(pContext) : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] effects
// ---------------------------------------------------------------------------------------------------
SLitShaderPair ChooseDiffusePair(int32_t nFlags, float fAlphaMask, int32_t nTransparency, int32_t nHoles)
{
    // Reduces the hole count to three cases: none, one, several. Three holes therefore choose the
    // "Hole4" shader, as do two.
    const int h = nHoles <= 0 ? 0 : (nHoles == 1 ? 1 : 2);
    auto Pick = [h](const char* a, const char* b, const char* c) { return h == 0 ? a : (h == 1 ? b : c); };
    // The whole flag set has to match, not single bits. As the names show, 1 is skinned, 2 normal
    // map, 4 bloom map and 8 scrolling, so 14 is a scrolling sub-mesh with both maps. Combinations
    // without a case, such as 5, get the plain pair. The pairs for 1, 7, 14 and the default ignore
    // the holes.
    switch (nFlags)
    {
    case 1: return {"DiffuseSkin", "DiffuseSkin"};
    case 2:
        // The alpha mask matters only for this flag set; the other cases do not look at it.
        if (fAlphaMask > 0.0f)
            return {"DiffuseNormalSpec",
                    Pick("DiffuseNormalSpec_Mask", "DiffuseNormalSpec_Mask_Hole", "DiffuseNormalSpec_Mask_Hole4")};
        return {"DiffuseNormalSpec", Pick("DiffuseNormalSpec", "DiffuseNormalSpecHole", "DiffuseNormalSpecHole4")};
    case 3:
        return {"DiffuseSkinNormalSpec",
                Pick("DiffuseSkinNormalSpec", "DiffuseSkinNormalSpec_Hole", "DiffuseSkinNormalSpec_Hole4")};
    case 6:
        return {"DiffuseNormalSpec",
                Pick("DiffuseNormalSpecBloom", "DiffuseNormalSpecBloom_Hole", "DiffuseNormalSpecBloom_Hole4")};
    case 7: return {"DiffuseSkinNormalSpec", "DiffuseSkinNormalSpecBloom"};
    case 14: return {"DiffuseScrollNormalSpec", "DiffuseNormalSpecBloom"};
    default:
        // The transparency type is used only for the plain pair: 1 and 6 have pixel shaders of
        // their own.
        return {"Diffuse", nTransparency == 1 ? "Diffuse_Transparency" : (nTransparency == 6 ? "Diffuse_Shadow" : "Diffuse")};
    }
}

// Returns -1 when the sub-mesh is not to be drawn in this pass, 0 when no shader pair could be
// bound and 1 when shaders, textures, constants and presets are all in place. The other effects
// below use the same three results.
int DrawDiffuseSkinNormalSpec(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = Item(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    // A sub-mesh that only casts a shadow has no place in the visible pass.
    if (GameFloat(o_CastShadowOnly, pItem, nSub) != 0.0f)
        return -1;
    const int32_t nFlags = Flags(pItem, nSub);
    // Wet skin goes to the rain effect, before any state is set here. The flags must be exactly
    // skinned plus normal map: with a bloom map as well they are 7, and the sub-mesh stays with
    // this effect.
    if (nFlags == 3 && EffectWorld()->GetWetSkin() > 0.0f)
        return DrawRainSkinDiffuseNormalSpec(pContext);
    const float fAlphaMask = EngineFloat(e_EngineAlphaMask, pItem, nSub);
    const int32_t nType = int32_t(EngineFloat(e_EngineTransparencyType, pItem, nSub));
    const bool bHoles = HoleTest(pItem, nSub, (nFlags & e_LitSkinned) != 0) > 0.0f;
    // Once the hole test is on, a count of 0 or 1 gives the one-hole variant and a higher count
    // the variant for several.
    const int32_t nHoles = bHoles ? (EffectWorld()->CameraHolesCount() > 1 ? 2 : 1) : 0;
    const SLitShaderPair pair = ChooseDiffusePair(nFlags, fAlphaMask, nType, nHoles);
    CVertexShaderSlot* pVs = FindSlot(s_apVertex, pair.m_szVertex);
    CPixelShaderSlot* pPs = FindSlot(s_apPixel, pair.m_szPixel);
    // A name without a slot and a failed bind are treated alike, and no texture or constant has
    // been touched yet.
    if (!pVs || !pPs || !BindShaderPair(*pVs, *pPs))
        return 0;
    int32_t nDiffuse = DiffuseTexture(pItem, nSub);
    if (nDiffuse == -1)
        nDiffuse = 0;
    // The search returns the slot objects themselves, so comparing addresses tells which variant
    // was chosen.
    if (pPs == &s_ps_Diffuse_Transparency)
        SetTextureHandleAddressModes(nDiffuse, 0, 0, 0);
    BindTextureHandle(nDiffuse, 0);
    // The exact comparison works because -1.25 has an exact binary form. Only this one value
    // selects the effect's own sampler.
    SetSampler(GameFloat(o_LodBiasXOne, pItem, nSub) == -1.25f ? GetEffectSamplerPreset()
                                                              : GetSamplerRow(e_SamplerWrap),
               0);
    // Counts the slots up to the last one used, for the hole textures. Normal and bloom map have
    // fixed slots: a bloom map without a normal map still goes to slot 2 and leaves slot 1 alone.
    int32_t nSlots = 1;
    if (nFlags & e_LitNormalMap)
        BindTexture(GameInt(o_NormalMap, pItem, nSub), 1, 1), nSlots = 2;
    if (nFlags & e_LitBloomMap)
        BindTexture(GameInt(o_BloomMap, pItem, nSub), 2, 1), nSlots = 3;
    const int32_t nPalette = Palette(pItem, nSub);
    const bool bSkinned = (nFlags & e_LitSkinned) != 0;
    const int32_t nMaxBones = (kEffectBlockRegisters - 11) / 3;
    // The bones follow the eleven material registers. An unskinned sub-mesh gets 14, room for one
    // bone, because the bone writer below is called for it too.
    float(*v)[4] = GetEffectConstantBlock(bSkinned ? 11 + 3 * (nPalette < nMaxBones ? nPalette : nMaxBones) : 14);
    MaterialVertexBlock(pItem, nSub, v, (nFlags & e_LitScrolling) != 0);
    WriteBoneRegisters(pItem, nSub, v + 11, nMaxBones);
    SetVertexShaderConstants(0, v);
    float(*p)[4] = GetEffectConstantBlock(33);
    MaterialPixelBlock(pItem, nSub, p, true);
    // The hole parameters start right after register 22, the last one that MaterialPixelBlock
    // fills.
    if (bHoles)
        Holes(nSlots, p, 23, true);
    SetPixelShaderConstants(0, p);
    DiffusePresets(pItem, nSub, nFlags);
    return 1;
}

// The wet variant for skinned sub-meshes with a normal map. DrawDiffuseSkinNormalSpec hands such
// items over with its own context, so the item and the pass are checked again here.
int DrawRainSkinDiffuseNormalSpec(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = Item(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const bool bHoles = HoleTest(pItem, nSub, true) > 0.0f;
    // Unlike in the diffuse effect, a hole count of 0 selects the shader without holes even when
    // the hole test is on.
    const int32_t nCount = bHoles ? EffectWorld()->CameraHolesCount() : 0;
    CPixelShaderSlot& ps = nCount <= 0 ? s_ps_RainSkinDiffuseNormalSpec
                                       : (nCount == 1 ? s_ps_RainSkinDiffuseNormalSpec_Hole
                                                      : s_ps_RainSkinDiffuseNormalSpec_Hole4);
    if (!BindShaderPair(s_vsRainSkin, ps))
        return 0;
    SetDrawTag(0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    BindDiffuse(pItem, nSub, 0);
    BindTexture(GameInt(o_NormalMap, pItem, nSub), 1, 1);
    SkinnedVertexBlock(pItem, nSub, 11);
    float(*p)[4] = GetEffectConstantBlock(35);
    SurfacePixelRegisters(pItem, nSub, p);
    // Register 2 is one that SurfacePixelRegisters leaves open; without this line the diffuse
    // colour would be undefined.
    GameFloats(o_MaterialDiffuse, pItem, nSub, p[2], 4);
    // The wetness takes register 24, which moves the hole parameters to 25 here.
    p[24][0] = EffectWorld()->GetWetSkin();
    // Only the parameters are copied; the hole textures are not bound for this effect.
    if (bHoles)
        Holes(2, p, 25, false);
    SetPixelShaderConstants(0, p);
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectDepthWriteStencilMark), StencilReference(pItem, nSub));
    return 1;
}

int DrawDitheringSkinNormalSpec(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = Item(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    if (GameFloat(o_CastShadowOnly, pItem, nSub) != 0.0f)
        return -1;
    // Cleared first, because the whole array is uploaded and entries beyond the palette would
    // otherwise be undefined. The levels come before the shaders so that too long a palette ends
    // the draw without a state change.
    float aLevels[kDitherPaletteMax] = {};
    if (!DitherLevels(pItem, nSub, aLevels, kDitherPaletteMax))
        return -1;
    if (!BindShaderPair(s_vs_DitheringSkinNormalSpec, s_ps_DitheringSkinNormalSpec))
        return 0;
    const int32_t nFlags = Flags(pItem, nSub);
    // The dither pattern occupies slot 0, so diffuse, normal and bloom map each sit one slot
    // higher than in the diffuse effect.
    BindTexture(GetDitherPatternTexture(), 0, 1);
    BindDiffuse(pItem, nSub, 1);
    if (nFlags & e_LitNormalMap)
        BindTexture(GameInt(o_NormalMap, pItem, nSub), 2, 1);
    if (nFlags & e_LitBloomMap)
        BindTexture(GameInt(o_BloomMap, pItem, nSub), 3, 1);
    const int32_t nPalette = Palette(pItem, nSub);
    const bool bSkinned = (nFlags & e_LitSkinned) != 0;
    // The palette needs no cutting here, as DitherLevels has already refused one that is too long.
    // Ten bones take 19 + 30 = 49 registers; unskinned sub-meshes get room for one bone.
    float(*v)[4] = GetEffectConstantBlock(bSkinned ? 19 + 3 * nPalette : 22);
    MaterialVertexBlock(pItem, nSub, v, (nFlags & e_LitScrolling) != 0);
    // The levels are packed four to a register from 11 on. The bones begin at 19, which leaves
    // eight registers or 32 levels; a larger kDitherPaletteMax would run into the bones and need a
    // new layout here and in the shadow effect.
    std::memcpy(v[11], aLevels, sizeof(aLevels));
    WriteBoneRegisters(pItem, nSub, v + 19, kDitherPaletteMax);
    SetVertexShaderConstants(0, v);
    float(*p)[4] = GetEffectConstantBlock(25);
    MaterialPixelBlock(pItem, nSub, p, false);
    // Register 23 lies after the shared material registers, so MaterialPixelBlock does not
    // overwrite it.
    p[23][0] = MaterialLevel(pItem, nSub);
    SetPixelShaderConstants(0, p);
    DiffusePresets(pItem, nSub, nFlags);
    return 1;
}

// The shadow counterpart of the dithering effect: the same pattern and bone levels, but only
// bounds and alpha mask in place of the material registers.
int DrawDitheringShadow(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = Item(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    if (GameFloat(o_CastShadow, pItem, nSub) == 0.0f)
        return -1;
    float aLevels[kDitherPaletteMax] = {};
    if (!DitherLevels(pItem, nSub, aLevels, kDitherPaletteMax))
        return -1;
    if (!BindShaderPair(s_vs_DitheringShadow, s_ps_DitheringShadow))
        return 0;
    BindTexture(GetDitherPatternTexture(), 0, 1);
    BindDiffuse(pItem, nSub, 1);
    const int32_t nPalette = Palette(pItem, nSub);
    // The layout is shorter than in the visible effect: view projection, four registers of bounds,
    // the levels in 8 to 15 and the bones from 16 on.
    float(*v)[4] = GetEffectConstantBlock(16 + 3 * nPalette);
    GetEffectViewProjection(v[0]);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[4], v[5]);
    MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[6], v[7]);
    std::memcpy(v[8], aLevels, sizeof(aLevels));
    WriteBoneRegisters(pItem, nSub, v + 16, kDitherPaletteMax);
    SetVertexShaderConstants(0, v);
    float(*p)[4] = GetEffectConstantBlock(1);
    p[0][0] = EngineFloat(e_EngineAlphaMask, pItem, nSub);
    SetPixelShaderConstants(0, p);
    SetDrawTag(0);
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    SetDepthStencilState(GetDepthStencilRow(e_DepthWrite), -1);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

int DrawOstrelLight(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = Item(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    if (!BindShaderPair(s_vs_OstrelLight, s_ps_OstrelLight))
        return 0;
    BindTexture(DiffuseTexture(pItem, nSub), 0, 1); // -1: the default texture
    BindTexture(GameInt(o_NormalMap, pItem, nSub), 1, 1);
    SkinnedVertexBlock(pItem, nSub, 10);
    float(*p)[4] = GetEffectConstantBlock(23);
    SurfacePixelRegisters(pItem, nSub, p);
    p[1][0] = 0.9f;
    p[1][1] = 1.0f;
    p[1][2] = 0.9f;
    GameFloats(o_OstrelColour, pItem, nSub, p[2], 4);
    // Must follow the line above, which fills all four components: the bloom value replaces the
    // fourth one of the colour.
    p[2][3] = GameFloat(o_OstrelBloom, pItem, nSub);
    p[22][0] = GameFloat(o_OstrelPercent, pItem, nSub);
    SetPixelShaderConstants(0, p);
    SetDrawTag(0);
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    SetBlendState(GetBlendRow(e_BlendOpaque));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectDepthWriteStencilMark), StencilReference(pItem, nSub));
    return 1;
}

// Draws a skinned sub-mesh in one colour with alpha blending while still writing depth.
int DrawBlack(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = Item(pContext);
    if (!pItem)
        return -1;
    // Pass 0 leaves clockwise culling set; the call for a later pass puts the solid rasterizer
    // state back and then reports that there is nothing to draw.
    if (pContext->m_nPass != 0)
    {
        SetRasterizerState(GetRasterizerRow(e_RasterSolid));
        return -1;
    }
    const int32_t nSub = pContext->m_nIndex;
    if (!BindShaderPair(s_vs_Black, s_ps_Black))
        return 0;
    BindDiffuse(pItem, nSub, 0);
    SkinnedVertexBlock(pItem, nSub, 10);
    float(*p)[4] = GetEffectConstantBlock(1);
    GameFloats(o_BlackColour, pItem, nSub, p[0], 4);
    SetPixelShaderConstants(0, p);
    SetDrawTag(0);
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    SetDepthStencilState(GetDepthStencilRow(e_DepthWrite), -1);
    SetBlendState(GetBlendRow(e_BlendAlpha));
    return 1;
}

int32_t GetDitherPatternTexture()
{
    return ResourceTextureHandle(PackResourceId(0, e_ResourceTexture, 239));
}

// Enters four effects in the library. The rain variant is not among them because the diffuse
// effect calls it by itself.
void InstallLitMaterialEffects()
{
    SetLibraryEffect(e_EffectDiffuse, &DrawDiffuseSkinNormalSpec);
    SetLibraryEffect(e_EffectOstrelLight, &DrawOstrelLight);
    SetLibraryEffect(e_EffectDithering, &DrawDitheringSkinNormalSpec);
    SetLibraryEffect(e_EffectDitheringShadow, &DrawDitheringShadow);
}

// Clears the same four entries. An effect added to the install function belongs in this list too,
// or its callback stays registered.
void RemoveLitMaterialEffects()
{
    for (ELibraryEffect e : {e_EffectDiffuse, e_EffectOstrelLight, e_EffectDithering, e_EffectDitheringShadow})
        SetLibraryEffect(e, nullptr);
}

// Lists all slots defined in this file, including the dithering, ostrel light, rain and black ones
// that the tables for FindSlot leave out. A new slot has to be entered here by hand.
SShaderSlotList LitMaterialsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vs_DitheringSkinNormalSpec, &s_vs_DitheringShadow,
        &s_vs_Diffuse, &s_vs_DiffuseNormalSpec, &s_vs_DiffuseScrollNormalSpec, &s_vs_DiffuseSkin,
        &s_vs_DiffuseSkinNormalSpec, &s_vs_OstrelLight, &s_vs_Black, &s_vsRainSkin};
    static CPixelShaderSlot* const s_apPixel[] = {&s_ps_DitheringSkinNormalSpec, &s_ps_DitheringShadow, &s_ps_Diffuse,
        &s_ps_Diffuse_Transparency, &s_ps_Diffuse_Shadow, &s_ps_DiffuseNormalSpec, &s_ps_DiffuseNormalSpecHole,
        &s_ps_DiffuseNormalSpecHole4, &s_ps_DiffuseNormalSpec_Mask, &s_ps_DiffuseNormalSpecBloom,
        &s_ps_DiffuseNormalSpec_Mask_Hole, &s_ps_DiffuseNormalSpec_Mask_Hole4, &s_ps_DiffuseSkin,
        &s_ps_DiffuseSkinNormalSpec, &s_ps_DiffuseSkinNormalSpec_Hole, &s_ps_DiffuseSkinNormalSpec_Hole4,
        &s_ps_DiffuseSkinNormalSpecBloom, &s_ps_DiffuseNormalSpecBloom_Hole, &s_ps_DiffuseNormalSpecBloom_Hole4,
        &s_ps_OstrelLight, &s_ps_RainSkinDiffuseNormalSpec, &s_ps_RainSkinDiffuseNormalSpec_Hole,
        &s_ps_RainSkinDiffuseNormalSpec_Hole4, &s_ps_Black};
    return {s_apVertex, s_apPixel};
}
