#pragma once
// The building presentation's services for tests: every hook answered as a game without camp, quests,
// screens or level would (every building shows, nothing loads, nothing opens); a test overrides what it
// watches or provides.
#include <memory>

#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/buildings/BuildingPresentation.h"

class CTestBuildingPresentationServicesBase : public IBuildingPresentationServices
{
public:
    void AddUniqueBuilding(uint32_t) override {}
    void RemoveUniqueBuilding(uint32_t) override {}
    bool IsQuestStartedLocally(int32_t) const override { return true; }
    void OpenInteractionMenu(CGameEntity&, int32_t, bool, float, float) override {}
    bool IsInteractionMenuOpen() const override { return false; }
    bool FindBonePosition(CGameEntity&, uint32_t, float*) const override { return false; }
    int32_t TakeBoneNpc(uint32_t) override { return -1; }
    bool IsNpcAlive(int32_t) const override { return false; }
    void PlaceBoneNpc(int32_t, const float*) override {}
    CMorvaInstance* CreateMeshInstance() override { return new CMorvaInstance(); }
    bool LoadMeshInstance(CMorvaInstance&, const char*, const char*) override { return false; }
    void LinkMeshInstance(CMorvaInstance&, int32_t) override {}
    int32_t AddMeshObstacles(const CMorvaInstance*, const float*, uint32_t*, int32_t) override { return 0; }
    void RemoveObstacle(uint32_t) override {}
    std::unique_ptr<IBuildingLight> CreateLight() override { return nullptr; }
    std::unique_ptr<IBuildingPieces> CreatePieces() override { return nullptr; }
};
