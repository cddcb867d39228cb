/*
 * Turns poll elements read from XML into effects on the running game: spawning NPCs near the first
 * local player, or making players use items. InstallPollEffects registers ReadGamePollEffect,
 * which chooses the effect class by element name. The constructors clamp the numbers and hash the
 * listed names into fixed arrays, where 0 marks an empty slot. Apply later works from those
 * arrays, through the entity pool and entity messages for a spawn, and through network events for
 * a potion.
 */
#include "game/player/network/PollEffects.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <tinyxml2.h>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/Crc32.h"
#include "engine/foundation/math/Random.h"
#include "game/data/config/TuningFile.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/navigation/NpcNavPath.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoEventRecords.h"
#include "game/npc/character/GroupId.h"
#include "game/npc/presentation/NpcOverlays.h"

namespace
{
constexpr int32_t kMaxDistance = 20; // rings beyond this find nothing on any level

bool ReadBool(const tinyxml2::XMLElement& element, const char* pName)
{
    return element.BoolAttribute(pName, false);
}
} // namespace

// [SECTION] spawn

CSpawnEffect::CSpawnEffect(const tinyxml2::XMLElement& element)
{
    m_bAggro = ReadBool(element, "aggro") ? 1 : 0;
    // A missing or negative count ends up as 0, and the effect then spawns nothing.
    m_nCount = std::clamp(element.IntAttribute("count", 0), 0, kMaxCount);
    m_nDistance = std::clamp(element.IntAttribute("distance", 0), 0, kMaxDistance);
    int32_t n = 0;
    // The index advances on accepted children alone, so other elements and an Npc without a type
    // take no slot, and entries past kTypes are dropped.
    for (const tinyxml2::XMLElement* p = element.FirstChildElement(); p && n < kTypes; p = p->NextSiblingElement())
    {
        const char* pType = strcasecmp(p->Name(), "Npc") == 0 ? p->Attribute("type") : nullptr;
        if (pType)
            m_anTypes[n++] = static_cast<int32_t>(HashName(pType, static_cast<int32_t>(std::strlen(pType))));
    }
}

// Draws in one pass without counting the candidates first: the k-th candidate replaces the current
// pick with a chance of 1 in k, which leaves all candidates equally likely.
int32_t CSpawnEffect::PickEntityType() const
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    int32_t nPick = 0;
    int32_t k = 0;
    for (int32_t nType : m_anTypes)
    {
        if (nType == 0)
            continue;
        ++k;
        // With three types the first is taken at once (k = 1), the second replaces it half the
        // time and the third a third of the time, so each ends at 1/3.
        if (RandomNext() % k == k - 1)
            nPick = nType;
    }
    if (k > 0)
    {
        // A listed type the table does not know gives kNoDescriptionType; it does not fall back to
        // the random descriptions below.
        const int32_t nIndex = pTable ? pTable->FindNpcDescriptionIndex(nPick) : -1;
        return nIndex >= 0 ? kEntityTypeNpcFirst + nIndex : kNoDescriptionType;
    }
    // No listed type: one of the descriptions marked for random spawns, picked the same way.
    int32_t nIndex = -1;
    k = 0;
    // A null table skips the loop, leaving the index at -1.
    for (int32_t i = 0; pTable && i < pTable->GetDescriptionCount(); ++i)
    {
        if (!pTable->GetDescription(i)->bRandomSpawn)
            continue;
        ++k;
        if (RandomNext() % k == k - 1)
            nIndex = i;
    }
    return nIndex >= 0 ? kEntityTypeNpcFirst + nIndex : kNoDescriptionType;
}

void CSpawnEffect::Apply(const SPollVoterRecord* pRecords, int32_t nCount)
{
    DebugPrintf("CSpawnEffect:: New Spawn!\n");
    LogPrintf("CSpawnEffect:: New Spawn!\n");
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        // The voter is drawn anew for each spawn, so one name can appear on several of them.
        const char* pName = pRecords && nCount > 0 ? pRecords[RandomRange(0, nCount)].sName : nullptr;
        SpawnOne(PickEntityType(), pName);
    }
}

void CSpawnEffect::SpawnOne(int32_t nEntityType, const char* pName) const
{
    CEntityPool* pPool = CEntityPool::Get();
    CGameEntity* pEntity = pPool ? pPool->TakeEntity(nEntityType) : nullptr;
    if (!pEntity)
    {
        LogPrintf("CSpawnEffect:: Couldn't spawn: %d\n", nEntityType);
        return;
    }
    LogPrintf("CSpawnEffect:: spawn: %d\n", nEntityType);
    CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
    float aAt[3] = {0.0f, 0.0f, 0.0f};
    float aFacing[3] = {1.0f, 0.0f, 0.0f};
    if (pPlayer)
    {
        pPlayer->GetPosition(aAt);
        pPlayer->GetDirection(aFacing);
        // Searches outwards from the wanted distance and stops at the first ring that yields a
        // point. If none does, the player's own position stays in aAt; without a player it is the
        // origin.
        for (int32_t r = m_nDistance; r < m_nDistance + kRings; ++r)
        {
            float aPoint[3];
            if (PickRandomNavPoint(aPoint, pPlayer->GetNetworkId(), r))
            {
                std::copy(aPoint, aPoint + 3, aAt);
                LogPrintf("CSpawnEffect:: ring %d: %.0f %.0f %.0f\n", r, double(aAt[0]), double(aAt[1]),
                          double(aAt[2]));
                break;
            }
        }
    }
    // The height is raised before the drop so that the ground search starts above the chosen
    // point.
    aAt[1] += kGroundProbe;
    DropToGround(aAt);
    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity))
    {
        pCharacter->SetPosition(aAt, true);
        pCharacter->SetDirection(aFacing);
    }
    int32_t nTeam = kPollTeam;
    pEntity->SendGameplayMessage(e_MsgGroupIdSet, &nTeam, 4);
    if (pName && *pName)
    {
        // The zeroed buffer and the 63-character copy keep the name terminated: a 70-character
        // name loses its last 7. The whole 64 bytes are sent.
        char sName[64] = {};
        std::strncpy(sName, pName, sizeof(sName) - 1);
        pEntity->SendDrawMessage(CNpcComponent_Special::kMessageName, sName, sizeof(sName));
    }
    if (m_bAggro && pPlayer)
    {
        // Message layout: target id at byte 0, float amount at 4, a flag byte of 1 at 8, and the
        // last three bytes zero.
        uint8_t aAggro[12] = {};
        const int32_t nTarget = pPlayer->GetNetworkId();
        const float fAmount = CFileVar::GetValue(kAggroTuning);
        std::memcpy(aAggro, &nTarget, 4);
        std::memcpy(aAggro + 4, &fAmount, 4);
        aAggro[8] = 1;
        pEntity->SendGameplayMessage(kMessageAggro, aAggro, 12);
    }
}

// [SECTION] potions

CPotionEffect::CPotionEffect(const tinyxml2::XMLElement& element)
{
    m_bAffectAll = ReadBool(element, "affectAll") ? 1 : 0;
    int32_t n = 0;
    for (const tinyxml2::XMLElement* p = element.FirstChildElement(); p && n < kPotions; p = p->NextSiblingElement())
    {
        const char* pId = strcasecmp(p->Name(), "Potion") == 0 ? p->Attribute("id") : nullptr;
        if (pId)
            m_anPotions[n++] = static_cast<int32_t>(HashStringId(pId));
    }
}

void CPotionEffect::Apply(const SPollVoterRecord*, int32_t)
{
    DebugPrintf("CPotionEffect:: New Potion!\n");
    LogPrintf("CPotionEffect:: New Potion!\n");
    CGameSession* pSession = CGameSession::Get();
    // Without affectAll, or without a session, a single player is served.
    const int32_t nPlayers = m_bAffectAll && pSession ? pSession->GetLocalPlayerCount() : 1;
    for (int32_t nPotion : m_anPotions)
    {
        if (nPotion == 0)
            continue;
        // The count restarts for each potion, so two potions with affectAll and two local players
        // send four events.
        int32_t nDone = 0;
        CGameSession::ForEachPlayer([&](CPersonnage& player) {
            // Returning skips just this player; the walk over the others goes on.
            if (nDone >= nPlayers || !player.IsSimulatedHere())
                return;
            ++nDone;
            PersoRecords::SItemEffect record;
            record.nItemId = nPotion;
            const NetworkRecord::COutgoing out(record);
            LogPrintf("CPotionEffect:: player %d uses item %d\n", player.GetNetworkId(), nPotion);
            CGameEntity::SendNetworkEvent(player.GetNetworkId(), PersoRecords::SItemEffect::kId, out.List(), true, false);
        });
    }
}

// [SECTION] reader

IEffect* ReadGamePollEffect(const tinyxml2::XMLElement& element)
{
    // The effect is allocated here and not kept, so the caller receives the sole pointer; an
    // unknown element gives null.
    if (strcasecmp(element.Name(), "Spawn") == 0)
        return new CSpawnEffect(element);
    if (strcasecmp(element.Name(), "Use") == 0)
        return new CPotionEffect(element);
    return nullptr;
}

void InstallPollEffects()
{
    SetPollEffectReader(&ReadGamePollEffect);
}
