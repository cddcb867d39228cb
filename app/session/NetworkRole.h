#pragma once
// Tests of the local network role, read by game code that only one peer may run.

// True when the local peer is peer 1 or no session runs (peer id 255).
bool IsPeerOneOrAlone();
// True when the game is not paused and the local peer is the host (0) or no session runs (255).
bool IsPeerZeroOrAloneAndRunning();
