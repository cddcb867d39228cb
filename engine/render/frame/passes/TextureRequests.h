#pragma once
// The renderer's texture-request counters: how many textures the frame asked the renderer for. The game
// update clears them at the start of each frame; the texture requests add to them as they are made.
// Main thread.
#include <cstdint>

void ResetTextureRequestCounters();
// One texture asked for in this frame.
void AddTextureRequest();
int32_t GetTextureRequestCount();
