// The player's movement resolution: the frame's requested move pushed out of the other characters,
// carried by a platform, swept through the world, put on the ground, kept out of kill volumes and
// published to the world. Nothing here allocates.
#include "game/player/character/Personnage.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/contact/SweptMove.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "game/player/character/PersoMover.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "engine/scene/anim/AnimPlayer.h"

#include <cmath>

namespace
{
constexpr float kSweepStep = 10.0f;        // sub-step length of the sweep
constexpr float kWalkableNormalY = 0.69f;  // steeper ground drops the contact
constexpr float kOverhangNormalY = -0.1f;
constexpr float kEdgeProbeUp = 30.0f;
constexpr float kEdgeProbeDown = 29.0f;
constexpr float kKillZoneMaxRise = 150.0f;
constexpr float kKillZoneLock = 4.5f;      // seconds
constexpr float kProbeSlack = 0.2f;
constexpr int32_t kLandingKey = 17;

// A physics object that the simulation moves: ground under a player that the overhang rule leaves alone.
bool IsMovingPhysicsInstance(int32_t nInstanceId)
{
    if (!g_pKelvarWorld || nInstanceId < 0)
        return false;
    const auto* pPhysic = dynamic_cast<const CPhysicInstance*>(g_pKelvarWorld->GetInstance(nInstanceId));
    return pPhysic && pPhysic->IsSimulated();
}

uint32_t SubtypeOf(CCharacterMessage& character)
{
    const uint32_t* pWord = character.GetTypeWord();
    return pWord ? (*pWord >> 5) & 0x3F : 0;
}
} // namespace

void CPersonnage::SetPosition(const float* pPosition3, bool bSnap)
{
    m_vLogical = {pPosition3[0], pPosition3[1], pPosition3[2]};
    if (bSnap)
        SnapToGround();
    else
    {
        m_Contact.Reset();
        m_Attach.Reset();
    }
    PublishPosition(kPublishLift);
}

void CPersonnage::PublishPosition(float fLift)
{
    m_vPosition = m_vLogical;
    const SVec3 vLink = m_vLogical + SVec3(0.0f, fLift, 0.0f);
    Relink(&vLink);
}

void CPersonnage::PlaceInstance()
{
    m_vPosition = m_vLogical;
    Relink(nullptr);
}

void CPersonnage::SnapToGround()
{
    m_Fall.Reset();
    if (!g_pKelvarWorld)
        return;
    const SVec3 vFrom = m_vLogical + SVec3(0.0f, m_fStepHeight, 0.0f);
    g_pKelvarWorld->FindGroundHeight(vFrom);
    const SWorldQueryResult& r = WorldQueryResult;
    if (r.m_nHitState == e_WorldHit_Incomplete)
        return;
    m_vLogical.y = vFrom.y - r.m_fHitDistance;
    m_fGroundHeight = m_vLogical.y;
    m_bOnGround = 1;
}

bool CPersonnage::IsGroundUnder() const
{
    if (!g_pKelvarWorld)
        return false;
    g_pKelvarWorld->FindGroundHeight(m_vLogical + SVec3(0.0f, m_fStepHeight, 0.0f));
    return WorldQueryResult.m_nHitState != e_WorldHit_Incomplete;
}

void CPersonnage::ResolveCharacterPush(const SVec3& vPosition, SVec3* pMove)
{
    if ((IsDead() && m_nActionState != e_PersoState_LastStand) || m_nActionState == e_PersoState_FinishMove)
        return;
    const SVec3 vRequested = *pMove;
    const bool bStanding = pMove->x == 0.0f && pMove->y == 0.0f && pMove->z == 0.0f;
    const float fLimit2 = bStanding ? kStandingPushLimit2 : Dot(vRequested, vRequested);
    const float fRadius = GetRadius(), fHeight = GetHeight();
    for (int32_t i = 0; i < GetListedCount(); ++i)
    {
        CCharacterMessage* pOther = GetListedCharacter(i);
        if (!pOther || pOther == this || pOther->IsHidden())
            continue;
        CPersonnage* pOtherPlayer = dynamic_cast<CPersonnage*>(pOther);
        const bool bLastStand = pOtherPlayer && pOtherPlayer->GetActionState() == e_PersoState_LastStand;
        if (pOther->IsDead() && !bLastStand)
            continue;
        if (bStanding && SubtypeOf(*pOther) != kPushingSubtype)
            continue;
        float aOther[3];
        pOther->GetPosition(aOther);
        SVec3 vPush;
        if (CylinderOverlap(SVec3(aOther[0], aOther[1], aOther[2]), pOther->GetRadius(), pOther->GetHeight(),
                            vPosition + *pMove, fRadius, fHeight, &vPush))
            *pMove += vPush;
    }
    if (Dot(*pMove, vRequested) < 0.0f)
    {
        *pMove = {};
        return;
    }
    const float fLength2 = Dot(*pMove, *pMove);
    if (fLength2 > fLimit2 && fLength2 > 0.0f)
        *pMove = *pMove * std::sqrt(fLimit2 / fLength2);
}

void CPersonnage::ResolveMovement()
{
    // 1: players sharing the game stay in the shared view: the walls at its edges are solid for the sweep.
    if (m_pBorderWalls && m_bScreenBound && m_fMovementLock <= 0.0f && !IsDead() && GetGamePlayerCount() > 1)
        PlaceBorderWalls();
    // 2: the contact falls against the player's up vector, unless it is held.
    if (m_Contact.m_nState != e_GroundContact_Held)
        m_Contact.SetGravityDirection(-m_Mover.GetUp());
    // 3: the height of this frame.
    m_fCurrentHeight = m_fStandardHeight;
    // 4: the other characters.
    ResolveCharacterPush(m_vLogical, &m_vRequestedMove);
    // 5-6: a removed platform drops the contact; the platform carries the player.
    if (m_Contact.m_pInstance && !m_Contact.ResolveInstance())
        m_Contact.Clear();
    SVec3 vCarry;
    m_Contact.GetDisplacement(&vCarry);
    m_vPlatformVelocity = m_fFrameTime > 0.0f ? vCarry * (1.0f / m_fFrameTime) : SVec3();
    m_vLogical += vCarry;
    // 7-8: the sweep.
    m_vMoveStart = m_vLogical;
    const SVec3 vTarget = m_vMoveStart + m_vRequestedMove;
    SVec3 vSwept = vTarget;
    StepMoveCharacter(&vSwept, m_vMoveStart, vTarget, GetRadius(), GetHeight(), m_fStepHeight, kSweepStep, nullptr, -2.0f);
    const SVec3 vHorizontalWanted(vTarget.x - m_vMoveStart.x, 0.0f, vTarget.z - m_vMoveStart.z);
    const SVec3 vHorizontalGot(vSwept.x - m_vMoveStart.x, 0.0f, vSwept.z - m_vMoveStart.z);
    m_bBlocked = Dot(vHorizontalWanted, vHorizontalWanted) > 0.0f &&
                         Dot(vHorizontalGot, vHorizontalGot) < 0.25f * Dot(vHorizontalWanted, vHorizontalWanted)
                     ? 1
                     : 0;
    m_vLogical = vSwept;
    const SVec3 vMoved = vSwept - m_vMoveStart;
    m_fMoved = std::sqrt(Dot(vMoved, vMoved));
    // 9: the walls are solid for this sweep only.
    if (m_pBorderWalls)
        DisableBorderWalls(*m_pBorderWalls);
    // 11: the last safe position.
    if (m_bOnGround)
        m_vLastSafe = m_vMoveStart;
    // 12: kill volumes.
    if (s_pLevelQueries && s_pLevelQueries->IsInKillVolume(m_vLogical))
        RecoverFromKillZone();
    // 13: the edge guard keeps a grounded player on its edge.
    if (m_bOnGround && m_fEdgeGuard > 0.0f && g_pKelvarWorld)
    {
        g_pKelvarWorld->QuerySegment(m_vLogical + SVec3(0.0f, kEdgeProbeUp, 0.0f),
                                     m_vLogical - SVec3(0.0f, kEdgeProbeDown, 0.0f));
        const SWorldQueryResult& r = WorldQueryResult;
        const bool bGround = (r.m_nHitState == e_WorldHit_Polygon || r.m_nHitState == e_WorldHit_Instance) &&
                             r.m_fHitDistance <= 1.0f;
        if (!bGround)
        {
            m_vLogical.x = m_vMoveStart.x;
            m_vLogical.z = m_vMoveStart.z;
        }
    }
    // 14: the ground probe, from the step height above the feet.
    const int32_t nModeBefore = m_Contact.m_nState;
    const float fProbe = m_fStepHeight + (m_Fall.IsMovingDown() ? 1.0f : 0.0f);
    const SVec3 vProbeFrom = m_vLogical + SVec3(0.0f, m_fStepHeight, 0.0f);
    // The first probe runs along the contact's gravity.
    SVec3 vDown = -m_Contact.m_vGravity;
    bool bOnGround = false;
    float fDrop = 0.0f;
    if (g_pKelvarWorld && m_Contact.Update(vProbeFrom, fProbe, m_nId, &vDown))
    {
        const int32_t nSurface = WorldQueryResult.m_nHitState;
        fDrop = vProbeFrom.y - m_Contact.m_vWorldPoint.y;
        bOnGround = fDrop < fProbe + kProbeSlack;
        if (m_Contact.m_pInstance)
            m_nGroundInstance = m_Contact.m_nInstanceId;
        else
            m_nGroundInstance = -1;
        // 16: steep ground of the world or of an instance is not stood on; an overhang (not a moving
        // physics object) drops the player, set upright around his facing.
        const float fNormalY = m_Contact.m_vWorldNormal.y;
        const bool bSurface = nSurface == e_WorldHit_Polygon || nSurface == e_WorldHit_Instance;
        if (bOnGround && bSurface && m_Contact.m_nState != e_GroundContact_Held && fNormalY < kWalkableNormalY)
        {
            const int32_t nStoodOn = m_Contact.m_nInstanceId;
            m_Contact.Clear();
            if (fNormalY < kOverhangNormalY && !(nSurface == e_WorldHit_Instance && IsMovingPhysicsInstance(nStoodOn)))
            {
                m_vLogical.y -= GetHeight();
                ReorientInstance();
                bOnGround = false;
            }
        }
    }
    else if (!g_pKelvarWorld)
        fDrop = 0.0f;
    // 15: the gravity again, unless the contact is held.
    if (m_Contact.m_nState != e_GroundContact_Held)
        m_Contact.SetGravityDirection(-m_Mover.GetUp());
    // 17: a held contact stays held; a contact just made falls against the up vector.
    if (nModeBefore == e_GroundContact_Held)
        m_Contact.m_nState = e_GroundContact_Held;
    else if (nModeBefore == e_GroundContact_Free && m_Contact.m_nState != e_GroundContact_Free)
        m_Contact.SetGravityDirection(-m_Mover.GetUp());
    // 18: the ground height; on the ground the feet go to the probe's point.
    m_fGroundHeight = vProbeFrom.y - fDrop;
    if (bOnGround)
    {
        m_vLogical.y = m_fGroundHeight;
        m_bOnGround = 1;
        m_nLandingKey = kLandingKey;
        if (m_bStandLogPending)
        {
            m_bStandLogPending = 0;
            m_bStoodOnce = 1;
            LogPrintf("Player %d stands at (%.0f, %.0f, %.0f)\n", m_nSlot < 0 ? 0 : m_nSlot,
                      static_cast<double>(m_vLogical.x), static_cast<double>(m_vLogical.y),
                      static_cast<double>(m_vLogical.z));
        }
    }
    else
        m_bOnGround = 0;
    m_fHeightAboveGround = m_vLogical.y - m_fGroundHeight;
    // 19-20: the mover's ground normal; the position is published.
    m_Mover.SetGroundNormal(m_Contact.m_vWorldNormal);
    PublishPosition(kPublishLift);
    // 21: the distance moved against the run speed.
    const SVec3 d = m_vLogical - m_vMoveStart;
    const float fDistance = std::sqrt(Dot(d, d));
    const float fMaxSpeed = m_Params.Get(SPersoMoveParams::e_RunSpeed);
    m_bMovedByte = fDistance > 0.1f ? 1 : 0;
    m_bMovingFast = fDistance > m_fFrameTime * fMaxSpeed * 0.5f ? 1 : 0;
    m_fSpeedRatio = m_fFrameTime > 0.0f && fMaxSpeed > 0.0f ? fDistance / m_fFrameTime / fMaxSpeed : 0.0f;
}

void CPersonnage::RecoverFromKillZone()
{
    SVec3 vPlace = m_vLastSafe;
    if (s_pLevelQueries)
    {
        SVec3 vNode;
        if (s_pLevelQueries->FindNearestPathNode(m_vLastSafe, kKillZoneMaxRise, &vNode))
            vPlace = vNode;
    }
    LogPrintf("Player %d entered a kill volume, put back at (%.0f, %.0f, %.0f)\n", m_nSlot,
              static_cast<double>(vPlace.x), static_cast<double>(vPlace.y), static_cast<double>(vPlace.z));
    const float a[3] = {vPlace.x, vPlace.y, vPlace.z};
    SetPosition(a, true);
    // The fall and every animation row start again (the player has no jump of his own to stop), and he
    // stands in the idle of the weapon in his hands while the lock runs.
    m_Fall.Reset();
    m_vRequestedMove = {};
    if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
    {
        pAnims->Reset();
        pAnims->PlayLoop(ResolveAnimKey(e_AnimKey_Idle), 1.0f, 0, 0, 1.0f);
    }
    SetMovementLock(kKillZoneLock, false);
}
