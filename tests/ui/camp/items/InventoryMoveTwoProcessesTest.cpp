// Stacks moved between a guest's bag and the host's chest on the inventory screens, across a real loopback
// socket. The test is the host (peer 0): it owns the chest (a storage building holding 7 planks, its camp
// saves asked of the session shell) and its player's bag of 5 planks. It starts this test binary again as
// the guest (peer 2), who shows its bag (screen 14) and its copy of the chest (screen 15) and drags rows
// between them; the entity events travel through the channel queues and a TCP connection on 127.0.0.1
// (each channel message one buffer message: its object's name and its bytes). In its first batch the
// guest sends an oversized take request and a take from the host player's bag (neither its own nor a
// building), then drags 3 of the chest's planks to its bag: the host's chest answers the take, its
// removal reaches both copies of the chest and the planks reach the guest's bag, and the save requests
// reach the chest. The host then withdraws the guest's right to take from buildings; the guest's second
// batch drags the chest's planks again (refused by the host) and one plank of its bag into the chest.
// The guest reports what its screens' inventories hold after each batch has been answered; the waits end on
// the awaited report or contents, their time limit only ends a hung peer.
#include "support/TestSessionShell.h"
#include "game/entities/EntityFixture.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "game/entities/session/GameSession.h"
#include "net/session/NetworkRights.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "tests/net/TwoProcessesLink.h"
#include "ui/TestMenuList.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/camp/items/MenuStacksSelection.h"
#include "ui/framework/input/InputStatus.h"
#include "game/entities/session/MenuIds.h"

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
constexpr int32_t kMoveChestId = 20002;
constexpr uint32_t kChestPlanks = 7;
constexpr uint32_t kBagPlanks = 5;
constexpr int32_t kMoveListMouse = CEIHM_InputStatus::kMouseDevice;
using twoprocesses::CTwoProcessesLink;
using twoprocesses::CTwoProcessesPeer;
using twoprocesses::Expired;
using twoprocesses::TwoProcessesDeadline;
using twoprocesses::TwoProcessesPortArgument;

// The camp saves the session was asked for.
class CSaveCounter : public CTestSessionShell
{
public:
    void RequestSaveCamp() override { ++nSaves; }
    int32_t nSaves = 0;
};

class InventoryMoveTwoProcesses : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), datatest::FixtureWorld()));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_nPlank = m_pData->FindObjectIndexByName("ID_PLANK");
        ASSERT_GE(m_nPlank, 0);
        ASSERT_TRUE(m_menus.Register(kMenuPlayerInventory, CMenuInventory::CreateScreen(0)));
        ASSERT_TRUE(m_menus.Register(kMenuContainerInventory, CMenuInventory::CreateScreen(1)));
        ASSERT_TRUE(m_menus.Register(CMenuStacksSelection::kMenuIndex, CMenuStacksSelection::CreateScreen()));
        CEIHM_InputStatus::ClearDragTable();
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
    }
    void TearDown() override
    {
        if (m_nLoopback != Network::kPeerNone)
            Network::CloseLoopbackPeer(m_nLoopback);
        CGameSession::SetShell(m_pPreviousShell);
        CEIHM_InputStatus::ClearDragTable();
        Network::CNetworkRights::Get().SetPeerRights(kGuestPeer, Network::CNetworkRights::kAllRights);
        m_pData.reset();
        CDataChecksum::Reset();
        EntityLayerTest::TearDown();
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
    // An inventory holding nPlanks planks on an active entity of that id, owner and type.
    CGameComponent_Inventory* Bag(int32_t nId, uint8_t nOwner, int32_t nType, bool bShared, uint32_t nPlanks,
                                  bool bBuilding = false)
    {
        CTestEntity* pEntity = Active(nId, nOwner, nType);
        auto* pInventory = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, bShared);
        EXPECT_GE(pEntity->AddComponent(pInventory), 0);
        if (bBuilding)
        {
            EXPECT_GE(pEntity->AddComponent(new CGameComponent_Building), 0);
        }
        pEntity->Reset();
        pInventory->Init();
        pInventory->GetInventory().Reset(); // no debug item
        if (nPlanks > 0)
        {
            EXPECT_EQ(pInventory->GetInventory().Add(MakeItemStack(m_nPlank, nPlanks), false), FirstHandle());
        }
        pInventory->GetInventory().SetSynchronised(true);
        return pInventory;
    }
    // The handle the first stack put in an empty inventory gets, as both peers compute it.
    int32_t FirstHandle() const
    {
        SInventory bag(CGameComponent_Inventory::kCapacity);
        return bag.Add(MakeItemStack(m_nPlank, 1), false);
    }
    uint32_t Planks(const CGameComponent_Inventory* p) const
    {
        int32_t aHandles[4];
        const SInventory& bag = p->GetInventory();
        uint32_t n = 0;
        for (int32_t i = 0, k = bag.GetItems(m_nPlank, aHandles, 4); i < k; ++i)
            n += bag.GetItem(aHandles[i])->GetCount();
        return n;
    }
    CMenuInventory& Screen(int32_t n) { return *static_cast<CMenuInventory*>(m_menus.GetMenu(n)); }
    CMenuStacksSelection& Stacks() { return *static_cast<CMenuStacksSelection*>(m_menus.GetMenu(53)); }
    // The planks' row of screen nFrom dragged by the mouse onto screen nTarget's drop zone; the quantity
    // screen then lowered by nMinus steps from the whole stack and confirmed.
    void DragPlanks(int32_t nFrom, int32_t nTarget, int32_t nMinus)
    {
        Screen(nFrom).RefreshList();
        Screen(nTarget).RefreshList();
        int32_t nRow = -1;
        for (int32_t p = 0; p < Screen(nFrom).GetShownCount(); ++p)
            if (const SItemStack* pStack = Screen(nFrom).GetInventory()->GetInventory().GetItem(Screen(nFrom).GetRowHandle(p));
                pStack && pStack->nDefinition == m_nPlank)
                nRow = p;
        ASSERT_GE(nRow, 0) << "screen " << nFrom << " shows the planks";
        *CEIHM_InputStatus::GetDragEntry(kMoveListMouse) = {4 * nRow, nFrom, true};
        Screen(nTarget).m_nLastPointer = kMoveListMouse;
        Screen(nTarget).SelectMenu(CMenuInventory::e_Action_Drop);
        Step(1);
        ASSERT_TRUE(m_menus.IsMenuInStack(CMenuStacksSelection::kMenuIndex)) << "a stack asks its quantity";
        for (int32_t i = 0; i < nMinus; ++i)
            Stacks().SelectMenu(CMenuStacksSelection::e_Code_Minus);
        Stacks().SelectMenu(CMenuStacksSelection::e_Code_Confirm);
        m_menus.Settle();
        m_menus.Settle();
        Step(3);
    }

    datatest::CTempFolder m_folder{"inventory_move_peers"};
    std::unique_ptr<CGameDataXML> m_pData;
    menutest::CTestMenuList m_menus;
    CSaveCounter m_Shell;
    ISessionShell* m_pPreviousShell = nullptr;
    int32_t m_nPlank = -1;
    uint8_t m_nLoopback = Network::kPeerNone;
};

TEST_F(InventoryMoveTwoProcesses, AGuestsDragsMoveStacksOfTheHostsChestWithinItsRights)
{
    JoinAs(kHostPeer, kGuestPeer);
    Network::CNetworkRights::Get().SetPeerRights(kGuestPeer, Network::CNetworkRights::kAllRights);
    CGameComponent_Inventory* pChest = Bag(kMoveChestId, kHostPeer, kEntityTypeCampBuilding, true, kChestPlanks, true);
    CGameComponent_Inventory* pHostBag = Bag(kHostPlayer, kHostPeer, kEntityTypePlayer, false, kBagPlanks);
    Active(kGuestPlayer, kGuestPeer, kEntityTypePlayer);
    Step(1);
    Network::TakeChannelMessages(kGuestPeer);

    CTwoProcessesLink link;
    CTwoProcessesPeer peer;
    bool bConnected = peer.Start(link, "test_ui_camp", "InventoryMoveTwoProcesses.DISABLED_GuestProcess");
    // The host's frames while it waits: the guest's events are handled as they arrive, the answers go back.
    const auto WaitReports = [&](size_t nReports) {
        while (bConnected && !Expired(peer.m_End) && link.m_Reports.size() < nReports)
        {
            bConnected = link.Pump(kGuestPeer, 100);
            Step(1);
            bConnected = bConnected && link.Flush(kGuestPeer);
        }
    };
    WaitReports(1);
    const uint32_t nChestAfterFirst = Planks(pChest), nHostBagAfterFirst = Planks(pHostBag);
    const int32_t nSavesAfterFirst = m_Shell.nSaves;
    if (bConnected)
    {
        Network::CNetworkRights::Get().SetPeerRights(kGuestPeer,
                                                     Network::CNetworkRights::kAllRights & ~(1u << CMenuInventory::kTakeRight));
        bConnected = link.SendReport({1});
    }
    WaitReports(2);
    // The answers to the second batch have gone: the guest reports what its screens then show.
    Step(2);
    if (bConnected)
        bConnected = link.Flush(kGuestPeer) && link.SendReport({2});
    WaitReports(3);
    EXPECT_EQ(peer.Finish(link), 0) << "the guest's own checks";
    ASSERT_EQ(link.m_Reports.size(), 3u) << "both batches arrived";

    // The first batch: the oversized request and the take from the host's player move nothing; the drag
    // takes 3 of the chest's planks, which the guest's bag and its copy of the chest show; the chest asked
    // the camp save.
    EXPECT_EQ(nHostBagAfterFirst, kBagPlanks);
    EXPECT_EQ(nChestAfterFirst, kChestPlanks - 3);
    EXPECT_GE(nSavesAfterFirst, 1);
    ASSERT_EQ(link.m_Reports[0].size(), 2u);
    EXPECT_EQ(link.m_Reports[0][0], 3) << "the guest's bag";
    EXPECT_EQ(link.m_Reports[0][1], kChestPlanks - 3) << "the guest's copy of the chest";
    // The second batch: without the right the take is refused; the plank given to the chest arrives.
    EXPECT_EQ(Planks(pChest), kChestPlanks - 3 + 1);
    EXPECT_EQ(Planks(pHostBag), kBagPlanks);
    ASSERT_EQ(link.m_Reports[2].size(), 2u);
    EXPECT_EQ(link.m_Reports[2][0], 3 - 1) << "the guest's bag";
    EXPECT_EQ(link.m_Reports[2][1], kChestPlanks - 3 + 1) << "the guest's copy of the chest";
}

// The guest's side, run only by the test above in a process of its own.
TEST_F(InventoryMoveTwoProcesses, DISABLED_GuestProcess)
{
    const uint16_t nPort = TwoProcessesPortArgument();
    if (nPort == 0)
        GTEST_SKIP() << "started by the two-process test only";
    JoinAs(kGuestPeer, kHostPeer);
    m_pDispatcher->RegisterOwner(kHostPeer, kHostPlayer, kEntityTypePlayer);
    CGameComponent_Inventory* pBag = Bag(kGuestPlayer, kGuestPeer, kEntityTypePlayer, false, 0);
    CGameComponent_Inventory* pChest = Bag(kMoveChestId, kHostPeer, kEntityTypeCampBuilding, true, kChestPlanks);
    const uint32_t nHash = HashStringId("ID_PLAYER");
    Screen(14).SetData(kGuestPlayer, pBag, pBag->GetEntity(), nullptr, CMenuInventory::e_Flag_Draggable, nHash);
    Screen(15).SetData(kMoveChestId, pChest, pChest->GetEntity(), nullptr,
                       CMenuInventory::e_Flag_Draggable | CMenuInventory::e_Flag_AboveLevel, nHash);
    ASSERT_EQ(m_menus.PushMenu(14, 0, 1), CEIHM_MenuList::kDone);
    ASSERT_EQ(m_menus.PushMenu(15, 0, 1), CEIHM_MenuList::kDone);
    m_menus.GetMenu(15)->SetLayer(m_menus.GetMenu(14)->GetLayer());
    m_menus.Settle();
    Step(1);
    Network::TakeChannelMessages(kHostPeer);

    CTwoProcessesLink link;
    ASSERT_TRUE(link.Connect(nPort));
    const auto end = TwoProcessesDeadline();
    bool bConnected = true;
    // The guest's frames until its inventories hold what it waits for (or the host's go-ahead arrived).
    const auto WaitFor = [&](uint32_t nBag, uint32_t nChest, size_t nReports) {
        ASSERT_TRUE(link.Flush(kHostPeer));
        while (bConnected && !Expired(end) &&
               !(Planks(pBag) == nBag && Planks(pChest) == nChest && link.m_Reports.size() >= nReports))
        {
            bConnected = link.Pump(kHostPeer, 100);
            Step(1);
            bConnected = bConnected && link.Flush(kHostPeer);
        }
        EXPECT_EQ(Planks(pBag), nBag);
        EXPECT_EQ(Planks(pChest), nChest);
    };

    // The first batch: an oversized take request (one byte too many) and a take from the host's player,
    // then the drag of 3 of the chest's 7 planks.
    SInventoryEvent ask;
    ask.nHandle = FirstHandle();
    ask.nDefinition = m_nPlank;
    ask.nCount = 2;
    ask.nRequester = kGuestPlayer;
    std::vector<uint8_t> oversized;
    ask.Write(oversized);
    oversized.push_back(0);
    Network::PackList list;
    Network::SPackField field;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, oversized.data(), uint32_t(oversized.size()), &field);
    CGameEntity::SendNetworkEvent(kMoveChestId, e_InventoryEventTryTake, &list, true, false);
    CGameEntity::SendNetworkEvent(kHostPlayer, e_InventoryEventTryTake, &ask.m_PackList, true, false);
    DragPlanks(15, 14, 4);
    WaitFor(3, kChestPlanks - 3, 0);
    ASSERT_TRUE(link.SendReport({uint8_t(Planks(pBag)), uint8_t(Planks(pChest))}));

    // The second batch once the host has withdrawn the right: the chest's planks dragged again, then one
    // of the bag's planks dragged into the chest.
    WaitFor(3, kChestPlanks - 3, 1);
    ASSERT_EQ(link.m_Reports.size(), 1u) << "the host's go-ahead";
    DragPlanks(15, 14, 0);
    DragPlanks(14, 15, 2);
    WaitFor(2, kChestPlanks - 3 + 1, 1);
    ASSERT_TRUE(link.SendReport({2}));
    // The host's answers came before its second go-ahead: the screens' inventories as they then are.
    WaitFor(2, kChestPlanks - 3 + 1, 2);
    ASSERT_TRUE(link.SendReport({uint8_t(Planks(pBag)), uint8_t(Planks(pChest))}));
    // Stays until the host closes the connection.
    while (link.Pump(kHostPeer, 100) && !Expired(end))
    {
    }
}
} // namespace
