#pragma once
// Silhouettes of objects hidden behind the scene (forced on draw-list layer 29 by the scene pass): drawn
// where the object lies behind the stored depth and the stored stencil lacks bit 16.
#include "engine/render/effects/EffectFramework.h"

int DrawHiddenObject(SDrawCallbackContext* pContext);
