/*
 * Holds two close-range attacks and a line-of-sight test. The first stops to strike: its gameplay
 * half runs decide, chase, strike and recover, tests a sphere against the listed characters when
 * the hit time passes, and counts strikes so the draw half knows when to play the animation again.
 * The second can attack while walking: its gameplay half keeps a walking and an attacking flag in
 * one byte, from which its draw half blends the attack in and out; it sends no hits. Gameplay and
 * draw halves share the component's description by reference and meet through the replicated data.
 */
#include "game/npc/attacks/AttackMelee.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/ChaseAndStrike.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Relies on decide being the lowest and strike the highest value of the state enum. The strike
// count is not tested, as any byte is a valid count.
bool SMeleeAttackBlock::IsValid() const
{
    return nState >= CGameComponent_Attack_Melee::e_StateDecide && nState <= CGameComponent_Attack_Melee::e_StateStrike &&
           NpcStateBlock::IsFinite(fEnterTime);
}

SMeleeAttackDesc SMeleeAttackDesc::FromParams(const SNpcParams& p)
{
    SMeleeAttackDesc d;
    d.nAnim = p.Int("anim");
    d.nAnimMover = p.Int("animMover", -1);
    d.fDistAttack = p.Float("distAttack");
    d.fAnimSpeed = p.Float("animSpeed", 1.0f);
    d.fIdleTimeAfterAttack = p.Float("idleTimeAfterAttack", 0.3f);
    // A strike hits when its time passes hitTime going up from 0, so the default of -1, like 0,
    // gives an attack without a hit.
    d.fHitTime = p.Float("hitTime", -1.0f);
    d.fHitDistFront = p.Float("hitDistFront");
    d.fHitDistUp = p.Float("hitdistUp");
    d.fHitRadius = p.Float("hitRadius", 20.0f);
    d.fDamage = p.Float("damage");
    d.fStoppingPower = p.Float("stoppingPower", 2.0f);
    d.fTimeRunResetAttack = p.Float("timeRunResetAttack", 10.0f);
    d.bHitOtherNpc = p.Int("hitOtherNpc") != 0;
    d.fCooldownTime = p.Float("cooldownTime");
    return d;
}

// Both ends are raised by the same height above the given positions. Without a world the answer is
// yes.
bool NpcHasLineOfSight(const float* pFrom3, const float* pTo3)
{
    if (!g_pKelvarWorld)
        return true;
    const float h = CGameComponent_Attack_Melee::kSightHeight;
    g_pKelvarWorld->QuerySegment(SVec3(pFrom3[0], pFrom3[1] + h, pFrom3[2]), SVec3(pTo3[0], pTo3[1] + h, pTo3[2]));
    // The query leaves its answer in a global, so it is read before another query can replace it;
    // results below the polygon state count as a free line.
    return WorldQueryResult.m_nHitState < e_WorldHit_Polygon;
}

namespace
{
CGameEntity* MeleeFind(int32_t nId)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && nId >= 0 ? pManager->FindByNetworkId(nId) : nullptr;
}
} // namespace

class CGameComponent_Attack_Melee::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    explicit CGameplayClass(const SMeleeAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        m_nState = e_StateDecide;
        m_fRecover = 0.0f;
        BindMover();
        m_nTargetAtEnter = -1;
        m_nStrikes = 0;
        m_Block.nStrikes = 0;
        m_fChase = 0.0f;
    }

    // Update is called at once, so the first decision falls in the frame of the enter; the fields
    // are set before it because it can already start a strike or switch the behaviour away.
    void Enter() override
    {
        m_nState = e_StateDecide;
        m_fRecover = 0.0f;
        m_Block.fEnterTime = GetEngineClockTime();
        m_nTargetAtEnter = FaceTargetOnEnter(Npc(), Aggro());
        m_fElapsed = 0.0f;
        Update();
    }

    void Leave() override
    {
        // Back at decide, the pending-hit message finds no strike to report after the behaviour
        // has ended.
        m_nState = e_StateDecide;
        m_fRecover = 0.0f;
        if (GetEntity())
            GetEntity()->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
    }

    // The attack begins again at decide instead of resuming the received state. The strike count
    // is taken over: after a received 5 the next strike is 6, which a draw half that played 5 sees
    // as new.
    void OnNetworkDataReceived() override
    {
        m_nState = e_StateDecide;
        m_fElapsed = 0.0f;
        SyncMover();
        m_nStrikes = m_Block.nStrikes;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (!OpenMessage(nId, pPayload, nLength, kDebugName))
            return;
        if (nId == e_MsgCanAttack && nLength >= 1)
        {
            // The cooldown counts from the enter, not from the end of the strike. Entered at 10
            // with a cooldown of 3, the answer is cleared before 13 and left as it came from 13
            // on.
            if (GetEngineClockTime() < m_Block.fEnterTime + m_Desc.fCooldownTime)
                *static_cast<uint8_t*>(pPayload) = 0;
        }
        else if (nId == e_MsgPendingMeleeHit && nLength >= 5)
        {
            // Answers while the hit is still to come. The payload is a flag byte followed by the
            // target id at offset 1, which may be unaligned and so is copied with memcpy.
            if (m_nState == e_StateStrike && m_fElapsed <= m_Desc.fHitTime)
            {
                const int32_t nTarget = m_nTargetAtEnter;
                static_cast<uint8_t*>(pPayload)[0] = 1;
                std::memcpy(static_cast<uint8_t*>(pPayload) + 1, &nTarget, 4);
            }
        }
    }

    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        auto* pCharacter = Npc();
        if (!pEntity || !pCharacter)
            return;
        if (const CGameComponent_AggroInterface* pAggro = Aggro())
        {
            // With an idle behaviour to go to, the loss of the target ends the attack in any
            // state; without one the state stays and is written below.
            if (pAggro->GetTargetId() < 0 && SwitchNpcBehaviour(*pEntity, e_ComponentKind_Idle))
                return;
            if (pAggro->GetTargetId() >= 0 && !Step(*pCharacter, *pAggro))
                return;
        }
        m_Block.nState = m_nState;
        m_Block.nStrikes = m_nStrikes;
    }

    int32_t m_nState = e_StateDecide;
    uint8_t m_nStrikes = 0;

private:
    const CGameComponent_AggroInterface* Aggro() const { return CGameComponent_AggroInterface::Of(GetEntity()); }

    // One frame of the state machine; false when the behaviour was switched away (no copy into the block).
    bool Step(CGameEntity_Character& npc, const CGameComponent_AggroInterface& aggro)
    {
        const SChaseView view = LookAtTarget(npc, aggro);
        const float dt = GetGameFrameTime();
        for (int32_t nPass = 0; nPass < 2; ++nPass) // recovery without an idle decides again in the same frame
        {
            switch (m_nState)
            {
            case e_StateDecide:
                if (!StrikeNowOrChase(npc, view, m_Desc.fDistAttack + kChaseDecideSlack))
                {
                    m_nState = e_StateChase;
                    m_fChase = 0.0f;
                    return true;
                }
                return StartStrike(npc, view.pTarget);
            case e_StateChase:
                // Counted from the last decision to chase; at the limit, 10 s by default, the
                // chooser gets to draw again. The negation turns a switch that was made into the
                // false that Step answers.
                m_fChase += dt;
                if (m_fChase >= m_Desc.fTimeRunResetAttack)
                    return !SwitchNpcBehaviour(npc, e_ComponentKind_AttackChoice);
                if (TargetChanged(view, m_nTargetAtEnter))
                {
                    m_nState = e_StateDecide;
                    return true;
                }
                if (CaughtUp(view, m_Desc.fDistAttack))
                {
                    // Sent here as well because StartStrike returns before its own stop when the
                    // obstacle attack takes over.
                    npc.SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
                    return StartStrike(npc, view.pTarget);
                }
                return true;
            case e_StateRecover:
                m_fRecover -= dt;
                if (m_fRecover > 0.0f)
                    return true;
                // An idle behaviour takes over after the recovery; without one, continue starts
                // the second pass, where decide returns in each of its branches.
                if (SwitchNpcBehaviour(npc, e_ComponentKind_Idle))
                    return false;
                m_nState = e_StateDecide;
                continue;
            case e_StateStrike:
                Strike(npc, view.aTarget, view.pTarget);
                return true;
            default:
                m_nState = e_StateDecide;
                return true;
            }
        }
        return true;
    }

    // False when the obstacle attack took over.
    bool StartStrike(CGameEntity_Character& npc, CGameEntity* pTarget)
    {
        // Comes first, so a strike handed over is neither counted nor animated.
        if (HandToObstacleAttack(npc, pTarget))
            return false;
        npc.SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        // The byte wraps from 255 to 0, which still shows as a new strike because the draw half
        // tests for a different count, not a greater one.
        ++m_nStrikes;
        m_nState = e_StateStrike;
        CAnimPlayer* pPlayer = npc.GetAnimationBank();
        const float fLength = pPlayer ? pPlayer->GetAnimLength(m_Desc.nAnim) : 0.0f;
        // A length of 1.2 at speed 1.5 lasts 0.8 s; without a bank or with a speed of 0 or less
        // the strike has no time left and goes to recovery in its first frame.
        m_fStrikeLeft = m_Desc.fAnimSpeed > 0.0f ? fLength / m_Desc.fAnimSpeed : 0.0f;
        m_fElapsed = 0.0f;
        if (m_Desc.nAnimMover >= 0)
            m_Mover.StartNpc(npc, m_Desc.nAnimMover, m_Desc.fAnimSpeed);
        return true;
    }

    void Strike(CGameEntity_Character& npc, const float* t, CGameEntity* pTarget)
    {
        const float dt = GetGameFrameTime();
        const float t0 = m_fElapsed;
        m_fElapsed = t0 + dt;
        // Fires in the one frame whose span from t0, excluded, to m_fElapsed, included, holds the
        // hit time: for 0.5 the step from 0.48 to 0.52 hits and the step from 0.52 does not. It
        // comes before the end test, so a hit falling in the last frame still lands.
        if (m_Desc.fHitTime > t0 && m_fElapsed >= m_Desc.fHitTime)
            DoMeleeHit(npc);
        if (m_fStrikeLeft <= 0.0f)
        {
            m_nState = e_StateRecover;
            m_fRecover = m_Desc.fIdleTimeAfterAttack;
            return;
        }
        m_fStrikeLeft -= dt;
        if (m_Desc.nAnimMover < 0)
            return;
        const float s = m_Mover.GetSpeed() * dt;
        float p[3], f[3];
        npc.GetGameplayPosition(p);
        npc.GetGameplayDirection(f);
        float goal[3];
        const bool bBeforeHit = m_Desc.fHitTime >= t0;
        // Up to and including the hit frame the NPC goes straight along its facing at the mover's
        // speed and is turned towards the target below; afterwards the root motion sets both place
        // and direction, and the turning stops.
        if (bBeforeHit)
            for (int i = 0; i < 3; ++i)
                goal[i] = p[i] + f[i] * s;
        else
        {
            SVec3 P(p[0], p[1], p[2]), F(f[0], f[1], f[2]);
            m_Mover.ApplyRootMotion(P, F);
            const float aF[3] = {F.x, F.y, F.z};
            npc.SetDirection(aF);
            goal[0] = P.x;
            goal[1] = P.y;
            goal[2] = P.z;
        }
        StrikeStepTo(npc, p, goal, dynamic_cast<CCharacterMessage*>(pTarget), true);
        if (bBeforeHit)
        {
            uint8_t bReached = 0;
            npc.TurnTowardsPoint(t, 0.0f, kTurnRate, 0, &bReached);
        }
    }

    // Tests the listed characters, not just the target, so one strike can hit several; an id is
    // drawn for each hit.
    void DoMeleeHit(CGameEntity_Character& npc)
    {
        float p[3], f[3];
        npc.GetGameplayPosition(p);
        npc.GetGameplayDirection(f);
        // Centre of the hit sphere: standing at the origin and facing +x, with hitDistFront 50 and
        // hitDistUp 80, it is (50, 80, 0).
        const SVec3 c(p[0] + f[0] * m_Desc.fHitDistFront, p[1] + f[1] * m_Desc.fHitDistFront + m_Desc.fHitDistUp,
                      p[2] + f[2] * m_Desc.fHitDistFront);
        const float fFactor = NpcDamageFactor();
        CHitEventQueue* pQueue = CHitEventQueue::Get();
        for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
        {
            CCharacterMessage* pOther = CCharacterMessage::GetListedCharacter(i);
            if (!pOther || pOther == &npc || (pOther->GetTeam() == npc.GetTeam() && !m_Desc.bHitOtherNpc))
                continue;
            // A dead player's body takes no more strikes (a player down but not dead still does).
            if (pOther->GetEntityType() == kEntityTypePlayer && pOther->IsDead())
                continue;
            float q[3];
            pOther->GetPosition(q);
            // The same point as start and end makes the swept test one of a sphere standing still.
            if (!SweptSphereCapsuleTest(c, c, m_Desc.fHitRadius, SVec3(q[0], q[1], q[2]), pOther->GetRadius(),
                                        pOther->GetHeight()))
                continue;
            HitInfo local;
            // With a queue the hit is filled in place in the slot Push returned; without one it is
            // built in local and sent after the last field is set.
            HitInfo* pHit = pQueue ? pQueue->Push(&npc, pOther) : &local;
            if (!pHit)
                continue; // the frame's queue is full: this hit is dropped
            pHit->m_nHitKind = kHitKind;
            pHit->m_nAttackerId = npc.GetNetworkId();
            pHit->m_fDamage = m_Desc.fDamage * fFactor;
            pHit->m_vImpactPoint[0] = c.x;
            pHit->m_vImpactPoint[1] = c.y;
            pHit->m_vImpactPoint[2] = c.z;
            // The impulse is the level unit vector from the NPC to the victim: an offset of 3 and
            // 4 gives 0.6 and 0.8. With the victim straight above or below, l is 0 and the impulse
            // stays zero instead of dividing by it.
            float v[3] = {q[0] - p[0], 0.0f, q[2] - p[2]};
            const float l = std::hypot(v[0], v[2]);
            pHit->m_vImpulse[0] = l > 0.0f ? v[0] / l : 0.0f;
            pHit->m_vImpulse[1] = 0.0f;
            pHit->m_vImpulse[2] = l > 0.0f ? v[2] / l : 0.0f;
            pHit->m_nHitId = NextHitId();
            pHit->m_fStoppingPower = m_Desc.fStoppingPower;
            if (!pQueue)
                QueueOrSendHit(pOther, local);
            LogPrintf("Npc %d hits %d for %.1f\n", npc.GetNetworkId(), pOther->GetNetworkId(), double(pHit->m_fDamage));
        }
    }

    SMeleeAttackBlock m_Block;
    const SMeleeAttackDesc& m_Desc;
    float m_fRecover = 0.0f;
    float m_fStrikeLeft = 0.0f;
    float m_fElapsed = 0.0f;
    int32_t m_nTargetAtEnter = -1;
    float m_fChase = 0.0f;
};

class CGameComponent_Attack_Melee::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SMeleeAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    void Reset() override
    {
        m_nPlayed = 0;
        m_Block.nStrikes = 0;
        m_Block.fEnterTime = -10000.0f;
    }
    void Enter() override { m_nLastState = 0; }
    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        const int32_t nState = m_Block.nState;
        if (pPlayer)
        {
            if ((nState == e_StateDecide || nState == e_StateRecover) && nState != m_nLastState)
                pPlayer->PlayLoop(IdleAnim(), 1.0f, 0, 0, 1.0f);
            else if (nState == e_StateStrike && m_Block.nStrikes != m_nPlayed)
            {
                // Counts are compared rather than states: a second strike shows even when no
                // Update saw another state in between.
                m_nPlayed = m_Block.nStrikes;
                pPlayer->Play(m_Desc.nAnim, m_Desc.fAnimSpeed, 0, 0, 1.0f);
                pPlayer->SetProgress(0.0f, 0);
                pPlayer->StartPoseBlend(0.15f);
                pPlayer->QueueAnimLoop(IdleAnim(), 1.0f, 0, 0, 1.0f);
            }
        }
        m_nLastState = nState;
    }

private:
    // Needs an entity; Update calls it after finding the animation bank, which implies one.
    // Without an answer the index is 0.
    int32_t IdleAnim()
    {
        int32_t nIdle = 0;
        GetEntity()->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
        return nIdle;
    }
    SMeleeAttackBlock m_Block;
    const SMeleeAttackDesc& m_Desc;
    int32_t m_nLastState = 0;
    uint8_t m_nPlayed = 0;
};

CGameComponent_Attack_Melee::CGameComponent_Attack_Melee(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Attack_Melee", params),
      m_Desc(SMeleeAttackDesc::FromParams(params))
{
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

int32_t CGameComponent_Attack_Melee::GetState() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_nState;
}

uint8_t CGameComponent_Attack_Melee::GetStrikeCount() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_nStrikes;
}

// ---------------------------------------------------------------------------------------------------------
// The walking attack

SMeleeWalkingDesc SMeleeWalkingDesc::FromParams(const SNpcParams& p)
{
    SMeleeWalkingDesc d;
    d.nAnim = p.Int("anim");
    d.fDistAttack = p.Float("distAttack");
    d.fDistStopWalk = p.Float("distStopWalk");
    // The attribute's name has to be spelled this way in the description too.
    const char* pBone = p.Text("startHierachyBoneName");
    // A name over the limit is dropped whole, not cut. The copy includes the ending zero, so
    // szStartBone needs kMaxBoneName + 1 bytes.
    if (pBone && std::strlen(pBone) <= size_t(kMaxBoneName))
        std::memcpy(d.szStartBone, pBone, std::strlen(pBone) + 1);
    else if (pBone)
        LogPrintf("Behavior_Attack_HierarchyUp: start bone name of %zu characters ignored (at most %d)\n",
                  std::strlen(pBone), kMaxBoneName);
    return d;
}

// Keeps walking and attacking as two separate switches, each with a gap between its on and its off
// distance so that it does not flicker at the border.
class CGameComponent_Attack_MeleeWalking::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    explicit CGameplayClass(const SMeleeWalkingDesc& desc) : m_Desc(desc) { SetNetworkData(&m_nFlags, 1); }

    void Reset() override { Clear(); }
    void Enter() override { Clear(); }
    void Leave() override {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        OpenMessage(nId, pPayload, nLength, kDebugName); // answers the debug name only
    }

    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(pEntity);
        if (!pCharacter)
            return;
        const auto* pAggro = dynamic_cast<const CGameComponent_AggroInterface*>(
            pEntity->GetComponent(pEntity->FindComponentIndex(e_ComponentKind_Aggro)));
        if (!pAggro)
            return;
        const int32_t nTargetId = pAggro->GetTargetId();
        if (nTargetId < 0)
        {
            if (SwitchNpcBehaviour(*pEntity, e_ComponentKind_Idle))
                return;
            m_nFlags = uint8_t((m_bAttacking ? kAttackingBit : 0) | (m_bWalking ? kWalkingBit : 0));
            return;
        }
        float t[3] = {0, 0, 0}, p[3];
        pAggro->GetTargetPosition(t);
        pCharacter->GetGameplayPosition(p);
        const float d = ChaseDistance(p, t);
        bool bTargetMoving = false;
        // Players and NPCs can count as moving; a target of another type is taken as standing.
        if (CGameEntity* pTarget = MeleeFind(nTargetId))
        {
            const int32_t nType = pTarget->GetEntityType();
            if (nType == kEntityTypePlayer || (nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast))
                if (auto* pMoving = dynamic_cast<CCharacterMessage*>(pTarget))
                    bTargetMoving = pMoving->GetSpeed() > kMovingAmount;
        }
        // Stops when near and the target stands still; while the target moves, an NPC already
        // walking keeps following. Between the stop and the restart distance neither branch
        // applies and the flag holds.
        if (m_bWalking && d < m_Desc.fDistStopWalk && !bTargetMoving)
        {
            m_bWalking = false;
            pCharacter->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        }
        else if (!m_bWalking && d > m_Desc.fDistStopWalk + kRestartWalkSlack)
        {
            RunAfter(*pCharacter, nTargetId);
            m_bWalking = true;
        }
        // Attacking starts below distAttack and ends above it plus the slack; in between the last
        // choice holds.
        if (m_bAttacking && d > m_Desc.fDistAttack + kStopAttackSlack)
            m_bAttacking = false;
        else if (!m_bAttacking && d < m_Desc.fDistAttack)
            m_bAttacking = true;
        m_nFlags = uint8_t((m_bAttacking ? kAttackingBit : 0) | (m_bWalking ? kWalkingBit : 0));
    }

    uint8_t m_nFlags = 0;

private:
    void Clear()
    {
        m_bWalking = false;
        m_bAttacking = false;
        m_nFlags = 0;
    }
    const SMeleeWalkingDesc& m_Desc;
    bool m_bWalking = false;
    bool m_bAttacking = false;
};

// Works from the replicated flags: the idle loop when not walking, and the attack on a row of its
// own whose weight rises and falls with the attacking flag.
class CGameComponent_Attack_MeleeWalking::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SMeleeWalkingDesc& desc) : m_Desc(desc) { SetNetworkData(&m_nFlags, 1); }

    void Reset() override
    {
        m_fWeight = 0.0f;
        m_nFlags = 0;
        // Stays -1 without a bone name or a mesh, and Update then starts the row at bone 0.
        m_nStartBone = -1;
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !m_Desc.szStartBone[0])
            return;
        if (const auto* pMesh = dynamic_cast<const CGameComponent_MeshInterface*>(
                pEntity->GetComponent(pEntity->FindComponentIndex(e_ComponentKind_Mesh))))
            m_nStartBone = pMesh->FindBoneIndex(m_Desc.szStartBone);
    }
    void Enter() override { m_fWeight = 0.0f; }
    // Stops the row so the attack does not play on over the next behaviour.
    void Leave() override
    {
        if (CAnimPlayer* pPlayer = Player())
            pPlayer->StopRow(kAttackRow);
    }
    void Update() override
    {
        CAnimPlayer* pPlayer = Player();
        if (!(m_nFlags & kWalkingBit) && pPlayer)
        {
            int32_t nIdle = 0;
            GetEntity()->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
            pPlayer->PlayLoop(nIdle, 1.0f, 0, 0, 1.0f);
        }
        const float fTarget = (m_nFlags & kAttackingBit) ? 1.0f : 0.0f;
        const float fStep = kBlendRate * GetGameFrameTime();
        const float fBefore = m_fWeight;
        // Moves towards the target by at most fStep and stops at it: with a step of 0.3 the weight
        // goes 0, 0.3, 0.6, 0.9, 1.
        m_fWeight = fTarget > m_fWeight ? std::min(fTarget, m_fWeight + fStep) : std::max(fTarget, m_fWeight - fStep);
        if (!pPlayer)
            return;
        // The row is stopped and started on the crossings of 0, found by comparing with the weight
        // before this frame's step.
        if (m_fWeight <= 0.0f && fBefore > 0.0f)
            pPlayer->StopRow(kAttackRow);
        else if (m_fWeight > 0.0f && fBefore <= 0.0f)
        {
            pPlayer->PlayLoop(m_Desc.nAnim, 1.0f, kAttackRow, m_nStartBone < 0 ? 0 : m_nStartBone, 1.0f);
            // The row gets no fades of its own, as the weight set below does the blending.
            pPlayer->SetFadeTimes(kAttackRow, 0.0f, 0.0f);
        }
        if (m_fWeight > 0.0f)
            pPlayer->SetRowWeight(m_fWeight, kAttackRow, true);
    }

    uint8_t m_nFlags = 0;
    float m_fWeight = 0.0f;
    int32_t m_nStartBone = -1;

private:
    CAnimPlayer* Player() const
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        return pCharacter ? pCharacter->GetAnimationBank() : nullptr;
    }
    const SMeleeWalkingDesc& m_Desc;
};

CGameComponent_Attack_MeleeWalking::CGameComponent_Attack_MeleeWalking(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, nullptr, nullptr),
      CNpcComponentRecord("CGameComponent_Attack_MeleeWalking", params), m_Desc(SMeleeWalkingDesc::FromParams(params))
{
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

uint8_t CGameComponent_Attack_MeleeWalking::GetFlags() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_nFlags;
}

// Taken from the draw half, whereas GetFlags reads the gameplay half.
float CGameComponent_Attack_MeleeWalking::GetAttackWeight() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_fWeight;
}

int32_t CGameComponent_Attack_MeleeWalking::GetStartBone() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_nStartBone;
}
