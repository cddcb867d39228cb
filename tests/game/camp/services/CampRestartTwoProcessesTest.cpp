// The camp's buildings across a restart: this test takes a workshop from the level's building pool, places
// it as the placement does (its id, then its info: place, turn, level), wears it down to 60 % of its life,
// puts planks in its storage (the building's shared inventory, the camp's chests), saves the camp's
// buildings to a file and starts its own test binary again; that process, on its own fresh pools, loads
// the file and finds the workshop with its type, place, level and health and the planks in its storage
// (its exit code carries the result).
#include "game/camp/services/CampBuildings.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr const char* kRestartSaveFlag = "--camp-restart-save=";
constexpr float kWorkshopPlace[3] = {1250.0f, 12.5f, -730.0f};
constexpr float kWorkshopTurn = 1.25f;
constexpr int16_t kWorkshopLevel = 2;
constexpr float kWornFraction = 0.6f;
constexpr uint32_t kPlanks = 5;

// The save file this process was started for, empty when it was not.
std::string RestartSaveArgument()
{
    const size_t nFlag = std::strlen(kRestartSaveFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kRestartSaveFlag) == 0)
            return arg.substr(nFlag);
    return {};
}

// The fixture's world with the camp's building pools made by the session, as a camp level makes them.
class CampRestartTwoProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bHadLoader = CBuildingLoader::Get() != nullptr;
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), datatest::FixtureWorld()));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        InstallCampBuildingsInSession();
        CGameSession::Create()->CreateEntityPools(false);
        ASSERT_NE(CEntityPool::Get(), nullptr);
    }
    void TearDown() override
    {
        CGameSession::Destroy();
        UninstallCampBuildingsFromSession();
        if (!m_bHadLoader)
            CBuildingLoader::Destroy();
        m_pData.reset();
        CDataChecksum::Reset();
    }
    template <class T> static T* Component(CGameEntity* pEntity, int32_t nKind)
    {
        const int32_t n = pEntity->FindComponentIndex(nKind);
        return n >= 0 ? dynamic_cast<T*>(pEntity->GetComponent(n)) : nullptr;
    }
    static float Life(CGameEntity* pBuilding, int32_t nMessage)
    {
        uint8_t aValue[8] = {};
        pBuilding->SendGameplayMessage(nMessage, aValue, 8);
        float f = 0.0f;
        std::memcpy(&f, aValue, 4);
        return f;
    }
    static SBuildingInfo Info(CGameEntity* pBuilding)
    {
        SBuildingInfo info;
        pBuilding->SendGameplayMessage(e_MsgBuildingInfo, &info, sizeof(info));
        return info;
    }
    uint32_t Planks(CGameEntity* pBuilding) const
    {
        auto* pInventory = Component<CGameComponent_Inventory>(pBuilding, e_ComponentKind_Inventory);
        if (!pInventory)
            return 0;
        int32_t anHandles[4];
        const SInventory& inventory = pInventory->GetInventory();
        const int32_t n = inventory.GetItems(m_pData->FindObjectIndexByName("ID_PLANK"), anHandles, 4);
        uint32_t nTotal = 0;
        for (int32_t k = 0; k < n; ++k)
            nTotal += inventory.GetItem(anHandles[k])->GetCount();
        return nTotal;
    }

    datatest::CTempFolder m_folder{"camprestart"};
    std::unique_ptr<CGameDataXML> m_pData;
    bool m_bHadLoader = false;
};

TEST_F(CampRestartTwoProcesses, AnotherProcessFindsThePlacedWorkshopAndThePlanksInItsStorage)
{
    CGameEntity* pWorkshop = CEntityPool::Get()->TakeEntity(kEntityTypeCampBuilding);
    ASSERT_NE(pWorkshop, nullptr);
    // The placement: the building's id, then its info.
    int32_t nId = int32_t(HashStringId("ID_WORKSHOP"));
    pWorkshop->SendGameplayMessage(e_MsgBuildingSetId, &nId, sizeof(nId));
    SBuildingInfo info;
    info.nBuildingId = nId;
    std::memcpy(info.aPosition, kWorkshopPlace, sizeof(info.aPosition));
    info.fRotation = kWorkshopTurn;
    info.nLevel = kWorkshopLevel;
    pWorkshop->SendGameplayMessage(e_MsgBuildingSetInfo, &info, sizeof(info));
    const float fMaximum = Life(pWorkshop, e_MsgLifeGetMaximum);
    ASSERT_GT(fMaximum, 0.0f);
    uint8_t aWorn[8] = {};
    const float fWorn = fMaximum * kWornFraction;
    std::memcpy(aWorn, &fWorn, 4);
    pWorkshop->SendGameplayMessage(e_MsgLifeSet, aWorn, 8);
    ASSERT_FLOAT_EQ(Life(pWorkshop, e_MsgLifeGet), fWorn);
    auto* pStorage = Component<CGameComponent_Inventory>(pWorkshop, e_ComponentKind_Inventory);
    ASSERT_NE(pStorage, nullptr);
    ASSERT_GE(pStorage->GetInventory().Add(MakeItemStack(m_pData->FindObjectIndexByName("ID_PLANK"), kPlanks), false), 0);
    pStorage->GetInventory().SetSynchronised(true); // as after its download: only then is it saved
    ASSERT_EQ(Planks(pWorkshop), kPlanks);
    ASSERT_TRUE(CBuildingLoader::Get()->IsValid());

    tinyxml2::XMLDocument document;
    ASSERT_EQ(CBuildingLoader::Get()->SaveBuildings(document), 1);
    const std::string sPath = m_folder.File("camp_restart.xml");
    ASSERT_EQ(document.SaveFile(sPath.c_str()), tinyxml2::XML_SUCCESS);

    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_camp";
    const std::string sSave = kRestartSaveFlag + sPath;
    const char* aArgs[] = {"--gtest_filter=CampRestartTwoProcesses.DISABLED_RestartedProcess",
                           "--gtest_also_run_disabled_tests", sSave.c_str()};
    EXPECT_EQ(RunProgramAndWait(sProgram.c_str(), aArgs, 3), 0) << "the restarted process's checks";
}

// The restarted side, run only by the test above in a process of its own.
TEST_F(CampRestartTwoProcesses, DISABLED_RestartedProcess)
{
    const std::string sPath = RestartSaveArgument();
    if (sPath.empty())
        GTEST_SKIP() << "started by the two-process test only";
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(sPath.c_str()), tinyxml2::XML_SUCCESS);
    CGameEntity* apListed[4] = {};
    ASSERT_EQ(CBuildingLoader::GetOrCreate()->GetBuildings(apListed, 4), 0) << "nothing stands yet";
    ASSERT_EQ(CBuildingLoader::Get()->LoadBuildings(document), 1);
    ASSERT_EQ(CBuildingLoader::Get()->GetBuildings(apListed, 4), 1);
    CGameEntity* pWorkshop = apListed[0];
    EXPECT_EQ(pWorkshop->GetEntityType(), kEntityTypeCampBuilding);
    const SBuildingInfo info = Info(pWorkshop);
    EXPECT_EQ(info.nBuildingId, int32_t(HashStringId("ID_WORKSHOP")));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(info.aPosition[i], kWorkshopPlace[i], 0.01f) << i;
    EXPECT_NEAR(info.fRotation, kWorkshopTurn, 0.001f);
    EXPECT_EQ(info.nLevel, kWorkshopLevel);
    const float fMaximum = Life(pWorkshop, e_MsgLifeGetMaximum);
    ASSERT_GT(fMaximum, 0.0f);
    EXPECT_NEAR(Life(pWorkshop, e_MsgLifeGet) / fMaximum, kWornFraction, 0.01f);
    EXPECT_EQ(Planks(pWorkshop), kPlanks);
}
} // namespace
