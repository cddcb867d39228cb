#pragma once
// The cloud-save state machine: one step per main-loop iteration, a reset at exit and when leaving a game.

class SaveHTTP
{
public:
    static void Update();
    static void Reset();
    // Stops the service, giving up the camp's lock (the host's quit).
    static void Stop();

    // The main thread, or the loading-screen thread while a load runs (under the network step lock).
    static int s_nUpdateCalls;
    static int s_nResetCalls;
    static int s_nStopCalls;
};
