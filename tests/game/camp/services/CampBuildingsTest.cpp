// The level's pools of camp buildings: five for each building definition with a collision mesh (its
// first mesh pair's path, which a missing one takes from the first display mesh) and an unlocked skill or
// a recipe, each a building entity with its components in order; none once the maker
// is uninstalled.
#include "game/camp/services/CampBuildings.h"

#include "game/camp/services/CampComponents.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
int32_t CountRegisteredOfType(int32_t nType)
{
    int32_t nCount = 0;
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity* pEntity = CGameEntity::GetRegistered(i); pEntity && pEntity->GetEntityType() == nType)
            ++nCount;
    return nCount;
}

TEST(CampBuildings, PoolsHoldFiveBuildingsPerWorkshopDefinition)
{
    const bool bHadLoader = CBuildingLoader::Get() != nullptr;
    struct SCase
    {
        const char* pName;
        bool bForgeMeshes;
        int32_t nExpected;
    };
    // The fixture's workshop and forge have a collision mesh and recipes; its wall defence has no recipe.
    const SCase cases[] = {{"workshop and forge", true, 10}, {"forge without meshes", false, 5}};
    datatest::CTempFolder folder{"campbuildings"};
    InstallCampBuildingsInSession();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        SWorldDescriptionData world = datatest::FixtureWorld();
        if (!c.bForgeMeshes)
        {
            world.workshops[1].sCollisionMesh.clear();
            world.workshops[1].meshes.clear();
        }
        const std::string path = folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        auto pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));

        EXPECT_EQ(CGameSession::GetPooledCount(kEntityTypeCampBuilding), c.nExpected);
        CGameSession::Create()->CreateEntityPools(false);
        EXPECT_EQ(CountRegisteredOfType(kEntityTypeCampBuilding), c.nExpected);
        EXPECT_EQ(CEntityPool::Get()->GetInactiveCount(), c.nExpected);
        CGameEntity* pEntity = CEntityPool::Get()->FindInactiveByType(kEntityTypeCampBuilding);
        ASSERT_NE(pEntity, nullptr);
        EXPECT_NE(dynamic_cast<CGameEntity_Building*>(pEntity), nullptr);
        const int32_t nBuilding = pEntity->FindComponentIndex(e_ComponentKind_Building);
        EXPECT_GT(nBuilding, 0);
        EXPECT_EQ(pEntity->FindComponentIndex(e_ComponentKind_Life), nBuilding + 1);
        EXPECT_EQ(pEntity->FindComponentIndex(e_ComponentKind_Skills), nBuilding + 2);
        EXPECT_EQ(pEntity->FindComponentIndex(e_ComponentKind_Inventory), nBuilding + 3);
        EXPECT_EQ(pEntity->FindComponentIndex(e_ComponentKind_Craft), nBuilding + 4);
        EXPECT_NE(dynamic_cast<CGameComponent_SaveBaseStatus*>(pEntity->GetComponent(nBuilding + 5)), nullptr);
        CGameSession::Destroy();
        pData.reset();
        CDataChecksum::Reset();
    }
    EXPECT_EQ(CGameSession::GetPooledCount(kEntityTypeCampBuilding), 0) << "no building definitions without data";

    UninstallCampBuildingsFromSession();
    CGameSession::Create()->CreateEntityPools(false);
    EXPECT_EQ(CountRegisteredOfType(kEntityTypeCampBuilding), 0);
    CGameSession::Destroy();
    if (!bHadLoader)
        CBuildingLoader::Destroy();
}

// A building in use stands in the camp's list of saved entities, which the entity layer reads as the
// camp's restored entities; its deactivation, or its destruction, takes it out.
TEST(CampBuildings, BuildingsInUseStandInTheCampSaveList)
{
    const bool bHadLoader = CBuildingLoader::Get() != nullptr;
    ICampEntities* pBefore = GetCampEntities();
    CCampManager::Create();
    CCampManager* pCamp = CCampManager::Get();
    ASSERT_EQ(GetCampEntities(), pCamp);
    {
        CGameEntity_Building first;
        CGameEntity_Building second;
        for (CGameEntity_Building* p : {&first, &second})
        {
            p->AddComponent(new CGameComponent_SaveBaseStatus);
            p->SetNetworkId(p == &first ? 40 : 41);
            p->Reset();
        }
        ASSERT_EQ(pCamp->GetRestoredCount(), 2);
        EXPECT_EQ(pCamp->GetRestoredId(0), 40);
        EXPECT_EQ(pCamp->GetRestoredId(1), 41);
        EXPECT_EQ(pCamp->GetRestoredId(2), -1);
        first.Deactivate();
        ASSERT_EQ(pCamp->GetRestoredCount(), 1);
        EXPECT_EQ(pCamp->GetRestoredId(0), 41);
    }
    EXPECT_EQ(pCamp->GetSavedEntityCount(), 0) << "a destroyed entity leaves no pointer behind";
    CCampManager::Destroy();
    EXPECT_EQ(GetCampEntities(), pBefore);
    if (!bHadLoader)
        CBuildingLoader::Destroy();
}
} // namespace
