// Picking locks (e_PersoState_Picklock) while the use input is held, and pushing movable objects by one
// of their handles (e_PersoState_PushObject) with the movement stick. Both empty the player's hands for
// their duration and give them back at the end.
#include "game/player/character/Personnage.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/world/CampRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/objects/props/MovableObject.h"
#include "game/levels/level/RaidLoader.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/player/actions/PersoTutorials.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kAnimPicklockLow = 437;  // start; + 1 loop, + 2 end
constexpr int32_t kAnimPicklockHigh = 440;
constexpr int32_t kAnimPushStart = 378;
constexpr int32_t kAnimPushIdle = 379;
constexpr int32_t kAnimPushEnd = 380;
constexpr int32_t kAnimPushForward = 381; // each direction: start, loop, stop
constexpr int32_t kAnimPushBackward = 384;
constexpr int32_t kAnimPushSide = 387;
constexpr int32_t kAnimPushOtherSide = 390;
constexpr float kTurnTime = 0.25f;
// End times are the animation's length minus this margin. A length of zero gives -0.001, which the
// first test against the animation time already passes.
constexpr float kAnimEndMargin = 0.001f;
constexpr int32_t kMessageCanPick = 136;
constexpr int32_t kMessageLockFactor = 142;
constexpr int32_t kTutorialPicklock = 17;
// Compared with > after the count goes up, so the third early release is the first to request the
// tutorial.
constexpr int32_t kReleasesBeforeTutorial = 2;
constexpr float kRemotePushReach = 900.0f;
constexpr float kRemoteBlendRate = 2.0f; // weight per second
constexpr int32_t kMaxPushCandidates = 64;
constexpr uint16_t kEventUnlockContainer = 263;
constexpr uint16_t kEventUnlockDoor = 264;
constexpr uint32_t kPicklockColour = 0xFF800000;
constexpr float kDefaultObjectSpeed = 200.0f;
constexpr float kStillFraction = 0.05f;
constexpr float kStickDeadZone = 0.3f;
constexpr float kHandleHeightLimit = 75.0f;
constexpr float kPushInterval = 0.05f;
constexpr float kAnimSpeedDivisor = 65.0f;
// PushDirectionClass compares this with a squared length, which puts its limit at a length of
// about 0.32; UpdatePush compares it with a plain length.
constexpr float kMoving = 0.1f;
constexpr float kPushSightRaise = 20.0f;    // the way between the object and the player, above the ground
constexpr float kPushStandRaise = 30.0f;    // the way to the standing point, above the player's feet
constexpr float kPushStandBeyond = 35.0f;   // how far past the standing point that way must be clear
constexpr int32_t kStatPicklocks = 176;
constexpr int32_t kPicklockTrophy = 47;

// Negative ids give null without a search. EndPicklock and EndPush store -1 as their target, so a
// finished action finds no entity here.
CGameEntity* FindEntity(int32_t nNetworkId)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && nNetworkId >= 0 ? pManager->FindByNetworkId(nNetworkId) : nullptr;
}

CGameComponent_MovableObject* MovableOf(CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_MovableObject) : -1;
    return n >= 0 ? dynamic_cast<CGameComponent_MovableObject*>(pEntity->GetComponent(n)) : nullptr;
}

SVec3 Horizontal(const SVec3& v)
{
    return SVec3(v.x, 0.0f, v.z);
}

// True when a world segment between the two points hits nothing (no world: nothing to hit).
bool PushSegmentClear(const SVec3& a, const SVec3& b)
{
    if (!g_pKelvarWorld)
        return true;
    // The answer is left in the shared WorldQueryResult, so it is read directly after the query,
    // before another query can replace it.
    g_pKelvarWorld->QuerySegment(a, b);
    const int32_t n = WorldQueryResult.m_nHitState;
    return n != e_WorldHit_Polygon && n != e_WorldHit_Instance;
}

// The session's first player character, null without one.
CPersonnage* PushFirstPlayer()
{
    // The fallback below serves only when there is no session; a session without a first player
    // gives its own null.
    if (const CGameSession* pSession = CGameSession::Get())
        return pSession->GetPlayer(0);
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    return pPlayers ? dynamic_cast<CPersonnage*>(pPlayers->GetPlayer(0)) : nullptr;
}

// Events 307 and 308: the handle first on the wire, then the pusher's id (0 when the field is not used).
void SendHandleEvent(int32_t nTarget, uint16_t nEvent, int32_t nHandle, int32_t nPusher)
{
    Network::PackList list;
    Network::SPackField aNodes[2];
    Network::PackList::Begin(&list);
    // Fields are added in the reverse of their wire order: the pusher goes in first and travels
    // second. AddField takes addresses, so the values and nodes must stay in scope until the event
    // is sent.
    Network::PackList::AddField(&list, &nPusher, 4, &aNodes[0]);
    Network::PackList::AddField(&list, &nHandle, 4, &aNodes[1]);
    CGameEntity::SendNetworkEvent(nTarget, nEvent, &list, true, false);
}
} // namespace

// Returns the first animation number of a direction's group of three, or the idle number. For unit
// vectors with f = (0,0,1): v = (0,0,1) gives d = 1 and forward, v = (1,0,0) gives d = 0 and a
// cross term of -1, so side, and v = (-1,0,0) gives +1 and the other side. A diagonal has d =
// 0.707 and still counts as forward.
int32_t CPersonnage::PushDirectionClass(const SVec3& v, const SVec3& f)
{
    if (v.x * v.x + v.z * v.z < kMoving)
        return kAnimPushIdle;
    const float d = f.x * v.x + f.z * v.z;
    if (d > 0.7f)
        return kAnimPushForward;
    if (d < -0.7f)
        return kAnimPushBackward;
    return v.x * -f.z + v.z * f.x > 0.7f ? kAnimPushOtherSide : kAnimPushSide;
}

// ---- picking locks ----

bool CPersonnage::GetInteractionPoint(CGameEntity* pTarget, int32_t nPoint, SVec3* pOut)
{
    SInteractionPoints points;
    if (!pTarget)
        return false;
    // The target fills in the points through the message; a null pointer afterwards means that it
    // offered none. On a false return pOut has not been written.
    pTarget->SendDrawMessage(e_InteractionMsg_InteractionPoints, &points, sizeof(points));
    if (!points.pPoints || nPoint < 0 || nPoint >= points.nCount)
        return false;
    // Points are stored four floats apart and the first three are used, so point 2 starts at float
    // 8.
    const float* p = points.pPoints + 4 * nPoint;
    *pOut = SVec3(p[0], p[1], p[2]);
    return true;
}

// Needs m_Picklock.nPoint to be set before the call, because both the validity test and the choice
// of animation use it. Without a usable point the player goes back to the free state and the hands
// are not touched.
void CPersonnage::StartPicklock(int32_t nTarget)
{
    // 1: a target with the chosen interaction point.
    SVec3 vPoint;
    CGameEntity* pTarget = FindEntity(nTarget);
    if (!pTarget || !GetInteractionPoint(pTarget, m_Picklock.nPoint, &vPoint))
    {
        SetActionState(e_PersoState_Free);
        return;
    }
    // 2: the picklock state starts on the target.
    m_Picklock.nTarget = nTarget;
    SetActionState(e_PersoState_Picklock);
    m_Picklock.fProgress = 0.0f;
    // A lock lower than half the body height takes the low set: with a height of 180, a point 70
    // above the player gives 70 < 90 and animation 437, a point at 100 gives 440.
    const int32_t nAnim = vPoint.y - m_vLogical.y < GetHeight() * 0.5f ? kAnimPicklockLow : kAnimPicklockHigh;
    const float fLength = PlayActionAnim(nAnim, false, 1.0f);
    m_Picklock.nAnim = nAnim;
    m_Picklock.fAnimTime = 0.0f;
    // fDuration has two uses: the turning time during the start animation, then the picking time
    // once UpdatePicklock enters the loop.
    m_Picklock.fDuration = std::min(kTurnTime, fLength);
    m_Picklock.fEndTime = fLength - kAnimEndMargin;
    // 3: empty hands.
    m_Picklock.nSavedHands = m_Equipment.GetInHands();
    // Emptying the slot and then taking it in hand leaves the hands empty. The old slot has to be
    // saved before this, or EndPicklock would give back the empty one.
    m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, -1);
    m_Equipment.SetInHands(e_Slot_LastStandWeapon);
}

void CPersonnage::UpdatePicklock()
{
    const float dt = m_fFrameTime;
    CGameEntity* pTarget = FindEntity(m_Picklock.nTarget);
    if (!pTarget)
    {
        EndPicklock();
        return;
    }
    m_Picklock.fAnimTime += dt;
    // The distance from the set's first number is the stage, whichever set plays: 441 - 440 and
    // 438 - 437 both give 1, the loop.
    const int32_t nStage = m_Picklock.nAnim - (m_Picklock.nAnim >= kAnimPicklockHigh ? kAnimPicklockHigh : kAnimPicklockLow);
    if (nStage == 0)
    {
        // Turning to the lock while the start plays.
        m_Picklock.fProgress += dt;
        SVec3 vPoint;
        if (GetInteractionPoint(pTarget, m_Picklock.nPoint, &vPoint))
        {
            SVec3 vTo = Horizontal(vPoint - m_vLogical);
            const float fLength = Length(vTo);
            // A player standing exactly on the point has no direction to turn to and keeps the
            // present facing.
            if (fLength > 0.0f)
            {
                // Share of the turn done so far: after 0.125 s of 0.25 s, k is 0.5 and the facing
                // is an even mix of the present one and the direction to the lock. A zero duration
                // turns at once.
                const float k = m_Picklock.fDuration > 0.0f ? std::min(1.0f, m_Picklock.fProgress / m_Picklock.fDuration) : 1.0f;
                // k / fLength makes vTo a unit vector and weights it in one step. Opposite
                // directions can cancel to zero at k = 0.5, hence the length test before the
                // division below.
                const SVec3 vFacing = m_Mover.GetFacing() * (1.0f - k) + vTo * (k / fLength);
                if (Length(vFacing) > 0.0f)
                    m_Mover.SetFacing(vFacing * (1.0f / Length(vFacing)));
            }
        }
        if (m_Picklock.fAnimTime >= m_Picklock.fEndTime)
        {
            m_Picklock.nAnim += 1;
            m_Picklock.fAnimTime = 0.0f;
            PlayActionAnim(m_Picklock.nAnim, true, 1.0f);
            // Stays 1 when the target does not answer the message, which leaves the base time
            // unscaled.
            float fFactor = 1.0f;
            pTarget->SendDrawMessage(kMessageLockFactor, &fFactor, sizeof(fFactor));
            const float fSpeed = m_pStats ? m_pStats->GetStat(e_PersoStat_PicklockSpeed) : 1.0f;
            // A factor of 2 with a base time of 3 s and a speed of 1.5 takes 2 * 3 / 1.5 = 4 s. A
            // speed of zero or less, or a factor that is not finite, falls back to the base time.
            m_Picklock.fDuration = fSpeed > 0.0f && std::isfinite(fFactor) ? fFactor * m_Picklock.fBaseTime / fSpeed
                                                                             : m_Picklock.fBaseTime;
            // The same counter now measures picking instead of turning. Its zero is also what
            // tells the loop stage to start the progress bar.
            m_Picklock.fProgress = 0.0f;
        }
        return;
    }
    if (nStage == 1)
    {
        if (!PadGoalHeld(m_nPad, e_PadGoal_Use))
        {
            // StartPicklock does not clear this count, so it adds up over separate attempts.
            if (++m_Picklock.nReleases > kReleasesBeforeTutorial)
            {
                int32_t nTutorial = kTutorialPicklock;
                SendGameplayMessage(CPersoComponent_Tutorials::kMessageRequest, &nTutorial, sizeof(nTutorial));
            }
            EndPicklock();
            return;
        }
        const int32_t nType = pTarget->GetEntityType();
        // Event 0 marks a target that is neither container nor door; the test below then ends the
        // action.
        const uint16_t nEvent = nType == kEntityTypeContainer ? kEventUnlockContainer
                                : nType == kEntityTypeDoor    ? kEventUnlockDoor
                                                              : 0;
        uint8_t bPickable = 0;
        // Asked again on each frame of the loop, so picking stops as soon as the lock can no
        // longer be picked. An unanswered message leaves 0, which also stops it.
        pTarget->SendDrawMessage(kMessageCanPick, &bPickable, sizeof(bPickable));
        if (!bPickable || !nEvent)
        {
            EndPicklock();
            return;
        }
        if (m_Picklock.fProgress == 0.0f && m_pProgressBar)
            m_pProgressBar->Start(m_Picklock.fDuration, kPicklockColour);
        m_Picklock.fProgress += dt;
        if (m_Picklock.fProgress >= m_Picklock.fDuration)
        {
            // The second field is not used: it travels as 0.
            STwoIntTwoFlagEvent unlock;
            unlock.nValue = GetNetworkId();
            // Sent before EndPicklock, which sets nTarget to -1.
            CGameEntity::SendNetworkEvent(m_Picklock.nTarget, nEvent, &unlock.list, true, false);
            GetPersoShell().AddOneToStatistic(kStatPicklocks);
            GetPersoShell().TriggerAchievement(kPicklockTrophy);
            EndPicklock();
        }
        return;
    }
    // The end animation plays out.
    if (m_Picklock.fAnimTime >= m_Picklock.fEndTime && m_nActionState == e_PersoState_Picklock)
        SetActionState(e_PersoState_Free);
}

// Common exit for a finished lock, a released input, a lost target and a lock that cannot be
// picked. It forgets the target, starts the end animation of the set in use, stops the bar and
// gives the hands back.
void CPersonnage::EndPicklock()
{
    m_Picklock.fProgress = 0.0f;
    m_Picklock.nTarget = -1;
    // The set must be read from nAnim before nAnim is overwritten: 438 leads to 439, 441 to 442.
    const bool bLow = m_Picklock.nAnim < kAnimPicklockHigh;
    m_Picklock.nAnim = bLow ? kAnimPicklockLow + 2 : kAnimPicklockHigh + 2;
    m_Picklock.fAnimTime = 0.0f;
    m_Picklock.fEndTime = PlayActionAnim(m_Picklock.nAnim, false, 1.0f) - kAnimEndMargin;
    if (m_pProgressBar)
        m_pProgressBar->Stop();
    // The state changes only if it is still picklock, so a state that has replaced it in the
    // meantime is kept.
    if (m_nActionState == e_PersoState_Picklock)
        SetActionState(e_PersoState_Free);
    m_Equipment.SetInHands(m_Picklock.nSavedHands);
}

// ---- pushing ----

bool CPersonnage::GetHandleStand(CGameEntity* pTarget, int32_t nHandle, SVec3* pStand, SVec3* pDirection)
{
    const CGameComponent_MovableObject* pMovable = MovableOf(pTarget);
    // Three rows of four floats: the columns are the axes, and elements 3, 7 and 11 are the
    // position.
    float m[12];
    if (!pMovable || !pMovable->GetHandleMatrix(nHandle, m))
        return false;
    // The bone's first axis points the way the handle pushes; its pusher stands behind it, where the
    // object keeps the pusher's place free of walls.
    const SVec3 vHandle(m[3], m[7], m[11]);
    SVec3 vDir = Horizontal(SVec3(m[0], m[4], m[8]));
    const float fLength = Length(vDir);
    // An axis pointing straight up or down has no horizontal part; +Z then stands in, which avoids
    // dividing by zero. With a handle at (100,90,0), direction (1,0,0) and radius 30, the standing
    // point is (70,90,0).
    vDir = fLength > 0.0f ? vDir * (1.0f / fLength) : SVec3(0.0f, 0.0f, 1.0f);
    *pDirection = vDir;
    *pStand = vHandle - vDir * GetRadius();
    pStand->y = vHandle.y;
    return true;
}

bool CPersonnage::CanPushFrom(CGameEntity* pObject)
{
    if (!pObject)
        return false;
    SEntityPosition p;
    pObject->GetPosition(&p);
    const SVec3 vObject(p.x, p.y, p.z);
    const SVec3 vSightRaise(0.0f, kPushSightRaise, 0.0f);
    // First condition: the line from the object to the player, raised above both positions, is
    // clear.
    if (!PushSegmentClear(vObject + vSightRaise, m_vLogical + vSightRaise))
        return false;
    // The handle the use action chose for this player: the way there, and a little past it, must be free.
    SVec3 vStand, vHandleDir;
    // Without a valid handle there is no standing point to test, so the line of sight alone
    // decides.
    if (!GetHandleStand(pObject, m_Interaction.nHandle, &vStand, &vHandleDir))
        return true;
    const SVec3 vFrom = m_vLogical + SVec3(0.0f, kPushStandRaise, 0.0f);
    const SVec3 d = vStand - vFrom;
    const float fLength = Length(d);
    // A player already at the standing point has no way to measure, so the stretch beyond it is
    // tested along the handle's direction. Otherwise a point 100 away is tested over 135.
    const SVec3 vWay = fLength > 0.0f ? d * (1.0f / fLength) : vHandleDir;
    return PushSegmentClear(vFrom, vStand + vWay * kPushStandBeyond);
}

// Reads the distance from the first player whichever player asks, so one value serves the whole
// session; the default applies while there is no first player.
float CPersonnage::GetSessionPushDistance()
{
    CPersonnage* pFirst = PushFirstPlayer();
    return pFirst ? pFirst->GetPushDistance() : CGameComponent_MovableObject::kDefaultPushDistance;
}

void CPersonnage::StartPush(int32_t nTarget, int32_t nHandle)
{
    CGameEntity* pTarget = FindEntity(nTarget);
    if (!pTarget)
    {
        EndPush();
        return;
    }
    int16_t anPushers[2] = {0, 0};
    pTarget->SendDrawMessage(e_MsgMovablePushers, anPushers, sizeof(anPushers));
    // The first value is a mask of the handles in use, bit n for handle n: with handle 3 taken,
    // bit 8 is set and a second player is turned away. The range test keeps the shift inside its
    // 16 bits.
    if (nHandle < 0 || nHandle >= 16 || (anPushers[0] & (1 << nHandle)))
    {
        m_Push = SPersoPush{};
        SetActionState(e_PersoState_Free);
        return;
    }
    m_Push = SPersoPush{};
    m_Push.nTarget = nTarget;
    m_Push.nHandle = int16_t(nHandle);
    float afMotion[3] = {0.0f, 0.0f, 0.0f};
    pTarget->SendDrawMessage(e_MsgMovableVelocity, afMotion, sizeof(afMotion));
    const int32_t nClass = PushDirectionClass(SVec3(afMotion[0], afMotion[1], afMotion[2]), m_Mover.GetFacing());
    m_Push.nAnim = nClass == kAnimPushIdle ? kAnimPushStart : nClass;
    m_Push.fEndTime = PlayActionAnim(m_Push.nAnim, false, 1.0f) - kAnimEndMargin;
    // UpdatePush ignores the use input on its first run, since the press that started the push may
    // still count as just pressed and would end it.
    m_Push.bFirstFrame = 1;
    SetActionState(e_PersoState_PushObject);
    SendHandleEvent(nTarget, e_MovableEventGrab, nHandle, GetNetworkId());
    // Saved after m_Push was reset above; done earlier, the reset would wipe the saved slot.
    m_Push.nSavedHands = m_Equipment.GetInHands();
    m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, -1);
    m_Equipment.SetInHands(e_Slot_LastStandWeapon);
}

// Looks the object's id up in the loaded records and returns the speed of the first match; without
// data or a match the default of 200 applies.
float CPersonnage::GetObjectSpeed(CGameEntity* pTarget) const
{
    int32_t nObjectId = 0;
    pTarget->SendDrawMessage(e_MsgMovableGetObjectId, &nObjectId, sizeof(nObjectId));
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nCount = pData ? pData->GetMoveObjectCount() : 0;
    for (int32_t i = 0; i < nCount; ++i)
        if (const SMoveObjectRecord* p = pData->GetMoveObject(i); p && int32_t(p->nId) == nObjectId)
            return p->fSpeed;
    return kDefaultObjectSpeed;
}

void CPersonnage::UpdatePush()
{
    const float dt = m_fFrameTime;
    m_Push.fAnimTime += dt;
    // 1: the end plays out.
    if (m_Push.nAnim == kAnimPushEnd)
    {
        if (m_Push.fAnimTime >= m_Push.fEndTime)
        {
            SetActionState(e_PersoState_Free);
            m_Equipment.SetInHands(m_Push.nSavedHands);
        }
        return;
    }
    // 2: cancel, or use again after the first frame, or the object gone.
    const bool bFirst = m_Push.bFirstFrame != 0;
    m_Push.bFirstFrame = 0;
    CGameEntity* pTarget = FindEntity(m_Push.nTarget);
    SVec3 vStand, vHandleDir;
    // The order matters: GetHandleStand runs only when the target exists, and past this test
    // vStand and vHandleDir are known to be filled.
    if (PadGoalJustPressed(m_nPad, e_PadGoal_Cancel) || (!bFirst && PadGoalJustPressed(m_nPad, e_PadGoal_Use)) || !pTarget ||
        !GetHandleStand(pTarget, m_Push.nHandle, &vStand, &vHandleDir))
    {
        EndPush();
        return;
    }
    // 3: the object's motion and the stick.
    m_Push.fTime += dt;
    float afMotion[3] = {0.0f, 0.0f, 0.0f};
    pTarget->SendDrawMessage(e_MsgMovableVelocity, afMotion, sizeof(afMotion));
    SVec3 v(afMotion[0], afMotion[1], afMotion[2]);
    const float fObjectSpeed = GetObjectSpeed(pTarget);
    const float f = Length(v);
    // Below 5 percent of the object's own speed it counts as still: at a speed of 200, motion
    // under 10 becomes zero. Faster motion becomes a unit vector, while f keeps the real speed for
    // the animation rate.
    v = f < kStillFraction * fObjectSpeed ? SVec3() : v * (1.0f / f);
    SVec3 u;
    if (m_Mover.GetMoveStickWorldVector(kStickDeadZone, &u) && Length(u) > 0.0f)
        u = u * (1.0f / Length(u));
    else
        u = SVec3();
    const bool bHeightFails = std::fabs(vStand.y - (m_fGroundHeight + GetHeight())) > kHandleHeightLimit;
    // 4: approaching the handle.
    if (m_Push.nPhase == 0)
    {
        // The share applies to the distance still left, not to the first distance, so the player
        // closes in faster toward the end and arrives exactly when k reaches 1. His own height is
        // kept.
        const float k = m_Push.fEndTime > 0.0f ? std::min(1.0f, m_Push.fTime / m_Push.fEndTime) : 1.0f;
        m_vLogical = m_vLogical + (SVec3(vStand.x, m_vLogical.y, vStand.z) - m_vLogical) * k;
        m_Mover.SetFacing(vHandleDir);
        if (bHeightFails)
        {
            EndPush();
            return;
        }
        if (m_Push.fTime >= m_Push.fEndTime)
        {
            m_Push.nPhase = 1;
            m_Push.fTime = 0.0f;
            m_Push.fInterval = kPushInterval;
            // The plain start leads to idle; a direction's start leads to its loop, as 381 to 382.
            m_Push.nAnim = m_Push.nAnim == kAnimPushStart ? kAnimPushIdle : m_Push.nAnim + 1;
            m_Push.fAnimTime = 0.0f;
            m_Push.fEndTime = PlayActionAnim(m_Push.nAnim, m_Push.nAnim == kAnimPushIdle, f / kAnimSpeedDivisor);
        }
        return;
    }
    // 5: pushing: every interval the stick asks the object to move through the handle, and the
    // animation follows the object's motion. While the object still moves with the stick centred, the
    // handle's push is the stick's zero vector: the object keeps a push for a long time and stops only
    // when the handle's direction is cleared.
    if (m_Push.fTime >= m_Push.fInterval)
    {
        m_Push.fTime = 0.0f;
        const bool bStick = Length(u) > 0.0f;
        if (bStick || Length(v) > kMoving)
        {
            float afPush[4] = {u.x, u.y, u.z, 0.0f};
            int32_t nHandle = m_Push.nHandle;
            // The handle's bits are copied, not converted to float, because the field is sent as
            // an integer.
            std::memcpy(&afPush[3], &nHandle, sizeof(nHandle));
            Network::PackList list;
            Network::SPackField aNodes[2];
            Network::PackList::Begin(&list);
            // Added in the reverse of the wire order again, so the direction travels ahead of the
            // handle.
            Network::PackList::AddField(&list, &afPush[3], 4, &aNodes[0]);
            Network::PackList::AddField(&list, afPush, 12, &aNodes[1]);
            CGameEntity::SendNetworkEvent(m_Push.nTarget, e_MovableEventPush, &list, true, false);
        }
        // The stick decides the direction while it is used; with the stick centred, the object's
        // remaining motion does.
        const int32_t nClass = PushDirectionClass(bStick ? u : v, m_Mover.GetFacing());
        const int32_t nWanted = nClass == kAnimPushIdle ? kAnimPushIdle : (Length(v) > kMoving ? nClass + 1 : nClass);
        // Rounds a direction's number to the third of its group: 385 is 4 past 381, remainder 1,
        // so 385 - 1 + 2 = 386. A number already at its stop fails the remainder test and goes to
        // idle at the next interval.
        if (nClass == kAnimPushIdle && m_Push.nAnim != kAnimPushIdle && m_Push.nAnim > kAnimPushEnd &&
            (m_Push.nAnim - kAnimPushForward) % 3 != 2)
            m_Push.nAnim = m_Push.nAnim - (m_Push.nAnim - kAnimPushForward) % 3 + 2; // the direction's stop
        else if (nWanted != m_Push.nAnim)
            m_Push.nAnim = nWanted;
        m_Push.vRemembered = v;
    }
    // The player is set on the handle's standing point in each update, which is how he travels
    // with the object.
    m_vLogical = SVec3(vStand.x, m_vLogical.y, vStand.z);
    m_Mover.SetFacing(vHandleDir);
    if (bHeightFails)
        EndPush();
}

// Sends the release while target and handle are still known, then clears both, so a second call
// sends no second release. UpdatePush plays the end animation out; with no end animation the
// player is freed here.
void CPersonnage::EndPush()
{
    m_Equipment.SetInHands(m_Push.nSavedHands);
    // The second field is not used: it travels as 0.
    if (m_Push.nTarget >= 0 && m_Push.nHandle >= 0)
        SendHandleEvent(m_Push.nTarget, e_MovableEventRelease, m_Push.nHandle, 0);
    m_Push.nTarget = -1;
    m_Push.nHandle = -1;
    m_Push.fTime = 0.0f;
    m_Push.nAnim = kAnimPushEnd;
    m_Push.fAnimTime = 0.0f;
    m_Push.fEndTime = PlayActionAnim(kAnimPushEnd, false, 1.0f) - kAnimEndMargin;
    if (m_nActionState == e_PersoState_PushObject && m_Push.fEndTime <= 0.0f)
        SetActionState(e_PersoState_Free);
}

// Runs for players owned by another peer. It shifts the received pose toward the handle of the
// object they hold, and back again after they let go, with fRemoteWeight as the share of the held
// pose.
void CPersonnage::PoseRemotePusher()
{
    if (IsLocallyOwned())
        return;
    SPersoPush& push = m_Push;
    const float dt = GetGameFrameTime();
    const SVec3 vReceived = m_vLogical;
    const SVec3 vReceivedFacing = m_Mover.GetFacing();
    SVec3 vPose = vReceived;
    SVec3 vFacing = vReceivedFacing;
    if (m_nReplicatedActionState != e_PersoState_PushObject)
    {
        // Let go: the held pose fades into the received one.
        if (push.fRemoteWeight <= 0.0f)
            return;
        // Two per second: a frame of 0.05 s takes off 0.1, so a full weight fades in ten such
        // frames.
        push.fRemoteWeight = std::max(push.fRemoteWeight - kRemoteBlendRate * dt, 0.0f);
        vPose = vReceived + (push.vRemotePosition - vReceived) * push.fRemoteWeight;
        vFacing = vReceivedFacing + (push.vRemoteDirection - vReceivedFacing) * push.fRemoteWeight;
    }
    else
    {
        // The object whose handle this player holds, within reach.
        CGameEntity* pObject = nullptr;
        int32_t nHandle = -1;
        if (const CEntityGrid* pGrid = CEntityGrid::Get())
        {
            CGameEntity* apCandidates[kMaxPushCandidates];
            const int32_t n = pGrid->FindNearOfType(m_vLogical, true, kEntityTypeMovableObject, apCandidates,
                                                    kMaxPushCandidates);
            for (int32_t i = 0; i < n && !pObject; ++i)
            {
                const CGameComponent_MovableObject* pMovable = MovableOf(apCandidates[i]);
                SEntityPosition p;
                if (!pMovable)
                    continue;
                apCandidates[i]->GetPosition(&p);
                const SVec3 d = SVec3(p.x, p.y, p.z) - m_vLogical;
                if (Dot(d, d) > kRemotePushReach * kRemotePushReach)
                    continue;
                // The object itself knows which handle a pusher holds; -1 means that this player
                // holds none, and the search goes on to the next candidate.
                nHandle = pMovable->FindHandleOfPusher(GetNetworkId());
                if (nHandle >= 0)
                    pObject = apCandidates[i];
            }
        }
        SVec3 vStand, vDirection;
        // With no held object found, the received pose stays as it is.
        if (!pObject || !GetHandleStand(pObject, nHandle, &vStand, &vDirection))
            return;
        // Drawn toward the handle's standing point over half a second, then held there.
        push.fRemoteWeight = std::min(push.fRemoteWeight + kRemoteBlendRate * dt, 1.0f);
        vPose = vReceived + (vStand - vReceived) * push.fRemoteWeight;
        vFacing = vReceivedFacing + (vDirection - vReceivedFacing) * push.fRemoteWeight;
        // Remembered so that the fade after letting go starts from the last pose shown.
        push.vRemotePosition = vPose;
        push.vRemoteDirection = vFacing;
    }
    m_vLogical = vPose;
    m_vPosition = vPose;
    // The mixed facing is flattened and brought back to unit length; when opposite directions
    // cancel out, the received facing stays.
    vFacing.y = 0.0f;
    if (Length(vFacing) > 0.0f)
        m_Mover.SetFacing(vFacing * (1.0f / Length(vFacing)));
}
