#pragma once
// Full-screen effects and the passes that run them: distance fog, the deferred composition, copies,
// separable and contrast-deforming blurs, the depth blur, the bloom pass with its targets and
// self-rendering bitmaps, and the video overlay. Effects read their inputs from game semantics 41-44 of a
// render item and write into the bitmap of semantic 45 (-1 the back buffer).
#include <cstdint>

#include "engine/render/effects/EffectFramework.h"

class CKelvarRasterizer;

// ---- effects ---------------------------------------------------------------------------------------------
int DrawFog(SDrawCallbackContext* pContext);
int DrawDeferredShader(SDrawCallbackContext* pContext);
int DrawCopy(SDrawCallbackContext* pContext);
int DrawCopyReduce(SDrawCallbackContext* pContext);
int DrawCopyKeepAlpha(SDrawCallbackContext* pContext);
int DrawBloomMerge(SDrawCallbackContext* pContext);   // "DIFFUSEMAP": the blurred target's texture handle
int DrawBlurHorizontal(SDrawCallbackContext* pContext);
int DrawBlurVertical(SDrawCallbackContext* pContext);
int DrawBlurContrastDeform(SDrawCallbackContext* pContext);
int DrawBlurZ(SDrawCallbackContext* pContext);        // 0 without its shader (never draws with stale ones)
int DrawVideoAlpha(SDrawCallbackContext* pContext);
int DrawVideoOverlay(SDrawCallbackContext* pContext); // DrawVideoAlpha with 0 turned into -1
int DrawBlurZOverlay(SDrawCallbackContext* pContext); // DrawBlurZ with 0 turned into -1
// What of the input (41) rises above the bright threshold, into the output (45), opaque: the glow's source.
// The gradient variant while the distance fog is on. 0 without its shaders.
int DrawBloomFogSelect(SDrawCallbackContext* pContext);

// ---- the frame's targets, published by the frame passes --------------------------------------------------
// Drawing side only: the frame passes publish them for the frame they draw, the views from that frame's
// snapshot (never the process-wide rasterizer, whose game side moves on while the frame is drawn).
struct SScreenFrameTargets
{
    CKelvarRasterizer* m_pViews = nullptr;  // the drawn frame's views (null: none)
    int32_t m_nDepthTarget = -1;            // bitmap handles, -1 none
    int32_t m_nSceneTarget = -1;
    int32_t m_anGBuffer[3] = {-1, -1, -1};
    int32_t m_nCompositeTarget = -1;
    float m_fLuminosity = 100.0f, m_fContrast = 100.0f, m_fSaturation = 1.0f;
};
SScreenFrameTargets* GetScreenFrameTargets();

// The depth blur's focus distance and blur factor (the shell sets (2000, 0.85), or (10000, 0.6) in its
// alternative view mode).
void SetDepthBlurParameters(float fFocusDistance, float fBlurFactor);

// ---- passes ----------------------------------------------------------------------------------------------
void DrawFogPass();
void DrawBlurSeparable(int32_t nSource, int32_t nTemporary, int32_t nDestination);
// Nothing unless layer 25 or 26 holds a command; the scene target then becomes G-buffer target 0.
void DrawBlurContrastDeformPass();
void DrawBloomPass(int32_t nSource, int32_t nDestination);
// The glow: the bright parts of the composite target (DrawBloomFogSelect into the full-size bloom target)
// go through the bloom bitmaps' separable passes, and binding the trigger bitmap adds the final bloom to the
// scene target. Nothing before the bloom targets and bitmaps exist or without the selection's shaders.
void DrawBloomGlow();

// ---- bloom targets and bitmaps (made with the level's frame targets) ---------------------------------------
struct SBloomTargets
{
    int32_t m_nFull = -1, m_nQuarter = -1;  // bitmaps of the pool targets
    int32_t m_nQuarterTexture = -1;         // texture handle of the quarter-size target
    int32_t m_nTrigger = -1;                // the bloom trigger bitmap
    int32_t m_anBloom[2] = {-1, -1};        // bloom bitmaps 1 and 2
    int32_t m_nHalfWidth = 0, m_nHalfHeight = 0;
    int32_t m_anEffectParameters[3] = {-1, -1, -1};
};
SBloomTargets* GetBloomTargets();
void CreateBloomTargets();
void CreateBloomBitmaps();
void CreateEffectParameterTargets();
// Sizes of the three effect-parameter targets for a W x H back buffer.
void GetEffectParameterTargetSizes(int32_t W, int32_t H, int32_t (*pOut)[2]);
// The frame targets' release: every handle back to none.
void ReleaseBloomTargets();
// The update callbacks of the bloom bitmaps and the trigger bitmap.
bool RenderBloomHorizontal(int32_t nBitmap);
bool RenderBloomVertical(int32_t nBitmap);
bool RenderBloomFinal(int32_t nBitmap);
