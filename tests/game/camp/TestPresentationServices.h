#pragma once
// The building presentation's services for tests: every hook answered as a game without camp, quests,
// screens or level would (every building shows, nothing loads, nothing opens); a test overrides what it
// watches or provides.
#include <memory>

#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/buildings/BuildingPresentation.h"

class CTestBuildingPresentationServicesBase : public CNoBuildingPresentationServices
{
};
