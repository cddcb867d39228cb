#pragma once
// The player's two motion controllers: the locomotion mover (CPersoMover) turns the movement stick into a
// facing and a speed, the fall controller (CPersoFall) moves the player down when the ground is gone, lands
// it and deals the overweight fall damage. The player's root-motion step runs both each frame and hands
// their result to the movement resolution. Both read the movement parameters, a table of values filled at
// construction and again at respawn. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/player/character/SpeedRamp.h"

class CPersonnage;

// The movement parameters: 54 fixed defaults, then the later values (one from the game data). Positions
// are counted from 1 as the table is written.
struct SPersoMoveParams
{
    static constexpr int32_t kCount = 75;
    enum EPosition : int32_t
    {
        e_BaseRadius = 1,
        e_StepHeight = 2,
        e_StandardHeight = 5,
        e_RunSpeed = 7,
        e_RampRiseTime = 14,
        e_RampFallTime = 15,
        e_WalkableNormalY = 30,
        e_FallDescentSpeed = 31,
        e_FallHeight = 32,
        e_FallHeightReserved1 = 33,
        e_FallDescentDistance = 36,
        e_MaxFallSpeed = 40,
        e_SprintSpeed = 44,
        e_HardFallDistance = 55,
        e_GameDataValue = 59,
        e_LandingRumbleTime = 64,
        e_LandingRumbleStrength = 65,
    };
    float m_afValues[kCount] = {};

    // The defaults; with bFast (the game configuration's speed flag) the run speeds are 700.
    void SetDefaults(bool bFast, float fGameDataValue);
    float Get(int32_t nPosition) const { return nPosition >= 1 && nPosition <= kCount ? m_afValues[nPosition - 1] : 0.0f; }
    float& At(int32_t nPosition) { return m_afValues[nPosition - 1]; }
};

// The fall controller.
class CPersoFall
{
public:
    enum EState : int32_t
    {
        e_Grounded = 2,
        e_Falling = 3,
        e_HardFalling = 4,
        e_Landed = 5,
    };
    static constexpr int32_t kLandingAnimation = 13;
    // The landing root motion's length while no mover animation gives its own.
    static constexpr float kLandingAnimationLength = 0.4f;

    void Bind(CPersonnage* pPlayer) { m_pPlayer = pPlayer; }
    // State 2, fall distance 0, flags cleared, ramp length 1, no landing.
    void Reset();
    // One frame; the jump arguments stay false in the player's step (only falls and landings happen).
    void Update(bool bJump, bool bMayJump);
    const SVec3& GetDisplacement() const { return m_vDisplacement; }
    bool IsLanding() const { return m_fLandingTime > 0.0f; }
    void CancelLanding() { m_fLandingTime = -1.0f; }
    // The next fall continues at that vertical speed (units per second, negative downwards).
    void SetPendingLaunch(float fVerticalSpeed, float fFallDistance);
    // The player's update adds every frame's drop of its position.
    void AddFallDistance(float fDrop) { m_fFallDistance += fDrop; }
    float GetFallDistance() const { return m_fFallDistance; }
    int32_t GetState() const { return m_nState; }
    float GetLandingTime() const { return m_fLandingTime; }
    int32_t GetLandingAnimation() const { return m_nLandingAnimation; }
    // True while the fall moves the player downwards.
    bool IsMovingDown() const { return m_vDisplacement.y < 0.0f; }

private:
    void StartFall();
    void Integrate(float dt);
    void ApplyFallDamage();

    CPersonnage* m_pPlayer = nullptr;
    int32_t m_nState = e_Grounded;
    SVec3 m_vDisplacement;
    float m_fTime = 0.0f, m_fExtent = 0.0f, m_fSpeed = 0.0f, m_fHeight = 0.0f, m_fPreviousHeight = 0.0f;
    float m_fLastVerticalSpeed = 0.0f, m_fMaxFallSpeed = 0.0f, m_fRampLength = 1.0f;
    float m_fFallDistance = 0.0f;
    uint8_t m_bHard = 0, m_bNoLandingAnimation = 0, m_bBeyondCurve = 0, m_bLaunchPending = 0;
    float m_fLaunchSpeed = 0.0f, m_fLaunchFallDistance = 0.0f;
    float m_fLandingTime = -1.0f;
    int32_t m_nLandingAnimation = -1; // the last landing root motion started
};

// The locomotion mover.
class CPersoMover
{
public:
    enum EWalkState : int32_t
    {
        e_Walk_Idle = 0,
        e_Walk_Starting = 1,
        e_Walk_Moving = 2,
        e_Walk_Stopping = 3,
    };
    static constexpr int32_t kTurnRingCapacity = 30;

    void Bind(CPersonnage* pPlayer, const SPersoMoveParams* pParams);
    void SetPadIndex(int32_t nPad) { m_nPad = nPad; }
    // Facing = the direction without y, normalised ((0, 0, 1) without one, (1, 0, 0) when too short); the
    // ramp reset; walk state 0; flags cleared.
    void Reset(const SVec3* pDirection);
    // One frame: the stick, the facing, the speed ramp, the velocity, the strafe step.
    void Update(bool bMayMove, bool bSprinting);
    void SetSpeed(float fSpeed);
    void SetGroundNormal(const SVec3&) { m_vUp = {0.0f, 1.0f, 0.0f}; }
    const SVec3& GetUp() const { return m_vUp; }
    // Movement stick: forward along the camera's horizontal forward, sideways along its right, after the
    // radial dead zone (a negative one means 0.3); false and zero when centred.
    bool GetMoveStickWorldVector(float fDeadZone, SVec3* pOut) const;
    // Aim stick, dead zone 0.2, normalised.
    bool GetAimStickWorldDirection(SVec3* pOut) const;
    void SetStrafe(bool bOn);
    bool IsNotTurning() const;
    // The strafe step, while the strafe byte is set.
    void UpdateStrafe();

    const SVec3& GetFacing() const { return m_vFacing; }
    void SetFacing(const SVec3& vFacing) { m_vFacing = vFacing; }
    const SVec3& GetVelocity() const { return m_vVelocity; }
    const SVec3& GetVelocityDirection() const { return m_vVelocityDirection; }
    float GetSpeed() const { return m_fSpeed; }
    float GetDistance() const { return m_fDistance; }
    int32_t GetWalkState() const { return m_nWalkState; }
    bool IsMoving() const { return m_bMoving != 0; }
    bool IsStrafing() const { return m_bStrafe != 0; }
    // The strafe step's output: the strafe motion in the frame of the strafe facing (x sideways along
    // (-facing.z, 0, facing.x), z forward), scaled by the current over the maximum strafe speed; zero while
    // not strafing. Its x is the player's strafe value.
    const SVec3& GetStrafeOutput() const { return m_vStrafeOutput; }
    float GetStrafeValue() const { return m_vStrafeOutput.x; }
    const SSpeedRamp& GetRamp() const { return m_Ramp; }
    uint8_t GetTurnByte() const { return m_bTurn; }
    const SFloatRing& GetTurnRing() const { return m_TurnRing; }

private:
    float GetGoal(int32_t nGoal) const;

    CPersonnage* m_pPlayer = nullptr;
    const SPersoMoveParams* m_pParams = nullptr;
    int32_t m_nPad = -1;
    int32_t m_nWalkState = e_Walk_Idle;
    SVec3 m_vFacing{0.0f, 0.0f, 1.0f};
    SVec3 m_vVelocityDirection{0.0f, 0.0f, 1.0f};
    SVec3 m_vVelocity;
    float m_fSpeed = 0.0f;
    float m_fDistance = 0.0f;
    SSpeedRamp m_Ramp;
    float m_fSpeedFactor = 0.0f;
    SVec3 m_vReference{0.0f, 0.0f, 1.0f};
    SVec3 m_vUp{0.0f, 1.0f, 0.0f};
    float m_fDt = 0.0f;
    uint8_t m_bMayMove = 0, m_bSprinting = 0, m_bOnGround = 0, m_bMoving = 0, m_bStopRequested = 0;
    uint8_t m_bTurn = 0;
    // strafe state
    uint8_t m_bStrafe = 0;
    float m_fStrafeAngle = 0.0f;
    SVec3 m_vStrafeFacing{0.0f, 0.0f, 1.0f};
    float m_fStrafeSpeed = 0.0f;
    float m_fWantedStrafeSpeed = 0.0f;
    SVec3 m_vStrafeDirection{0.0f, 0.0f, 1.0f};
    SVec3 m_vStrafeOutput;
    float m_fMaxStrafeSpeed = 300.0f;
    SFloatRing m_TurnRing;
};
