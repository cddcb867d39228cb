#pragma once
// The placed objects of the game session's level data: their per-frame step, run by the game update after
// the ambient music (the placed-object classes join it as the level code brings them). Main thread.

void PlacedObjectsFrameStep();
