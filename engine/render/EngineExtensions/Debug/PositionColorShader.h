#pragma once
// Plain coloured and textured primitives: lines and triangles ("PositionColor"), debug geometry with a
// switchable depth test ("DebugDraw"), textured coloured geometry ("PositionColorTex") and the textured
// quads of particle emitters and session overlays. Each uploads the current view-projection in vertex
// registers 0-3 and declines every call but the first of a draw.
#include "engine/render/effects/EffectFramework.h"

int DrawPositionColor(SDrawCallbackContext* pContext);
int DrawDebugDraw(SDrawCallbackContext* pContext);          // depth-tested when game semantic 183 is 1.0
int DrawPositionColorTex(SDrawCallbackContext* pContext);   // 0 for a transparency type outside 0-6
int DrawPositionColorTexQuads(SDrawCallbackContext* pContext);
