/*
 * Hands the session shell a level-map marker for each locally simulated player who stands near
 * enough to a point, and counts them. It keeps no record of what it placed, so a repeated call
 * hands the markers over again.
 */
#include "game/camp/services/CampObjectiveMarker.h"

#include <cstring>

#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/SessionPlayers.h"

namespace CampObjectiveMarker
{

int32_t Place(const CGameEntity* pEntity, const float afPosition[3], int32_t nObjective, bool bOnce)
{
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    if (!pPlayers)
        return 0;
    int32_t nPlaced = 0;
    for (int32_t i = 0; i < pPlayers->GetPlayerCount(); ++i)
    {
        CGameEntity* pPlayer = pPlayers->GetPlayer(i);
        if (!pPlayer || !pPlayer->IsSimulatedHere())
            continue;
        SEntityPosition at;
        pPlayer->GetPosition(&at);
        const float dx = at.x - afPosition[0];
        const float dy = at.y - afPosition[1];
        const float dz = at.z - afPosition[2];
        // Squares are compared, so the limit is 750 * 750 = 562500; a player exactly 750 away gets
        // no marker.
        if (dx * dx + dy * dy + dz * dz >= kDistance * kDistance)
            continue;
        SLevelMapMarker marker;
        marker.nEntity = pEntity->GetNetworkId();
        std::memcpy(marker.afPosition, afPosition, sizeof(marker.afPosition));
        marker.nKind = kKind;
        marker.nObjective = nObjective;
        marker.fScale = kScale;
        CGameSession::GetShell().AddLevelMapMarker(marker);
        ++nPlaced;
        // The walk ends at the first player near enough, not at the first in the list, so the
        // result is then 0 or 1.
        if (bOnce)
            break;
    }
    return nPlaced;
}

} // namespace CampObjectiveMarker
