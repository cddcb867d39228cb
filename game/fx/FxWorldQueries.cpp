/*
 * Tells whether a place counts as underground by mapping it to a sector cell and comparing that
 * cell's heat value with a threshold.
 */
#include "game/fx/FxWorldQueries.h"

#include "game/entities/GameSession.h"
#include "game/levels/GameLevel.h"
#include "game/levels/HeatMaps.h"

bool IsUndergroundAt(const SVec3* pPosition)
{
    const CGameLevel* pLevel = g_pGameLevel;
    const CHeatMaps* pMaps = pLevel ? pLevel->GetMap() : nullptr;
    if (!pMaps)
        return false;
    SVec3 vPoint;
    if (pPosition)
        vPoint = *pPosition;
    else
    {
        const CGameSession* pSession = CGameSession::Get();
        const IGameSessionCamera* pCamera = pSession ? pSession->GetCamera() : nullptr;
        if (!pCamera)
            return false;
        pCamera->GetFocusPosition(&vPoint.x);
    }
    // Starting at -1 makes a cell that GetSector leaves unset fail the range check below.
    int8_t nColumn = -1, nRow = -1;
    pLevel->GetSector(vPoint, &nColumn, &nRow);
    if (nColumn < 0 || nRow < 0 || nColumn >= pMaps->GetSize() || nRow >= pMaps->GetSize())
        return false;
    // Strictly above: a value of 6 is not underground, 7 is.
    return pMaps->GetHeat(kUndergroundHeatMap, nColumn, nRow) > kUndergroundThreshold;
}
