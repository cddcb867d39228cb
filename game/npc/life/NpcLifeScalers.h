#pragma once
// The two companions of an NPC's life (CGameComponent_Life): CGameComponent_LifeScaler sets the maximum
// life from the description's base life and the current level ("NpcLifeFactor" x base, message 28), on
// every peer; CGameComponent_Multiplayer_LifeScaler, one of the character's fixed components, shrinks the
// damage of every hit (message 19) when more players share the game. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

// Presentation message of the life scaler: float, its new base life.
constexpr int32_t kMsgLifeScalerBase = 196;

class CGameComponent_LifeScaler : public CGameComponent, public CNpcComponentRecord
{
public:
    class CDrawClass;
    // The base life is the record's "startLife".
    explicit CGameComponent_LifeScaler(SNpcParams params);
    float GetBaseLife() const;
    float GetAppliedMaximum() const;
};

class CGameComponent_Multiplayer_LifeScaler : public CGameComponent
{
public:
    class CGameplayClass;
    CGameComponent_Multiplayer_LifeScaler();
    // The damage after the scaling: damage / ((p x 0.01 x (n - 1) + 1) x max x r) x max for n players, the
    // difficulty's p (life percent per added player) and r (resistance). Unchanged for no player, a
    // maximum that is unknown (-1) or 0, or r <= 0 (or any value that is not finite).
    static float ScaleDamage(float fDamage, float fMaximum, int32_t nPlayers, float fPercentPerPlayer,
                             float fResistance);
};
