/*
 * Asks an entity for its global level with a message answered in place, and asks for a level-up
 * with a network event addressed by id.
 */
#include "ui/camp/character/LevelUpRequests.h"

#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/entities/entity/GameEntity.h"

bool QueryGlobalLevel(CGameEntity& entity, int32_t* pLevel, int32_t* pProgress)
{
    CGameComponent_GlobalLevel::SLevelQuery query;
    query.nLevel = -1; // kept when nothing answers
    entity.SendDrawMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &query, int32_t(sizeof(query)));
    if (query.nLevel < 0)
        return false;
    *pLevel = query.nLevel;
    *pProgress = query.nProgression;
    return true;
}

bool SendLevelUpRequest(int32_t nTargetId, int32_t nRequester, int32_t nLevel, int32_t nProgress)
{
    CampRecords::SLevelUpRequest request;
    request.nRequester = nRequester;
    // Level and progression travel as one byte each, so values from 0 to 255 arrive unchanged; 256
    // would be sent as 0.
    request.nLevelSeen = uint8_t(nLevel);
    request.nProgressionSeen = uint8_t(nProgress);
    const NetworkRecord::COutgoing out(request);
    return CGameEntity::SendNetworkEvent(nTargetId, CampRecords::e_CampEvent_LevelUpRequest, out.List(), true, false);
}
