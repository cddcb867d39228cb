// The inventory screens 14 and 15 and the stack quantity screen 53 over real inventory components: what a
// drop moves (a single item at once, a stack after the quantity, nothing when cancelled, dropped on its
// own list, on a full bag or without the right), the events that leave for a remote owner, and which rows
// a list shows.
#include "game/entities/EntityFixture.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/items/Filters.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "net/session/NetworkRights.h"
#include "net/object/ScriptedPeer.h"
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/camp/items/MenuStacksSelection.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/session/MenuIds.h"
#include "game/camp/services/CampEventRecords.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The two entity ids serve both as the data ids given to the screens and as the event targets
// checked in the tests.
constexpr int32_t kPlayerId = 10001, kChestId = 10002;
// Drop writes its drag entry under this device and sets it as the target screen's last pointer;
// the two must agree or the drop finds no drag.
constexpr int32_t kListMouse = CEIHM_InputStatus::kMouseDevice;

// A test opens both screens with OpenPair, fills the bags, calls RefreshList so that rows exist,
// and then acts through Drop or SelectMenu. Loops over several cases call TearDown and SetUp
// themselves to start each case from a fresh world.
class InventoryScreensTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        // The volumes are set before the badge is appended, so the badge keeps its default volume.
        SWorldDescriptionData world = datatest::FixtureWorld();
        for (SItemData& item : world.items)
            item.fVolume = 1.0f;
        world.items.push_back(SItemData{"ID_BADGE"});
        // The weapons' tab lists the gun; the shared one every item.
        world.filters = {{"FILTER_EVERYTHING", "", true}, {"FILTER_WEAPONS", "", false}};
        for (SItemData& item : world.items)
            if (item.sId == "ID_GUN")
                item.filters = {"FILTER_WEAPONS"};
        // The world is written to disk and loaded back, so the definitions the tests use come out
        // of the real loader.
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        // Screen and Stacks cast whatever GetMenu returns for their index, so the three screens
        // are registered before a test can ask for them.
        ASSERT_TRUE(m_menus.Register(kMenuPlayerInventory, CMenuInventory::CreateScreen(0)));
        ASSERT_TRUE(m_menus.Register(kMenuContainerInventory, CMenuInventory::CreateScreen(1)));
        ASSERT_TRUE(m_menus.Register(CMenuStacksSelection::kMenuIndex, CMenuStacksSelection::CreateScreen()));
        // The drag table is static and outlives the fixture. It is emptied here and again in
        // TearDown, so a drag left active by one test cannot be picked up by another.
        CEIHM_InputStatus::ClearDragTable();
        // The local machine is peer 0: bags with owner 0 are its own, and a chest with owner 2
        // belongs to a remote peer.
        JoinSession(0);
    }
    void TearDown() override
    {
        CEIHM_InputStatus::ClearDragTable();
        // Some tests take the rights of peer 0 away. The rights object is a singleton, so they are
        // given back here for whatever runs next.
        Network::CNetworkRights::Get().SetPeerRights(0, Network::CNetworkRights::kAllRights);
        m_pData.reset();
        CDataChecksum::Reset();
        EntityLayerTest::TearDown();
    }
    // The index belongs to the data loaded by the latest SetUp, so look it up again after a reload
    // instead of keeping it.
    int32_t Def(const char* p) const { return m_pData->FindObjectIndexByName(p); }
    // An inventory on an active entity of that id, owner and type.
    CGameComponent_Inventory* Bag(int32_t nId, uint8_t nOwner, int32_t nType, bool bShared)
    {
        CTestEntity* pEntity = Active(nId, nOwner, nType);
        auto* pInventory = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, bShared);
        // A negative result means that the component was not added.
        EXPECT_GE(pEntity->AddComponent(pInventory), 0);
        pInventory->Init();
        // Reset has to follow Init, which may fill the bag; the row numbers and counts in the
        // tests start from an empty one.
        pInventory->GetInventory().Reset(); // no debug item
        return pInventory;
    }
    // The cast is unchecked, so n has to be 14 or 15.
    CMenuInventory& Screen(int32_t n) { return *static_cast<CMenuInventory*>(m_menus.GetMenu(n)); }
    // The literal 53 has to stay equal to CMenuStacksSelection::kMenuIndex, under which SetUp
    // registers the screen.
    CMenuStacksSelection& Stacks() { return *static_cast<CMenuStacksSelection*>(m_menus.GetMenu(53)); }
    // Both screens filled and stacked: the player's bag (14) and the chest (15).
    void OpenPair(int32_t nChestFlags, int32_t nChestType = kEntityTypeCampBuilding, uint8_t nChestOwner = 0,
                  CMenuFilter* pBagFilter = nullptr)
    {
        m_pPlayerBag = Bag(kPlayerId, 0, kEntityTypePlayer, false);
        m_pChest = Bag(kChestId, nChestOwner, nChestType, true);
        // A screen shows no rows for a bag whose contents are not marked as received, so without
        // this line the chest's list would stay empty.
        m_pChest->GetInventory().SetSynchronised(true);
        const uint32_t nHash = HashStringId("ID_PLAYER");
        // Both screens get their bags before they are pushed. The bag's flags are 3 throughout;
        // only the chest's flags vary with the test.
        Screen(14).SetData(kPlayerId, m_pPlayerBag, m_pPlayerBag->GetEntity(), pBagFilter, 3, nHash);
        Screen(15).SetData(kChestId, m_pChest, m_pChest->GetEntity(), nullptr, nChestFlags, nHash);
        ASSERT_EQ(m_menus.PushMenu(14, 0, 1), CEIHM_MenuList::kDone);
        ASSERT_EQ(m_menus.PushMenu(15, 0, 1), CEIHM_MenuList::kDone);
        // As the category bar opens its tab's screens: in one layer, updated together.
        m_menus.GetMenu(15)->SetLayer(m_menus.GetMenu(14)->GetLayer());
        // The pushes and the layer change take effect here, so a test starts with both screens
        // open.
        m_menus.Settle();
    }
    // The chest's row of the item dragged by the mouse and released on screen nTarget's drop zone.
    void Drop(int32_t nFromScreen, int32_t nRow, int32_t nTarget)
    {
        *CEIHM_InputStatus::GetDragEntry(kListMouse) = {4 * nRow, nFromScreen, true};
        // The drag entry holds a button code, and a row takes four of them: row 0 starts at code
        // 0, row 1 at code 4. The screen looks the entry up by its last pointer, hence the same
        // device.
        Screen(nTarget).m_nLastPointer = kListMouse;
        // The drop goes to the screen that receives the item; the source screen is known only from
        // the drag entry.
        Screen(nTarget).SelectMenu(CMenuInventory::e_Action_Drop);
        // A move travels as entity events, so the layer has to step before the bags can be
        // counted.
        Step(3);
    }
    // Adds up the stacks of one definition, because an item may lie in several. It looks at four
    // stacks at most, which is enough for the definitions counted in these tests.
    static uint32_t Count(const CGameComponent_Inventory* p, int32_t nDefinition)
    {
        int32_t aHandles[4];
        const SInventory& bag = p->GetInventory();
        uint32_t n = 0;
        for (int32_t i = 0, k = bag.GetItems(nDefinition, aHandles, 4); i < k; ++i)
            n += bag.GetItem(aHandles[i])->GetCount();
        return n;
    }
    // The row of the definition on a screen; -1 when it does not show.
    int32_t RowOf(int32_t nScreen, int32_t nDefinition)
    {
        // Walks the rows shown and resolves each handle in the screen's own bag. A handle whose
        // stack has gone gives null and is passed over. The number found holds only until the next
        // rebuild of the list.
        for (int32_t p = 0; p < Screen(nScreen).GetShownCount(); ++p)
        {
            const SItemStack* pStack =
                Screen(nScreen).GetInventory()->GetInventory().GetItem(Screen(nScreen).GetRowHandle(p));
            if (pStack && pStack->nDefinition == nDefinition)
                return p;
        }
        return -1;
    }

    datatest::CTempFolder m_folder{"inventory_screens"};
    std::unique_ptr<CGameDataXML> m_pData;
    menutest::CTestMenuList m_menus;
    // Both pointers are set anew by each OpenPair, so a test must not use them before that call.
    CGameComponent_Inventory* m_pPlayerBag = nullptr;
    CGameComponent_Inventory* m_pChest = nullptr;
};

TEST_F(InventoryScreensTest, ASingleItemMovesAtOnceAndAStackWaitsForItsQuantity)
{
    // With flags 5 the chest's rows can be dragged out; the tests for a player without the right
    // pass 0 instead.
    OpenPair(5);
    m_pChest->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
    m_pChest->GetInventory().Add(MakeItemStack(Def("ID_PLANK"), 7), false);
    // Adding to a bag does not give it rows by itself; RowOf and Drop need the list rebuilt first.
    Screen(15).RefreshList();
    ASSERT_EQ(Screen(15).GetShownCount(), 2);

    Drop(15, RowOf(15, Def("ID_SCOPE")), 14);
    EXPECT_FALSE(m_menus.IsMenuInStack(53)) << "one item: no quantity asked";
    EXPECT_EQ(Count(m_pPlayerBag, Def("ID_SCOPE")), 1u);
    EXPECT_EQ(Count(m_pChest, Def("ID_SCOPE")), 0u);

    // Seven planks: the quantity screen asks 1..7, starting at 7; two presses of minus, one of plus, confirm.
    Drop(15, RowOf(15, Def("ID_PLANK")), 14);
    // The seven planks stay in the chest while the screen is open. The receiving screen, 14, is
    // the one that waits for the answer.
    ASSERT_TRUE(m_menus.IsMenuInStack(53));
    EXPECT_TRUE(Screen(14).IsWaitingForQuantity());
    EXPECT_EQ(Stacks().GetValue(), 7);
    // Code 2 is minus and code 1 is plus: 7 goes to 6, 5, 4 and 3, then back up to 4.
    for (const int32_t nCode : {2, 2, 2, 2, 1})
        Stacks().SelectMenu(nCode);
    EXPECT_EQ(Stacks().GetValue(), 4);
    // One more minus brings 4 down to 3, the number that is confirmed.
    Stacks().SelectMenu(2);
    Stacks().SelectMenu(CMenuStacksSelection::e_Code_Confirm);
    // The answer reaches screen 14 through menu updates and the move then goes through the entity
    // layer, so the menus settle before the steps.
    m_menus.Settle();
    m_menus.Settle();
    Step(3);
    EXPECT_EQ(Stacks().GetResult(), 3);
    EXPECT_FALSE(Screen(14).IsWaitingForQuantity());
    // Three of the seven arrive and four stay: the stack is split, with nothing lost or doubled.
    EXPECT_EQ(Count(m_pPlayerBag, Def("ID_PLANK")), 3u);
    EXPECT_EQ(Count(m_pChest, Def("ID_PLANK")), 4u);
    Screen(14).RefreshList();
    EXPECT_NE(RowOf(14, Def("ID_PLANK")), -1) << "the player's list shows the planks at its rebuild";
}

// Runs six ways for a drop to come to nothing. Two of them get as far as the quantity screen and
// are ended there; the other four have to be refused before it opens.
TEST_F(InventoryScreensTest, CancelledOrRefusedDropsMoveNothing)
{
    enum EWay
    {
        e_Cancel,
        e_Back,
        // The row is released on the chest's own screen.
        e_OwnList,
        // Every slot of the player's bag is taken.
        e_FullTarget,
        e_NoRight,
        // The list still shows the row, but its stack has left the bag.
        e_StaleRow,
    };
    for (const EWay way : {e_Cancel, e_Back, e_OwnList, e_FullTarget, e_NoRight, e_StaleRow})
    {
        SCOPED_TRACE(int(way));
        // The test framework has already run SetUp once, so each pass tears down first; the last
        // pass is left for the framework's own TearDown.
        TearDown();
        SetUp();
        // The case without the right needs both halves: flags 0 on the chest here, and the peer's
        // rights cleared below.
        OpenPair(way == e_NoRight ? 0 : 5);
        const int32_t nPlanks = m_pChest->GetInventory().Add(MakeItemStack(Def("ID_PLANK"), 7), false);
        // With true as the last argument each shell takes a slot of its own instead of joining a
        // stack, so kCapacity shells leave no room.
        if (way == e_FullTarget)
            for (int32_t i = 0; i < CGameComponent_Inventory::kCapacity; ++i)
                m_pPlayerBag->GetInventory().Add(MakeItemStack(Def("ID_SHELLS"), 1), true);
        // The rights go before the refresh, so the rows are built for a player who lacks them.
        if (way == e_NoRight)
            Network::CNetworkRights::Get().SetPeerRights(0, 0);
        Screen(15).RefreshList();
        // This must come after the refresh: row 0 then keeps a handle that no longer leads to a
        // stack. A count of -1 takes the whole stack.
        if (way == e_StaleRow)
            m_pChest->GetInventory().Remove(nPlanks, -1);
        // This is 7 in all cases but the stale row, where the planks are already gone and it is 0.
        const uint32_t nBefore = Count(m_pChest, Def("ID_PLANK"));
        // Emptied so that the check below sees just the errors raised by the drop.
        m_Values.errors.clear();
        if (way == e_OwnList)
            Drop(15, 0, 15);
        else
            Drop(15, 0, 14);
        if (way == e_Cancel || way == e_Back)
        {
            ASSERT_TRUE(m_menus.IsMenuInStack(53));
            Stacks().SelectMenu(way == e_Cancel ? int32_t(CMenuStacksSelection::e_Code_Cancel) : kMenuCodeBack);
            m_menus.Settle();
            m_menus.Settle();
            Step(3);
            // A result of 0 stands for nothing chosen, whether the screen was left by its cancel
            // button or by the back code.
            EXPECT_EQ(Stacks().GetResult(), 0);
        }
        else
            EXPECT_FALSE(m_menus.IsMenuInStack(53));
        EXPECT_EQ(Count(m_pChest, Def("ID_PLANK")), nBefore);
        EXPECT_EQ(Count(m_pPlayerBag, Def("ID_PLANK")), 0u);
        // Only the full bag is reported to the player; the other five ways end without a message.
        EXPECT_EQ(m_Values.errors, way == e_FullTarget ? std::vector<uint32_t>{uint32_t(CMenuInventory::kFullTextId)}
                                                       : std::vector<uint32_t>{});
        // The stale row still counts as draggable, because its list has not been rebuilt since the
        // stack was removed.
        EXPECT_EQ(Screen(15).GetRow(0)->m_bDraggable, way != e_NoRight) << "without the right: not draggable";
    }
}

// The local machine may not change a chest that another peer owns. The drop therefore sends a
// request, and the bags stay as they are until the owner replies.
TEST_F(InventoryScreensTest, AMoveFromARemoteChestAsksItsOwnerAndSavesBothSides)
{
    Network::CScriptedPeer host(2);
    // Owner 2 is the scripted peer, so events aimed at the chest arrive at host.
    OpenPair(5, kEntityTypeCampBuilding, 2);
    // The chest's content as the host sent it: a page and "all sent".
    const int32_t nHandle = m_pChest->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
    Screen(15).RefreshList();
    // Discards what opening the screens has sent, so that events 0 and 1 below are those of the
    // drop.
    host.Receive();

    Drop(15, 0, 14);
    const std::vector<SReceivedEntityEvent> events = ReliableEntityEvents(host.Receive());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].nTarget, kChestId);
    EXPECT_EQ(events[0].nEvent, e_InventoryEventTryTake);
    SInventoryEvent ask;
    // Unpacking through the event's own pack list fills the fields of ask, so the checks below
    // read what really went over the wire.
    ASSERT_EQ(ask.m_PackList.Unpack(events[0].payload.data(), uint32_t(events[0].payload.size())), true);
    EXPECT_EQ(ask.nHandle, nHandle);
    EXPECT_EQ(ask.nDefinition, Def("ID_SCOPE"));
    EXPECT_EQ(ask.nCount, 1);
    EXPECT_EQ(ask.nRequester, kPlayerId);
    EXPECT_EQ(ask.nFlag, 1);
    // The second event goes to the same chest, after the request; the order of the two is part of
    // the check.
    EXPECT_EQ(events[1].nTarget, kChestId);
    EXPECT_EQ(events[1].nEvent, CampRecords::e_CampEvent_Changed);
    EXPECT_EQ(Count(m_pPlayerBag, Def("ID_SCOPE")), 0u) << "nothing moves before the owner answers";
}

// Puts four stacks in the bag, of which two may show: one that can be dragged and one that is
// shown but locked.
TEST_F(InventoryScreensTest, ListsSkipCraftsAndDebugItemsAndLockItemsAboveTheLevel)
{
    OpenPair(5);
    SInventory& bag = m_pPlayerBag->GetInventory();
    bag.Add(MakeItemStack(Def("ID_PLANK"), 2), false);
    bag.Add(MakeItemStack(Def("ID_GUN"), 1), false); // level 2 and up
    // The scope is a known item and would show as an ordinary stack; its craft kind is what keeps
    // it off the list.
    SItemStack craft = MakeItemStack(Def("ID_SCOPE"), 1, e_StackCraft);
    bag.Add(craft, true);
    // A stack a peer sent naming a definition this game data does not hold.
    ASSERT_GE(bag.Add(MakeItemStack(m_pData->GetObjectCount() + 5, 1), true), 0);
    // The unknown stack was accepted by the bag, so the list itself has to leave it out when it is
    // rebuilt.
    Screen(14).RefreshList();
    EXPECT_EQ(Screen(14).GetShownCount(), 2) << "the pending craft and the unknown item do not show";
    EXPECT_EQ(RowOf(14, Def("ID_SCOPE")), -1);
    // Rows are looked up by item, so the checks do not depend on the order of the list.
    const int32_t nGun = RowOf(14, Def("ID_GUN")), nPlank = RowOf(14, Def("ID_PLANK"));
    ASSERT_NE(nGun, -1);
    EXPECT_EQ(Screen(14).GetRow(nGun)->GetCaption(e_ButtonState_Normal).nColour, CMenuInventory::kLockedColour);
    EXPECT_FALSE(Screen(14).GetRow(nGun)->m_bDraggable) << "flags 3: items above the level stay";
    EXPECT_EQ(Screen(14).GetRow(nPlank)->GetCaption(e_ButtonState_Normal).nColour, 0xFF000000u);
    EXPECT_TRUE(Screen(14).GetRow(nPlank)->m_bDraggable);
    // Two rows are in use, so index 2 is the first spare button, and a rebuild has to hide it.
    EXPECT_FALSE(Screen(14).GetRow(2)->IsVisible());
}

TEST_F(InventoryScreensTest, TheListIsClippedToItsZoneAndScrollsOverItsRows)
{
    OpenPair(5);
    // Passing true keeps the shells apart: twenty single stacks give twenty rows, where one merged
    // stack would give a single row.
    for (int32_t i = 0; i < 20; ++i)
        m_pPlayerBag->GetInventory().Add(MakeItemStack(Def("ID_SHELLS"), 1), true);
    Screen(14).RefreshList();
    ASSERT_EQ(Screen(14).GetShownCount(), 20);
    // A row takes 85 units and the last one ends 5 short of its share: 85 * 20 - 5 puts the
    // content's bottom 1695 below the top of the list.
    EXPECT_EQ(Screen(14).GetContentBottom(), 85.0f * 20 + CMenuInventory::kListTop - 5.0f);
    CEIHM_ButtonMatrix& list = *Screen(14).GetMatrix(0);
    CEIHM_ButtonMatrix::SRect zone;
    ASSERT_TRUE(list.GetZoneRect(zone));
    EXPECT_EQ(zone.fLeft, Screen(14).GetListLeft());
    EXPECT_EQ(zone.fRight, Screen(14).GetListLeft() + CMenuInventory::kListWidth);
    EXPECT_EQ(zone.fTop, CMenuInventory::kListTop);
    EXPECT_EQ(zone.fBottom, CMenuInventory::kListBottom);
    // Both screens are open side by side, so a zone shared between them would show up here as a
    // wrong left edge.
    CEIHM_ButtonMatrix::SRect chestZone;
    ASSERT_TRUE(Screen(15).GetMatrix(0)->GetZoneRect(chestZone));
    EXPECT_EQ(chestZone.fLeft, Screen(15).GetListLeft()) << "each half keeps its own zone";

    // The rows' clip state is worked out during an update, so a frame has to pass before it is
    // read.
    m_menus.Update(0.02f);
    EXPECT_TRUE(Screen(14).GetRow(0)->IsInClip());
    // Row 15 begins 15 * 85 = 1275 units below the top of the list.
    EXPECT_FALSE(Screen(14).GetRow(15)->IsInClip()) << "a row far below the zone is not drawn";

    // Scrolled to the end: the last row's bottom meets the zone's, no further.
    list.ScrollBy(0.0f, -10000.0f);
    // Scrolling down makes the offset negative. The request for -10000 is cut to the distance that
    // lifts the content's bottom to the zone's bottom.
    EXPECT_EQ(list.GetScrollY(), CMenuInventory::kListBottom - Screen(14).GetContentBottom());
    // The scroll changes which rows are in the zone, and the clip state follows with the next
    // update.
    m_menus.Update(0.02f);
    EXPECT_TRUE(Screen(14).GetRow(19)->IsInClip());
    EXPECT_FALSE(Screen(14).GetRow(0)->IsInClip());

    // Fewer rows than the zone holds: the list does not scroll.
    for (int32_t i = 0; i < 18; ++i)
        m_pPlayerBag->GetInventory().Remove(m_pPlayerBag->GetInventory().MakeHandle(i), -1);
    // The loop has emptied slots 0 to 17, which leaves two of the twenty stacks.
    Screen(14).RefreshList();
    EXPECT_EQ(Screen(14).GetShownCount(), 2);
    // The offset from the long list must not survive the rebuild, or the two remaining rows would
    // stand above the zone, out of sight.
    EXPECT_EQ(list.GetScrollY(), 0.0f);
}

// Follows one pop-up as the highlight moves from row 1 to row 0, then checks with the right
// granted that it never appears.
TEST_F(InventoryScreensTest, ABuildingsRowsTellAPlayerWithoutTheRightWhenTheirOptionIsLit)
{
    for (const bool bRight : {false, true})
    {
        SCOPED_TRACE(bRight);
        TearDown();
        SetUp();
        OpenPair(bRight ? 5 : 0);
        if (!bRight)
            Network::CNetworkRights::Get().SetPeerRights(0, 0);
        m_pChest->GetInventory().Add(MakeItemStack(Def("ID_PLANK"), 2), false);
        m_pChest->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
        Screen(15).RefreshList();
        ASSERT_EQ(Screen(15).GetShownCount(), 2);
        // The state is set by hand in place of a pointer; the screen reacts to it in its next
        // update.
        Screen(15).GetOptionButton(1)->SetState(e_ButtonState_Highlighted);
        m_menus.Update(0.02f);
        if (!bRight)
        {
            // GetNoRightsRow gives the row whose option button carries the pop-up, or -1 when none
            // does.
            EXPECT_EQ(Screen(15).GetNoRightsRow(), 1);
            ASSERT_NE(Screen(15).GetOptionButton(1)->GetPartner(), nullptr);
            // The pop-up is attached as the partner of the lit button, so the other row has none.
            EXPECT_EQ(Screen(15).GetOptionButton(0)->GetPartner(), nullptr);
        }
        else
        {
            EXPECT_EQ(Screen(15).GetNoRightsRow(), -1) << "rows the player may take carry no pop-up";
        }
        // Lit elsewhere: the pop-up leaves the button.
        Screen(15).GetOptionButton(1)->SetState(e_ButtonState_Normal);
        if (!bRight)
            Screen(15).GetOptionButton(0)->SetState(e_ButtonState_Highlighted);
        // One update has to do both: take the pop-up off row 1 and, without the right, put it on
        // row 0.
        m_menus.Update(0.02f);
        EXPECT_EQ(Screen(15).GetOptionButton(1)->GetPartner(), nullptr);
        EXPECT_EQ(Screen(15).GetNoRightsRow(), bRight ? -1 : 0);
        // Clearing the screen's data while row 0 still has the pop-up must let go of it too.
        Screen(15).ClearData();
        EXPECT_EQ(Screen(15).GetNoRightsRow(), -1);
    }
}

TEST_F(InventoryScreensTest, StoreAllLeavesEventItemsUnlessAllowed)
{
    // The two values differ only by 2, the flag that lets event items go along with the rest.
    for (const int32_t nFlags : {1, 3})
    {
        SCOPED_TRACE(nFlags);
        TearDown();
        SetUp();
        OpenPair(5);
        // The loaded record is changed in place, which has to happen after SetUp. The next pass
        // loads the data afresh, so the change does not carry over.
        const_cast<SObjectRecord*>(m_pData->GetObjectRecord(Def("ID_BADGE")))->bEventItem = true;
        m_pPlayerBag->GetInventory().Add(MakeItemStack(Def("ID_PLANK"), 4), false);
        m_pPlayerBag->GetInventory().Add(MakeItemStack(Def("ID_BADGE"), 1), false);
        // OpenPair gave the screen flags 3, so the data is set again with the flags under test.
        Screen(14).SetData(kPlayerId, m_pPlayerBag, m_pPlayerBag->GetEntity(), nullptr, nFlags, HashStringId("ID_PLAYER"));
        // The action goes to the player's screen and empties its bag into the chest shown on the
        // other one.
        Screen(14).SelectMenu(CMenuInventory::e_Action_StoreAll);
        Step(3);
        EXPECT_EQ(Count(m_pChest, Def("ID_PLANK")), 4u);
        EXPECT_EQ(Count(m_pPlayerBag, Def("ID_PLANK")), 0u);
        // With flags 1 the badge stays behind while the planks go; with flags 3 both are stored.
        EXPECT_EQ(Count(m_pChest, Def("ID_BADGE")), nFlags == 3 ? 1u : 0u);
    }
}

// Choosing a packed building in the bag sends a placing event to the player named by the hook.
// With no such player nothing is sent.
TEST_F(InventoryScreensTest, APackedBuildingGoesToTheCampMenuPlayerOnlyOnceThereIsOne)
{
    Network::CScriptedPeer guest(2);
    OpenPair(5);
    // This entity belongs to peer 2, so an event aimed at it leaves for guest, where the test can
    // read it.
    Active(20001, 2, kEntityTypePlayer); // the guest's player, who opened the camp's menus
    const int32_t nKit = m_pPlayerBag->GetInventory().Add(
        MakeItemStack(Def("ID_KIT_WORKSHOP"), 1, e_StackBuilding), false);
    ASSERT_NE(nKit, kNoItemHandle);
    // Pairs an answer of the hook with the number of placing events the guest should get.
    struct SCase
    {
        CMenuInventory::CampPlayerHook pfnPlayer;
        size_t nSent;
    };
    // The answer -1 means that no player has the camp's menus open.
    const SCase cases[] = {{[] { return int32_t(-1); }, 0u}, {[] { return int32_t(20001); }, 1u}};
    for (const SCase& c : cases)
    {
        const CMenuInventory::CampPlayerHook pPrevious = CMenuInventory::SetCampMenuPlayerHook(c.pfnPlayer);
        // Choosing a row can close the screen, so a later pass may have to open it again.
        if (!m_menus.IsMenuInStack(14))
        {
            ASSERT_EQ(m_menus.PushMenu(14, 0, 1), CEIHM_MenuList::kDone);
            m_menus.Settle();
        }
        Screen(14).RefreshList();
        // Discards earlier traffic, so that the count below covers this choice alone.
        guest.Receive();
        // The code is built as in Drop: four codes per row, plus the offset of the action within
        // the row.
        Screen(14).SelectMenu(4 * RowOf(14, Def("ID_KIT_WORKSHOP")) + CMenuInventory::e_Action_Row);
        m_menus.Settle();
        m_menus.Settle();
        Step(2);
        size_t nPlaced = 0;
        // Other events may arrive too, so only placing events for the guest's player are counted.
        for (const SReceivedEntityEvent& e : ReliableEntityEvents(guest.Receive()))
            if (e.nEvent == CMenuInventory::kPlaceBuildingEvent && e.nTarget == 20001)
            {
                ++nPlaced;
                ASSERT_EQ(e.payload.size(), 21u) << "building, handle, definition, count, inventory, flag";
                int32_t aFields[5];
                // Five 32-bit fields make 20 of the 21 bytes; the flag is the last byte and is not
                // copied. The size check above has to come first, or a short payload would be read
                // past its end.
                std::memcpy(aFields, e.payload.data(), sizeof(aFields));
                EXPECT_EQ(aFields[1], nKit);
                EXPECT_EQ(aFields[2], Def("ID_KIT_WORKSHOP"));
                EXPECT_EQ(aFields[3], 1);
                EXPECT_EQ(aFields[4], kPlayerId);
            }
        EXPECT_EQ(nPlaced, c.nSent);
        // The hook is static, so the previous one is put back at the end of each pass.
        CMenuInventory::SetCampMenuPlayerHook(pPrevious);
    }
}

// Checks a bag that holds items but is not marked as received, first as the list shown and then as
// the source of a drop.
TEST_F(InventoryScreensTest, ContentsNotYetReceivedShowNoRowsAndTakeNoAction)
{
    OpenPair(5);
    m_pChest->GetInventory().Add(MakeItemStack(Def("ID_PLANK"), 1), false);
    Screen(15).RefreshList();
    // The plank stays in the bag; only the mark changes, and that alone has to empty the list.
    m_pChest->GetInventory().SetSynchronised(false);
    Screen(15).RefreshList();
    EXPECT_EQ(Screen(15).GetShownCount(), 0);
    m_pPlayerBag->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
    Screen(14).RefreshList();
    // The mark goes after the refresh, so the row still exists and the drop itself has to refuse.
    // A single scope would otherwise move at once.
    m_pPlayerBag->GetInventory().SetSynchronised(false);
    Drop(14, 0, 15);
    EXPECT_EQ(Count(m_pChest, Def("ID_SCOPE")), 0u);
    EXPECT_EQ(Count(m_pPlayerBag, Def("ID_SCOPE")), 1u);

    // The waiting box: a dark box centred on the panel; its spinner turns clockwise at 6 rad/s in steps of
    // 0.5233334 rad.
    EXPECT_EQ(CMenuInventory::SpinnerAngle(0.08f), 0.0f);
    // At 0.08 s the angle is 0.48 rad, short of a full step, so it stays 0. At 0.09 s it is 0.54
    // and one step is taken; at 1 s, 6 / 0.5233334 is about 11.46, so eleven steps. Clockwise is
    // negative.
    EXPECT_NEAR(CMenuInventory::SpinnerAngle(0.09f), -0.5233334f, 1e-5f);
    EXPECT_NEAR(CMenuInventory::SpinnerAngle(1.0f), -11.0f * 0.5233334f, 1e-4f);
    m_menus.Settle();
    menutest::CRecordingDraw draw;
    draw.bSprites = true;
    {
        // Drawing is recorded only while the scope lives, so the quads come from this one
        // DrawMain.
        menutest::CRecordingDrawScope scope(draw);
        Screen(15).DrawMain();
    }
    // The box is recognised by its colour, as the screen draws other quads as well.
    const auto pBox = std::find_if(draw.quads.begin(), draw.quads.end(), [](const menutest::CRecordingDraw::SQuad& q) {
        return q.nColour == CMenuInventory::kWaitBoxColour && q.w > 0.0f;
    });
    ASSERT_NE(pBox, draw.quads.end());
    // Centres are compared, so the box may change size without breaking the test.
    EXPECT_NEAR(pBox->x + 0.5f * pBox->w, Screen(15).GetPanelX() + 0.5f * CMenuInventory::kPanelWidth, 0.5f);
    EXPECT_NEAR(pBox->y + 0.5f * pBox->h, CMenuInventory::kPanelY + 0.5f * CMenuInventory::kPanelHeight, 0.5f);
}

// The bag's list follows its filter row: a tab shows only the items its filter names, and a change of tab
// rebuilds the list at the next frame and ends every pointer's drag.
TEST_F(InventoryScreensTest, TheListFollowsItsFilterTabAndATabChangeEndsTheDrags)
{
    // The fixture does not register the filter row, as the other tests run without one.
    ASSERT_TRUE(m_menus.Register(kMenuPlayerFilter, CMenuFilter::CreateScreen()));
    auto& filter = *static_cast<CMenuFilter*>(m_menus.GetMenu(kMenuPlayerFilter));
    OpenPair(5, kEntityTypeCampBuilding, 0, &filter);
    m_pPlayerBag->GetInventory().Add(MakeItemStack(Def("ID_PLANK"), 2), false);
    m_pPlayerBag->GetInventory().Add(MakeItemStack(Def("ID_GUN"), 1), false);
    SFilter weapons, everything;
    weapons.nId = HashStringId("FILTER_WEAPONS");
    everything.nId = HashStringId("FILTER_EVERYTHING");
    // The first tab added becomes the current one, so the list starts with the weapons.
    ASSERT_TRUE(filter.AddTab(&weapons));
    ASSERT_TRUE(filter.AddTab(&everything));
    m_menus.Settle(0.02f);
    EXPECT_EQ(Screen(14).GetShownCount(), 1) << "the weapons' tab";
    EXPECT_NE(RowOf(14, Def("ID_GUN")), -1);

    *CEIHM_InputStatus::GetDragEntry(kListMouse) = {0, 14, true};
    // A tab's code is its index, so this picks the shared tab while the drag on row 0 is still
    // active.
    filter.SelectMenu(1);
    m_menus.Settle(0.02f);
    EXPECT_EQ(Screen(14).GetShownCount(), 2) << "the shared tab lists every item";
    // The row numbers change with the tab, so a drag that went on would point at a different item.
    EXPECT_FALSE(CEIHM_InputStatus::GetDragEntry(kListMouse)->bActive) << "the drag ended with the tab change";
}
} // namespace

#include "ui/frontend/title/FrontDoorShell.h"

namespace
{
// The shell takes a plain function pointer, and a lambda that captures cannot become one, so the
// answer is kept in a static.
bool s_bStacksPadPlayer = false; // what the test's shell answers for the first player

// The quantity screen puts a pad player's pointer on its confirm button when it opens; a keyboard-and-mouse
// player's pointer stays where it was.
TEST_F(InventoryScreensTest, TheQuantityScreenPutsAPadPlayersPointerOnConfirm)
{
    // The current shell is copied and one function replaced, so the others keep working during the
    // test.
    SFrontDoorShell shell = GetFrontDoorShell();
    shell.pfnIsFirstPlayerOnPad = [] { return s_bStacksPadPlayer; };
    const SFrontDoorShell previous = SetFrontDoorShell(shell);
    const int32_t nController = CGameMenu::GetActiveController();
    CGameMenu::SetActiveController(0);
    // Opens the screen for one kind of player, reads the pointer while it is open, then cancels
    // and settles so that the next call can open it again.
    const auto Open = [&](bool bPad) {
        s_bStacksPadPlayer = bPad;
        // Both runs start from the same point; otherwise the mouse run would begin where the pad
        // run left the pointer.
        CGameMenu::SetCursorPosition(100.0f, 100.0f);
        m_menus.PushMenu(53, 1, 0);
        m_menus.Settle();
        float x = 0.0f, y = 0.0f;
        EXPECT_TRUE(CGameMenu::GetCursorPosition(0, x, y));
        Stacks().SelectMenu(CMenuStacksSelection::e_Code_Cancel);
        m_menus.Settle();
        m_menus.Settle();
        return std::make_pair(x, y);
    };
    const auto pad = Open(true);
    // The pointer goes to the middle of the button, not to its corner.
    EXPECT_FLOAT_EQ(pad.first, CMenuStacksSelection::kConfirmX + CMenuStacksSelection::kConfirmWidth * 0.5f);
    EXPECT_FLOAT_EQ(pad.second, CMenuStacksSelection::kConfirmY + CMenuStacksSelection::kConfirmHeight * 0.5f);
    const auto mouse = Open(false);
    EXPECT_FLOAT_EQ(mouse.first, 100.0f);
    EXPECT_FLOAT_EQ(mouse.second, 100.0f);
    CGameMenu::SetActiveController(nController);
    SetFrontDoorShell(previous);
}
} // namespace

namespace
{
// Plus stops at the maximum and minus at the minimum.
TEST_F(InventoryScreensTest, TheQuantityStopsAtItsRange)
{
    m_menus.PushMenu(53, 1, 0);
    m_menus.Settle();
    // The last two arguments are the minimum and the maximum. They are set once the screen is
    // open.
    Stacks().SetData(-1, 1, 3);
    EXPECT_EQ(Stacks().GetValue(), 3) << "starts at the maximum";
    Stacks().SelectMenu(CMenuStacksSelection::e_Code_Plus);
    EXPECT_EQ(Stacks().GetValue(), 3);
    // Two presses take 3 down to 1; the other two must change nothing.
    for (int n = 0; n < 4; ++n)
        Stacks().SelectMenu(CMenuStacksSelection::e_Code_Minus);
    EXPECT_EQ(Stacks().GetValue(), 1);
    Stacks().SelectMenu(CMenuStacksSelection::e_Code_Plus);
    // One plus gives 2 at once, so presses made at the limit are not stored up.
    EXPECT_EQ(Stacks().GetValue(), 2);
}
} // namespace

#include "tests/engine/foundation/text/FontTestBank.h"
#include "ui/RecordingDraw.h"
#include "ui/framework/buttons/ButtonQuantitySelection.h"

namespace
{
// The slider's value label is drawn at size 25 (its range labels at 22), centred on the slider.
TEST_F(InventoryScreensTest, TheQuantitysValueLabelIsDrawnAtSize25)
{
    // Without the fonts the text could not be measured for the expected position.
    ASSERT_TRUE(FontTestBank::LoadCommon());
    m_menus.PushMenu(53, 1, 0);
    m_menus.Settle();
    Stacks().SetData(-1, 1, 7);
    const CButtonQuantitySelection* pSlider = Stacks().GetSlider();
    ASSERT_NE(pSlider, nullptr);
    menutest::CRecordingDraw draw;
    {
        menutest::CRecordingDrawScope scope(draw);
        Stacks().DrawMain();
    }
    const menutest::CRecordingDraw::SText* pValue = nullptr;
    // The label is found by its pointer, not by its text: the value starts at the maximum, 7, so a
    // range label may read the same.
    for (const menutest::CRecordingDraw::SText& t : draw.texts)
        if (t.pText == pSlider->GetValueLabel())
            pValue = &t;
    ASSERT_NE(pValue, nullptr) << "the value label is drawn";
    float w25 = 0.0f, h25 = 0.0f, w22 = 0.0f, h22 = 0.0f;
    ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(pSlider->GetValueLabel(), kDefaultFontId, 25.0f, &w25, &h25));
    ASSERT_TRUE(CEIHM_DrawInterface::MeasureText(pSlider->GetValueLabel(), kDefaultFontId, 22.0f, &w22, &h22));
    // If both sizes gave the same height, the position checked below could not tell 25 from 22.
    ASSERT_NE(h25, h22);
    const CEIHM_Button::SRect r = pSlider->GetRect();
    EXPECT_FLOAT_EQ(pValue->y, r.fY + r.fHeight * 0.5f - h25 * 0.5f) << "centred at its size 25";
    EXPECT_FLOAT_EQ(pSlider->GetValueLabelSize(), 25.0f);
    EXPECT_FLOAT_EQ(pSlider->m_fLabelSize, 22.0f) << "the range labels keep 22";
    Stacks().SelectMenu(CMenuStacksSelection::e_Code_Cancel);
    m_menus.Settle();
    // The fonts are shared by the whole program, so they are unloaded for the tests that follow.
    FontTestBank::UnloadAll();
}
} // namespace
