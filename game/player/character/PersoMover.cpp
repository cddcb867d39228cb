/*
 * Turns the pad's sticks into the player's velocity and facing, and shapes his falls.
 * CPersoMover::Update reads the move stick in camera axes, sets the goal of a speed ramp, steps a
 * small walk state machine and multiplies the facing by the ramp's value; in strafe mode a last
 * step replaces that velocity. CPersoFall::Update is a separate state machine that gives a
 * displacement for each frame. Both take the frame time and the ground state from the player and
 * do nothing without one, so the mover has to be bound before its first update.
 */
#include "game/player/character/PersoMover.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/instances/GameObject.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStates.h"

#include <algorithm>
#include <cmath>

namespace
{
// The stick's angle is taken from this value, not from pi: the facing comes out a hair off the axis.
constexpr float kStickAngleBase = 3.14116f;
constexpr float kAirSpeedLoss = 500.0f;        // units per second squared while in the air
constexpr float kStrafeAcceleration = 1000.0f; // units per second squared
constexpr int32_t kTuningFallLimit = 155;      // encumbrance (%) at which the fall damage is full
constexpr int32_t kTuningFallDamage = 156;     // share (%) of the maximum life a full fall damage takes

// The position in this table is the parameter's index, so an entry inserted or removed shifts the
// meaning of those after it.
const float kDefaults[54] = {43,   35,  30,  200, 180, 91,  350, 600, 150, 139, 600, 600, 250, 0.15f,
                             0.1f, 0.75f, 1, 0,   0,   1,   600, 0.4f, 0.4f, 1000, 0.1f, 0.5f, 0.3f, 0.6f,
                             200,  0.69f, 400, 130, 305, 230, 800, 300, 850, 850, 430, 2000, 1500, 0.5f,
                             139,  350, 0.25f, 0,  1,   4,   100, 10,  100, 50,  85,  50};

float HorizontalLength(const SVec3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// The camera's horizontal forward (normalised) and its right vector.
void CameraAxes(SVec3* pForward, SVec3* pRight)
{
    // Starting from the identity keeps the axes defined, forward +z and right +x, if the call
    // writes nothing. A camera looking straight up or down has no horizontal forward, and +z
    // stands in for it below.
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetCameraMatrix(0, m);
    SVec3 f(m[6], 0.0f, m[8]);
    const float l = HorizontalLength(f);
    *pForward = l > 1e-6f ? SVec3(f.x / l, 0.0f, f.z / l) : SVec3(0.0f, 0.0f, 1.0f);
    *pRight = SVec3(m[0], m[1], m[2]);
}

// Brings an angle into -pi to pi so that a difference of headings takes the short way round: from
// 3.0 to -3.0 the raw difference is -6.0, which becomes about 0.28.
float WrapAngle(float a)
{
    while (a > kPi)
        a -= 2.0f * kPi;
    while (a < -kPi)
        a += 2.0f * kPi;
    return a;
}

// Heading of a horizontal direction: 0 along +z, growing towards +x.
float Heading(const SVec3& v)
{
    return std::atan2(v.x, v.z);
}

// The inverse of Heading: an angle of pi/2 gives (1, 0, 0). The result has unit length.
SVec3 FromHeading(float a)
{
    return {std::sin(a), 0.0f, std::cos(a)};
}
} // namespace

// ---- movement parameters ----

void SPersoMoveParams::SetDefaults(bool bFast, float fGameDataValue)
{
    std::copy(std::begin(kDefaults), std::end(kDefaults), m_afValues);
    // Continues the table from index 54. It is built at run time because one entry comes from the
    // caller.
    const float aLater[kCount - 54] = {350, 350, 40,  100, fGameDataValue, 2,   8,   0.5f, 0.5f, 0.25f, 1,
                                       800, 10,  1000, 300, 300,           300, 120, 0.1f, 262.5f, 0.3f};
    std::copy(std::begin(aLater), std::end(aLater), m_afValues + 54);
    // Has to follow both copies, which would otherwise overwrite the two speeds.
    if (bFast)
        At(e_RunSpeed) = At(e_SprintSpeed) = 700.0f;
}

// ---- fall controller ----

void CPersoFall::Reset()
{
    // Also drops a launch that is still pending. The ramp length goes to 1 and not 0 because
    // Integrate divides by it, and a landing time of -1 keeps the countdown in Update from
    // running.
    m_nState = e_Grounded;
    m_fFallDistance = 0.0f;
    m_bHard = m_bNoLandingAnimation = m_bBeyondCurve = m_bLaunchPending = 0;
    m_fRampLength = 1.0f;
    m_fLandingTime = -1.0f;
    m_vDisplacement = {};
}

void CPersoFall::SetPendingLaunch(float fVerticalSpeed, float fFallDistance)
{
    // Only stores the launch; StartFall consumes it when the next fall begins. The vertical speed
    // is negative downwards.
    m_bLaunchPending = 1;
    m_fLaunchSpeed = fVerticalSpeed;
    m_fLaunchFallDistance = fFallDistance;
}

void CPersoFall::Update(bool, bool)
{
    if (!m_pPlayer)
        return;
    const float dt = m_pPlayer->GetFrameTime();
    if (m_nState == e_Grounded)
    {
        // Cleared before StartFall can run, so that the fall distance of a pending launch, written
        // there, survives this update.
        m_vDisplacement = {};
        m_fFallDistance = 0.0f;
        m_bHard = 0;
    }
    if (m_fLandingTime > 0.0f)
        m_fLandingTime -= dt;
    if (m_nState == e_Grounded)
    {
        if (m_pPlayer->IsOnGround())
            return;
        // The first step of the fall is integrated in the same update, so the player does not hang
        // for a frame when the ground is lost.
        StartFall();
        Integrate(dt);
        return;
    }
    // Tested before the ground check below, so a fall that passes the limit just before touchdown
    // still counts as hard. A hard fall does the damage on landing and suppresses the landing
    // animation.
    if (m_nState == e_Falling && m_fFallDistance > m_pPlayer->GetMoveParams().Get(SPersoMoveParams::e_HardFallDistance))
    {
        m_bHard = 1;
        m_nState = e_HardFalling;
        m_bNoLandingAnimation = 1;
    }
    if (m_nState == e_Falling || m_nState == e_HardFalling)
    {
        Integrate(dt);
        if (m_pPlayer->IsOnGround())
        {
            if (m_bHard)
                ApplyFallDamage();
            m_nState = e_Landed;
            m_vDisplacement = {};
            m_fFallDistance = 0.0f;
            m_bHard = 0;
        }
        return;
    }
    if (m_nState == e_Landed)
    {
        // Reached one update after touchdown. The state returns to grounded at once; only the
        // landing time keeps running while the animation plays.
        if (!m_bNoLandingAnimation)
        {
            // The landing's root motion sets the landing time (its own length when the mover has it).
            m_nLandingAnimation = kLandingAnimation;
            m_fLandingTime = kLandingAnimationLength;
            if (CMoverAnim* pMover = m_pPlayer->GetMoverAnim())
            {
                pMover->Start(*m_pPlayer, kLandingAnimation, 1.0f);
                if (const float fLength = pMover->GetAnimLength(kLandingAnimation); fLength > 0.0f)
                    m_fLandingTime = fLength;
            }
        }
        m_nState = e_Grounded;
    }
}

void CPersoFall::StartFall()
{
    const SPersoMoveParams& p = m_pPlayer->GetMoveParams();
    // The values are copied at the start, so a parameter change during the fall does not bend the
    // curve already under way.
    m_fExtent = p.Get(SPersoMoveParams::e_FallDescentDistance) * 1.25f;
    m_fSpeed = p.Get(SPersoMoveParams::e_FallDescentSpeed);
    m_fHeight = p.Get(m_pPlayer->GetActionState() == e_PersoState_Reserved1 ? SPersoMoveParams::e_FallHeightReserved1
                                                                            : SPersoMoveParams::e_FallHeight);
    m_fMaxFallSpeed = p.Get(SPersoMoveParams::e_MaxFallSpeed);
    m_nState = e_Falling;
    m_fTime = 0.0f;
    m_fPreviousHeight = m_fHeight;
    m_bNoLandingAnimation = 0;
    m_bBeyondCurve = 0;
    m_fRampLength = 1.0f;
    m_fLastVerticalSpeed = 0.0f;
    if (m_bLaunchPending)
    {
        m_bLaunchPending = 0;
        m_fRampLength = 1.5f;
        m_fLastVerticalSpeed = 550.0f;
        const float fSpan = m_fMaxFallSpeed - 550.0f;
        // Picks the time at which Integrate yields the launch speed again. With a launch at -700
        // and a maximum of 850 the span is 300, the ramp share 0.5 and the curve position 0.5 *
        // 1.5 + 1 = 1.75, where the ramp gives 550 + 300 * 0.5 = 700 downwards.
        if (fSpan > 0.0f && m_fSpeed > 0.0f)
            m_fTime = ((-m_fLaunchSpeed - 550.0f) / fSpan * m_fRampLength + 1.0f) * m_fExtent / m_fSpeed / 2.0f;
        m_fFallDistance = m_fLaunchFallDistance;
    }
}

void CPersoFall::Integrate(float dt)
{
    m_fTime += dt;
    // Time in which the curve uses up the whole fall height. If it comes out as zero, u is set to
    // 2 and the fall goes straight to the speed ramp.
    const float fHalf = m_fSpeed > 0.0f ? m_fExtent / m_fSpeed * 0.5f : 0.0f;
    const float u = fHalf > 0.0f ? m_fTime / fHalf : 2.0f;
    // A parabola from the full height at u = 0 down to zero at u = 1: with a height of 100, u =
    // 0.5 gives 75, so 25 units have been fallen. The displacement is the difference from the
    // previous frame's height.
    const float h = m_fHeight - m_fHeight * u * u;
    m_vDisplacement = {};
    if (u > 1.0f)
    {
        m_bBeyondCurve = 1;
        // Past the curve the speed is blended from the last one reached on it to the maximum, so
        // it does not jump at the join. With a ramp length of 1, u = 1.5 is halfway between the
        // two, and from u = 2 the speed stays at the maximum.
        const float k = std::min(u - 1.0f, m_fRampLength) / m_fRampLength;
        m_vDisplacement.y = -((m_fMaxFallSpeed - m_fLastVerticalSpeed) * k + m_fLastVerticalSpeed) * dt;
    }
    else
    {
        m_vDisplacement.y = h - m_fPreviousHeight;
        if (dt > 0.0f)
            m_fLastVerticalSpeed = -(m_vDisplacement.y / dt);
    }
    m_fPreviousHeight = h;
}

void CPersoFall::ApplyFallDamage()
{
    // An encumbrance of 1 is 100 percent; up to there even a hard fall costs no life.
    const float e = m_pPlayer->GetEncumbrance();
    if (e <= 1.0f)
        return;
    // The share grows linearly above 100 percent. With the limit at 150 and the damage at 40, an
    // encumbrance of 1.25 gives a share of 0.5, which takes 20 of a maximum life of 100. A limit
    // of 100 or less gives the full share, which also avoids dividing by zero.
    const float fLimit = CFileVar::GetValue(kTuningFallLimit) / 100.0f - 1.0f;
    const float fShare = fLimit > 0.0f ? std::min(1.0f, (e - 1.0f) / fLimit) : 1.0f;
    const float fDamage = CFileVar::GetValue(kTuningFallDamage) / 100.0f * m_pPlayer->GetMaxLife() * fShare;
    m_pPlayer->TakeFallDamage(fDamage);
}

// ---- locomotion mover ----

void CPersoMover::Bind(CPersonnage* pPlayer, const SPersoMoveParams* pParams)
{
    m_pPlayer = pPlayer;
    m_pParams = pParams;
    m_TurnRing.Init(kTurnRingCapacity);
}

void CPersoMover::Reset(const SVec3* pDirection)
{
    if (!pDirection)
        m_vFacing = {0.0f, 0.0f, 1.0f};
    else
    {
        const SVec3 v(pDirection->x, 0.0f, pDirection->z);
        const float l = HorizontalLength(v);
        // The facing must keep unit length, since Update uses it in a dot product and scales it by
        // the speed. A direction with almost no horizontal part falls back to +x.
        m_vFacing = l < 0.01f ? SVec3(1.0f, 0.0f, 0.0f) : SVec3(v.x / l, 0.0f, v.z / l);
    }
    m_Ramp.Reset();
    m_nWalkState = e_Walk_Idle;
    m_bMayMove = m_bSprinting = m_bOnGround = m_bMoving = m_bStopRequested = 0;
    m_vVelocity = {};
    m_fSpeed = m_fDistance = 0.0f;
}

void CPersoMover::SetSpeed(float fSpeed)
{
    // Value and goal are set together: with the value alone, the ramp would still hold its old
    // goal.
    m_Ramp.m_fValue = m_Ramp.m_fLevel = fSpeed;
    m_fSpeed = fSpeed;
}

float CPersoMover::GetGoal(int32_t nGoal) const
{
    return PadGoalPressure(m_nPad, nGoal);
}

bool CPersoMover::GetMoveStickWorldVector(float fDeadZone, SVec3* pOut) const
{
    float f = GetGoal(0) - GetGoal(1);
    float r = GetGoal(3) - GetGoal(2);
    // A negative dead zone selects the default of 0.3. The resulting vector is not normalised, so
    // its length still tells how far the stick is pushed.
    ApplyRadialDeadZone(f, r, fDeadZone < 0.0f ? 0.3f : fDeadZone);
    if (f == 0.0f && r == 0.0f)
    {
        *pOut = {};
        return false;
    }
    SVec3 vForward, vRight;
    CameraAxes(&vForward, &vRight);
    *pOut = vForward * f + vRight * r;
    return true;
}

bool CPersoMover::GetAimStickWorldDirection(SVec3* pOut) const
{
    float f = GetGoal(4) - GetGoal(5);
    float r = GetGoal(7) - GetGoal(6);
    ApplyRadialDeadZone(f, r, 0.2f);
    if (f == 0.0f && r == 0.0f)
    {
        *pOut = {};
        return false;
    }
    SVec3 vForward, vRight;
    CameraAxes(&vForward, &vRight);
    SVec3 v = vForward * f + vRight * r;
    // Unlike the move stick's vector, this one is normalised: only the direction of the aim
    // counts.
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *pOut = l > 0.0f ? v * (1.0f / l) : SVec3();
    return l > 0.0f;
}

void CPersoMover::Update(bool bMayMove, bool bSprinting)
{
    if (!m_pPlayer || !m_pParams)
        return;
    const float dt = m_pPlayer->GetFrameTime();
    m_fDt = dt;
    m_bMayMove = bMayMove ? 1 : 0;
    m_bSprinting = bSprinting ? 1 : 0;
    m_bOnGround = m_pPlayer->IsOnGround() ? 1 : 0;
    const float fMaximum = m_pPlayer->GetMoveSpeed();
    m_Ramp.m_fMaximum = fMaximum;
    m_Ramp.m_fRiseTime = m_pParams->Get(SPersoMoveParams::e_RampRiseTime);
    m_Ramp.m_fFallTime = m_pParams->Get(SPersoMoveParams::e_RampFallTime);

    // For a player who is not locally owned, the pad is not read and the moving flag, facing and
    // ramp goal stay as they were, while the state machine and the ramp below still run.
    if (bMayMove && m_pPlayer->IsLocallyOwned())
    {
        float x = GetGoal(1) - GetGoal(0);
        float y = GetGoal(2) - GetGoal(3);
        ApplyRadialDeadZone(x, y, 0.3f);
        bool bDebugCamera = false;
        CKelvarCamera::IsCurrent(0, &bDebugCamera);
        if (bDebugCamera)
            x = y = 0.0f;
        if (m_bOnGround && (x != 0.0f || y != 0.0f))
        {
            SVec3 vRight;
            CameraAxes(&m_vReference, &vRight);
            // The reference axis turned about the vertical axis by the stick's angle.
            const float a = kStickAngleBase - std::atan2(y, x);
            const float ca = std::cos(a), sa = std::sin(a);
            SVec3 vWanted(m_vReference.x * ca - m_vReference.z * sa, 0.0f, m_vReference.x * sa + m_vReference.z * ca);
            m_fSpeedFactor = std::min(std::sqrt(x * x + y * y), 1.0f);
            const float fGround = m_pPlayer->GetGroundAnimSpeedFactor();
            if (bSprinting)
                m_Ramp.m_fLevel = fMaximum;
            else
            {
                // The goal shrinks with the angle still to be turned. At full stick and a ground
                // factor of 1, a maximum of 350 gives 350 straight ahead, 175 at 90 degrees and 0
                // for a full reversal. A sprint skips this.
                const float c = std::clamp(vWanted.x * m_vFacing.x + vWanted.z * m_vFacing.z, -1.0f, 1.0f);
                m_Ramp.m_fLevel = fMaximum * m_fSpeedFactor * (1.0f + c) / 2.0f * fGround;
            }
            // The facing turns towards the wanted facing by a fraction of the angle between them.
            const float fFraction = std::clamp(m_fSpeedFactor * fGround * dt * 10.0f, 0.0f, 1.0f);
            // At full stick, a ground factor of 1 and a frame of 0.02 s the fraction is 0.2, so a
            // gap of 90 degrees closes by 18. The clamp to 1 above prevents turning past the
            // target in a long frame.
            const float fFrom = Heading(m_vFacing);
            const float fDelta = WrapAngle(Heading(vWanted) - fFrom);
            m_vFacing = FromHeading(fFrom + fDelta * fFraction);
            m_bMoving = 1;
        }
        else if (m_bOnGround)
        {
            if (bSprinting)
            {
                m_Ramp.m_fLevel = fMaximum;
                m_bMoving = 1;
            }
            else
            {
                m_bStopRequested = 1;
                m_Ramp.m_fLevel = 0.0f;
                m_bMoving = 0;
            }
        }
        else
            m_Ramp.m_fLevel = std::max(0.0f, m_Ramp.m_fLevel - kAirSpeedLoss * dt);
    }
    else if (!bMayMove)
    {
        // The state goes straight to idle without a stopping phase; the velocity is forced to zero
        // further down whatever the ramp still holds.
        m_bMoving = m_bStopRequested = 0;
        m_nWalkState = e_Walk_Idle;
    }

    m_Ramp.m_vDirection[0] = m_vFacing.x;
    m_Ramp.m_vDirection[1] = m_vFacing.y;
    m_Ramp.m_vDirection[2] = m_vFacing.z;
    // Starting and stopping last one update each, so the ramp is told to rise or fall once per
    // change of direction in speed and not on every frame.
    switch (m_nWalkState)
    {
    case e_Walk_Idle:
        if (m_bMoving)
        {
            m_nWalkState = e_Walk_Starting;
            m_Ramp.StartRise();
        }
        break;
    case e_Walk_Starting:
        if (m_bMoving)
            m_nWalkState = e_Walk_Moving;
        else
        {
            m_nWalkState = e_Walk_Stopping;
            m_Ramp.StartFall();
        }
        break;
    case e_Walk_Moving:
        if (!m_bMoving)
        {
            m_nWalkState = e_Walk_Stopping;
            m_Ramp.StartFall();
        }
        break;
    default:
        if (m_bMoving)
        {
            m_nWalkState = e_Walk_Moving;
            m_Ramp.StartRise();
        }
        else
            m_nWalkState = e_Walk_Idle;
        break;
    }
    if (m_pPlayer->IsBlocked())
        m_Ramp.HurryFall(0.25f);
    // Runs after the goal, the limits and the state changes are set, so the velocity below already
    // reflects this frame's input.
    m_Ramp.Update(dt, true);

    m_vVelocity = bMayMove ? m_vFacing * m_Ramp.m_fValue : SVec3();
    m_fSpeed = std::sqrt(m_vVelocity.x * m_vVelocity.x + m_vVelocity.y * m_vVelocity.y + m_vVelocity.z * m_vVelocity.z);
    m_fDistance = m_fSpeed * dt;
    // At zero speed the last direction is kept, which also avoids a division by zero.
    if (m_fSpeed > 0.0f)
        m_vVelocityDirection = m_vVelocity * (1.0f / m_fSpeed);
    // Has to come last, because in strafe mode it replaces the velocity computed above. The speed
    // and distance members keep the values of the normal walk.
    UpdateStrafe();
}

void CPersoMover::SetStrafe(bool bOn)
{
    // Only a real change of mode takes over the current walking speed, so the strafe starts
    // without a jump and repeated calls do not disturb its speed.
    if ((m_bStrafe != 0) != bOn)
        m_fStrafeSpeed = m_fWantedStrafeSpeed = m_fSpeed;
    m_bStrafe = bOn ? 1 : 0;
    if (bOn)
        m_fStrafeAngle = Heading(m_vFacing);
    else
        m_vStrafeOutput = {};
    if (m_pPlayer)
    {
        float aDirection[3] = {m_vFacing.x, m_vFacing.y, m_vFacing.z};
        m_pPlayer->GetDirection(aDirection);
        m_vStrafeDirection = {aDirection[0], aDirection[1], aDirection[2]};
    }
}

bool CPersoMover::IsNotTurning() const
{
    // The average is taken before the absolute value, so quick turns left and right cancel out.
    // The limit is 1 radian per second over the last five entries, which UpdateStrafe records.
    return std::fabs(m_TurnRing.AverageLast(5)) <= 1.0f;
}

void CPersoMover::UpdateStrafe()
{
    if (!m_bStrafe || !m_pPlayer || m_pPlayer->IsDownOrDead())
        return;
    m_vVelocity = {};
    ScreenPrintf("Strafe angle %f", static_cast<double>(m_fStrafeAngle));
    m_vStrafeOutput = {};
    const float fFrameTime = GetGameFrameTime();
    // The target: the aim stick's direction when it gives one, else the player's direction.
    SVec3 vTarget;
    if (!GetAimStickWorldDirection(&vTarget))
    {
        float aDirection[3] = {m_vFacing.x, 0.0f, m_vFacing.z};
        m_pPlayer->GetDirection(aDirection);
        vTarget = {aDirection[0], 0.0f, aDirection[2]};
    }
    const float fTarget = Heading(vTarget);
    const float fBefore = m_fStrafeAngle;
    const float fError = WrapAngle(fTarget - m_fStrafeAngle);
    const float e = std::fabs(fError);
    // The turn slows as the error closes: about 21 radians per second at pi, 13.6 at pi/2 and
    // towards zero near the target. The wrapped error never exceeds pi, which keeps the base of
    // the power from going negative.
    const float g = std::pow(1.0f - e / kPi, 1.5f);
    const float fStep = (1.0f - g) * 21.0f * fFrameTime;
    // An error smaller than the step goes straight to the target, so the angle does not swing
    // around it.
    m_fStrafeAngle = e < fStep ? fTarget : WrapAngle(m_fStrafeAngle + (fError < 0.0f ? -fStep : fStep));
    m_vStrafeFacing = FromHeading(m_fStrafeAngle);
    // The difference is wrapped so that crossing from pi to -pi is not recorded as almost a full
    // turn.
    m_TurnRing.Push(fFrameTime > 0.0f ? WrapAngle(m_fStrafeAngle - fBefore) / fFrameTime : 0.0f);

    SVec3 vStick;
    float w = 0.0f;
    // With the stick released the wanted speed is zero but the old direction stays, so the player
    // slows down along it.
    if (GetMoveStickWorldVector(-1.0f, &vStick))
    {
        const float l = std::sqrt(vStick.x * vStick.x + vStick.y * vStick.y + vStick.z * vStick.z);
        w = std::min(l, 1.0f);
        m_vStrafeDirection = vStick * (1.0f / l);
    }
    m_fWantedStrafeSpeed = w * m_pPlayer->GetGroundAnimSpeedFactor() * m_fMaxStrafeSpeed;
    // Limits the change in both directions: a frame of 0.02 s allows 20 units per second more or
    // less.
    const float fMaxChange = kStrafeAcceleration * fFrameTime;
    m_fStrafeSpeed += std::clamp(m_fWantedStrafeSpeed - m_fStrafeSpeed, -fMaxChange, fMaxChange);
    ScreenPrintf("strafe wanted speed %f, current speed %f", static_cast<double>(m_fWantedStrafeSpeed),
                 static_cast<double>(m_fStrafeSpeed));
    m_vVelocity = m_vStrafeDirection * m_fStrafeSpeed;
    const float fShare = m_fMaxStrafeSpeed > 0.0f ? std::clamp(m_fStrafeSpeed / m_fMaxStrafeSpeed, 0.0f, 1.0f) : 0.0f;
    const SVec3& f = m_vStrafeFacing;
    // The movement expressed relative to the facing, scaled by the share of the maximum speed: z
    // is along the facing and x across it. Facing +z and moving along +x at half speed gives
    // (-0.5, 0, 0).
    m_vStrafeOutput = SVec3(m_vStrafeDirection.x * -f.z + m_vStrafeDirection.z * f.x, 0.0f,
                            m_vStrafeDirection.x * f.x + m_vStrafeDirection.z * f.z) *
                      fShare;
}
