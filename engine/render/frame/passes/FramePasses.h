#pragma once
// The frame's pass sequence: a deferred renderer with a G-buffer of three colour targets and a depth
// target, a light pass into two light targets, a full-screen composition into a composite target, bloom
// into the scene target, then the forward layers (water, fog, hidden objects, world items, additive
// effects, deformation, 3D effects, 2D) and a final copy to the back buffer. Every pass flushes chosen
// draw-list buckets and layers between target bindings; pass labels go to the profiling hook
// (BeginEvent / EndEvent of the immediate context).
//
// The level's calls (RendererSetup.h): at level load SceneTargets::Init then SceneTargets::Create; at level
// close SceneTargets::Release, before the level's render-target pool is freed. While the targets exist each
// handed-off frame carries MainSceneFlush as its pass sequence, which the drawing side runs. The debug-view, clear-colour and safe-area settings are set by the shell.
//
// Threads: the targets are made and released on the main thread while nothing draws; the passes and the
// render-loop values run on the drawing thread, which reads the frame only through its snapshot.
#include <cstdint>

#include "engine/render/effects/EffectFramework.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/handoff/RenderSnapshot.h"

struct RenderTargetPoolEntry;

struct SceneTargets
{
    // The seven frame targets, the back buffer's size; null when one could not be made.
    RenderTargetPoolEntry* m_pGBuffer0 = nullptr;  // colour
    RenderTargetPoolEntry* m_pGBuffer1 = nullptr;  // colour; the default scene target after the light pass
    RenderTargetPoolEntry* m_pDepth = nullptr;     // depth-stencil (format 22)
    RenderTargetPoolEntry* m_pGBuffer2 = nullptr;  // colour; the alternative scene target
    RenderTargetPoolEntry* m_pLightA = nullptr;    // written by the light pass
    RenderTargetPoolEntry* m_pLightB = nullptr;
    RenderTargetPoolEntry* m_pComposite = nullptr; // the deferred composition, read by bloom
    RenderItem m_aItems[2];
    void* m_apEffectParameters[4] = {};  // the first receives the depth target's bitmap handle
    intptr_t m_nEffectDepthTarget = -1;  // where m_apEffectParameters[0] points
    int32_t m_bGBufferPassActive = 0;
    float m_fLuminosity = 100.0f, m_fContrast = 0.0f, m_fSaturation = 1.0f;

    // Resets the items and the parameter record, publishes the record, contrast 0, the luminosity given.
    static void Init(float fLuminosity);
    // Level load, after Init: the seven targets from the level's pool (made when absent), the bloom bitmaps,
    // the lights manager's inputs and outputs, the effect-parameter targets, the debug entries (when
    // bDebugMenu), the water deformation and bloom targets. A target that cannot be made is logged and
    // left null; false then (the deferred passes are skipped each frame).
    static bool Create(bool bDebugMenu);
    // Level close: the record pointer cleared, the published handles back to -1, the water deformation and
    // bloom targets given back.
    static void Release();
    static SceneTargets* Get();

    // Bitmap handle of a target, -1 for a null one.
    static int32_t Bitmap(const RenderTargetPoolEntry* pEntry);
    bool HasAllTargets() const;
};

// The level frame's pass sequence: every pass flushes the snapshot's draw lists with its views.
void MainSceneFlush(const SRenderSnapshot& frame);
void DrawGBufferAndLights(const SRenderSnapshot& frame);
void DrawDeferredComposition(const SRenderSnapshot& frame);
void DrawFinalCopy();
// The late G-buffer layer (5) of the frame whose G-buffer pass ran last, at most once per frame: only while
// the pending flag is set, which it clears (the light pass calls it).
void DrawLateGBufferLayer();
// The frame whose light pass ran last (drawing thread): the shadow maps drawn within that pass select their
// render view through its views. An empty snapshot before any light pass.
const SRenderSnapshot& GetLightPassFrame();
// Draw callback: the deferred shader, then Default, ZPass and Shadow; the first non-zero result or -1.
int DrawDeferredItem(SDrawCallbackContext* pContext);

// ---- render-loop values -----------------------------------------------------------------------------------
// The scene target's bitmap handle of this frame (-1 the back buffer).
int32_t GetSceneTargetBitmap();
int32_t GetLateGBufferPending();
// Triangles of the frame, published after the composition (the shell prints "Polygon drawn: %d").
uint32_t GetFrameTriangleCount();
// Debug view: on/off and the index 0-7 of the target shown by the final copy.
void SetFrameDebugView(bool bOn, int32_t nIndex);
// Clear every G-buffer colour target too (the main game's clear-colour debug toggle).
void SetGBufferClearColour(bool bOn);
// The centred safe area of layer 9, as a fraction of the back buffer (1: the whole of it).
void SetSafeAreaFraction(float fFraction);
// The luminosity setting (percent of the composed colour, 100 unchanged; kept within 10..300). A level's
// frame targets start with it, and an open level's frame takes a new value at its next composition. Any
// thread.
void SetLuminositySetting(float fLuminosity);
float GetLuminositySetting();
// Feature-level rule of the depth binding: below 11_0 of the frame's display the writable view is bound.
void BindSceneDepthReadOnly(const SRenderSnapshot& frame, bool bFeatureLevelRule);
// The level editor's map-picture step, run at the end of each frame while set (game/levels sets it with
// its map-picture object; null removes it).
using FrameEndStep = void (*)();
void SetMapPictureStep(FrameEndStep pfn);
