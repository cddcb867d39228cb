#include "game/npc/deaths/NpcDeaths.h"

#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/levels/level/ClickableList.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "game/npc/perception/NpcPerception.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kPlayerEntityType = 0;
} // namespace

SDeadAnimMoverDesc SDeadAnimMoverDesc::FromParams(const SNpcParams& p)
{
    SDeadAnimMoverDesc d;
    d.nAnim = p.Int("anim");
    d.nAnimMover = p.Int("animMover", -1);
    d.fSpeed = p.Float("animSpeed", 1.0f);
    return d;
}

int32_t DeathAlertTarget(int32_t nAttackerId, int32_t nOwnTarget)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pKiller = pManager && nAttackerId >= 0 ? pManager->FindByNetworkId(nAttackerId) : nullptr;
    if (pKiller && pKiller->GetEntityType() == kPlayerEntityType)
        return nAttackerId;
    return nOwnTarget >= 0 ? nOwnTarget : -1;
}

class CNpcComponent_DeadAnimMover::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(const SDeadAnimMoverDesc& desc) : m_Desc(desc) {}

    void Reset() override
    {
        CMorvaInstance* pMover = nullptr;
        if (GetEntity())
            GetEntity()->SendDrawMessage(e_DrawMeshMover, &pMover, int32_t(sizeof(pMover)));
        m_Mover.Bind(pMover, 0);
    }

    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        pCharacter->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        if (m_Desc.nAnimMover >= 0)
            m_Mover.StartNpc(*pCharacter, m_Desc.nAnimMover, m_Desc.fSpeed);
        // The NPCs around are alerted towards the killer, or the NPC's own target.
        const auto* pAggro = dynamic_cast<const CGameComponent_AggroInterface*>(
            pCharacter->GetComponent(pCharacter->FindComponentIndex(kComponentKindAggro)));
        const int32_t nTarget = DeathAlertTarget(m_Hit.m_nAttackerId, pAggro ? pAggro->GetTargetId() : -1);
        if (nTarget < 0)
            return;
        float p[3];
        pCharacter->GetGameplayPosition(p);
        AlertNpcsAround(pCharacter->GetNetworkId(), p, kAlertRadius, nTarget);
    }

    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter || m_Desc.nAnimMover < 0)
            return;
        const SVec3 v = m_Mover.GetDelta();
        if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
            return;
        float p[3], out[3];
        pCharacter->GetGameplayPosition(p);
        const float goal[3] = {p[0] + v.x, p[1] + v.y, p[2] + v.z};
        bool bOnGround = true;
        MoveCharacterStep(*pCharacter, out, &bOnGround, p, goal, pCharacter->GetHeight(), pCharacter->GetRadius(),
                          kLiftCap, kMaxAboveGround, nullptr, false, pCharacter->GetPushVector());
        pCharacter->SetPosition(out, false);
    }

    void OnNetworkDataReceived() override
    {
        if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity()))
            m_Mover.SyncToCharacter(*pCharacter);
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter || !pCharacter->IsSimulatedHere() || !pPayload)
            return;
        if (nId == e_MsgDebugName && nLength > 0 && pCharacter->IsActiveBehaviour(this))
        {
            WriteDebugName(pPayload, nLength, kDebugName);
        }
        else if (nId == e_MsgLifeKilled && nLength >= int32_t(sizeof(HitInfo)))
        {
            m_Hit = *static_cast<const HitInfo*>(pPayload);
            int32_t nDeath = pCharacter->FindComponentIndex(kComponentKindDeath);
            if (nDeath >= 0)
                pCharacter->SendGameplayMessage(e_MsgBrainSwitch, &nDeath, 4);
        }
    }

    HitInfo m_Hit;

private:
    const SDeadAnimMoverDesc& m_Desc;
    CMoverAnim m_Mover;
};

class CNpcComponent_DeadAnimMover::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SDeadAnimMoverDesc& desc) : m_Desc(desc) {}
    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        if (CPointerList* pClickable = CPointerList::Get())
            pClickable->Remove(pCharacter);
        if (CAnimPlayer* pPlayer = pCharacter->GetAnimationBank())
        {
            pPlayer->Play(m_Desc.nAnim, m_Desc.fSpeed, 0, 0, 1.0f);
            pPlayer->SetProgress(0.0f, 0);
        }
    }

private:
    const SDeadAnimMoverDesc& m_Desc;
};

CNpcComponent_DeadAnimMover::CNpcComponent_DeadAnimMover(SNpcParams params)
    : CGameComponent(kComponentKindDeath, nullptr, nullptr),
      CNpcComponentRecord("CNpcComponent_DeadAnimMover", params), m_Desc(SDeadAnimMoverDesc::FromParams(params))
{
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

const HitInfo& CNpcComponent_DeadAnimMover::GetKillingHit() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Hit;
}
