/*
 * Prepares one sub-mesh of a highlighted item for drawing. DrawWorldItem picks the rigid or
 * skinned vertex shader from the bone count, fills the vertex and pixel blocks and sets the
 * states, leaving the draw to its caller. ComputeWorldItemLight supplies the second pixel register
 * from engine time, the camera axes and the night factor. WorldItemsShaderSlots lists the file's
 * own shader slots, the same ones the draw binds.
 */
#include "engine/render/EngineExtensions/WorldItems/WorldItems.h"

#include <cmath>

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
CVertexShaderSlot s_vsWorldItems{EShaderFile::eWorldItemsShader, "WorldItems"};
CVertexShaderSlot s_vsWorldItemsSkin{EShaderFile::eWorldItemsShader, "WorldItemsSkin"};
CPixelShaderSlot s_psWorldItems{EShaderFile::eWorldItemsShader, "WorldItems"};
} // namespace

void ComputeWorldItemLight(const RenderRecord* pItem, float* pOut4)
{
    // The direction circles through the camera's forward and right axes, one turn per 2 pi / 3,
    // about 2.09, units of engine time.
    const float a = GetEngineTime() * 3.0f;
    float vForward[3], vRight[3];
    EffectWorld()->GetCameraSlotAxes(0, vForward, vRight);
    const float c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 3; ++i)
        pOut4[i] = c * vForward[i] + s * vRight[i];
    // Strength falls from 0.7 at night factor 0 to 0.3 at 1; a value the item itself carries
    // replaces the result entirely.
    pOut4[3] = 0.7f - 0.39999998f * EffectWorld()->GetNightFactorInside(1.0f);
    float fOverride;
    if (EffectOwnFloat(GameSemantic(e_GameWorldItemLight), pItem, &fOverride))
        pOut4[3] = fOverride;
}

int DrawWorldItem(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    const int32_t nSub = pContext->m_nIndex;
    int32_t nPalette = 0;
    // The count covers 11 fixed registers plus the palette, and must size both the block and its
    // upload.
    const int32_t nRegisters = BoneBlockRegisters(pItem, nSub, 11, &nPalette);
    if (!BindShaderPair(nPalette > 1 ? s_vsWorldItemsSkin : s_vsWorldItems, s_psWorldItems))
        return 0;
    SetDrawTag(0);
    const int32_t nTexture = DiffuseTextureOf(pItem, nSub);
    // A missing diffuse texture is bound as handle 0 rather than -1.
    BindTextureHandle(nTexture == -1 ? 0 : nTexture, 0);
    SetDiffuseSampler(pItem, nSub, 0);

    float(*v)[4] = GetEffectConstantBlock(nRegisters);
    WriteHighlightVertexBlock(pItem, nSub, v);
    UploadVertexBlock(v, nRegisters);
    float(*p)[4] = GetEffectConstantBlock(2);
    GetEffectCameraPosition(p[0]);
    ComputeWorldItemLight(pItem, p[1]);
    UploadPixelBlock(p, 2);

    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectDepthEqualStencilMark), 16);
    SetBlendState(GetBlendRow(e_BlendAlpha));
    return 1;
}

SShaderSlotList WorldItemsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsWorldItems, &s_vsWorldItemsSkin};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psWorldItems};
    return {s_apVertex, s_apPixel};
}
