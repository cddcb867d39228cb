/*
 * Runs an NPC's behaviours as a state machine that keeps at most one behaviour component active.
 * The gameplay half chooses: Switch calls Leave on the old behaviour, stores the new index and a
 * bumped counter in a 4-byte block, then calls Enter. The draw half compares its own block with
 * what it last applied and repeats Leave, Enter and Update on the draw halves of the behaviours.
 * The gameplay half also answers finish-move warnings from players and, on a timer, asks the
 * entity manager to recycle NPCs that may go.
 */
#include "game/npc/brain/NpcBrain.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/npc/perception/NpcAggroInterface.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kBrainBlockBytes = 4;
constexpr int32_t kMsgPosition = 10;

// The brain's network data, 4 bytes in this order: the behaviour's index (int16, -1 none), the switch
// counter (uint8), a reserved byte.
struct SBrainBlock
{
    static constexpr int32_t kBytes = kBrainBlockBytes;
    int16_t nIndex = -1;
    uint8_t nCounter = 0;
    uint8_t nReserved = 0;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, nIndex), NetworkRecord::Get(in, nCounter), NetworkRecord::Get(in, nReserved);
    }
    // Must list the fields in the same order as Read, since the block carries no tags or lengths.
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nIndex), NetworkRecord::Put(out, nCounter), NetworkRecord::Put(out, nReserved);
    }
    // The block at p (kBytes there).
    static SBrainBlock At(const uint8_t* p)
    {
        SBrainBlock block;
        LittleEndian::CReader in(p, size_t(kBytes));
        block.Read(in);
        return block;
    }
    void To(uint8_t* p) const
    {
        thread_local std::vector<uint8_t> t_Bytes; // grows once to the block's length, then reused
        // Write appends, so without the clear a second call would copy eight bytes into the
        // caller's four.
        t_Bytes.clear();
        Write(t_Bytes);
        std::copy(t_Bytes.begin(), t_Bytes.end(), p);
    }
};

int16_t BrainBlockIndex(const uint8_t* p)
{
    return SBrainBlock::At(p).nIndex;
}
void SetBrainBlock(uint8_t* p, int32_t nIndex, uint8_t nCounter)
{
    // Read first so that the reserved byte keeps its value. The index is narrowed to 16 bits
    // below; Switch refuses anything above INT16_MAX before it gets here.
    SBrainBlock block = SBrainBlock::At(p);
    block.nIndex = static_cast<int16_t>(nIndex);
    block.nCounter = nCounter;
    block.To(p);
}

// The entity's position: the gameplay answer on the simulating peer, else the entity's own.
void BrainEntityPosition(CGameEntity& entity, float* pOut3)
{
    SEntityPosition position;
    entity.GetPosition(&position);
    pOut3[0] = position.x;
    pOut3[1] = position.y;
    pOut3[2] = position.z;
    // The output already holds the entity's own position, so a message that nobody answers still
    // leaves a usable result.
    if (entity.IsSimulatedHere())
        entity.SendGameplayMessage(kMsgPosition, pOut3, 12);
}

CGameComponent_AggroInterface* FirstAggro(const CGameEntity& entity)
{
    const int32_t nIndex = entity.FindComponentIndex(e_ComponentKind_Aggro);
    // A null component passes through the cast as null, and so does one of another type; callers
    // must test the result.
    return dynamic_cast<CGameComponent_AggroInterface*>(entity.GetComponent(nIndex));
}

float BrainLifeOf(CGameEntity& entity)
{
    struct
    {
        float fLife;
        uint8_t nFlag;
    } life = {1.0f, 0};
    // The struct is preset to a life of 1, so an entity that does not answer counts as alive. The
    // 8 bytes are the float, the flag and its padding.
    entity.SendGameplayMessage(e_MsgLifeGet, &life, 8);
    return life.fLife;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------

bool SFinishMoveWarning::Read(const void* pData, int32_t nLength)
{
    // Parsed into a local and assigned only at the end, so a refused warning leaves this object
    // unchanged.
    SFinishMoveWarning read;
    if (!NetworkRecord::ReadExact(pData, nLength, read, "SFinishMoveWarning"))
        return false;
    // The wait is later handed to the idle behaviour as a duration, so NaN and infinity are
    // stopped here.
    if (!std::isfinite(read.fWait))
    {
        LogPrintf("SFinishMoveWarning: a warning whose wait is not finite dropped\n");
        return false;
    }
    *this = read;
    return true;
}

// No buffer length is passed: the caller must provide room for the whole serialised record.
void SFinishMoveWarning::Write(uint8_t* pOut6) const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kBytes));
    Write(bytes);
    std::copy(bytes.begin(), bytes.end(), pOut6);
}

// ---------------------------------------------------------------------------------------------------------

class CGameComponent_IA_Manager::CGameplayClass : public CGC_GameplayInterface
{
public:
    CGameplayClass()
    {
        // Index -1 with counter 255 is the same pair the draw half starts from, so an untouched
        // block does not look like a switch.
        SetBrainBlock(m_aBlock, -1, 255);
        SetNetworkData(m_aBlock, kBrainBlockBytes);
    }
    int32_t GetIndex() const { return BrainBlockIndex(m_aBlock); }
    uint8_t GetCounter() const { return SBrainBlock::At(m_aBlock).nCounter; }

    void Reset() override
    {
        CGameEntity* pEntity = GetEntity();
        // Clearing the index first makes Switch see -1 as the old behaviour, and the counter
        // restarts at 0, so the first behaviour entered gets counter 1.
        SetBrainBlock(m_aBlock, -1, 0);
        m_fDespawnTimer = kDespawnInterval;
        if (!pEntity)
            return;
        int32_t nIdle = 0;
        for (int32_t i = 0; i < pEntity->GetComponentCount(); ++i)
            nIdle += pEntity->GetComponent(i)->GetKind() == e_ComponentKind_Idle ? 1 : 0;
        if (nIdle > 0)
        {
            // Picks one idle behaviour at random by its rank among the idle ones. With idles at
            // components 2, 5 and 7 and r = 1, component 2 lowers r to 0 and component 5 matches.
            // The kind is tested first, so other components do not use up r.
            int32_t r = RandomInt(nIdle);
            for (int32_t i = 0; i < pEntity->GetComponentCount(); ++i)
                if (pEntity->GetComponent(i)->GetKind() == e_ComponentKind_Idle && r-- == 0)
                {
                    // No life check here, so the idle is entered whatever life the entity reports
                    // during its reset.
                    Switch(i, false);
                    break;
                }
        }
        m_fDespawnTimer = kDespawnInterval;
    }

    // Makes component nIndex the active behaviour; a negative index means none and skips both the
    // kind test and the life check. Refused or redundant requests return before anything changes,
    // so Leave and Enter stay paired.
    void Switch(int32_t nIndex, bool bLifeCheck)
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        const CGameComponent* pTarget = nIndex >= 0 ? pEntity->GetComponent(nIndex) : nullptr;
        if (nIndex >= 0 && (!pTarget || !IsBehaviourKind(pTarget->GetKind()) || nIndex > INT16_MAX))
        {
            LogPrintf("NPC brain of entity %d: switch to component %d refused, no behaviour there (%d components)\n",
                      pEntity->GetNetworkId(), nIndex, pEntity->GetComponentCount());
            return;
        }
        // A dead NPC may only go to a death behaviour or to none. Written as a negated comparison
        // so that a NaN life also counts as dead.
        if (bLifeCheck && nIndex >= 0 && pTarget->GetKind() != e_ComponentKind_Death && !(BrainLifeOf(*pEntity) > 0.0f))
            return;
        const int32_t nOld = GetIndex();
        // Asking for the behaviour that already runs does not restart it, and the counter stays as
        // it is.
        if (nIndex == nOld)
            return;
        if (const CGameComponent* pOld = pEntity->GetComponent(nOld); pOld && pOld->GetGameplay())
            pOld->GetGameplay()->Leave();
        // Stored after Leave and before Enter, so the old behaviour still finds itself active
        // while leaving and the new one finds itself active while entering. The counter wraps from
        // 255 to 0.
        SetBrainBlock(m_aBlock, nIndex, uint8_t(GetCounter() + 1));
        if (pTarget && pTarget->GetGameplay())
            pTarget->GetGameplay()->Enter();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        switch (nId)
        {
        case e_MsgBrainSwitch:
            if (pPayload && nLength >= 4)
            {
                int32_t nIndex;
                std::memcpy(&nIndex, pPayload, 4);
                // Switches asked for by message are always life-checked; only direct callers can
                // turn the check off.
                Switch(nIndex, true);
            }
            break;
        case e_MsgBrainActive:
            if (pPayload && nLength >= 4)
            {
                const int32_t nIndex = GetIndex();
                std::memcpy(pPayload, &nIndex, 4);
            }
            break;
        case e_ComponentMessage_GameplayUpdated:
            if (CGameEntity* pEntity = GetEntity())
                if (const CGameComponent* p = pEntity->GetComponent(GetIndex()); p && p->GetGameplay())
                    p->GetGameplay()->Update();
            break;
        default:
            break;
        }
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId != kNpcEventFinishMoveWarning)
            return;
        SFinishMoveWarning warning;
        if (!warning.Read(pData, nLength))
            return;
        OnFinishMoveWarning(warning);
    }

    // Acts only on the simulating peer and only when the warned player is this NPC's current
    // target. An NPC in a hit reaction just receives the wait; an attacking one also breaks off
    // according to its distance; other behaviours ignore the warning.
    void OnFinishMoveWarning(const SFinishMoveWarning& warning)
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !pEntity->IsSimulatedHere())
            return;
        const CGameComponent_AggroInterface* pAggro = FirstAggro(*pEntity);
        const int32_t nPlayer = warning.nPlayerId;
        if (!pAggro || pAggro->GetTargetId() != nPlayer)
            return;
        const CGameComponent* pActive = pEntity->GetComponent(GetIndex());
        if (!pActive)
            return;
        // A local copy, because the message takes a writable payload and the warning is const.
        float fWait = warning.fWait;
        if (pActive->GetKind() == e_ComponentKind_HitReaction)
        {
            pEntity->SendGameplayMessage(e_MsgBrainIdleWait, &fWait, 4);
            return;
        }
        if (pActive->GetKind() != e_ComponentKind_Attack)
            return;
        CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pPlayer = pManager ? pManager->FindByNetworkId(nPlayer) : nullptr;
        if (!pPlayer)
            return;
        SEntityPosition player;
        pPlayer->GetPosition(&player);
        float aOwn[3];
        BrainEntityPosition(*pEntity, aOwn);
        // Points from the player to the NPC, so as an impulse it pushes the NPC away. With the
        // player at (0,0,0) and the NPC at (30,40,0) it is (30,40,0) and d2 is 2500, compared with
        // squared limits to avoid a root.
        const float dx = aOwn[0] - player.x, dy = aOwn[1] - player.y, dz = aOwn[2] - player.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        pEntity->SendGameplayMessage(e_MsgBrainIdleWait, &fWait, 4);
        if (d2 < kWarningPushDistance * kWarningPushDistance)
        {
            HitInfo hit;
            hit.m_fDamage = 0.0f;
            hit.m_nAttackerId = nPlayer;
            hit.m_nHitKind = kWarningHitKind;
            hit.m_fStoppingPower = kWarningStoppingPower;
            hit.m_fPenetration = kWarningPenetration;
            // The offset is not normalised, so the impulse grows with the distance within the push
            // range.
            hit.m_vImpulse[0] = dx;
            hit.m_vImpulse[1] = dy;
            hit.m_vImpulse[2] = dz;
            pEntity->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
        }
        else if (d2 < kWarningIdleDistance * kWarningIdleDistance)
        {
            const int32_t nIdle = pEntity->FindComponentIndex(e_ComponentKind_Idle);
            // An NPC without an idle component stays in its attack, and the life check keeps a
            // dead one from going idle.
            if (nIdle >= 0)
                Switch(nIdle, true);
        }
        else
        {
            // Packed by hand as the id and one zero byte; a struct with these members would be
            // padded to 8 bytes.
            uint8_t aOrder[5];
            std::memcpy(aOrder, &nPlayer, 4);
            aOrder[4] = 0;
            pEntity->SendGameplayMessage(e_MsgBrainMoveToEntity, aOrder, 5);
        }
    }

    void CheckDespawn()
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        m_fDespawnTimer -= GetGameFrameTime();
        if (m_fDespawnTimer > 0.0f)
            return;
        m_fDespawnTimer = kDespawnInterval;
        // Stays -1 when nobody answers, which leaves the NPC open to recycling. Members of a group
        // numbered 0 or above are not recycled here.
        int32_t nGroup = -1;
        pEntity->SendGameplayMessage(e_MsgBrainGroupId, &nGroup, 4);
        if (nGroup >= 0)
            return;
        bool bMayGo = false;
        // A dead NPC may go once no player is within the radius; the loop stops at the first one
        // who is, and with no players it may go at once. A living one needs an aggro component
        // without a target and enough time since its last reset.
        if (!(BrainLifeOf(*pEntity) > 0.0f))
        {
            float aOwn[3];
            BrainEntityPosition(*pEntity, aOwn);
            bMayGo = true;
            if (const ISessionPlayers* pPlayers = GetSessionPlayers())
                for (int32_t i = 0; i < pPlayers->GetPlayerCount() && bMayGo; ++i)
                    if (CGameEntity* pPlayer = pPlayers->GetPlayer(i))
                    {
                        SEntityPosition p;
                        pPlayer->GetPosition(&p);
                        const float dx = p.x - aOwn[0], dy = p.y - aOwn[1], dz = p.z - aOwn[2];
                        bMayGo = !(dx * dx + dy * dy + dz * dz < kDespawnPlayerRadius * kDespawnPlayerRadius);
                    }
        }
        else if (const CGameComponent_AggroInterface* pAggro = FirstAggro(*pEntity))
            bMayGo = pAggro->GetTargetId() < 0 && GetEngineClockTime() - pEntity->GetResetTime() > kDespawnIdleTime;
        if (nGroup != kGroupNeverDespawn && bMayGo)
            if (CGameEntityManager* pManager = CGameEntityManager::Get())
                pManager->RequestRecycle(pEntity->GetNetworkId());
    }

private:
    uint8_t m_aBlock[kBrainBlockBytes] = {};
    float m_fDespawnTimer = kDespawnInterval;
};

// Follows the replicated block instead of deciding: the behaviour applied here changes only on a
// draw update or a reset.
class CGameComponent_IA_Manager::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass()
    {
        SetBrainBlock(m_aBlock, -1, 255);
        SetNetworkData(m_aBlock, kBrainBlockBytes);
    }
    int32_t GetApplied() const { return m_nApplied; }

    void Reset() override
    {
        SetBrainBlock(m_aBlock, -1, 255);
        m_nApplied = -1;
        m_nAppliedCounter = 255;
        m_nIncoming = -1;
    }

    int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float) override
    {
        // Decoded into a local, so a payload that is too short is refused without touching any
        // member.
        SBrainBlock block;
        LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
        block.Read(in);
        if (in.Short())
            return RefuseBlock(nLeft, kBrainBlockBytes);
        m_nIncoming = block.nIndex;
        return kBrainBlockBytes;
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_MsgBrainActive && pPayload && nLength >= 4)
        {
            // Answers from the block, which may already name a behaviour that Follow has not
            // applied yet.
            const int32_t nIndex = BrainBlockIndex(m_aBlock);
            std::memcpy(pPayload, &nIndex, 4);
        }
        else if (nId == e_ComponentMessage_DrawUpdated)
            Follow();
    }

private:
    void Follow()
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        const SBrainBlock block = SBrainBlock::At(m_aBlock);
        const int32_t nIndex = block.nIndex;
        const uint8_t nCounter = block.nCounter;
        // The counter catches a return to the same behaviour between two draw updates: index 3
        // with counter 5, then 4 with 6, then 3 with 7 still gives a Leave and an Enter, though
        // the index looks unchanged.
        if (m_nApplied != nIndex || m_nAppliedCounter != nCounter)
        {
            if (const CGameComponent* pOld = pEntity->GetComponent(m_nApplied); pOld && pOld->GetDraw())
                pOld->GetDraw()->Leave();
            m_nApplied = nIndex;
            m_nAppliedCounter = nCounter;
            const CGameComponent* pNew = pEntity->GetComponent(m_nApplied);
            if (pNew && !IsBehaviourKind(pNew->GetKind()))
            {
                // A forged or stale index: nothing is entered.
                LogPrintf("NPC brain of entity %d: replicated behaviour %d is no behaviour\n", pEntity->GetNetworkId(),
                          m_nApplied);
                m_nApplied = -1;
            }
            else if (pNew && pNew->GetDraw())
                pNew->GetDraw()->Enter();
        }
        // Runs after a change too, so a new behaviour gets Enter and its first Update in the same
        // draw message.
        if (const CGameComponent* p = pEntity->GetComponent(m_nApplied); p && p->GetDraw())
            p->GetDraw()->Update();
    }

    uint8_t m_aBlock[kBrainBlockBytes] = {};
    int32_t m_nApplied = -1;
    uint8_t m_nAppliedCounter = 255;
    int32_t m_nIncoming = -1;
};

// ---------------------------------------------------------------------------------------------------------

CGameComponent_IA_Manager::CGameComponent_IA_Manager()
    : CGameComponent(e_ComponentKind_IAManager, new CGameplayClass, new CDrawClass)
{
}

CGameComponent_IA_Manager::CGameplayClass* CGameComponent_IA_Manager::Gameplay() const
{
    // The cast holds because the constructor creates exactly this type for the gameplay half.
    return static_cast<CGameplayClass*>(m_pGameplay);
}

CGameComponent_IA_Manager::CDrawClass* CGameComponent_IA_Manager::Draw() const
{
    return static_cast<CDrawClass*>(m_pDraw);
}

int32_t CGameComponent_IA_Manager::GetActiveBehaviour() const
{
    return Gameplay()->GetIndex();
}

uint8_t CGameComponent_IA_Manager::GetSwitchCounter() const
{
    return Gameplay()->GetCounter();
}

// Can differ from GetActiveBehaviour until the draw half has followed the latest switch.
int32_t CGameComponent_IA_Manager::GetAppliedBehaviour() const
{
    return Draw()->GetApplied();
}

void CGameComponent_IA_Manager::SwitchBehaviour(int32_t nIndex, bool bLifeCheck)
{
    Gameplay()->Switch(nIndex, bLifeCheck);
}

void CGameComponent_IA_Manager::CheckDespawn()
{
    Gameplay()->CheckDespawn();
}
