#pragma once
// Highlighted items lying in the world (forced on draw-list layer 22 by the scene pass): drawn where
// their depth equals the stored depth, writing 16 into the stencil, lit by a light that turns around the
// camera.
#include "engine/render/effects/EffectFramework.h"

int DrawWorldItem(SDrawCallbackContext* pContext);
// Pixel register 1: the turning light direction and its strength for the item.
void ComputeWorldItemLight(const RenderRecord* pItem, float* pOut4);
