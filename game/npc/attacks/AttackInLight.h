#pragma once
// CGameComponent_LaunchAttackInLight ("Attack_In_Light", kind 43): at night, an NPC that a player's lamp
// lights for a quarter of a second (within 1500 units and about 43.5 degrees of the player's facing; with
// "frontLightOnly", only while the NPC faces that player) takes the player as a target (aggro) and switches
// to one of its "light" attacks, drawn by weight. The light builds up at 4 per second and falls back at the
// same rate. It works from no behaviour or another attack, never from idling, moving, a hit reaction or a
// light attack itself. It runs every frame on the simulating peer; no draw half, no replicated state. Main
// thread only.
#include <cstdint>

#include "game/npc/attacks/AttackChoice.h"

class CGameComponent_LaunchAttackInLight : public CNpcAttackChooser
{
public:
    static constexpr int32_t kMaxAttacks = 6;
    static constexpr float kRange = 1500.0f;           // units, horizontal
    static constexpr float kLampCosine = 0.72534f;     // the lamp's cone around the player's facing
    static constexpr float kBuildRate = 4.0f;          // per second: a quarter of a second of light

    class CGameplayClass;
    explicit CGameComponent_LaunchAttackInLight(SNpcParams params);
    bool IsFrontLightOnly() const { return m_bFrontOnly; }
    // The gameplay half's light accumulator and the player the last test found (-1 none).
    float GetLight() const;
    int32_t GetLightingPlayer() const;

private:
    bool m_bFrontOnly = true;
};
