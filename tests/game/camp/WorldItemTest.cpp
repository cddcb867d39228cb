// World items: the state its setters write (seen by every half), and the pick-up that hands the items to
// the picking player's inventory, or leaves the item in place for an unknown item, a picker that is no
// player and a request of the wrong length.
#include "CampFixture.h"

#include "game/camp/WorldItem.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/items/InventoryComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Places a world item, then checks the state it publishes and what a pick-up request does to it.
// The fixture sets up three entities: the item, a player with an inventory and a crate without
// one. Place fills the item through its setters, SendFromOtherPeer delivers a request holding the
// picker's id, and the outcome is read from the item's count and the player's bag. A successful
// pick-up moves the whole count from one to the other, and a refused one changes neither.
class WorldItemTest : public camptest::CampLayerTest
{
protected:
    static constexpr int32_t kItemId = 22000;
    static constexpr int32_t kPlayerId = 22001;
    static constexpr int32_t kCrateId = 22002;

    void SetUp() override
    {
        camptest::CampLayerTest::SetUp();
        m_pItemEntity = Active(kItemId, 0, kWorldItemEntityType);
        m_pItem = new CGameComponent_WorldItem;
        m_pItemEntity->AddComponent(m_pItem);
        m_pItemEntity->Reset();
        m_pPlayer = Active(kPlayerId, 0, 0);
        m_pBag = new CGameComponent_Inventory(64, false);
        m_pPlayer->AddComponent(m_pBag);
        m_pPlayer->Reset();
        // This entity exists but is no player, which sets it apart from an id that leads nowhere.
        Active(kCrateId, 0, 2001);
    }
    void Place(const char* pItem, int32_t nCount)
    {
        const float afAt[3] = {120.0f, 4.0f, -60.0f};
        const float afTurn[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
        m_pItem->SetItemId(int32_t(HashStringId(pItem)));
        m_pItem->SetCount(nCount);
        m_pItem->SetPosition(afAt);
        m_pItem->SetRotationFromMatrix(afTurn);
        // Comes after all four setters, because the tests read the state straight after Place
        // without stepping a frame.
        m_pItem->RefreshState();
    }
    // Adds up the counts of up to eight stacks, since an amount may be spread over several entries
    // of the bag.
    uint32_t Held(const char* pItem) const
    {
        const int32_t nDefinition = m_pData->FindObjectIndexByName(pItem);
        int32_t anHandles[8];
        const int32_t n = m_pBag->GetInventory().GetItems(nDefinition, anHandles, 8);
        uint32_t nTotal = 0;
        for (int32_t i = 0; i < n; ++i)
            nTotal += m_pBag->GetInventory().GetItem(anHandles[i])->GetCount();
        return nTotal;
    }
    static std::vector<uint8_t> Int(int32_t n)
    {
        std::vector<uint8_t> bytes(4);
        // The payload is the number's four bytes as they lie in memory.
        std::memcpy(bytes.data(), &n, 4);
        return bytes;
    }

    CTestEntity* m_pItemEntity = nullptr;
    CGameComponent_WorldItem* m_pItem = nullptr;
    CTestEntity* m_pPlayer = nullptr;
    CGameComponent_Inventory* m_pBag = nullptr;
};

TEST_F(WorldItemTest, TheSettersFillTheStateEveryPeerDraws)
{
    SetEngineClockTime(250.0f);
    // The reset is repeated after the clock has been moved, and the spawn time is compared with
    // the time of this reset.
    m_pItemEntity->Reset();
    Place("ID_PLANK", 7);
    const auto& state = m_pItem->Draw()->GetState();
    EXPECT_EQ(state.nItemId, int32_t(HashStringId("ID_PLANK")));
    EXPECT_EQ(state.nCount, 7);
    EXPECT_FLOAT_EQ(state.afPosition[0], 120.0f);
    // A quarter turn about y has sin(45°), the square root of 0.5, in the quaternion's y. The sign
    // is dropped because q and -q are the same rotation.
    EXPECT_NEAR(std::abs(state.afRotation[1]), std::sqrt(0.5f), 1e-5f) << "a quarter turn about the vertical";
    EXPECT_FLOAT_EQ(state.fSpawnTime, m_pItemEntity->GetResetTime());
    EXPECT_EQ(state.nShown, 1);
    int32_t nItemId = 0;
    m_pItemEntity->SendDrawMessage(CGameComponent_WorldItem::kMessageItemId, &nItemId, 4);
    EXPECT_EQ(nItemId, int32_t(HashStringId("ID_PLANK")));
    // The whole structure is compared byte for byte, so the gameplay half's network data has to
    // match what the draw half shows.
    EXPECT_EQ(std::memcmp(m_pItem->GetGameplay()->GetNetworkData(), &state, sizeof(state)), 0);
    EXPECT_EQ(m_pItem->GetGameplay()->GetNetworkDataLength(), 80);
}

TEST_F(WorldItemTest, APlayerPicksTheItemsUp)
{
    Place("ID_PLANK", 7);
    ASSERT_TRUE(SendFromOtherPeer(kItemId, CGameComponent_WorldItem::kEventPickUp, Int(kPlayerId)));
    EXPECT_EQ(Held("ID_PLANK"), 7u);
    // Zero is what marks the item as taken, and the second request relies on it.
    EXPECT_EQ(m_pItem->Gameplay()->GetState().nCount, 0);
    // A second request finds nothing left to give.
    ASSERT_TRUE(SendFromOtherPeer(kItemId, CGameComponent_WorldItem::kEventPickUp, Int(kPlayerId)));
    EXPECT_EQ(Held("ID_PLANK"), 7u);
}

TEST_F(WorldItemTest, ABadPickUpLeavesTheItemInPlace)
{
    // Each case breaks one thing only. The unknown item, for instance, is asked for by a real
    // player with a full-length request, so nothing but its name can stop the pick-up.
    const struct
    {
        const char* pName;
        const char* pItem;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"an entity that does not exist", "ID_PLANK", Int(99999)},
        {"a picker that is no player", "ID_PLANK", Int(kCrateId)},
        {"an item the data does not know", "ID_NO_SUCH_ITEM", Int(kPlayerId)},
        {"a short request", "ID_PLANK", {1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // Placed afresh for each case, so one case cannot pass or fail on what the last one left
        // behind.
        Place(c.pItem, 3);
        ASSERT_TRUE(SendFromOtherPeer(kItemId, CGameComponent_WorldItem::kEventPickUp, c.payload));
        EXPECT_EQ(m_pItem->Gameplay()->GetState().nCount, 3);
        EXPECT_EQ(Held("ID_PLANK"), 0u);
    }
}
} // namespace
