// The level-wide lists of placed objects that the level load reaches once the level's instances exist
// (the bramble patches it shows, the virtual spawners whose shared lists it makes), and the level's
// dynamic instance table that the load creates and the close destroys.
#include "game/levels/instances/GameObject.h"
#include "game/levels/objects/hazards/Brambles.h"
#include "game/levels/objects/markers/NpcSpawners.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include "engine/foundation/memory/IdContainers.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(PlacedObjectLists, BramblePatchesJoinOnResetHideOnStopAndShowAllShowsEveryListedPatch)
{
    ASSERT_EQ(CRonces::GetCount(), 0);
    auto pFirst = std::make_unique<CRonces>();
    CRonces second;
    CRonces unreset; // never reset: not in the list
    EXPECT_EQ(CRonces::GetCount(), 0) << "construction alone does not list a patch";
    pFirst->Reset();
    second.Reset();
    second.Reset(); // a second reset does not list it twice
    EXPECT_EQ(CRonces::GetCount(), 2);
    for (CRonces* p : {pFirst.get(), &second, &unreset})
        p->StopAnimation();
    EXPECT_TRUE(pFirst->IsHidden());
    CRonces::ShowAll();
    EXPECT_FALSE(pFirst->IsHidden());
    EXPECT_FALSE(second.IsHidden());
    EXPECT_TRUE(unreset.IsHidden()) << "only the listed patches";
    pFirst.reset(); // destruction leaves the list
    EXPECT_EQ(CRonces::GetCount(), 1);
    second.StopAnimation();
    CRonces::ShowAll();
    EXPECT_FALSE(second.IsHidden());
}

TEST(PlacedObjectLists, VirtualSpawnersSharedListsNeedASpawnerAndGoWithTheLastOne)
{
    ASSERT_EQ(CVirtualNpcSpawner::GetCount(), 0);
    CVirtualNpcSpawner::CreateSharedLists();
    EXPECT_FALSE(CVirtualNpcSpawner::HasSharedLists()) << "no spawner in the level";
    {
        CVirtualNpcSpawner a;
        auto pB = std::make_unique<CVirtualNpcSpawner>();
        EXPECT_EQ(CVirtualNpcSpawner::GetCount(), 2);
        CVirtualNpcSpawner::CreateSharedLists();
        EXPECT_TRUE(CVirtualNpcSpawner::HasSharedLists());
        const float aLifetimes[2] = {10.0f, 5.0f};
        for (int32_t n = 0; n < 2; ++n)
        {
            const CTimedIdList* pList = CVirtualNpcSpawner::GetSharedList(n);
            ASSERT_NE(pList, nullptr) << n;
            EXPECT_EQ(pList->GetCapacity(), 100);
            EXPECT_FLOAT_EQ(pList->GetLifetime(), aLifetimes[n]);
        }
        EXPECT_EQ(CVirtualNpcSpawner::GetSharedList(2), nullptr);
        pB.reset();
        EXPECT_EQ(CVirtualNpcSpawner::GetCount(), 1);
        EXPECT_TRUE(CVirtualNpcSpawner::HasSharedLists()) << "a spawner is left";
    }
    EXPECT_EQ(CVirtualNpcSpawner::GetCount(), 0);
    EXPECT_FALSE(CVirtualNpcSpawner::HasSharedLists());
    EXPECT_EQ(CVirtualNpcSpawner::GetSharedList(0), nullptr) << "freed with the last spawner";
}

TEST(DynamicInstanceTable, CreateReplacesTheLevelsTableAndDestroyClearsThePointer)
{
    ASSERT_EQ(CMorvaInstanceTable::GetTable(), nullptr);
    CMorvaInstanceTable::Destroy(); // nothing without a table
    CMorvaInstanceTable& table = CMorvaInstanceTable::Create();
    EXPECT_EQ(CMorvaInstanceTable::GetTable(), &table);
    EXPECT_EQ(table.GetSize(), 0) << "its slots come with the level's world";
    table.Init();
    EXPECT_EQ(table.GetSize(), CMorvaInstanceTable::kCapacity);
    int marker = 0;
    CMorvaInstance* pFake = reinterpret_cast<CMorvaInstance*>(&marker);
    EXPECT_TRUE(table.Set(8999, pFake));
    EXPECT_FALSE(table.Set(9000, pFake));
    EXPECT_EQ(table.Get(0x7F000000u | 8999), pFake) << "the handle's low 24 bits";
    EXPECT_EQ(table.Get(0x12300000u), nullptr) << "the invalid handle";
    EXPECT_EQ(table.Get(9000), nullptr);
    // A load without a close: a new, empty table replaces the old one.
    CMorvaInstanceTable& next = CMorvaInstanceTable::Create();
    EXPECT_EQ(CMorvaInstanceTable::GetTable(), &next);
    EXPECT_EQ(next.GetSize(), 0);
    CMorvaInstanceTable::Destroy();
    EXPECT_EQ(CMorvaInstanceTable::GetTable(), nullptr);
}
} // namespace
