#pragma once
// CToxicCloud: a gas volume placed in a level that wounds the local players standing in it. Whether a
// point stands in it is the cached volume test of its base. On the host (or offline) each local player in
// the cloud, where the top-down volume map reads below 80, takes a hit of kind 29 at most every 0.3 s;
// the players' last hit times are shared by every cloud, so overlapping clouds hit no more often.
// Main thread.
#include <cstdint>

#include "game/levels/objects/markers/VirtualIsItInOptimizer.h"

class CToxicCloud : public CVirtualIsItInOptimizer
{
public:
    static constexpr int32_t kLocalPlayers = 4;
    static constexpr float kHitInterval = 0.3f;   // seconds of game time
    static constexpr float kBreathHeight = 80.0f; // above the player's position
    static constexpr uint8_t kVolumeMapLimit = 80;
    static constexpr float kHitDamage = 1.0f;

    const char* GetClassName() const override { return "CToxicCloud"; }
    // The game object's reset; every player's last hit time -100.
    void Reset() override;
    // Prepares the volume, then on the host (or offline) the damage pass.
    void Update() override;

    // The last hit time of a local player (0..3), -100 before any; shared by every cloud.
    static float GetLastHitTime(int32_t nPlayer);

private:
    void HitPlayersInside();
};
