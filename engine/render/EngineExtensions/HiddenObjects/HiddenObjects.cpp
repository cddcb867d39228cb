/*
 * Prepares the drawing of one sub-mesh with the HiddenObj shaders, in a single pass. The draw
 * function binds the shaders first and leaves with 0 if that fails, before it touches textures,
 * constants or state. The vertex block grows with the bones of the sub-mesh, while the pixel block
 * holds the camera position alone. The slot list at the end hands the same two slots to the
 * registration.
 */
#include "engine/render/EngineExtensions/HiddenObjects/HiddenObjects.h"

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
CVertexShaderSlot s_vsHiddenObj{EShaderFile::eHiddenObjShader, "HiddenObj"};
CPixelShaderSlot s_psHiddenObj{EShaderFile::eHiddenObjShader, "HiddenObj"};
} // namespace

int DrawHiddenObject(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    if (!BindShaderPair(s_vsHiddenObj, s_psHiddenObj))
        return 0;
    SetDrawTag(0);
    const int32_t nSub = pContext->m_nIndex;
    const int32_t nTexture = DiffuseTextureOf(pItem, nSub);
    // A lookup of -1 means no texture; handle 0 is bound in its place.
    BindTextureHandle(nTexture == -1 ? 0 : nTexture, 0);
    SetDiffuseSampler(pItem, nSub, 0);

    // Eleven fixed registers come before the bones. The same count must size the block and the
    // upload.
    const int32_t nRegisters = BoneBlockRegisters(pItem, nSub, 11, nullptr);
    float(*v)[4] = GetEffectConstantBlock(nRegisters);
    WriteHighlightVertexBlock(pItem, nSub, v);
    UploadVertexBlock(v, nRegisters);
    float(*p)[4] = GetEffectConstantBlock(1);
    GetEffectCameraPosition(p[0]);
    UploadPixelBlock(p, 1);

    SetRasterizerState(GetRasterizerRow(e_RasterCullClockwise));
    SetDepthStencilState(GetEffectDepthStencilPreset(e_EffectBehindUnmarked16), 16);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

SShaderSlotList HiddenObjectsShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsHiddenObj};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psHiddenObj};
    return {s_apVertex, s_apPixel};
}
