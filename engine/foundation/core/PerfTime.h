#pragma once
// High-resolution time in seconds since the first call (monotonic clock).
double GetPerfTimeSeconds();

// The engine clock's current time (seconds of game time). The frame loop stores it once a frame; timed
// containers (STimedIdList) read it. 0 until the first store.
float GetEngineClockTime();
void SetEngineClockTime(float fSeconds);

// Moves the engine clock to another time at once (a joined game's clock pulled onto its host's). The engine
// clock takes the time; then the installed step handler is told the shift (new time minus old), so that the
// frame loop owning the game clock moves its own clock by the same amount and the next frame's store keeps
// the new time. Without a handler only the engine clock moves. Any thread.
using EngineClockStepHandler = void (*)(void* pContext, double dShift);
void StepEngineClockTo(float fSeconds);
// Installs the step handler (null removes it); the context is handed back on each call.
void SetEngineClockStepHandler(EngineClockStepHandler pHandler, void* pContext);
