/*
 * Walks an NPC to a spot, plays one randomly chosen activity there and returns it to idle. The
 * gameplay object runs the states: going, then either a single animation or a loop followed by its
 * end. The spot comes in by message and has to be set before Enter, which orders the walk to it at
 * once. Update works on its own timer, entry and spot and copies them into the replicated block at
 * the end; received data is copied back the other way. The draw object chooses its animations from
 * its own record of that block.
 */
#include "game/npc/behaviours/DoActivity.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/NetworkPosComponent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

namespace
{

// An entity without an aggro component counts as having no target.
bool ActivityHasTarget(CGameEntity& entity)
{
    const int32_t n = entity.FindComponentIndex(e_ComponentKind_Aggro);
    const auto* pAggro = n >= 0 ? dynamic_cast<const CGameComponent_AggroInterface*>(entity.GetComponent(n)) : nullptr;
    return pAggro && pAggro->GetTargetId() >= 0;
}

float ActivityAnimLength(CGameEntity_Character& npc, int32_t nAnim)
{
    const CAnimPlayer* pPlayer = npc.GetAnimationBank();
    const float f = pPlayer ? pPlayer->GetAnimLength(nAnim) : 0.0f;
    // Anything not above zero becomes 0, so a timer set from it runs out at the next Update.
    return f > 0.0f ? f : 0.0f;
}
} // namespace

// Keeps only the first 8 bytes of the written state, so it depends on the position standing at the
// front of that format. DecodeActivityPoint relies on the same layout.
void EncodeActivityPoint(const float* pPoint3, uint8_t* pOut8)
{
    SNetworkPosState state;
    state.SetPosition(pPoint3);
    uint8_t a[SNetworkPosState::kBytes];
    state.Write(a);
    std::memcpy(pOut8, a, 8);
}

// The bytes that weren't sent are zero when the state is read. If the read fails, pOut3 keeps its
// old value.
void DecodeActivityPoint(const uint8_t* p8, float* pOut3)
{
    uint8_t a[SNetworkPosState::kBytes] = {};
    std::memcpy(a, p8, 8);
    SNetworkPosState state;
    if (state.Read(a, SNetworkPosState::kBytes))
        state.GetPosition(pOut3);
}

SDoActivityDesc SDoActivityDesc::FromParams(const SNpcParams& params)
{
    SDoActivityDesc desc;
    const char* pName = params.Text("activityName");
    desc.sName = pName ? pName : "";
    desc.nId = params.Int("activityId");
    // Entries beyond kMaxAnims are skipped without notice.
    for (const SNpcParams& p : params.List("singleAnim"))
        if (int32_t(desc.singles.size()) < kMaxAnims)
            desc.singles.push_back({p.Int("anim"), p.Float("speed", 1.0f)});
    // The start-loop-end entries are read while fewer than 64 single ones are held.
    if (int32_t(desc.singles.size()) < kMaxAnims)
        for (const SNpcParams& p : params.List("startLoopEndAnim"))
            if (int32_t(desc.loops.size()) < kMaxAnims)
                desc.loops.push_back({p.Int("startAnim"), p.Int("loopAnim"), p.Int("endAnim"), p.Float("speed", 1.0f)});
    return desc;
}

class CGameComponent_DoActivity::CGameplayClass : public CNpcBehaviourGameplay
{
public:
    // The description is held by reference, so the component that owns it must outlive this
    // object.
    explicit CGameplayClass(const SDoActivityDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        // The spot is cleared too, so it must be sent again after a reset and before the behaviour
        // is entered.
        m_Block = SDoActivityBlock();
        std::memset(m_aSpot, 0, sizeof(m_aSpot));
        m_fTimer = 0.0f;
        m_nEntry = 0;
        m_fSpotCheck = 0.0f;
    }

    void Enter() override
    {
        SendMoveOrder();
        m_Block.nState = e_ActivityGoing;
        // Zero makes CheckSpot look at once instead of waiting out an old interval. If the spot is
        // already taken, the NPC is sent back to idle from within Enter.
        m_fSpotCheck = 0.0f;
        CheckSpot();
    }

    void Leave() override
    {
        // Ends a walk that may still be under way when another behaviour takes over.
        if (GetEntity())
            GetEntity()->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
    }

    void OnNetworkDataReceived() override
    {
        // The working copies have to follow the block, or the next Update would overwrite the
        // received values with old ones.
        DecodeActivityPoint(m_Block.aSpot, m_aSpot);
        m_fTimer = m_Block.fTimer;
        m_nEntry = m_Block.nEntry;
        auto* pNpc = Npc();
        // Move orders aren't part of the block, so an NPC that is still on its way gets a new one,
        // but only where it is simulated and while this behaviour is active.
        if (m_Block.nState == e_ActivityGoing && pNpc && pNpc->IsSimulatedHere() && pNpc->IsActiveBehaviour(this))
            SendMoveOrder();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        CGameEntity_Character* pNpc = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pNpc)
            return;
        switch (nId)
        {
        case kMessageCollectIds:
            // Each activity that gets this message appends its own id, so one list gathers them
            // all. It is copied out and back because the payload is raw bytes with no promised
            // alignment.
            if (nLength >= int32_t(sizeof(SActivityIdList)))
            {
                SActivityIdList list;
                std::memcpy(&list, pPayload, sizeof(list));
                // Both ends are checked because the count comes from the payload; a full list is
                // left as it is.
                if (list.nCount >= 0 && list.nCount < SActivityIdList::kMaxIds)
                {
                    list.anIds[list.nCount++] = m_Desc.nId;
                    std::memcpy(pPayload, &list, sizeof(list));
                }
            }
            break;
        case kMessageId:
            if (nLength >= 4)
                std::memcpy(pPayload, &m_Desc.nId, 4);
            break;
        case kMessageSpot:
            if (nLength >= 12)
            {
                float a[3];
                std::memcpy(a, pPayload, sizeof(a));
                // One bad coordinate rejects the whole spot and the old one stays. With a NaN the
                // arrival test could never be true and the NPC would never get there.
                if (std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]))
                    std::memcpy(m_aSpot, a, sizeof(a));
            }
            break;
        default:
            break;
        }
    }

    void Update() override
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc)
            return;
        const bool bTarget = ActivityHasTarget(*pNpc);
        const float dt = GetGameFrameTime();
        switch (m_Block.nState)
        {
        case e_ActivityGoing:
        {
            // A target breaks off the walk and a single animation at once, whereas a loop still
            // plays its end animation first.
            if (bTarget)
                return GiveUp();
            float p[3];
            pNpc->GetGameplayPosition(p);
            // Only the horizontal distance counts, so a spot somewhat above or below the NPC's
            // position can still be reached.
            if (std::hypot(p[0] - m_aSpot[0], p[2] - m_aSpot[2]) < kArriveDistance)
                Arrive(*pNpc);
            else if (!CheckSpot())
                return;
            break;
        }
        case e_ActivitySingle:
            m_fTimer -= dt;
            if (m_fTimer <= 0.0f || bTarget)
                return GiveUp();
            break;
        case e_ActivityLoop:
            m_fTimer -= dt;
            if (m_fTimer <= 0.0f || bTarget)
            {
                m_Block.nState = e_ActivityEnd;
                // A null entry gives a timer of 0, and the next Update then leaves the end state.
                const SActivityLoopAnim* pLoop = LoopEntry();
                const float fSpeed = pLoop && pLoop->fSpeed > 0.0f ? pLoop->fSpeed : 1.0f;
                m_fTimer = pLoop ? ActivityAnimLength(*pNpc, pLoop->nEnd) / fSpeed : 0.0f;
            }
            break;
        case e_ActivityEnd:
            m_fTimer -= dt;
            if (m_fTimer <= 0.0f)
                return GiveUp();
            break;
        // The state can also come from received data, so an unknown value leads back to idle.
        default:
            return GiveUp();
        }
        // Reached only while the activity goes on. An arrival in this frame comes through here
        // too, so the new state goes out together with its timer and entry.
        m_Block.fTimer = m_fTimer;
        m_Block.nEntry = uint8_t(m_nEntry);
        EncodeActivityPoint(m_aSpot, m_Block.aSpot);
    }

    SDoActivityBlock m_Block;
    float m_aSpot[3] = {0, 0, 0};

private:

    const SActivityLoopAnim* LoopEntry() const
    {
        // The entry may have been received, so it is checked against the list instead of being
        // trusted as an index.
        return m_nEntry >= 0 && m_nEntry < int32_t(m_Desc.loops.size()) ? &m_Desc.loops[size_t(m_nEntry)] : nullptr;
    }

    void SendMoveOrder()
    {
        if (!GetEntity())
            return;
        SMoveToPoint order;
        std::memcpy(order.aPoint, m_aSpot, sizeof(m_aSpot));
        uint8_t aOrder[SMoveToPoint::kBytes] = {};
        order.Write(aOrder);
        GetEntity()->SendGameplayMessage(e_MsgMoveToPoint, aOrder, SMoveToPoint::kBytes);
    }

    // False when the spot is taken: the NPC gave up.
    bool CheckSpot()
    {
        m_fSpotCheck -= GetGameFrameTime();
        if (m_fSpotCheck > 0.0f)
            return true;
        // The random part spreads the scans of several NPCs over different frames; each scan walks
        // the whole character list.
        m_fSpotCheck = 0.5f + RandomFloat();
        for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
        {
            CCharacterMessage* pOther = CCharacterMessage::GetListedCharacter(i);
            if (!pOther || pOther == GetEntity())
                continue;
            float p[3], v[3];
            pOther->GetPosition(p);
            pOther->GetVelocity(v);
            // Only a character that is both near the spot and almost at rest takes it; one passing
            // through doesn't. Both limits are compared squared.
            const float dx = p[0] - m_aSpot[0], dy = p[1] - m_aSpot[1], dz = p[2] - m_aSpot[2];
            if (dx * dx + dy * dy + dz * dz < kCrowdDistance * kCrowdDistance &&
                v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < kCrowdSpeed * kCrowdSpeed)
            {
                GiveUp();
                return false;
            }
        }
        return true;
    }

    void Arrive(CGameEntity_Character& npc)
    {
        npc.SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        const int32_t nSingles = int32_t(m_Desc.singles.size());
        const int32_t n = nSingles + int32_t(m_Desc.loops.size());
        // One draw covers both lists: with 3 singles and 2 loops, 4 means loops[1]. With both
        // lists empty i is 0 and the loop branch is taken; LoopEntry then finds nothing, so the
        // NPC waits out the loop time and goes idle.
        const int32_t i = n < 1 ? 0 : RandomInt(n);
        if (i < nSingles)
        {
            m_Block.nState = e_ActivitySingle;
            m_nEntry = i;
            const SActivitySingleAnim& a = m_Desc.singles[size_t(i)];
            // Playing speed shortens the time: 3 seconds at speed 1.5 last 2. A speed of zero or
            // less counts as 1, which avoids a division by zero.
            m_fTimer = ActivityAnimLength(npc, a.nAnim) / (a.fSpeed > 0.0f ? a.fSpeed : 1.0f);
        }
        else
        {
            m_Block.nState = e_ActivityLoop;
            m_nEntry = i - nSingles;
            // A loop has no natural end, so its duration is drawn at random rather than taken from
            // the animation.
            m_fTimer = kLoopMin + kLoopRange * RandomFloat();
        }
    }

    // Only asks the brain to switch; nState stays as it was until the next Enter or Reset sets it.
    void GiveUp()
    {
        if (CGameEntity* pEntity = GetEntity())
        {
            int32_t nIdle = pEntity->FindComponentIndex(e_ComponentKind_Idle);
            pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
        }
    }

    const SDoActivityDesc& m_Desc;
    float m_fTimer = 0.0f;
    int32_t m_nEntry = 0;
    float m_fSpotCheck = 0.0f;
};

// Plays what the received state calls for. It compares the current animation with the wanted one
// each frame, so an animation is started once and then left to run.
class CGameComponent_DoActivity::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SDoActivityDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        CAnimPlayer* pPlayer = pNpc ? pNpc->GetAnimationBank() : nullptr;
        // The animation player is shared with the NPC's other behaviours, so only the active one
        // may start animations on it.
        if (!pPlayer || !IsActive(*pNpc))
            return;
        const int32_t nEntry = m_Block.nEntry;
        const int32_t nCurrent = pPlayer->GetCurrentAnim(0);
        int32_t nIdle = 0;
        // The entry comes from the record, so it is checked against the list before use; an entry
        // outside it starts nothing.
        if (m_Block.nState == e_ActivitySingle && nEntry < int32_t(m_Desc.singles.size()))
        {
            const SActivitySingleAnim& a = m_Desc.singles[size_t(nEntry)];
            if (nCurrent != a.nAnim)
            {
                // The idle animation is fetched by message and queued behind the activity, so the
                // NPC passes into it when the activity runs out. nIdle stays 0 if nobody answers.
                pNpc->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
                pPlayer->Play(a.nAnim, a.fSpeed, 0, -1, 1.0f);
                pPlayer->QueueAnimLoop(nIdle, 1.0f, 0, -1, 1.0f);
            }
        }
        else if ((m_Block.nState == e_ActivityLoop || m_Block.nState == e_ActivityEnd) && nEntry < int32_t(m_Desc.loops.size()))
        {
            const SActivityLoopAnim& a = m_Desc.loops[size_t(nEntry)];
            // Start and loop are both accepted as current. Testing the start alone would throw the
            // NPC back to it as soon as the queued loop began.
            if (m_Block.nState == e_ActivityLoop && nCurrent != a.nStart && nCurrent != a.nLoop)
            {
                pPlayer->Play(a.nStart, 1.0f, 0, -1, 1.0f);
                pPlayer->QueueAnimLoop(a.nLoop, a.fSpeed, 0, -1, 1.0f);
            }
            else if (m_Block.nState == e_ActivityEnd && nCurrent != a.nEnd)
            {
                pNpc->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
                pPlayer->Play(a.nEnd, 1.0f, 0, -1, 1.0f);
                pPlayer->QueueAnimLoop(nIdle, 1.0f, 0, -1, 1.0f);
            }
        }
    }

    SDoActivityBlock m_Block;

private:
    // Asks for the index of the active component and compares its draw object with this one.
    // Without an answer nActive stays -1 and nothing is played.
    bool IsActive(CGameEntity_Character& npc) const
    {
        int32_t nActive = -1;
        npc.SendDrawMessage(e_MsgBrainActive, &nActive, 4);
        return nActive >= 0 && npc.GetComponent(nActive) && npc.GetComponent(nActive)->GetDraw() == this;
    }
    const SDoActivityDesc& m_Desc;
};

CGameComponent_DoActivity::CGameComponent_DoActivity(SNpcParams params)
    : CGameComponent(e_ComponentKind_DoActivity, nullptr, nullptr), CNpcComponentRecord("CGameComponent_DoActivity", std::move(params))
{
    // params has been moved into the record by now, so the description is read through GetParams.
    // Both objects refer to m_Desc, which is why they are created only after it has been filled.
    m_Desc = SDoActivityDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

const SDoActivityBlock& CGameComponent_DoActivity::GetBlock() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_Block;
}

const float* CGameComponent_DoActivity::GetSpot() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_aSpot;
}
