// Layered, decal, scrolling and leaf materials.
//
// [SECTION] shared blocks
// [SECTION] layered materials
// [SECTION] decals and scrolling
// [SECTION] leaves
#include "engine/render/EngineExtensions/Layered/LayeredMaterials.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/views/RenderMatrix.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/mesh/MeshStream.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
// Each slot in its effect file's place (ShaderRegistry.h). The layered file's pixel shaders of two and three
// normal layers are loaded with the others; the effect draws with the "MultiDiffuseNormalSpec" pair.
CVertexShaderSlot s_vsLeavesWithNormals{EShaderFile::eLeavesWithNormals, "LeavesWithNormals"};
// The NoMove variants serve meshes without a usable second vertex colour.
CVertexShaderSlot s_vsLeavesWithNormalsNoMove{EShaderFile::eLeavesWithNormals, "LeavesWithNormalsNoMove"};
CPixelShaderSlot s_psLeavesWithNormals{EShaderFile::eLeavesWithNormals, "LeavesWithNormals"};
CVertexShaderSlot s_vsLeaves{EShaderFile::eLeaves, "Leaves"};
CVertexShaderSlot s_vsLeavesNoMove{EShaderFile::eLeaves, "LeavesNoMove"};
CPixelShaderSlot s_psLeaves{EShaderFile::eLeaves, "Leaves"};
CPixelShaderSlot s_psLeavesHole{EShaderFile::eLeaves, "LeavesHole"};
// The variants ending in 4 are for more than one camera hole.
CPixelShaderSlot s_psLeavesHole4{EShaderFile::eLeaves, "LeavesHole4"};
CVertexShaderSlot s_vsDoubleDiffuseExp{EShaderFile::eDoubleDiffuseExp, "DoubleDiffuseExp"};
CPixelShaderSlot s_psDoubleDiffuseExp{EShaderFile::eDoubleDiffuseExp, "DoubleDiffuseExp"};
CPixelShaderSlot s_psDoubleDiffuseExp4{EShaderFile::eDoubleDiffuseExp, "DoubleDiffuseExp4"};
CPixelShaderSlot s_psDoubleDiffuseExp0{EShaderFile::eDoubleDiffuseExp, "DoubleDiffuseExp0"};
CVertexShaderSlot s_vsRainMultiDiffuse{EShaderFile::eRainMultiDiffuse, "RainMultiDiffuse"};
CPixelShaderSlot s_psRainMultiDiffuse{EShaderFile::eRainMultiDiffuse, "RainMultiDiffuse"};
CVertexShaderSlot s_vsDiffuseDecals{EShaderFile::eDecalsDiffuse, "DiffuseDecals"};
CPixelShaderSlot s_psDiffuseDecals{EShaderFile::eDecalsDiffuse, "DiffuseDecals"};
CPixelShaderSlot s_psDiffuseDecalsHole4{EShaderFile::eDecalsDiffuse, "DiffuseDecalsHole4"};
CVertexShaderSlot s_vsMultiDiffuse{EShaderFile::eMultiDiffuse, "MultiDiffuse"};
CVertexShaderSlot s_vsMultiDiffuseNormalSpec{EShaderFile::eMultiDiffuse, "MultiDiffuseNormalSpec"};
CPixelShaderSlot s_psMultiDiffuse{EShaderFile::eMultiDiffuse, "MultiDiffuse"};
CPixelShaderSlot s_psMultiDiffuseNormalSpec{EShaderFile::eMultiDiffuse, "MultiDiffuseNormalSpec"};
CPixelShaderSlot s_psMultiDiffuse2NormalSpec{EShaderFile::eMultiDiffuse, "MultiDiffuse2NormalSpec"};
CPixelShaderSlot s_psMultiDiffuse2NormalSpecBloom{EShaderFile::eMultiDiffuse, "MultiDiffuse2NormalSpecBloom"};
CPixelShaderSlot s_psMultiDiffuse3NormalSpec{EShaderFile::eMultiDiffuse, "MultiDiffuse3NormalSpec"};
CVertexShaderSlot s_vsScroll{EShaderFile::eScroll, "ScrollShader"};
CPixelShaderSlot s_psScroll{EShaderFile::eScroll, "ScrollShader"};
CPixelShaderSlot s_psScrollAdditive{EShaderFile::eScroll, "ScrollShaderAdditive"};

// Game semantic numbers, valid only through GameSemantic. Engine semantics count separately: 9 is
// the bloom intensity here, but the stencil reference when passed to EngineSemantic. The values
// are lookup keys, so they must not be renumbered.
enum : int32_t
{
    e_MaterialAmbient = 0, e_MaterialDiffuse = 1, e_MaterialSpecular = 2, e_SpecularAlpha = 3, e_Shininess = 7,
    e_BloomLimit = 8, e_BloomIntensity = 9, e_AlphaDistance = 10, e_BumpHeight = 11, e_SelfIllumination = 15,
    e_DiffuseMap3 = 32, e_DiffuseMap4 = 33, e_NormalMap2 = 37, e_NormalMap3 = 38, e_NormalMap4 = 39,
    e_EnvMap = 82, e_SceneAmbient = 83, e_GUSpeed = 132, e_GVSpeed = 133, e_HoleTest = 184, e_BlendOffset = 185,
    e_BlendExponent = 186,
};
constexpr int32_t kStencilRefSemantic = 9; // engine semantic: the material's stencil reference
// Vertex element asked of the mesh stream by the leaf effects; it holds the second vertex colour,
// which says how far a leaf moves.
constexpr int32_t kSecondColourElement = 12;

// Process-wide leaf state: the drawing thread alone touches it.
bool s_abLeafDisabled[2] = {false, false}; // [0] Leaves, [1] LeavesWithNormals
// Shared by both leaf effects: the first mesh without the second colour clears it, and later ones
// stay silent until the reset.
bool s_bLeafWarning = true;

// ---------------------------------------------------------------------------------------------------
// [SECTION] shared blocks
// ---------------------------------------------------------------------------------------------------
int32_t Palette(const RenderRecord* pItem, int32_t nSub)
{
    // HoleTest compares this count with 1: anything above is treated as skinned.
    return int32_t(MeshGetSubMeshIndexCount(pItem->m_nMesh, nSub));
}

// The camera-hole test: a skinned sub-mesh takes the item's own value, else the mesh's, else 0; others
// the full lookup.
float HoleTest(const RenderRecord* pItem, int32_t nSub, bool bFullLookup)
{
    const int32_t nId = GameSemantic(e_HoleTest);
    if (bFullLookup || Palette(pItem, nSub) <= 1)
        return EffectFloat(nId, pItem, nSub);
    float f = 0.0f;
    if (EffectOwnFloat(nId, pItem, &f))
        return f;
    // The semantic value comes as an untyped pointer; copying its bytes reads the float without
    // relying on alignment or type.
    if (const void* p = GetMeshSemanticValue(nId, pItem->m_nMesh))
        std::memcpy(&f, p, sizeof(f));
    return f;
}

// nSlot is the first texture slot for the holes. Callers pass the one after their own textures: 8
// after four diffuse and four normal layers, 2 after the decal's two, 1 after the leaf's diffuse
// map.
void HoleTextures(int32_t nSlot)
{
    EffectWorld()->CameraHolesBindTextures(&nSlot);
}

// Callers leave ten registers from pOut on: 23-32 in a block of 33, or 2-11 in the leaf block of
// 12.
void HoleParameters(float (*pOut)[4])
{
    EffectWorld()->CameraHolesCopyParams(pOut[0]);
}

// Turns the lookup's -1, no value, into reference 0, so a decal without the semantic never passes
// -1 to the depth-stencil state.
int32_t StencilReference(const RenderRecord* pItem, int32_t nSub)
{
    return EffectTexture(EngineSemantic(kStencilRefSemantic), pItem, nSub) == -1
               ? 0
               : EffectTexture(EngineSemantic(kStencilRefSemantic), pItem, nSub);
}

// Registers 0-9 of the material vertex block.
void MaterialVertexRegisters(const RenderRecord* pItem, int32_t nSub, float (*v)[4])
{
    // View-projection in 0-3, tint in 4, second colour in 5, the two pairs of bounds in 6-7 and
    // 8-9. Callers place their own data from register 10 on.
    WriteViewProjection(v);
    GetItemTint(pItem, v[4]);
    GetItemSecondColour(pItem, v[5]);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[6], v[7]);
    MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[8], v[9]);
}

// Order is U speed, V speed, time; r[3] is left alone. DrawScrollShader has its own layout with
// the time first, so the two cannot be exchanged.
void ScrollRegister(const RenderRecord* pItem, int32_t nSub, float* r)
{
    r[0] = EffectFloat(GameSemantic(e_GUSpeed), pItem, nSub);
    r[1] = EffectFloat(GameSemantic(e_GVSpeed), pItem, nSub);
    r[2] = GetEngineTime();
}

// Registers 0, 2, 3, 5, 20.x and 21 of the material pixel block; the ambient in 1 when asked.
void MaterialPixelRegisters(const RenderRecord* pItem, int32_t nSub, float (*p)[4], bool bAmbient)
{
    // The block behind p needs at least 22 registers, since the bloom values go to 20 and 21.
    // Registers 4 and 6-19 are not written here, nor is 1 without bAmbient.
    GetEffectCameraPosition(p[0]);
    // Set after the camera position, so that w is 1 whatever that call leaves there.
    p[0][3] = 1.0f;
    if (bAmbient)
    {
        // The ambient is the material's value times the scene's, channel by channel and alpha
        // included: 0.5 and 0.4 give 0.2.
        float vScene[4];
        EffectFloat4(GameSemantic(e_MaterialAmbient), pItem, nSub, p[1]);
        EffectFloat4(GameSemantic(e_SceneAmbient), pItem, nSub, vScene);
        for (int i = 0; i < 4; ++i)
            p[1][i] *= vScene[i];
    }
    EffectFloat4(GameSemantic(e_MaterialDiffuse), pItem, nSub, p[2]);
    EffectFloat4(GameSemantic(e_MaterialSpecular), pItem, nSub, p[3]);
    p[5][0] = EffectFloat(GameSemantic(e_Shininess), pItem, nSub);
    p[5][1] = EffectFloat(GameSemantic(e_BumpHeight), pItem, nSub);
    p[5][2] = EffectFloat(GameSemantic(e_SpecularAlpha), pItem, nSub);
    p[5][3] = EffectFloat(GameSemantic(e_SelfIllumination), pItem, nSub);
    p[20][0] = EffectFloat(GameSemantic(e_BloomLimit), pItem, nSub);
    p[21][0] = EffectFloat(GameSemantic(e_BloomIntensity), pItem, nSub);
    p[21][3] = EffectFloat(GameSemantic(e_AlphaDistance), pItem, nSub);
}

bool BindPair(CVertexShaderSlot& vs, CPixelShaderSlot& ps)
{
    return BindShaderPair(vs, ps);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] layered materials
// ---------------------------------------------------------------------------------------------------
const int32_t kDiffuseLayers[4] = {e_GameDiffuseMap, e_GameDiffuseMap2, e_DiffuseMap3, e_DiffuseMap4};
// Runs parallel to kDiffuseLayers: the same index in both names the same layer. HasNormalLayers
// goes through this table too.
const int32_t kNormalLayers[4] = {e_GameNormalMap, e_NormalMap2, e_NormalMap3, e_NormalMap4};

// Diffuse layer i goes to slot i and its normal map to slot 4 + i, so layer 2 uses slots 2 and 6.
// Without bNormals, slots 4-7 keep what was bound before.
void BindLayers(const RenderRecord* pItem, int32_t nSub, bool bNormals)
{
    for (int i = 0; i < 4; ++i)
    {
        BindTextureHandle(EffectTexture(GameSemantic(kDiffuseLayers[i]), pItem, nSub), i);
        SetSampler(GetSamplerRow(e_SamplerWrap), i);
        if (bNormals)
        {
            BindTextureHandle(EffectTexture(GameSemantic(kNormalLayers[i]), pItem, nSub), 4 + i);
            SetSampler(GetSamplerRow(e_SamplerWrap), 4 + i);
        }
    }
}

// Thirteen registers: the ten common ones and one bone of three. These effects pass a single bone,
// whatever the sub-mesh has.
void UploadLayeredVertexBlock(const RenderRecord* pItem, int32_t nSub)
{
    float(*v)[4] = GetEffectConstantBlock(13);
    MaterialVertexRegisters(pItem, nSub, v);
    WriteBoneRegisters(pItem, nSub, v + 10, 1);
    UploadVertexBlock(v, 13);
}

// The stencil reference is all that differs between callers: 0 for the layered effects, -1 for the
// rain.
void LayeredPresets(int32_t nStencilRef)
{
    SetDrawTag(0);
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    SetBlendState(GetBlendRow(e_BlendOpaque));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectDepthWriteStencilMark), nStencilRef);
}
} // namespace

// True as soon as one of the four normal layers differs from the default texture of the first
// normal map, which stands as the default for all four. With default 12, layers 12, 12, 40, 12
// give true, and four times 12 gives false. Without a registered default the comparison is with
// -1, the value for no texture.
bool HasNormalLayers(const RenderRecord* pItem, int32_t nSubMesh)
{
    int32_t nDefault = -1;
    if (const void* p = GetSemanticDefault(GameSemantic(e_GameNormalMap)))
        std::memcpy(&nDefault, p, sizeof(nDefault));
    for (int32_t n : kNormalLayers)
        if (EffectTexture(GameSemantic(n), pItem, nSubMesh) != nDefault)
            return true;
    return false;
}

// Fills one register: two time phases, a value that falls with the night, and the scaled water
// level.
void ComputeRainLook(double fGameTime, float* pOut4)
{
    // Each phase is the fraction of a fifth of the time, so it repeats every 5 units, the second
    // running 0.14 ahead. At time 12 the products are 2.4 and 2.54, leaving 0.4 and 0.54. The
    // fraction is taken in double, before the cast, to keep its precision when the time grows
    // large. For a negative time trunc rounds towards zero and the phase is negative.
    const double x = fGameTime * 0.2, y = (fGameTime + 0.7) * 0.2;
    pOut4[0] = float(x - std::trunc(x));
    pOut4[1] = float(y - std::trunc(y));
    // Runs from 0.5 at night factor 0 down to about 0.3 at 1.
    pOut4[2] = 0.5f - EffectWorld()->GetNightFactor(1.0f, 1) * 0.19999999f;
    pOut4[3] = EffectWorld()->GetWaterLevel() * 0.3f;
}

// Draws up to four diffuse layers, with normal maps only if the item has some. Like the other draw
// functions here it returns -1 for no item or a later pass, 0 when the shaders do not bind, and 1
// when the state is ready.
int DrawMultiDiffuseNormalSpec(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const bool bNormals = HasNormalLayers(pItem, nSub);
    // The normal test picks both stages together; the same flag then tells BindLayers whether
    // slots 4-7 are needed, so shader and textures agree.
    if (!(bNormals ? BindPair(s_vsMultiDiffuseNormalSpec, s_psMultiDiffuseNormalSpec)
                   : BindPair(s_vsMultiDiffuse, s_psMultiDiffuse)))
        return 0;
    BindLayers(pItem, nSub, bNormals);
    UploadLayeredVertexBlock(pItem, nSub);
    float(*p)[4] = GetEffectConstantBlock(23);
    MaterialPixelRegisters(pItem, nSub, p, true);
    UploadPixelBlock(p, 23);
    LayeredPresets(0);
    return 1;
}

// Blends the layers by an offset and an exponent, and can cut camera holes. The normal layers
// change only which textures are bound; the pixel shader depends on the holes alone.
int DrawDoubleDiffuseExp(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const bool bNormals = HasNormalLayers(pItem, nSub);
    // Asks for the full lookup even for skinned sub-meshes, unlike the decals and leaves.
    const float fHoleTest = HoleTest(pItem, nSub, true);
    // A hole test of 0 or less takes the variant without holes. At 0.5 with three holes it is
    // DoubleDiffuseExp4, with one or none DoubleDiffuseExp. The tests on fHoleTest below use the
    // same limit, so textures and parameters are supplied exactly for the hole variants.
    CPixelShaderSlot& ps = fHoleTest <= 0.0f ? s_psDoubleDiffuseExp0
                           : EffectWorld()->CameraHolesCount() > 1 ? s_psDoubleDiffuseExp4
                                                                   : s_psDoubleDiffuseExp;
    if (!BindPair(s_vsDoubleDiffuseExp, ps))
        return 0;
    BindLayers(pItem, nSub, bNormals);
    if (fHoleTest > 0.0f)
        HoleTextures(8);
    UploadLayeredVertexBlock(pItem, nSub);
    // The 22 material registers, the blend pair in 22 and ten for the holes from 23 on.
    float(*p)[4] = GetEffectConstantBlock(33);
    MaterialPixelRegisters(pItem, nSub, p, true);
    p[22][0] = EffectFloat(GameSemantic(e_BlendOffset), pItem, nSub);
    p[22][1] = EffectFloat(GameSemantic(e_BlendExponent), pItem, nSub);
    if (fHoleTest > 0.0f)
        HoleParameters(p + 23);
    UploadPixelBlock(p, 33);
    LayeredPresets(0);
    return 1;
}

int DrawRainMultiDiffuse(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const bool bNormals = HasNormalLayers(pItem, nSub);
    if (!BindPair(s_vsRainMultiDiffuse, s_psRainMultiDiffuse))
        return 0;
    BindLayers(pItem, nSub, bNormals);
    // Slots 8 and 9 follow the eight that the layers may take.
    BindTextureHandle(EffectTexture(GameSemantic(e_EnvMap), pItem, nSub), 8);
    SetSampler(GetSamplerRow(e_SamplerWrap), 8);
    // A fixed texture resource, the same for every item, where the other textures come from the
    // item's semantics.
    BindTextureHandle(ResourceTextureHandle(PackResourceId(0, e_ResourceTexture, 78)), 9);
    SetSampler(GetSamplerRow(e_SamplerWrap), 9);
    UploadLayeredVertexBlock(pItem, nSub);
    float(*p)[4] = GetEffectConstantBlock(23);
    MaterialPixelRegisters(pItem, nSub, p, true);
    // Register 22 holds the rain here, where DrawDoubleDiffuseExp keeps its blend values. It runs
    // on the game time, not on the engine time that drives the scrolling and the leaves.
    ComputeRainLook(EffectWorld()->GetGameTime(), p[22]);
    UploadPixelBlock(p, 23);
    LayeredPresets(-1);
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] decals and scrolling
// ---------------------------------------------------------------------------------------------------
int DrawDiffuseDecals(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const float fHoleTest = HoleTest(pItem, nSub, false);
    if (!BindPair(s_vsDiffuseDecals,
                  EffectWorld()->CameraHolesCount() > 1 ? s_psDiffuseDecalsHole4 : s_psDiffuseDecals))
        return 0;
    const int32_t nDiffuse = EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, nSub);
    BindTextureHandle(nDiffuse == -1 ? 0 : nDiffuse, 0);
    SetDiffuseSampler(pItem, nSub, 0);
    BindTextureHandle(EffectTexture(GameSemantic(e_GameNormalMap), pItem, nSub), 1);
    SetSampler(GetSamplerRow(e_SamplerWrap), 1);
    if (fHoleTest > 0.0f)
        HoleTextures(2);
    // Fourteen registers: ten common, the scrolling in 10 and one bone in 11-13. The extra
    // register moves the bone one place on from the layered block.
    float(*v)[4] = GetEffectConstantBlock(14);
    MaterialVertexRegisters(pItem, nSub, v);
    ScrollRegister(pItem, nSub, v[10]);
    WriteBoneRegisters(pItem, nSub, v + 11, 1);
    UploadVertexBlock(v, 14);
    float(*p)[4] = GetEffectConstantBlock(33);
    MaterialPixelRegisters(pItem, nSub, p, false);
    // Must come after MaterialPixelRegisters, which has just filled these three.
    p[20][0] = p[21][0] = p[21][3] = 0.0f; // the decal block carries 0, 2, 3 and 5 only
    // Parameters go in under the same condition as the hole textures above.
    if (fHoleTest > 0.0f)
        HoleParameters(p + 23);
    UploadPixelBlock(p, 33);
    // The blend state chosen below works with the blend factor, so the factor is set with it and
    // not left over from an earlier draw.
    SetBlendFactor(0, 0, 0, 0);
    SetDrawTag(1);
    SetBlendState(GetBlendRow(e_BlendAlphaFactorAlpha));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectDepthWriteStencilMark), StencilReference(pItem, nSub));
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    return 1;
}

int DrawScrollShader(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const float fType = EffectFloat(EngineSemantic(e_EngineTransparencyType), pItem, nSub);
    // The types are whole numbers held in floats, which are exact, so comparing with == is sound.
    const bool bAdditive = fType == 11.0f;
    // Another type is only reported. Drawing goes on, and since bAdditive is false it uses the
    // plain scroll shader with alpha blending.
    if (!bAdditive && fType != 10.0f)
        MessageBoxPrintf("Mauvais e_TRANSPARENCY_TYPE pour ScrollShader (%f): Must be 10.0f (e_Transparency) or "
                         "11.0f (e_Additive)",
                         double(fType));
    if (!BindPair(s_vsScroll, bAdditive ? s_psScrollAdditive : s_psScroll))
        return 0;
    SetDepthStencilState(GetDepthStencilRow(e_DepthTest), -1);
    SetBlendState(GetBlendRow(bAdditive ? e_BlendAddColour : e_BlendAlpha));
    BindTextureHandle(DiffuseTextureOf(pItem, nSub), 0); // -1 binds the default texture
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
    // Nine registers of its own, then the bones; the block grows with the sub-mesh.
    const int32_t nRegisters = BoneBlockRegisters(pItem, nSub, 9, nullptr);
    float(*v)[4] = GetEffectConstantBlock(nRegisters);
    WriteViewProjection(v);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[4], v[5]);
    MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[6], v[7]);
    v[8][0] = GetEngineTime();
    v[8][1] = EffectFloat(GameSemantic(e_GUSpeed), pItem, nSub);
    v[8][2] = EffectFloat(GameSemantic(e_GVSpeed), pItem, nSub);
    // The limit is the number of three-register bones that fit behind the first nine: a block of
    // 69 registers would take (69 - 9) / 3 = 20.
    WriteBoneRegisters(pItem, nSub, v + 9, (kEffectBlockRegisters - 9) / 3);
    UploadVertexBlock(v, nRegisters);
    SetDrawTag(0);
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] leaves
// ---------------------------------------------------------------------------------------------------
namespace
{
// Common body of both leaf effects. bWithNormals selects the shaders, the disabled flag, the pixel
// block size and the stencil reference, and it turns the camera holes off.
int DrawLeafEffect(SDrawCallbackContext* pContext, bool bWithNormals)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const float fHoleTest = bWithNormals ? 0.0f : HoleTest(pItem, nSub, false);
    if (pContext->m_nPass != 0)
        return -1;
    // A reference, so that the failure noted further down stays in the process-wide flag of this
    // effect and leaves the other one working.
    bool& bDisabled = s_abLeafDisabled[bWithNormals ? 1 : 0];
    if (bDisabled)
        return 0;
    SMeshVertexStream colour1;
    // The mesh must both find the stream and give it an offset of 0 or more; otherwise the leaves
    // are drawn without movement.
    const bool bMoves = MeshGetVertexStream(pItem->m_nMesh, nSub, 0, kSecondColourElement, &colour1) &&
                        colour1.m_nOffset >= 0;
    if (!bMoves && s_bLeafWarning)
    {
        // Cleared before the message is shown, so it appears once and not for each leaf mesh in
        // each frame.
        s_bLeafWarning = false;
        const char* szMesh = MeshGetName(pItem->m_nMesh);
        MessageBoxPrintf("You forgot the second vertex Color for the Leaf Shader : black = no move, white = move\n"
                         "mesh name : %s",
                         szMesh ? szMesh : "");
    }
    CVertexShaderSlot& vs = bWithNormals ? (bMoves ? s_vsLeavesWithNormals : s_vsLeavesWithNormalsNoMove)
                                         : (bMoves ? s_vsLeaves : s_vsLeavesNoMove);
    // Only exactly 0 means no holes here; a negative value also takes a hole variant, unlike in
    // DrawDoubleDiffuseExp. At 1.0, two holes give LeavesHole4 and one gives LeavesHole.
    CPixelShaderSlot& ps = bWithNormals              ? s_psLeavesWithNormals
                           : fHoleTest == 0.0f       ? s_psLeaves
                           : EffectWorld()->CameraHolesCount() > 1 ? s_psLeavesHole4
                                                                   : s_psLeavesHole;
    if (!BindPair(vs, ps))
    {
        // One failed bind switches the effect off: later calls return 0 before trying the shaders,
        // until ResetLeafEffectsForTests.
        bDisabled = true;
        return 0;
    }
    BindTextureHandle(EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, nSub), 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
    const bool bHoles = !bWithNormals && fHoleTest != 0.0f;
    if (bHoles)
        HoleTextures(1);

    // Here the bone comes first, in 0-2, then view in 3-6 and projection in 7-10 as separate
    // matrices, the bounds in 11-14 and the movement in 15.
    float(*v)[4] = GetEffectConstantBlock(16);
    WriteBoneRegisters(pItem, nSub, v, 1);
    GetViewMatrix(v[3]);
    GetProjectionMatrix(v[7]);
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[11], v[12]);
    MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[13], v[14]);
    // Scales the engine time by 60: 2.5 becomes 150.
    v[15][0] = GetEngineTime() * 60.0f;
    v[15][1] = EffectFloat(GameSemantic(e_GameGAmplitude), pItem, nSub);
    v[15][2] = EffectFloat(GameSemantic(e_GameGSpeed), pItem, nSub);
    v[15][3] = 0.8f;
    UploadVertexBlock(v, 16);
    // Camera and material take two registers; the version without normals adds ten for the holes
    // and uploads all 12 even when none are used.
    const int32_t nPixel = bWithNormals ? 2 : 12;
    float(*p)[4] = GetEffectConstantBlock(nPixel);
    GetEffectCameraPosition(p[0]);
    p[1][0] = 128.0f / 255.0f;
    // Brings the shininess to a fraction of 256: 64 becomes 0.25.
    p[1][1] = EffectFloat(GameSemantic(e_Shininess), pItem, nSub) / 256.0f;
    if (bHoles)
        HoleParameters(p + 2);
    UploadPixelBlock(p, nPixel);

    SetDrawTag(0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    // The variant with normals marks the stencil with reference 4, the plain one passes -1.
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectDepthWriteStencilMark), bWithNormals ? 4 : -1);
    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    return 1;
}
} // namespace

int DrawLeaves(SDrawCallbackContext* pContext)
{
    return DrawLeafEffect(pContext, false);
}

int DrawLeavesWithNormals(SDrawCallbackContext* pContext)
{
    return DrawLeafEffect(pContext, true);
}

// Restores the initial leaf state, so both effects try their shaders again and the next mesh
// without second colour is reported.
void ResetLeafEffectsForTests()
{
    s_abLeafDisabled[0] = s_abLeafDisabled[1] = false;
    s_bLeafWarning = true;
}

bool IsLeafEffectDisabled(bool bWithNormals)
{
    return s_abLeafDisabled[bWithNormals ? 1 : 0];
}

// True until the missing colour has been reported once.
bool IsLeafColourWarningPending()
{
    return s_bLeafWarning;
}

SShaderSlotList LayeredMaterialsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsLeavesWithNormals, &s_vsLeavesWithNormalsNoMove, &s_vsLeaves,
        &s_vsLeavesNoMove, &s_vsDoubleDiffuseExp, &s_vsRainMultiDiffuse, &s_vsDiffuseDecals, &s_vsMultiDiffuse,
        &s_vsMultiDiffuseNormalSpec, &s_vsScroll};
    // Static, since the returned list may still refer to the arrays after the call has ended.
    static CPixelShaderSlot* const s_apPixel[] = {&s_psLeavesWithNormals, &s_psLeaves, &s_psLeavesHole,
        &s_psLeavesHole4, &s_psDoubleDiffuseExp, &s_psDoubleDiffuseExp4, &s_psDoubleDiffuseExp0,
        &s_psRainMultiDiffuse, &s_psDiffuseDecals, &s_psDiffuseDecalsHole4, &s_psMultiDiffuse,
        &s_psMultiDiffuseNormalSpec, &s_psMultiDiffuse2NormalSpec, &s_psMultiDiffuse2NormalSpecBloom,
        &s_psMultiDiffuse3NormalSpec, &s_psScroll, &s_psScrollAdditive};
    return {s_apVertex, s_apPixel};
}
