#pragma once
// What the renderer's effects read of the game (engine/render/effects/EffectWorldInputs.h): the
// day-and-night cycle's night factors, the light night factor of the dawn and dusk hours, the game clock
// and the lamps of the local players. The frame's services take them at the begin of each game update
// (FrameServices.cpp) into a copy, guarded by one lock, that the drawing thread reads while the main thread
// goes on with the next frame. Outside a level (no cycle, no session) it answers full day and no players,
// as the engine's stand-in does.

// Main thread, once a frame: takes this frame's values and installs the game's answers as the effects'
// world inputs (the first time, or after something else was installed).
void InstallEffectWorldFeed();
// Whether the game's answers are the installed ones.
bool IsEffectWorldFeedInstalled();
