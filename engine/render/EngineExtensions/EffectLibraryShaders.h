#pragma once
// The effects of the shaders registered with the effect library that have no effect file of their own.
#include "engine/render/effects/EffectFramework.h"

// The volume fog map carried on: the input (41) copied as it is into the output (45), opaque, one pass. 0
// without its shaders.
int DrawVolumeFogUpdate(SDrawCallbackContext* pContext);

// The selection: the selected object drawn whole in the selection colour (its mask, for the outline; the
// skinned vertex stage for a palette of more than one bone), opaque, without depth test. One pass; 0
// without its shaders.
int DrawSelection(SDrawCallbackContext* pContext);
// The selection's outline over the screen: where the mask (41, by its alpha) ends, the selection colour is
// blended into the output (45); elsewhere the output keeps what it holds. One pass; 0 without its shaders.
int DrawSelectionOutline(SDrawCallbackContext* pContext);
// The selection colour (red, green, blue, 0..1); (1.0, 0.8, 0.2) until set. Drawing thread.
void SetSelectionColour(float r, float g, float b);
const float* GetSelectionColour();
