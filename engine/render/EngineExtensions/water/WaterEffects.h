#pragma once
// The swamp water surface and the water mask that keeps water out of given areas, with the two 512 x 512
// targets into which the water deformation layer is drawn. The frame's depth and composite targets come
// from the screen effects' published frame targets.
//
// The water effect gives up for the rest of the renderer's run once its shaders failed to bind (it then
// answers 0 at once and its chain draws with the default effect). The run ends with the renderer's
// shutdown, which releases the shaders: the next start loads them again and the water tries them again.
// Drawing thread; the targets are taken on the main thread while the level's frame targets are made and
// released at level close.
#include <cstdint>

#include "engine/render/effects/EffectFramework.h"

class RenderTargetPool;
struct RenderTargetPoolEntry;

int DrawWaterSwamp(SDrawCallbackContext* pContext);
int DrawWaterMask(SDrawCallbackContext* pContext);

// Level frame targets: adds a free 512 x 512 colour target (format 2) and depth target (format 22) to the
// pool, then takes the first free depth entry of that size as the water depth target (none when none is
// free). Null pool: nothing.
void CreateWaterDeformationTargets(RenderTargetPool* pPool);
// The colour target: looked up (free, 512 x 512, format 2) on the first request and kept; null when none.
RenderTargetPoolEntry* GetWaterDeformationColourTarget(RenderTargetPool* pPool);
RenderTargetPoolEntry* GetWaterDeformationDepthTarget();
// Level close: the two entries' in-use bytes are cleared and forgotten.
void ReleaseWaterDeformationTargets();

// Pixel register 18: the water's second colour (game semantic 119), or the day-and-night colour when its
// first component is below 0.
void ComputeWaterColour(const RenderRecord* pItem, int32_t nSubMesh, float* pOut4);
bool IsWaterEffectDisabled();
// The renderer's shutdown (its shaders released): the failure is forgotten.
void ClearWaterEffectFailure();
