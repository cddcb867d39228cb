#pragma once
// The approach-then-strike steps the NPC attacks share. An attack that is entered turns its NPC to face the
// target (FaceTargetOnEnter); each frame it looks at the target (SChaseView: both positions, the distance,
// the entity); deciding, it strikes at once when the target stands within reach and in sight, or sends its
// NPC running after the target (StrikeNowOrChase); chasing, it decides again when the aggro turned to
// another target (TargetChanged) and strikes once the target has come within reach and in sight
// (CaughtUp). A camp building or trap as the target is left to the obstacle attack (HandToObstacleAttack).
// The strike's own steps follow the NPC's root motion through the movement step (StrikeStepTo,
// FollowRootMotion, within the root-motion step's limits of game/npc/behaviours/NpcBehaviourGameplay.h)
// and scale their damage by the NPC damage curve (NpcDamageFactor). Main thread only.
#include <cstdint>

class CCharacterMessage;
class CGameComponent_AggroInterface;
class CGameEntity;
class CGameEntity_Character;
class CMoverAnim;

constexpr float kChaseDecideSlack = 30.0f;         // units: deciding, a strike starts within reach + this

// The target as an attack sees it in one frame.
struct SChaseView
{
    int32_t nTargetId = -1;
    CGameEntity* pTarget = nullptr;       // null when no entity bears the id
    float aNpc[3] = {0.0f, 0.0f, 0.0f};    // the NPC's gameplay position
    float aTarget[3] = {0.0f, 0.0f, 0.0f}; // the target's position, zero when the aggro has none
    float fDistance = 0.0f;                // units, in 3D
};
SChaseView LookAtTarget(CGameEntity_Character& npc, const CGameComponent_AggroInterface& aggro);
// The distance between two points in 3D.
float ChaseDistance(const float* pFrom3, const float* pTo3);

// Turns the character to face the point, in the horizontal plane; unchanged when it stands above it.
void FaceTowards(CCharacterMessage& character, const float* pFrom3, const float* pTo3);
// On entering an attack: the target's id (-1 without an aggro), the NPC turned to face the target when
// both are known.
int32_t FaceTargetOnEnter(CGameEntity_Character* pNpc, const CGameComponent_AggroInterface* pAggro);

// The NPC runs after that entity (the locomotion's move-to-entity order).
void RunAfter(CGameEntity& npc, int32_t nTargetId);
// Deciding: true when the target stands within fReach units and in sight (the strike starts now);
// otherwise the NPC is sent running after it and false returned.
bool StrikeNowOrChase(CGameEntity& npc, const SChaseView& view, float fReach);
// Chasing: true when the target has come nearer than fReach units and stands in sight.
bool CaughtUp(const SChaseView& view, float fReach);
// Chasing: true when the aggro turned to another target than nChasedId, which then becomes the chased one.
bool TargetChanged(const SChaseView& view, int32_t& nChasedId);

// Makes the NPC's behaviour of that kind the active one; false when the NPC has none.
bool SwitchNpcBehaviour(CGameEntity& npc, int32_t nKind);
// A camp building or trap as the target is struck by the obstacle attack: true when that attack took over,
// false for any other target or when the NPC has no obstacle attack.
bool HandToObstacleAttack(CGameEntity& npc, const CGameEntity* pTarget);

// The NPC damage curve at the profile's level; 1 without game data.
float NpcDamageFactor();
// A strike's step of the NPC from one point towards another, through the movement step (the target pressed
// out of the way when bPress), the NPC placed where it ends.
void StrikeStepTo(CGameEntity_Character& npc, const float* pFrom3, const float* pTo3, CCharacterMessage* pPress,
                  bool bPress);
// A strike's step by the mover's root motion since its last sample, pressing pPress out of the way; the
// NPC then faces the mover's facing unless that is vertical.
void FollowRootMotion(CGameEntity_Character& npc, CMoverAnim& mover, CCharacterMessage* pPress);
