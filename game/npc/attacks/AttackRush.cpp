/*
 * Runs a charging attack in two halves that share a small network block. The gameplay half steps a
 * state machine once per Update, moves and turns the NPC, tests for hits, and then copies its
 * state, charge counter and timer into its block. The draw half reads its own block and picks
 * animations from the state, using the counter to tell one charge from the next. Hits travel
 * separately as an event without payload, which the draw half answers with a hit animation. Both
 * halves refer to the descriptor held by the component, so that has to be filled before they are
 * created and must outlive them.
 */
#include "game/npc/attacks/AttackRush.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/ChaseAndStrike.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/attacks/SideHit.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/NpcSegmentQuery.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

namespace
{

// Returns 0 for a missing player, a negative index or a length that is not positive, so a timer
// set from it simply runs out on the next update instead of holding the charge in one state.
float RushAnimLength(CGameEntity_Character& npc, int32_t nAnim)
{
    const CAnimPlayer* pPlayer = npc.GetAnimationBank();
    const float f = pPlayer && nAnim >= 0 ? pPlayer->GetAnimLength(nAnim) : 0.0f;
    return f > 0.0f ? f : 0.0f;
}
} // namespace

// The animation parameters are base indices: with animRush_start_loop_attack_end4 at 20, the code
// plays 20 to start, 21 as the loop, 22 on a hit and 23 at the end. The movers and the special
// end-hit animation default to -1, which the state machine tests as "not present".
SRushAttackDesc SRushAttackDesc::FromParams(const SNpcParams& p)
{
    SRushAttackDesc d;
    d.fSpeed = p.Float("speed", 200.0f);
    d.nWaitAnims = p.Int("animWaitBeforeRush2");
    d.fWaitBeforeRush = p.Float("timeWaitBeforeRush", 0.1f);
    d.nRushAnims = p.Int("animRush_start_loop_attack_end4");
    d.nStartMover = p.Int("animStartRushMover", -1);
    d.nEndMover = p.Int("animEndRushMover", -1);
    d.nEndHitAnim = p.Int("animEndHit", -1);
    d.nEndHitMover = p.Int("animEndHitMover", -1);
    d.fDamage = p.Float("damage", 1.0f);
    d.fStoppingPower = p.Float("stoppingPower", 1.0f);
    d.bHitOtherNpcs = p.Int("hitOtherNpcs") != 0;
    d.fCooldown = p.Float("cooldownTime", 0.0f);
    return d;
}

class CGameComponent_Attack_Rush::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    explicit CGameplayClass(const SRushAttackDesc& desc) : m_Desc(desc) { SetNetworkData(&m_Block, int32_t(sizeof(m_Block))); }

    void Reset() override
    {
        m_nState = e_RushDecide;
        m_fRecover = 0.0f;
        BindMover();
        m_nTarget = -1;
        m_nCounter = 0;
        m_Block.nState = e_RushDecide;
        m_Block.nRushCounter = 0;
        // An enter time far in the past keeps the cooldown test in HandleMessage from refusing the
        // first attack.
        m_Block.fEnterTime = -1000000.0f;
    }

    void Enter() override
    {
        m_nState = e_RushDecide;
        m_fRecover = 0.0f;
        auto* pNpc = Npc();
        m_nTarget = FaceTargetOnEnter(pNpc, CGameComponent_AggroInterface::Of(pNpc));
        m_fElapsed = 0.0f;
        // The cooldown counts from here, the moment of entering, not from the end of the charge.
        // Entering at 100 with a cooldown of 5 refuses new attacks until 105, however long the
        // charge took.
        m_Block.fEnterTime = GetEngineClockTime();
    }

    void Leave() override
    {
        m_nState = e_RushDecide;
        m_fRecover = 0.0f;
        // Ends a chase order that may still be running, so the NPC does not keep walking after
        // this behaviour has been left.
        if (GetEntity())
            GetEntity()->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
    }

    // Restarts the decision from the beginning, because the wind-up and turn timers are not part
    // of the block and a charge could not be resumed midway. The counter is taken over from the
    // block so that the next wind-up gets a number that differs from the last one sent.
    void OnNetworkDataReceived() override
    {
        m_nState = e_RushDecide;
        m_fRecover = 0.0f;
        m_fElapsed = 0.0f;
        SyncMover();
        m_nCounter = m_Block.nRushCounter;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pNpc = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pNpc)
            return;
        // The range test relies on the numbering of the states: wind-up to end are 4 to 8, while
        // decide, chase and recover lie below. The length check must come before the cast to
        // HitInfo.
        if (nId == e_MsgLifeBeforeDamage && nLength == int32_t(sizeof(HitInfo)) && m_nState >= e_RushWindUp &&
                 m_nState <= e_RushEnd && pNpc->IsActiveBehaviour(this))
            static_cast<HitInfo*>(pPayload)->m_fStoppingPower = kChargeStoppingPower;
        else if (nId == e_MsgCanAttack && nLength >= 1 && GetEngineClockTime() < m_Block.fEnterTime + m_Desc.fCooldown)
            *static_cast<uint8_t*>(pPayload) = 0;
        else if (nId == e_MsgPendingMeleeHit && nLength >= 5 && m_nState == e_RushRun &&
                 pNpc->IsActiveBehaviour(this))
        {
            // The answer is one flag byte followed by the four-byte target id, hence the minimum
            // length of 5. The id starts at an odd offset, so it is copied with memcpy rather than
            // written through an int pointer.
            static_cast<uint8_t*>(pPayload)[0] = 1;
            std::memcpy(static_cast<uint8_t*>(pPayload) + 1, &m_nTarget, 4);
        }
    }

    void Update() override
    {
        auto* pNpc = Npc();
        if (!pNpc)
            return;
        const CGameComponent_AggroInterface* pAggro = CGameComponent_AggroInterface::Of(pNpc);
        if (!pAggro || pAggro->GetTargetId() < 0)
        {
            // When the switch to idle is refused, the state and its timers stand still for this
            // frame, but the block is still refreshed below.
            if (SwitchNpcBehaviour(*pNpc, e_ComponentKind_Idle))
                return;
        }
        else
            Step(*pNpc, *pAggro);
        // Copied after Step, so the block holds the state reached in this frame rather than the
        // one it began with.
        m_Block.nState = m_nState;
        m_Block.nRushCounter = m_nCounter;
        m_Block.fTimer = m_fTimer;
    }

    int32_t m_nState = e_RushRecover;
    float m_fTimer = 0.0f;
    SRushBlock m_Block;

private:
    static bool HasRushLineOfSight(const float* p, const float* t)
    {
        // Both ends are raised by the same 15 units, so the line keeps its slope: heights 0 and
        // 100 are tested as 15 and 115. The view counts as clear when the segment query reports no
        // hit.
        const float a[3] = {p[0], p[1] + kSightLift, p[2]}, b[3] = {t[0], t[1] + kSightLift, t[2]};
        SNpcSegmentHit hit;
        return !QueryNpcSegment(a, b, &hit);
    }

    // Advances the state machine by one frame. The positions p and t are read once at the top, so
    // a case that moves the NPC and then needs its new position has to read p again.
    void Step(CGameEntity_Character& npc, const CGameComponent_AggroInterface& aggro)
    {
        const float dt = GetGameFrameTime();
        CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pTarget = pManager ? pManager->FindByNetworkId(aggro.GetTargetId()) : nullptr;
        auto* pPress = dynamic_cast<CCharacterMessage*>(pTarget);
        float p[3], t[3] = {0, 0, 0};
        npc.GetGameplayPosition(p);
        aggro.GetTargetPosition(t);
        switch (m_nState)
        {
        case e_RushDecide:
            if (HasRushLineOfSight(p, t))
                StartRushWait(npc, pTarget);
            else
            {
                // The order is packed by hand as four bytes of id and one more byte. A struct with
                // the same fields would normally be padded to 8 bytes and no longer match the
                // length of 5.
                uint8_t aOrder[5];
                const int32_t nTarget = aggro.GetTargetId();
                std::memcpy(aOrder, &nTarget, 4);
                aOrder[4] = 1;
                npc.SendGameplayMessage(e_MsgBrainMoveToEntity, aOrder, 5);
                m_nState = e_RushChase;
            }
            break;
        case e_RushChase:
            // The move order names one entity, so a change of target goes back to decide, which
            // either starts the wind-up or sends an order for the new id.
            if (aggro.GetTargetId() != m_nTarget)
            {
                m_nState = e_RushDecide;
                m_nTarget = aggro.GetTargetId();
            }
            else if (HasRushLineOfSight(p, t))
            {
                npc.SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
                StartRushWait(npc, pTarget);
            }
            break;
        case e_RushRecover:
            m_fRecover -= dt;
            // m_fRecover is 0 when the end phase finishes, so the switch to idle is tried on the
            // first recover update. If it is refused, Step calls itself once to decide in the same
            // frame; the decide case does not call Step, so the recursion stops there.
            if (m_fRecover <= 0.0f && !SwitchNpcBehaviour(npc, e_ComponentKind_Idle))
            {
                m_nState = e_RushDecide;
                Step(npc, aggro);
            }
            break;
        case e_RushWindUp:
            m_fElapsed += dt;
            if (m_fWindUp > 0.0f)
                m_fWindUp -= dt;
            else
            {
                m_nState = e_RushStart;
                m_fRecover = 0.0f;
                m_fTimer = RushAnimLength(npc, m_Desc.nRushAnims);
                if (m_Desc.nStartMover >= 0)
                    m_Mover.StartNpc(npc, m_Desc.nStartMover, 1.0f);
                // Emptied once per charge, before the run begins. Without this, characters struck
                // by an earlier charge would still be on the list handed to the hit test.
                m_Struck.Clear();
            }
            break;
        case e_RushStart:
            // The start animation's root motion is followed only when it has a mover animation.
            if (m_Desc.nStartMover >= 0)
            {
                FollowRootMotion(npc, m_Mover, pPress);
                uint8_t bReached = 0;
                npc.TurnTowardsPoint(t, 0.0f, kStartTurnSpeed, 2, &bReached);
            }
            m_fTimer -= dt;
            if (m_fTimer <= 0.0f)
            {
                // Root motion may have moved the NPC since p was read, and the run is measured
                // from where it stands now.
                npc.GetGameplayPosition(p);
                m_nState = e_RushRun;
                m_Block.bTargetHit = 0;
                // Horizontal distance, so a height difference does not lengthen the run. At h =
                // 250 and speed 200 the run lasts (250 + 350) / 200 = 3 seconds and the turning
                // 250 / 200 = 1.25, which leaves the last 1.75 seconds without steering.
                const float h = std::hypot(t[0] - p[0], t[2] - p[2]);
                m_fTurnLeft = TurnTime(h, m_Desc.fSpeed);
                m_fTimer = RunTime(h, m_Desc.fSpeed);
            }
            break;
        case e_RushRun:
        {
            // Tests at the position before this frame's step. It also has to precede the timer
            // check below, which reads bTargetHit to choose the end animation.
            RushHitTest(npc);
            float f[3];
            npc.GetGameplayDirection(f);
            // Distance for this frame along the current facing: speed 200 and a frame of 0.05
            // seconds give 10 units.
            const float s = dt * m_Desc.fSpeed;
            const float goal[3] = {p[0] + f[0] * s, p[1] + f[1] * s, p[2] + f[2] * s};
            StrikeStepTo(npc, p, goal, pPress, false);
            m_fTimer -= dt;
            if (m_fTimer <= 0.0f)
            {
                m_nState = e_RushEnd;
                int32_t nMover;
                // The draw half makes the same choice from bTargetHit and nEndHitAnim, so the two
                // conditions must be changed together. Otherwise this timer would measure a
                // different animation from the one shown.
                if (m_Block.bTargetHit && m_Desc.nEndHitAnim >= 0)
                {
                    m_fTimer = RushAnimLength(npc, m_Desc.nEndHitAnim);
                    nMover = m_Desc.nEndHitMover;
                }
                else
                {
                    m_fTimer = RushAnimLength(npc, m_Desc.nRushAnims + 3);
                    nMover = m_Desc.nEndMover;
                }
                // Remembered because the end phase must follow root motion only if a mover was
                // started here, and which mover it was depends on the hit result.
                m_nEndMover = nMover;
                if (nMover >= 0)
                    m_Mover.StartNpc(npc, nMover, 1.0f);
            }
            // Turning comes after the step, so the new facing takes effect in the next frame's
            // movement.
            if (m_fTurnLeft > 0.0f)
            {
                uint8_t bReached = 0;
                npc.TurnTowardsPoint(t, 0.0f, kRunTurnSpeed, 2, &bReached);
                m_fTurnLeft -= dt;
            }
            break;
        }
        case e_RushEnd:
            // The end's root motion is followed when the chosen end animation has a mover animation.
            if (m_nEndMover >= 0)
                FollowRootMotion(npc, m_Mover, pPress);
            m_fTimer -= dt;
            if (m_fTimer <= 0.0f)
            {
                m_nState = e_RushRecover;
                m_fRecover = 0.0f;
                m_fTimer = 0.0f;
            }
            break;
        default:
            break;
        }
    }

    // Common entry to the wind-up from decide and chase. If HandToObstacleAttack takes over,
    // nothing is changed here: the counter stays as it was and no wind-up is announced.
    void StartRushWait(CGameEntity_Character& npc, CGameEntity* pTarget)
    {
        if (HandToObstacleAttack(npc, pTarget))
            return;
        npc.SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        ++m_nCounter;
        m_nState = e_RushWindUp;
        // The longer of the two wins: an animation of 0.8 seconds with a wait of 0.1 gives 0.8,
        // and a missing animation still leaves the 0.1.
        m_fWindUp = std::max(RushAnimLength(npc, m_Desc.nWaitAnims), m_Desc.fWaitBeforeRush);
        m_fElapsed = 0.0f;
    }

    // Places the strike sphere 20 units ahead of the NPC along its facing and 50 units up. The
    // side vector is the facing turned a quarter in the horizontal plane: facing (0, 0, 1) gives
    // (1, 0, 0).
    void RushHitTest(CGameEntity_Character& npc)
    {
        float p[3], f[3];
        npc.GetGameplayPosition(p);
        npc.GetGameplayDirection(f);
        const SVec3 c(p[0] + kSphereFront * f[0], p[1] + kSphereFront * f[1] + kSphereUp, p[2] + kSphereFront * f[2]);
        const float side[3] = {f[2], 0.0f, -f[0]};
        SSideStrike strike;
        strike.nKind = kHitKind;
        strike.fDamage = m_Desc.fDamage * NpcDamageFactor();
        strike.fStoppingPower = m_Desc.fStoppingPower;
        strike.fRadius = kSphereRadius;
        strike.bHitNpcs = m_Desc.bHitOtherNpcs;
        StrikeSideHits(npc, c, p, side, strike, m_Struck, [&](CCharacterMessage& other, bool bHitMade) {
            const int32_t nId = other.GetNetworkId();
            // The event and the log line need a hit that was really made, while the target test
            // below does not: being reported is enough to select the end-hit animation.
            if (bHitMade)
            {
                Network::PackList none;
                Network::PackList::Begin(&none);
                CGameEntity::SendNetworkEvent(npc.GetNetworkId(), kEventRushHit, &none, false, false);
                LogPrintf("Npc %d rushes into %d for %.1f\n", npc.GetNetworkId(), nId, double(strike.fDamage));
            }
            if (nId == m_nTarget)
                m_Block.bTargetHit = 1;
        });
    }

    const SRushAttackDesc& m_Desc;
    float m_fRecover = 0.0f;
    float m_fWindUp = 0.0f;
    float m_fElapsed = 0.0f;
    float m_fTurnLeft = 0.0f;
    int32_t m_nTarget = -1;
    // Eight bits wide, so it wraps from 255 to 0. That does no harm because the draw half compares
    // it for inequality, not for order.
    uint8_t m_nCounter = 0;
    int32_t m_nEndMover = -1;
    SStruckList m_Struck; // the characters this charge has struck
};

// Chooses animations from the block's state on each update while its component is the active one.
// Most cases compare the current animation with those allowed in that state, so playback is
// corrected when a state was skipped and left alone when it already fits.
class CGameComponent_Attack_Rush::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SRushAttackDesc& desc) : m_Desc(desc) { SetNetworkData(&m_Block, int32_t(sizeof(m_Block))); }

    void Reset() override
    {
        m_nPlayedCounter = 0;
        m_Block.nRushCounter = 0;
        m_Block.fEnterTime = -1000000.0f;
    }
    // 0 is not one of the states, so the first update in decide or recover sees a change and
    // starts the idle loop.
    void Enter() override { m_nLastState = 0; }

    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        CAnimPlayer* pPlayer = pNpc ? pNpc->GetAnimationBank() : nullptr;
        if (!pPlayer || !IsActive(*pNpc))
            return;
        const int32_t nCurrent = pPlayer->GetCurrentAnim(0);
        const int32_t r = m_Desc.nRushAnims;
        switch (m_Block.nState)
        {
        case e_RushDecide:
        case e_RushRecover:
            if (m_Block.nState != m_nLastState)
            {
                int32_t nIdle = 0;
                pNpc->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
                pPlayer->PlayLoop(nIdle, 1.0f, 0, -1, 1.0f);
            }
            break;
        case e_RushWindUp:
            // Comparing counters instead of states starts the sequence once per charge, and also
            // catches a second wind-up when the states between the two were not seen.
            if (m_Block.nRushCounter != m_nPlayedCounter)
            {
                m_nPlayedCounter = m_Block.nRushCounter;
                pPlayer->Play(m_Desc.nWaitAnims, 1.0f, 0, -1, 1.0f);
                pPlayer->QueueAnimLoop(m_Desc.nWaitAnims + 1, 1.0f, 0, -1, 1.0f);
                pPlayer->QueueAnim(r, 1.0f, 0, -1, 1.0f);
            }
            break;
        case e_RushStart:
            if (nCurrent != r && nCurrent != r + 1)
            {
                pPlayer->Play(r, 1.0f, 0, -1, 1.0f);
                pPlayer->QueueAnimLoop(r + 1, 1.0f, 0, -1, 1.0f);
            }
            break;
        case e_RushRun:
            // The hit animation (+2) is accepted here as well; otherwise the next update would cut
            // it short with the run loop.
            if (nCurrent != r + 1 && nCurrent != r + 2)
                pPlayer->PlayLoop(r + 1, 1.0f, 0, -1, 1.0f);
            break;
        case e_RushEnd:
        {
            const int32_t nEnd = m_Block.bTargetHit && m_Desc.nEndHitAnim >= 0 ? m_Desc.nEndHitAnim : r + 3;
            if (nCurrent != nEnd)
                pPlayer->Play(nEnd, 1.0f, 0, -1, 1.0f);
            break;
        }
        default:
            break;
        }
        m_nLastState = m_Block.nState;
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t nLength) override
    {
        if (nEventId != kEventRushHit)
            return;
        if (nLength != 0)
        {
            NetworkRecord::RefuseShort("CGameComponent_Attack_Rush", nEventId, nLength, 0); // the event carries nothing
            return;
        }
        ++m_nHitsShown;
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        CAnimPlayer* pPlayer = pNpc ? pNpc->GetAnimationBank() : nullptr;
        // A second hit while the hit animation still plays does not restart it. The run loop is
        // queued behind it so that the charge carries on visually.
        if (pPlayer && pPlayer->GetCurrentAnim(0) != m_Desc.nRushAnims + 2)
        {
            pPlayer->Play(m_Desc.nRushAnims + 2, 1.0f, 0, -1, 1.0f);
            pPlayer->QueueAnimLoop(m_Desc.nRushAnims + 1, 1.0f, 0, -1, 1.0f);
        }
    }

    SRushBlock m_Block;
    int32_t m_nHitsShown = 0;

private:
    bool IsActive(CGameEntity_Character& npc) const
    {
        // The preset -1 stays in place if nothing answers the message, and the half then counts as
        // inactive. Without this check it could override the animations of another behaviour.
        int32_t nActive = -1;
        npc.SendDrawMessage(e_MsgBrainActive, &nActive, 4);
        return nActive >= 0 && npc.GetComponent(nActive) && npc.GetComponent(nActive)->GetDraw() == this;
    }
    const SRushAttackDesc& m_Desc;
    int32_t m_nLastState = 0;
    uint8_t m_nPlayedCounter = 0;
};

CGameComponent_Attack_Rush::CGameComponent_Attack_Rush(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Attack_Rush", std::move(params))
{
    // Params were moved into the record base, so they are read back through GetParams() and not
    // from the emptied argument.
    m_Desc = SRushAttackDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

// The casts in these accessors hold because the constructor installs a CGameplayClass as the
// gameplay half.
const SRushBlock& CGameComponent_Attack_Rush::GetBlock() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_Block; }
int32_t CGameComponent_Attack_Rush::GetState() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_nState; }
float CGameComponent_Attack_Rush::GetTimer() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_fTimer; }
