#pragma once
// The frame clock: the time between the ends of the last two rendered frames. The renderer stamps it when a
// frame ends (MeasureFrameTime); the network tick, the save service and the loading overlay read its delta.
//
// Threads: stamped by the thread that ends a frame, read by the game thread and the loading-screen thread;
// both values are atomics.

// Stamps the clock: the delta since the previous stamp is stored; returns the time read (seconds of
// GetPerfTimeSeconds). The first stamp's delta counts from time 0.
double MeasureFrameTime();
// The delta between the last two stamps, seconds; 0 before the first.
double GetFrameDeltaSeconds();
