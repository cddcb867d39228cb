#pragma once
// The NPC's own effects (presentation halves, kind 43):
//   - CNpcComponent_FxBone (description element "fxBone", one per element): effects at a named bone of
//     the body, driven by its animation keys: a particle trail that follows the bone for a given time
//     (message 188), a bleeding wound on the bone (189) and a burst of sparks at it (192), each for the
//     component whose number the key names. A bone the body lacks makes nothing.
//   - CGameComponent_FxWater (every NPC character): ripples and splashes while the NPC wades, none while it
//     hides under water (message 39).
// Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/fx/trails/FxDripTrails.h"
#include "game/fx/water/FxWaterTracker.h"
#include "game/npc/description/NpcComponentRecord.h"

class CNpcComponent_FxBone : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageTrail = 188; // {int32 number, float seconds}
    static constexpr int32_t kMessageBlood = 189; // {int32 number, float time, int32 blood kind}
    static constexpr int32_t kMessageBurst = 192; // {int32 number}
    static constexpr int32_t kBoneNotLooked = -2;
    static constexpr float kTrailSize = 40.0f;
    static constexpr float kTrailSpacing = 20.0f;
    static constexpr float kTrailChance = 0.7f;
    static constexpr uint8_t kTrailAlpha = 255;
    static constexpr float kParkedHeight = -10000.0f;
    static constexpr int32_t kMaxBoneName = 64;

    // "num" (required), "name" (the bone), "bloodType" (read, not used here).
    explicit CNpcComponent_FxBone(SNpcParams params);
    int32_t GetNumber() const;
    // -2 before the first look-up, -1 when the body has no such bone.
    int32_t GetBone() const;
    float GetTrailTime() const;
    const SFxDripTrail& GetTrail() const;

    class CDrawClass;

private:
    CDrawClass* Draw() const;
};

class CGameComponent_FxWater : public CGameComponent
{
public:
    static constexpr int32_t kMessageDiving = 39; // uint8: 1 under water, 0 back at the surface
    static constexpr int32_t kTrackerType = CWaterFxTracker::e_TypeWaterColumn;

    CGameComponent_FxWater();
    const CWaterFxTracker& GetTracker() const;

    class CDrawClass;
};
