// The item and building instances made at start-up: kept across level closes, copies sharing their
// source's mesh, a missing mesh still giving its instance and reported once for the run.
#include "game/levels/items/ItemMeshLoader.h"

#include "engine/scene/anim/AnimTestData.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// No test here writes a mesh into the run folder, so the loads fail on purpose and show what an
// instance looks like without its mesh.
class ItemMeshLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AnimTest::InitEngine());
        // The failure report is kept for the whole run. Without this reset, a failure in an
        // earlier test would use it up and the count below would be 0 instead of 1.
        CMorvaInstanceTable::ResetMeshFailureReport();
        ClearDataFolders();
        AddDataFolder((m_folder.Path().string() + "/").c_str());
    }
    void TearDown() override
    {
        CMorvaInstanceTable::Destroy();
        ClearDataFolders();
        CMorvaInstanceTable::ResetMeshFailureReport();
        AnimTest::RestoreEngine();
    }
    testsupport::CTempRunFolder m_folder;
};

int CountContaining(const std::vector<std::string>& lines, const char* pText)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& s) { return s.find(pText) != s.npos; }));
}

TEST_F(ItemMeshLoaderTest, InstancesOutliveTheLevelsTableAndAMissingMeshIsReportedOncePerRun)
{
    // Made before the first load, because the one message box comes from that load.
    testsupport::CRecorder recorder;
    CItemMeshLoader loader;
    CMorvaInstanceTable::Create().Init(); // a level's table, made after the start-up pass
    CMorvaInstance* pItem = loader.LoadInstance("Objects/missing.p3m");
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->m_nMesh, -1) << "no mesh, still an instance";
    EXPECT_EQ(uint32_t(pItem->m_nId), kInvalidInstanceHandle);
    EXPECT_EQ(pItem->m_nSector, -1);
    EXPECT_FALSE(CMorvaInstanceTable::GetTable()->IsCreated(pItem)) << "not the level's to free";

    CMorvaInstance* pSame = loader.LoadInstance("Objects/missing.p3m");
    EXPECT_NE(pSame, pItem) << "one instance per load";
    // A third failed load, with another file name and through the table instead of the loader. The
    // count of 1 shows that both share one report.
    CMorvaInstanceTable::GetTable()->LoadInstance("Objects/other.p3m", 0, 0, nullptr, nullptr);
    EXPECT_EQ(CountContaining(recorder.Boxes(), "Impossible de charger"), 1) << "the run's first failure only";

    CMorvaInstanceTable::Destroy(); // the level closes
    EXPECT_EQ(pItem->m_nMesh, -1);
    EXPECT_EQ(loader.FindNode(pItem, "SK_Fire"), -1);
    // The two loads through the loader. The instance the table loaded is not counted, and closing
    // the level took none away.
    EXPECT_EQ(loader.GetInstanceCount(), 2);
}

TEST_F(ItemMeshLoaderTest, CopiesAreNewInstancesOfTheSourcesMesh)
{
    CItemMeshLoader loader;
    CMorvaInstance* pSource = loader.LoadInstance("Objects/missing.p3m");
    ASSERT_NE(pSource, nullptr);
    // An invented mesh number, so that the copy's 7 can only have come from the source.
    pSource->m_nMesh = 7; // as if loaded
    CMorvaInstance* pCopy = loader.CopyInstance(pSource);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_NE(pCopy, pSource);
    EXPECT_EQ(pCopy->m_nMesh, 7);
    EXPECT_EQ(uint32_t(pCopy->m_nId), kInvalidInstanceHandle);
    EXPECT_EQ(loader.CopyInstance(nullptr), nullptr);
    EXPECT_EQ(loader.LoadInstance(nullptr), nullptr);
    // Takes the invented number off the source again before the loader goes out of scope.
    pSource->m_nMesh = -1;
}
} // namespace
