#pragma once
// The first members of the remaining material chains: layered ground materials blending four diffuse
// layers with four optional normal layers ("VertexColorLight"/"MultiDiffuseNormalSpec", "DoubleDiffuseExp",
// "RainMultiDiffuse"), the decal drawn over surfaces already in the colour targets ("DiffuseDecal"), the
// scrolling-texture material ("ScrollShader") and the two swaying leaf materials ("Leaf",
// "LeafWithNormal"). Each draws once per draw.
//
// The leaf effects keep process-wide state: each stops trying for the run once its shaders failed (it then
// answers 0 and its chain draws with the default effect), and the warning about a leaf mesh without its
// second vertex colour is shown once per run.
#include "engine/render/effects/EffectFramework.h"

int DrawMultiDiffuseNormalSpec(SDrawCallbackContext* pContext);
int DrawDoubleDiffuseExp(SDrawCallbackContext* pContext);
int DrawRainMultiDiffuse(SDrawCallbackContext* pContext);
int DrawDiffuseDecals(SDrawCallbackContext* pContext);
int DrawScrollShader(SDrawCallbackContext* pContext);
int DrawLeaves(SDrawCallbackContext* pContext);
int DrawLeavesWithNormals(SDrawCallbackContext* pContext);

// The rain look (pixel register 22 of the rain effect) for game time t in seconds.
void ComputeRainLook(double fGameTime, float* pOut4);
// Whether any of the four normal layers differs from the registered default of "NORMALMAP".
bool HasNormalLayers(const RenderRecord* pItem, int32_t nSubMesh);
void ResetLeafEffectsForTests();
bool IsLeafEffectDisabled(bool bWithNormals);
// True until the missing second vertex colour of a leaf mesh has been reported.
bool IsLeafColourWarningPending();
