#pragma once
// The paraboloid shadow caster with which point lights fill their shadow maps.
#include "engine/render/effects/EffectFramework.h"

int DrawShadowParaboloid(SDrawCallbackContext* pContext);
// What the shadow renderer forces on a point light's casters: the caster, with 0 turned into -1.
int DrawShadowParaboloidCaster(SDrawCallbackContext* pContext);
