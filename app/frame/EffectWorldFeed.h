#pragma once
// What the renderer's effects read of the game (engine/render/effects/EffectWorldInputs.h): the
// day-and-night cycle's night factors, the light night factor of the dawn and dusk hours, the game clock
// and the lamps of the local players. The frame's services install it at the begin of each game update
// (FrameServices.cpp); the effects then read the game's state of that frame. Outside a level (no cycle,
// no session) it answers full day and no players, as the engine's stand-in does. Main thread, read by the
// drawing thread while the frame hand-off keeps the game thread idle.

// Installs the game's answers as the effects' world inputs (once; later calls change nothing while they
// stay installed).
void InstallEffectWorldFeed();
// Whether the game's answers are the installed ones.
bool IsEffectWorldFeedInstalled();
