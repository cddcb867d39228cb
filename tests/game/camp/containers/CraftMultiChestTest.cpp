// Crafts and repairs paid from the player's inventory and the camp's chests as one transaction: the
// player's part taken locally, the chests' part on their owner, one request in flight, ten at most, and a
// request whose chests' owner leaves or that gets no answer fails.
#include "tests/game/camp/CampFixture.h"

#include "game/camp/containers/CraftMultiChest.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "tests/game/entities/BuildingPartFixture.h"
#include "net/session/NetworkRights.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// What a chest building and a target building do with the manager's messages: a chest hands event 336 to
// the manager on its owner; a building to repair accepts the repair step when told to.
class CChestHalf : public CGC_GameplayInterface
{
public:
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId == CCraftMultiChestManager::kEventTry && CCraftMultiChestManager::Get())
            CCraftMultiChestManager::Get()->NetworkMessageReceive(pData, nLength);
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == CCraftMultiChestManager::kMessageRepair && nLength >= 1)
        {
            static_cast<uint8_t*>(pPayload)[0] = bAcceptRepair ? 1 : 0;
            ++nRepairs;
        }
    }
    bool bAcceptRepair = true;
    int32_t nRepairs = 0;
};

// The player: an inventory, and the answers (337) handed to the manager.
class CAnswerHalf : public CGC_GameplayInterface
{
public:
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId == CCraftMultiChestManager::kEventAnswer && CCraftMultiChestManager::Get())
            CCraftMultiChestManager::Get()->NetworkAnswerReceive(pData, nLength);
    }
};

struct SOutcome
{
    int32_t nCalls = 0;
    bool bSuccess = false;
};
void Done(bool bSuccess, void* pContext)
{
    auto* pOutcome = static_cast<SOutcome*>(pContext);
    ++pOutcome->nCalls;
    pOutcome->bSuccess = bSuccess;
}

class CraftMultiChestTest : public camptest::CampLayerTest
{
protected:
    static constexpr int32_t kPlayerId = 7000;

    void SetUp() override
    {
        CampLayerTest::SetUp();
        m_pPool->SetLoadTimeIds(1);
        m_nPlank = m_pData->FindObjectIndexByName("ID_PLANK");
        ASSERT_GE(m_nPlank, 0);
        m_pPlayer = Active(kPlayerId, 0, 0);
        m_pPlayerInventory = new CGameComponent_Inventory(64, false);
        m_pPlayer->AddComponent(m_pPlayerInventory);
        m_pPlayer->AddComponent(new CGameComponent(43, new CAnswerHalf, nullptr));
        m_pManager = std::make_unique<CCraftMultiChestManager>();
    }
    void TearDown() override
    {
        m_pManager.reset();
        m_pPool.reset();
        m_Chests.clear();
        CBuildingLoader::Destroy();
        CampLayerTest::TearDown();
    }
    // A chest building holding that many planks (none: no stack).
    CGameEntity_Building* Chest(uint32_t nPlanks) { return Building(nPlanks, "ID_BUILDING_CHEST", false); }
    // A workshop: a crafting station (a craft queue) whose own inventory holds that many planks, no chest.
    CGameEntity_Building* Workshop(uint32_t nPlanks) { return Building(nPlanks, "ID_WORKSHOP", true); }
    CGameEntity_Building* Building(uint32_t nPlanks, const char* pId, bool bStation)
    {
        auto pChest = std::make_unique<CGameEntity_Building>(kEntityTypeCampBuilding);
        auto* pPart = new buildingtest::CBuildingPart();
        pChest->AddComponent(pPart);
        auto* pInventory = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, true);
        pChest->AddComponent(pInventory);
        m_pChestHalf = new CChestHalf;
        pChest->AddComponent(new CGameComponent(43, m_pChestHalf, nullptr));
        if (bStation)
            pChest->AddComponent(new CGameComponent(e_ComponentKind_Craft, nullptr, nullptr));
        m_pPool->AddEntity(pChest.get());
        m_Chests.push_back(std::move(pChest));
        auto* p = static_cast<CGameEntity_Building*>(m_pPool->TakeEntity(kEntityTypeCampBuilding));
        EXPECT_NE(p, nullptr);
        pPart->state.info.nBuildingId = int32_t(HashStringId(pId));
        if (nPlanks)
            pInventory->GetInventory().Add(MakeItemStack(m_nPlank, nPlanks), false);
        m_Inventories.push_back(pInventory);
        return p;
    }
    static uint32_t Planks(const CGameComponent_Inventory* pInventory, int32_t nItem)
    {
        uint32_t n = 0;
        for (int32_t i = 0; i < pInventory->GetInventory().GetHighWater(); ++i)
            if (pInventory->GetInventory().Slot(i).nDefinition == nItem)
                n += pInventory->GetInventory().Slot(i).GetCount();
        return n;
    }
    SCraftMultiChestRequest Request(int32_t nQuantity, SOutcome* pOutcome,
                                    int32_t nKind = SCraftMultiChestRequest::e_KindCraft)
    {
        SCraftMultiChestRequest request;
        request.aIngredients[0] = {m_nPlank, nQuantity};
        request.nIngredients = 1;
        request.pPlayer = m_pPlayer;
        request.nKind = nKind;
        request.pfnDone = &Done;
        request.pContext = pOutcome;
        return request;
    }

    int32_t m_nPlank = -1;
    CTestEntity* m_pPlayer = nullptr;
    CGameComponent_Inventory* m_pPlayerInventory = nullptr;
    CChestHalf* m_pChestHalf = nullptr;
    std::vector<CGameComponent_Inventory*> m_Inventories;
    std::vector<std::unique_ptr<CGameEntity_Building>> m_Chests;
    std::unique_ptr<CCraftMultiChestManager> m_pManager;
};

TEST_F(CraftMultiChestTest, APlayerHoldingEverythingFinishesAtOnceAndPaysAlone)
{
    Chest(10);
    m_pPlayerInventory->GetInventory().Add(MakeItemStack(m_nPlank, 5), false);
    SOutcome outcome;
    m_pManager->Enqueue(Request(3, &outcome));
    EXPECT_EQ(outcome.nCalls, 1);
    EXPECT_TRUE(outcome.bSuccess);
    EXPECT_EQ(m_pManager->GetCount(), 0);
    Step(3);
    EXPECT_EQ(Planks(m_pPlayerInventory, m_nPlank), 2u);
    EXPECT_EQ(Planks(m_Inventories[0], m_nPlank), 10u) << "the chest keeps its planks";
}

TEST_F(CraftMultiChestTest, TwoHalfChestsBothPayWhatThePlayerLacks)
{
    Chest(2);
    Chest(2);
    m_pPlayerInventory->GetInventory().Add(MakeItemStack(m_nPlank, 1), false);
    SOutcome outcome;
    m_pManager->Enqueue(Request(5, &outcome));
    Step(5);
    EXPECT_EQ(outcome.nCalls, 1);
    EXPECT_TRUE(outcome.bSuccess);
    EXPECT_EQ(Planks(m_Inventories[0], m_nPlank), 0u);
    EXPECT_EQ(Planks(m_Inventories[1], m_nPlank), 0u);
    EXPECT_EQ(Planks(m_pPlayerInventory, m_nPlank), 0u);
}

// A cancelled order hands its ingredients back to the station's inventory, and the crafting screen counts
// that stock: a craft at the station takes it, before the chests', whether or not the camp has chests.
struct SStationCase
{
    uint32_t nStation, nChest;
    int32_t nQuantity;
    bool bSuccess;
    uint32_t nStationAfter, nChestAfter;
};
class CraftMultiChestStationTest : public CraftMultiChestTest, public testing::WithParamInterface<SStationCase>
{
};

TEST_P(CraftMultiChestStationTest, ACraftAtAStationTakesTheStationsOwnStockFirst)
{
    const SStationCase& c = GetParam();
    CGameEntity_Building* pWorkshop = Workshop(c.nStation);
    if (c.nChest)
        Chest(c.nChest);
    SOutcome outcome;
    SCraftMultiChestRequest request = Request(c.nQuantity, &outcome);
    request.nTarget = pWorkshop->GetNetworkId();
    m_pManager->Enqueue(request);
    Step(5);
    EXPECT_EQ(outcome.nCalls, 1);
    EXPECT_EQ(outcome.bSuccess, c.bSuccess);
    EXPECT_EQ(Planks(m_Inventories[0], m_nPlank), c.nStationAfter) << "the station's planks";
    if (c.nChest)
    {
        EXPECT_EQ(Planks(m_Inventories[1], m_nPlank), c.nChestAfter) << "the chest's planks";
    }
    EXPECT_EQ(m_pManager->GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stocks, CraftMultiChestStationTest,
                         testing::Values(SStationCase{2, 0, 2, true, 0, 0},   // no chest at all: the station pays alone
                                         SStationCase{1, 3, 2, true, 0, 2},   // the station first, the chest the rest
                                         SStationCase{1, 0, 2, false, 1, 0})); // too little anywhere: nothing taken

// Only a crafting station's stock is offered: a craft naming a plain building (or nothing) takes nothing
// from it, and with no chest it fails.
TEST_F(CraftMultiChestTest, ACraftNamingNoStationTakesNothingFromIt)
{
    CGameEntity_Building* pOther = Building(4, "ID_WORKSHOP", false);
    SOutcome outcome;
    SCraftMultiChestRequest request = Request(2, &outcome);
    request.nTarget = pOther->GetNetworkId();
    m_pManager->Enqueue(request);
    Step(5);
    EXPECT_EQ(outcome.nCalls, 1);
    EXPECT_FALSE(outcome.bSuccess);
    EXPECT_EQ(Planks(m_Inventories[0], m_nPlank), 4u);
}

TEST_F(CraftMultiChestTest, ChestsThatHoldTooLittleFailAndTakeNothing)
{
    Chest(1);
    m_pPlayerInventory->GetInventory().Add(MakeItemStack(m_nPlank, 1), false);
    SOutcome outcome;
    m_pManager->Enqueue(Request(5, &outcome));
    Step(5);
    EXPECT_EQ(outcome.nCalls, 1);
    EXPECT_FALSE(outcome.bSuccess);
    EXPECT_EQ(Planks(m_Inventories[0], m_nPlank), 1u);
    EXPECT_EQ(Planks(m_pPlayerInventory, m_nPlank), 1u);
}

TEST_F(CraftMultiChestTest, APeerWithoutTheChestRightIsRefused)
{
    Chest(4);
    Network::CNetworkRights::Get().SetPeerRights(0, Network::CNetworkRights::kAllRights &
                                                        ~(1u << Network::kRightTakeItemsFromChest));
    SOutcome outcome;
    m_pManager->Enqueue(Request(2, &outcome));
    Step(5);
    EXPECT_EQ(outcome.nCalls, 1);
    EXPECT_FALSE(outcome.bSuccess);
    EXPECT_EQ(Planks(m_Inventories[0], m_nPlank), 4u);
}

TEST_F(CraftMultiChestTest, OneInFlightTenQueuedAndTheOwnerLeavingFailsIt)
{
    CGameEntity_Building* pChest = Chest(100);
    m_pDispatcher->RegisterOwner(kOtherPeer, pChest->GetNetworkId(), kEntityTypeCampBuilding); // the chests are remote
    SOutcome outcomes[11];
    for (SOutcome& outcome : outcomes)
        m_pManager->Enqueue(Request(1, &outcome));
    Step(3);
    EXPECT_EQ(m_pManager->GetCount(), 10) << "the 11th is ignored";
    int32_t nSent = 0;
    for (int32_t i = 0; i < 10; ++i)
        nSent += m_pManager->GetState(i) == CCraftMultiChestManager::e_StateSent ? 1 : 0;
    EXPECT_EQ(nSent, 1);

    m_pDispatcher->RegisterOwner(3, pChest->GetNetworkId(), kEntityTypeCampBuilding); // the owner left: peer 3 took over
    m_pManager->Update();
    EXPECT_EQ(outcomes[0].nCalls, 1);
    EXPECT_FALSE(outcomes[0].bSuccess);
    EXPECT_EQ(m_pManager->GetCount(), 9);
    EXPECT_EQ(outcomes[10].nCalls, 0);

    m_pManager->OnAnswer(0, true); // a late answer to the failed request
    EXPECT_EQ(outcomes[0].nCalls, 1);
}

TEST_F(CraftMultiChestTest, ARequestWithoutAnswerFailsAfterThirtySeconds)
{
    CGameEntity_Building* pChest = Chest(100);
    m_pDispatcher->RegisterOwner(kOtherPeer, pChest->GetNetworkId(), kEntityTypeCampBuilding);
    SOutcome outcome;
    m_pManager->Enqueue(Request(1, &outcome));
    SetEngineClockTime(GetEngineClockTime() + 29.0f);
    m_pManager->Update();
    EXPECT_EQ(outcome.nCalls, 0);
    SetEngineClockTime(GetEngineClockTime() + 2.0f);
    m_pManager->Update();
    EXPECT_EQ(outcome.nCalls, 1);
    EXPECT_FALSE(outcome.bSuccess);
}
} // namespace
