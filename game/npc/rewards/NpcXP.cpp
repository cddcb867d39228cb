/*
 * Turns the death of an NPC into experience for players and a kill notice for the quest tracker.
 * The killed message starts it: the NPC's value is scaled by a curve at the profile level, raised
 * by a bonus carried in the hit, then split between the killer and the players near the body. Each
 * recipient gets its own network event with its share. The quest notice is sent separately, so it
 * goes out even when nobody earned experience.
 */
#include "game/npc/rewards/NpcXP.h"

#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/npc/description/NpcDescriptionTable.h"

namespace
{
constexpr uint16_t kXPEventPoints = 309;

// 309: the reason, then the amount.
struct SExperienceEvent
{
    static constexpr uint16_t kId = kXPEventPoints;
    static constexpr int32_t kBytes = 6;
    int16_t nReason = CGameComponent_Npc_XP::kReasonKill;
    int32_t nAmount = 0;
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nReason), NetworkRecord::Put(out, nAmount); }
};

// 317: three int32, the last travelling first; only the first is read.
struct SKillEvent
{
    static constexpr uint16_t kId = e_QuestEventKill;
    static constexpr int32_t kBytes = 12;
    int32_t nNpcId = 0;
    void Write(std::vector<uint8_t>& out) const
    {
        // The id is put last because the fields travel in reverse: it is the first field, the one
        // that is read, and the two zeros only fill the record to 12 bytes.
        NetworkRecord::Put(out, int32_t(0)), NetworkRecord::Put(out, int32_t(0)), NetworkRecord::Put(out, nNpcId);
    }
};

// Accepts null, so a failed lookup by network id can be passed straight in.
bool IsXPRecipient(const CGameEntity* pEntity)
{
    return pEntity && pEntity->IsActive() && pEntity->GetEntityType() == kEntityTypePlayer;
}
} // namespace

class CGameComponent_Npc_XP::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(const CGameComponent_Npc_XP& owner) : m_Owner(owner) {}

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // The length check comes before the cast, so a short payload is never read as a HitInfo.
        if (nId != e_MsgLifeKilled || !m_pEntity || !pPayload || nLength < int32_t(sizeof(HitInfo)))
            return;
        OnKilled(*static_cast<const HitInfo*>(pPayload));
    }

private:
    int32_t BaseAmount() const
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const float fFactor =
            pData ? pData->GetCurve(e_CurveNpcXPFactor).Evaluate(GetGameLevels().m_nProfileLevel) : 1.0f;
        // The fraction is dropped: a value of 25 at factor 1.5 gives 37. Without game data the
        // factor is 1 and the value passes unchanged.
        return int32_t(fFactor * float(m_Owner.GetValue()));
    }

    // Asks the dying NPC whom it was striking and applies at most one bonus. If it was striking
    // its killer, only the last-chance factor counts; if it was striking another active player,
    // the teammate factor does. A factor of 1 or less changes nothing.
    int32_t WithBonus(int32_t nAmount, const HitInfo& hit) const
    {
        if (!(hit.m_fHelpingTeammateXpBonus > 1.0f) && !(hit.m_fLastChanceXpBonus > 1.0f))
            return nAmount;
        // {uint8 answered, int32 struck id} packed from byte 0, in an 8-byte payload.
        uint8_t aPayload[8] = {};
        int32_t nStruck = -1;
        // The id sits at byte 1, unaligned, so it is copied with memcpy both ways. Presetting -1
        // keeps an unfilled id distinct from entity 0.
        std::memcpy(aPayload + 1, &nStruck, 4);
        m_pEntity->SendGameplayMessage(kMessageStrikeTarget, aPayload, int32_t(sizeof(aPayload)));
        struct
        {
            uint8_t bAnswered;
            int32_t nStruck;
        } strike{aPayload[0], -1};
        std::memcpy(&strike.nStruck, aPayload + 1, 4);
        if (!strike.bAnswered)
            return nAmount;
        if (strike.nStruck == hit.m_nAttackerId)
            return hit.m_fLastChanceXpBonus > 1.0f ? int32_t(float(nAmount) * hit.m_fLastChanceXpBonus) : nAmount;
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        if (hit.m_fHelpingTeammateXpBonus > 1.0f && strike.nStruck != -1 && pManager &&
            IsXPRecipient(pManager->FindByNetworkId(strike.nStruck)))
            return int32_t(float(nAmount) * hit.m_fHelpingTeammateXpBonus);
        return nAmount;
    }

    void OnKilled(const HitInfo& hit)
    {
        // The bonus is applied before the split, so everyone who shares gains from it.
        const int32_t nAmount = WithBonus(BaseAmount(), hit);
        float afPosition[3] = {};
        m_pEntity->SendGameplayMessage(kMessagePosition, afPosition, int32_t(sizeof(afPosition)));

        CGameEntity* apRecipients[kMaxRecipients];
        int32_t nRecipients = 0;
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        CGameEntity* pKiller = pManager && hit.m_nAttackerId >= 0 ? pManager->FindByNetworkId(hit.m_nAttackerId) : nullptr;
        // The killer goes in first, without a distance test: it is paid from any range and is
        // first in line for leftover points.
        if (IsXPRecipient(pKiller))
            apRecipients[nRecipients++] = pKiller;
        if (const ISessionPlayers* pPlayers = GetSessionPlayers())
            for (int32_t i = 0; i < pPlayers->GetPlayerCount() && nRecipients < kMaxRecipients; ++i)
            {
                // The killer is skipped here because it already holds a slot and would otherwise
                // be paid twice.
                CGameEntity* pPlayer = pPlayers->GetPlayer(i);
                // The list keeps the session's pooled characters too: only those in the game share.
                if (!pPlayer || pPlayer == pKiller || !pPlayer->IsActive())
                    continue;
                SEntityPosition at;
                pPlayer->GetPosition(&at);
                const float dx = at.x - afPosition[0], dy = at.y - afPosition[1], dz = at.z - afPosition[2];
                if (dx * dx + dy * dy + dz * dz < kShareDistance * kShareDistance)
                    apRecipients[nRecipients++] = pPlayer;
            }
        if (nRecipients > 0)
        {
            const std::vector<int32_t> shares = Shares(nAmount, nRecipients);
            for (int32_t i = 0; i < nRecipients; ++i)
            {
                SExperienceEvent event;
                event.nAmount = shares[size_t(i)];
                const NetworkRecord::COutgoing out(event);
                CGameEntity::SendNetworkEvent(apRecipients[i]->GetNetworkId(), kXPEventPoints, out.List(), true, true);
            }
        }
        CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        // The table is indexed from the first NPC entity type, so that base is subtracted; the
        // tracker is sent the description's own id, not this index.
        const SNpcDescription* pDescription =
            pTable ? pTable->GetDescription(m_pEntity->GetEntityType() - kEntityTypeNpcFirst) : nullptr;
        if (pTracker && pDescription)
        {
            SKillEvent kill;
            kill.nNpcId = pDescription->nId;
            const NetworkRecord::COutgoing out(kill);
            CGameEntity::SendNetworkEvent(pTracker->GetNetworkId(), e_QuestEventKill, out.List(), false, false);
        }
    }

    // A reference, so the component must outlive this object; the value is read through it at each
    // kill.
    const CGameComponent_Npc_XP& m_Owner;
};

CGameComponent_Npc_XP::CGameComponent_Npc_XP(SNpcParams params)
    : CGameComponent(e_ComponentKind_NpcXP, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Npc_XP", std::move(params))
{
    // Read through GetParams because the constructor argument has already been moved from. A
    // missing "value" gives 0.
    m_nValue = GetParams().Int("value", 0);
    m_pGameplay = new CGameplayClass(*this);
}

// Adds 10% of the amount for each recipient beyond the first, then splits evenly without losing a
// point. For 100 and 4 recipients the total is 130, the even share 32 and the remainder 2, giving
// 33, 33, 32, 32.
std::vector<int32_t> CGameComponent_Npc_XP::Shares(int32_t nAmount, int32_t nRecipients)
{
    std::vector<int32_t> shares;
    if (nRecipients <= 0)
        return shares;
    if (nRecipients > 1)
        nAmount += int32_t(double(nAmount) * 0.1 * double(nRecipients - 1));
    const int32_t nShare = nAmount / nRecipients;
    const int32_t nRemainder = nAmount % nRecipients;
    shares.assign(size_t(nRecipients), nShare);
    // The remainder is smaller than the number of recipients, so the earliest entries get one
    // extra point each and the index stays in range.
    for (int32_t i = 0; i < nRemainder; ++i)
        ++shares[size_t(i)];
    return shares;
}
