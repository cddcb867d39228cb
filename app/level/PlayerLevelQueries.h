#pragma once
// What the running level tells the players about where they may stand: its wrong places (the volumes a
// player is taken out of) and the nearest fixed node of its pathfinding graph. Installed on the player
// class by the main game object for as long as it lives; both answers read the level in play, so a level
// change needs nothing. Main thread.
#include "game/player/character/Personnage.h"

class CPlayerLevelQueries : public IPersoLevelQueries
{
public:
    bool IsInKillVolume(const SVec3& vPoint) const override;
    bool FindNearestPathNode(const SVec3& vPoint, float fMaxRise, SVec3* pOut) const override;
};

void InstallPlayerLevelQueries();
void UninstallPlayerLevelQueries();
