#include "game/npc/groups/NpcGroupSpawn.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/RaidLoader.h"
#include "game/npc/description/NpcDescriptionTable.h"

#include <cmath>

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
    CGameSession::AddServiceHooks(&StartGroupPositions, &ClearGroupPositions);
}

void CNpcGroupSpawner::CreateGroup(const SNpcGroupPlacement& placement, const SRaidNpcGroup&)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcGroup* pGroup = pTable ? pTable->GetGroup(placement.nGroupIndex) : nullptr;
    const char* pName = pGroup ? pGroup->sName.c_str() : "?";
    LogPrintf("NPC group %s placed at %.0f %.0f %.0f (sector %d %d) with %d members\n", pName,
              double(placement.vPosition.x), double(placement.vPosition.y), double(placement.vPosition.z),
              placement.nColumn, placement.nRow, int32_t(placement.members.size()));
    CEntityPool* pPool = CEntityPool::Get();
    int32_t nGroupId = -1;
    int32_t nPlace = 0;
    for (const SNpcGroupPlacement::SMember& member : placement.members)
    {
        if (member.nEntityType < 0)
            continue;
        if (member.nCampLevelAppear > 0 && member.nCampLevelAppear > GetGameLevels().m_nProfileLevel)
            continue;
        CGameEntity* pEntity = pPool ? pPool->TakeEntity(member.nEntityType) : nullptr;
        if (!pEntity)
        {
            LogPrintf("NPC group %s: no free NPC of type %d, member left out\n", pName, member.nEntityType);
            continue;
        }
        const SVec3 vAt =
            nPlace == 0 ? placement.vPosition
                        : CRaidLoader::NpcRingPosition(placement.vPosition, (nPlace - 1) % CRaidLoader::kMaxRingPlaces + 1);
        ++nPlace;
        if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity))
        {
            const float aPosition[3] = {vAt.x, vAt.y, vAt.z};
            pCharacter->SetPosition(aPosition, true);
            const float fAngle = RandomFloat() * 6.2831853f;
            const float aDirection[3] = {std::sin(fAngle), 0.0f, std::cos(fAngle)};
            pCharacter->SetDirection(aDirection);
        }
        if (nGroupId < 0)
            nGroupId = pEntity->GetNetworkId();
        pEntity->SendGameplayMessage(kMessageGroupId, &nGroupId, 4);
        ++m_nMembers;
        LogPrintf("NPC group %s: member %d (type %d) at %.0f %.0f %.0f\n", pName, pEntity->GetNetworkId(),
                  member.nEntityType, double(vAt.x), double(vAt.y), double(vAt.z));
    }
    ++m_nGroups;
}
