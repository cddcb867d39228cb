// Where players appear around the camp or an NPC: the spawn-position hooks over the raid information, the
// camp manager's buildings and the level's NPC entities.
#include "app/level/SpawnAnchorHooks.h"

#include "game/levels/GameLevel.h"

#include "game/camp/CampManager.h"
#include "game/levels/RaidInfo.h"
#include "game/npc/NpcEntityList.h"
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

bool FindNpcAnchor(int32_t nObjectId, SVec3* pOut)
{
    return CNpcEntityList::Get().FindAnchor(nObjectId, pOut);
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
