/*
 * Makes an NPC escort a player through two components that cooperate by gameplay messages. Both
 * gameplay halves check an incoming follow order with the same function: the follow half stores
 * the player and state in its block, the state handler raises a flag, and the handler's Update
 * then switches the brain from idle to follow. While active, the follow half turns squared
 * distances into move orders. Giving up sends e_MsgFollowStop, which drops the flag, so the
 * handler's next Update switches back to idle. The presentation halves hold their own replicated
 * copies and together fill the answer to e_DrawFollowState.
 */
#include "game/npc/behaviours/NpcFollow.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/network/PackList.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "game/npc/perception/NpcPerception.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kFollowMsgKilled = 23;

// The player character of the session with that id; null for any other entity. *pOwner gets its peer.
CGameEntity* SessionPlayer(int32_t nId, uint8_t* pOwner)
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    // The nId test matters because -1 stands for "nobody" in the block: without it, an entity
    // whose own id is negative could match.
    for (int32_t i = 0; pPlayers && nId >= 0 && i < pPlayers->GetPlayerCount(); ++i)
        if (CGameEntity* p = pPlayers->GetPlayer(i); p && p->GetNetworkId() == nId)
        {
            // Written only on a match, so a caller has to preset the value it wants to see when no
            // player is found.
            if (pOwner)
                *pOwner = pPlayers->GetPlayerOwner(i);
            return p;
        }
    return nullptr;
}

// Whether nSender, the peer that delivered the event (255: not from the network, this peer), speaks for
// one of the session's players (this peer always does).
bool SenderHasPlayer(uint8_t nSender)
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    // Tested before the player list is used, so a local event passes even when there is no session
    // player list.
    if (nSender == 255)
        return true;
    // One player owned by the sender is enough; it need not be the player being followed. The
    // follow order is stricter, see ReadFollowOrder.
    for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount(); ++i)
        if (pPlayers->GetPlayer(i) && pPlayers->GetPlayerOwner(i) == nSender)
            return true;
    return false;
}

void FollowPosition(CGameEntity& entity, float* pOut3)
{
    SEntityPosition p;
    entity.GetPosition(&p);
    pOut3[0] = p.x;
    pOut3[1] = p.y;
    pOut3[2] = p.z;
}

// Asks for the attack chooser when the perception has a target; true when it asked.
bool AttackIfTargeted(CGameEntity& entity)
{
    const auto* pAggro = dynamic_cast<const CGameComponent_AggroInterface*>(
        entity.GetComponent(entity.FindComponentIndex(e_ComponentKind_Aggro)));
    int32_t nChooser = entity.FindComponentIndex(e_ComponentKind_AttackChoice);
    if (!pAggro || pAggro->GetTargetId() < 0 || nChooser < 0)
        return false;
    // The payload is the index of the component to activate. Only the brain changes here: the
    // follow block and the handler's flag stay as they are, so the escort can resume once the idle
    // behaviour is active again.
    entity.SendGameplayMessage(e_MsgBrainSwitch, &nChooser, 4);
    return true;
}

int32_t ActiveIndex(CGameEntity& entity)
{
    // Preset to -1, so a message that nobody answers reads as "no active component".
    int32_t n = -1;
    entity.SendGameplayMessage(e_MsgBrainActive, &n, 4);
    return n;
}

// The first kind-1 component that is not the one given.
int32_t IdleIndex(CGameEntity& entity, const CGameComponent* pFollow)
{
    // The follow component is itself registered with the idle kind, so a plain lookup by kind
    // could return it. Skipping pFollow is what finds the behaviour to fall back to.
    for (int32_t i = 0; i < entity.GetComponentCount(); ++i)
        if (const CGameComponent* p = entity.GetComponent(i); p && p->GetKind() == e_ComponentKind_Idle && p != pFollow)
            return i;
    return -1;
}
} // namespace

bool ReadFollowOrderEvent(const void* pData, int32_t nLength, int32_t* pPlayer)
{
    SFollowOrderEvent order;
    // *pPlayer is assigned only after a successful read; on failure the caller keeps the value it
    // passed in.
    if (!NetworkRecord::ReadExact(pData, nLength, order, "CGameComponent_Follow"))
        return false;
    *pPlayer = order.nPlayer;
    return true;
}

// ---- the follow behaviour ----

class CGameComponent_Follow::CGameplayClass : public CGC_GameplayInterface
{
public:
    // The distances are squared once so Update can compare them with d2 without a square root: the
    // defaults 300, 150 and 500 become 90000, 22500 and 250000. Start must stay above stop, as the
    // gap keeps the NPC from flickering: at 200 units (40000) a waiting NPC stays put and a
    // following one keeps coming.
    CGameplayClass(float fStart, float fStop, float fRun)
        : m_fStart2(fStart * fStart), m_fStop2(fStop * fStop), m_fRun2(fRun * fRun)
    {
        SetNetworkRecord(&m_Block);
    }
    void Reset() override
    {
        m_Block.bEntered = 0;
        m_fStepAside = 0.0f;
    }
    void Enter() override
    {
        CGameEntity* pEntity = GetEntity();
        // A zero timer lets the first Update in e_Following send its move order at once instead of
        // waiting out kMoveInterval.
        m_fMoveTimer = 0.0f;
        if (!pEntity)
            return;
        // A player named by a follow order is already in the block when the brain gets here and is
        // kept. The search for the nearest one runs only when the id is negative.
        if (m_Block.nPlayer < 0)
        {
            float p[3];
            FollowPosition(*pEntity, p);
            float fBest = kPickRange * kPickRange;
            const ISessionPlayers* pPlayers = GetSessionPlayers();
            for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount(); ++i)
            {
                CGameEntity* pPlayer = pPlayers->GetPlayer(i);
                CPersonnage* pCharacter = pPlayer ? pPlayers->AsPlayer(pPlayer) : nullptr;
                // An entity that AsPlayer does not recognise is still a candidate, without the
                // alive test; a recognised player must be alive.
                if (!pPlayer || (pCharacter && !pPlayers->IsAlive(pCharacter)))
                    continue;
                float q[3];
                FollowPosition(*pPlayer, q);
                const float d2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
                // Strictly less: a player exactly 900 units away is not picked, and of two equally
                // near players the one with the lower index stays.
                if (d2 < fBest)
                {
                    fBest = d2;
                    m_Block.nPlayer = pPlayer->GetNetworkId();
                }
            }
            // Nobody is in range, so the request is withdrawn. The handler's flag drops and its
            // next Update moves the brain back to idle.
            if (m_Block.nPlayer < 0)
                StopFollowing();
        }
        m_Block.bEntered = 1;
    }
    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || AttackIfTargeted(*pEntity))
            return;
        // Resolved from the id in each Update rather than kept as a pointer, so a player who left
        // the session is noticed here and ends the escort.
        CGameEntity* pPlayer = SessionPlayer(m_Block.nPlayer, nullptr);
        if (!pPlayer)
        {
            StopFollowing();
            return;
        }
        float p[3], q[3];
        FollowPosition(*pEntity, p);
        FollowPosition(*pPlayer, q);
        const float d2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
        const float fFrame = GetGameFrameTime();
        // Counts down in all three states, so after a pause it has usually run out and e_Following
        // can send an order without delay.
        m_fMoveTimer -= fFrame;
        switch (m_Block.nState)
        {
        case e_Near:
            if (d2 < kTooClose * kTooClose)
            {
                SVec3 vAway;
                // When no free point exists the state stays e_Near and the search is repeated in
                // the next Update.
                if (ChooseStepAsidePoint(p, q, &vAway))
                {
                    SMoveToPoint order;
                    order.aPoint[0] = vAway.x;
                    order.aPoint[1] = vAway.y;
                    order.aPoint[2] = vAway.z;
                    uint8_t a[SMoveToPoint::kBytes] = {};
                    order.Write(a);
                    pEntity->SendGameplayMessage(e_MsgMoveToPoint, a, SMoveToPoint::kBytes);
                    m_Block.nState = e_SteppingAside;
                    // Until this time is over the distances are not looked at, so the step is
                    // finished even if the player walks off meanwhile.
                    m_fStepAside = kStepAsideTime;
                }
            }
            else if (d2 > m_fStart2)
            {
                // The first order runs whatever the distance and leaves the timer alone. The
                // e_Following case sends the next one when the timer allows and picks the gait by
                // distance: at 310 units, 96100 is below 250000, so it walks.
                m_Block.nState = e_Following;
                MoveToPlayer(*pEntity, true);
            }
            break;
        case e_Following:
            if (d2 < m_fStop2)
            {
                m_Block.nState = e_Near;
                pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
            }
            else if (m_fMoveTimer <= 0.0f)
            {
                // The order is repeated at this interval because walk or run is decided anew each
                // time: with the defaults, 500 units or more means run.
                m_fMoveTimer = kMoveInterval;
                MoveToPlayer(*pEntity, d2 >= m_fRun2);
            }
            break;
        case e_SteppingAside:
            m_fStepAside -= fFrame;
            if (m_fStepAside < 0.0f)
                m_Block.nState = e_Near;
            break;
        // The state is a plain int32 that can be filled from the network record, so an unknown
        // value is brought back to a defined state.
        default:
            m_Block.nState = e_Near;
            break;
        }
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !pEntity->IsSimulatedHere())
            return;
        // The delivering peer is read once, as the event arrives.
        const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
        if (nEventId == e_NpcEventFollow)
        {
            int32_t nPlayer = -1;
            if (!ReadFollowOrder(pData, nLength, nSender, &nPlayer))
                return;
            // Only the block changes here. Activating this component is left to the state handler,
            // which handles the same event.
            m_Block.nState = e_Following;
            m_Block.nPlayer = nPlayer;
        }
        else if (nEventId == e_NpcEventStopFollowing)
        {
            if (nLength != 0)
            {
                NetworkRecord::RefuseShort("CGameComponent_Follow", nEventId, nLength, 0); // the event carries nothing
                return;
            }
            if (!SenderHasPlayer(nSender))
                return;
            // StopFollowing leaves nState alone, so it is set here; otherwise the block would
            // still say e_Following with no player.
            m_Block.nState = e_Near;
            StopFollowing();
        }
    }
    void HandleMessage(int32_t nId, void*, int32_t, bool*) override
    {
        CGameEntity* pEntity = GetEntity();
        if (nId != kFollowMsgKilled || !pEntity || !pEntity->IsSimulatedHere())
            return;
        // An escort the current quest requires fails it.
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        // Descriptions are indexed from the first NPC entity type, hence the subtraction.
        const SNpcDescription* pDescription =
            pTable ? pTable->GetDescription(pEntity->GetEntityType() - kEntityTypeNpcFirst) : nullptr;
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
        if (!pDescription || pDescription->nRequiredQuestId == -1 || !pTracker)
            return;
        // The query is answered in place and the current quest is read from the first four bytes.
        // The buffer is zeroed first, so without an answer the quest reads as 0.
        uint8_t aAnswer[16] = {};
        pTracker->SendDrawMessage(e_MsgQuestTrackerState, aAnswer, 16);
        int32_t nQuest = 0;
        std::memcpy(&nQuest, aAnswer, 4);
        if (nQuest != pDescription->nRequiredQuestId)
            return;
        int32_t nValue = kEscortFailedValue;
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, &nValue, 4, &node);
        // Addressed to the quest tracker's network id, not to this NPC's.
        CGameEntity::SendNetworkEvent(pTracker->GetNetworkId(), e_NpcEventEscortFailed, &list, false, false);
        LogPrintf("Npc %d: the escort of quest %d died\n", pEntity->GetNetworkId(), nQuest);
    }

    // The follow order's player: false (logged) for a wrong-sized order, an id of no player of the session
    // or a peer (nSender, the one that delivered it; 255 this one) speaking for a player it does not own.
    static bool ReadFollowOrder(const void* pData, int32_t nLength, uint8_t nSender, int32_t* pPlayer)
    {
        // Static and shared with the state handler, so both components accept or refuse the same
        // order. *pPlayer may already be overwritten when the result is false; callers must use it
        // only on true.
        if (!ReadFollowOrderEvent(pData, nLength, pPlayer))
            return false;
        // For a player owned by peer 1, an order from peer 2 is refused, one from peer 1 passes,
        // and so does a local one (255). The id must belong to a session player in all cases.
        uint8_t nOwner = 255;
        if (!SessionPlayer(*pPlayer, &nOwner) || (nSender != 255 && nSender != nOwner))
        {
            LogPrintf("Npc follow order for %d from peer %d refused: not that peer's player\n", *pPlayer, int(nSender));
            return false;
        }
        return true;
    }

    SBlock m_Block;

private:
    // Forgets the player, so a later Enter searches for the nearest again, and tells the state
    // handler to drop its flag. No move stop is sent: the idle behaviour that takes over has to do
    // that, as CGameComponent_Static does in its Enter.
    void StopFollowing()
    {
        m_Block.nPlayer = -1;
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendGameplayMessage(e_MsgFollowStop, nullptr, 0);
    }
    void MoveToPlayer(CGameEntity& entity, bool bRun)
    {
        SMoveToEntity order;
        order.nEntityId = m_Block.nPlayer;
        order.bRun = bRun ? 1 : 0;
        uint8_t a[8] = {};
        order.Write(a);
        entity.SendGameplayMessage(e_MsgMoveToEntity, a, 8);
    }
    // A free point 150 units from the NPC directly away from the player (on the navigation mesh when the
    // level has one); false when there is none.
    static bool ChooseStepAsidePoint(const float* pNpc, const float* pPlayer, SVec3* pOut)
    {
        // Height is ignored. With the NPC at x = 100 and the player at x = 40 on the same z, the
        // direction is (1, 0) and the centre lies at x = 250.
        float dx = pNpc[0] - pPlayer[0], dz = pNpc[2] - pPlayer[2];
        const float fLength = std::sqrt(dx * dx + dz * dz);
        // Standing on the same spot gives no direction and would divide by zero, so +x is used
        // instead.
        if (fLength > 0.001f)
        {
            dx /= fLength;
            dz /= fLength;
        }
        else
            dx = 1.0f, dz = 0.0f;
        const SVec3 vCentre(pNpc[0] + dx * kStepAsideDistance, pNpc[1], pNpc[2] + dz * kStepAsideDistance);
        return TryFindFreeSpawnPosition(pOut, vCentre, 0.0f, nullptr);
    }

    float m_fStart2;
    float m_fStop2;
    float m_fRun2;
    float m_fMoveTimer = 0.0f;
    float m_fStepAside = 0.0f;
};

class CGameComponent_Follow::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass() { SetNetworkRecord(&m_Block); }
    void Enter() override
    {
        // The idle behaviour's presentation half answers with its own animation, so the escort
        // waits in the same pose. Without an answer the value stays -1 and Update plays nothing.
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendDrawMessage(e_DrawMeshIdleAnim, &m_nIdleAnim, 4);
    }
    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        // Comparing with the current animation keeps the loop from restarting in each Update.
        if (m_Block.nState == e_Near && pPlayer && m_nIdleAnim >= 0 && pPlayer->GetCurrentAnim(0) != m_nIdleAnim)
            pPlayer->PlayLoop(m_nIdleAnim, 1.0f, 0, 0, 1.0f);
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // The answer is shared: this half fills bytes 0 to 2 and the player id at 4, the state
        // handler's half fills bytes 0 and 3. Neither clears the rest, so the asker should pass a
        // zeroed buffer.
        if (nId != e_DrawFollowState || !pPayload || nLength < 8)
            return;
        auto* p = static_cast<uint8_t*>(pPayload);
        p[0] = 1;
        p[1] = m_Block.bEntered;
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        int32_t nActive = -1;
        if (pCharacter)
            pCharacter->SendDrawMessage(e_MsgBrainActive, &nActive, 4);
        // Set only when the brain's active component is the one this half belongs to, unlike
        // bEntered, which stays set after the behaviour is left.
        p[2] = pCharacter && nActive >= 0 && pCharacter->GetComponent(nActive) &&
                       pCharacter->GetComponent(nActive)->GetDraw() == this
                   ? 1
                   : 0;
        std::memcpy(p + 4, &m_Block.nPlayer, 4);
    }
    SBlock m_Block;
    int32_t m_nIdleAnim = -1;
};

// The distances are read from params before it is moved: CGameComponent is the first base and so
// is initialised before CNpcComponentRecord. Swapping the bases would read a moved-from record.
CGameComponent_Follow::CGameComponent_Follow(SNpcParams params)
    : CGameComponent(e_ComponentKind_Idle,
                     new CGameplayClass(params.Float("StartFollowDistance", 300.0f), params.Float("StopFollowDistance", 150.0f),
                                        params.Float("StartRunDistance", 500.0f)),
                     new CDrawClass),
      CNpcComponentRecord("CGameComponent_Follow", std::move(params))
{
}

const CGameComponent_Follow::SBlock& CGameComponent_Follow::GetBlock() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Block;
}

// ---- the state handler ----

class CGameComponent_Follow_StateHandler::CGameplayClass : public CGC_GameplayInterface
{
public:
    CGameplayClass() { SetNetworkData(&m_bFollowing, 1); }
    void Reset() override
    {
        m_bFollowing = 0;
        m_pFollow = nullptr;
        // Remembers the first follow component of the entity, so the components must be attached
        // before Reset. Without one the pointer stays null and Update does nothing.
        if (CGameEntity* pEntity = GetEntity())
            for (int32_t i = 0; i < pEntity->GetComponentCount() && !m_pFollow; ++i)
                m_pFollow = dynamic_cast<CGameComponent_Follow*>(pEntity->GetComponent(i));
    }
    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !pEntity->IsSimulatedHere() || !m_pFollow)
            return;
        const int32_t nActive = ActiveIndex(*pEntity);
        int32_t nFollow = pEntity->FindComponent(m_pFollow);
        int32_t nIdle = IdleIndex(*pEntity, m_pFollow);
        // Only idle and follow are exchanged. When another behaviour is active, such as the attack
        // chooser, neither test matches and the fight is left to end by itself. The request is
        // repeated in each Update until the active index has changed.
        if (m_bFollowing && nActive == nIdle && nFollow >= 0)
            pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nFollow, 4);
        else if (!m_bFollowing && nActive == nFollow && nIdle >= 0)
            pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        CGameEntity* pEntity = GetEntity();
        if (nEventId != e_NpcEventFollow || !pEntity || !pEntity->IsSimulatedHere())
            return;
        int32_t nPlayer = -1;
        if (!CGameComponent_Follow::CGameplayClass::ReadFollowOrder(pData, nLength,
                                                                    CNetworkEntityEvent::GetDeliverySender(), &nPlayer))
            return;
        // Dropping the aggro first keeps the NPC from going straight back to the attack chooser,
        // which both the idle and the follow behaviour would do while a target exists.
        float fForget = kIgnoreAggro;
        pEntity->SendGameplayMessage(e_MsgAggroForget, &fForget, 4);
        m_bFollowing = 1;
    }
    void HandleMessage(int32_t nId, void*, int32_t, bool*) override
    {
        if (nId == e_MsgFollowStart)
            m_bFollowing = 1;
        else if (nId == e_MsgFollowStop)
            m_bFollowing = 0;
    }
    uint8_t m_bFollowing = 0;

private:
    CGameComponent_Follow* m_pFollow = nullptr;
};

class CGameComponent_Follow_StateHandler::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass() { SetNetworkData(&m_bFollowing, 1); }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != e_DrawFollowState || !pPayload || nLength < 8)
            return;
        auto* p = static_cast<uint8_t*>(pPayload);
        p[0] = 1;
        p[3] = m_bFollowing;
    }

private:
    uint8_t m_bFollowing = 0;
};

// Has the generic kind, so IdleIndex never takes it for a behaviour to switch to.
CGameComponent_Follow_StateHandler::CGameComponent_Follow_StateHandler(const SNpcParams&)
    : CGameComponent(e_ComponentKind_Generic, new CGameplayClass, new CDrawClass)
{
}

bool CGameComponent_Follow_StateHandler::IsFollowing() const
{
    // Tells whether following is requested; the brain may still be idle or fighting at that
    // moment.
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_bFollowing != 0;
}
