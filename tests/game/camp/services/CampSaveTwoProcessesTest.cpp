// The camp save read by another process: this test puts the camp at level 2 with a skill step, a crafting
// order and an item in the camp's inventory, and the level's weather in a wet storm, saves it to a file,
// and starts its own test binary again, whose camp loads the file and checks that it finds each of them
// (its exit code carries the result).
#include "tests/game/camp/CampFixture.h"

#include "game/camp/services/CampEntity.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/services/CampComponents.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/containers/Craft.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/camp/services/Skills.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/StringId.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/fx/weather/FxMeteo.h"
#include "online/account/LevelKinds.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "support/RunFolder.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* kSaveFlag = "--camp-save=";
const int32_t kRecipe = int32_t(HashStringId("RECIPE_FORGE"));

// The save file this process was started for, empty when it was not.
std::string SaveArgument()
{
    const size_t nFlag = std::strlen(kSaveFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, kSaveFlag) == 0)
            return arg.substr(nFlag);
    return {};
}

class CampSaveTwoProcesses : public camptest::CampLayerTest
{
protected:
    void SetUp() override
    {
        CampLayerTest::SetUp();
        m_Values.nKind = e_LevelKind_Camp; // the camp's inventory waits for its save
        m_Levels = GetGameLevels();
        CCampManager::Create();
        m_pCamp = CCampManager::Get()->GetCampEntity();
        ASSERT_NE(m_pCamp, nullptr);
        // The fixture's recipes are made at the workshop: the camp's station takes its id here.
        int32_t nStation = int32_t(HashStringId("ID_WORKSHOP"));
        m_pCamp->SendGameplayMessage(CGameEntity_CampManager::kMessageStationId, &nStation, 4);
        m_nItem = m_pData->FindObjectIndexByName("ID_SHELLS");
    }
    void TearDown() override
    {
        CCampManager::Destroy();
        CFX_Meteo::Destroy();
        GetGameLevels() = m_Levels;
        CampLayerTest::TearDown();
    }
    template <class T> T* Part(int32_t nIndex) const { return static_cast<T*>(m_pCamp->GetComponent(nIndex)); }
    SInventory& Inventory() const
    {
        return Part<CGameComponent_Inventory>(CGameEntity_CampManager::kIndexInventory)->GetInventory();
    }

    SGameLevels m_Levels;
    CGameEntity* m_pCamp = nullptr;
    int32_t m_nItem = -1;
};

TEST_F(CampSaveTwoProcesses, AnotherProcessLoadsTheSavedCampAndFindsEachPart)
{
    ASSERT_GE(m_nItem, 0);
    Part<CGameComponent_GlobalLevel>(CGameEntity_CampManager::kIndexGlobalLevel)->Gameplay()->Set(2, 1);
    ASSERT_TRUE(Part<CGameComponent_Skills>(CGameEntity_CampManager::kIndexSkills)->Gameplay()->SetEntry(0, {1, 0}));
    CampRecords::SCraftAdd add;
    add.nRecipeId = kRecipe;
    const std::vector<uint8_t> bytes = Bytes(add);
    m_pCamp->ProcessNetworkEvent(CampRecords::SCraftAdd::kId, bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(Part<CGameComponent_Craft>(CGameEntity_CampManager::kIndexCraft)->Gameplay()->GetQueue().nCount, 1);
    SItemStack stack;
    stack.Reset();
    stack.nDefinition = m_nItem;
    stack.nId = int32_t(m_pData->GetObjectRecord(m_nItem)->nId);
    stack.SetCount(7);
    ASSERT_GE(Inventory().Add(stack, true), 0);
    Inventory().SetSynchronised(true); // as after its download: a camp inventory is saved only then
    // The level's weather: a wet storm, some way into its rain.
    CFX_Meteo* pMeteo = CFX_Meteo::Create();
    pMeteo->SetInitialWeather(4, true);
    pMeteo->m_fStatusTime = 123.5f;
    pMeteo->m_fWaterLevel = 0.75f;

    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewElement("camp"));
    CCampManager::Get()->SaveXML(document);
    testsupport::CTempRunFolder folder;
    const std::string sPath = folder.File("camp_save.xml");
    ASSERT_EQ(document.SaveFile(sPath.c_str()), tinyxml2::XML_SUCCESS);

    char sFolder[4096];
    ASSERT_TRUE(PlatformGetExecutableFolder(sFolder, sizeof(sFolder)));
    const std::string sProgram = std::string(sFolder) + "test_camp";
    const std::string sSave = kSaveFlag + sPath;
    const char* aArgs[] = {"--gtest_filter=CampSaveTwoProcesses.DISABLED_LoadingProcess",
                           "--gtest_also_run_disabled_tests", sSave.c_str()};
    EXPECT_EQ(RunProgramAndWait(sProgram.c_str(), aArgs, 3), 0) << "the other process's checks";
}

// The loading side, run only by the test above in a process of its own.
TEST_F(CampSaveTwoProcesses, DISABLED_LoadingProcess)
{
    const std::string sPath = SaveArgument();
    if (sPath.empty())
        GTEST_SKIP() << "started by the two-process test only";
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(sPath.c_str()), tinyxml2::XML_SUCCESS);
    const CFX_Meteo* pMeteo = CFX_Meteo::Create(); // a new level's weather, in the sun
    ASSERT_EQ(pMeteo->m_eStatus, CFX_Meteo::e_Sun);
    CCampManager::Get()->LoadXML(document);
    EXPECT_EQ(pMeteo->m_eStatus, CFX_Meteo::e_Rain) << "the saved weather";
    EXPECT_EQ(pMeteo->m_nRainType, 1);
    EXPECT_EQ(pMeteo->m_fStatusTime, 123.5f);
    EXPECT_EQ(pMeteo->m_fWaterLevel, 0.75f);
    EXPECT_EQ(pMeteo->m_fRainLevel, 1.0f);
    EXPECT_TRUE(pMeteo->m_bSynchronised);
    const auto* pLevel = Part<CGameComponent_GlobalLevel>(CGameEntity_CampManager::kIndexGlobalLevel)->Gameplay();
    EXPECT_EQ(pLevel->GetLevel(), 2);
    EXPECT_EQ(pLevel->GetProgression(), 1);
    EXPECT_EQ(Part<CGameComponent_Skills>(CGameEntity_CampManager::kIndexSkills)->Gameplay()->GetEntry(0).nStep, 1);
    const auto& queue = Part<CGameComponent_Craft>(CGameEntity_CampManager::kIndexCraft)->Gameplay()->GetQueue();
    ASSERT_EQ(queue.nCount, 1);
    EXPECT_EQ(queue.aOrders[0].nRecipeId, kRecipe);
    int32_t nHandle = -1;
    ASSERT_EQ(Inventory().GetItems(m_nItem, &nHandle, 1), 1);
    EXPECT_EQ(Inventory().GetItem(nHandle)->GetCount(), 7u);
}
} // namespace
