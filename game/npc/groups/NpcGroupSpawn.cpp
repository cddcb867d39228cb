/*
 * Turns the generator's placements into group entities and, on a separate path, drops the NPCs of
 * a group at one point. CreateGroup gets one placement at a time, takes a group entity from the
 * pool and writes the members and the wandering into its component, counting what it made.
 * SpawnGroupAt shares only the description table and the pool with that path and takes the NPC
 * entities themselves at once. The session hooks empty the generator's placement table, which
 * otherwise keeps its groups from one request to the next.
 */
#include "game/npc/groups/NpcGroupSpawn.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/RaidLoader.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/groups/NpcGroup.h"
#include "game/npc/character/GroupId.h"

#include <algorithm>

namespace
{
void ClearGroupPositions()
{
    CNpcGroupGenerator::Get().ClearGroupPositions();
}
void StartGroupPositions()
{
    CNpcGroupGenerator::Get().ClearGroupPositions();
}
} // namespace

void CNpcGroupSpawner::InstallInSession()
{
    CGameEntity_Group::InstallInSession();
    // Both hooks empty the same table: positions left from an earlier session would make the
    // generator drop spawn points near groups that no longer exist.
    CGameSession::AddServiceHooks(&StartGroupPositions, &ClearGroupPositions);
}

void CNpcGroupSpawner::CreateGroup(const SNpcGroupPlacement& placement, const SRaidNpcGroup& request)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcGroup* pGroup = pTable ? pTable->GetGroup(placement.nGroupIndex) : nullptr;
    const char* pName = pGroup ? pGroup->sName.c_str() : "?";
    CEntityPool* pPool = CEntityPool::Get();
    CGameEntity* pEntity = pPool ? pPool->TakeEntity(kEntityTypeNpcGroup) : nullptr;
    CGameComponent_NpcGroup* pComponent = CGameComponent_NpcGroup::Of(pEntity);
    if (!pComponent)
    {
        LogPrintf("NPC group %s: no free group entity, the group is left out\n", pName);
        return;
    }
    CGameComponent_NpcGroup::CGameplayClass& group = *pComponent->Gameplay();
    // The clipped count goes to Initialise, the loop and the total alike, so the group never
    // announces more members than it is given.
    const int32_t nMembers = std::min(int32_t(placement.members.size()), CGameComponent_NpcGroup::kMaxMembers);
    if (nMembers < int32_t(placement.members.size()))
        LogPrintf("NPC group %s: %d members, the first %d are kept\n", pName, int32_t(placement.members.size()),
                  nMembers);
    group.Initialise(placement.vPosition, nMembers, placement.nGroupIndex);
    for (int32_t i = 0; i < nMembers; ++i)
        group.AddMember(placement.members[size_t(i)].nEntityType, placement.members[size_t(i)].nCampLevelAppear,
                        request.fRepopWait);
    group.SetUpWandering(request, placement.pReach);
    m_nMembers += nMembers;
    ++m_nGroups;
    LogPrintf("NPC group %s placed at %.0f %.0f %.0f (sector %d %d) as group %d with %d members, %d interest points\n",
              pName, double(placement.vPosition.x), double(placement.vPosition.y), double(placement.vPosition.z),
              placement.nColumn, placement.nRow, pEntity->GetNetworkId(), nMembers,
              group.GetWander().GetInterestPointCount());
}

int32_t SpawnGroupAt(const float* pPoint3, int32_t nGroupId)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcGroup* pGroup = pTable ? pTable->GetGroup(pTable->FindGroupIndex(nGroupId)) : nullptr;
    if (!pGroup)
    {
        LogPrintf("SpawnGroupAt: no NPC group %d, nothing spawned\n", nGroupId);
        return 0;
    }
    CEntityPool* pPool = CEntityPool::Get();
    int32_t nPlaced = 0;
    for (const SNpcGroupEntry& entry : pGroup->entries)
    {
        // An entry above the profile level is passed over before its count is drawn.
        if (entry.nCampLevelAppear > GetGameLevels().m_nProfileLevel)
            continue;
        // The upper bound of the draw is exclusive, hence the + 1: NpcMin 2 and NpcMax 4 draw from
        // 2 to 4. When the maximum is not above the minimum, the minimum is taken without a draw.
        const int32_t nCount = entry.nMax > entry.nMin ? RandomRange(entry.nMin, entry.nMax + 1) : entry.nMin;
        for (int32_t i = 0; i < nCount; ++i)
        {
            CGameEntity* pEntity =
                pPool && entry.nDescriptionIndex >= 0 ? pPool->TakeEntity(kEntityTypeNpcFirst + entry.nDescriptionIndex) : nullptr;
            if (!pEntity)
            {
                LogPrintf("SpawnGroupAt: no free NPC of type %d for group %s\n", kEntityTypeNpcFirst + entry.nDescriptionIndex,
                          pGroup->sName.c_str());
                // Ends this entry only: a further request for the same type would find the pool
                // just as empty, while the next entry may be of another type.
                break;
            }
            int32_t nLoose = kLooseGroupId;
            pEntity->SendGameplayMessage(e_MsgGroupIdSet, &nLoose, 4);
            if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity))
                pCharacter->SetPosition(pPoint3, true);
            ++nPlaced;
        }
    }
    LogPrintf("SpawnGroupAt: group %s, %d NPCs at %.0f %.0f %.0f\n", pGroup->sName.c_str(), nPlaced, double(pPoint3[0]),
              double(pPoint3[1]), double(pPoint3[2]));
    return nPlaced;
}
