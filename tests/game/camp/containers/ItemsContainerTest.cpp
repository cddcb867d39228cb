// Searchable containers: the level's pools hold thirty of them; a placed container stands in the entity
// grid; it is locked by the raid loader's message and unlocked only by a player picking it from near by.
#include "support/TestSessionShell.h"
#include "game/camp/containers/ItemsContainer.h"

#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"

#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/data/database/StringId.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/RaidLoader.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "tests/game/player/FlatLevelWorld.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsMeshData;

namespace
{
// Builds the session's pools twice, with the container maker installed and without it, and scans
// the entity registry after each build.
TEST(ItemsContainers, PoolsHoldThirtyContainersWithTheirComponents)
{
    // The maker has to be in place before the pools are built, because that is when the containers
    // are made.
    InstallItemsContainersInSession();
    CGameSession::Create()->CreateEntityPools(false);
    int32_t nContainers = 0;
    // A registry slot can be empty, so each entry is tested for null before its type is read.
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity* pEntity = CGameEntity::GetRegistered(i);
            pEntity && pEntity->GetEntityType() == kEntityTypeContainer)
        {
            ++nContainers;
            EXPECT_NE(dynamic_cast<CGameEntity_Item*>(pEntity), nullptr);
            const int32_t nContainer = pEntity->FindComponentIndex(e_ComponentKind_ItemsContainer);
            // An index above 0 means another component stands first. Alarm and life must then
            // follow the container component directly, in that order.
            EXPECT_GT(nContainer, 0);
            EXPECT_EQ(pEntity->FindComponentIndex(e_ComponentKind_Alarm), nContainer + 1);
            EXPECT_EQ(pEntity->FindComponentIndex(e_ComponentKind_Life), nContainer + 2);
        }
    EXPECT_EQ(nContainers, kItemsContainersPooled);
    // The session goes before the maker is removed, so the second one builds its pools afresh and
    // the count shows what it makes without a maker.
    CGameSession::Destroy();
    UninstallItemsContainersFromSession();
    CGameSession::Create()->CreateEntityPools(false);
    int32_t nLeft = 0;
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity* pEntity = CGameEntity::GetRegistered(i))
            nLeft += pEntity->GetEntityType() == kEntityTypeContainer;
    EXPECT_EQ(nLeft, 0) << "no maker, no containers";
    CGameSession::Destroy();
}

// A container of the level's entity layer, with a physics engine and an entity grid.
class ItemsContainerTest : public EntityLayerTest
{
protected:
    static constexpr int32_t kContainerId = 700;
    static constexpr int32_t kPlayerId = 701;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        // This peer joins as 0, the same number the container's owner is registered with below, so
        // the container is simulated here. The test of another peer's copy registers owner 1
        // instead.
        JoinSession(0);
        m_pEngine.reset(CPhysicsEngine::Create());
        // Without gravity a body stays where a test puts it.
        m_pEngine->SetGravity(0, 0, 0);
        m_pGrid = std::make_unique<CEntityGrid>();
        m_pGrid->SetWorldSize(4000);
        // The same three components in the same order as the pooled containers have, so the
        // fixture's item behaves like one from the pools.
        m_Item.AddComponents({new CGameComponent_ItemsContainer, new CGameComponent_Alarm,
                              new CGameComponent_Life(kItemsContainerLife, true)});
        m_pPool->AddEntity(&m_Item);
        m_pPool->SetLoadTimeIds(0);
        // The id needs an owner and the pool needs the item before the request below. The pool
        // then hands out this very item for id 700, which gives it its network identity.
        m_pDispatcher->RegisterOwner(0, kContainerId, kEntityTypeContainer);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeContainer, kContainerId), &m_Item);
        m_pContainer = CGameComponent_ItemsContainer::Of(&m_Item);
        ASSERT_NE(m_pContainer, nullptr);
    }
    void TearDown() override
    {
        // The item is deactivated while the grid and the physics engine still exist, because
        // leaving the level takes it out of the grid. The base fixture goes last.
        m_Item.Deactivate();
        m_pGrid.reset();
        m_pEngine.reset();
        EntityLayerTest::TearDown();
    }
    void StepPhysics(int nSteps)
    {
        for (int i = 0; i < nSteps; ++i)
        {
            m_pEngine->StartStep(1.0f / 60.0f);
            m_pEngine->WaitStep();
        }
    }
    static bool Locked(CGameEntity& entity)
    {
        // The start value 0xFF is neither answer. If nothing answers the query, the function
        // returns false, so an expected "unlocked" also passes for an entity that stays silent.
        uint8_t bLocked = 0xFF;
        entity.SendDrawMessage(e_InteractionMsg_Locked, &bLocked, sizeof(bLocked));
        return bLocked == 1;
    }
    // Packs a full unlock record naming the player and hands it to the item as a network event. A
    // smaller nLength announces a record cut short, while the bytes themselves stay complete.
    void SendUnlock(int32_t nPlayer, int32_t nLength = 10)
    {
        STwoIntTwoFlagEvent unlock;
        unlock.nValue = nPlayer;
        uint8_t aBytes[16] = {};
        const int32_t nPacked = unlock.list.Pack(aBytes, sizeof(aBytes));
        // Ten bytes is the packed size and the default nLength; the two must change together if
        // the record does.
        ASSERT_EQ(nPacked, 10);
        m_Item.ProcessNetworkEvent(e_ContainerEvent_Unlock, aBytes, nLength);
    }

    std::unique_ptr<CPhysicsEngine> m_pEngine;
    std::unique_ptr<CEntityGrid> m_pGrid;
    CGameEntity_Item m_Item{kEntityTypeContainer};
    CGameComponent_ItemsContainer* m_pContainer = nullptr;
};

TEST_F(ItemsContainerTest, APlacedContainerStandsInTheGridAndLeavesItWithTheLevel)
{
    const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m_pContainer->Place(SVec3(300, 0, -200), aRotation, 3);
    EXPECT_EQ(m_pContainer->GetSearchObject(), 3);
    SEntityPosition at;
    m_Item.GetPosition(&at);
    EXPECT_EQ(SVec3(at.x, at.y, at.z), SVec3(300, 0, -200));
    CGameEntity* apNear[8] = {};
    // The query point lies 10 units off on x and on z, so the container is found by nearness and
    // not by an exact match. The last argument is the room in apNear.
    ASSERT_EQ(m_pGrid->FindNearOfType(SVec3(310, 0, -190), false, kEntityTypeContainer, apNear, 8), 1);
    EXPECT_EQ(apNear[0], &m_Item);
    // Its bodies are its mesh's (ContainerBuildTest): without a search object's mesh it has none.
    EXPECT_EQ(m_pContainer->GetBody(), nullptr);
    m_Item.Update();

    // Gone from the level, it leaves the grid.
    m_Item.Deactivate();
    // The same query that found the container before must now come back empty.
    EXPECT_EQ(m_pGrid->FindNearOfType(SVec3(310, 0, -190), false, kEntityTypeContainer, apNear, 8), 0);
    EXPECT_EQ(m_pContainer->GetBody(), nullptr);
}

TEST_F(ItemsContainerTest, ALockedContainerOpensOnlyToAPlayerPickingItFromNearBy)
{
    const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m_pContainer->Place(SVec3(0, 0, 0), aRotation, 0);
    EXPECT_FALSE(Locked(m_Item));
    // One step, then the search object's id in the third place. The steps go out before the lock,
    // because a lock on a container without steps leaves it open.
    int32_t anSteps[3] = {1, 0, 1234};
    m_Item.SendGameplayMessage(e_ContainerMsg_Steps, anSteps, sizeof(anSteps));
    float fMultiplier = 1.5f;
    m_Item.SendGameplayMessage(e_ContainerMsg_Lock, &fMultiplier, sizeof(fMultiplier));
    // The first value repeats the search object's id and the second is the alarm wave.
    int32_t anIds[2] = {1234, 77};
    m_Item.SendGameplayMessage(e_ContainerMsg_Ids, anIds, sizeof(anIds));
    EXPECT_TRUE(Locked(m_Item));
    EXPECT_FLOAT_EQ(m_pContainer->GetPickLockMultiplier(), 1.5f);
    EXPECT_EQ(m_pContainer->GetSearchObjectId(), 1234);
    EXPECT_EQ(m_pContainer->GetAlarmWave(), 77);
    // The player named here carries no tools and the container has no tool list, which leaves it
    // pickable and not blocked.
    SLockQuery query;
    query.nPlayer = kPlayerId;
    m_Item.SendDrawMessage(e_InteractionMsg_LockQuery, &query, sizeof(query));
    EXPECT_EQ(query.bPickable, 1);
    EXPECT_EQ(query.bBlocked, 0);
    // Without an item slot there is no point to pick its lock at.
    SInteractionPoints points;
    m_Item.SendDrawMessage(e_InteractionMsg_InteractionPoints, &points, sizeof(points));
    EXPECT_EQ(points.nCount, 0);

    // Unlocks that are refused: a short record, an unknown sender, an entity that is no player, a player
    // far away.
    CTestEntity* pPlayer = Active(kPlayerId, 0, 0);
    CTestEntity* pCrate = Active(kPlayerId + 1, 0, 2005);
    pPlayer->position.x = 1000.0f;
    struct SCase
    {
        const char* pName;
        int32_t nSender;
        int32_t nLength;
    };
    for (const SCase& c : {SCase{"short record", kPlayerId, 6}, SCase{"unknown sender", 999, 10},
                           SCase{"not a player", kPlayerId + 1, 10}, SCase{"player far away", kPlayerId, 10}})
    {
        // The container must still be locked after each refusal, so the next case also starts from
        // a locked one.
        SendUnlock(c.nSender, c.nLength);
        EXPECT_TRUE(Locked(m_Item)) << c.pName;
    }
    (void)pCrate;
    // The record and the sender are those of the last refused case and just the distance has
    // changed, from 1000 units to 150. With a single step to go, one accepted unlock opens the
    // container.
    pPlayer->position.x = 150.0f;
    SendUnlock(kPlayerId);
    EXPECT_FALSE(Locked(m_Item));

    // A forged lock multiplier falls back to 1; a new use of the entity starts unlocked.
    fMultiplier = -3.0f;
    m_Item.SendGameplayMessage(e_ContainerMsg_Lock, &fMultiplier, sizeof(fMultiplier));
    // A multiplier must be positive to be kept; -3 is replaced by 1 and not by its absolute value.
    EXPECT_FLOAT_EQ(m_pContainer->GetPickLockMultiplier(), 1.0f);
    m_Item.Reset();
    EXPECT_FALSE(Locked(m_Item));
}

TEST_F(ItemsContainerTest, ItsItemSlotsAreItsSearchObjectsSlotAttachmentsAllFree)
{
    // The chest's attachments: two item slots around a light and a named node.
    datatest::CTempFolder folder("container_slots");
    SWorldDescriptionData world = datatest::FixtureWorld();
    // Of these four attachments just the two "Lock" ones become slots. They are numbered among
    // themselves, so the fourth attachment is slot 1, not slot 3.
    world.searchObjects[0].bones = {{"Lock", "SP_CRATE_SLOT"}, {"Light", "lamp"}, {"Node", "lid"},
                                    {"Lock", "SP_TOOL_SLOT_WITH_A_NAME_LONGER_THAN_31"}};
    const std::string path = folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    // The container finds the game data without being handed it, so pData has to stay alive for as
    // long as slots are expected.
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));

    const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Slots are filled in while placing, so the world description must be loaded first.
    m_pContainer->Place(SVec3(0, 0, 0), aRotation, 0);
    ASSERT_EQ(m_pContainer->GetSlotCount(), 2);
    const SContainerSlot* pFirst = m_pContainer->GetSlot(0);
    const SContainerSlot* pSecond = m_pContainer->GetSlot(1);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_STREQ(pFirst->szTypeName, "SP_CRATE_SLOT");
    EXPECT_EQ(pFirst->nSlot, 0);
    // The name in the data has 39 characters. The record keeps 31 of them and the closing zero.
    EXPECT_EQ(std::strlen(pSecond->szTypeName), 31u) << "a long name is cut, never past the record";
    EXPECT_EQ(pSecond->nSlot, 1);
    EXPECT_EQ(pFirst->nState, 0);
    // Both ends of the range are checked: 2 is the first index past the two slots and -1 lies
    // before them. Callers get null, so they must test the result.
    EXPECT_EQ(m_pContainer->GetSlot(2), nullptr);
    EXPECT_EQ(m_pContainer->GetSlot(-1), nullptr);

    // A slot that held something is free again once the container is placed anew; an unknown search
    // object gives no slots.
    m_pContainer->GetSlot(0)->nState = 1;
    m_pContainer->Place(SVec3(0, 0, 0), aRotation, 0);
    EXPECT_EQ(m_pContainer->GetSlot(0)->nState, 0);
    // No search object 99 exists. The count drops from 2 to 0, which shows that the slots of the
    // earlier placement are not left standing.
    m_pContainer->Place(SVec3(0, 0, 0), aRotation, 99);
    EXPECT_EQ(m_pContainer->GetSlotCount(), 0);
    pData.reset();
    // The checksum is reset by a static call, apart from the data object. Each test here that
    // loads game data does this after dropping it, so the next load starts clean.
    CDataChecksum::Reset();
    m_pContainer->Place(SVec3(0, 0, 0), aRotation, 0);
    EXPECT_EQ(m_pContainer->GetSlotCount(), 0) << "no game data, no slots";
}
TEST_F(ItemsContainerTest, ALockedContainerOpensAfterItsSearchSteps)
{
    const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m_pContainer->Place(SVec3(0, 0, 0), aRotation, 0);
    CTestEntity* pPlayer = Active(kPlayerId, 0, 0);
    pPlayer->position.x = 100.0f;
    // A second component on the container records the messages the entity passes round, which is
    // how the alarm's switching off is seen.
    auto* pAlarm = new CTestComponent(43, 0);
    m_Item.AddComponent(pAlarm);
    const auto AlarmOffs = [&] {
        const auto& m = pAlarm->Gameplay()->log.messages;
        return std::count(m.begin(), m.end(), int32_t(e_ContainerMsg_AlarmOff));
    };
    float fMultiplier = 1.0f;
    // No item-slot node: no steps, and the lock leaves the container open to search.
    m_Item.SendGameplayMessage(e_ContainerMsg_Lock, &fMultiplier, sizeof(fMultiplier));
    EXPECT_FALSE(Locked(m_Item));

    // Three steps and definition 99; the definition is read back through a query at the end of the
    // test.
    int32_t anSteps[3] = {3, 0, 99};
    m_Item.SendGameplayMessage(e_ContainerMsg_Steps, anSteps, sizeof(anSteps));
    m_Item.SendGameplayMessage(e_ContainerMsg_Lock, &fMultiplier, sizeof(fMultiplier));
    ASSERT_TRUE(Locked(m_Item));
    // Three steps to go become 2, then 1, then 0, so the third unlock opens the container. The
    // fourth reaches one that is already open and must neither lock it again nor send a second
    // alarm message.
    for (int32_t nStep = 1; nStep <= 4; ++nStep)
    {
        SendUnlock(kPlayerId);
        EXPECT_EQ(Locked(m_Item), nStep < 3) << nStep;
        EXPECT_EQ(m_pContainer->IsOpen(), nStep >= 3) << nStep;
    }
    EXPECT_EQ(AlarmOffs(), 1) << "the alarm goes off once, at the opening step";
    uint8_t bOpen = 0;
    m_Item.SendDrawMessage(e_ContainerMsg_IsOpen, &bOpen, 1);
    EXPECT_EQ(bOpen, 1);
    int32_t nDefinition = 0;
    m_Item.SendDrawMessage(e_ContainerMsg_Definition, &nDefinition, 4);
    EXPECT_EQ(nDefinition, 99);
}

TEST_F(ItemsContainerTest, AReplicatedMoveChangesTheGridCellOnlyBeyondAHundredUnits)
{
    const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m_pContainer->Place(SVec3(1000, 0, 1000), aRotation, 0);
    // Distances are taken from where the container was last filed, x = 1000, not from the previous
    // move. Otherwise the step from 1100 to 1101 would count as 1 unit and the third call would
    // return false. Exactly 100 is not yet beyond.
    EXPECT_FALSE(m_pContainer->MoveReplicated(SVec3(1050, 0, 1000)));
    EXPECT_FALSE(m_pContainer->MoveReplicated(SVec3(1100, 0, 1000))) << "100 from where it was filed";
    EXPECT_TRUE(m_pContainer->MoveReplicated(SVec3(1101, 0, 1000)));
    // A position that is not a number is refused, and the check below shows the container still at
    // 1101.
    EXPECT_FALSE(m_pContainer->MoveReplicated(SVec3(NAN, 0, 1000)));
    SEntityPosition at;
    m_Item.GetPosition(&at);
    EXPECT_FLOAT_EQ(at.x, 1101.0f) << "an item at the origin falls back to its container";
}
} // namespace

namespace
{
// The owner's block travels in the entity's state packet: another peer's container shows it locked with its
// steps, finds its search object's slots by the id and stands where the owner put it, and follows the owner's
// search steps.
TEST_F(ItemsContainerTest, AnotherPeerShowsTheOwnersStateBlock)
{
    datatest::CTempFolder folder("container_block");
    SWorldDescriptionData world = datatest::FixtureWorld();
    // Two "Lock" attachments give two slots. As no steps message is sent in this test, the lock
    // takes its two steps from them.
    world.searchObjects[0].bones = {{"Lock", "slot_01"}, {"Lock", "slot_02"}, {"Node", "lid"}};
    const std::string path = folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));

    // A quarter turn about the y axis. Its entry 2 is 1 where the identity has 0, so the check on
    // the copy would notice a rotation that was not sent.
    const float aRotation[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    m_pContainer->Place(SVec3(500, 10, -300), aRotation, 0);
    float fLockValue = 2.0f;
    m_Item.SendGameplayMessage(e_ContainerMsg_Lock, &fLockValue, sizeof(fLockValue));
    ASSERT_TRUE(m_pContainer->IsLocked());
    ASSERT_EQ(m_pContainer->GetStepsLeft(), 2) << "one step per item slot";

    // The copy stands for the same container on another peer. It is owned by peer 1 and therefore
    // not simulated here, so what it shows comes from the packets read below.
    CGameEntity_Item copy(kEntityTypeContainer);
    copy.AddComponents({new CGameComponent_ItemsContainer, new CGameComponent_Alarm,
                        new CGameComponent_Life(kItemsContainerLife, true)});
    m_pPool->AddEntity(&copy);
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(1, kContainerId + 10, kEntityTypeContainer);
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeContainer, kContainerId + 10), &copy);
    ASSERT_FALSE(copy.IsSimulatedHere());
    CGameComponent_ItemsContainer* pCopy = CGameComponent_ItemsContainer::Of(&copy);

    // Carries the owner's state straight into the copy, with no network between, and then updates
    // the copy so that it acts on what it read. A failed ASSERT in here leaves just the lambda,
    // not the test.
    const auto Deliver = [&] {
        uint8_t aPacket[512];
        int32_t nLength = 0;
        ASSERT_TRUE(m_Item.BuildStatePacket(aPacket, int32_t(sizeof(aPacket)), &nLength));
        copy.GetDataManager().ResetData();
        copy.NetworkRead(aPacket, nLength, 0.0f);
        copy.Update();
    };
    Deliver();
    // This refers to the copy's live state, so later deliveries show through it too.
    const SItemsContainerState& shown = pCopy->GetState();
    EXPECT_TRUE(pCopy->IsLocked());
    EXPECT_FALSE(pCopy->IsOpen());
    EXPECT_EQ(pCopy->GetStepsLeft(), 2);
    // The id travels as the hash of the search object's text id. The copy looks up the slots with
    // it, so both peers need the same world description.
    EXPECT_EQ(uint32_t(pCopy->GetSearchObjectId()), HashStringId(world.searchObjects[0].sId.c_str()));
    EXPECT_FLOAT_EQ(pCopy->GetPickLockMultiplier(), 2.0f);
    EXPECT_FLOAT_EQ(shown.afPosition[0], 500.0f);
    EXPECT_FLOAT_EQ(shown.afRotation[2], 1.0f);
    EXPECT_EQ(pCopy->GetSlotCount(), 2) << "the search object found by its id";
    SEntityPosition at;
    copy.GetPosition(&at);
    EXPECT_FLOAT_EQ(at.z, -300.0f);
    CGameEntity* apNear[8] = {};
    // The owner's item is filed at the same spot, so the query can return both. The copy is
    // searched for among the results and not expected at a fixed place.
    const int32_t nNear = m_pGrid->FindNearOfType(SVec3(500, 0, -300), false, kEntityTypeContainer, apNear, 8);
    EXPECT_NE(std::find(apNear, apNear + nNear, &copy), apNear + nNear) << "filed in the grid where the owner put it";

    CTestEntity* pPlayer = Active(kPlayerId, 0, 0);
    // 50 units from the container, near enough for its unlocks to be taken.
    pPlayer->position.x = 450.0f;
    pPlayer->position.z = -300.0f;
    // The unlock goes to the owner's item. The copy learns of the step through the next packet,
    // going from two steps left to one and then, after the second unlock, to open.
    SendUnlock(kPlayerId);
    Deliver();
    EXPECT_EQ(pCopy->GetStepsLeft(), 1);
    EXPECT_TRUE(pCopy->IsLocked());
    SendUnlock(kPlayerId);
    Deliver();
    EXPECT_FALSE(pCopy->IsLocked());
    EXPECT_TRUE(pCopy->IsOpen());
    // The copy is a local that ends before TearDown runs, so it leaves the level here, while the
    // grid still exists.
    copy.Deactivate();
    pData.reset();
    CDataChecksum::Reset();
}

// Message 183: a tool that suffices ends the check; any other held tool allows the search; the missing tool
// is the first one not held, or a sufficient one not held.
TEST_F(ItemsContainerTest, TheToolCheckReadsThePlayersInventory)
{
    datatest::CTempFolder folder("container_tools");
    SWorldDescriptionData world = datatest::FixtureWorld();
    const std::string path = folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));
    // The fixture's search object takes its tool list here: object 3 allows the search, object 5 suffices.
    auto& tools = const_cast<SSearchObjectRecord*>(pData->GetSearchObject(0))->tools;
    const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m_pContainer->Place(SVec3(0, 0, 0), aRotation, 0);

    CTestEntity* pPlayer = Active(kPlayerId, 0, 0);
    // The query names the player by id, and the check reaches this bag through that player's
    // components.
    auto* pBag = new CGameComponent_Inventory(16, false);
    pPlayer->AddComponent(pBag);
    // Puts a single item of the given definition into the bag.
    const auto Hold = [&](int32_t nDefinition) {
        SItemStack stack;
        stack.Reset();
        stack.nDefinition = nDefinition;
        stack.SetCount(1);
        pBag->GetInventory().Add(stack, true);
    };
    struct SCase
    {
        const char* pName;
        std::vector<STool> list;
        std::vector<int32_t> held;
        // -1 means that no tool is reported missing.
        int32_t nMissing;
        uint8_t bHasTool;
        uint8_t bSuffices;
    };
    // The flag says whether holding the tool is enough by itself. Tools 3 and 7 allow the search;
    // tool 5 suffices.
    const STool allow{3, false}, key{5, true}, other{7, false};
    // With 3 and 5 listed and nothing held, 3 is noted as missing first and 5 then replaces it,
    // because it suffices. With 3 and 7 listed, 3 stays, as 7 has no such rank. When 5 is held, 3
    // is still reported missing, but the answer is "suffices" and not "has a tool".
    const SCase aCases[] = {
        {"no list", {}, {}, -1, 1, 0},
        {"nothing held: the sufficient one is reported", {allow, key}, {}, 5, 0, 0},
        {"the sufficient one missing", {allow, key}, {3}, 5, 1, 0},
        {"the sufficient one held", {allow, key}, {5}, 3, 0, 1},
        {"first missing kept", {allow, other}, {}, 3, 0, 0},
        {"both allowing held", {allow, other}, {3, 7}, -1, 1, 0},
    };
    for (const SCase& c : aCases)
    {
        // The list is copied into the record's own array, so a new case must not list more tools
        // than that array holds.
        tools.nCount = uint16_t(c.list.size());
        std::copy(c.list.begin(), c.list.end(), tools.aEntries);
        // The bag is emptied first, or tools from the case before would still count as held.
        pBag->GetInventory().Reset();
        for (int32_t n : c.held)
            Hold(n);
        SLockQuery query;
        query.nPlayer = kPlayerId;
        m_Item.SendDrawMessage(e_InteractionMsg_LockQuery, &query, sizeof(query));
        // The answer comes back in the lock query's general fields: nItem is the missing tool,
        // bPickable tells that a tool allows the search, and bBlocked that a sufficient one is
        // held.
        EXPECT_EQ(query.nItem, c.nMissing) << c.pName;
        EXPECT_EQ(query.bPickable, c.bHasTool) << c.pName;
        EXPECT_EQ(query.bBlocked, c.bSuffices) << c.pName;
    }
    pData.reset();
    CDataChecksum::Reset();
}
} // namespace

namespace
{
// The tracker's presentation answers the quest it tracks (message 195).
class CContainerQuestTrackerDraw : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // The payload is written to just when both the id and the exact size fit, so another
        // message that reaches this component leaves its payload alone.
        if (nId == e_MsgQuestTrackerState && pPayload && nLength == int32_t(sizeof(SQuestTrackerAnswer)))
            static_cast<SQuestTrackerAnswer*>(pPayload)->nQuestId = nQuestId;
    }
    // Zero stands for a tracker that has no quest yet.
    int32_t nQuestId = 0;
};

// The markers the level map was given.
class CContainerMarkerShell : public CTestSessionShell
{
public:
    // Keeps each marker in the order given, so a test can count them and see a second one for the
    // same container.
    void AddLevelMapMarker(const SLevelMapMarker& marker) override { markers.push_back(marker); }
    std::vector<SLevelMapMarker> markers;
};
} // namespace

// A container the tracked quest asks to open is marked on the level map once, when a local player comes
// within 750 units; another container, or a player farther away, gets no marker.
TEST_F(ItemsContainerTest, AContainerTheQuestAsksToOpenIsMarkedForANearLocalPlayer)
{
    datatest::CTempFolder folder("container_marker");
    SWorldDescriptionData world = datatest::FixtureWorld();
    const std::string path = folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));
    using E = SQuestElementData;
    const std::string quests = folder.File("QuestsList.xml");
    // The quest has two objectives: a kill first, then an opening whose target is the fixture's
    // search object. Counted from zero the opening is objective 1, the number the checks below
    // expect, although its ID in the data is 2.
    ASSERT_TRUE(WriteQuestsList(
        quests.c_str(), {{"NPC_CHIEF",
                          {E{"Quests", {{"QuestID", "QUEST_ID_CHEST"}, {"RaidID", "RAID_A"}}, "",
                             {E{"Kill", {{"ID", "1"}}, "", {}},
                              E{"Open", {{"ID", "2"}}, "", {E{"Target", {{"ID", world.searchObjects[0].sId}}, "", {}}}}}}}}}));
    ASSERT_TRUE(pData->LoadQuests(quests.c_str()));
    constexpr int32_t kTrackerId = 22003;
    CTestEntity* pTracker = Active(kTrackerId, 0, kEntityTypeQuestTracker);
    auto* pTrackerDraw = new CContainerQuestTrackerDraw;
    pTrackerDraw->nQuestId = int32_t(HashStringId("QUEST_ID_CHEST"));
    // The component has no gameplay half; the tracker's answer comes from the presentation half
    // alone.
    pTracker->AddComponent(new CGameComponent(43, nullptr, pTrackerDraw));
    pTracker->Reset();
    CContainerMarkerShell shell;
    // The shell is a local of this test, so the previous one is kept and put back before the test
    // ends.
    ISessionShell* pPreviousShell = CGameSession::SetShell(&shell);
    CTestEntity* pPlayer = Active(kPlayerId, 0, 0);
    // Nearness is judged for local players, and this list is what makes the player one.
    m_Players.players = {{pPlayer, 0}};

    const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const struct
    {
        const char* szCase;
        int32_t nSearchObject; // what the container is placed with
        float fDistance;
        // The two distances lie on either side of the 750-unit limit.
        size_t nMarkers;
    } kCases[] = {
        {"near", 0, 700.0f, 1},
        {"too far", 0, 760.0f, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.szCase);
        shell.markers.clear();
        // Resetting the presentation half makes it forget the marker of the case before; the
        // container is the same one and would otherwise count as marked already.
        m_Item.GetComponent(m_Item.FindComponentIndex(e_ComponentKind_ItemsContainer))->GetDraw()->Reset();
        m_pContainer->Place(SVec3(200, 0, -100), aRotation, c.nSearchObject);
        // The player stands on the container's own z, so the whole distance lies along x.
        pPlayer->position.x = 200.0f + c.fDistance;
        pPlayer->position.z = -100.0f;
        Step(3);
        ASSERT_EQ(shell.markers.size(), c.nMarkers);
        if (c.nMarkers == 0)
        {
            // The objective is already found while the marker is held back. Moving the player to x
            // = 250, 50 units from the container, is then enough, with no new placement.
            EXPECT_EQ(m_pContainer->GetQuestObjective(), 1) << "kept until a player comes near";
            pPlayer->position.x = 250.0f;
            Step(2);
            EXPECT_EQ(shell.markers.size(), 1u) << "marked as the player comes near";
            continue;
        }
        const SLevelMapMarker& marker = shell.markers[0];
        EXPECT_EQ(marker.nEntity, kContainerId);
        EXPECT_FLOAT_EQ(marker.afPosition[0], 200.0f);
        EXPECT_FLOAT_EQ(marker.afPosition[2], -100.0f);
        EXPECT_EQ(marker.nKind, CGameComponent_ItemsContainer::kMarkerKind);
        EXPECT_EQ(marker.nObjective, 1) << "the opening objective, second of the quest";
        EXPECT_FLOAT_EQ(marker.fScale, 0.3f);
        // The player is still in range during these steps, so a marker given anew at each update
        // would show up here.
        Step(3);
        EXPECT_EQ(shell.markers.size(), 1u) << "one marker";
    }
    // A container of a search object no objective names gets none.
    shell.markers.clear();
    m_Item.GetComponent(m_Item.FindComponentIndex(e_ComponentKind_ItemsContainer))->GetDraw()->Reset();
    // The third value swaps the search object's id without placing the container again. No
    // objective of the quest names this one, so the lookup ends at -1.
    int32_t anSteps[3] = {0, 0, int32_t(HashStringId("SEARCH_OTHER"))};
    m_Item.SendGameplayMessage(e_ContainerMsg_Steps, anSteps, sizeof(anSteps));
    pPlayer->position.x = 250.0f;
    Step(3);
    EXPECT_TRUE(shell.markers.empty());
    EXPECT_EQ(m_pContainer->GetQuestObjective(), -1);

    // Built before the tracker knows its quest (a level's containers come before the player's spawn hands
    // the tracker its quest): the lookup waits for the quest, then marks the container.
    pTrackerDraw->nQuestId = 0;
    m_Item.GetComponent(m_Item.FindComponentIndex(e_ComponentKind_ItemsContainer))->GetDraw()->Reset();
    m_pContainer->Place(SVec3(200, 0, -100), aRotation, 0);
    // The player still stands 50 units away, so the missing quest is the one thing that holds the
    // marker back.
    Step(3);
    EXPECT_TRUE(shell.markers.empty());
    pTrackerDraw->nQuestId = int32_t(HashStringId("QUEST_ID_CHEST"));
    Step(3);
    ASSERT_EQ(shell.markers.size(), 1u) << "marked once the tracker has its quest";
    EXPECT_EQ(shell.markers[0].nObjective, 1);

    CGameSession::SetShell(pPreviousShell);
    // The list holds a pointer to this test's player, so it is emptied before the fixture goes.
    m_Players.players.clear();
    pData.reset();
    CDataChecksum::Reset();
}

namespace
{
// The mesh tables a level holds, with a data folder for the chest's mesh.
class CContainerAssets : public AssetTablesTest
{
public:
    using AssetTablesTest::Path;
    using AssetTablesTest::SetUp;
    using AssetTablesTest::TearDown;
    using AssetTablesTest::m_sFolder;
    // The test framework's base class leaves this function pure. The empty body lets the class be
    // created as a plain helper inside another test.
    void TestBody() override {}
};
} // namespace

// Placed in play, the container's mesh (the game data's chest, a 100-unit collision box here) stands in the
// level's queries: a segment across its spot (a walker's look ahead, a shot) meets it; once the container goes
// back to the pool the same segment passes.
TEST_F(ItemsContainerTest, APlacedContainerIsMetByTheWorldsSegmentQueriesUntilItGoes)
{
    CContainerAssets assets;
    // The framework does not run this object as a test, so SetUp here and TearDown at the end have
    // to be called by hand.
    assets.SetUp();
    // The same box is saved under both extensions, so the drawn mesh and the collision mesh of the
    // chest agree.
    for (const char* szExtension : {".p3m", ".cmh"})
        ASSERT_TRUE(MeshSamples::CollisionBox().Save(assets.Path(std::string("chest") + szExtension).c_str()));
    // Folders left from elsewhere are dropped first, so the chest can be found just in the
    // helper's folder.
    ClearDataFolders();
    AddDataFolder(assets.m_sFolder.c_str());
    datatest::CTempFolder folder("container_queries");
    const std::string path = folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), datatest::FixtureWorld()));
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));
    std::unique_ptr<CKelvarWorld> pWorld = MakeFlatLevelWorld();
    // The table of mobile instances has to exist before the container is placed, since its
    // instance is entered there for the world's queries.
    InitMobileInstances(64, nullptr, 0);
    const auto across = [&]() -> CKelvarInstance* {
        // The query result is a global, so it is cleared before each query, and the distance
        // starts huge so that a real hit is nearer. The segment runs along z from -600 to 200 at x
        // = 300, straight over the container's spot. A hit on something other than an instance
        // returns null.
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        pWorld->QuerySegment(SVec3(300.0f, 25.0f, -600.0f), SVec3(300.0f, 25.0f, 200.0f));
        return WorldQueryResult.m_nHitState == e_WorldHit_Instance ? pWorld->GetInstance(WorldQueryResult.m_nHitInstance)
                                                                   : nullptr;
    };
    EXPECT_EQ(across(), nullptr) << "nothing placed";

    const float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m_pContainer->Place(SVec3(300, 0, -200), aRotation, 0);
    m_Item.Update();
    CMorvaInstance* pInstance = m_pContainer->GetInstance();
    ASSERT_NE(pInstance, nullptr) << "the chest's mesh is loaded";
    // The bounds are brought up to the placed position before the segment is tested against the
    // instance.
    pInstance->UpdateBounds();
    EXPECT_EQ(across(), static_cast<CKelvarInstance*>(pInstance)) << "the placed container stands in the way";
    // The hit distance is a fraction of the 800-unit segment. The box reaches 50 units either side
    // of z = -200, so its near face is 350 units from the start at -600, a fraction of 0.4375.
    EXPECT_NEAR(WorldQueryResult.m_fHitDistance * 800.0f, 350.0f, 5.0f) << "at its near face, z = -250";

    m_Item.Deactivate();
    EXPECT_EQ(across(), nullptr) << "given back to the pool";
    EXPECT_EQ(GetMobileInstanceCount(), 0) << "nothing left behind for the queries";

    // The container has already given its instance back, so the table is empty when it is freed.
    FreeMobileInstances();
    pWorld.reset();
    pData.reset();
    CDataChecksum::Reset();
    // The search path is cleared before the helper's TearDown, so it does not go on naming the
    // helper's folder.
    ClearDataFolders();
    assets.TearDown();
}
