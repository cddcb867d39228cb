#pragma once
// The effects of the shaders registered with the effect library that have no effect file of their own.
#include "engine/render/effects/EffectFramework.h"

// The volume fog map carried on: the input (41) copied as it is into the output (45), opaque, one pass. 0
// without its shaders.
int DrawVolumeFogUpdate(SDrawCallbackContext* pContext);
