// Where players appear around the camp or an NPC: the spawn-position hooks over the raid information, the
// camp's listed buildings and the level's NPC entities (a quest's giver is the first active entity of its
// NPC description's type).
#include "app/level/SpawnAnchorHooks.h"

#include "game/entities/entity/EntityTypes.h"
#include "game/levels/level/GameLevel.h"

#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/levels/level/RaidInfo.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/character/SpawnPosition.h"

namespace
{
int32_t GetCampQuestId()
{
    return CRaidInfo::GetCampQuestId();
}

constexpr int32_t kMaxSpawnBuildings = 4096;

// The camp's spawn: the first listed workshop (type 2010) whose building definition may be spawned at.
bool FindCampSpawnBuilding(SVec3* pOut)
{
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pLoader || !pData)
        return false;
    static CGameEntity* s_apBuildings[kMaxSpawnBuildings]; // main thread
    const int32_t nBuildings = pLoader->GetBuildings(s_apBuildings, kMaxSpawnBuildings);
    for (int32_t i = 0; i < nBuildings; ++i)
    {
        if (s_apBuildings[i]->GetEntityType() != kEntityTypeCampBuilding)
            continue;
        const SBuildingInfo info = static_cast<CGameEntity_Building*>(s_apBuildings[i])->GetInfo(true);
        const auto nId = static_cast<uint32_t>(info.nBuildingId);
        const SBuildingRecord* pRecord = pData->GetBuilding(pData->FindObjectIndexById(nId));
        if (pRecord && pRecord->nId == nId && pRecord->bCanBeUsedToSpawn)
        {
            if (pOut)
                *pOut = SVec3(info.aPosition[0], info.aPosition[1], info.aPosition[2]);
            return true;
        }
    }
    return false;
}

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
    CGameEntity* pGiver = nDescription >= 0 ? pManager->FindByType(kEntityTypeNpcFirst + nDescription) : nullptr;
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
    queries.pfnGetCampQuestId = GetCampQuestId;
    queries.pfnFindCampSpawnBuilding = FindCampSpawnBuilding;
    queries.pfnFindNpcAnchor = FindNpcAnchor;
    queries.pfnFindFreeSpawnPosition = FindFreeSpawnPosition;
    return queries;
}
