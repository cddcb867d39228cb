#pragma once
// World-space effects drawn against the scene already drawn, reading the scene's depth target to rebuild
// the positions behind each pixel: fog volumes, the explosion radius display, projected decals, soft
// particles that fade where they meet the scene, and rain particles lit by the local players' lamps.
// "VolumeFog" and "ExplodeRadius" materials reach the first two through their chains; the effect emitters
// and the rain worker call the others from draw callbacks of their own. Each draws once per draw.
#include <cstdint>

#include "engine/render/effects/EffectFramework.h"

int DrawVolumeFog(SDrawCallbackContext* pContext);     // -1 without any fog volume texture
int DrawExplodeRadius(SDrawCallbackContext* pContext);
int DrawDecal(SDrawCallbackContext* pContext);
int DrawPositionColorTexZFade(SDrawCallbackContext* pContext); // 0 for a transparency type outside 0-6
int DrawRainPart(SDrawCallbackContext* pContext);      // -1 without a local player

// The scene targets' depth bitmap as the frame passes publish it with the screen effects' frame targets.
int32_t GetSceneDepthBitmap();
// The screen register: (x, 0.5 / back-buffer width, 0.5 / back-buffer height, 0).
void WriteScreenRegister(float x, float* pOut4);
// The inverse of the current view-projection, 4 registers at pOut.
void WriteInverseViewProjection(float (*pOut)[4]);
// Both fog colours of a fog volume, adjusted for night and clouds unless the material asks otherwise.
void ComputeVolumeFogColours(const RenderRecord* pItem, int32_t nSubMesh, float* pDown4, float* pUp4);
