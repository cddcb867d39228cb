// The mesh a camp building shows, through the camp's presentation services in a level world: while shown,
// a segment query across the building's spot meets it and leads to the building's entity (a walker looking
// for what stands in its way finds it); once hidden or released, the same query passes.
#include "game/entities/buildings/BuildingMeshes.h"

#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/camp/services/CampManager.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/DataFolders.h"
#include "tests/game/player/FlatLevelWorld.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr const char* kBoxPath = "Objects/Buildings/Box/Box.cmh";
constexpr int32_t kBuildingId = 4321;

// A level of one wide floor at y = 0 with its instance table and moving-instance list, the camp's
// presentation services, and a building definition whose one mesh is the 100-unit collision box.
class BuildingMeshesTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        const std::filesystem::path box = m_dir / "Objects/Buildings/Box";
        std::filesystem::create_directories(box);
        for (const char* szExtension : {".p3m", ".cmh"})
            ASSERT_TRUE(MeshSamples::CollisionBox().Save((box / (std::string("Box") + szExtension)).string().c_str()));
        m_pRasterizer = std::make_unique<CRasterizer>(16);
        m_pRasterizer->m_nFrameCounter = 1000;
        m_pWorld = MakeFlatLevelWorld();
        CMorvaInstanceTable::Create().Init();
        InitMobileInstances(64, nullptr, 0);
        CCampManager::InstallInSession();
        SMeshPair pair;
        pair.display.sPath = kBoxPath;
        m_Definition.meshes = {pair};
    }
    void TearDown() override
    {
        m_pMeshes.reset();
        CCampManager::UninstallFromSession();
        FreeMobileInstances();
        CMorvaInstanceTable::Destroy();
        m_pWorld.reset();
        m_pRasterizer.reset();
        ClearDataFolders();
        AssetTablesTest::TearDown();
    }
    // The instance a segment 25 above the floor, across x from 200 to 800 at z = 500, meets first (null:
    // nothing of the world's instances).
    CKelvarInstance* Across()
    {
        ++m_pRasterizer->m_nFrameCounter;
        m_pMeshes->Draw(); // the frame's draw poses the shown mesh
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        m_pWorld->QuerySegment(SVec3(200.0f, 25.0f, 500.0f), SVec3(800.0f, 25.0f, 500.0f));
        return WorldQueryResult.m_nHitState == e_WorldHit_Instance ? m_pWorld->GetInstance(WorldQueryResult.m_nHitInstance)
                                                                   : nullptr;
    }

    std::unique_ptr<CRasterizer> m_pRasterizer;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    SBuildingRecord m_Definition;
    std::unique_ptr<CBuildingMeshes> m_pMeshes = std::make_unique<CBuildingMeshes>();
};

TEST_F(BuildingMeshesTest, AShownBuildingStandsInTheWorldsQueriesUntilItIsHiddenOrReleased)
{
    m_pMeshes->Load(m_Definition, kBuildingId);
    ASSERT_TRUE(m_pMeshes->IsLoaded(0, false));
    EXPECT_EQ(Across(), nullptr) << "loaded, hidden";

    const float aSpot[3] = {500.0f, 0.0f, 500.0f};
    ASSERT_TRUE(m_pMeshes->Show(0, false, aSpot, 0.0f, kBuildingId));
    CKelvarInstance* pHit = Across();
    ASSERT_NE(pHit, nullptr) << "the shown building stands in the way";
    EXPECT_EQ(pHit, m_pMeshes->GetShown());
    EXPECT_NEAR(WorldQueryResult.m_fHitDistance, 250.0f / 600.0f, 0.01f) << "at its near face";
    auto* pShown = dynamic_cast<CMorvaInstanceEntity*>(pHit);
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(pShown->GetEntityNetworkId(), kBuildingId);

    // Shown again elsewhere: met there, not twice listed.
    const float aAside[3] = {500.0f, 0.0f, 1500.0f};
    ASSERT_TRUE(m_pMeshes->Show(0, false, aAside, 0.0f, kBuildingId));
    EXPECT_EQ(Across(), nullptr) << "moved out of the way";
    ASSERT_TRUE(m_pMeshes->Show(0, false, aSpot, 0.0f, kBuildingId));
    EXPECT_EQ(Across(), m_pMeshes->GetShown());
    EXPECT_EQ(GetMobileInstanceCount(), 1);

    m_pMeshes->Hide();
    EXPECT_EQ(Across(), nullptr) << "hidden";
    EXPECT_EQ(GetMobileInstanceCount(), 0);

    ASSERT_TRUE(m_pMeshes->Show(0, false, aSpot, 0.0f, kBuildingId));
    m_pMeshes->Release();
    EXPECT_EQ(Across(), nullptr) << "released";
    EXPECT_EQ(GetMobileInstanceCount(), 0) << "nothing left behind for the queries";
}
} // namespace
