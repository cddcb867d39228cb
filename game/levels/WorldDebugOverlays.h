#pragma once
// The world's debug overlays, drawn once a frame by the game update after the menus (the level's
// debug drawing joins here as the level code brings it). Main thread.

void DrawWorldDebugOverlays();
