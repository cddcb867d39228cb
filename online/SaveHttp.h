#pragma once
// The cloud-save state machine: one step per main-loop iteration, a reset at exit and when leaving a game.

class SaveHTTP
{
public:
    static void Update();
    static void Reset();

    static int s_nUpdateCalls; // main thread
    static int s_nResetCalls;  // main thread
};
