#include "app/level/PlayerLevelQueries.h"

#include "game/levels/navigation/PathfindingGraph.h"
#include "game/levels/objects/hazards/WrongPlace.h"

#include <cmath>

namespace
{
CPlayerLevelQueries s_PlayerLevelQueries; // main thread
} // namespace

bool CPlayerLevelQueries::IsInKillVolume(const SVec3& vPoint) const
{
    return CWrongPlace::IsInWrongPlace(vPoint);
}

bool CPlayerLevelQueries::FindNearestPathNode(const SVec3& vPoint, float fMaxRise, SVec3* pOut) const
{
    const SPathfindingGraph* pGraph = GetPathfindingGraph();
    const float aPoint[3] = {vPoint.x, vPoint.y, vPoint.z};
    // The graph's search keeps nodes within its own rise and answers 0 when none is; the node it names is
    // checked again so that an empty answer is not taken for node 0.
    const int32_t nNode = FindNearestNode(pGraph, aPoint, nullptr, false);
    if (!pGraph || nNode < 0 || nNode >= pGraph->nNodeCount || pGraph->nodes[size_t(nNode)].nKind != 0)
        return false;
    float aNode[3];
    GetNodePosition(pGraph, nNode, nullptr, aNode);
    if (!(std::fabs(aNode[1] - vPoint.y) <= fMaxRise))
        return false;
    if (pOut)
        *pOut = {aNode[0], aNode[1], aNode[2]};
    return true;
}

void InstallPlayerLevelQueries()
{
    CPersonnage::SetLevelQueries(&s_PlayerLevelQueries);
}

void UninstallPlayerLevelQueries()
{
    CPersonnage::SetLevelQueries(nullptr);
}
