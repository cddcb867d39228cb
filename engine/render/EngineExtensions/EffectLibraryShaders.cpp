// Shaders registered with the effect library that have no effect file of their own: the volume fog update
// pair and the selection shaders, loaded by the start-up bulk load like every other registration, and the
// volume fog map's update effect.
#include "engine/render/EngineExtensions/EffectLibraryShaders.h"

#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/EngineExtensions/Screen/ScreenEffectCommon.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/ShaderRegistry.h"

namespace
{
CVertexShaderSlot s_vsVolumeFogUpdate{EShaderFile::eVolumeFogUpdate, "VolumeFogUpdate"};
CPixelShaderSlot s_psVolumeFogUpdate{EShaderFile::eVolumeFogUpdate, "VolumeFogUpdate"};

CVertexShaderSlot s_vsSelection{EShaderFile::eSelection, "SelectionShader"};
CVertexShaderSlot s_vsSelectionSkin{EShaderFile::eSelection, "SelectionSkinShader"};
CVertexShaderSlot s_vsSelectionDraw{EShaderFile::eSelection, "SelectionDrawShader"};
CPixelShaderSlot s_psSelection{EShaderFile::eSelection, "SelectionShader"};
CPixelShaderSlot s_psSelectionDraw{EShaderFile::eSelection, "SelectionDrawShader"};
} // namespace

int DrawVolumeFogUpdate(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    if (!pItem || pContext->m_nPass != 0)
        return -1;
    if (!BindShaderPair(s_vsVolumeFogUpdate, s_psVolumeFogUpdate))
        return 0;
    BitmapBindTexture(ScreenEffect::Input(pItem, 0), 0);
    SetSampler(GetSamplerRow(e_SamplerClamp), 0);
    ScreenEffect::BindTarget(ScreenEffect::Output(pItem), 0);
    SetBlendState(GetBlendRow(e_BlendOpaque));
    return 1;
}

SShaderSlotList EffectLibraryShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsVolumeFogUpdate, &s_vsSelection, &s_vsSelectionSkin,
        &s_vsSelectionDraw};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psVolumeFogUpdate, &s_psSelection, &s_psSelectionDraw};
    return {s_apVertex, s_apPixel};
}
