// Where players appear around the camp or an NPC: the spawn-position hooks over the raid information, the
// camp manager's buildings and the level's NPC entities (a quest's giver is the first active entity of its
// NPC description's type).
#include "app/level/SpawnAnchorHooks.h"

#include "game/levels/GameLevel.h"

#include "game/camp/CampManager.h"
#include "game/data/GameDataXML.h"
#include "game/data/QuestRecords.h"
#include "game/entities/GameEntity.h"
#include "game/entities/GameEntityManager.h"
#include "game/levels/RaidInfo.h"
#include "game/npc/NpcDescriptionTable.h"
#include "game/npc/SpawnPosition.h"

namespace
{
int32_t GetCurrentRaidId()
{
    return CRaidInfo::Get().GetCurrentRaidId();
}

bool FindCampSpawnBuilding(SVec3* pOut)
{
    CCampManager* pCamp = CCampManager::Get();
    return pCamp && pCamp->FindSpawnBuilding(CCampManager::kWaveEntityType, pOut);
}

constexpr int32_t kFirstNpcEntityType = 1000; // plus the NPC description's index

// The quest's giver: the first active entity of the giver's NPC description.
bool FindNpcAnchor(int32_t nQuestId, SVec3* pOut)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    if (!pData || !pTable || !pManager)
        return false;
    const SQuestRecord* pQuest = pData->GetQuestRecord(pData->FindObjectIndexById(static_cast<uint32_t>(nQuestId)));
    const int32_t nDescription = pQuest ? pTable->FindNpcDescriptionIndex(pQuest->nGiverNpcId) : -1;
    CGameEntity* pGiver = nDescription >= 0 ? pManager->FindByType(kFirstNpcEntityType + nDescription) : nullptr;
    if (!pGiver)
        return false;
    SEntityPosition at;
    pGiver->GetPosition(&at);
    if (pOut)
        *pOut = SVec3(at.x, at.y, at.z);
    return true;
}
} // namespace

SSpawnAnchorQueries GetGameSpawnAnchorQueries()
{
    SSpawnAnchorQueries queries;
    queries.pfnGetCurrentRaidId = GetCurrentRaidId;
    queries.pfnFindCampSpawnBuilding = FindCampSpawnBuilding;
    queries.pfnFindNpcAnchor = FindNpcAnchor;
    queries.pfnFindFreeSpawnPosition = FindFreeSpawnPosition;
    return queries;
}
