// Default effect: what a material gets when its own effect cannot draw; it reports itself.
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/render/effects/EffectFramework.h"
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
CVertexShaderSlot s_vsDefault{EShaderFile::eDefaultShaders, "Default"};
CPixelShaderSlot s_psDefault{EShaderFile::eDefaultShaders, "Default"};
CPixelShaderSlot s_psDefaultNoDiffuse{EShaderFile::eDefaultShaders, "DefaultNoDiffuse"};
CPixelShaderSlot s_psDefaultLighted{EShaderFile::eDefaultShaders, "DefaultLighted"};
CPixelShaderSlot s_psDefaultLightedNoDiffuse{EShaderFile::eDefaultShaders, "DefaultLightedNoDiffuse"};

// Reads a texture handle out of a semantic's raw value. The result is -1 when the semantic has no
// value, which DrawDefaultShader tests for. The byte copy avoids assuming that the pointer is
// aligned for an integer.
int32_t TextureSemantic(int32_t nId, const RenderRecord* pItem, int32_t nSubMesh)
{
    int32_t n = -1;
    if (const void* p = GetSemanticValue(nId, pItem, nSubMesh))
        std::memcpy(&n, p, sizeof(n));
    return n;
}

// Binds the texture to the slot the bound pixel shader declares for the semantic; none: nothing.
void BindToNamedSlot(int32_t nSemantic, int32_t nTexture)
{
    const int nSlot = FindPixelShaderTextureSlot(nSemantic);
    if (nSlot >= 0)
        BindTextureHandle(nTexture, nSlot);
}
} // namespace

int DrawDefaultShader(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetFirstCallItem(pContext);
    if (!pItem)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    const char* szMesh = MeshGetName(pItem->m_nMesh);
    const char* szMaterial = GetMaterialName(MeshGetSubMeshMaterial(pItem->m_nMesh, nSub));
    // Reported before the shaders are bound, so the message appears even if the binding fails.
    // Null names become empty strings because %s must not be given a null pointer.
    MessageBoxPrintf("shader default used, not allowed in this project \nmesh : %s\nmaterial : %s",
                     szMesh ? szMesh : "", szMaterial ? szMaterial : "");
    if (!BindShaderPair(s_vsDefault, s_psDefaultNoDiffuse))
        return 0;

    // Texture slots are looked up in the bound pixel shader, so this has to follow BindShaderPair.
    // The diffuse handle is kept because its absence affects the colour further down.
    const int32_t nDiffuseMap = TextureSemantic(GameSemantic(e_GameDiffuseMap), pItem, nSub);
    BindToNamedSlot(GameSemantic(e_GameDiffuseMap), nDiffuseMap);
    BindToNamedSlot(GameSemantic(e_GameBloomMap), TextureSemantic(GameSemantic(e_GameBloomMap), pItem, nSub));

    const int32_t nPalette = int32_t(MeshGetSubMeshIndexCount(pItem->m_nMesh, nSub));
    // Ten registers are fixed and each bone takes three, so this is the largest palette that fits:
    // a block of 100 registers would hold 30 bones, and a count of 20 would ask for 70 registers.
    const int32_t nMaxBones = (kEffectBlockRegisters - 10) / 3;
    float(*v)[4] = GetEffectConstantBlock(10 + 3 * (nPalette < nMaxBones ? nPalette : nMaxBones));
    GetEffectViewProjection(v[0]);
    const CMorvaInstance* pInstance = GetMorvaInstance(pItem->m_nInstanceId);
    static const float s_vWhite[4] = {1, 1, 1, 1}, s_vNone[4] = {0, 0, 0, 0};
    // Registers 4 and 5 hold the tint and the second colour. Without an instance the tint is
    // white, so the multiplications below start from a neutral value.
    std::memcpy(v[4], pInstance ? pInstance->m_vTint : s_vWhite, sizeof(v[4]));
    std::memcpy(v[5], pInstance ? pInstance->m_vSecondColour : s_vNone, sizeof(v[5]));
    const float* pTransparent =
        static_cast<const float*>(GetSemanticValue(GameSemantic(e_GameTransparentColour), pItem, nSub));
    // An all-zero transparent colour counts as not set, since multiplying by it would turn the
    // tint black. One non-zero channel is enough to apply it: 0, 1, 0 leaves only green. The
    // fourth component is not touched.
    if (pTransparent && (pTransparent[0] != 0.0f || pTransparent[1] != 0.0f || pTransparent[2] != 0.0f))
        for (int i = 0; i < 3; ++i)
            v[4][i] *= pTransparent[i];
    const float* pDiffuse = static_cast<const float*>(GetSemanticValue(GameSemantic(e_GameMaterialDiffuse), pItem, nSub));
    // The material's diffuse colour is multiplied in only when there is no diffuse map, on top of
    // the transparent colour if that applied too.
    if (nDiffuseMap == -1 && pDiffuse)
        for (int i = 0; i < 3; ++i)
            v[4][i] *= pDiffuse[i];
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, v[6], v[7]);
    MeshGetSubMeshBounds2(pItem->m_nMesh, nSub, v[8], v[9]);
    WriteBoneRegisters(pItem, nSub, v + 10, nMaxBones);
    SetVertexShaderConstants(0, v);

    float(*p)[4] = GetEffectConstantBlock(4);
    GetEffectCameraPosition(p[0]);
    p[1][0] = 0.1f;
    p[1][3] = 0.001f;
    p[2][0] = 4.4444447f;
    p[2][1] = 1.0f;
    p[2][2] = 1.0f;
    SetPixelShaderConstants(0, p);
    return 1;
}

SShaderSlotList DefaultShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsDefault};
    // DrawDefaultShader binds only the variant without diffuse; the others are listed because
    // RegisterEffectShaders reaches slots through this list.
    static CPixelShaderSlot* const s_apPixel[] = {&s_psDefault, &s_psDefaultNoDiffuse, &s_psDefaultLighted,
        &s_psDefaultLightedNoDiffuse};
    return {s_apVertex, s_apPixel};
}
