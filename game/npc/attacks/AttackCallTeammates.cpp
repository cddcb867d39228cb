/*
 * An NPC attack that summons a wave of helpers against the NPC's current target. Entering it
 * spends a call and restarts a timer; when the timer passes the call moment, Update sends a
 * request to the wave spawner, and at the end of the animation plus a pause it asks the brain to
 * switch to idle. The remaining calls and the cooldown are enforced only through the can-attack
 * message, so that question has to be asked before entering. The draw half plays the matching
 * animation.
 */
#include "game/npc/attacks/AttackCallTeammates.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/perception/NpcAggroInterface.h"

SCallTeammatesDesc SCallTeammatesDesc::FromParams(const SNpcParams& p)
{
    SCallTeammatesDesc d;
    // Keeps the low byte, so the count runs from 0 to 255: 256 becomes 0 and -1 becomes 255.
    d.nCalls = p.Int("nbCalls") & 0xFF;
    d.nWave = p.Int("wave", -1);
    d.nAnim = p.Int("anim");
    d.fCallTime = p.Float("timeInAnimToCall", 0.5f);
    d.fIdleAfter = p.Float("idleTimeAfterAttack", 0.0f);
    d.fCooldown = p.Float("cooldownTime", 0.0f);
    return d;
}

class CGameComponent_Attack_Call_Teammates::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(const SCallTeammatesDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        m_Block.nCallsLeft = m_Desc.nCalls;
        m_Block.fTime = 0.0f;
        // A time far in the past, so that no cooldown holds back the first attack after a reset.
        m_Block.fEnterTime = -100000000.0f;
    }

    void Enter() override
    {
        // The call is spent on entry, even if no request goes out later for lack of a target, wave
        // or spawner.
        --m_Block.nCallsLeft;
        m_Block.fTime = 0.0f;
        m_Block.fEnterTime = GetEngineClockTime();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // Only ever writes 0, leaving an earlier refusal in place. The cooldown counts from entry,
        // not from the end of the attack: entered at 100 with a cooldown of 10, it refuses until
        // the clock reaches 110.
        if (nId == e_MsgCanAttack && pPayload && nLength >= 1 &&
            (m_Block.nCallsLeft < 1 || GetEngineClockTime() < m_Block.fEnterTime + m_Desc.fCooldown))
            *static_cast<uint8_t*>(pPayload) = 0;
    }

    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        if (!pNpc)
            return;
        const float t0 = m_Block.fTime;
        m_Block.fTime += GetGameFrameTime();
        // True only in the frame that crosses the call moment. With 0.5, a step from 0.48 to 0.51
        // calls, and the next step starts past it, so the request is not repeated.
        if (t0 < m_Desc.fCallTime && m_Desc.fCallTime <= m_Block.fTime)
            Call(*pNpc);
        const CAnimPlayer* pPlayer = pNpc->GetAnimationBank();
        const float fLength = pPlayer ? pPlayer->GetAnimLength(m_Desc.nAnim) : 0.0f;
        // An animation not loaded lasts until the call moment.
        const float fEnd = (fLength > 0.0f ? fLength : m_Desc.fCallTime) + m_Desc.fIdleAfter;
        // An animation of 2 seconds with a pause of 1 ends at 3. Without an idle component there
        // is nothing to switch to, and no message is sent.
        if (m_Block.fTime >= fEnd)
        {
            int32_t nIdle = pNpc->FindComponentIndex(e_ComponentKind_Idle);
            if (nIdle >= 0)
                pNpc->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
        }
    }

    SCallTeammatesBlock m_Block;
    // Counts requests actually sent; Reset leaves it alone, unlike the calls left in the block.
    int32_t m_nCallsSent = 0;

private:
    // Turns the attack into one network request. Each missing part ends it quietly, except a wave
    // that cannot be resolved, which also shows a message.
    void Call(CGameEntity_Character& npc)
    {
        const int32_t nAggro = npc.FindComponentIndex(e_ComponentKind_Aggro);
        const auto* pAggro = nAggro >= 0 ? dynamic_cast<const CGameComponent_AggroInterface*>(npc.GetComponent(nAggro)) : nullptr;
        // No aggro component and an aggro component without a target both end as a negative id,
        // and then there is nobody to send the wave against.
        const int32_t nTarget = pAggro ? pAggro->GetTargetId() : -1;
        if (nTarget < 0)
            return;
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        const int32_t nWave = pTable && m_Desc.nWave != -1 ? pTable->FindWaveIndex(m_Desc.nWave) : -1;
        if (nWave < 0)
            MessageBoxPrintf("%s", kWaveMessage);
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pSpawner = pManager ? pManager->FindByType(kEntityTypeWaveSpawner) : nullptr;
        // The request carries the wave index in 16 bits, so a larger index is refused here rather
        // than cut short by the cast below.
        if (!pSpawner || nWave < 0 || nWave > INT16_MAX)
            return;
        NetEvent329Info request;
        request.m_bFlag = 1;
        request.m_nValue = nTarget;
        request.m_nWave = int16_t(nWave);
        CGameEntity::SendNetworkEvent(pSpawner->GetNetworkId(), NetEvent329Info::kId, &request.m_PackList, true, false);
        ++m_nCallsSent;
        LogPrintf("Npc %d calls wave %d against %d\n", npc.GetNetworkId(), nWave, nTarget);
    }

    const SCallTeammatesDesc& m_Desc;
};

class CGameComponent_Attack_Call_Teammates::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SCallTeammatesDesc& desc) : m_Desc(desc)
    {
        SetNetworkRecord(&m_Block);
        Reset();
    }
    void Reset() override
    {
        m_Block.nCallsLeft = 0;
        m_Block.fTime = 0.0f;
        m_Block.fEnterTime = -1000000.0f;
    }
    void Enter() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        CAnimPlayer* pPlayer = pNpc ? pNpc->GetAnimationBank() : nullptr;
        if (!pPlayer)
            return;
        // The mesh fills in its idle animation; the 0 stays if nothing answers. Queued behind the
        // call animation, the idle loop covers the pause before the brain switches.
        int32_t nIdle = 0;
        pNpc->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
        pPlayer->Play(m_Desc.nAnim, 1.0f, 0, -1, 1.0f);
        pPlayer->QueueAnimLoop(nIdle, 1.0f, 0, -1, 1.0f);
    }
    SCallTeammatesBlock m_Block;

private:
    const SCallTeammatesDesc& m_Desc;
};

CGameComponent_Attack_Call_Teammates::CGameComponent_Attack_Call_Teammates(SNpcParams params)
    : CGameComponent(e_ComponentKind_Attack, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Attack_Call_Teammates", std::move(params))
{
    // Read from GetParams() because params has just been moved into the record base and can no
    // longer be relied on. Both halves then keep references to m_Desc, so it must live as long as
    // they do.
    m_Desc = SCallTeammatesDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

const SCallTeammatesBlock& CGameComponent_Attack_Call_Teammates::GetBlock() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_Block;
}

int32_t CGameComponent_Attack_Call_Teammates::GetCallsSent() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_nCallsSent;
}
