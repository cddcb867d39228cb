/*
 * Drives an NPC that chases its target, plays an animation and then sends itself a deadly hit. The
 * gameplay half runs the states decide, chase, exploding and done, takes its distance and target
 * tests from the shared chase helpers, and copies its state into the block at the end of Update.
 * The draw half has a block of its own and chooses the animation from the state it finds there.
 * Both halves refer to the description in the component, which therefore has to be filled before
 * they are made.
 */
#include "game/npc/attacks/AttackExplode.h"

#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/ChaseAndStrike.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

#include <cmath>

SExplodeAttackDesc SExplodeAttackDesc::FromParams(const SNpcParams& p)
{
    SExplodeAttackDesc d;
    d.nAnim = p.Int("anim", 0);
    d.nAnimMover = p.Int("animMover", -1);
    d.fDistAttack = p.Float("distAttack", 0.0f);
    d.fAnimSpeed = p.Float("animSpeed", 1.0f);
    return d;
}

class CGameComponent_Attack_Explode::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    explicit CGameplayClass(const SExplodeAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        // The block is set along with the state, so it is valid before the first Update.
        m_nState = m_Block.nState = e_ExplodeDecide;
        BindMover();
        m_nTargetAtEnter = -1;
    }

    void Enter() override
    {
        m_nState = e_ExplodeDecide;
        m_nTargetAtEnter = FaceTargetOnEnter(Npc(), Aggro());
    }

    // A chase leaves a movement running, so it is stopped whatever the state was.
    void Leave() override
    {
        if (GetEntity())
            GetEntity()->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
    }

    // The received state is not resumed: the timer is not in the block, so the machine decides
    // again and StartExplode sets a new one.
    void OnNetworkDataReceived() override
    {
        m_nState = e_ExplodeDecide;
        SyncMover();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        OpenMessage(nId, pPayload, nLength, kDebugName); // answers the debug name only
    }

    // As the melee attack: without a perception only the block is written; a target lost hands over to the
    // idle behaviour in every state (an explosion under way stops unexploded), or, without an idle, leaves
    // the state as it is.
    void Update() override
    {
        auto* pCharacter = Npc();
        const CGameComponent_AggroInterface* pAggro = Aggro();
        if (!pCharacter)
            return;
        // After a switch the function returns before the block is written, because another
        // behaviour has taken over by then.
        if (pAggro && pAggro->GetTargetId() < 0 && SwitchNpcBehaviour(*pCharacter, e_ComponentKind_Idle))
            return;
        if (pAggro && pAggro->GetTargetId() >= 0)
        {
            if (m_nState == e_ExplodeExploding)
                Explode(*pCharacter);
            else if (m_nState != e_ExplodeDone && !Approach(*pCharacter, *pAggro))
                return;
        }
        m_Block.nState = m_nState;
    }

    int32_t m_nState = e_ExplodeDecide;
    SExplodeAttackBlock m_Block;

private:
    const CGameComponent_AggroInterface* Aggro() const { return CGameComponent_AggroInterface::Of(GetEntity()); }

    // False when another behaviour took over.
    bool Approach(CGameEntity_Character& npc, const CGameComponent_AggroInterface& aggro)
    {
        const SChaseView view = LookAtTarget(npc, aggro);
        if (m_nState == e_ExplodeDecide)
        {
            // Deciding uses the attack distance plus a slack, while the chase below ends at the
            // plain distance.
            if (!StrikeNowOrChase(npc, view, m_Desc.fDistAttack + kChaseDecideSlack))
            {
                m_nState = e_ExplodeChase;
                return true;
            }
            return StartExplode(npc, view.pTarget);
        }
        if (TargetChanged(view, m_nTargetAtEnter))
        {
            m_nState = e_ExplodeDecide;
            return true;
        }
        if (CaughtUp(view, m_Desc.fDistAttack))
        {
            // Needed before StartExplode, which returns ahead of its own stop when the obstacle
            // attack takes over.
            npc.SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
            return StartExplode(npc, view.pTarget);
        }
        return true;
    }

    bool StartExplode(CGameEntity_Character& npc, CGameEntity* pTarget)
    {
        if (HandToObstacleAttack(npc, pTarget))
            return false;
        npc.SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        m_nState = e_ExplodeExploding;
        const CAnimPlayer* pAnims = npc.GetAnimationBank();
        const float fLength = pAnims ? pAnims->GetAnimLength(m_Desc.nAnim) : 0.0f;
        // Playing time in seconds: a length of 2 at speed 0.5 gives 4. Without an animation bank
        // or with a speed of 0 or less it is 0, and the hit goes out in the next Update that still
        // has a target.
        m_fTimer = m_Desc.fAnimSpeed > 0.0f ? fLength / m_Desc.fAnimSpeed : 0.0f;
        if (m_Desc.nAnimMover >= 0)
            m_Mover.StartNpc(npc, m_Desc.nAnimMover, m_Desc.fAnimSpeed);
        return true;
    }

    // Counts the timer down first and sends the hit in the frame after it ran out: 0.05 s left at
    // 0.02 s a frame takes three frames, to -0.01, and the fourth sends it. The done state then
    // keeps Update from sending a second one.
    void Explode(CGameEntity_Character& npc)
    {
        if (m_fTimer > 0.0f)
        {
            m_fTimer -= GetGameFrameTime();
            if (m_Desc.nAnimMover >= 0)
                StepByMover();
            return;
        }
        HitInfo hit;
        hit.m_nHitKind = kSelfHitKind;
        hit.m_nAttackerId = npc.GetNetworkId();
        hit.m_fDamage = kSelfHitDamage;
        npc.GetGameplayPosition(hit.m_vImpactPoint);
        SendHitNow(&npc, hit);
        m_nState = e_ExplodeDone;
    }

    const SExplodeAttackDesc& m_Desc;
    float m_fTimer = 0.0f;
    int32_t m_nTargetAtEnter = -1;
};

class CGameComponent_Attack_Explode::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SExplodeAttackDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }
    // 0 is no valid state, so the first Update after an enter sees a change and starts the idle
    // loop if the state is decide.
    void Enter() override { m_nLast = 0; }
    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CAnimPlayer* pAnims = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        // The idle loop starts once per change to decide; the explosion animation is instead
        // compared with the one being played, so it is started again if something else replaced
        // it.
        if (pAnims && m_Block.nState == e_ExplodeDecide && m_nLast != e_ExplodeDecide)
        {
            int32_t nIdle = 0;
            pCharacter->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
            pAnims->PlayLoop(nIdle, 1.0f, 0, 0, 1.0f);
        }
        else if (pAnims && m_Block.nState == e_ExplodeExploding && pAnims->GetCurrentAnim(0) != m_Desc.nAnim)
            pAnims->Play(m_Desc.nAnim, m_Desc.fAnimSpeed, 0, 0, 1.0f);
        m_nLast = m_Block.nState;
    }
    SExplodeAttackBlock m_Block;

private:
    const SExplodeAttackDesc& m_Desc;
    int32_t m_nLast = 0;
};

CGameComponent_Attack_Explode::CGameComponent_Attack_Explode(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Attack_Explode", params),
      m_Desc(SExplodeAttackDesc::FromParams(params))
{
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

int32_t CGameComponent_Attack_Explode::GetState() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_nState;
}
