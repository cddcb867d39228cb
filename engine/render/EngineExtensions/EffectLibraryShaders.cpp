// Shaders registered with the effect library that have no effect file of their own: the volume fog update
// pair and the selection shaders. The start-up bulk load loads them like every other registration; no
// drawing code of the renderer binds them.
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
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

SShaderSlotList EffectLibraryShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsVolumeFogUpdate, &s_vsSelection, &s_vsSelectionSkin,
        &s_vsSelectionDraw};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psVolumeFogUpdate, &s_psSelection, &s_psSelectionDraw};
    return {s_apVertex, s_apPixel};
}
