#pragma once
// The render instances' collision and script volumes drawn over the scene, for tuning levels: the debug
// menu's "Collision volumes" value (0 to 1, kept while the program runs) becomes the engine's "debug
// volumes" value each frame of a level; from 0.3 the renderer hands every submitted mesh's CPU mesh to
// the collision debug drawing, which draws the script volumes (one colour per instance below 0.9) and,
// from 0.9, the collision nodes, as half-transparent triangles of the debug triangle batch.
// Main thread only (the debug batches are).

#include <cstdint>

inline constexpr const char* kCollisionVolumesMenuLabel = "Collision volumes";
inline constexpr float kCollisionVolumesMenuStep = 0.1f;
// The volumes are drawn this far outside their faces (world units), each corner moved along its normal, so
// that they show over the drawn surfaces they coincide with (a crate's hull is its box).
inline constexpr float kCollisionDebugLift = 1.0f;
// From the same value the skinned instances' script volumes draw their polygons' edges as they are
// tracked, as lines over everything in this colour.
inline constexpr uint32_t kScriptVolumeEdgeColour = 0xFF00FFFFu;

// Registers the menu value and the CPU-mesh debug sink; once, at start-up.
void InstallCollisionVolumeDebug();
// The value as the engine's "debug volumes" value while a level is open (the level's global values go
// with it); nothing while the value has stayed 0.
void PublishCollisionVolumeDebug();
// The menu's value (clamped to 0..1 when published).
float& CollisionVolumeDebugValue();
