// Shaders registered with the effect library that have no effect file of their own: the volume fog update
// pair and the selection shaders. The start-up bulk load loads them like every other registration; no
// drawing code of the renderer binds them.
#include "engine/render/ShaderRegistry.h"

namespace
{
CVertexShaderSlot s_vsVolumeFogUpdate("VolumeFogUpdate");
CPixelShaderSlot s_psVolumeFogUpdate("VolumeFogUpdate");

CVertexShaderSlot s_vsSelection("SelectionShader");
CVertexShaderSlot s_vsSelectionSkin("SelectionSkinShader");
CVertexShaderSlot s_vsSelectionDraw("SelectionDrawShader");
CPixelShaderSlot s_psSelection("SelectionShader");
CPixelShaderSlot s_psSelectionDraw("SelectionDrawShader");
} // namespace
