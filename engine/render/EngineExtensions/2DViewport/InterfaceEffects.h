#pragma once
// Flat interface geometry: screen sprites and text clipped to a menu clip zone, interface quads placed in
// the 3D view, the editor's map view and the in-game map with its fog-of-war mask. The menu framework,
// the map and the editor reach them through draw callbacks of their own (which turn 0 into -1).
//
// Render-item inputs: engine semantic 3, the texture handle (-1 none); engine semantic 4, the clip zone
// (-1 none); engine semantic 5, a 3 x 4 placement stored row by row.
#include "engine/render/effects/EffectFramework.h"

int Draw2DViewport(SDrawCallbackContext* pContext);
int Draw2DViewportFont(SDrawCallbackContext* pContext);
int Draw2DInterface3D(SDrawCallbackContext* pContext);
int Draw2DInterface3DFont(SDrawCallbackContext* pContext);
int Draw2DInterface3DViewport(SDrawCallbackContext* pContext);
int Draw2DInterface3DViewportFont(SDrawCallbackContext* pContext);
int DrawMap2D(SDrawCallbackContext* pContext);
int Draw2DMapInGame(SDrawCallbackContext* pContext);

// The clip registers of a render item: register 0 the zone's normalised corners, register 1 its margins
// over the display size (over the menu design size with bFontMargins); (0, 0, 1, 1) and 0.1 / size without
// a zone; a margin of exactly 0 becomes 0.0001.
void ComputeClipRegisters(const RenderRecord* pItem, int32_t nSubMesh, bool bFontMargins, float* pReg0,
                          float* pReg1);
