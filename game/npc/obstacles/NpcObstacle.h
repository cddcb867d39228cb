#pragma once
// The blocked-by-obstacle handling of an NPC:
// - CGameComponent_NpcObstacle_TestCollision (kind 43, attached with the behaviour) watches the moving NPC
//   every 0.2 s: a wall-like surface (a normal whose height component stays below 0.2 in size) right in
//   front of it three tests in a row hands it over to the blocked behaviour, after offering the active
//   behaviour a veto on the path test (message 58; the answer goes to the blocked behaviour as message 59).
// - CGameComponent_NpcObstacle ("Behavior_Obstacle", kind 8) stops the NPC, turns it square to the wall,
//   plays the "wall" animations (something high ahead) or the "barrier" ones for a random time between its
//   min and max, then passes the obstacle (kind 9), attacks it (kind 10; a door, building or trap ahead is
//   attacked or passed half and half) or goes back to its idle behaviour. A 4-byte block (the wall's
//   heading) lets every peer play the same animations. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

// The draw that settles a blocked NPC's choice before a door, building or trap it could also pass: a value
// in [0, n), RandomInt by default (passing on non-zero). Returns the previous one; null restores the default.
using FObstacleCoin = int (*)(int n);
FObstacleCoin SetObstacleCoin(FObstacleCoin pfnCoin);

struct SNpcObstacleDesc
{
    int32_t nAnimStartLoopWall = 0;     // the start, then the loop at + 1
    int32_t nAnimStartLoopBarrier = 0;  // the same layout
    float fMinTime = 1.0f;              // seconds
    float fMaxTime = 3.0f;
    static SNpcObstacleDesc FromParams(const SNpcParams& params);
};

class CGameComponent_NpcObstacle : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageMayCheck = 58; // gameplay, byte: 1, cleared by a behaviour that vetoes
    static constexpr int32_t kMessageCheckPath = 59; // gameplay, byte: the check-path flag
    static constexpr float kWallQueryLift = 25.0f;
    static constexpr float kWallQueryLength = 110.0f;
    static constexpr float kEntityQueryLength = 100.0f;
    static constexpr float kEntityHighLift = 160.0f;
    static constexpr float kHighWallLift = 135.0f;
    static constexpr float kHighWallLength = 90.0f;
    static constexpr const char* kDebugName = "BLOCK OBSTACLE";

    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_NpcObstacle(SNpcParams params);
    const SNpcObstacleDesc& GetDesc() const { return m_Desc; }
    // The gameplay half's wait, wall direction, check-path flag and replicated heading (radians).
    float GetWaitTimer() const;
    const float* GetWallDirection() const;
    bool GetCheckPath() const;
    float GetWallHeading() const;
    // The draw half's choice at its last entry: 1 the wall animations, 0 the barrier ones, -1 none yet.
    int32_t GetShownHighWall() const;

private:
    SNpcObstacleDesc m_Desc;
};

class CGameComponent_NpcObstacle_TestCollision : public CGameComponent
{
public:
    static constexpr float kFirstTest = 0.1f;     // seconds after the reset (or the NPC stopping)
    static constexpr float kTestInterval = 0.2f;  // seconds between tests while it moves
    static constexpr float kQueryLift = 45.0f;
    static constexpr float kQueryLength = 110.0f;
    static constexpr float kFloorNormal = 0.2f;   // a normal height component this large is a floor
    static constexpr int32_t kTestsToBlock = 3;
    static constexpr float kNoWall = 1500.0f;

    class CGameplayClass;
    explicit CGameComponent_NpcObstacle_TestCollision(SNpcParams params = SNpcParams());
    // Consecutive blocked tests.
    int32_t GetBlockedCount() const;
    // Whether a hit of that normal counts as a wall.
    static bool IsWallNormal(const float* pNormal3) { return pNormal3[1] < kFloorNormal && pNormal3[1] > -kFloorNormal; }
    // How near a wall must be to block a character of that radius.
    static float BlockDistance(float fRadius) { return fRadius > 50.0f ? fRadius + 20.0f : 65.0f; }
};
