// World items: the state its setters write (seen by every half), and the pick-up that hands the items to
// the picking player's inventory, or leaves the item in place for an unknown item, a picker that is no
// player and a request of the wrong length.
#include "support/TestSessionShell.h"
#include "tests/game/camp/CampFixture.h"

#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/containers/WorldItem.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"
#include "game/data/database/GameDataWriter.h"
#include "online/account/LevelKinds.h"
#include "game/entities/entity/InteractionMessages.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"

#include "game/levels/objects/props/MovableObject.h"

#include "game/levels/level/GameLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
class WorldItemTest : public camptest::CampLayerTest
{
protected:
    static constexpr int32_t kItemId = 22000;
    static constexpr int32_t kPlayerId = 22001;
    static constexpr int32_t kCrateId = 22002;

    void SetUp() override
    {
        camptest::CampLayerTest::SetUp();
        m_pItemEntity = Active(kItemId, 0, kEntityTypeWorldItem);
        m_pItem = new CGameComponent_WorldItem;
        m_pItemEntity->AddComponent(m_pItem);
        m_pItemEntity->Reset();
        m_pPlayer = Active(kPlayerId, 0, 0);
        m_pBag = new CGameComponent_Inventory(64, false);
        m_pPlayer->AddComponent(m_pBag);
        m_pPlayer->Reset();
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
        m_pItem->RefreshState();
    }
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
    m_pItemEntity->Reset();
    Place("ID_PLANK", 7);
    const auto& state = m_pItem->Draw()->GetState();
    EXPECT_EQ(state.nItemId, int32_t(HashStringId("ID_PLANK")));
    EXPECT_EQ(state.nCount, 7);
    EXPECT_FLOAT_EQ(state.afPosition[0], 120.0f);
    EXPECT_NEAR(std::abs(state.afRotation[1]), std::sqrt(0.5f), 1e-5f) << "a quarter turn about the vertical";
    EXPECT_FLOAT_EQ(state.fSpawnTime, m_pItemEntity->GetResetTime());
    EXPECT_EQ(state.nShown, 1);
    int32_t nItemId = 0;
    m_pItemEntity->SendDrawMessage(e_InteractionMsg_ItemId, &nItemId, 4);
    EXPECT_EQ(nItemId, int32_t(HashStringId("ID_PLANK")));
    EXPECT_EQ(std::memcmp(m_pItem->GetGameplay()->GetNetworkData(), &state, sizeof(state)), 0);
    EXPECT_EQ(m_pItem->GetGameplay()->GetNetworkDataLength(), 80);
}

TEST_F(WorldItemTest, APlayerPicksTheItemsUp)
{
    Place("ID_PLANK", 7);
    ASSERT_TRUE(SendFromOtherPeer(kItemId, CGameComponent_WorldItem::kEventPickUp, Int(kPlayerId)));
    EXPECT_EQ(Held("ID_PLANK"), 7u);
    EXPECT_EQ(m_pItem->Gameplay()->GetState().nCount, 0);
    // A second request finds nothing left to give.
    ASSERT_TRUE(SendFromOtherPeer(kItemId, CGameComponent_WorldItem::kEventPickUp, Int(kPlayerId)));
    EXPECT_EQ(Held("ID_PLANK"), 7u);
}

TEST_F(WorldItemTest, ABadPickUpLeavesTheItemInPlace)
{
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
        Place(c.pItem, 3);
        ASSERT_TRUE(SendFromOtherPeer(kItemId, CGameComponent_WorldItem::kEventPickUp, c.payload));
        EXPECT_EQ(m_pItem->Gameplay()->GetState().nCount, 3);
        EXPECT_EQ(Held("ID_PLANK"), 0u);
    }
}

// An arrow stuck in a placed object falls when the object is taken out of the world (its instance flagged
// removed) and is no pick-up any more; an item of another kind stuck there stays where it lies.
TEST_F(WorldItemTest, AnArrowFallsWhenTheObjectItIsStuckInGoesAndOtherItemsStay)
{
    SWorldDescriptionData world = datatest::FixtureWorld();
    for (SItemData& item : world.items)
        if (item.sId == "ID_SHELLS")
            item.sAmmoType = "AMMO_TYPE_ARROW";
    const std::string path = m_pFolder->File("WDM2_Arrows.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    m_pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));

    CKelvarWorld level(nullptr);
    level.MakeEmpty();
    level.InitInstanceTable(4);
    level.SetInstanceCount(0);
    CKelvarInstance* pCrate = new CKelvarInstance; // the world's
    level.AddInstance(pCrate);
    struct SWorldGuard
    {
        CKelvarWorld* pPrevious = g_pKelvarWorld;
        ~SWorldGuard() { g_pKelvarWorld = pPrevious; }
    } worldGuard;
    g_pKelvarWorld = &level;

    struct Case
    {
        const char* pItem;
        bool bFalls;
    };
    for (const Case& c : {Case{"ID_PLANK", false}, Case{"ID_SHELLS", true}})
    {
        SCOPED_TRACE(c.pItem);
        pCrate->m_nFlags &= ~CInstanceFlags(e_InstanceFlag_NoCollision);
        Place(c.pItem, 1);
        m_pItem->SetStuckInstance(pCrate->m_nId);
        Step(3);
        ASSERT_EQ(m_pManager->FindByNetworkId(kItemId), m_pItemEntity) << "the object still stands";
        pCrate->m_nFlags |= e_InstanceFlag_NoCollision; // taken out of the world
        Step(3);
        EXPECT_EQ(m_pManager->FindByNetworkId(kItemId) == nullptr, c.bFalls);
    }
}

// World items on their own entity kind (CGameEntity_Item), placed one after the other.
class WorldItemRecycleTest : public WorldItemTest
{
protected:
    CGameEntity* PlaceItem(int32_t nId, float fClock)
    {
        SetEngineClockTime(fClock);
        m_Items.emplace_back(CGameEntity::Assemble(new CGameEntity_Item(kEntityTypeWorldItem),
                                                   {new CGameComponent_WorldItem}));
        m_pPool->AddEntity(m_Items.back().get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, kEntityTypeWorldItem);
        CGameEntity* pEntity = m_pPool->GetOrCreateForNetworkId(kEntityTypeWorldItem, nId);
        EXPECT_EQ(pEntity, m_Items.back().get());
        if (CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(pEntity))
        {
            const float afAt[3] = {10.0f * float(nId % 100), 0.0f, 5.0f};
            pItem->SetPosition(afAt);
            pItem->RefreshState();
        }
        return pEntity;
    }
    std::vector<std::unique_ptr<CGameEntity>> m_Items; // outlive the fixture's layer
};

TEST_F(WorldItemRecycleTest, AFullPoolGivesUpItsOldestWorldItem)
{
    PlaceItem(22101, 300.0f);
    PlaceItem(22102, 310.0f);
    PlaceItem(22103, 305.0f);
    ASSERT_EQ(m_pPool->FindInactiveByType(kEntityTypeWorldItem), nullptr) << "every world item is out";
    // The next item taken reuses the one placed first; the other two stay where they are.
    CGameEntity* pTaken = m_pPool->TakeEntity(kEntityTypeWorldItem);
    ASSERT_EQ(pTaken, m_Items[0].get());
    EXPECT_EQ(m_pManager->FindByNetworkId(22101), nullptr);
    EXPECT_EQ(m_pManager->FindByNetworkId(22102), m_Items[1].get());
    EXPECT_EQ(m_pManager->FindByNetworkId(22103), m_Items[2].get());
    // A container (no world item) is never given up.
    EXPECT_LT(CGameEntity_Item(kEntityTypeContainer).GetRecyclePriority(), 0.0f);
}

TEST_F(WorldItemRecycleTest, AWorldItemStandsWhereItWasPlaced)
{
    CGameEntity* pEntity = PlaceItem(22142, 300.0f);
    SEntityPosition position;
    pEntity->GetPosition(&position);
    EXPECT_FLOAT_EQ(position.x, 420.0f);
    EXPECT_FLOAT_EQ(position.z, 5.0f);
}

// An item entity answers its movable object's shown place when nothing else places it, and leaves the
// caller's record as it was when nothing places it at all.
TEST(ItemEntityPosition, AMovableObjectPlacesItAndWithoutAnyPlaceTheRecordIsKept)
{
    CGameEntity_Item bare(kEntityTypeDoor);
    SEntityPosition kept;
    kept.x = 7.0f, kept.y = 8.0f, kept.z = 9.0f;
    bare.GetPosition(&kept);
    EXPECT_FLOAT_EQ(kept.x, 7.0f);
    EXPECT_FLOAT_EQ(kept.z, 9.0f);

    std::unique_ptr<CGameEntity> pCart(CGameEntity::Assemble(new CGameEntity_Item(kEntityTypeDoor),
                                                             {new CGameComponent_MovableObject}));
    auto* pMovable = static_cast<CGameComponent_MovableObject*>(
        pCart->GetComponent(pCart->FindComponentIndex(e_ComponentKind_MovableObject)));
    SMovableObjectState state{};
    state.nMeshType = -1;
    state.nBodyBone = -1;
    state.aPosition[0] = 310.0f, state.aPosition[1] = 12.0f, state.aPosition[2] = -40.0f;
    state.aOrientation[3] = 1.0f;
    std::vector<uint8_t> bytes;
    state.Write(bytes);
    pMovable->Draw()->ReadState(bytes.data(), int32_t(bytes.size()));
    SEntityPosition at;
    pCart->GetPosition(&at);
    EXPECT_FLOAT_EQ(at.x, 310.0f);
    EXPECT_FLOAT_EQ(at.y, 12.0f);
    EXPECT_FLOAT_EQ(at.z, -40.0f);
}
} // namespace

namespace
{
// The tracker's draw half answers the quest it tracks (message 195).
class CTrackerDraw : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_MsgQuestTrackerState && pPayload && nLength == int32_t(sizeof(SQuestTrackerAnswer)))
            static_cast<SQuestTrackerAnswer*>(pPayload)->nQuestId = nQuestId;
    }
    int32_t nQuestId = 0;
};

// The markers the level map was given.
class CMarkerShell : public CTestSessionShell
{
public:
    void AddLevelMapMarker(const SLevelMapMarker& marker) override { markers.push_back(marker); }
    std::vector<SLevelMapMarker> markers;
};

class WorldItemDrawTest : public WorldItemTest
{
protected:
    static constexpr int32_t kTrackerId = 22003;

    void SetUp() override
    {
        WorldItemTest::SetUp();
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
        m_Players.players = {{m_pPlayer, 0}};
    }
    void TearDown() override
    {
        CGameSession::SetShell(m_pPreviousShell);
        WorldItemTest::TearDown();
    }
    // A quest list whose quest asks for planks, and the tracker tracking it.
    void TrackPlankQuest()
    {
        using E = SQuestElementData;
        const std::string path = m_pFolder->File("QuestsList.xml");
        ASSERT_TRUE(WriteQuestsList(
            path.c_str(), {{"NPC_CHIEF",
                            {E{"Quests", {{"QuestID", "QUEST_ID_PLANKS"}, {"RaidID", "RAID_A"}}, "",
                               {E{"Kill", {{"ID", "1"}}, "", {}},
                                E{"Gather", {{"ID", "2"}}, "",
                                  {E{"Object", {{"ResourceID", "ID_PLANK"}, {"Number", "3"}}, "", {}}}}}}}}}));
        ASSERT_TRUE(m_pData->LoadQuests(path.c_str()));
        CTestEntity* pTracker = Active(kTrackerId, 0, kEntityTypeQuestTracker);
        auto* pDraw = new CTrackerDraw;
        pDraw->nQuestId = int32_t(HashStringId("QUEST_ID_PLANKS"));
        pTracker->AddComponent(new CGameComponent(43, nullptr, pDraw));
        pTracker->Reset();
    }

    CMarkerShell m_Shell;
    ISessionShell* m_pPreviousShell = nullptr;
};

TEST_F(WorldItemDrawTest, AQuestItemIsMarkedForANearLocalPlayer)
{
    TrackPlankQuest();
    const struct
    {
        float fDistance;
        size_t nMarkers;
    } cases[] = {{700.0f, 1}, {760.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fDistance);
        m_Shell.markers.clear();
        m_pItemEntity->Reset();
        Place("ID_PLANK", 2);
        m_pPlayer->position.x = 120.0f + c.fDistance;
        m_pPlayer->position.y = 4.0f;
        m_pPlayer->position.z = -60.0f;
        Step(3);
        ASSERT_EQ(m_Shell.markers.size(), c.nMarkers);
        if (c.nMarkers == 0)
            continue;
        const SLevelMapMarker& marker = m_Shell.markers[0];
        EXPECT_EQ(marker.nEntity, kItemId);
        EXPECT_FLOAT_EQ(marker.afPosition[0], 120.0f);
        EXPECT_EQ(marker.nKind, CGameComponent_WorldItem::kMarkerKind);
        EXPECT_EQ(marker.nObjective, 1) << "the gathering objective, second of the quest";
        EXPECT_FLOAT_EQ(marker.fScale, 0.3f);
    }
    // An item no objective asks for gets none, nor does any item in the camp.
    m_pPlayer->position.x = 120.0f;
    m_Shell.markers.clear();
    m_pItemEntity->Reset();
    Place("ID_POTION", 2);
    Step(2);
    EXPECT_TRUE(m_Shell.markers.empty());
    m_Values.nKind = e_LevelKind_Camp;
    m_pItemEntity->Reset();
    Place("ID_PLANK", 2);
    Step(2);
    EXPECT_TRUE(m_Shell.markers.empty());
}

TEST_F(WorldItemDrawTest, TheItemKeepsItsGridCellAndGoesWithItsContainer)
{
    CEntityGrid grid;
    grid.SetWorldSize(64000);
    Place("ID_PLANK", 2);
    Step();
    CGameEntity* apFound[4];
    ASSERT_EQ(grid.FindNearOfType(SVec3(120.0f, 4.0f, -60.0f), false, kEntityTypeWorldItem, apFound, 4), 1);
    EXPECT_EQ(apFound[0], m_pItemEntity);

    const float afFar[3] = {9000.0f, 0.0f, 9000.0f};
    m_pItem->SetPosition(afFar);
    Step();
    EXPECT_EQ(grid.FindNearOfType(SVec3(120.0f, 4.0f, -60.0f), false, kEntityTypeWorldItem, apFound, 4), 0);
    EXPECT_EQ(grid.FindNearOfType(SVec3(9000.0f, 0.0f, 9000.0f), false, kEntityTypeWorldItem, apFound, 4), 1);

    // Held by a container: the item follows it once it has moved more than 5 units.
    CTestEntity* pChest = Active(22004, 0, 2001);
    auto* pContainer = new CGameComponent_ItemsContainer;
    pChest->AddComponent(pContainer);
    pChest->Reset();
    static constexpr float kTurn[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    pContainer->Place(SVec3(9000.0f, 0.0f, 8990.0f), kTurn, -1);
    m_pItem->SetContainerSlot(22004, 0);
    Step();
    pContainer->Place(SVec3(9003.0f, 0.0f, 8990.0f), kTurn, -1);
    Step();
    EXPECT_FLOAT_EQ(m_pItem->Draw()->GetState().afPosition[0], 9000.0f) << "3 units: it stays";
    pContainer->Place(SVec3(9010.0f, 0.0f, 8990.0f), kTurn, -1);
    Step();
    EXPECT_FLOAT_EQ(m_pItem->Draw()->GetState().afPosition[0], 9010.0f);
    EXPECT_FLOAT_EQ(m_pItem->Gameplay()->GetState().afPosition[0], 9010.0f);
    EXPECT_FLOAT_EQ(m_pItem->Draw()->GetState().afPosition[2], 9000.0f);

    // In a level whose sector there is not loaded, the item stays where it was; loaded, it follows again.
    {
        CGameLevel level;
        ASSERT_TRUE(level.InitGrid(16)); // 16 x 16 sectors from -16,000: the item stands in sector (12, 12)
        pContainer->Place(SVec3(9030.0f, 0.0f, 8990.0f), kTurn, -1);
        Step();
        EXPECT_FLOAT_EQ(m_pItem->Draw()->GetState().afPosition[0], 9010.0f) << "its sector is not loaded";
        CBlock block;
        ASSERT_TRUE(level.SetBlock(12, 12, &block));
        Step();
        EXPECT_FLOAT_EQ(m_pItem->Draw()->GetState().afPosition[0], 9030.0f);
        pContainer->Place(SVec3(9010.0f, 0.0f, 8990.0f), kTurn, -1);
        Step();
    }
    EXPECT_FLOAT_EQ(m_pItem->Draw()->GetState().afPosition[0], 9010.0f);

    // Held by a container that is no more: the item goes with it and leaves the grid.
    m_pItem->SetContainerSlot(99999, 0);
    Step(2);
    EXPECT_FALSE(m_pItemEntity->IsActive());
    EXPECT_EQ(grid.FindNearOfType(SVec3(9010.0f, 0.0f, 9000.0f), false, kEntityTypeWorldItem, apFound, 4), 0);
}
// The item's model is drawn turned as the item was placed: the rotation given (rows: where the model's own
// x, y and z axes point) is the one the model is posed with, and the model's long side (its x axis) lies
// along the first row. A transposed conversion would turn every quarter turn the other way.
TEST_F(WorldItemDrawTest, TheModelIsDrawnTurnedAsTheItemWasPlaced)
{
    CMorvaInstance model;
    model.m_nMesh = 4000; // unknown to the mesh tables: posed, then not drawn
    SObjectRecord* pPlank = const_cast<SObjectRecord*>(m_pData->GetObjectRecord(m_pData->FindObjectIndexByName("ID_PLANK")));
    ASSERT_TRUE(pPlank && !pPlank->meshes.empty());
    pPlank->meshes.front().pInstance = &model;
    const float s = std::sqrt(0.5f);
    const struct
    {
        const char* pName;
        float afTurn[9];
    } cases[] = {
        {"a quarter about the vertical", {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {"a quarter about x", {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {"a quarter about z", {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {"an eighth about the vertical, then tipped", {s, 0, -s, -0.5f, s, -0.5f, 0.5f, s, 0.5f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const float afAt[3] = {120.0f, 4.0f, -60.0f};
        m_pItem->SetItemId(int32_t(HashStringId("ID_PLANK")));
        m_pItem->SetCount(1);
        m_pItem->SetPosition(afAt);
        m_pItem->SetRotationFromMatrix(c.afTurn);
        Step();
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(model.m_aOrientation[i], c.afTurn[i], 1e-4f) << "element " << i;
        float afWorld[12];
        model.GetWorldAffine(afWorld);
        const float afEnd[3] = {10.0f, 0.0f, 0.0f}; // the far end of the plank's long side
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(afEnd[0] * afWorld[k] + afWorld[9 + k], afAt[k] + 10.0f * c.afTurn[k], 1e-3f) << "axis " << k;
    }
    pPlank->meshes.front().pInstance = nullptr;
}
} // namespace
