#pragma once
// The networked-bullet manager: shots fired during a frame are queued and sent to the peers together
// (network event 133) once per frame. The shot queue itself comes with the weapons; until then the
// manager counts the sends it was asked for.

class CBulletNetworkManager
{
public:
    // Sends every shot queued during the frame (at most 50) and empties the queue.
    static void SendQueuedShots();
    // Main thread: SendQueuedShots calls so far.
    static int GetSendCount();
    static void ResetSendCount();
};
