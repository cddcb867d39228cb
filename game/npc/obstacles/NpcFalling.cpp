/*
 * Drops an NPC under gravity, lands it and hands it back to its idle behaviour. A message records
 * whether a barrier was vaulted and switches the brain to this behaviour; Enter sets the starting
 * speed, and each Update runs one FallStep through falling, landing and none. Velocity, timer and
 * start height are worked on in members and copied into the replicated block after each step,
 * while the state and the barrier flag live in the block itself. The draw half plays the fall loop
 * on entry and a landing animation when the landing event arrives.
 */
#include "game/npc/obstacles/NpcFalling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/movement/NpcSegmentQuery.h"
#include "game/npc/movement/WalkRun.h"

namespace
{

int32_t FallActiveKind(CGameEntity& entity)
{
    // The -1 stays if nothing answers the message, and the kind returned is then -1 as well.
    int32_t nActive = -1;
    entity.SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
    const CGameComponent* pActive = nActive >= 0 ? entity.GetComponent(nActive) : nullptr;
    return pActive ? pActive->GetKind() : -1;
}

void FallSwitchToIdle(CGameEntity& entity)
{
    // The brain's switch message carries the component's index in the entity, not its kind, hence
    // the lookup.
    int32_t nIdle = entity.FindComponentIndex(e_ComponentKind_Idle);
    entity.SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
}

float FallAnimLength(CGameEntity_Character& npc, int32_t nAnim)
{
    const CAnimPlayer* pPlayer = npc.GetAnimationBank();
    const float f = pPlayer ? pPlayer->GetAnimLength(nAnim) : 0.0f;
    // A missing bank or a length that is not positive gives 0, and the landing then ends on the
    // next step.
    return f > 0.0f ? f : 0.0f;
}
} // namespace

SFallingDesc SFallingDesc::FromParams(const SNpcParams& params)
{
    SFallingDesc desc;
    // Both halves use the landing animations: the gameplay half for their length, the draw half to
    // play them.
    desc.nAnimFall = params.Int("animFall");
    desc.nAnimFallBarrier = params.Int("animFallBarriere");
    desc.nAnimLandSoft = params.Int("animReceptionSoft");
    desc.nAnimLandHard = params.Int("animReceptionHard");
    return desc;
}

// Runs the fall on the simulating peer and keeps the block that a peer taking over resumes from.
class CGameComponent_Npc_Falling::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    explicit CGameplayClass(const SFallingDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override { m_Block.nState = e_FallNone; }
    void Leave() override { m_Block.nState = e_FallNone; }

    // Reads the barrier flag, so HandleMessage must have set it before the switch.
    void Enter() override
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc)
            return;
        float p[3], f[3];
        pNpc->GetGameplayPosition(p);
        pNpc->GetGameplayDirection(f);
        if (m_Block.bBarrier)
        {
            m_afVelocity[0] = 0.0f, m_afVelocity[1] = -kStartDrop, m_afVelocity[2] = 0.0f;
        }
        else
        {
            // Only the horizontal part of the facing is used; the vertical speed starts at 200
            // downwards in both cases.
            m_afVelocity[0] = kForwardSpeed * f[0];
            m_afVelocity[1] = -kStartDrop;
            m_afVelocity[2] = kForwardSpeed * f[2];
        }
        m_Block.nState = e_FallFalling;
        m_fTimer = 0.0f;
        // The lift makes a vault land harder. From height 300 to 140, a walk off a ledge drops 160
        // and lands softly, while a vault counts from 350, drops 210 and passes the 205 limit.
        m_fStartHeight = p[1] + (m_Block.bBarrier ? kBarrierLift : 0.0f);
        CopyIntoBlock();
    }

    void Update() override { FallStep(GetGameFrameTime()); }

    void OnNetworkDataReceived() override
    {
        // A peer taking the NPC over resumes the fall where the block left it.
        m_fStartHeight = m_Block.fStartHeight;
        std::memcpy(m_afVelocity, m_Block.afVelocity, sizeof(m_afVelocity));
        m_fTimer = m_Block.fTimer;
        CGameEntity* pEntity = GetEntity();
        // The step makes up for the interpolation time, and only where this peer simulates the NPC
        // and falling is the active behaviour. The members are restored first because FallStep
        // works on them and copies them back.
        if (pEntity && pEntity->IsSimulatedHere() && FallActiveKind(*pEntity) == e_ComponentKind_Falling)
            FallStep(CEntityDataManager::GetInterpolationTime());
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc || !pNpc->IsSimulatedHere())
            return;
        if (AnswerDebugName(nId, pPayload, nLength, kDebugName))
            return;
        if (nId == kMessageFall || nId == kMessageFallAfterBarrier)
        {
            // Set before the switch, since Enter chooses the velocity and start height from it.
            m_Block.bBarrier = nId == kMessageFallAfterBarrier ? 1 : 0;
            int32_t nFalling = pNpc->FindComponentIndex(e_ComponentKind_Falling);
            pNpc->SendGameplayMessage(e_MsgBrainSwitch, &nFalling, 4);
            // The locomotion is updated whatever behaviour is active, so without a stop its order
            // would go on moving the NPC during the fall.
            pNpc->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        }
    }

    SFallingBlock m_Block;

private:
    void FallStep(float t)
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc)
            return;
        if (m_Block.nState == e_FallFalling)
        {
            // Gravity is added before the move, so the new speed counts for the whole step: from
            // 200 downwards, 0.05 s gives 260 and a move of 13 units.
            m_afVelocity[1] -= t * kGravity;
            float p[3];
            pNpc->GetGameplayPosition(p);
            // Starting 50 units above the feet lets the segment meet ground that is level with the
            // feet or slightly above them.
            const float from[3] = {p[0], p[1] + kQueryLift, p[2]};
            float to[3] = {p[0] + m_afVelocity[0] * t, p[1] + m_afVelocity[1] * t, p[2] + m_afVelocity[2] * t};
            SNpcSegmentHit hit;
            const bool bLanded = QueryNpcSegment(from, to, &hit);
            // The hit point replaces the end of the step, so the NPC stops on the surface rather
            // than below it.
            if (bLanded)
                std::memcpy(to, hit.aPoint, sizeof(to));
            pNpc->SetPosition(to, true);
            if (!bLanded && IsLost(to[1]))
            {
                Lose(*pNpc, to);
                // Lose has already updated the block, so the copy at the end is not needed.
                return;
            }
            if (bLanded)
            {
                m_Block.nState = e_FallLanding;
                const bool bHard = IsHardDrop(m_fStartHeight - to[1]);
                // The landing lasts as long as its animation, which keeps the idle behaviour from
                // cutting it short.
                m_fTimer = FallAnimLength(*pNpc, bHard ? m_Desc.nAnimLandHard : m_Desc.nAnimLandSoft);
                // The list stays empty because the draw half refuses a landing event that carries
                // a payload.
                Network::PackList none;
                Network::PackList::Begin(&none);
                CGameEntity::SendNetworkEvent(pNpc->GetNetworkId(), bHard ? kEventHardLanding : kEventSoftLanding,
                                              &none, false, true);
            }
        }
        else if (m_Block.nState == e_FallLanding)
        {
            m_fTimer -= t;
            if (m_fTimer <= 0.0f)
            {
                m_Block.nState = e_FallNone;
                FallSwitchToIdle(*pNpc);
            }
        }
        else
        {
            // Reached when the behaviour is still updated without a fall in progress, as after
            // Lose; it goes back to idle.
            m_Block.nState = e_FallNone;
            FallSwitchToIdle(*pNpc);
        }
        CopyIntoBlock();
    }

    // Below the world's bottom by kLostDepth (below the fall's start without a world).
    bool IsLost(float fHeight) const
    {
        // The start height is the fallback for the bottom. The lower of the two counts: with the
        // bottom at -500, a fall from 200 is lost below -1500, and one from -800 below -1800.
        float fBottom = m_fStartHeight;
        GetNpcWorldBottom(&fBottom);
        return fHeight < std::min(fBottom, m_fStartHeight) - kLostDepth;
    }

    // The NPC fell out of the world: a hit of its whole life that credits nobody (its death, loot and group
    // follow as for any other death), and the fall ends where it is.
    void Lose(CGameEntity_Character& npc, const float* pAt)
    {
        LogPrintf("Npc %d fell out of the world at %.0f %.0f %.0f\n", npc.GetNetworkId(), double(pAt[0]),
                  double(pAt[1]), double(pAt[2]));
        float aLife[2] = {0.0f, 0.0f};
        npc.SendGameplayMessage(e_MsgLifeGet, aLife, int32_t(sizeof(aLife)));
        HitInfo hit;
        hit.m_nAttackerId = -1;
        // At least 1 damage, so the hit is not empty if the life message goes unanswered and
        // leaves 0.
        hit.m_fDamage = std::max(aLife[0], 1.0f);
        hit.m_nHitKind = e_HitKind_None;
        SendHitNow(&npc, hit);
        m_afVelocity[0] = m_afVelocity[1] = m_afVelocity[2] = 0.0f;
        m_Block.nState = e_FallNone;
        CopyIntoBlock();
    }

    void CopyIntoBlock()
    {
        std::memcpy(m_Block.afVelocity, m_afVelocity, sizeof(m_afVelocity));
        m_Block.fTimer = m_fTimer;
        m_Block.fStartHeight = m_fStartHeight;
    }

    const SFallingDesc& m_Desc;
    float m_afVelocity[3] = {0, 0, 0};
    float m_fTimer = 0.0f;
    float m_fStartHeight = 0.0f;
};

// Shows the fall from its own block, separate from the gameplay half's; the barrier flag in it
// selects the loop.
class CGameComponent_Npc_Falling::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SFallingDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Enter() override
    {
        if (CAnimPlayer* pPlayer = Bank())
            pPlayer->PlayLoop(m_Block.bBarrier ? m_Desc.nAnimFallBarrier : m_Desc.nAnimFall, 1.0f, 0, -1, 1.0f);
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t nLength) override
    {
        if (nEventId != kEventSoftLanding && nEventId != kEventHardLanding)
            return;
        if (nLength != 0)
        {
            NetworkRecord::RefuseShort("CGameComponent_Npc_Falling", nEventId, nLength, 0); // the event carries nothing
            return;
        }
        // Remembered even without an animation bank, so GetShownLanding reports the event
        // received.
        m_nLanding = nEventId == kEventHardLanding ? 2 : 1;
        if (CAnimPlayer* pPlayer = Bank())
            pPlayer->Play(nEventId == kEventHardLanding ? m_Desc.nAnimLandHard : m_Desc.nAnimLandSoft, 1.0f, 0, -1, 1.0f);
    }

    SFallingBlock m_Block;
    int32_t m_nLanding = 0; // the last landing shown: 1 soft, 2 hard

private:
    CAnimPlayer* Bank() const
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        return pNpc ? pNpc->GetAnimationBank() : nullptr;
    }
    const SFallingDesc& m_Desc;
};

CGameComponent_Npc_Falling::CGameComponent_Npc_Falling(SNpcParams params)
    : CGameComponent(e_ComponentKind_Falling, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Npc_Falling", std::move(params))
{
    // Both halves keep a reference to this description, so it must outlive them.
    m_Desc = SFallingDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

const SFallingBlock& CGameComponent_Npc_Falling::GetBlock() const
{
    // The cast holds because the constructor always installs this class as the gameplay half.
    return static_cast<const CGameplayClass*>(GetGameplay())->m_Block;
}

int32_t CGameComponent_Npc_Falling::GetShownLanding() const
{
    return static_cast<const CDrawClass*>(GetDraw())->m_nLanding;
}
