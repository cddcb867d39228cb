#pragma once
// Where players appear around the camp or an NPC: the level object's spawn-position questions answered
// by the raid information, the camp manager's buildings, the level's NPC entities and the NPCs'
// free-position search. The level load installs them on each new level object.
#include "game/levels/level/GameLevel.h"

SSpawnAnchorQueries GetGameSpawnAnchorQueries();
