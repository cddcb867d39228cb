/*
 * Works out how characters move through the world and past each other, one frame at a time, and
 * how physics bodies are thrown. A step runs from StepCharacterBy to MoveCharacterStep, which
 * bends the goal around other characters, adds gravity and sweeps the result against the world.
 * Separate helpers turn a facing, probe an obstacle for a way over it and look for characters in
 * the path. World queries leave their answer in the shared WorldQueryResult, so it must be read
 * before the next query replaces it.
 */
#include "game/npc/movement/MovementSteps.h"

#include "engine/foundation/math/Angles.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/contact/SweptMove.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kStepDisplayDelay = 0.02f; // the entity interpolation time

float StepLength3(const float* a)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// A listed character's position as the steering sees it: an NPC simulated here answers its gameplay
// position, any other its displayed position moved on by its velocity.
void SteerPositionOf(CCharacterMessage& other, float* pOut3)
{
    auto* pNpc = dynamic_cast<CGameEntity_Character*>(&other);
    if (pNpc && pNpc->IsSimulatedHere())
    {
        pNpc->GetGameplayPosition(pOut3);
        return;
    }
    // The position is carried ahead by 1.2 * 0.02 = 0.024 seconds of movement: a velocity of 100
    // adds 2.4 units.
    other.GetPosition(pOut3);
    float v[3] = {0, 0, 0};
    other.GetVelocity(v);
    for (int i = 0; i < 3; ++i)
        pOut3[i] += v[i] * 1.2f * kStepDisplayDelay;
}

// The world's segment query: whether something was hit, the hit point and the hit surface's normal.
bool StepSegment(const SVec3& a, const SVec3& b, SVec3* pHit, SVec3* pNormal)
{
    if (!g_pKelvarWorld)
        return false;
    g_pKelvarWorld->QuerySegment(a, b);
    const SWorldQueryResult& r = WorldQueryResult;
    if (r.m_nHitState < e_WorldHit_Polygon)
        return false;
    // The hit distance is a fraction of the segment, not a length: 0.5 puts the hit halfway from a
    // to b.
    if (pHit)
        *pHit = a + (b - a) * r.m_fHitDistance;
    if (pNormal)
        *pNormal = SVec3(r.m_vHitPlane[0], r.m_vHitPlane[1], r.m_vHitPlane[2]);
    return true;
}

// Without a world or a ground hit the result is the point's own height, so only pFound tells real
// ground from none.
float StepGroundUnder(const SVec3& p, bool* pFound)
{
    *pFound = false;
    if (!g_pKelvarWorld)
        return p.y;
    g_pKelvarWorld->FindGroundHeight(p);
    if (WorldQueryResult.m_nHitState < e_WorldHit_Polygon)
        return p.y;
    *pFound = true;
    return WorldQueryResult.m_fGroundHeight;
}

// A vector with no horizontal length gives zero instead of a division by zero, and callers then
// see a direction that matches nothing.
SVec3 StepFlatUnit(float x, float z)
{
    const float f = std::sqrt(x * x + z * z);
    return f > 0.0f ? SVec3(x / f, 0.0f, z / f) : SVec3(0.0f, 0.0f, 0.0f);
}
} // namespace

// Bends the goal B in place. Characters ahead add a push that is smoothed over successive calls,
// and pPress, left out of that push, is resolved by cylinder overlap instead. A character without
// a radius is not steered at all, and its smoothed push stays as it was.
void SteerAroundCharacters(CCharacterMessage& K, const float* A, float* B, CCharacterMessage* pPress, bool bPress,
                           float* pSmoothed3)
{
    const float rK = K.GetRadius();
    if (!(rK > 0.0f))
        return;
    float d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const float fLength = StepLength3(d);
    for (float& c : d)
        c = fLength > 0.0f ? c / fLength : 0.0f;
    float push[3] = {0, 0, 0};
    const int32_t nCount = CCharacterMessage::GetListedCount();
    for (int32_t i = 0; i < nCount; ++i)
    {
        CCharacterMessage* pOther = CCharacterMessage::GetListedCharacter(i);
        if (!pOther || pOther == &K || pOther == pPress)
            continue;
        float p[3];
        SteerPositionOf(*pOther, p);
        const float dx = p[0] - A[0], dy = p[1] - A[1], dz = p[2] - A[2];
        if (dx * dx + dy * dy + dz * dz > kSteerRadius * kSteerRadius)
            continue;
        // The radii count at 0.8, which lets characters come a little closer than touching:
        // centres 100 apart with radii of 40 leave a gap of 100 - 32 - 32 = 36.
        const float fGap = std::sqrt(dx * dx + dz * dz) - 0.8f * pOther->GetRadius() - 0.8f * rK;
        if (!(fGap < kSteerReach))
            continue;
        // The push grows as the gap closes. Gaps under 20, including the negative ones of
        // overlapping characters, count as 20, so the push stops growing there.
        const float f = std::max(std::max(fGap, 20.0f) / kSteerReach, 0.0001f);
        const SVec3 u = StepFlatUnit(dx, dz);
        if (u.x * d[0] + u.z * d[2] > kSteerAheadCosine)
        {
            push[0] -= (1.0f - f) * kSteerStrength * u.x;
            push[2] -= (1.0f - f) * kSteerStrength * u.z;
        }
    }
    const float dt = GetGameFrameTime();
    for (int k = 0; k < 3; ++k)
    {
        // This runs even when nobody is near, so an old push fades out over several steps instead
        // of ending at once. The caller must keep the same three floats from one step to the next.
        pSmoothed3[k] = kSteerSmoothing * pSmoothed3[k] + (1.0f - kSteerSmoothing) * push[k];
        B[k] += pSmoothed3[k] * dt;
    }
    if (!pPress || !bPress)
        return;
    const int32_t nType = pPress->GetEntityType();
    if (nType != kEntityTypePlayer && nType != kEntityTypeBait && !(nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast))
        return;
    float e[3], v[3] = {0, 0, 0};
    pPress->GetPosition(e);
    pPress->GetVelocity(v);
    const SVec3 vE(e[0] + v[0] * kStepDisplayDelay, e[1] + v[1] * kStepDisplayDelay, e[2] + v[2] * kStepDisplayDelay);
    SVec3 vPush;
    if (CylinderOverlap(vE, 0.8f * pPress->GetRadius(), pPress->GetHeight(), SVec3(B[0], B[1], B[2]), rK, K.GetHeight(),
                        &vPush))
    {
        // Only the horizontal part is applied; the height is left to gravity and the sweep.
        B[0] += vPush.x;
        B[2] += vPush.z;
    }
}

// Steering and gravity change the goal before the sweep, so neither can carry the character past
// the collision test. The start is never changed, and the outcome is either the swept position or
// the start itself.
void MoveCharacterStep(CCharacterMessage& K, float* pOut3, bool* pOnGround, const float* pFrom3, const float* pTo3,
                       float fHeight, float fRadius, float fLiftCap, float fMaxAboveGround, CCharacterMessage* pPress,
                       bool bPress, float* pSmoothed3)
{
    float a[3] = {pFrom3[0], pFrom3[1], pFrom3[2]};
    float b[3] = {pTo3[0], pTo3[1], pTo3[2]};
    // A character can be lifted by at most half its height, whatever the cap: a height of 180
    // limits it to 90.
    const float fLift = std::min(fLiftCap, 0.5f * fHeight);
    SteerAroundCharacters(K, a, b, pPress, bPress, pSmoothed3);
    // Gravity is a fixed drop speed here; nothing builds up from frame to frame. A zero radius
    // gets no drop.
    if (fRadius > 0.0f)
        b[1] -= kStepGravity * GetGameFrameTime();
    SVec3 vOut(b[0], b[1], b[2]);
    if (g_pKelvarWorld)
        SweepMoveWithCollision(&vOut, SVec3(a[0], a[1], a[2]), SVec3(b[0], b[1], b[2]), fRadius, fLift, kStepSweepLength,
                               false);
    // Reads the result as the sweep left it, so no other world query may come between the two.
    const bool bGround = g_pKelvarWorld && WorldQueryResult.m_nHitState >= e_WorldHit_Polygon;
    const float fGround = bGround ? WorldQueryResult.m_fGroundHeight : vOut.y;
    // A step whose ground lies too far below the start is refused, which keeps the character from
    // walking off a high edge. With a limit of 120, a start at 100 and ground at -50 differ by
    // 150, so the character stays put and counts as on the ground.
    if (bGround && a[1] - fGround >= fMaxAboveGround)
    {
        std::memcpy(pOut3, a, sizeof(a));
        *pOnGround = true;
        return;
    }
    pOut3[0] = vOut.x;
    pOut3[1] = vOut.y;
    pOut3[2] = vOut.z;
    *pOnGround = !g_pKelvarWorld || (bGround && vOut.y - fGround < kStepGroundSnap);
    // Within the snap distance the feet are set exactly on the ground, also when the sweep ended
    // below it, since the difference is then negative. Higher up, the swept height is kept.
    if (bGround && *pOnGround)
        pOut3[1] = fGround;
}

bool TurnTowards(float* pOut3, const float* pCurrent3, const float* pTarget3, float fTurnSpeed, bool* pReached)
{
    const float h = HeadingFromVector({pCurrent3[0], pCurrent3[1], pCurrent3[2]});
    const float t = HeadingFromVector({pTarget3[0], pTarget3[1], pTarget3[2]});
    const int nSide = AngleTurnSign(h, t);
    const float fRemaining = AngleDistance(h, t);
    const float fStep = fTurnSpeed * GetGameFrameTime();
    // The turn is cut to the remaining angle, so it cannot overshoot and swing back: a step of 0.5
    // with 0.3 left turns by 0.3 and reports the target as reached.
    const bool bReached = fStep >= fRemaining;
    Vector3 v;
    DirectionFromAngle(v, WrapAngle(h + float(nSide) * std::min(fStep, fRemaining)));
    pOut3[0] = v.x;
    pOut3[1] = v.y;
    pOut3[2] = v.z;
    if (pReached)
        *pReached = bReached;
    return bReached;
}

void DropToGround(float* pPoint3)
{
    bool bFound = false;
    // The search starts 200 above, so a point somewhat below the surface still finds it. Without
    // ground the point keeps its height.
    const float fGround = StepGroundUnder(SVec3(pPoint3[0], pPoint3[1] + 200.0f, pPoint3[2]), &bFound);
    if (bFound)
        pPoint3[1] = fGround;
}

// Each stage returns as soon as it fails, and nPass is set only near the end, so callers must
// judge by nPass: the landing height may already be filled in when a later stage gives up.
void ProbeObstacle(SObstacleProbe* pOut, const SObstacleProbeRequest& q)
{
    *pOut = SObstacleProbe();
    const SVec3 p(q.aPosition[0], q.aPosition[1], q.aPosition[2]);
    const SVec3 d(q.aFacing[0], q.aFacing[1], q.aFacing[2]);
    // 1. A vertical wall ahead.
    const SVec3 vWallStart = p + SVec3(0.0f, 60.0f, 0.0f);
    SVec3 W, N;
    if (!StepSegment(vWallStart, vWallStart + d * 150.0f, &W, &N) || !(std::fabs(N.y) < 0.1f))
        return;
    // The entity to ignore (the target being chased) is never the obstacle: a hit on an instance standing
    // where that entity stands ends the probe.
    if (q.nIgnoreId >= 0 && WorldQueryResult.m_nHitState == e_WorldHit_Instance)
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            if (auto* pIgnored = dynamic_cast<CCharacterMessage*>(pManager->FindByNetworkId(q.nIgnoreId)))
            {
                float e[3];
                pIgnored->GetPosition(e);
                // The target's radius gets a margin of 10: with a radius of 40, a hit up to 50
                // from its centre is taken as the target.
                const float dx = e[0] - W.x, dz = e[2] - W.z, r = pIgnored->GetRadius() + 10.0f;
                if (dx * dx + dz * dz <= r * r)
                    return;
            }
    const SVec3 Nh = StepFlatUnit(N.x, N.z);
    // L runs along the wall, a quarter turn from its normal: a normal of (1,0,0) gives (0,0,1).
    const SVec3 L = StepFlatUnit(-N.z, N.x);
    // 2. Its top, 60 to 145 above the feet, flat enough.
    const SVec3 vTopAt = W - Nh * 6.0f;
    SVec3 T, vTopNormal;
    if (!StepSegment(SVec3(vTopAt.x, p.y + 250.0f, vTopAt.z), SVec3(vTopAt.x, p.y, vTopAt.z), &T, &vTopNormal) ||
        !(T.y >= p.y + 60.0f && T.y <= p.y + 145.0f) || !(vTopNormal.y >= 0.85f))
        return;
    float fTop = T.y;
    // 3. Room on the ledge: 45 units on each side along the wall.
    const SVec3 a = T + SVec3(0.0f, 10.0f, 0.0f);
    SVec3 c = a, X, Y;
    const bool bSideOne = StepSegment(a, a + L * 45.0f, &X, nullptr);
    // The centre moves away from the blocked side until 45 units are free. A hit 30 units along L
    // moves it 15 back, and the second ray then reaches 60 the other way.
    if (bSideOne)
        c = X - L * 45.0f;
    const bool bSideTwo = StepSegment(a, c - L * 45.0f, &Y, nullptr);
    if (bSideTwo)
        c = Y + L * 45.0f;
    // Moving away from side two shifts the centre towards side one, beyond what the first ray
    // covered. A hit 20 units away moves it 25, so the room up to 70 has to be checked again.
    if (bSideTwo && !bSideOne && StepSegment(c, c + L * 45.0f, nullptr, nullptr))
        return;
    bool bFound = false;
    const float fLedge = StepGroundUnder(c, &bFound);
    // Ground more than 20 off the measured top means the moved centre is over a gap or a different
    // level.
    if (!bFound || std::fabs(fLedge - fTop) > 20.0f)
        return;
    T = SVec3(c.x, fLedge, c.z);
    fTop = fLedge;
    W.x = T.x + 6.0f * N.x;
    W.z = T.z + 6.0f * N.z;
    // Hits on both sides mean the free stretch is at most 90 wide, too narrow for 45 on each side.
    if (bSideOne && bSideTwo)
        return;
    // 4. Clear over the top.
    const SVec3 Q = W - Nh * 85.75f;
    if (StepSegment(SVec3(p.x, fTop + 10.0f, p.z), SVec3(Q.x, fTop + 10.0f, Q.z), nullptr, nullptr))
        return;
    // 5. Somewhere to land.
    SVec3 vLanding, vLandingNormal;
    const bool bLanded = StepSegment(SVec3(Q.x, p.y + 250.0f, Q.z), SVec3(Q.x, p.y - 60.0f, Q.z), &vLanding, &vLandingNormal);
    if (!bLanded)
        vLanding = SVec3(Q.x, p.y - 60.0f, Q.z);
    pOut->fLandingHeight = bLanded ? vLanding.y : -500.0f;
    if (!(WorldQueryResult.m_vHitPlane[1] >= 0.8f))
        return;
    // 6. Room to land.
    if (g_pKelvarWorld && g_pKelvarWorld->CollideSphere(vLanding + SVec3(0.0f, 45.0f, 0.0f), 35.0f, true))
        return;
    // 7. Something to hold on to.
    bool bHold = false;
    for (const float s : {-25.0f, 25.0f})
    {
        const SVec3 h = T + L * s;
        SVec3 vNormal;
        // One good hold out of the two is enough, and the second ray is skipped once the first has
        // found it.
        bHold = bHold || (StepSegment(SVec3(h.x, T.y + 30.0f, h.z), SVec3(h.x, T.y - 30.0f, h.z), nullptr, &vNormal) &&
                          vNormal.y >= 0.8f);
    }
    if (!bHold)
        return;
    // 8. The kind of pass.
    if (bLanded)
    {
        // Heights are relative to the feet and the limits are exclusive. With feet at 100, a
        // landing at 200 is a climb and one at 120 a vault, while exactly 160 is neither and ends
        // the probe.
        if (pOut->fLandingHeight > p.y + 60.0f && pOut->fLandingHeight < p.y + 145.0f)
            pOut->nPass = SObstacleProbe::e_PassClimb;
        else if (pOut->fLandingHeight > p.y - 60.0f && pOut->fLandingHeight < p.y + 60.0f)
            pOut->nPass = SObstacleProbe::e_PassVault;
        else
            return;
    }
    else
        pOut->nPass = SObstacleProbe::e_PassVaultFall;
    // 9. Where to start from.
    pOut->aStart[0] = W.x + N.x * q.fDistance;
    // The start height hangs 100 below the ledge and does not depend on where the feet are now.
    pOut->aStart[1] = fTop - 100.0f;
    pOut->aStart[2] = W.z + N.z * q.fDistance;
    const SVec3 f = StepFlatUnit(-N.x, -N.z);
    pOut->aFacing[0] = f.x;
    pOut->aFacing[1] = 0.0f;
    pOut->aFacing[2] = f.z;
}

namespace
{
// Visits the listed characters but the two named whose centre lies within fReach and their radius of F (with
// their radius, position and offset from F) until visit returns true; says whether one did.
template <class Visit>
bool FindNearCharacter(const float* F, int32_t nOwnId, int32_t nOtherId, float fReach, Visit&& visit)
{
    const int32_t nCount = CCharacterMessage::GetListedCount();
    for (int32_t i = 0; i < nCount; ++i)
    {
        CCharacterMessage* pOther = CCharacterMessage::GetListedCharacter(i);
        if (!pOther || pOther->GetNetworkId() == nOwnId || pOther->GetNetworkId() == nOtherId)
            continue;
        const float r = pOther->GetRadius();
        float p[3];
        pOther->GetPosition(p);
        const SVec3 vRel(p[0] - F[0], p[1] - F[1], p[2] - F[2]);
        if (Length(vRel) > fReach + r)
            continue;
        if (visit(r, p, vRel))
            return true;
    }
    return false;
}
} // namespace

// One character in the way still leaves the path clear; it takes two to block it. T gives only the
// direction, so characters beyond it count as well when they are within reach.
bool IsPathClearOfCharacters(const float* F, const float* T, int32_t nOwnId, int32_t nOtherId, float w)
{
    const SVec3 u = StepFlatUnit(T[0] - F[0], T[2] - F[2]);
    int32_t nBlockers = 0;
    return !FindNearCharacter(F, nOwnId, nOtherId, w + 150.0f, [&](float r, const float* p, const SVec3& vRel) {
        const float t = vRel.x * u.x + vRel.z * u.z;
        const SVec3 vOn(F[0] + t * u.x, F[1], F[2] + t * u.z);
        // The order of the tests matters: the counter rises only for someone ahead and inside the
        // corridor. With w = 50 and r = 40 the corridor is 0.8 * 50 + 40 = 80 wide on each side.
        return t > 0.0f && Length(SVec3(p[0], p[1], p[2]) - vOn) < 0.8f * w + r && ++nBlockers >= 2;
    });
}

// Gives T itself with true when nobody is in the way, T with false when both sides are taken, and
// otherwise a point diagonally ahead on the free side.
bool SideStepAroundCharacters(float* pOut3, const float* F, const float* T, int32_t nOwnId, int32_t nOtherId, float w,
                              bool bAheadOnly)
{
    const SVec3 u = StepFlatUnit(T[0] - F[0], T[2] - F[2]);
    const SVec3 s(u.z, 0.0f, -u.x);
    bool bSide = false, bOther = false;
    FindNearCharacter(F, nOwnId, nOtherId, w + 50.0f, [&](float r, const float* p, const SVec3& vRel) {
        const float t = u.x * vRel.x + u.z * vRel.z;
        if (bAheadOnly && t <= 0.0f)
            return false;
        const SVec3 vOn(F[0] + t * u.x, F[1], F[2] + t * u.z);
        if (!(Length(SVec3(p[0], p[1], p[2]) - vOn) < w + r))
            return false;
        if (s.x * vRel.x + s.z * vRel.z > 0.0f)
            bSide = true;
        else
            bOther = true;
        // Never stops the visit early, because both sides have to be known before one is chosen.
        return false;
    });
    if (bSide && bOther)
    {
        std::memcpy(pOut3, T, 3 * sizeof(float));
        return false;
    }
    if (!bSide && !bOther)
    {
        std::memcpy(pOut3, T, 3 * sizeof(float));
        return true;
    }
    // Steps away from the occupied side. With F at the origin, u = (1,0,0), w = 50 and someone on
    // the s side, (0,0,-1), the point is (50,0,50).
    const float fSign = bSide ? -1.0f : 1.0f;
    pOut3[0] = F[0] + w * u.x + fSign * w * s.x;
    pOut3[1] = F[1];
    pOut3[2] = F[2] + w * u.z + fSign * w * s.z;
    return true;
}

void LaunchPhysicsBodies(const SLaunchRecord& R, MorvaEngine::CPhysicsMeshData& O)
{
    // Turns on the same three switches that CNpcRagdoll::SwitchOff turns off.
    for (const int nSwitch : {0, 1, 3})
        O.SetFlagAll(nSwitch, true);
    const float fBaseLength = StepLength3(R.aBase);
    float b[3] = {0, 0, 0};
    if (fBaseLength > 0.0f)
        for (int k = 0; k < 3; ++k)
            b[k] = R.aBase[k] / fBaseLength;
    const auto spread = [](float fRange) { return -fRange + RandomFloat() * 2.0f * fRange; };
    const int nBodies = O.GetBodyCount();
    for (int i = 0; i < nBodies; ++i)
    {
        float v[3] = {0, 0, 0};
        switch (R.nMode)
        {
        case 0:
        {
            const float f = 0.7f + 0.6f * RandomFloat();
            for (int k = 0; k < 3; ++k)
                v[k] = R.aBase[k] * f;
            break;
        }
        case 1:
        {
            for (float& c : v)
                c = 2.0f * RandomFloat() - 1.0f;
            const float f = StepLength3(v);
            // The speed lies between half and all of fSpeed: 400 gives 200 to 400.
            const float fSpeed = R.fSpeed / 2.0f + RandomFloat() * R.fSpeed / 2.0f;
            for (float& c : v)
                c = (f > 0.0f ? c / f : c) * fSpeed;
            break;
        }
        case 2:
        {
            // Scatters each axis around the base direction without bringing it back to unit
            // length, so the spread changes the speed too. A zero base gives no linear velocity.
            for (int k = 0; k < 3; ++k)
                v[k] = b[k] + spread(R.fSpread);
            const float f = (0.7f + 0.6f * RandomFloat()) * fBaseLength;
            for (float& c : v)
                c *= f;
            break;
        }
        default:
            // An unknown mode leaves the bodies switched on with the velocities they had.
            continue;
        }
        float w[3];
        for (float& c : w)
            c = spread(R.fAngularRange);
        O.SetLinearVelocity(i, v);
        O.SetAngularVelocity(i, w);
    }
}

void StepCharacterBy(CGameEntity_Character& character, const SVec3& vDelta, float fLiftCap, float fMaxAboveGround)
{
    float p[3], out[3];
    character.GetGameplayPosition(p);
    const float goal[3] = {p[0] + vDelta.x, p[1] + vDelta.y, p[2] + vDelta.z};
    bool bOnGround = true;
    // Nobody is pressed against in this step, and the character's own push vector carries the
    // steering over to the next one.
    MoveCharacterStep(character, out, &bOnGround, p, goal, character.GetHeight(), character.GetRadius(), fLiftCap,
                      fMaxAboveGround, nullptr, false, character.GetPushVector());
    character.SetPosition(out, false);
}
