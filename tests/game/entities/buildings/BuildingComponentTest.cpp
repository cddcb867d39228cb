// The building component on a workshop and a defence of the entity layer: the maximum life its level
// gives, upgrades and repairs paid from the building's inventory, the paced damage alerts, the hits that do
// no damage, and the half refund of a destroyed or torn-down defence.
#include "game/entities/network/PackList.h"
#include "../../camp/CampFixture.h"

#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "net/session/NetworkRights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The world items a refund would lay down.
class CRefundRecorder : public IBuildingServices
{
public:
    bool PlaceRefund(int32_t nObjectIndex, int32_t nCount, const SVec3& vCentre, float fRadius) override
    {
        placed.push_back({nObjectIndex, nCount});
        vLastCentre = vCentre;
        fLastRadius = fRadius;
        return true;
    }
    std::vector<SBuildingRefund> placed;
    SVec3 vLastCentre;
    float fLastRadius = 0.0f;
};

class BuildingComponentTest : public camptest::CampLayerTest
{
protected:
    static constexpr int32_t kWorkshopId = 20000;
    static constexpr int32_t kWallId = 20001;
    static constexpr int32_t kPlayerId = 20002;
    static constexpr int32_t kWalkerId = 20003;

    void SetUp() override
    {
        camptest::CampLayerTest::SetUp();
        // The fixture's world, with wood and stone, a workshop of 500 life growing by 100 a level over
        // levels 1-2 (2 wood and 1 stone a level, repaired with 2 wood of 25 each) and by 50 over 3-5, and a
        // wall built from 3 wood whose levels 1-4 cost 2 wood each.
        SWorldDescriptionData world = datatest::FixtureWorld();
        world.items.push_back(SItemData{"ID_WOOD", ""});
        world.items.push_back(SItemData{"ID_STONE", ""});
        SBuildingData& workshop = world.workshops[0];
        workshop.nLevelMin = 1;
        workshop.nLevelMax = 5;
        workshop.nBaseDurability = 500;
        workshop.upgrades = {{1, 2, 100, {{"ID_WOOD", 2}, {"ID_STONE", 1}}, {{"ID_WOOD", 2, true, 25}}},
                             {3, 5, 50, {}, {}}};
        SBuildingData& wall = world.defenses[0];
        wall.nLevelMin = 1;
        wall.nLevelMax = 4;
        wall.nBaseDurability = 100;
        wall.upgrades = {{1, 4, 10, {{"ID_WOOD", 2}, {"ID_STONE", 1, false}}, {}}};
        for (SRecipeData& recipe : world.recipes)
            if (recipe.sId == "RECIPE_WALL")
                recipe.ingredients = {{"ID_WOOD", 3}};
        const std::string path = m_pFolder->File("WDM2_Buildings.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData.reset();
        CDataChecksum::Reset();
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_nWood = m_pData->FindObjectIndexByName("ID_WOOD");
        m_nStone = m_pData->FindObjectIndexByName("ID_STONE");
        SetBuildingServices(&m_Refunds);

        m_pPlayer = Active(kPlayerId, 0, kEntityTypePlayer);
        m_pPlayerLog = new CTestComponent(43, 0);
        m_pPlayer->AddComponent(m_pPlayerLog);
        m_Players.players = {{m_pPlayer, 0}};
        m_pWalker = Active(kWalkerId, 0, 1001);
    }
    void TearDown() override
    {
        SetBuildingServices(nullptr);
        camptest::CampLayerTest::TearDown();
    }

    // A building entity with its building, life and inventory components, set up at that level.
    CTestEntity* Make(int32_t nId, int32_t nType, const char* pBuildingId, int32_t nLevel)
    {
        CTestEntity* pEntity = Active(nId, 0, nType);
        m_pBuilding = new CGameComponent_Building;
        pEntity->AddComponent(m_pBuilding);
        m_pLife = new CGameComponent_Life(kBuildingMaximumLife, false);
        pEntity->AddComponent(m_pLife);
        m_pInventory = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, true);
        pEntity->AddComponent(m_pInventory);
        pEntity->Reset();
        SBuildingInfo info;
        info.aPosition[0] = 300.0f;
        info.aPosition[2] = -40.0f;
        info.nLevel = int16_t(nLevel);
        info.nBuildingId = int32_t(HashStringId(pBuildingId));
        pEntity->SendGameplayMessage(e_MsgBuildingSetInfo, &info, int32_t(sizeof(info)));
        return pEntity;
    }
    void Give(int32_t nObject, uint32_t nCount)
    {
        m_pInventory->GetInventory().Add(MakeItemStack(nObject, nCount), false);
    }
    uint32_t Held(int32_t nObject) const
    {
        int32_t anHandles[8];
        const SInventory& inventory = m_pInventory->GetInventory();
        const int32_t n = inventory.GetItems(nObject, anHandles, 8);
        uint32_t nTotal = 0;
        for (int32_t i = 0; i < n; ++i)
            nTotal += inventory.GetItem(anHandles[i])->GetCount();
        return nTotal;
    }
    float Life() const { return m_pLife->Gameplay()->GetLife(); }
    float MaxLife() const { return m_pLife->Gameplay()->GetMaximum(); }
    static void Hit(int32_t nTarget, int32_t nAttacker, float fDamage)
    {
        HitInfo hit;
        hit.m_nAttackerId = nAttacker;
        hit.m_fDamage = fDamage;
        hit.m_nHitKind = 15;
        std::vector<uint8_t> bytes;
        hit.Write(bytes);
        SendHere(nTarget, kNetEventHit, bytes);
    }
    // The alerts (event 256) the player got: {state, definition index}.
    std::vector<std::pair<int32_t, int32_t>> Alerts() const
    {
        std::vector<std::pair<int32_t, int32_t>> alerts;
        const SHalfLog& log = m_pPlayerLog->Gameplay()->log;
        for (size_t i = 0; i < log.events.size(); ++i)
            if (log.events[i] == e_BuildingEventAlert)
            {
                SBuildingAlert alert;
                EXPECT_TRUE(NetworkRecord::ReadExact(log.eventPayloads[i].data(), int32_t(log.eventPayloads[i].size()),
                                                     alert, "test"));
                alerts.emplace_back(alert.nState, alert.nDefinition);
            }
        return alerts;
    }
    static std::vector<uint8_t> Int(int32_t n)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &n, 4);
        return bytes;
    }

    CRefundRecorder m_Refunds;
    CTestEntity* m_pPlayer = nullptr;
    CTestComponent* m_pPlayerLog = nullptr;
    CTestEntity* m_pWalker = nullptr;
    CGameComponent_Building* m_pBuilding = nullptr;
    CGameComponent_Life* m_pLife = nullptr;
    CGameComponent_Inventory* m_pInventory = nullptr;
    int32_t m_nWood = -1;
    int32_t m_nStone = -1;
};

TEST_F(BuildingComponentTest, TheLevelGivesTheMaximumLife)
{
    const struct
    {
        int32_t nLevel;
        uint16_t nMaxLife;
        float fLife; // the life component's: untouched below the first range
    } cases[] = {
        {0, 500, kBuildingMaximumLife},
        {1, 600, 600.0f},
        {3, 750, 750.0f}, // 500 + 2 x 100 + 1 x 50
        {5, 850, 850.0f},
        {6, 850, kBuildingMaximumLife}, // above every range: the block's maximum only
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nLevel);
        TearDown();
        SetUp();
        Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", c.nLevel);
        EXPECT_EQ(m_pBuilding->Gameplay()->GetState().nMaxLife, c.nMaxLife);
        EXPECT_EQ(m_pBuilding->Gameplay()->GetLevel(), c.nLevel);
        EXPECT_FLOAT_EQ(Life(), c.fLife);
        // Every peer reads it through message 171 on the draw half.
        SBuildingInfo info;
        m_pBuilding->GetEntity()->SendDrawMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
        EXPECT_EQ(info.nMaxLife, c.nMaxLife);
        EXPECT_EQ(info.nLevel, c.nLevel);
        EXPECT_FLOAT_EQ(info.aPosition[0], 300.0f);
    }
}

TEST_F(BuildingComponentTest, AnUnknownBuildingIdDoesNothing)
{
    CTestEntity* pEntity = Make(kWorkshopId, kEntityTypeCampBuilding, "ID_NO_SUCH_BUILDING", 3);
    int32_t nIndex = 7;
    pEntity->SendGameplayMessage(e_MsgBuildingDefinition, &nIndex, 4);
    EXPECT_EQ(nIndex, -1);
    EXPECT_EQ(m_pBuilding->Gameplay()->GetState().nMaxLife, 0);
    EXPECT_FLOAT_EQ(MaxLife(), kBuildingMaximumLife);
    uint8_t aUpgrade[5] = {1, 0, 0, 0, 9};
    pEntity->SendGameplayMessage(e_MsgBuildingUpgradeTo, aUpgrade, 5);
    EXPECT_EQ(aUpgrade[4], 0);
}

TEST_F(BuildingComponentTest, AnUpgradeGoesOnlyToTheNextLevel)
{
    CTestEntity* pEntity = Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", 2);
    const struct
    {
        int32_t nLevel;
        uint8_t nAnswer;
        int32_t nLevelAfter;
    } cases[] = {{4, 0, 2}, {2, 0, 2}, {3, 1, 3}, {5, 0, 3}, {4, 1, 4}};
    for (const auto& c : cases)
    {
        uint8_t aPayload[5] = {};
        std::memcpy(aPayload, &c.nLevel, 4);
        pEntity->SendGameplayMessage(e_MsgBuildingUpgradeTo, aPayload, 5);
        EXPECT_EQ(aPayload[4], c.nAnswer) << c.nLevel;
        EXPECT_EQ(m_pBuilding->Gameplay()->GetLevel(), c.nLevelAfter) << c.nLevel;
    }
    EXPECT_FLOAT_EQ(MaxLife(), 800.0f);
}

TEST_F(BuildingComponentTest, AnUpgradeRequestIsPaidInFullOrNotAtAll)
{
    Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", 1);
    Give(m_nWood, 5);
    // Wood but no stone: nothing is taken while the request waits, and it is dropped after 10 s.
    SendHere(kWorkshopId, e_BuildingEventUpgrade, {});
    ASSERT_TRUE(m_pBuilding->Gameplay()->IsUpgradeRequested());
    Step(60 * 5);
    EXPECT_EQ(m_pBuilding->Gameplay()->GetLevel(), 1);
    EXPECT_EQ(Held(m_nWood), 5u);
    Step(60 * 6);
    EXPECT_FALSE(m_pBuilding->Gameplay()->IsUpgradeRequested());
    Give(m_nStone, 1);
    Step();
    EXPECT_EQ(m_pBuilding->Gameplay()->GetLevel(), 1) << "a dropped request stays dropped";

    // With the whole cost the level rises by one, the cost leaves the inventory, and the life is full.
    SendHere(kWorkshopId, e_BuildingEventUpgrade, {});
    Step();
    EXPECT_EQ(m_pBuilding->Gameplay()->GetLevel(), 2);
    EXPECT_EQ(Held(m_nWood), 3u);
    EXPECT_EQ(Held(m_nStone), 0u);
    EXPECT_FLOAT_EQ(Life(), 700.0f);
    EXPECT_FALSE(m_pBuilding->Gameplay()->IsUpgradeRequested());
}

TEST_F(BuildingComponentTest, RequestsOfTheWrongLengthOrWithoutTheRightAreRefused)
{
    CTestEntity* pEntity = Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", 1);
    (void)pEntity;
    ASSERT_TRUE(SendFromOtherPeer(kWorkshopId, e_BuildingEventUpgrade, {1}));
    ASSERT_TRUE(SendFromOtherPeer(kWorkshopId, e_BuildingEventRepair, {1, 0}));
    EXPECT_FALSE(m_pBuilding->Gameplay()->IsUpgradeRequested());
    EXPECT_EQ(m_pBuilding->Gameplay()->GetRepairQueueLength(), 0);

    Network::CNetworkRights::Get().SetPeerRights(
        kOtherPeer, Network::CNetworkRights::kAllRights & ~(1u << Network::kRightLevelUpBuildings));
    ASSERT_TRUE(SendFromOtherPeer(kWorkshopId, e_BuildingEventUpgrade, {}));
    ASSERT_TRUE(SendFromOtherPeer(kWorkshopId, e_BuildingEventRepair, Int(1)));
    EXPECT_FALSE(m_pBuilding->Gameplay()->IsUpgradeRequested());
    EXPECT_EQ(m_pBuilding->Gameplay()->GetRepairQueueLength(), 0);

    Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, Network::CNetworkRights::kAllRights);
    ASSERT_TRUE(SendFromOtherPeer(kWorkshopId, e_BuildingEventUpgrade, {}));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(SendFromOtherPeer(kWorkshopId, e_BuildingEventRepair, Int(1)));
    EXPECT_TRUE(m_pBuilding->Gameplay()->IsUpgradeRequested());
    EXPECT_EQ(m_pBuilding->Gameplay()->GetRepairQueueLength(), CGameComponent_Building::kMaxRepairRequests);
}

TEST_F(BuildingComponentTest, RepairsHealFromTheInventory)
{
    CTestEntity* pEntity = Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", 2);
    // At full life a repair step answers false and heals nothing.
    uint8_t nAnswer = 9;
    pEntity->SendGameplayMessage(e_MsgBuildingRepairStep, &nAnswer, 1);
    EXPECT_EQ(nAnswer, 0);
    Hit(kWorkshopId, kWalkerId, 100.0f);
    ASSERT_FLOAT_EQ(Life(), 600.0f);
    // A step paid by the caller heals the range's 25 at once.
    pEntity->SendGameplayMessage(e_MsgBuildingRepairStep, &nAnswer, 1);
    EXPECT_EQ(nAnswer, 1);
    EXPECT_FLOAT_EQ(Life(), 625.0f);

    // A queued repair waits for its 2 wood, then takes them and heals 25; a stale level is dropped.
    SendHere(kWorkshopId, e_BuildingEventRepair, Int(1));
    SendHere(kWorkshopId, e_BuildingEventRepair, Int(2));
    Step();
    EXPECT_EQ(m_pBuilding->Gameplay()->GetRepairQueueLength(), 1) << "the level-1 request is dropped";
    EXPECT_FLOAT_EQ(Life(), 625.0f);
    Give(m_nWood, 3);
    Step();
    EXPECT_FLOAT_EQ(Life(), 650.0f);
    EXPECT_EQ(Held(m_nWood), 1u);
    EXPECT_EQ(m_pBuilding->Gameplay()->GetRepairQueueLength(), 0);
}

TEST_F(BuildingComponentTest, DamageAlertsArePacedAndPlayersDoNoDamage)
{
    Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", 3);
    int32_t nDefinition = -1;
    m_pBuilding->GetEntity()->SendGameplayMessage(e_MsgBuildingDefinition, &nDefinition, 4);
    ASSERT_GE(nDefinition, 0);
    Hit(kWorkshopId, kPlayerId, 300.0f);
    EXPECT_FLOAT_EQ(Life(), 750.0f) << "a player's hit does nothing";
    EXPECT_TRUE(Alerts().empty());

    Hit(kWorkshopId, kWalkerId, 100.0f); // 650: the first alert names the building
    Hit(kWorkshopId, kWalkerId, 100.0f); // 550 within 10 s: paced
    Hit(kWorkshopId, kWalkerId, 350.0f); // 200, at or below 30 %: named at once
    Hit(kWorkshopId, kWalkerId, 10.0f);  // 190: paced again
    Step(60 * 11);
    Hit(kWorkshopId, kWalkerId, 10.0f);  // 180, 11 s later: named
    Hit(kWorkshopId, kWalkerId, 500.0f); // destroyed
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0, nDefinition}, {0, -1}, {1, nDefinition}, {0, -1}, {1, nDefinition}, {2, nDefinition}};
    EXPECT_EQ(Alerts(), expected);
    EXPECT_FLOAT_EQ(Life(), 0.0f);
    EXPECT_TRUE(m_Refunds.placed.empty()) << "a workshop refunds nothing when it breaks";
}

TEST_F(BuildingComponentTest, ADestroyedDefenceRefundsHalfItsCost)
{
    Make(kWallId, kEntityTypeCampTrap, "ID_WALL", 4);
    Hit(kWallId, kWalkerId, 10000.0f);
    // The recipe's 3 wood and four levels of 2: ceil(11 x 0.5); the stone was never consumed.
    ASSERT_EQ(m_Refunds.placed.size(), 1u);
    EXPECT_EQ(m_Refunds.placed[0].nObjectIndex, m_nWood);
    EXPECT_EQ(m_Refunds.placed[0].nCount, 6);
    EXPECT_FLOAT_EQ(m_Refunds.vLastCentre.x, 300.0f);
    EXPECT_FLOAT_EQ(m_Refunds.fLastRadius, 300.0f);
    EXPECT_TRUE(Alerts().empty()) << "defences alert nobody";
}

TEST_F(BuildingComponentTest, TearingDownNeedsTheRight)
{
    Make(kWallId, kEntityTypeCampTrap, "ID_WALL", 1);
    Network::CNetworkRights::Get().SetPeerRights(
        kOtherPeer, Network::CNetworkRights::kAllRights & ~(1u << Network::kRightDestroyBuildings));
    ASSERT_TRUE(SendFromOtherPeer(kWallId, e_BuildingEventTearDown, {}));
    EXPECT_TRUE(m_Refunds.placed.empty()) << "no refund farmed without the right";
    ASSERT_TRUE(SendFromOtherPeer(kWallId, e_BuildingEventTearDown, {0}));
    EXPECT_TRUE(m_Refunds.placed.empty()) << "a payload of the wrong length";

    Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, Network::CNetworkRights::kAllRights);
    ASSERT_TRUE(SendFromOtherPeer(kWallId, e_BuildingEventTearDown, {}));
    ASSERT_EQ(m_Refunds.placed.size(), 1u);
    EXPECT_EQ(m_Refunds.placed[0].nCount, 3) << "ceil((3 + 2) x 0.5)";
}

TEST_F(BuildingComponentTest, AStateForAnotherBuildingIsRejected)
{
    Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", 1);
    Step();
    SBuildingState incoming = m_pBuilding->Gameplay()->GetState();
    ASSERT_TRUE(incoming.IsValid());
    EXPECT_EQ(m_pBuilding->Draw()->ReceiveTimedState(&incoming, int32_t(sizeof(incoming)), 0.0f), int32_t(sizeof(SBuildingState)));
    incoming.nBuildingId = int32_t(HashStringId("ID_FORGE"));
    EXPECT_EQ(m_pBuilding->Draw()->ReceiveTimedState(&incoming, int32_t(sizeof(incoming)), 0.0f), -1);
    EXPECT_EQ(m_pBuilding->Draw()->ReceiveTimedState(&incoming, int32_t(sizeof(incoming)), 0.0f), -1);
    EXPECT_EQ(m_Values.errors.size(), 1u) << "the error screen shows once";
}
} // namespace

namespace
{
// NPCs look for buildings in the level's entity grid: a set-up workshop stands in the cell of its position,
// follows a move into another cell, and is gone from the grid once deactivated.
TEST_F(BuildingComponentTest, ABuildingKeepsItsEntityGridCell)
{
    CEntityGrid grid;
    grid.SetWorldSize(64000);
    CTestEntity* pWorkshop = Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", 1);
    Step();
    CGameEntity* apFound[4];
    ASSERT_EQ(grid.FindNearOfType(SVec3(300.0f, 0.0f, -40.0f), false, kEntityTypeCampBuilding, apFound, 4), 1);
    EXPECT_EQ(apFound[0], pWorkshop);

    SBuildingInfo info;
    info.aPosition[0] = 9000.0f;
    info.aPosition[2] = 5000.0f;
    info.nLevel = 1;
    info.nBuildingId = int32_t(HashStringId("ID_WORKSHOP"));
    pWorkshop->SendGameplayMessage(e_MsgBuildingSetInfo, &info, int32_t(sizeof(info)));
    Step();
    EXPECT_EQ(grid.FindNearOfType(SVec3(300.0f, 0.0f, -40.0f), false, kEntityTypeCampBuilding, apFound, 4), 0);
    EXPECT_EQ(grid.FindNearOfType(SVec3(9000.0f, 0.0f, 5000.0f), false, kEntityTypeCampBuilding, apFound, 4), 1);

    const int32_t nKey = m_pBuilding->Draw()->GetGridKey();
    pWorkshop->Deactivate();
    EXPECT_EQ(grid.GetCellCount(nKey), 0);
    EXPECT_EQ(m_pBuilding->Draw()->GetGridKey(), -1);
}

// A small level (two blocks a side, 4,000 units): a building set down as far before its placer as the
// placement ghost reaches is still among the entities of the placer's cell and its neighbours, the cells
// his search for what stands before him reads, on every side of it and across the origin.
TEST_F(BuildingComponentTest, ASmallLevelsGridFindsABuildingAPlacementReachAway)
{
    CEntityGrid grid;
    grid.SetWorldSize(4000);
    CTestEntity* pWorkshop = Make(kWorkshopId, kEntityTypeCampBuilding, "ID_WORKSHOP", 1);
    const SVec3 aAt[] = {{-1000.0f, 10.0f, -400.0f}, {0.0f, 0.0f, 0.0f}, {1999.0f, 0.0f, 1999.0f},
                         {-1999.0f, 0.0f, 1500.0f}};
    const SVec3 aOffsets[] = {{0.0f, 0.0f, 1000.0f}, {0.0f, 0.0f, -1000.0f}, {1000.0f, 0.0f, 0.0f},
                              {-1000.0f, 0.0f, 0.0f}, {707.0f, 0.0f, -707.0f}, {-600.0f, 0.0f, 0.0f}};
    for (const SVec3& vAt : aAt)
    {
        SBuildingInfo info;
        info.aPosition[0] = vAt.x;
        info.aPosition[1] = vAt.y;
        info.aPosition[2] = vAt.z;
        info.nLevel = 1;
        info.nBuildingId = int32_t(HashStringId("ID_WORKSHOP"));
        pWorkshop->SendGameplayMessage(e_MsgBuildingSetInfo, &info, int32_t(sizeof(info)));
        Step();
        ASSERT_NE(m_pBuilding->Draw()->GetGridKey(), CEntityGrid::kOutside) << vAt.x << ", " << vAt.z;
        for (const SVec3& d : aOffsets)
        {
            CGameEntity* apFound[4] = {};
            const SVec3 vPlacer(vAt.x - d.x, 0.0f, vAt.z - d.z);
            EXPECT_EQ(grid.FindNearOfType(vPlacer, true, kEntityTypeCampBuilding, apFound, 4), 1)
                << "building at " << vAt.x << ", " << vAt.z << ", placer at " << vPlacer.x << ", " << vPlacer.z;
            EXPECT_EQ(apFound[0], pWorkshop);
        }
    }
}
} // namespace
