// A guest's camp requests crossing a real loopback socket to the host that owns the camp. The test is the
// host (peer 0): it owns the camp entity (skills and camp level), a wall, a storage chest, its player 20000
// with planks in its bag, and knows the guest's player 20001 as peer 2's. It starts this test binary again
// as the guest (peer 2), whose requests travel as entity events through the channel queues and a TCP
// connection on 127.0.0.1 (each channel message one buffer message: its object's name and its bytes).
// The guest holds every right but the one to destroy buildings. In its first batch it asks, each time
// once for what it may do and once for what it may not: to open the building placement on the host's
// player (251), to tear the wall down (287), to take planks from the host's player and from the chest
// (292), to remove planks from both (294), a skill step and a camp level step for its own player and for
// the host's (311, 325). The host then grants the destroy right, and the guest's second batch tears the
// wall down. The host checks each sender and right: what the guest may do happens, the rest changes
// nothing. The waits end on the awaited report; their time limit only ends a hung peer.
#include "support/TestPersoShell.h"
#include "../../camp/CampFixture.h"

#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/camp/services/Skills.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "game/player/actions/PersoPlacement.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "tests/net/TwoProcessesLink.h"
#include "net/session/NetworkRights.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr uint8_t kHostPeer = 0;
constexpr uint8_t kGuestPeer = 2;
constexpr int32_t kHostPlayer = 20000;
constexpr int32_t kGuestPlayer = 20001;
constexpr int32_t kCampId = 10000;
constexpr int32_t kWallId = 10001;
constexpr int32_t kChestId = 10002;
constexpr uint32_t kPlanks = 5;
using twoprocesses::CTwoProcessesLink;
using twoprocesses::CTwoProcessesPeer;
using twoprocesses::Expired;
using twoprocesses::TwoProcessesDeadline;
using twoprocesses::TwoProcessesPortArgument;

// The refunds a torn-down wall lays down.
class CRefunds : public IBuildingServices
{
public:
    bool PlaceRefund(int32_t nObjectIndex, int32_t nCount, const SVec3&, float) override
    {
        placed.push_back({nObjectIndex, nCount});
        return true;
    }
    std::vector<SBuildingRefund> placed;
};

class CampRequestsTwoProcesses : public camptest::CampLayerTest
{
protected:
    void SetUp() override
    {
        CampLayerTest::SetUp();
        // The fixture's world with wood, and a wall built from 3 wood.
        SWorldDescriptionData world = datatest::FixtureWorld();
        world.items.push_back(SItemData{"ID_WOOD", ""});
        for (SRecipeData& recipe : world.recipes)
            if (recipe.sId == "RECIPE_WALL")
                recipe.ingredients = {{"ID_WOOD", 3}};
        const std::string path = m_pFolder->File("WDM2_CampRequests.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData.reset();
        CDataChecksum::Reset();
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_nPlank = m_pData->FindObjectIndexByName("ID_PLANK");
        ASSERT_GE(m_nPlank, 0);
        SetBuildingServices(&m_Refunds);
        m_pPreviousShell = SetPersoShell(&m_Shell);
    }
    void TearDown() override
    {
        if (m_nLoopback != Network::kPeerNone)
            Network::CloseLoopbackPeer(m_nLoopback);
        SetPersoShell(m_pPreviousShell);
        SetBuildingServices(nullptr);
        m_PlayerCharacters.clear();
        CampLayerTest::TearDown();
    }
    // A player character active with that id, owned by nOwner.
    CPersonnage* Player(int32_t nId, uint8_t nOwner)
    {
        m_PlayerCharacters.push_back(std::make_unique<CPersonnage>());
        CPersonnage* pPlayer = m_PlayerCharacters.back().get();
        m_pPool->AddEntity(pPlayer);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(nOwner, nId, kEntityTypePlayer);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypePlayer, nId), pPlayer);
        pPlayer->SetOwner(nOwner);
        return pPlayer;
    }
    // The handle the first stack put in an empty inventory gets, as both peers compute it.
    int32_t FirstPlanksHandle() const
    {
        SInventory bag(CGameComponent_Inventory::kCapacity);
        return bag.Add(MakeItemStack(m_nPlank, kPlanks), false);
    }
    static uint32_t Count(const SInventory& inventory, int32_t nHandle)
    {
        const SItemStack* pStack = inventory.GetItem(nHandle);
        return pStack ? pStack->GetCount() : 0;
    }
    SInventoryEvent Ask(int32_t nCount) const
    {
        SInventoryEvent ask;
        ask.nHandle = FirstPlanksHandle();
        ask.nDefinition = m_nPlank;
        ask.nCount = nCount;
        ask.nRequester = kGuestPlayer;
        return ask;
    }
    static void SendSkillStep(int32_t nRequester)
    {
        CampRecords::SSkillRequest request;
        request.nSkill = 0;
        request.nRequester = nRequester;
        const NetworkRecord::COutgoing out(request);
        CGameEntity::SendNetworkEvent(kCampId, CampRecords::SSkillRequest::kId, out.List(), true, false);
    }
    static void SendLevelStep(int32_t nRequester)
    {
        CampRecords::SLevelUpRequest request;
        request.nLevelSeen = 1;
        request.nRequester = nRequester;
        const NetworkRecord::COutgoing out(request);
        CGameEntity::SendNetworkEvent(kCampId, CampRecords::SLevelUpRequest::kId, out.List(), true, false);
    }
    static void SendOpenPlacement(int32_t nPlayer)
    {
        // As the developer screen fills it: no item, no definition, 100 of the workshop.
        SBuildingRequest open;
        open.nBuildingId = int32_t(HashStringId("ID_WORKSHOP"));
        open.nA = -1;
        open.nB = -1;
        open.nCount = 100;
        open.nC = nPlayer;
        CGameEntity::SendNetworkEvent(nPlayer, e_PlacementEvent_Open, &open.m_PackList, true, false);
    }
    // The session as peer nLocal sees it: peer 0 holds the roles, the other peer is present.
    void JoinAs(uint8_t nLocal, uint8_t nOther)
    {
        JoinSession(kHostPeer);
        SetLocalPeerId(nLocal);
        Network::CNetworkSessions::Get().SetPeerPresent(nOther, true);
        Network::OpenLoopbackPeer(nOther); // what the table writes for the other peer waits there
        m_nLoopback = nOther;
    }

    CRefunds m_Refunds;
    CTestPersoShell m_Shell;
    IPersoShell* m_pPreviousShell = nullptr;
    std::vector<std::unique_ptr<CPersonnage>> m_PlayerCharacters;
    int32_t m_nPlank = -1;
    uint8_t m_nLoopback = Network::kPeerNone;
};

TEST_F(CampRequestsTwoProcesses, TheHostChecksTheGuestsRequestsAcrossLoopbackSockets)
{
    JoinAs(kHostPeer, kGuestPeer);
    Network::CNetworkRights::Get().SetPeerRights(kGuestPeer, Network::CNetworkRights::kAllRights & ~(1u << Network::kRightDestroyBuildings));
    // The camp entity with its skills and level.
    CTestEntity* pCamp = Active(kCampId, kHostPeer, kEntityTypeCampManager);
    auto* pSkills = new CGameComponent_Skills;
    pCamp->AddComponent(pSkills);
    auto* pLevel = new CGameComponent_GlobalLevel;
    pCamp->AddComponent(pLevel);
    ASSERT_GE(pSkills->Gameplay()->GetCount(), 1);
    // The wall at level 1.
    CTestEntity* pWall = Active(kWallId, kHostPeer, kEntityTypeCampTrap);
    pWall->AddComponent(new CGameComponent_Building);
    pWall->AddComponent(new CGameComponent_Life(kBuildingMaximumLife, false));
    pWall->AddComponent(new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, true));
    pWall->Reset();
    SBuildingInfo info;
    info.nLevel = 1;
    info.nBuildingId = int32_t(HashStringId("ID_WALL"));
    pWall->SendGameplayMessage(e_MsgBuildingSetInfo, &info, int32_t(sizeof(info)));
    // The chest, a storage building, and the host player's bag, each with planks.
    CTestEntity* pChestEntity = Active(kChestId, kHostPeer, kEntityTypeCampBuilding);
    auto* pChest = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, true);
    pChestEntity->AddComponent(pChest);
    pChest->Init();
    const int32_t nHandle = FirstPlanksHandle();
    ASSERT_EQ(pChest->GetInventory().Add(MakeItemStack(m_nPlank, kPlanks), false), nHandle);
    CPersonnage* pHost = Player(kHostPlayer, kHostPeer);
    Player(kGuestPlayer, kGuestPeer);
    ASSERT_NE(pHost->GetInventory(), nullptr);
    SInventory& bag = pHost->GetInventory()->GetInventory();
    bag.Reset();
    ASSERT_EQ(bag.Add(MakeItemStack(m_nPlank, kPlanks), false), nHandle);
    Network::TakeChannelMessages(kGuestPeer);

    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    bool bConnected = peer.Start(link, "test_player", "CampRequestsTwoProcesses.DISABLED_GuestProcess");
    // The first batch, then the destroy right, then the second batch; the answers go back to the guest.
    const auto WaitReports = [&](size_t nReports) {
        while (bConnected && !Expired(peer.m_End) && link.m_Reports.size() < nReports)
        {
            bConnected = link.Pump(kGuestPeer, 100);
            Network::WriteNetworkObjects();
            bConnected = bConnected && link.Flush(kGuestPeer);
        }
    };
    WaitReports(1);
    const uint32_t nBagAfterFirst = Count(bag, nHandle), nChestAfterFirst = Count(pChest->GetInventory(), nHandle);
    const size_t nRefundsAfterFirst = m_Refunds.placed.size();
    if (bConnected)
    {
        Network::CNetworkRights::Get().SetPeerRights(kGuestPeer, Network::CNetworkRights::kAllRights);
        bConnected = link.SendReport({1});
    }
    WaitReports(2);
    EXPECT_EQ(peer.Finish(link), 0) << "the guest's own checks";
    ASSERT_EQ(link.m_Reports.size(), 2u) << "both batches arrived";

    // 251: the guest cannot open the placement on the host's player; the host's own screen can.
    EXPECT_EQ(pHost->GetPlacement().nBuildingId, 0);
    SendOpenPlacement(kHostPlayer);
    EXPECT_EQ(pHost->GetPlacement().nBuildingId, int32_t(HashStringId("ID_WORKSHOP")));
    // 292, 294: the host player's bag gives and drops nothing for the guest; the chest gives 2 and drops 1.
    EXPECT_EQ(nBagAfterFirst, kPlanks);
    EXPECT_EQ(nChestAfterFirst, kPlanks - 3);
    // 311, 325: one step each, for the guest's own player only.
    EXPECT_EQ(pSkills->Gameplay()->GetEntry(0).nStep, 0);
    EXPECT_EQ(pSkills->Gameplay()->GetEntry(0).nProgress, 1);
    EXPECT_EQ(pLevel->Gameplay()->GetLevel(), 1);
    EXPECT_EQ(pLevel->Gameplay()->GetProgression(), 1);
    // 287: refused without right 4, the wall torn down once the right is granted.
    EXPECT_EQ(nRefundsAfterFirst, 0u);
    ASSERT_EQ(m_Refunds.placed.size(), 1u);
    EXPECT_EQ(m_Refunds.placed[0].nObjectIndex, m_pData->FindObjectIndexByName("ID_WOOD"));
    Network::CNetworkRights::Get().SetPeerRights(kGuestPeer, Network::CNetworkRights::kAllRights);
}

// The guest's side, run only by the test above in a process of its own.
TEST_F(CampRequestsTwoProcesses, DISABLED_GuestProcess)
{
    const uint16_t nPort = TwoProcessesPortArgument();
    if (nPort == 0)
        GTEST_SKIP() << "started by the two-process test only";
    m_pPeer.reset(); // the host is a process here
    JoinAs(kGuestPeer, kHostPeer);
    // The guest knows the host's entities by their owner.
    m_pDispatcher->RegisterOwner(kHostPeer, kCampId, kEntityTypeCampManager);
    m_pDispatcher->RegisterOwner(kHostPeer, kWallId, kEntityTypeCampTrap);
    m_pDispatcher->RegisterOwner(kHostPeer, kChestId, kEntityTypeCampBuilding);
    m_pDispatcher->RegisterOwner(kHostPeer, kHostPlayer, kEntityTypePlayer);
    m_pDispatcher->RegisterOwner(kGuestPeer, kGuestPlayer, kEntityTypePlayer);

    CTwoProcessesLink link;
    ASSERT_TRUE(link.Connect(nPort));
    // The first batch: the forged request of each pair first, so the host's state is as the other one saw it.
    SendOpenPlacement(kHostPlayer);
    CGameEntity::SendNetworkEvent(kWallId, e_BuildingEventTearDown, nullptr, true, false);
    for (const int32_t nTarget : {kHostPlayer, kChestId})
    {
        SInventoryEvent take = Ask(2);
        CGameEntity::SendNetworkEvent(nTarget, e_InventoryEventTryTake, &take.m_PackList, true, false);
        SInventoryEvent remove = Ask(1);
        CGameEntity::SendNetworkEvent(nTarget, e_InventoryEventTryRemove, &remove.m_PackList, true, false);
    }
    SendSkillStep(kHostPlayer);
    SendSkillStep(kGuestPlayer);
    SendLevelStep(kHostPlayer);
    SendLevelStep(kGuestPlayer);
    Network::WriteNetworkObjects();
    ASSERT_TRUE(link.Flush(kHostPeer));
    ASSERT_TRUE(link.SendReport({1}));

    // The second batch once the host has granted the destroy right.
    const auto end = TwoProcessesDeadline();
    bool bConnected = true;
    while (bConnected && !Expired(end) && link.m_Reports.empty())
        bConnected = link.Pump(kHostPeer, 100);
    ASSERT_EQ(link.m_Reports.size(), 1u) << "the host's go-ahead";
    CGameEntity::SendNetworkEvent(kWallId, e_BuildingEventTearDown, nullptr, true, false);
    Network::WriteNetworkObjects();
    ASSERT_TRUE(link.Flush(kHostPeer));
    ASSERT_TRUE(link.SendReport({2}));
    // Stays until the host closes the connection.
    while (link.Pump(kHostPeer, 100) && !Expired(end))
    {
    }
}
} // namespace
