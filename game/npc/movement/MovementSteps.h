#pragma once
// The movement steps NPC behaviours share: the step that takes a character towards a point while keeping
// it out of other characters and the world and on the ground (MoveCharacterStep, with the push of the
// characters ahead, SteerAroundCharacters), the turn of a facing towards another (TurnTowards), the drop
// of a point to the ground (DropToGround), the probe of the obstacle ahead (ProbeObstacle), the walkers'
// side-step and clear-path tests, and the launch of a ragdoll's bodies (LaunchPhysicsBodies). The area
// alert lives with the perception (AlertNpcsAround, game/npc/perception/NpcPerception.h). Main thread;
// no allocation.
#include <cstdint>

class CCharacterMessage;
class CGameEntity_Character;
struct SVec3;
namespace MorvaEngine
{
class CPhysicsMeshData;
}

constexpr float kSteerReach = 40.0f;       // how near another character's body pushes
constexpr float kSteerStrength = 870.0f;   // units per second at contact
constexpr float kSteerSmoothing = 0.85f;
constexpr float kSteerAheadCosine = 0.35f;
constexpr float kSteerRadius = 240.0f;     // characters farther than this from the mover are skipped
constexpr float kStepGravity = 1500.0f;    // units per second of drop added to every step
constexpr float kStepSweepLength = 30.0f;
constexpr float kStepGroundSnap = 5.0f;

// Moves the desired point B away from the characters ahead of the mover K at A; pSmoothed3 is the mover's
// smoothed push (the NPC character's push vector, zeroed when it is activated);
// with pPress set and bPress, B is also pushed out of that entity's body where the two would overlap.
void SteerAroundCharacters(CCharacterMessage& K, const float* pA3, float* pB3, CCharacterMessage* pPress, bool bPress,
                           float* pSmoothed3);
// The step from A towards B: steered, dropped by gravity, swept through the world with the character's
// radius and a lift of min(fLiftCap, height / 2). A character hanging fMaxAboveGround or more over the
// ground found does not move. *pOnGround tells whether the result stands on the ground.
void MoveCharacterStep(CCharacterMessage& K, float* pOut3, bool* pOnGround, const float* pFrom3, const float* pTo3,
                       float fHeight, float fRadius, float fLiftCap, float fMaxAboveGround, CCharacterMessage* pPress,
                       bool bPress, float* pSmoothed3);
// The step of an NPC moved by root motion: from its gameplay position by the delta, with its own height,
// radius and push vector, placed where the step ends.
void StepCharacterBy(CGameEntity_Character& character, const SVec3& vDelta, float fLiftCap, float fMaxAboveGround);
// Turns the facing towards the target facing by at most fTurnSpeed x frame time the shorter way; true
// (and *pReached) when the turn ends on the target.
bool TurnTowards(float* pOut3, const float* pCurrent3, const float* pTarget3, float fTurnSpeed, bool* pReached);
// The point's height becomes the ground's found under it from 200 units above.
void DropToGround(float* pPoint3);

// The obstacle probe's request and result.
struct SObstacleProbeRequest
{
    float aPosition[3] = {0, 0, 0};
    float aFacing[3] = {1, 0, 0};
    float fDistance = 45.0f;  // the NPC's distance to keep from the obstacle
    int32_t nIgnoreId = -1;   // an entity never taken for an obstacle
};
struct SObstacleProbe
{
    enum : int32_t
    {
        e_PassNone = -1,
        e_PassClimb = 0,
        e_PassVault = 1,
        e_PassVaultFall = 2,
    };
    int32_t nPass = e_PassNone;
    float fLandingHeight = -500.0f;
    float aStart[3] = {0, 0, 0};
    float aFacing[3] = {0, 0, 0};
};
// Whether the obstacle ahead can be climbed or vaulted, and where to stand for it.
void ProbeObstacle(SObstacleProbe* pOut, const SObstacleProbeRequest& request);

// Walkers: whether the way from F to T is clear of the listed characters (one blocker is tolerated), and
// the point to side-step to (false when blocked on both sides: out is T).
bool IsPathClearOfCharacters(const float* pFrom3, const float* pTo3, int32_t nOwnId, int32_t nOtherId, float fWidth);
bool SideStepAroundCharacters(float* pOut3, const float* pFrom3, const float* pTo3, int32_t nOwnId, int32_t nOtherId,
                              float fWidth, bool bAheadOnly);

// The launch of a ragdoll: base velocity, angular range, speed, spread and mode (0 scaled base velocity,
// 1 random direction, 2 spread around the base direction).
struct SLaunchRecord
{
    float aBase[3] = {0, 0, 0};
    float fAngularRange = 0.0f;
    float fSpeed = 20.0f;
    float fSpread = 0.5f;
    int32_t nMode = 0;
};
void LaunchPhysicsBodies(const SLaunchRecord& record, MorvaEngine::CPhysicsMeshData& object);
