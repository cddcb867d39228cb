// Destructible objects: armour above a hit's remaining penetration reduces its damage; loot counts and
// entries are picked by weight (counts {0: 1, 2: 3} drop nothing about one time in four); the raid loader's
// placement sets the object up and a malformed one is refused; a killed object drops its loot as world items
// around it and is hidden and out of the entity grid on every peer.
#include "game/camp/Destructible.h"

#include "game/camp/ItemsContainer.h"
#include "game/camp/WorldItem.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/items/LootLists.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/levels/level/RaidLoader.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// Checks a destructible object from its arithmetic up to its death. The first tests call the
// static damage and loot helpers with plain numbers and need no entity. The fixture then loads a
// world with one barrel and a loot list, pools the object beside three inactive world items, and
// sends the set-up message that ties the object to its definition. A packed hit kills it, and one
// step later the test looks at the loot, the hidden flag and the entity grid.
TEST(Destructibles, ArmourReducesTheHitsItStops)
{
    // Penetration 30 is below armour 50, so 40 damage is scaled by 0.25 to 10. Equal penetration,
    // 50 against 50, already lets the full 40 through.
    EXPECT_FLOAT_EQ(CGameComponent_DestructibleObject::ArmouredDamage(40.0f, 30.0f, 50.0f, 0.25f), 10.0f);
    EXPECT_FLOAT_EQ(CGameComponent_DestructibleObject::ArmouredDamage(40.0f, 50.0f, 50.0f, 0.25f), 40.0f);
    EXPECT_FLOAT_EQ(CGameComponent_DestructibleObject::ArmouredDamage(40.0f, 80.0f, 50.0f, 0.25f), 40.0f);
}

TEST(Destructibles, LootIsPickedByWeight)
{
    SLootLevel level;
    // The weights add up to 4, so a count of 0 has a share of 1/4: about 1000 of the 4000 rolls
    // below, checked to within 100.
    level.counts = {{0, 1.0f}, {2, 3.0f}};
    level.objects = {SLootObject{"A", 0, 1.0f, 1, 1}, SLootObject{"B", 1, 1.0f, 2, 2}};
    int32_t nEmpty = 0;
    uint32_t nSeed = 12345u;
    for (int32_t i = 0; i < 4000; ++i)
    {
        // The multiplication wraps at 32 bits, and the fixed seed gives the same sequence on every
        // run. Dropping the low 8 bits leaves 24, which a float holds exactly, so r stays below 1.
        nSeed = nSeed * 1664525u + 1013904223u;
        const float r = float(nSeed >> 8) / float(1u << 24);
        const int32_t nCount = CGameComponent_DestructibleObject::PickLootCount(level, r);
        EXPECT_TRUE(nCount == 0 || nCount == 2);
        nEmpty += nCount == 0;
    }
    EXPECT_NEAR(nEmpty, 1000, 100);
    // Two equal weights split the range in half, so 0.1 falls to entry 0 and 0.9 to entry 1. A
    // level with no objects has nothing to pick and returns -1.
    EXPECT_EQ(CGameComponent_DestructibleObject::PickLootObject(level, 0.1f), 0);
    EXPECT_EQ(CGameComponent_DestructibleObject::PickLootObject(level, 0.9f), 1);
    EXPECT_EQ(CGameComponent_DestructibleObject::PickLootObject(SLootLevel{}, 0.5f), -1);
}

class DestructibleTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kObjectId = 700;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SWorldDescriptionData world;
        SItemData bullets{"ID_BULLETS", "", "Ammunition"};
        bullets.sAmmoType = "AMMO_TYPE_BULLET";
        world.items = {bullets};
        CLootList loot{"LOOT_CRATE", 0, {}};
        // The only count entry is 2, so a kill makes two rolls whatever the random number is; the
        // single object added next makes both rolls pick the same item.
        SLootLevel level{0, 100, {{2, 1.0f}}, {}};
        level.objects.push_back(SLootObject{"ID_BULLETS", -1, 1.0f, 5, 5});
        loot.levels.push_back(level);
        world.lootLists = {loot};
        world.destructibles = {SWorldObjectData{"DESTRUCTIBLE_BARREL", "", "", "LOOT_CRATE"}};
        const std::string path = m_Folder.File("WDM2_Destructible.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_pGrid = std::make_unique<CEntityGrid>();
        m_pGrid->SetWorldSize(4000);
        m_Object.AddComponents({new CGameComponent_DestructibleObject, new CGameComponent_Life(1.0f, true)});
        m_pPool->AddEntity(&m_Object);
        // Three items are pooled for two expected drops. The spare one shows that the kill takes
        // as many as it rolled and not whatever is free.
        for (int i = 0; i < 3; ++i)
        {
            m_Loot.emplace_back(CGameEntity::Assemble(new CGameEntity_Item(CGameComponent_DestructibleObject::kWorldItemEntityType),
                                                      {new CGameComponent_WorldItem}));
            m_pPool->AddEntity(m_Loot.back().get());
        }
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kObjectId, CGameEntity_InstanceGameObject::kEntityType);
        // Asking the pool for the registered id has to give back m_Object, since the tests send
        // their messages to that member directly.
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(CGameEntity_InstanceGameObject::kEntityType, kObjectId), &m_Object);
    }
    void TearDown() override
    {
        // The object and the loot are freed with the fixture, after this method, so they are
        // deactivated first, while the grid, the data and the pool are still there.
        m_Object.Deactivate();
        for (auto& pLoot : m_Loot)
            pLoot->Deactivate();
        m_pGrid.reset();
        m_pData.reset();
        EntityLayerTest::TearDown();
    }
    // The byte count can be set apart from the placement, so a test can announce a message shorter
    // than the structure.
    void Place(int32_t nId, int32_t nBytes = int32_t(sizeof(SRaidDestructiblePlacement)))
    {
        SRaidDestructiblePlacement placement{{100.0f, 0.0f, 200.0f}, {1.0f, 1.0f, 1.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, nId, 0};
        m_Object.SendGameplayMessage(CGameComponent_DestructibleObject::kMessageSetUp, &placement, nBytes);
    }

    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CEntityGrid> m_pGrid;
    CGameEntity_InstanceGameObject m_Object;
    std::vector<std::unique_ptr<CGameEntity>> m_Loot;
};

TEST_F(DestructibleTest, AKilledObjectDropsItsLootAroundItAndIsHidden)
{
    const int32_t nId = int32_t(HashStringId("DESTRUCTIBLE_BARREL"));
    // The short message goes first, while the object has no definition yet. The -1 read afterwards
    // shows that nothing of it was taken over.
    const std::string log = testsupport::CaptureLog([&] { Place(nId, 40); });
    EXPECT_NE(log.find("set-up of 40 bytes"), std::string::npos);
    EXPECT_EQ(CGameComponent_DestructibleObject::Of(&m_Object)->GetDefinition(), -1);
    Place(nId);
    ASSERT_EQ(CGameComponent_DestructibleObject::Of(&m_Object)->GetDefinition(), 0);
    SEntityPosition at;
    m_Object.GetPosition(&at);
    EXPECT_FLOAT_EQ(at.z, 200.0f);
    const std::string sLoad = testsupport::CaptureLog([&] { Step(2); });
    // Equal first and last positions mean at most one occurrence. They are also equal when the
    // text is missing altogether, which is why the plain search below is needed.
    EXPECT_EQ(sLoad.find("No mesh loaded for destructible 'DESTRUCTIBLE_BARREL'."),
              sLoad.rfind("No mesh loaded for destructible 'DESTRUCTIBLE_BARREL'."))
        << "said once per load";
    EXPECT_NE(sLoad.find("No mesh loaded"), std::string::npos);
    CGameEntity* aFound[4] = {};
    // Only the object is found, because the pooled loot is still inactive.
    EXPECT_EQ(m_pGrid->FindNear(SVec3(100.0f, 0.0f, 200.0f), false, aFound, 4), 1);

    HitInfo hit;
    // Far above the life of 1 given in SetUp, so one hit kills.
    hit.m_fDamage = 1000.0f;
    uint8_t aBytes[HitInfo::kBytes];
    hit.Pack(aBytes, sizeof(aBytes));
    m_Object.ProcessNetworkEvent(HitInfo::kId, aBytes, HitInfo::kBytes);
    Step();
    int32_t nDropped = 0;
    for (auto& pLoot : m_Loot)
        if (pLoot->IsActive())
        {
            ++nDropped;
            const float* p = CGameComponent_WorldItem::Of(pLoot.get())->GetPosition();
            // Only x and z are measured: the loot may lie up to 100 units from the object across
            // the ground.
            EXPECT_LE(std::hypot(p[0] - 100.0f, p[2] - 200.0f), 100.0f);
        }
    EXPECT_EQ(nDropped, 2) << "the loot level's one count entry: two rolls";
    EXPECT_TRUE(CGameComponent_DestructibleObject::Of(&m_Object)->IsHidden());
    const int32_t nNear = m_pGrid->FindNear(SVec3(100.0f, 0.0f, 200.0f), false, aFound, 4);
    // Just the first nNear entries are counted. The array still holds the object's pointer from
    // the earlier search, and what lies past the new result is stale.
    EXPECT_EQ(std::count(aFound, aFound + nNear, &m_Object), 0) << "out of the grid (its loot is there now)";
}
} // namespace
