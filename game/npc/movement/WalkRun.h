#pragma once
// The NPC locomotion (kind 18), updated every frame whatever behaviour is active: behaviours order it to
// walk or run to an entity (message 2) or a point (message 3) or to stop (message 4) and read its state
// (message 5). It follows a navigation path, starts with an optional start animation whose root motion sets
// the speed, then walks or runs at the description's speed, turns smoothly, side-steps other characters,
// waits when hemmed in and keeps the character on the ground; the presentation half plays the gait on
// every peer from the 2 replicated bytes. CGameComponent_Move_WalkRun has up to 8 walk and 8 run variants;
// CGameComponent_Move_WalkRun_Dependent_Life runs slower and changes its run as the NPC loses life.
// Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

// Messages of the locomotion.
enum ENpcMoveMessage : int32_t
{
    e_MsgMoveToEntity = 2,  // {int32 entity id, uint8 run}
    e_MsgMoveToPoint = 3,   // {3 floats, uint8 run}
    e_MsgMoveStop = 4,
    e_MsgMoveState = 5,     // 2 bytes out: moving, walking (or under half life)
    e_MsgMayRun = 6,        // uint8 preset 1: any component may clear it
    e_MsgMoveFall = 34,     // the step left the character off the ground
};

// A move order's payloads.
struct SMoveToEntity
{
    static constexpr int32_t kBytes = 5;
    int32_t nEntityId = -1;
    uint8_t bRun = 0;
    bool Read(const void* pData, int32_t nLength);
    void Write(uint8_t* pOut5) const;
};
struct SMoveToPoint
{
    static constexpr int32_t kBytes = 13;
    float aPoint[3] = {0, 0, 0};
    uint8_t bRun = 0;
    // False for a short payload or a point that is not finite.
    bool Read(const void* pData, int32_t nLength);
    void Write(uint8_t* pOut13) const;
};

// The modes of byte 0, bits 0-1.
enum ENpcMoveMode : int32_t
{
    e_MoveStopped = 0,
    e_MoveBlocked = 1,
    e_MoveWalking = 2,
    e_MoveRunning = 3,
};

class CGameComponent_Move_WalkRun : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMaxVariants = 8;
    static constexpr float kAimDistance = 500.0f;
    static constexpr float kLiftCap = 40.0f;
    static constexpr float kMaxAboveGround = 1000.0f;
    static constexpr float kBlockWait = 1.0f;
    static constexpr int32_t kLostFrames = 29;

    struct SGait
    {
        int32_t nAnim = 0;
        float fSpeed = 0.0f;
        float fTurnSpeed = 0.0f;
        int32_t nStartAnim = -1;
        int32_t nStartMoverAnim = -1;
    };
    class CGameplayClass;
    class CDrawClass;

    explicit CGameComponent_Move_WalkRun(SNpcParams params);
    CGameplayClass* Gameplay() const;
    // The working mode and speed of the gameplay half, and the replicated bytes.
    int32_t GetMode() const;
    float GetSpeed() const;
    const uint8_t* GetState() const;
};

class CGameComponent_Move_WalkRun_Dependent_Life : public CGameComponent, public CNpcComponentRecord
{
public:
    class CGameplayClass;
    class CDrawClass;

    explicit CGameComponent_Move_WalkRun_Dependent_Life(SNpcParams params);
    CGameplayClass* Gameplay() const;
    float GetSpeed() const;
    // The run's target speed at that life fraction (clamped to 0..1).
    float RunSpeedAt(float fLifeFraction) const;
};
