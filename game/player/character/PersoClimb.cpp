// Climbing: while the player moves freely, a probe looks for a low wall or ledge in front of him (a
// nearly vertical wall facing him, a flat top 60 to 130 units above his feet, room above it, and room to
// stand on it or beyond it); with one found, the climb goal starts e_PersoState_Climb, which carries him
// onto the ledge or over the wall at a speed that falls with the weight he carries.
#include "game/player/character/Personnage.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/config/TuningFile.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/character/PadGoals.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kTuningClimbStamina = 110;      // "Perso Stamina, grimper (pourcentage 0-100)"
constexpr int32_t kTuningClimbRecoverDelay = 111; // "Perso Stamina, grimper delai recover (en sec)"
constexpr int32_t kTuningClimbWeightLimit = 151;  // "Poids, grimper limite poids(%)"
constexpr int32_t kTuningClimbWeightSpeed = 152;  // "Poids, grimper limite vitesse(%)"
constexpr float kWallProbeHeight = 60.0f;
constexpr float kWallProbeLength = 70.0f;
constexpr float kWallMaxNormalY = 0.1f;
constexpr float kWallFacing = -0.9f;
constexpr float kIntoWall = 6.0f;
constexpr float kProbeTop = 250.0f;
constexpr float kMinTop = 60.0f;
constexpr float kMaxTop = 130.0f;
constexpr float kTopNormalY = 0.85f;
constexpr float kGroundNormalY = 0.8f;
constexpr float kHeadRoom = 10.0f;
constexpr float kBeyondWall = 60.0f;
constexpr float kLandingBelow = 30.0f;
constexpr float kLowLanding = 50.0f;
constexpr float kLandingBack = 35.0f;
constexpr float kLandingUp = 25.0f;
constexpr float kLandingClear = 45.0f;
constexpr float kLandingSphere = 35.0f;
constexpr float kEdgeSide = 25.0f;
constexpr float kEdgeAbove = 30.0f;
constexpr float kEdgeDepth = 60.0f;
constexpr float kLedgeDepths[5] = {15.0f, 25.0f, 35.0f, 45.0f, 55.0f};
constexpr float kLedgeAbove = 40.0f;
constexpr float kLedgeProbe = 80.0f;
constexpr float kSideProbe = 45.0f;
constexpr float kSideLift = 10.0f;
constexpr float kTopTolerance = 20.0f;
constexpr float kTargetOut = 100.0f;
constexpr float kTargetDown = 100.0f;
constexpr float kDefaultClimbTime = 1.0f; // seconds, for a character without the climb animations
constexpr int32_t kClimbAnims[4] = {0, 13, 14, 15};
constexpr int32_t kClimbMoverAnims[4] = {0, 10, 11, 12};
constexpr float kLiftBeginKind2 = 0.9f;   // remaining seconds at which a low wall's height change ends
constexpr float kLedgeHeightLess = 100.0f; // a ledge climb's height change is that much smaller
// Elapsed seconds over which the height blends in from the start: kind 1, then kinds 2 and 3.
constexpr float kHeightBlend[2][2] = {{0.0f, 0.2f}, {0.15f, 0.3f}};
constexpr float kLiftStart[4] = {0.0f, 0.14f, 0.5f, 0.0f};
constexpr float kLiftSpan[4] = {0.0f, 0.15f, 0.54f, 0.3f};
constexpr float kKind3Shortening = 0.05f;
constexpr float kBlendTime = 0.2f;
constexpr float kLaunchSpeed = -550.0f;
constexpr int32_t kClimbUpLanding = 120; // what the landing key (8012) plays after a climb without a ledge

// A world segment: true on a hit, with the hit point and the plane's normal.
bool Segment(const SVec3& a, const SVec3& b, SVec3* pHit = nullptr, SVec3* pNormal = nullptr)
{
    if (!g_pKelvarWorld)
        return false;
    g_pKelvarWorld->QuerySegment(a, b);
    const SWorldQueryResult& r = WorldQueryResult;
    if ((r.m_nHitState != e_WorldHit_Polygon && r.m_nHitState != e_WorldHit_Instance) || r.m_fHitDistance > 1.0f)
        return false;
    if (pHit)
        *pHit = a + (b - a) * r.m_fHitDistance;
    if (pNormal)
        *pNormal = SVec3(r.m_vHitPlane[0], r.m_vHitPlane[1], r.m_vHitPlane[2]);
    return true;
}

SVec3 Up(float f)
{
    return SVec3(0.0f, f, 0.0f);
}
} // namespace

bool CPersonnage::CentreClimbSpot(SVec3* pTop, const SVec3& vNormal) const
{
    // Along the wall, both ways, from just above the top.
    const SVec3 vAlong = Cross(vNormal, SVec3(0.0f, 1.0f, 0.0f));
    SVec3 p = *pTop + Up(kSideLift);
    bool abFree[2] = {true, true};
    for (int32_t nSide = 0; nSide < 2; ++nSide)
    {
        const SVec3 vDir = vAlong * (nSide == 0 ? kSideProbe : -kSideProbe);
        SVec3 vHit;
        if (Segment(p, p + vDir, &vHit))
        {
            abFree[nSide] = false;
            p = vHit - vDir;
        }
    }
    if (abFree[0] && !abFree[1] && Segment(p, p + vAlong * kSideProbe))
        return false;
    if (!abFree[0] && !abFree[1])
        return false;
    // The floor under the centred point.
    SVec3 vFloor;
    SVec3 vFloorNormal;
    if (!Segment(p, p - Up(kProbeTop), &vFloor, &vFloorNormal) || std::fabs(vFloor.y - pTop->y) > kTopTolerance)
        return false;
    *pTop = SVec3(p.x, vFloor.y, p.z) - vNormal * kIntoWall;
    return true;
}

bool CPersonnage::FindClimbSpot()
{
    m_Climb.nKind = 0;
    // 1: standing, able to act, not overloaded, and with stamina or the skill to climb without.
    if (m_Fall.GetState() != CPersoFall::e_Grounded || !CanAct())
        return false;
    const float fWeightLimit = CFileVar::GetValue(kTuningClimbWeightLimit) / 100.0f;
    if (GetEncumbrance() > fWeightLimit)
        return false;
    if (GetStamina() <= 0.0f && (!m_pStats || m_pStats->GetStat(e_PersoStat_Stamina0_CanClimb) <= 0.0f))
        return false;
    const SVec3 vFeet = m_vLogical;
    const SVec3& f = m_Mover.GetFacing();
    // 2: a nearly vertical wall that faces the player.
    SVec3 vWall, n;
    const SVec3 vFrom = vFeet + Up(kWallProbeHeight);
    if (!Segment(vFrom, vFrom + f * kWallProbeLength, &vWall, &n))
        return false;
    if (std::fabs(n.y) >= kWallMaxNormalY || Dot(f, n) >= kWallFacing)
        return false;
    // 3: a flat top 60 to 130 above the feet.
    const SVec3 vInto = vWall - n * kIntoWall;
    SVec3 vTop, vTopNormal;
    if (!Segment(SVec3(vInto.x, vFeet.y + kProbeTop, vInto.z), SVec3(vInto.x, vFeet.y, vInto.z), &vTop, &vTopNormal))
        return false;
    const float fTop = vTop.y - vFeet.y;
    if (fTop < kMinTop || fTop > kMaxTop || vTopNormal.y < kTopNormalY)
        return false;
    if (!CentreClimbSpot(&vTop, n))
        return false;
    // 4: room above the top.
    const SVec3 vBehind = vWall - n * kBeyondWall;
    if (Segment(SVec3(vFeet.x, vTop.y + kHeadRoom, vFeet.z), SVec3(vBehind.x, vTop.y + kHeadRoom, vBehind.z)))
        return false;
    // 5: where the climb lands beyond the wall face.
    SVec3 vLanding, vLandingNormal;
    const bool bLanding = Segment(SVec3(vBehind.x, vFeet.y + kProbeTop, vBehind.z),
                                  SVec3(vBehind.x, vFeet.y - kLandingBelow, vBehind.z), &vLanding, &vLandingNormal);
    m_Climb.fLanding = bLanding ? vLanding.y : SPersoClimb::kNoLanding;
    if (bLanding && vLandingNormal.y < kGroundNormalY)
        return false;
    // 6: a low landing needs room to come down beside the wall.
    if (bLanding && vLanding.y < vFeet.y + kLowLanding)
    {
        const SVec3 vBack = vLanding + n * kLandingBack + Up(kLandingUp);
        if (Segment(vLanding + Up(kLandingClear), vBack + Up(kLandingClear)))
            return false;
        if (g_pKelvarWorld && g_pKelvarWorld->CollideSphere(vBack + Up(kLandingClear), kLandingSphere, true))
            return false;
    }
    // 7: ground at one side of the top at least.
    const SVec3 vAlong = Cross(n, SVec3(0.0f, 1.0f, 0.0f));
    bool bEdge = false;
    for (float fSide : {kEdgeSide, -kEdgeSide})
    {
        const SVec3 vEdge = vTop + vAlong * fSide + Up(kEdgeAbove);
        SVec3 vGround, vGroundNormal;
        if (Segment(vEdge, vEdge - Up(kEdgeDepth), &vGround, &vGroundNormal) && vGroundNormal.y >= kGroundNormalY)
            bEdge = true;
    }
    if (!bEdge)
        return false;
    // 8: the kind of climb.
    int32_t nKind = 0;
    if (!bLanding)
        nKind = 3;
    else if (vLanding.y > vFeet.y + kMinTop && vLanding.y < vFeet.y + kMaxTop)
        nKind = 1;
    else if (vLanding.y < vFeet.y + kMinTop && vLanding.y > vFeet.y - kLandingBelow)
        nKind = 2;
    if (nKind == 1)
        for (float fDepth : kLedgeDepths)
        {
            const SVec3 vLedge = vTop - n * fDepth + Up(kLedgeAbove);
            if (!Segment(vLedge, vLedge - Up(kLedgeProbe)))
                return false;
        }
    if (nKind == 0)
        return false;
    // 9: the climb's kind, top and target.
    m_Climb.nKind = nKind;
    m_Climb.fTop = vTop.y;
    m_Climb.vTarget = SVec3(vWall.x, vTop.y - kTargetDown, vWall.z) + n * kTargetOut;
    m_Climb.vDirection = n * -1.0f;
    return true;
}

float CPersonnage::GetClimbSpeed() const
{
    const float e = GetEncumbrance();
    if (e <= 1.0f)
        return 1.0f;
    const float fLimit = CFileVar::GetValue(kTuningClimbWeightLimit) / 100.0f;
    const float fSlowest = CFileVar::GetValue(kTuningClimbWeightSpeed) / 100.0f;
    const float fSpan = fLimit - 1.0f;
    const float t = fSpan > 0.0f ? std::min((e - 1.0f) / fSpan, 1.0f) : 1.0f;
    return 1.0f + (fSlowest - 1.0f) * t;
}

void CPersonnage::StartClimb()
{
    SetActionState(e_PersoState_Climb);
    if (m_pStamina)
    {
        m_pStamina->Consume(CFileVar::GetValue(kTuningClimbStamina) * 0.01f);
        m_pStamina->SetRecoverDelay(CFileVar::GetValue(kTuningClimbRecoverDelay));
    }
    m_Climb.fElapsed = 0.0f;
    m_Climb.fSpeed = GetClimbSpeed();
    const float fLength = PlayActionAnim(kClimbAnims[m_Climb.nKind], false, m_Climb.fSpeed) * m_Climb.fSpeed;
    m_Climb.fRemaining = fLength > 0.0f ? fLength : kDefaultClimbTime;
    if (m_Climb.nKind == 3)
        m_Climb.fRemaining -= m_Climb.fSpeed * kKind3Shortening;
    m_Climb.vStart = m_vLogical;
    m_Climb.vStartFacing = m_Mover.GetFacing();
    m_Climb.fTotal = m_Climb.fRemaining;
    // The mover animation starts from the climb target, the player's facing kept.
    const int32_t nMover = kClimbMoverAnims[m_Climb.nKind];
    m_Climb.bRootMotion = m_pMoverAnim && m_pMoverAnim->GetAnimLength(nMover) > 0.0f;
    if (m_Climb.bRootMotion)
    {
        m_Climb.vMoverPosition = m_Climb.vTarget;
        m_Climb.vMoverFacing = m_Climb.vStartFacing;
        m_pMoverAnim->Start(m_Climb.vTarget, m_mOrientation, m_Climb.vStartFacing, nMover, m_Climb.fSpeed);
    }
}

void CPersonnage::UpdateClimbRootMotion()
{
    const int32_t nKind = m_Climb.nKind;
    const float dt = m_fFrameTime * m_Climb.fSpeed;
    const float l = kLiftStart[nKind];
    const float m = l + kLiftSpan[nKind];
    const float o = nKind == 2 ? kLiftBeginKind2 : l;
    // 1: the climb's time goes on.
    m_Climb.fElapsed += dt;
    // 2: the root motion carries the mover's place from the target until m seconds remain.
    if (m_Climb.fRemaining > m)
        m_pMoverAnim->Update(m_Climb.vMoverPosition, m_Climb.vMoverFacing);
    SVec3 vPosition = m_Climb.vMoverPosition;
    SVec3 vFacing = m_Climb.vMoverFacing;
    // 3: from m down to o remaining seconds the height goes evenly to the landing.
    if (nKind != 3 && m_Climb.fLanding != SPersoClimb::kNoLanding && m > o)
    {
        const float fChange = m_Climb.fLanding - m_Climb.vTarget.y - (nKind == 1 ? kLedgeHeightLess : 0.0f);
        vPosition.y += fChange * std::clamp((m - m_Climb.fRemaining) / (m - o), 0.0f, 1.0f);
    }
    // 4: blended in from the start: the horizontal place and facing over the first 0.2 s, the height
    // over its own span.
    const float fFlat = std::min(m_Climb.fElapsed / kBlendTime, 1.0f);
    const float* pSpan = kHeightBlend[nKind == 1 ? 0 : 1];
    const float fRise = std::clamp((m_Climb.fElapsed - pSpan[0]) / (pSpan[1] - pSpan[0]), 0.0f, 1.0f);
    const SVec3& s = m_Climb.vStart;
    m_vLogical = SVec3(s.x + (vPosition.x - s.x) * fFlat, s.y + (vPosition.y - s.y) * fRise,
                       s.z + (vPosition.z - s.z) * fFlat);
    m_vPosition = m_vLogical;
    vFacing = m_Climb.vStartFacing * (1.0f - fFlat) + vFacing * fFlat;
    vFacing.y = 0.0f;
    if (Length(vFacing) > 0.0f)
        m_Mover.SetFacing(vFacing * (1.0f / Length(vFacing)));
    // 5: late in the climb the stick hands the motion back, at the root motion's speed.
    m_Climb.fRemaining -= dt;
    if ((nKind == 1 || nKind == 2) && m_Climb.fRemaining < l && IsAnyMoveInputHeld())
    {
        m_Mover.SetSpeed(m_pMoverAnim->GetSpeed());
        EndClimb();
        return;
    }
    // 6: the animation's end ends the climb.
    if (m_Climb.fRemaining <= 0.0f)
    {
        if (nKind == 3)
        {
            m_Fall.SetPendingLaunch(kLaunchSpeed, std::max(m_Climb.vStart.y - m_vLogical.y, 0.0f));
            m_nLandingKey = kClimbUpLanding;
        }
        EndClimb();
    }
}

void CPersonnage::UpdateClimb()
{
    if (m_nActionState == e_PersoState_Free)
    {
        if (FindClimbSpot() && PadGoalHeld(m_nPad, e_PadGoal_Sprint))
            StartClimb();
        return;
    }
    // A climb state entered without a climb found moves nothing.
    if (m_nActionState != e_PersoState_Climb || m_Climb.nKind == 0)
        return;
    if (m_Climb.bRootMotion && m_pMoverAnim)
    {
        UpdateClimbRootMotion();
        return;
    }
    // Without the climb's mover animation the player is carried along a fixed path.
    const int32_t nKind = m_Climb.nKind;
    const float dt = m_fFrameTime * m_Climb.fSpeed;
    // 1: the lift ends when m seconds remain (l + the kind's lift span).
    const float l = kLiftStart[nKind];
    const float m = l + kLiftSpan[nKind];
    m_Climb.fElapsed += dt;
    m_Climb.fRemaining -= dt;
    // 2-3: carried toward the edge (beyond the wall for a low wall), lifted to the top until m seconds
    // remain; a low wall then brings the player down to the landing.
    const float fTotal = m_Climb.fTotal;
    const float fDone = fTotal > 0.0f ? std::clamp(m_Climb.fElapsed / fTotal, 0.0f, 1.0f) : 1.0f;
    const SVec3 vEdge = SVec3(m_Climb.vTarget.x, m_Climb.fTop, m_Climb.vTarget.z) + m_Climb.vDirection * (kTargetOut + kIntoWall);
    const SVec3 vEnd = nKind == 2 ? vEdge + m_Climb.vDirection * kBeyondWall : vEdge;
    SVec3 vPosition = m_Climb.vStart + (SVec3(vEnd.x, m_Climb.vStart.y, vEnd.z) - m_Climb.vStart) * fDone;
    const float fRise = fTotal - m;
    const float fLift = fRise > 0.0f ? std::clamp(m_Climb.fElapsed / fRise, 0.0f, 1.0f) : 1.0f;
    vPosition.y = m_Climb.vStart.y + (m_Climb.fTop - m_Climb.vStart.y) * fLift;
    if (nKind == 2 && m_Climb.fLanding != SPersoClimb::kNoLanding && m_Climb.fRemaining < m && m > 0.0f)
    {
        const float t = std::clamp(1.0f - m_Climb.fRemaining / m, 0.0f, 1.0f);
        vPosition.y = m_Climb.fTop + (m_Climb.fLanding - m_Climb.fTop) * t;
    }
    m_vLogical = vPosition;
    m_vPosition = vPosition;
    // 4: the facing turns into the climb direction over the first 0.2 s.
    const float fTurn = std::min(m_Climb.fElapsed / kBlendTime, 1.0f);
    SVec3 vFacing = m_Climb.vStartFacing * (1.0f - fTurn) + m_Climb.vDirection * fTurn;
    vFacing.y = 0.0f;
    if (Length(vFacing) > 0.0f)
        m_Mover.SetFacing(vFacing * (1.0f / Length(vFacing)));
    // 5: late in the climb the stick hands the motion back.
    if ((nKind == 1 || nKind == 2) && m_Climb.fRemaining < l && IsAnyMoveInputHeld())
    {
        EndClimb();
        return;
    }
    // 6: the animation's end ends the climb.
    if (m_Climb.fRemaining <= 0.0f)
    {
        if (nKind == 3)
        {
            m_Fall.SetPendingLaunch(kLaunchSpeed, std::max(m_Climb.vStart.y - m_vLogical.y, 0.0f));
            m_nLandingKey = kClimbUpLanding;
        }
        EndClimb();
    }
}

void CPersonnage::EndClimb()
{
    if (m_nActionState != e_PersoState_Climb)
        return;
    SetActionState(e_PersoState_Free);
    if (m_pAttackHistory)
        m_pAttackHistory->Clear();
    if (!IsAnyMoveInputHeld())
        m_Mover.Reset(&m_Mover.GetFacing());
    m_Climb.nKind = 0;
}
