// The inventory: stacks, handles and weights of the bag; the take, add and remove protocol between peers;
// the content sent in pages and rebuilt on another peer; crafting bookkeeping and modules; the camp save.
#include "support/TestSessionShell.h"
#include "../EntityFixture.h"

#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/PlayerEntityFixture.h"
#include "net/session/NetworkRights.h"
#include "net/object/ScriptedPeer.h"

#include <tinyxml2.h>

#include <memory>
#include <vector>

namespace
{
using datatest::CTempFolder;

// What the inventories tell the shell: the items obtained and whether the save being written failed.
class CInventoryShell : public CTestSessionShell
{
public:
    void AddObtainedItem(uint32_t nItemId) override { obtained.push_back(nItemId); }
    void FailSaveInProgress() override { bSaveFailed = true; }
    std::vector<uint32_t> obtained;
    bool bSaveFailed = false;
};

class InventoryTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
        SWorldDescriptionData world = datatest::FixtureWorld();
        for (SItemData& item : world.items)
            item.fVolume = item.sId == "ID_PLANK" ? 2.5f : 1.0f;
        world.items.push_back(SItemData{"ID_RAID_MAP"});
        world.items.back().bRaidOnly = true;
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
    }
    void TearDown() override
    {
        m_pData.reset();
        CDataChecksum::Reset();
        CGameSession::SetShell(m_pPreviousShell);
        EntityLayerTest::TearDown();
    }
    int32_t Def(const char* pName) const { return m_pData->FindObjectIndexByName(pName); }
    SItemStack Stack(const char* pName, uint32_t nCount, int16_t nKind = e_StackPlain) const
    {
        return MakeItemStack(Def(pName), nCount, nKind);
    }
    // An inventory on an active entity of that id and owner, reset as the entity's reset does.
    CGameComponent_Inventory* Inventory(int32_t nId, uint8_t nOwner, bool bShared)
    {
        CTestEntity* pEntity = Active(nId, nOwner);
        auto* pInventory = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, bShared);
        EXPECT_GE(pEntity->AddComponent(pInventory), 0);
        pInventory->Init();
        return pInventory;
    }

    CTempFolder m_folder{"inventory"};
    std::unique_ptr<CGameDataXML> m_pData;
    CInventoryShell m_Shell;
    ISessionShell* m_pPreviousShell = nullptr;
};

TEST_F(InventoryTest, StacksKeepTheirHandlesAndTheWeightAddsUp)
{
    SInventory bag(CGameComponent_Inventory::kCapacity);
    const int32_t nPlanks = bag.Add(Stack("ID_PLANK", 5), false);
    EXPECT_EQ(bag.Add(Stack("ID_PLANK", 3), false), nPlanks) << "same definition, same handle";
    EXPECT_EQ(bag.GetItem(nPlanks)->GetCount(), 8u);
    EXPECT_NE(bag.GetItem(nPlanks)->nMaskedCount, 8u) << "the count never stands plain";
    EXPECT_FLOAT_EQ(bag.GetTotalWeight(), 20.0f);
    EXPECT_EQ(nPlanks >> 16, Def("ID_PLANK"));

    // A plain gun becomes a weapon stack; a weapon in the same state joins it.
    SItemStack bare = Stack("ID_GUN", 1, e_StackWeapon);
    bare.state.Reset();
    const int32_t nGun = bag.Add(Stack("ID_GUN", 1), false);
    EXPECT_EQ(bag.GetItem(nGun)->nKind, e_StackWeapon);
    EXPECT_EQ(bag.Add(bare, false), nGun);
    EXPECT_EQ(bag.GetItem(nGun)->GetCount(), 2u);

    // Emptying a slot makes its handle stale, even once another definition takes the slot.
    EXPECT_EQ(bag.Remove(nPlanks, -1), 8u);
    const int32_t nShells = bag.Add(Stack("ID_SHELLS", 4), false);
    EXPECT_EQ(nShells & 0xFFFF, nPlanks & 0xFFFF) << "the freed slot is reused";
    EXPECT_EQ(bag.GetItem(nPlanks), nullptr);
    EXPECT_EQ(bag.Remove(nPlanks, 1), 0u);
    EXPECT_FLOAT_EQ(bag.GetTotalWeight(), 6.0f);

    // Removing the top slots lowers the high-water index past every trailing empty slot.
    const int32_t nTop = bag.Add(Stack("ID_SCOPE", 1), false);
    EXPECT_EQ(bag.GetHighWater(), 3);
    bag.Remove(nGun, -1);
    EXPECT_EQ(bag.GetHighWater(), 3);
    bag.Remove(nTop, 1);
    EXPECT_EQ(bag.GetHighWater(), 1);
    EXPECT_EQ(bag.GetNextFree(), 1);

    // A full bag refuses a stack that cannot stack.
    bag.Reset();
    for (int i = 0; i < CGameComponent_Inventory::kCapacity; ++i)
        ASSERT_NE(bag.Add(Stack("ID_PLANK", 1), true), kNoItemHandle);
    EXPECT_TRUE(bag.IsFull());
    EXPECT_EQ(bag.Add(Stack("ID_SHELLS", 1), true), kNoItemHandle);
    EXPECT_EQ(bag.MakeHandle(CGameComponent_Inventory::kCapacity), kNoItemHandle);
}

TEST_F(InventoryTest, AnotherPeerTakesAndRemovesThroughCheckedEvents)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CGameComponent_Inventory* pChest = Inventory(10000, 0, false);
    Active(10001, 2); // the requester
    const int32_t nPlanks = pChest->GetInventory().Add(Stack("ID_PLANK", 5), false);
    peer.Receive();

    const auto Ask = [&](uint16_t nEvent, int32_t nHandle, int32_t nDefinition, int32_t nCount) {
        SInventoryEvent ask;
        ask.nHandle = nHandle;
        ask.nDefinition = nDefinition;
        ask.nCount = nCount;
        ask.nRequester = 10001; // an entity of peer 2
        uint8_t aBytes[17];
        EXPECT_EQ(ask.m_PackList.Pack(aBytes, sizeof(aBytes)), 17);
        pChest->HandleNetworkEvent(nEvent, aBytes, 17);
    };
    // A take of 7 from a stack of 5 gives 5 to the requester and removes them here.
    Ask(e_InventoryEventTryTake, nPlanks, Def("ID_PLANK"), 7);
    EXPECT_EQ(pChest->GetInventory().GetItem(nPlanks), nullptr);
    const auto sent = peer.Receive();
    ASSERT_EQ(sent.size(), 2u) << "the item goes to the requester, the removal to every peer";
    EXPECT_EQ(sent[0].Bytes[3], e_InventoryEventAdd & 0xFF);
    EXPECT_EQ(sent[1].Bytes[3], e_InventoryEventRemoved & 0xFF);

    // Forged and stale requests are refused: wrong definition, stale handle, counts of 0 or less.
    const int32_t nShells = pChest->GetInventory().Add(Stack("ID_SHELLS", 3), false);
    Ask(e_InventoryEventTryTake, nShells, Def("ID_PLANK"), 1);
    Ask(e_InventoryEventTryTake, nPlanks, Def("ID_PLANK"), 1);
    Ask(e_InventoryEventTryTake, nShells, Def("ID_SHELLS"), 0);
    Ask(e_InventoryEventTryRemove, nShells, Def("ID_SHELLS"), -3);
    Ask(e_InventoryEventRemoved, nShells, Def("ID_SHELLS"), -1);
    Ask(e_InventoryEventTryTake, 0x7FFF0000 | 900, Def("ID_SHELLS"), 1);
    EXPECT_EQ(pChest->GetInventory().GetItem(nShells)->GetCount(), 3u);
    const auto refused = peer.Receive();
    ASSERT_EQ(refused.size(), 1u) << "only the removal answers, with its failure, to the requester's owner";
    EXPECT_EQ(refused[0].Bytes[3], e_InventoryEventRemoveFailed & 0xFF);

    // A truncated event is dropped.
    uint8_t aShort[5] = {};
    pChest->HandleNetworkEvent(e_InventoryEventTryRemove, aShort, 5);
    EXPECT_EQ(pChest->GetInventory().GetItem(nShells)->GetCount(), 3u);

    // An added item of an unknown id is dropped; a known one is added.
    SItemTransferEvent transfer;
    transfer.nId = static_cast<int32_t>(HashStringId("ID_NOT_AN_ITEM"));
    transfer.nCount = 2;
    uint8_t aTransfer[36];
    ASSERT_EQ(transfer.m_PackList.Pack(aTransfer, sizeof(aTransfer)), 36);
    pChest->HandleNetworkEvent(e_InventoryEventTryAdd, aTransfer, 36);
    EXPECT_EQ(pChest->GetInventory().GetCount(), 1);
    EXPECT_TRUE(m_Shell.obtained.empty()) << "an unknown item is obtained by nobody";
    transfer.nId = static_cast<int32_t>(HashStringId("ID_KIT_FORGE"));
    ASSERT_EQ(transfer.m_PackList.Pack(aTransfer, sizeof(aTransfer)), 36);
    pChest->HandleNetworkEvent(e_InventoryEventTryAdd, aTransfer, 36);
    int32_t nKit = kNoItemHandle;
    ASSERT_EQ(pChest->GetInventory().GetItems(Def("ID_KIT_FORGE"), &nKit, 1), 1);
    EXPECT_EQ(pChest->GetInventory().GetItem(nKit)->nKind, e_StackBuilding) << "a building piece is packed";
    EXPECT_EQ(pChest->GetInventory().GetItem(nKit)->state.FirstWord(), static_cast<int32_t>(HashStringId("ID_FORGE")));
    EXPECT_EQ(m_Shell.obtained, std::vector<uint32_t>{HashStringId("ID_KIT_FORGE")}) << "for the obtained-items achievement";
}

TEST_F(InventoryTest, APeersWeaponJoinsAStackOnlyInTheSameStateAndKeepsItsRoundsAndModules)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CGameComponent_Inventory* pChest = Inventory(10000, 0, false);
    SInventory& bag = pChest->GetInventory();
    SItemStack bare = Stack("ID_GUN", 1, e_StackWeapon);
    bare.state.Reset();
    const int32_t nBare = bag.Add(bare, false);
    peer.Receive();

    const auto Give = [&](const SItemState& state) {
        SItemTransferEvent transfer;
        transfer.nId = static_cast<int32_t>(HashStringId("ID_GUN"));
        transfer.nCount = 1;
        transfer.nKind = e_StackWeapon;
        transfer.state = state;
        uint8_t aTransfer[36];
        ASSERT_EQ(transfer.m_PackList.Pack(aTransfer, sizeof(aTransfer)), 36);
        pChest->HandleNetworkEvent(e_InventoryEventTryAdd, aTransfer, 36);
    };
    // A loaded gun with a scope stays a stack of its own: its rounds and its module are still there.
    SItemState fitted;
    fitted.Reset();
    fitted.weapon.nAmmo = static_cast<int16_t>(Def("ID_SHELLS"));
    fitted.weapon.nBullets = 6;
    fitted.weapon.aModules[0] = static_cast<int16_t>(Def("ID_SCOPE"));
    Give(fitted);
    int32_t aGuns[4] = {kNoItemHandle, kNoItemHandle, kNoItemHandle, kNoItemHandle};
    ASSERT_EQ(bag.GetItems(Def("ID_GUN"), aGuns, 4), 2);
    EXPECT_EQ(bag.GetItem(nBare)->GetCount(), 1u) << "the bare gun gains neither a count nor the other's state";
    EXPECT_EQ(bag.GetItem(nBare)->state.weapon.aModules[0], -1);
    const int32_t nFitted = aGuns[0] == nBare ? aGuns[1] : aGuns[0];
    const SItemStack* pFitted = bag.GetItem(nFitted);
    ASSERT_NE(pFitted, nullptr);
    EXPECT_EQ(pFitted->state.weapon.nBullets, 6);
    EXPECT_EQ(pFitted->state.weapon.aModules[0], Def("ID_SCOPE"));

    // A second gun in the fitted state joins the fitted stack, a bare one the bare stack.
    Give(fitted);
    SItemState empty;
    empty.Reset();
    Give(empty);
    EXPECT_EQ(bag.GetItems(Def("ID_GUN"), aGuns, 4), 2);
    EXPECT_EQ(bag.GetItem(nFitted)->GetCount(), 2u);
    EXPECT_EQ(bag.GetItem(nBare)->GetCount(), 2u);
}

TEST_F(InventoryTest, ABuildingGivesItemsOnlyToPeersWithTheTakeRight)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CTestEntity* pBuilding = Active(10000, 0, 2010);
    auto* pChest = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, true);
    ASSERT_GE(pBuilding->AddComponent(pChest), 0);
    pChest->Init();
    Active(10001, 2); // the requester, on peer 2
    const int32_t nPlanks = pChest->GetInventory().Add(Stack("ID_PLANK", 5), false);
    peer.Receive();

    struct SCase
    {
        uint32_t nRights;
        uint16_t nEvent;
        uint32_t nLeft; // planks left in the building
    };
    const SCase cases[] = {
        {0, e_InventoryEventTryTake, 5},
        {0, e_InventoryEventTryRemove, 5},
        {1u << 7, e_InventoryEventTryTake, 3},
        {1u << 7, e_InventoryEventTryRemove, 1},
    };
    for (const SCase& c : cases)
    {
        Network::CNetworkRights::Get().SetPeerRights(2, c.nRights);
        SInventoryEvent ask;
        ask.nHandle = nPlanks;
        ask.nDefinition = Def("ID_PLANK");
        ask.nCount = 2;
        ask.nRequester = 10001;
        std::vector<uint8_t> payload(17);
        ASSERT_EQ(ask.m_PackList.Pack(payload.data(), 17), 17);
        EXPECT_TRUE(peer.Send("ReliableEvent", playertest::EntityEventBytes(10000, c.nEvent, payload)));
        Step(2);
        EXPECT_EQ(pChest->GetInventory().GetItem(nPlanks)->GetCount(), c.nLeft) << c.nEvent << " rights " << c.nRights;
    }
    Network::CNetworkRights::Get().SetPeerRights(2, Network::CNetworkRights::kAllRights);
}

TEST_F(InventoryTest, APlayersBagGivesAndRemovesOnlyForThePeerThatOwnsThePlayer)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CTestEntity* pPlayer = Active(10000, 0, 0); // this peer's player
    auto* pBag = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, false);
    ASSERT_GE(pPlayer->AddComponent(pBag), 0);
    pBag->Init();
    Active(10001, 2); // peer 2's requester
    const int32_t nPlanks = pBag->GetInventory().Add(Stack("ID_PLANK", 5), false);
    peer.Receive();

    const auto Ask = [&](uint16_t nEvent) {
        SInventoryEvent ask;
        ask.nHandle = nPlanks;
        ask.nDefinition = Def("ID_PLANK");
        ask.nCount = 2;
        ask.nRequester = 10001;
        std::vector<uint8_t> payload(17);
        EXPECT_EQ(ask.m_PackList.Pack(payload.data(), 17), 17);
        return payload;
    };
    // Peer 2 asks this peer's player to give it planks, then to drop them: both refused.
    for (const uint16_t nEvent : {e_InventoryEventTryTake, e_InventoryEventTryRemove})
    {
        EXPECT_TRUE(peer.Send("ReliableEvent", playertest::EntityEventBytes(10000, nEvent, Ask(nEvent))));
        Step(2);
        EXPECT_EQ(pBag->GetInventory().GetItem(nPlanks)->GetCount(), 5u) << nEvent;
    }
    // The same requests made on this peer, as its own screens make them, are carried out.
    for (const uint16_t nEvent : {e_InventoryEventTryTake, e_InventoryEventTryRemove})
    {
        const std::vector<uint8_t> payload = Ask(nEvent);
        pBag->HandleNetworkEvent(nEvent, payload.data(), int32_t(payload.size()));
    }
    EXPECT_EQ(pBag->GetInventory().GetItem(nPlanks)->GetCount(), 1u);
}

TEST_F(InventoryTest, ASharedInventoryIsSentInPagesAndRebuiltOnTheOtherPeer)
{
    JoinSession(0);
    Network::CScriptedPeer peer(2);
    CGameComponent_Inventory* pHost = Inventory(10001, 0, true);
    CGameComponent_Inventory* pClient = Inventory(10000, 2, true);
    ASSERT_FALSE(pClient->GetEntity()->IsSimulatedHere());
    for (int i = 0; i < 120; ++i)
        pHost->GetInventory().Add(Stack(i % 2 ? "ID_PLANK" : "ID_SHELLS", 1), true);
    pHost->GetInventory().Remove(pHost->GetInventory().MakeHandle(7), -1);
    pHost->GetInventory().SetSynchronised(true);
    peer.Receive();

    pHost->SendInventoryInfoToPlayers();
    std::vector<Network::SChannelMessage> sent = peer.Receive();
    std::vector<int> events;
    for (const auto& message : sent)
        events.push_back(message.Bytes[3] | message.Bytes[4] << 8);
    EXPECT_EQ(events, (std::vector<int>{302, 303, 303, 303, 304}));

    // The same messages, addressed to the client's entity, rebuild it there.
    for (auto& message : sent)
    {
        ASSERT_EQ(message.Bytes[1], 0x11);
        message.Bytes[1] = 0x10;
        ASSERT_TRUE(peer.Send("ReliableEvent", message.Bytes));
    }
    const SInventory& client = pClient->GetInventory();
    EXPECT_TRUE(client.IsSynchronised());
    EXPECT_EQ(client.GetCount(), 119);
    EXPECT_EQ(client.GetHighWater(), 120);
    EXPECT_EQ(client.GetNextFree(), 7);
    EXPECT_FLOAT_EQ(client.GetTotalWeight(), pHost->GetInventory().GetTotalWeight());
    EXPECT_EQ(client.GetItem(pHost->GetInventory().MakeHandle(119))->nDefinition, Def("ID_PLANK"));
    EXPECT_EQ(pClient->GetBuildingValue(), -1);

    // A forged page beyond the slots, or with more slots than a page holds, is refused.
    SInventoryPageEvent page;
    page.nPage = 200;
    page.nSlotCount = 50;
    page.aSlots[0] = Stack("ID_SCOPE", 1);
    auto bytes = std::make_unique<uint8_t[]>(2008);
    ASSERT_EQ(page.m_PackList.Pack(bytes.get(), 2008), 2008);
    pClient->HandleNetworkEvent(e_InventoryEventPage, bytes.get(), 2008);
    page.nPage = 1;
    page.nSlotCount = 51;
    ASSERT_EQ(page.m_PackList.Pack(bytes.get(), 2008), 2008);
    pClient->HandleNetworkEvent(e_InventoryEventPage, bytes.get(), 2008);
    EXPECT_EQ(client.GetCount(), 119);

    // A later different building value shows the error screen.
    int32_t nValue = 5;
    pClient->HandleNetworkEvent(e_InventoryEventBuildingValue, &nValue, 4);
    EXPECT_EQ(m_Values.errors, std::vector<uint32_t>{CGameComponent_Inventory::kBuildingValueTextId});
}

TEST_F(InventoryTest, CraftsModulesAndTheCampSave)
{
    CGameComponent_Inventory* pCamp = Inventory(10000, 0, true);
    SInventory& bag = pCamp->GetInventory();
    bag.SetSynchronised(true);
    SCraftEvent craft;
    craft.nRecipeId = static_cast<int32_t>(HashStringId("RECIPE_FORGE")); // 2 planks give a forge kit
    craft.fValue = 3.0f;
    uint8_t aCraft[16];
    ASSERT_EQ(craft.m_PackList.Pack(aCraft, sizeof(aCraft)), 16);
    pCamp->HandleNetworkEvent(e_InventoryEventCraftStarted, aCraft, 16);
    pCamp->HandleNetworkEvent(e_InventoryEventCraftStarted, aCraft, 16);
    int32_t nPending = kNoItemHandle;
    ASSERT_EQ(bag.GetItems(Def("ID_KIT_FORGE"), &nPending, 1, e_StackCraft), 1);
    EXPECT_EQ(bag.GetItem(nPending)->GetCount(), 2u) << "two identical crafts share one pending stack";
    // Cancelling one gives its planks back and leaves the other's pending result.
    pCamp->HandleNetworkEvent(e_InventoryEventCraftCancelled, aCraft, 16);
    EXPECT_EQ(bag.GetItem(nPending)->GetCount(), 1u);
    int32_t nPlanks = kNoItemHandle;
    ASSERT_EQ(bag.GetItems(Def("ID_PLANK"), &nPlanks, 1), 1);
    EXPECT_EQ(bag.GetItem(nPlanks)->GetCount(), 2u);
    pCamp->HandleNetworkEvent(e_InventoryEventCraftFinished, aCraft, 16);
    EXPECT_EQ(bag.GetItems(Def("ID_KIT_FORGE"), &nPending, 1, e_StackCraft), 0);
    int32_t nKit = kNoItemHandle;
    ASSERT_EQ(bag.GetItems(Def("ID_KIT_FORGE"), &nKit, 1, e_StackBuilding), 1) << "the finished kit, packed";

    // Three guns with a scope each, two scopes owned: removing one strips the later guns.
    int32_t aGuns[3];
    for (int32_t& nGun : aGuns)
    {
        nGun = bag.Add(Stack("ID_GUN", 1, e_StackWeapon), true);
        bag.GetItem(nGun)->state.weapon.aModules[1] = static_cast<int16_t>(Def("ID_SCOPE"));
    }
    const int32_t nScopes = bag.Add(Stack("ID_SCOPE", 3), false);
    EXPECT_TRUE(pCamp->RemoveItem(nScopes, 2));
    EXPECT_EQ(bag.GetItem(aGuns[0])->state.weapon.aModules[1], Def("ID_SCOPE"));
    EXPECT_EQ(bag.GetItem(aGuns[1])->state.weapon.aModules[1], -1);
    EXPECT_EQ(bag.GetItem(aGuns[2])->state.weapon.aModules[1], -1);

    // The save skips pending crafts and raid-only items; a load rebuilds the rest.
    bag.Add(Stack("ID_RAID_MAP", 1), false);
    pCamp->HandleNetworkEvent(e_InventoryEventCraftStarted, aCraft, 16);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("b");
    doc.InsertEndChild(pRoot);
    EXPECT_TRUE(pCamp->SaveXML(pRoot));
    EXPECT_FALSE(m_Shell.bSaveFailed);
    int nItems = 0;
    for (const tinyxml2::XMLElement* p = pRoot->FirstChildElement("inventory")->FirstChildElement("item"); p;
         p = p->NextSiblingElement("item"))
        ++nItems;
    EXPECT_EQ(nItems, 6) << "planks, kit, three guns, the scope";
    CGameComponent_Inventory* pLoaded = Inventory(10001, 0, true);
    ASSERT_TRUE(pLoaded->LoadXML(pRoot));
    EXPECT_TRUE(pLoaded->GetInventory().IsSynchronised());
    EXPECT_EQ(pLoaded->GetInventory().GetCount(), 6);
    EXPECT_FALSE(pLoaded->LoadXML(pRoot)) << "a synchronised shared inventory refuses a second load";

    // An empty inventory cancels the save with the error screen, also when its entity is asked to save
    // through the components' save message as the building and character saves ask it.
    CGameComponent_Inventory* pEmpty = Inventory(10002, 0, true);
    pEmpty->GetInventory().SetSynchronised(true);
    SSaveXmlMessage save{&doc, pRoot};
    pEmpty->GetEntity()->SendGameplayMessage(e_MsgSaveXML, &save, sizeof(save));
    EXPECT_TRUE(m_Shell.bSaveFailed) << "the save manager does not write the file";
    EXPECT_EQ(m_Values.errors, std::vector<uint32_t>{CGameComponent_Inventory::kInvalidSaveTextId});
    m_Shell.bSaveFailed = false;
    EXPECT_FALSE(pEmpty->SaveXML(pRoot));
    EXPECT_TRUE(m_Shell.bSaveFailed);
}
} // namespace
