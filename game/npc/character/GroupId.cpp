/*
 * Keeps an NPC's group id and spreads it over the network. The id arrives by message or by another
 * peer's announcement, and the gameplay half holds it together with the reminder countdown and the
 * announcement counter. Once the id is non-negative, Update uses it as the network address for
 * periodic reminders, while the activation event triggers an announcement from
 * ProcessNetworkEvent. GetGroupId reads the same field directly, without a message.
 */
#include "game/npc/character/GroupId.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/MainGameValues.h"

#include <cstring>

// Parses into a temporary and assigns it only after ReadExact succeeds, so a failed read cannot
// leave half a record here.
bool SGroupMemberEvent::Read(const void* pData, int32_t nLength)
{
    SGroupMemberEvent read;
    if (!NetworkRecord::ReadExact(pData, nLength, read, "SGroupMemberEvent"))
        return false;
    *this = read;
    return true;
}

class CGameComponent_GroupId::CGameplayClass : public CGC_GameplayInterface
{
public:
    void Reset() override
    {
        m_nGroupId = -1;
        m_fHeartbeat = 0.0f;
        m_nAnnounced = 0;
    }

    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        // The group id is also the address the reminder goes to, so the special values -1, -2 and
        // -3 all stay silent.
        if (!pEntity || m_nGroupId < 0 || pEntity->GetNetworkId() < 0)
            return;
        // The countdown starts at 0, so the first Update with both ids valid sends at once. It
        // stands still while the check above returns.
        m_fHeartbeat -= GetGameFrameTime();
        if (m_fHeartbeat > 0.0f)
            return;
        SGroupMemberEvent reminder;
        reminder.nNpcId = pEntity->GetNetworkId();
        reminder.nEntityType = int16_t(pEntity->GetEntityType() & 0xffff);
        const NetworkRecord::COutgoing out(reminder);
        CGameEntity::SendNetworkEvent(m_nGroupId, reminder.kId, out.List(), true, false);
        // The random part lets NPCs that started together drift apart instead of sending in the
        // same frame.
        m_fHeartbeat = kHeartbeatMin + RandomFloat();
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        CGameEntity* pEntity = GetEntity();
        if (nEventId == kNpcEventActivated && pEntity)
        {
            SGroupIdEvent announce;
            // Goes out whatever the id is, negative values included.
            announce.nGroup = m_nGroupId;
            const NetworkRecord::COutgoing out(announce);
            CGameEntity::SendNetworkEvent(pEntity->GetNetworkId(), announce.kId, out.List(), false, false);
            ++m_nAnnounced;
        }
        else if (nEventId == kNpcEventGroupId)
        {
            SGroupIdEvent announced;
            if (!NetworkRecord::ReadExact(pData, nLength, announced, "CGameComponent_GroupId"))
                return;
            // Only the peer that simulates the NPC announces its group.
            if (pEntity && !CNetworkEntityEvent::IsDeliveredByOwnerOf(pEntity->GetNetworkId()))
            {
                LogPrintf("CGameComponent_GroupId: group id %d for NPC %d from peer %d, not its owner, dropped\n",
                          announced.nGroup, pEntity->GetNetworkId(), int32_t(CNetworkEntityEvent::GetDeliverySender()));
                return;
            }
            // The first non-negative id wins: holding -1, an announced -2 is taken and a later 57
            // replaces it, but after that no announcement changes it. Message 69 overwrites it in
            // any case.
            if (m_nGroupId < 0)
                m_nGroupId = announced.nGroup;
        }
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // All three messages move exactly four bytes; with a smaller buffer a getter leaves the
        // caller's preset value standing.
        if (!pPayload || nLength < 4)
            return;
        if (nId == e_MsgGroupIdSet)
            std::memcpy(&m_nGroupId, pPayload, 4);
        else if (nId == e_MsgGroupIdGet)
            std::memcpy(pPayload, &m_nGroupId, 4);
        else if (nId == e_MsgGroupIdAnnounced)
            std::memcpy(pPayload, &m_nAnnounced, 4);
    }

    int32_t m_nGroupId = -1;
    float m_fHeartbeat = 0.0f;
    int32_t m_nAnnounced = 0;
};

CGameComponent_GroupId::CGameComponent_GroupId() : CGameComponent(e_ComponentKind_Generic, new CGameplayClass, nullptr) {}

int32_t CGameComponent_GroupId::GetGroupId() const
{
    // The cast holds because the constructor passes a CGameplayClass as the gameplay half.
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_nGroupId;
}
