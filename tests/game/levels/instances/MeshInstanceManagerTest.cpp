/*
 * Checks the cache that lets editor items with the same mesh path share one engine instance, and
 * the item's own loading, which gives each item a separate one. The fixture puts a fake mesh
 * source behind both, so a test can compare the cache's count with the instances the fake holds.
 * The cache and the source are global state, so the cache is emptied before and after each test,
 * and the source is installed before the first load.
 */
#include "game/levels/instances/MeshInstanceManager.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include "game/levels/items/LevelItems.h"
#include "../FakeItemMeshes.h"
#include "game/levels/LevelsTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using levelstest::CFakeMeshes;

class MeshInstanceManagerTest : public levelstest::CDataFolderTest
{
protected:
    MeshInstanceManagerTest() : CDataFolderTest("rookfield_meshcache_") {}
    void SetUp() override
    {
        CDataFolderTest::SetUp();
        ClearDataFolders();
        ASSERT_TRUE(AddDataFolder("data/"));
        SetItemMeshSource(&m_meshes);
        MeshInstanceManager::Clear();
    }
    void TearDown() override
    {
        // The source is a global pointer to m_meshes, which dies with the fixture, so both the
        // entries and the pointer have to go here.
        MeshInstanceManager::Clear();
        SetItemMeshSource(nullptr);
        CDataFolderTest::TearDown();
    }
    CFakeMeshes m_meshes;
};

TEST_F(MeshInstanceManagerTest, ItemsOfOneMeshShareAnInstanceUntilTheCacheIsFull)
{
    CEditorItem a, b;
    ASSERT_TRUE(MeshInstanceManager::Load(a, "Props/Crate.cmh", -1, 0));
    ASSERT_TRUE(MeshInstanceManager::Load(b, "Props/Crate.cmh", -1, 0));
    EXPECT_NE(a.m_pMeshInstance, nullptr);
    EXPECT_EQ(a.m_pMeshInstance, b.m_pMeshInstance) << "one engine instance for both";
    EXPECT_EQ(m_meshes.instances.size(), 1u) << "the second load creates nothing";
    EXPECT_EQ(MeshInstanceManager::GetCount(), 1);

    // A mesh that does not load: no entry, the item without mesh.
    CEditorItem c;
    EXPECT_FALSE(MeshInstanceManager::Load(c, "Props/missing.cmh", -1, 0));
    EXPECT_EQ(c.m_pMeshInstance, nullptr);
    EXPECT_TRUE(m_meshes.instances.size() == 1u) << "the failed instance is dropped";
    // A null path is refused like a missing mesh, by returning false.
    EXPECT_FALSE(MeshInstanceManager::Load(c, nullptr, -1, 0));

    // Fill the cache with distinct meshes; the next one is refused with the message, a cached one loads.
    for (int32_t i = 1; i < MeshInstanceManager::kCapacity; ++i)
        ASSERT_TRUE(MeshInstanceManager::Load(c, ("Props/Mesh" + std::to_string(i) + ".cmh").c_str(), -1, 0)) << i;
    // The crate already holds one entry and the failed loads hold none, so the loop's kCapacity -
    // 1 new paths fill the cache exactly.
    EXPECT_EQ(MeshInstanceManager::GetCount(), MeshInstanceManager::kCapacity);
    CEditorItem d;
    EXPECT_FALSE(MeshInstanceManager::Load(d, "Props/OneTooMany.cmh", -1, 0));
    EXPECT_EQ(d.m_pMeshInstance, nullptr);
    // A single box also shows that the missing mesh and the null path earlier raised no message of
    // this kind.
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "MeshInstanceManager : ms_Data -> not enough space");
    // A path already cached needs no new entry, so a full cache must still serve it.
    ASSERT_TRUE(MeshInstanceManager::Load(d, "Props/Crate.cmh", -1, 0));
    EXPECT_EQ(d.m_pMeshInstance, a.m_pMeshInstance);

    // The level close forgets the entries and deletes nothing.
    const size_t nInstances = m_meshes.instances.size();
    MeshInstanceManager::Clear();
    EXPECT_EQ(MeshInstanceManager::GetCount(), 0);
    EXPECT_EQ(m_meshes.instances.size(), nInstances);
}

// The cache hands out the instance table's instances: when the table goes (a level closed, a data tool done),
// the entries go with it, so a later load never gets an instance the table has deleted.
TEST_F(MeshInstanceManagerTest, TheInstanceTableGoingEmptiesTheCache)
{
    CMorvaInstanceTable::Create().Init();
    CEditorItem a;
    ASSERT_TRUE(MeshInstanceManager::Load(a, "Props/Crate.cmh", -1, 0));
    EXPECT_EQ(MeshInstanceManager::GetCount(), 1);
    CMorvaInstanceTable::Destroy();
    EXPECT_EQ(MeshInstanceManager::GetCount(), 0);
}

TEST_F(MeshInstanceManagerTest, OwnInstancesTakeTheAnimationBankBesideTheMesh)
{
    CEditorItem item;
    ASSERT_TRUE(item.LoadMesh("Town/Mill/Mill.cmh", -1, 3, true));
    // The cast holds only because the fake source made this instance.
    auto* pInstance = static_cast<CFakeMeshes::SInstance*>(item.m_pMeshInstance);
    ASSERT_EQ(pInstance->animations.size(), 1u);
    EXPECT_EQ(pInstance->animations[0], "Town/Mill/Mocap.big");
    CEditorItem other;
    ASSERT_TRUE(other.LoadMesh("Town/Mill/Mill.cmh", -1, 3, true));
    EXPECT_NE(other.m_pMeshInstance, item.m_pMeshInstance) << "an own instance each";

    // The bank name replaces everything from the separator on. A backslash wins over a later
    // slash, so "Town\Mill/Mill.cmh" is cut after "Town"; a path without a folder leaves just
    // "/Mocap.big".
    for (const auto& [pPath, pBank] : {std::pair{"Town\\Mill/Mill.cmh", "Town/Mocap.big"}, {"Mill.cmh", "/Mocap.big"},
                                       {"a/b.c", "a/Mocap.big"}})
    {
        char bank[512];
        MakeAnimationBankPath(bank, sizeof(bank), pPath);
        EXPECT_STREQ(bank, pBank) << pPath;
    }
    // The item still holds the mill's instance here; a failed load must clear it, not keep the old
    // mesh.
    EXPECT_FALSE(item.LoadMesh("Town/missing.cmh", -1, 0, false));
    EXPECT_EQ(item.m_pMeshInstance, nullptr);
}
} // namespace
