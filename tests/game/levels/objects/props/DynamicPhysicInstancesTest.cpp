// Pools of physics-driven engine instances: taken and released without allocation, parked far outside the
// level, and bounded to 50 types.
#include "game/levels/objects/props/DynamicPhysicInstances.h"

#include "game/levels/LevelsTestSupport.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/objects/PhysicsTestBodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class DynamicPhysicInstancesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler is installed before the table is created, so that reports from there on end
        // up in m_boxes.
        SetMessageBoxHandler(&m_boxes);
        CMorvaInstanceTable::Create();
    }
    void TearDown() override
    {
        // The handler is removed last, so a report made while the table goes down still has
        // somewhere to go. The mesh failure report is reset to give the next test a fresh start.
        CMorvaInstanceTable::Destroy();
        CMorvaInstanceTable::ResetMeshFailureReport();
        SetMessageBoxHandler(nullptr);
    }
    bool Reported(const std::string& text) const
    {
        for (const std::string& s : m_boxes.texts)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }
    levelstest::CBoxes m_boxes;
};

TEST_F(DynamicPhysicInstancesTest, TakeAndReleaseCycleThroughTheSlots)
{
    // Constructing the pools makes them the ones that Get returns; destroying them clears it
    // again.
    CDynamicPhysicInstances pools;
    ASSERT_EQ(CDynamicPhysicInstances::Get(), &pools);
    // A mesh without physic bodies is reported, but the type is still added and its two instances
    // can be taken.
    ASSERT_TRUE(pools.AddType(7, "/Objects/Grenade.cmh", 2));
    EXPECT_TRUE(Reported("Missing physic bodies in /Objects/Grenade.cmh"));
    EXPECT_TRUE(pools.AddType(8, "/Objects/Nothing.cmh", 0));
    EXPECT_EQ(pools.GetTypeCount(), 2);
    EXPECT_EQ(pools.GetInstanceCount(8), 0);

    CMorvaInstancePhysicDynamic* a = pools.Take(7);
    CMorvaInstancePhysicDynamic* b = pools.Take(7);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(pools.Take(7), nullptr) << "both taken";
    EXPECT_EQ(pools.Take(8), nullptr) << "a type without instances";
    EXPECT_EQ(pools.Take(9), nullptr) << "an unknown type";
    // The instances are the table's, which destroys them with the level.
    EXPECT_TRUE(CMorvaInstanceTable::GetTable()->IsCreated(a));

    CMorvaInstancePhysicDynamic::Release(a);
    EXPECT_EQ(pools.Take(7), a);
    // b is released before a, yet a comes back next: Take looks for the lowest free slot, not the
    // one that has been free the longest.
    CMorvaInstancePhysicDynamic::Release(b);
    CMorvaInstancePhysicDynamic::Release(a);
    EXPECT_EQ(pools.Take(7), a) << "the first free slot";
}

TEST_F(DynamicPhysicInstancesTest, ReleaseParksTheBodiesOutsideTheLevel)
{
    CDynamicPhysicInstances pools;
    ASSERT_TRUE(pools.AddType(1, "/Objects/Grenade.cmh", 1));
    CMorvaInstancePhysicDynamic* p = pools.Take(1);
    ASSERT_NE(p, nullptr);
    levelstest::CMemoryBodies bodies(2);
    // Index -1 addresses the whole set. Both flags are switched on first, so that finding them off
    // later proves that Release did it.
    bodies.SetFlag(-1, MorvaEngine::CPhysicsMeshData::e_FlagDynamic, true);
    bodies.SetFlag(-1, MorvaEngine::CPhysicsMeshData::e_FlagCollides, true);
    p->SetBodySet(&bodies, nullptr);
    CMorvaInstancePhysicDynamic::Release(p);
    EXPECT_FALSE(bodies.GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagDynamic));
    EXPECT_FALSE(bodies.GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides));
    EXPECT_FALSE(bodies.GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagGravity));
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(bodies.position[0][size_t(k)], p->GetParkingPoint()[k]);
        EXPECT_EQ(bodies.position[1][size_t(k)], p->GetParkingPoint()[k]);
        EXPECT_LE(std::fabs(p->GetParkingPoint()[k]), CDynamicPhysicInstances::kParkingRange);
    }
    // The body set is local to this test, while the instance lives on in the table until TearDown.
    // It is detached so that the instance keeps no pointer to it.
    p->SetBodySet(nullptr, nullptr);
}

TEST_F(DynamicPhysicInstancesTest, FiftyFirstTypeIsRefusedAndTheLevelCloseOrderIsFree)
{
    // Held by pointer so that the pools can be destroyed in the middle of the test, after the
    // table.
    auto pools = std::make_unique<CDynamicPhysicInstances>();
    // Types 0 to 49 fill the limit of 50. They differ by id alone, so one mesh can serve several
    // types.
    for (int32_t t = 0; t < CDynamicPhysicInstances::kMaxTypes; ++t)
        ASSERT_TRUE(pools->AddType(t, "/Objects/Grenade.cmh", 1));
    EXPECT_FALSE(pools->AddType(50, "/Objects/Grenade.cmh", 1));
    EXPECT_TRUE(Reported("Not enough CDynamicPhysicInstance types"));
    EXPECT_EQ(pools->Take(50), nullptr);
    CMorvaInstancePhysicDynamic* p = pools->Take(3);
    ASSERT_NE(p, nullptr);

    // The table goes first at a level close: the registry no longer hands out its instances.
    CMorvaInstanceTable::Destroy();
    // Type 4 still has its one instance free, so the null comes from the missing table and not
    // from an empty pool.
    EXPECT_EQ(pools->Take(4), nullptr);
    pools.reset();
    EXPECT_EQ(CDynamicPhysicInstances::Get(), nullptr);
    // Puts back the table that SetUp made, which TearDown expects to destroy.
    CMorvaInstanceTable::Create();
}
} // namespace
