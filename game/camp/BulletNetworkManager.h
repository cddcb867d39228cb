#pragma once
// The networked-bullet manager: shots fired during a frame are queued (at most 50) and sent to the peers
// together (network event 133) once per frame. Until the projectiles are simulated here the manager keeps
// the frame's requests, so that what the weapons asked can be read back, and counts the sends.
#include <cstdint>

// One shot request as the weapons fill it.
struct SBulletShot
{
    float afSimStart[3];
    float afSimVelocity[3];
    float afVisualStart[3];
    float afVisualVelocity[3];
    float afExtra[3];
    uint8_t bAccurate;
    uint8_t nSecondByte;
    int32_t nShooterId;
    float fFixed; // 2.0 from the player's shots
    int32_t nWeaponItem;
    int32_t nProjectileItem;
    float fDamageFactor;
    float fExplosiveBoost;
    float fStoppingPower;
    float fPenetration;
    float afFactors[2];
    float fFuseTimeUsed;

    // Every field cleared: zero values, no shooter and no items (-1).
    void Init();
};

class CBulletNetworkManager
{
public:
    static constexpr int32_t kMaxShotsPerFrame = 50;

    // Queues the shot for this frame's send; false (logged) when 50 are queued already.
    static bool QueueShot(const SBulletShot& shot);
    // Sends every shot queued during the frame and empties the queue.
    static void SendQueuedShots();
    // The shots queued since the last send.
    static int32_t GetQueuedCount();
    static const SBulletShot* GetQueuedShot(int32_t n);
    // Main thread: SendQueuedShots calls so far.
    static int GetSendCount();
    static void ResetSendCount();
};
