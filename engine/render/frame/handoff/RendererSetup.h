#pragma once
// The renderer's set-up as the shell calls it: the start-up registrations and objects, the per-frame
// steps, the level's render state at load and close, and the shutdown before the device goes. The frame's
// hand-off and the rendering thread are FrameRenderer's.
//
// Threads: every function runs on the main thread; the level steps and the shutdown run while the
// rendering thread is idle (after the shell has waited for the frame being drawn).
#include <cstdint>

#include "engine/render/frame/handoff/FrameHandoff.h"

struct RenderItem;

// Start-up, after the display, the frame clock and the engine modules exist and before any shader or
// material loads: the game semantics, the material library and the effect families (once per process),
// the sprite batch's 2D effect, the effect presets on the display's device, the effects' matrix sources,
// the rasterizer's view state, the camera environment, the resource-texture uploader (the banks'
// textures and font pages loaded from now on get device textures), the process's sprite batch (when none exists),
// the default texture, the shadow quality (0..3 from the settings), the frame stopwatch and the debug
// menu's texture. False when a step that the drawing needs failed (logged).
bool InitRendererServices(int32_t nShadowQuality);

// The frame's views step (CKelvarRasterizer::BuildFrameViews), after the camera views: the shadow views of
// the level's lit lights from the view of camera slot 0. Nothing while no level's render state is open.
void UpdateLevelShadowViews();

// Each frame, in the hand-off's frame preparation (before the draw lists are handed over): the lights
// manager's snapshot of the shadowed lights, its clock and tweens, and the frame's light volumes. Nothing
// while no level's render state is open.
void PrepareRendererHandOff();

// Level load, before the level's content: the renderer's per-level objects. The level's render-target pool
// (64 entries) when none exists, the instance draw-callback table, the deferred passes' level state (the
// lights manager's main lights with the directional shadow map, the frame targets with the full-screen
// shadow mask target, the volume fog map with its texture under szDataFolder) and the level's render item.
// An open state (a load without a close) is closed first.
void OpenLevelRenderer(const char* szDataFolder);
// Level load, once the level's world exists: the level's static light system ("<level path>.lit"; a missing
// light file gives a level without static lights, logged), after OpenLevelRenderer when the state is not
// open yet. False only when the light system could not be made at all.
bool LoadLevelRenderer(const char* szLevelPath, const char* szDataFolder);
// The render item of the open level (null while none is open).
const RenderItem* GetLevelRenderItem();
// Level close, while the rendering thread is idle and before the loading screen starts drawing: the back
// buffer becomes the only bound target and no texture stays bound, so that releasing the level's targets
// later in the close needs no call on the device's context (which the loading screen then uses).
void DetachLevelRenderTargets();
// Level close, with the level's services: the level's render list, the render item and the frame targets.
// Nothing when no level's render state is open.
void ReleaseLevelRenderObjects();
// Level close, after the world has been deleted: what ReleaseLevelRenderObjects releases, then the fog
// map, the light system, the lights manager, the shadow state, the pool and the draw-callback table, in
// that order. Nothing when no level's render state is open.
void CloseLevelRenderer();
bool IsLevelRendererOpen();
// The pass sequence of the frames handed off now: MainSceneFlush from OpenLevelRenderer until the level's
// frame targets are released, null (the default flush) otherwise.
SceneFlushFunction GetLevelSceneFlush();

// Shutdown, once the rendering thread has ended and before the display goes: an open level's render
// state, the dynamic geometry with the draw lists, the sprite batch, the debug menu's texture, the effect
// presets, the rasterizer's view state and the resource-texture uploader (the shell unloads the banks'
// textures and fonts first, so that their device textures are released while the device stands).
void ShutdownRendererServices();
