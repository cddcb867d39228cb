// Shaders registered with the effect library that have no effect file of their own: the volume fog update
// pair and the selection shaders. The start-up bulk load loads them like every other registration; no
// drawing code of the renderer binds them.
#include "engine/render/device/ShaderRegistry.h"

namespace
{
CVertexShaderSlot s_vsVolumeFogUpdate SHADER_SLOT_ORDER(eVolumeFogUpdate)("VolumeFogUpdate");
CPixelShaderSlot s_psVolumeFogUpdate SHADER_SLOT_ORDER(eVolumeFogUpdate)("VolumeFogUpdate");

CVertexShaderSlot s_vsSelection SHADER_SLOT_ORDER(eSelection)("SelectionShader");
CVertexShaderSlot s_vsSelectionSkin SHADER_SLOT_ORDER(eSelection)("SelectionSkinShader");
CVertexShaderSlot s_vsSelectionDraw SHADER_SLOT_ORDER(eSelection)("SelectionDrawShader");
CPixelShaderSlot s_psSelection SHADER_SLOT_ORDER(eSelection)("SelectionShader");
CPixelShaderSlot s_psSelectionDraw SHADER_SLOT_ORDER(eSelection)("SelectionDrawShader");
} // namespace
