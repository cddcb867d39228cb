// The player's melee combo attacks: the next attack of the weapon's combo set chosen from the attack
// button history, the turn and root motion of each attack, and the hit tests of the weapon's spheres
// during the attack's hit window. The hit pass allocates nothing.
#include "game/player/character/Personnage.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/EngineMatrix.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/foundation/math/Random.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PadGoals.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/presentation/PersoAttachments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kMeleeSphereColour = 0xFF0000; // the hit spheres of the melee collisions display
constexpr int32_t kMainStatePlay = 1;
constexpr int32_t kMoveGoals[4] = {0, 1, 2, 3};
constexpr int32_t kTuningMeleeRecoverDelay = 112; // "Perso Stamina, melee delai recover (en sec)"
constexpr int32_t kTuningMeleeDamage = 114;       // "Perso Stamina, jauge 0 - melee facteur degats"
constexpr int32_t kTuningMeleeStopping = 115;     // "Perso Stamina, jauge 0 - melee facteur stopping power"
constexpr uint32_t kSubKindSkipped = 1;
// Degrees per radian: dividing by it turns the attack table's degrees into radians, and
// multiplying turns radians into degrees for the log.
constexpr float kDegrees = 57.2957763671875f;
constexpr int32_t kMaxAttacks = 256;

// Headings are measured from +z towards +x: (0, 0, 1) gives 0 and (1, 0, 0) gives pi/2.
// FromHeading is the inverse for flat unit vectors, so the two must keep the same axis order.
float Heading(const SVec3& v)
{
    return std::atan2(v.x, v.z);
}

float WrapAngle(float f)
{
    f = std::fmod(f, kTwoPi);
    return f < 0.0f ? f + kTwoPi : f;
}

// Signed shortest angle from a to b, in (-pi, pi].
float AngleBetween(float a, float b)
{
    // fmod keeps the sign of its input and stays within one turn of zero, so a single correction
    // is enough. From 3.0 to -3.0 the raw difference is -6.0, which becomes about 0.283: the short
    // way round through pi.
    float d = std::fmod(b - a, kTwoPi);
    if (d > kPi)
        d -= kTwoPi;
    else if (d <= -kPi)
        d += kTwoPi;
    return d;
}

SVec3 FromHeading(float f)
{
    return SVec3(std::sin(f), 0.0f, std::cos(f));
}

// The unit horizontal direction of v, its height dropped. With no horizontal length the division
// is skipped and a default vector comes back; callers test x and z against zero before they use
// the result as a direction.
SVec3 Flat(const SVec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    return l > 0.0f ? SVec3(v.x / l, 0.0f, v.z / l) : SVec3();
}

float Random01()
{
    return RandomFloat();
}

SVec3 PositionOf(CCharacterMessage* p)
{
    float a[3];
    p->GetPosition(a);
    return SVec3(a[0], a[1], a[2]);
}

// A sphere (centre, radius) against an upright capsule standing at the base.
bool SphereTouchesCapsule(const SVec3& c, float r, const SVec3& base, float fRadius, float fHeight)
{
    // The sphere's height is clamped to the capsule's axis, which gives the nearest axis point.
    // With the base at 0, a height of 210 and a sphere at 250, y is 210 and dy is 40; radii of 10
    // and 35 reach 45, so a sphere straight above still touches. The round ends therefore reach
    // past the base and the top by the capsule radius.
    const float y = c.y < base.y ? base.y : (c.y > base.y + fHeight ? base.y + fHeight : c.y);
    const float dx = c.x - base.x, dy = c.y - y, dz = c.z - base.z;
    const float fReach = r + fRadius;
    return dx * dx + dy * dy + dz * dz <= fReach * fReach;
}

// True when neither world polygons nor an instance lie between the points; other hit states do not
// block. The answer is read from the shared WorldQueryResult, so it has to be taken before another
// query overwrites it. With no world loaded, nothing blocks.
bool SegmentClear(const SVec3& a, const SVec3& b)
{
    if (!g_pKelvarWorld)
        return true;
    g_pKelvarWorld->QuerySegment(a, b);
    const int32_t n = WorldQueryResult.m_nHitState;
    return n != e_WorldHit_Polygon && n != e_WorldHit_Instance;
}

// Both indices are range-checked, so the -1 pair set in the idle phase gives null. Callers rely on
// that null to mean that no attack is current.
const SComboAttack* AttackOf(int32_t nSet, int32_t nAttack)
{
    const CMeleeCombosXML* pCombos = CMeleeCombosXML::Get();
    if (!pCombos || nSet < 0 || nSet >= pCombos->GetComboSetCount() || nAttack < 0 ||
        nAttack >= pCombos->GetComboAttackCount(nSet))
        return nullptr;
    return &pCombos->GetComboAttack(nSet, nAttack);
}
} // namespace

// Runs one frame of the combo. The dummy is updated first because it places the weapon's hit
// spheres that UpdateMeleeHits tests later in the same frame. The phase then goes from Idle to
// Attacking, stays there while follow-up attacks are found, and passes through Finishing back to
// Idle.
void CPersonnage::UpdateMelee()
{
    SPersoMelee& m = m_Melee;
    // 1: the hit feedback.
    if (m.fFeedback > 0.0f)
    {
        // UpdateMeleeHits sets this timer to the interpolation time, because it tests hits that
        // much ahead of the visible swing. With a window opening at 0.4 s and an interpolation
        // time of 0.1 s, a hit found at 0.3 s shakes the camera and the pad at about 0.4 s, when
        // the weapon is seen to land.
        m.fFeedback -= m_fFrameTime;
        if (m.fFeedback <= 0.0f)
        {
            if (const auto pfnShake = CInstance_Game::GetKeyEffects().pfnCameraShake)
                pfnShake(nullptr, 20.0f, 0.3f, 0.0f);
            Vibrate(0.0f, 0.5f, 0.07f, 0.01f);
        }
    }
    // 2-3: the attack dummy; the attack history forgets old presses and takes this frame's.
    UpdateAttackDummy();
    if (!m_pAttackHistory)
        return;
    // The stale history goes before Update takes this frame's input; the other order would throw
    // away a fresh press along with the old ones.
    if (m_pAttackHistory->GetEventCount() > 0 &&
        GetEngineClockTime() - m_pAttackHistory->GetLastEventTime() > SPersoMelee::kHistoryLife)
        m_pAttackHistory->Clear();
    m_pAttackHistory->Update();
    // 4: attacks start only from the free or attack states, in play.
    if ((m_nActionState != e_PersoState_Free && m_nActionState != e_PersoState_MeleeAttack) ||
        MainGameGetState() != kMainStatePlay)
        return;
    // ChooseComboAttack passes this time to the combo search as the position in the current
    // animation, so it has to advance before the phase code runs.
    m.fRowTime += m_fFrameTime;
    switch (m.nPhase)
    {
    case e_MeleePhase_Idle:
        m.nComboSet = m.nAttack = -1;
        // Standing, the whole-body row plays the idle animation of the weapon in hand.
        if (m.nRowAnim != ResolveAnimKey(e_AnimKey_Idle))
        {
            m.nRowAnim = ResolveAnimKey(e_AnimKey_Idle);
            m.fRowTime = 0.0f;
        }
        if (m_pAttackHistory->HasPendingPress())
        {
            // A new chain reads the history from its first press and carries no earlier target,
            // which keeps the dead-target test in ChooseComboAttack from refusing an opening
            // attack.
            m.nPressCursor = 0;
            m.pTarget = nullptr;
            if (!ChooseComboAttack())
                m_pAttackHistory->Clear();
        }
        break;
    case e_MeleePhase_Attacking:
        // Both timers move before the steps below, which compare fElapsed with the attack's run,
        // hit and turn times.
        m.fComboLeft -= m_fFrameTime;
        m.fElapsed += m_fFrameTime;
        // On a cancel the state is already Free and the phase Idle, so the rest of the step must
        // not run: it would apply root motion and hits for an attack that has ended.
        if (CancelMeleeByMove())
            return;
        ApplyMeleeRootMotion();
        UpdateMeleeHits();
        TurnDuringAttack();
        // A finish move asked for in mid-attack is remembered rather than started. The first
        // proposal taken stays until the combo time runs out, since a filled latch blocks later
        // ones.
        if (!m.pLatchedFinish && m_Finish.aProposals[0].pNpc && PadGoalJustPressed(m_nPad, e_PadGoal_Use))
        {
            m.pLatchedFinish = m_Finish.aProposals[0].pNpc;
            m.bLatchedPerfect = m_Finish.aProposals[0].bPerfect;
        }
        if (m.fComboLeft <= 0.0f)
        {
            // The combo time is over, so the next press in the history is tried. A successful
            // choice restarts the timers and stays in Attacking; a refusal leads to Finishing.
            ++m.nPressCursor;
            if (!ChooseComboAttack())
            {
                // The rest of the animation playing on the whole-body row ends the chain.
                m.nPhase = e_MeleePhase_Finishing;
                // An animation of 1.2 s whose combo time ended at 0.8 s leaves 0.4 s to finish.
                // The clamp covers a row time already past the end of the animation.
                m.fComboLeft = std::fmax(GetAnimLength(m.nRowAnim) - m.fRowTime, 0.0f);
                m_pAttackHistory->Clear();
            }
            if (CCharacterMessage* pLatched = m.pLatchedFinish)
            {
                // The latch is emptied before the request so that the same finish move is not
                // asked for twice. This runs whether or not a follow-up attack has just started.
                m.pLatchedFinish = nullptr;
                RequestFinishMove(pLatched, m.bLatchedPerfect != 0);
            }
        }
        break;
    case e_MeleePhase_Finishing:
        m.fElapsed += m_fFrameTime;
        // No combo step is left to wait for in this phase, so the finish move is requested at once
        // instead of being latched.
        if (!m.pLatchedFinish && m_Finish.aProposals[0].pNpc && PadGoalJustPressed(m_nPad, e_PadGoal_Use))
            RequestFinishMove(m_Finish.aProposals[0].pNpc, m_Finish.aProposals[0].bPerfect != 0);
        if (CancelMeleeByMove())
            return;
        ApplyMeleeRootMotion();
        UpdateMeleeHits();
        m.fComboLeft -= m_fFrameTime;
        if (m.fComboLeft <= 0.0f)
        {
            SetActionState(e_PersoState_Free);
            m.nPhase = e_MeleePhase_Idle;
        }
        break;
    default: break;
    }
}

// The direction used for picking a target and for the stick angle of the combo search. An aim
// point straight above or below the player, or a stick without a horizontal part, falls through to
// the facing. In keyboard and mouse mode the stick is not consulted.
SVec3 CPersonnage::GetMeleeDirection() const
{
    // With the keyboard and mouse: toward the aim point.
    if (IsKeyboardMouseMode())
    {
        const SVec3 d = Flat(m_vAimPoint - m_vLogical);
        if (d.x != 0.0f || d.z != 0.0f)
            return d;
    }
    // With a pad: where the movement stick points, else the facing.
    else if (SVec3 v; m_Mover.GetMoveStickWorldVector(-1.0f, &v))
    {
        const SVec3 d = Flat(v);
        if (d.x != 0.0f || d.z != 0.0f)
            return d;
    }
    return m_Mover.GetFacing();
}

// Tries to start the attack for the press at nPressCursor and returns true once it has begun. On
// false the caller decides what follows: Idle clears the history, Attacking moves on to Finishing.
// The checks that can refuse come before the state change, the network event and the animation
// start.
bool CPersonnage::ChooseComboAttack()
{
    SPersoMelee& m = m_Melee;
    m.bHeavy = 0;
    const SWeaponValues* pWeapon = m_Equipment.GetInHandsProperties();
    const CMeleeCombosXML* pCombos = CMeleeCombosXML::Get();
    if (!pWeapon || !pCombos || !m_pAttackHistory || m_fMovementLock > 0.0f)
        return false;
    // 3: the press class.
    const int32_t nPress = m_pAttackHistory->GetPressType(m.nPressCursor);
    if (nPress == CAttackButtonHistory::e_PressNone)
        return false;
    const bool bLong = nPress == CAttackButtonHistory::e_PressHold;
    m.bHeavy = bLong ? 1 : 0;
    // 4-5: the direction and the target.
    const SVec3 vStick = GetMeleeDirection();
    // The target of the previous attack in the chain, null for an opening attack. If it has died
    // and nobody else is in reach, the chain stops; an opening attack may still swing at empty
    // air.
    CCharacterMessage* pPrevious = m.pTarget;
    CCharacterMessage* pTarget = FindMeleeTarget(vStick);
    if (pPrevious && !pTarget && pPrevious->IsDead())
        return false;
    // 6: the view and stick headings (logged).
    const float fView = Heading(m_Mover.GetFacing());
    const float fStick = Heading(vStick);
    LogPrintf("Combo Angle Vue %d, angleJoy %d\n", int32_t(fView * kDegrees), int32_t(fStick * kDegrees));
    // 7: starters, then follow-ups of the current attack.
    const int32_t nSet = pWeapon->nMeleeComboSet;
    if (nSet < 0 || nSet >= pCombos->GetComboSetCount())
        return false;
    // Shared by both searches, the second writing behind the first. Sets of more than 128 attacks
    // are refused below, so two full result lists of 128 still fit the 256 entries.
    int32_t anResults[kMaxAttacks];
    int32_t nTotal = 0;
    const int32_t nCapacity = pCombos->GetComboAttackCount(nSet);
    if (nCapacity > kMaxAttacks / 2)
        return false;
    const SVec3 vTarget = pTarget ? PositionOf(pTarget) : SVec3();
    SComboQuery query;
    query.nComboSet = nSet;
    query.nCurrentAnim = m.nRowAnim;
    query.fCurrentAnimTime = m.fRowTime;
    query.fTimeSincePrevious = m_pAttackHistory->GetPressTime(m.nPressCursor);
    query.afPosition[0] = m_vLogical.x;
    query.afPosition[1] = m_vLogical.y;
    query.afPosition[2] = m_vLogical.z;
    query.fViewAngle = fView;
    query.fStickAngle = fStick;
    // Points into the local vTarget, which stays in scope for both searches. Null tells the search
    // that there is no target.
    query.pTargetPosition = pTarget ? &vTarget.x : nullptr;
    query.nPressType = bLong ? e_LongPress : e_ShortPress;
    int32_t nCount = 0;
    query.pResults = anResults;
    query.pResultCount = &nCount;
    query.nFollowKind = e_FollowAnimation;
    query.nPreviousTypeId = 0;
    pCombos->FindMatchingAttacks(query);
    nTotal = nCount;
    const SComboAttack* pCurrent = AttackOf(m.nComboSet, m.nAttack);
    // The second search adds attacks that follow the type of the current one. In an opening attack
    // the indices are -1, pCurrent is null and the first list stands alone.
    if (pCurrent)
    {
        nCount = 0;
        query.pResults = anResults + nTotal;
        query.nFollowKind = e_FollowAttackType;
        query.nPreviousTypeId = pCurrent->nTypeId;
        pCombos->FindMatchingAttacks(query);
        nTotal += nCount;
    }
    if (nTotal == 0)
        return false;
    LogPrintf("Nb Attacks possible %d\n", nTotal);
    for (int32_t i = 0; i < nTotal; ++i)
        LogPrintf("attack index %d\n", anResults[i]);
    // 8: the chosen attack of the combo set.
    m.nComboSet = nSet;
    // The first entry wins, so a match by animation comes before a match by attack type, and
    // duplicates between the two lists do no harm.
    m.nAttack = anResults[0];
    const SComboAttack& attack = pCombos->GetComboAttack(nSet, m.nAttack);
    // 9: the character's animation banks must hold the attack.
    if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
    {
        int32_t nBase = 0;
        if (!pAnims->FindAnimSet(attack.nAnim, &nBase))
        {
            LogPrintf("Attack anim not exist %d\n", attack.nAnim);
            return false;
        }
    }
    // 10: stamina.
    if (m_pStamina && m_pStats)
    {
        // A value of 50 with a multiplier of 1.2 costs 0.6. Lack of stamina refuses an attack only
        // when one is already running and the can-combo stat is not above zero, so an opening
        // attack still starts. Consume then sets bOutOfStamina, which switches on the damage and
        // stopping power penalties for this attack.
        const float fCost = m_pStats->GetItemValue28() * 0.01f * attack.fStaminaMultiplier;
        if (!m_pStamina->CanAfford(fCost) && m_nActionState == e_PersoState_MeleeAttack &&
            m_pStats->GetStat(e_PersoStat_Stamina0_CanCombo) <= 0.0f)
            return false;
        m.bOutOfStamina = m_pStamina->Consume(fCost) ? 1 : 0;
        m_pStamina->SetRecoverDelay(CFileVar::GetValue(kTuningMeleeRecoverDelay));
    }
    // 11: the attack state starts.
    m_vRootMove = {};
    SetActionState(e_PersoState_MeleeAttack);
    if (attack.bResetComboTimer)
        m_pAttackHistory->SetResetPoint(m.nPressCursor);
    LogPrintf("Combo attack angle offset %d\n", int32_t(attack.fAngleBase));
    // 12: the attack's animation to every peer.
    int16_t nAnim = int16_t(attack.nAnim);
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nAnim, sizeof(nAnim), &node);
    if (GetNetworkId() >= 0)
        CGameEntity::SendNetworkEvent(GetNetworkId(), kEventMeleeAttack, &list, false, false);
    // 13: the attack on the whole-body row, its root motion on the player.
    if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
        pAnims->Play(attack.nAnim, 1.0f, 0, 0, 1.0f);
    if (m_pMoverAnim)
        m_pMoverAnim->Start(*this, attack.nAnimMover, 1.0f);
    // The per-attack state starts afresh. Row animation and time must match the Play call above,
    // because the next search reads them. Clearing the ring lets this attack hit targets that the
    // previous one has already struck, and the reset of fFeedback also drops feedback still
    // waiting from that attack.
    m.nRowAnim = attack.nAnim;
    m.fRowTime = 0.0f;
    m.fComboLeft = attack.fComboTime;
    m.nPhase = e_MeleePhase_Attacking;
    m.fFeedback = -1.0f;
    m.pTarget = pTarget;
    m.fElapsed = 0.0f;
    m_aRings[0].Clear();
    m.fViewHeading = fView;
    // 14: the turn rate towards the target, or ahead along the stick.
    const float fDesired = WrapAngle(fView + attack.fAngleBase / kDegrees);
    const SVec3 vAim = Flat(pTarget ? vTarget - m_vLogical : vStick * SPersoMelee::kAimAhead);
    const float fCorrection =
        attack.fAngleCorrectionTime > 0.0f ? attack.fAngleCorrectionTime : SPersoMelee::kDefaultCorrectionTime;
    // An error of 0.6 rad over a correction time of 0.2 s gives 3 rad/s. The default time keeps
    // the divisor above zero, and an aim without horizontal length gives no turn.
    m.fTurnRate = (vAim.x != 0.0f || vAim.z != 0.0f) ? AngleBetween(fDesired, Heading(vAim)) / fCorrection : 0.0f;
    // 15: the attack dummy plays the attack the interpolation time ahead.
    const float L = CEntityDataManager::GetInterpolationTime();
    m.vDummyPosition = m_vLogical;
    m.vDummyFacing = m_Mover.GetFacing();
    if (CMorvaInstance* pDummy = m_apCompanions[0])
    {
        if (CAnimPlayer* pDummyAnims = pDummy->GetAnimPlayer())
        {
            pDummyAnims->Play(attack.nAnim, 1.0f, 0, 0, 1.0f);
            // Animation and root motion both start the interpolation time in. They must be shifted
            // by the same amount, or the dummy's pose and its path would drift apart.
            pDummyAnims->SetTime(L, 0);
        }
        if (m_pMoverAnim2)
        {
            m_pMoverAnim2->Start(m_vLogical, m_mOrientation, m.vDummyFacing, attack.nAnimMover, 1.0f);
            m_pMoverAnim2->SetTime(L);
        }
        // The dummy has already made the part of the turn that falls in its head start: at 3
        // rad/s, with a correction time of 0.2 s and 0.1 s of interpolation, it begins 0.3 rad
        // round.
        m.vDummyFacing = FromHeading(Heading(m.vDummyFacing) + m.fTurnRate * std::fmin(attack.fAngleCorrectionTime, L));
        // Here the whole turn window lies inside the head start, so the dummy is already in the
        // tracking stage and faces the target directly.
        if (attack.fAngleCorrectionTime < L && pTarget)
        {
            const SVec3 vToTarget = Flat(vTarget - m.vDummyPosition);
            if (vToTarget.x != 0.0f || vToTarget.z != 0.0f)
                m.vDummyFacing = vToTarget;
        }
        PlaceAttackDummy();
    }
    // 16: the attack's hit id, recorded in the game event ring.
    m.nHitId = NextHitId();
    RecordGameEvent(&GetGameEventRing(), m.nHitId, GetNetworkId(), m_WeaponTracker.GetItem(), -1, 255, m.bHeavy);
    return true;
}

// Picks the nearest eligible character closer than 340 units in the half-plane ahead of
// vDirection, or null. Distances stay squared, so no root is needed, and include height; the test
// for being ahead uses x and z alone. At equal distance the earlier in the list is kept.
CCharacterMessage* CPersonnage::FindMeleeTarget(const SVec3& vDirection)
{
    CCharacterMessage* pBest = nullptr;
    float fBest = SPersoMelee::kTargetRange2;
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i);
        // The sub-kind is the six bits above the lowest five of the type word: 0x20 shifted right
        // by 5 is 1, which is skipped.
        if (!p || p == this || ((*p->GetTypeWord() >> 5) & 0x3Fu) == kSubKindSkipped || p->IsNonCombatant())
            continue;
        const SVec3 d = PositionOf(p) - m_vLogical;
        const float f2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (f2 < fBest && d.x * vDirection.x + d.z * vDirection.z > 0.0f)
        {
            fBest = f2;
            pBest = p;
        }
    }
    return pBest;
}

// Tests the weapon's spheres against characters first, then against entity objects. The spheres
// were placed on the dummy by UpdateAttackDummy earlier in the frame, and the ring keeps a target
// from being hit again by the same attack.
void CPersonnage::UpdateMeleeHits()
{
    SPersoMelee& m = m_Melee;
    const SComboAttack* pAttack = AttackOf(m.nComboSet, m.nAttack);
    if (!pAttack)
        return;
    // 1: the hit window, shifted by the interpolation time.
    const float L = CEntityDataManager::GetInterpolationTime();
    // A window of 0.4 to 0.6 s with 0.1 s of interpolation is tested from 0.3 to 0.5 s. The dummy
    // plays that 0.1 s ahead, so its pose then is the one the attack has inside the authored
    // window.
    if (m.fElapsed < pAttack->fHitStartTime - L || m.fElapsed > pAttack->fHitEndTime - L)
        return;
    const float fDamage = (m_pStats ? m_pStats->GetItemValue2() : 0.0f) * pAttack->fDamageScale * GetMeleeDamageFactor();
    const float fStopping =
        (m_pStats ? m_pStats->GetItemValue22() : 0.0f) * pAttack->fStoppingPowerScale * GetMeleeStoppingPowerFactor();
    const float fPenetration = (m_pStats ? m_pStats->GetItemValue23() : 0.0f) * pAttack->fPenetrationPowerScale;
    // Fills the fields common to character and object hits. The item, the hit id and the
    // experience bonuses are added by the character pass alone.
    auto fillHit = [&](HitInfo& hit, const SVec3& vTo) {
        hit.m_fDamage = fDamage;
        hit.m_nAttackerId = GetNetworkId();
        hit.m_nHitKind = e_HitKind_Melee;
        hit.m_bAttackerFlag = m.bHeavy;
        hit.m_fStoppingPower = fStopping;
        hit.m_fPenetration = fPenetration;
        const SVec3 d = Flat(vTo - m_vLogical);
        // With Random01 between 0 and 1 the push is 360 to 630, directed from the player to the
        // target. The vertical part is drawn separately and reaches at most 0.3 of it either way,
        // so 189 at full strength.
        const float fScale = (Random01() * 300.0f + 400.0f) * 0.9f;
        hit.m_vImpulse[0] = d.x * fScale;
        hit.m_vImpulse[1] = (Random01() * 0.6f - 0.3f) * fScale;
        hit.m_vImpulse[2] = d.z * fScale;
    };
    // 2: characters within 300 units.
    CHitEventQueue* pQueue = CHitEventQueue::Get();
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i);
        if (!p || p == this || p->IsDead() || !p->CanBeHit())
            continue;
        const SVec3 vTarget = PositionOf(p);
        const SVec3 d = vTarget - m_vLogical;
        if (d.x * d.x + d.y * d.y + d.z * d.z > SPersoMelee::kHitRange2)
            continue;
        const int16_t nId = int16_t(p->m_nId);
        // The ring is checked again before each sphere, so the Push below ends the loop and
        // several spheres touching one character make a single hit.
        for (int32_t s = 0; s < m_WeaponTracker.GetSphereCount() && !m_aRings[0].Contains(nId); ++s)
        {
            const CPersoWeaponTracker::SHitSphere& sphere = m_WeaponTracker.GetSphere(s);
            const float fHeight = p->GetHeight();
            if (!SphereTouchesCapsule(sphere.vWorld, sphere.fRadius, vTarget, p->GetRadius(),
                                      fHeight + SPersoMelee::kCapsuleExtra))
                continue;
            // Touching is not enough: the line from 100 units above the player's base to 80% of
            // the target's height must be free, 144 for a target 180 tall. This stops hits through
            // walls.
            if (!SegmentClear(m_vLogical + SVec3(0.0f, SPersoMelee::kSightLift, 0.0f),
                              vTarget + SVec3(0.0f, fHeight * SPersoMelee::kTargetSightHeight, 0.0f)))
                continue;
            if (HitInfo* pHit = pQueue ? pQueue->Push(this, p) : nullptr)
            {
                fillHit(*pHit, vTarget);
                pHit->m_nWeaponItemId = m_WeaponTracker.GetItem();
                pHit->m_fLastChanceXpBonus = m_pStats ? m_pStats->GetStat(18) : 0.0f;
                pHit->m_fHelpingTeammateXpBonus = m_pStats ? m_pStats->GetStat(25) : 0.0f;
                pHit->m_nHitId = m.nHitId;
            }
            // A full queue drops the record; the target still counts as hit by this attack.
            m_aRings[0].Push(nId);
            // The timer is armed only while negative, so several targets struck in the same frame
            // share one shake.
            if (m.fFeedback < 0.0f)
                m.fFeedback = L;
        }
    }
    // 3: entity objects along the spheres, at most one a frame.
    for (int32_t s = 0; s < m_WeaponTracker.GetSphereCount(); ++s)
    {
        const SVec3 c = m_WeaponTracker.GetSphere(s).vWorld;
        if (!g_pKelvarWorld)
            break;
        // The line runs from the player's vertical axis out to the sphere at the sphere's own
        // height, so it also finds an object the weapon has already passed through.
        g_pKelvarWorld->QuerySegment(SVec3(m_vLogical.x, c.y, m_vLogical.z), c);
        if (WorldQueryResult.m_nHitState != e_WorldHit_Instance)
            continue;
        // An entity object: an instance that is an entity, or one that shows an entity in play (a destructible,
        // a door, a building).
        CKelvarInstance* pInstance = g_pKelvarWorld->GetInstance(WorldQueryResult.m_nHitInstance);
        CGameEntity* pObject = dynamic_cast<CGameEntity_InstanceGame*>(pInstance);
        if (!pObject && dynamic_cast<CMorvaInstanceEntity*>(pInstance))
            pObject = GetEntityOfInstance(pInstance);
        const int16_t nId = int16_t(WorldQueryResult.m_nHitInstance);
        // An object already struck by this attack does not end the search; the next sphere may
        // reach another one.
        if (m_aRings[0].Contains(nId))
            continue;
        // An instance with no entity behind it, or one without a network id, cannot receive the
        // hit event and ends the object pass for this frame.
        if (!pObject || pObject->GetNetworkId() < 0)
            break;
        HitInfo hit;
        fillHit(hit, pInstance->m_vPosition);
        CGameEntity::SendNetworkEvent(pObject->GetNetworkId(), kNetEventHit, &hit.m_PackList, true, false);
        m_aRings[0].Push(nId);
        if (pObject->GetEntityType() == kEntityTypeDestructible)
            if (const auto pfnShake = CInstance_Game::GetKeyEffects().pfnCameraShake)
                pfnShake(&m_vLogical.x, 10.0f, 0.5f, 3000.0f);
        break;
    }
}

// Stays 1 unless the current attack ran out of stamina; then the stats turn the tuning value into
// the penalty. GetMeleeStoppingPowerFactor works the same way with its own tuning value.
float CPersonnage::GetMeleeDamageFactor() const
{
    return m_Melee.bOutOfStamina && m_pStats ? m_pStats->GetStaminaPenalty(CFileVar::GetValue(kTuningMeleeDamage))
                                             : 1.0f;
}

float CPersonnage::GetMeleeStoppingPowerFactor() const
{
    return m_Melee.bOutOfStamina && m_pStats ? m_pStats->GetStaminaPenalty(CFileVar::GetValue(kTuningMeleeStopping))
                                             : 1.0f;
}

// Sprint breaks off the attack at any moment, a movement goal only once fCanRunTime has passed. On
// true the state, phase and history are already reset and the caller must leave its step at once.
bool CPersonnage::CancelMeleeByMove()
{
    const SComboAttack* pAttack = AttackOf(m_Melee.nComboSet, m_Melee.nAttack);
    bool bMove = false;
    for (int32_t nGoal : kMoveGoals)
        bMove = bMove || PadGoalHeld(m_nPad, nGoal) || PadGoalJustPressed(m_nPad, nGoal);
    const bool bCancel = (pAttack && m_Melee.fElapsed > pAttack->fCanRunTime && bMove) ||
                         PadGoalJustPressed(m_nPad, e_PadGoal_Sprint);
    if (!bCancel)
        return false;
    SetActionState(e_PersoState_Free);
    m_Melee.nPhase = e_MeleePhase_Idle;
    if (m_pAttackHistory)
        m_pAttackHistory->Clear();
    // The run starts at the attack's horizontal root-motion speed of this frame.
    float fSpeed = 0.0f;
    // A root-motion step of 5 units in a frame of 0.02 s starts the run at 250 units per second.
    // The test for a zero frame time avoids a division by zero; the speed is then 0.
    if (m_pMoverAnim && m_fFrameTime != 0.0f)
    {
        const SVec3 d = m_pMoverAnim->GetDelta();
        fSpeed = std::sqrt(d.x * d.x + d.z * d.z) / m_fFrameTime;
    }
    m_Mover.SetSpeed(fSpeed);
    return true;
}

void CPersonnage::ApplyMeleeRootMotion()
{
    // The attack's root motion from the player's place and facing, kept for the root-motion step.
    m_vRootMove = RootMotionStep() * GetGroundAnimSpeedFactor();
}

// Turns in two stages: at the fixed fTurnRate until the correction time, then after the target, if
// there is one, at a limited speed. The dummy goes through the same stages ahead of the player.
void CPersonnage::TurnDuringAttack()
{
    const SComboAttack* pAttack = AttackOf(m_Melee.nComboSet, m_Melee.nAttack);
    if (!pAttack)
        return;
    if (m_Melee.fElapsed <= pAttack->fAngleCorrectionTime)
    {
        const float f = Heading(m_Mover.GetFacing()) + m_Melee.fTurnRate * m_fFrameTime;
        m_Mover.SetFacing(FromHeading(f));
        m_fFacingAngle = f;
    }
    else if (m_Melee.pTarget)
    {
        const SVec3 vTarget = PositionOf(m_Melee.pTarget);
        // TurnTowards works on a local copy of the direction, so SetDirection has to hand the
        // result back.
        float aDirection[3];
        GetDirection(aDirection);
        uint8_t bReached = 0;
        TurnTowards(&vTarget.x, 0.0f, SPersoMelee::kTargetTurnSpeed, 2, &bReached, aDirection);
        SetDirection(aDirection);
    }
    // The dummy the same way, its window the interpolation time further on.
    if (!m_apCompanions[0])
        return;
    SPersoMelee& m = m_Melee;
    // The dummy leaves the fixed-rate stage earlier by its head start. With 3 rad/s, a correction
    // time of 0.2 s and 0.1 s of interpolation, it adds 0.3 rad to the 0.3 it began with, the same
    // 0.6 as the player's full turn.
    if (CEntityDataManager::GetInterpolationTime() + m.fElapsed <= pAttack->fAngleCorrectionTime)
        m.vDummyFacing = FromHeading(Heading(m.vDummyFacing) + m.fTurnRate * m_fFrameTime);
    else if (m.pTarget)
    {
        const SVec3 vTarget = PositionOf(m.pTarget);
        float aDirection[3] = {m.vDummyFacing.x, m.vDummyFacing.y, m.vDummyFacing.z};
        uint8_t bReached = 0;
        TurnTowards(&vTarget.x, 0.0f, SPersoMelee::kTargetTurnSpeed, 2, &bReached, aDirection);
        m.vDummyFacing = SVec3(aDirection[0], aDirection[1], aDirection[2]);
    }
    PlaceAttackDummy();
}

// Writes the dummy's position and facing into its instance and refreshes its pose. Called after
// each change to them, at the attack's start, in the turn step and in the frame update.
void CPersonnage::PlaceAttackDummy()
{
    CMorvaInstance* pDummy = m_apCompanions[0];
    if (!pDummy)
        return;
    const SPersoMelee& m = m_Melee;
    // Where the character instance stands relative to the logical position, and upright along the facing.
    pDummy->m_vPosition = m.vDummyPosition + (m_vPosition - m_vLogical);
    // The instance holds its position in two members; both are written so that they agree.
    pDummy->m_aPosition[0] = pDummy->m_vPosition.x;
    pDummy->m_aPosition[1] = pDummy->m_vPosition.y;
    pDummy->m_aPosition[2] = pDummy->m_vPosition.z;
    const SVec3& f = m.vDummyFacing;
    // The third row is the facing, the second is up and the first is perpendicular to both. Facing
    // (0, 0, 1) gives the identity. The facing must be flat and of unit length, or the matrix
    // would scale or skew the dummy.
    const float aRows[9] = {f.z, 0.0f, -f.x, 0.0f, 1.0f, 0.0f, f.x, 0.0f, f.z};
    std::memcpy(pDummy->m_aOrientation, aRows, sizeof(aRows));
    if (m_pCharacter)
        std::memcpy(pDummy->m_aScale, m_pCharacter->m_aScale, sizeof(pDummy->m_aScale));
    // The pose update comes after position, orientation and scale are set, because
    // UpdateAttackDummy reads the dummy's bone matrices straight after this call.
    if (CAnimPlayer* pAnims = pDummy->GetAnimPlayer(); pAnims && pDummy->m_pSkeleton)
        pAnims->UpdateFrame(uint32_t(g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0));
}

void CPersonnage::UpdateAttackDummy()
{
    SPersoMelee& m = m_Melee;
    CMorvaInstance* pDummy = m_apCompanions[0];
    if (!pDummy || (m.nPhase != e_MeleePhase_Attacking && m.nPhase != e_MeleePhase_Finishing))
        return;
    // Carried by its own root motion, kept out of the other characters.
    if (m_pMoverAnim2)
    {
        // The mover works on copies, which yields the step as a difference. The step is corrected
        // against the other characters before it is added, so the dummy's position does not pass
        // through the uncorrected place.
        SVec3 vMoved = m.vDummyPosition;
        SVec3 vFacing = m.vDummyFacing;
        m_pMoverAnim2->Update(vMoved, vFacing);
        SVec3 vMove = vMoved - m.vDummyPosition;
        ResolveCharacterPush(m.vDummyPosition, &vMove);
        m.vDummyPosition += vMove;
        const SVec3 vFlat = Flat(vFacing);
        if (vFlat.x != 0.0f || vFlat.z != 0.0f)
            m.vDummyFacing = vFlat;
    }
    PlaceAttackDummy();
    // The weapon in the hands moves from the character's hand to the dummy's: its hit spheres follow.
    const int32_t nHand = m_pWeaponBones ? m_pWeaponBones->GetRightHandHelper() : -1;
    int32_t nBones = 0;
    const float* pBones = m_pAttachments ? m_pAttachments->GetInHandsBones(&nBones) : nullptr;
    // A matrix takes 12 floats, so the array size divided by 12 is the number of bones that fit;
    // further bones are left out rather than written past the end.
    nBones = std::min<int32_t>(nBones, int32_t(sizeof(m_afDummyWeapon) / sizeof(m_afDummyWeapon[0]) / 12));
    if (pBones && nBones > 0 && nHand >= 0 && m_pCharacter && m_pCharacter->m_pBoneMatrices &&
        nHand < m_pCharacter->m_nMatrixCount && pDummy->m_pBoneMatrices && nHand < pDummy->m_nMatrixCount)
    {
        float afInverse[12], afStep[12];
        Matrix34RotationInverse(afInverse, m_pCharacter->m_pBoneMatrices + size_t(nHand) * 12);
        // The step undoes the character's hand and applies the dummy's. With equal rotations and
        // hands at x = 10 and x = 25, a weapon bone at 12 lands at 27, keeping its place 2 units
        // from the hand.
        Matrix34Multiply(afStep, pDummy->m_pBoneMatrices + size_t(nHand) * 12, afInverse);
        for (int32_t b = 0; b < nBones; ++b)
            Matrix34Multiply(m_afDummyWeapon + size_t(b) * 12, afStep, pBones + size_t(b) * 12);
        // Must run before UpdateMeleeHits in the same frame, which reads these spheres from the
        // tracker.
        m_WeaponTracker.UpdateHitSpheres(m_afDummyWeapon, nBones);
    }
    // The melee collisions display ("H"): the dummy is drawn where the attack really hits, with the
    // weapon's hit spheres on it.
    if (!IsMeleeCollisionsDisplay())
        return;
    pDummy->SubmitDraw();
    for (int32_t i = 0; i < m_WeaponTracker.GetSphereCount(); ++i)
    {
        const CPersoWeaponTracker::SHitSphere& sphere = m_WeaponTracker.GetSphere(i);
        DrawDebugSphere(sphere.vWorld, sphere.fRadius, kMeleeSphereColour, false);
    }
}
