#pragma once
// High-resolution time in seconds since the first call (monotonic clock).
double GetPerfTimeSeconds();

// The engine clock's current time (seconds of game time). The frame loop stores it once a frame; timed
// containers (STimedIdList) read it. 0 until the first store.
float GetEngineClockTime();
void SetEngineClockTime(float fSeconds);
