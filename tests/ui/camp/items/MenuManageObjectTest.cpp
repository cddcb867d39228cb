// The object management panel (33) and the weapon modules screen (34) over real inventory components:
// the panel's size and side, what remove and give really move (a single item at once, a stack after its
// quantity), the give button dimming when the receiver leaves; the modules a weapon accepts, fitting and
// taking off through message 78, and the visit's count on closing.
#include "game/entities/EntityFixture.h"

#include "engine/foundation/debug/DebugMenu.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/items/InventoryComponent.h"
#include "ui/TestMenuList.h"
#include "ui/camp/items/MenuManageObject.h"
#include "ui/camp/items/MenuModules.h"
#include "ui/camp/items/MenuStacksSelection.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"

#include <memory>
#include <utility>
#include <string>

namespace manage_object_test
{
// Drives the management panel, the quantity screen and the modules screen as a player would,
// against two entities with real bags in a joined session. A panel action may first open the
// quantity screen; the confirmed amount then becomes an entity event, which takes effect once the
// session is stepped. Fitting modules, by contrast, shows its result at once. The screens reach
// the game through replaceable static sources and hooks, which the tests swap and must put back,
// because they outlive a single test. Settle lets pushes and closings finish, so most checks come
// after it.
constexpr int32_t kPlayerId = 10001, kFriendId = 10003;

// Holds the loaded world, three registered screens and the bags of the player and a friend. The
// bag pointers are set anew for each test, after the session is joined.
class MenuManageObjectTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        SWorldDescriptionData world = datatest::FixtureWorld();
        for (SItemData& item : world.items)
        {
            // Every item gets the same volume of 1, so bag space depends on the number of items
            // and not on the fixture's own volumes.
            item.fVolume = 1.0f;
            // The scope is the one item given a module type here, which makes it a sight for the
            // slot tests.
            if (item.sId == "ID_SCOPE")
                item.sModuleType = "MODULE_SIGHT";
        }
        // The knife is a melee weapon that nevertheless lists the scope as compatible. When the
        // modules screen refuses the scope on it, the reason is therefore the weapon's kind and
        // not a missing entry in this list.
        SItemData knife{"ID_KNIFE", "", "Weapon"};
        knife.sWeaponType = "WEAPON_TYPE_MELEE";
        knife.sAnimSet = "ANIMSET_GUN";
        knife.compatibleModules = {"ID_SCOPE"};
        world.items.push_back(knife);
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        ASSERT_TRUE(m_menus.Register(CMenuManageObject::kMenuIndex, CMenuManageObject::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuModules::kMenuIndex, CMenuModules::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(CMenuStacksSelection::kMenuIndex, CMenuStacksSelection::CreateScreen()));
        JoinSession(0);
        m_pBag = Bag(kPlayerId);
        m_pFriendBag = Bag(kFriendId);
        // Starts from the game's own sources and replaces just the achievement call, so removing
        // and giving still run the real code.
        CMenuManageObject::SSources manage = CMenuManageObject::GameSources();
        manage.pfnAchievement = [](int32_t) {};
        m_previousManage = CMenuManageObject::SetSources(manage);
        CMenuModules::SSources modules = CMenuModules::GameSources();
        // The hook captures nothing, which is why the counter it raises is a static member, set to
        // zero again for each test.
        modules.pfnCountFitting = [] { ++s_nCounted; };
        modules.pfnRefreshEquipment = [] {};
        m_previousModules = CMenuModules::SetSources(modules);
        s_nCounted = 0;
    }
    void TearDown() override
    {
        // Both screens' sources are static, so the earlier ones are put back before the data and
        // the entity layer go.
        CMenuManageObject::SetSources(m_previousManage);
        CMenuModules::SetSources(m_previousModules);
        m_pData.reset();
        CDataChecksum::Reset();
        EntityLayerTest::TearDown();
    }
    int32_t Def(const char* p) const { return m_pData->FindObjectIndexByName(p); }
    // Creates an active entity and gives it an inventory component. The inventory is reset after
    // Init, so the tests count just what they add themselves.
    CGameComponent_Inventory* Bag(int32_t nId)
    {
        CTestEntity* pEntity = Active(nId, 0, 0);
        auto* pInventory = new CGameComponent_Inventory(CGameComponent_Inventory::kCapacity, false);
        EXPECT_GE(pEntity->AddComponent(pInventory), 0);
        pInventory->Init();
        pInventory->GetInventory().Reset();
        return pInventory;
    }
    // Sums the stack sizes of one definition in a bag. It looks at no more than four stacks, which
    // is enough here because the tests add one stack per definition; a test with more would need a
    // larger array.
    uint32_t Count(const CGameComponent_Inventory* p, int32_t nDefinition) const
    {
        int32_t aHandles[4];
        const SInventory& bag = p->GetInventory();
        uint32_t n = 0;
        for (int32_t i = 0, k = bag.GetItems(nDefinition, aHandles, 4); i < k; ++i)
            n += bag.GetItem(aHandles[i])->GetCount();
        return n;
    }
    CMenuManageObject& Panel() { return *static_cast<CMenuManageObject*>(m_menus.GetMenu(33)); }
    CMenuModules& Modules() { return *static_cast<CMenuModules*>(m_menus.GetMenu(34)); }
    CMenuStacksSelection& Stacks() { return *static_cast<CMenuStacksSelection*>(m_menus.GetMenu(53)); }
    // Opens the panel for one item. The flags are bits: 1 remove, 4 give, 8 modules; -1 stands for
    // no item or no receiver. The two settles at the start let an earlier panel finish closing,
    // and SetData comes before the push because an opened panel with no actions closes itself.
    void OpenPanel(int32_t nFlags, int32_t nHandle, int32_t nTarget, float x = 800.0f, float y = 400.0f)
    {
        m_menus.Settle();
        m_menus.Settle();
        Panel().SetData(x, y, 80.0f, nFlags, m_pBag, nHandle, nTarget);
        ASSERT_EQ(m_menus.PushMenu(33, 1, 1), CEIHM_MenuList::kDone);
        m_menus.Settle();
    }
    // The quantity screen confirms its value less nLess.
    void ChooseQuantity(int32_t nLess)
    {
        // Fails at once if the action did not open the quantity screen, instead of sending codes
        // to a screen that is not there.
        ASSERT_TRUE(m_menus.IsMenuInStack(53));
        for (int32_t i = 0; i < nLess; ++i)
            Stacks().SelectMenu(2);
        // The quantity starts at the whole stack and code 2 lowers it by one: with 7 planks and
        // nLess 2, this confirms 5. The settles then close the screens, and the steps let the
        // posted event reach the bag.
        Stacks().SelectMenu(CMenuStacksSelection::e_Code_Confirm);
        m_menus.Settle();
        m_menus.Settle();
        Step(3);
    }

    static int32_t s_nCounted;
    datatest::CTempFolder m_folder{"manage_object"};
    std::unique_ptr<CGameDataXML> m_pData;
    menutest::CTestMenuList m_menus;
    CGameComponent_Inventory* m_pBag = nullptr;
    CGameComponent_Inventory* m_pFriendBag = nullptr;
    CMenuManageObject::SSources m_previousManage;
    CMenuModules::SSources m_previousModules;
};
int32_t MenuManageObjectTest::s_nCounted = 0;

TEST_F(MenuManageObjectTest, ThePanelsWidthAndSideFollowItsActionsAndTheEdges)
{
    struct SCase
    {
        int32_t nFlags;
        float x, y;
        float fWidth, fPanelX, fPanelY;
    };
    // Widths follow 20 * (n + 1) + 60 * n for n actions, but never less than 180: one action gives
    // 100 and is raised to 180, two give exactly 180, four give 340. The panel's right edge
    // touches the item, 800 - 340 = 460. At x 100 that would be 100 - 180 = -80, so the panel goes
    // to 100 + 80 = 180. The top is y - 40, and 1000 - 40 - 90 = 870 near the bottom.
    const SCase cases[] = {
        {1, 800.0f, 400.0f, 180.0f, 620.0f, 360.0f},   // one action: 180 wide, on the item's left
        {15, 800.0f, 400.0f, 340.0f, 460.0f, 360.0f},  // four: 20 x 5 + 60 x 4
        {5, 100.0f, 400.0f, 180.0f, 180.0f, 360.0f},   // no room on the left: the item's right
        {3, 800.0f, 1000.0f, 180.0f, 620.0f, 870.0f},  // past the bottom: 90 higher
    };
    for (const SCase& c : cases)
    {
        // The geometry is worked out by SetData itself, so the panel need not be opened for these
        // checks.
        Panel().SetData(c.x, c.y, 80.0f, c.nFlags, m_pBag, -1, -1);
        EXPECT_FLOAT_EQ(Panel().GetPanelWidth(), c.fWidth) << c.nFlags;
        EXPECT_FLOAT_EQ(Panel().GetPanelX(), c.fPanelX) << c.nFlags;
        EXPECT_FLOAT_EQ(Panel().GetPanelY(), c.fPanelY) << c.nFlags;
    }
    // The buttons of the set flags, in order, 80 apart.
    Panel().SetData(800.0f, 400.0f, 80.0f, 4 | 8, m_pBag, -1, -1);
    float x = 0.0f, y = 0.0f;
    EXPECT_FALSE(Panel().IsActionShown(CMenuManageObject::e_Action_Remove));
    Panel().GetActionPosition(CMenuManageObject::e_Action_Give, &x, &y);
    // Give is the first action shown, so it sits one margin from the panel's edge. Places are
    // packed by what is shown, not fixed per action.
    EXPECT_FLOAT_EQ(x, Panel().GetPanelX() + 20.0f);
    Panel().GetActionPosition(CMenuManageObject::e_Action_Modules, &x, &y);
    // The second place is 20 + 60 + 20 = 100 from the edge: margin, first button, gap.
    EXPECT_FLOAT_EQ(x, Panel().GetPanelX() + 100.0f);
    // No action at all: the panel closes itself.
    OpenPanel(0, -1, -1);
    // OpenPanel has already settled once after the push; this further settle lets the panel's own
    // closing take effect.
    m_menus.Settle();
    EXPECT_FALSE(m_menus.IsMenuInStack(33));
}

TEST_F(MenuManageObjectTest, RemoveAsksTheQuantityAndGiveSkipsItForASingleItem)
{
    // Add returns the stack's handle. It stays valid after part of the stack is removed and is
    // used again at the end of this test.
    const int32_t nPlanks = m_pBag->GetInventory().Add(MakeItemStack(Def("ID_PLANK"), 7), false);
    OpenPanel(1 | 4, nPlanks, kFriendId);
    Panel().SelectMenu(CMenuManageObject::e_Action_Remove);
    // The panel remembers which action is waiting while the quantity screen is open, so the answer
    // is applied to the right one.
    EXPECT_EQ(Panel().GetWaitState(), CMenuManageObject::e_Wait_Remove);
    ChooseQuantity(2); // 5 of 7
    EXPECT_EQ(Count(m_pBag, Def("ID_PLANK")), 2u) << "event 294 removed five";
    EXPECT_FALSE(m_menus.IsMenuInStack(33));

    const int32_t nScope = m_pBag->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
    OpenPanel(1 | 4, nScope, kFriendId);
    Panel().SelectMenu(CMenuManageObject::e_Action_Give);
    EXPECT_FALSE(m_menus.IsMenuInStack(53)) << "a single item is given at once";
    // Giving goes through an event as well, so the bags change after the steps and not on the
    // click.
    Step(3);
    EXPECT_EQ(Count(m_pBag, Def("ID_SCOPE")), 0u);
    EXPECT_EQ(Count(m_pFriendBag, Def("ID_SCOPE")), 1u) << "event 292 moved it to the receiver";

    // A stack asks how many; a cancelled quantity gives nothing.
    OpenPanel(4, nPlanks, kFriendId);
    Panel().SelectMenu(CMenuManageObject::e_Action_Give);
    // Two planks are left from the first part, still more than one, so the quantity is asked for.
    ASSERT_TRUE(m_menus.IsMenuInStack(53));
    Stacks().SelectMenu(CMenuStacksSelection::e_Code_Cancel);
    m_menus.Settle();
    m_menus.Settle();
    Step(3);
    EXPECT_EQ(Count(m_pFriendBag, Def("ID_PLANK")), 0u);
    // Cancelling must also clear the waiting action, or a later quantity could be taken for this
    // one.
    EXPECT_EQ(Panel().GetWaitState(), CMenuManageObject::e_Wait_None);
}

TEST_F(MenuManageObjectTest, AReceiverThatLeavesDimsTheGiveButton)
{
    const int32_t nScope = m_pBag->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
    OpenPanel(4, nScope, 10077); // no such entity
    // Whether the receiver is still there is looked at during an update, so one has to pass before
    // the button is checked.
    m_menus.Update(0.02f);
    EXPECT_TRUE(Panel().IsGiveDimmed());
    // Choosing a dimmed give does nothing: the scope stays in the bag and the panel stays open for
    // another choice.
    Panel().SelectMenu(CMenuManageObject::e_Action_Give);
    Step(3);
    EXPECT_EQ(Count(m_pBag, Def("ID_SCOPE")), 1u) << "nothing given to nobody";
    EXPECT_TRUE(m_menus.IsMenuInStack(33));
}

TEST_F(MenuManageObjectTest, ModulesFitByKindAndComeOffAgain)
{
    const int32_t nGun = m_pBag->GetInventory().Add(MakeItemStack(Def("ID_GUN"), 1), false);
    m_pBag->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
    m_pBag->GetInventory().Add(MakeItemStack(Def("ID_PLANK"), 3), false);
    const int32_t nScope = Def("ID_SCOPE");
    // The sight's slot index, which also serves as the slot's code in SelectMenu and SetDragged.
    constexpr int32_t kSight = 2;
    // The panel's modules action hands the weapon over and gives way to screen 34.
    OpenPanel(8, nGun, -1);
    Panel().SelectMenu(CMenuManageObject::e_Action_Modules);
    m_menus.Settle();
    ASSERT_TRUE(m_menus.IsMenuInStack(34));
    EXPECT_FALSE(m_menus.IsMenuInStack(33));
    ASSERT_EQ(Modules().GetListCount(), 1) << "the scope alone: the planks are no module";
    EXPECT_TRUE(Modules().AreSlotsShown());

    // A drop on a slot of another kind is ignored; a drop on the weapon picks the module's own slot.
    Modules().SetDragged(CMenuModules::kListCodeBase);
    // Slot 0 does not take sights, so the drop leaves it empty. The drag is set again afterwards
    // before the next drop.
    Modules().SelectMenu(0);
    EXPECT_EQ(Modules().GetSlotModule(0), -1);
    Modules().SetDragged(CMenuModules::kListCodeBase);
    Modules().SelectMenu(CMenuModules::kCodeModelDrop);
    // The fitting is visible without a Step, unlike the panel's remove and give.
    EXPECT_EQ(Modules().GetSlotModule(kSight), nScope) << "message 78 fitted it";
    EXPECT_TRUE(Modules().IsListTagged(0));
    // The fitted slot dragged back onto the list takes it off: no net change, nothing counted.
    Modules().SetDragged(kSight);
    Modules().SelectMenu(CMenuModules::kCodeListDrop);
    EXPECT_EQ(Modules().GetSlotModule(kSight), -1);
    // The visit's changes are a balance: fitting the scope and taking it off again brings it back
    // to 0, so validating counts nothing.
    EXPECT_EQ(Modules().GetChanges(), 0);
    Modules().SelectMenu(CMenuModules::kCodeValidate);
    EXPECT_EQ(s_nCounted, 0);

    // A visit that fits counts once.
    m_menus.Settle();
    // The screen is pushed again without SetWeapon: it still holds the gun from the panel.
    ASSERT_EQ(m_menus.PushMenu(34, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    Modules().SetDragged(CMenuModules::kListCodeBase);
    Modules().SelectMenu(kSight);
    Modules().SelectMenu(CMenuModules::kCodeValidate);
    // Back follows validate on purpose. The visit is already closed and counted, and the second
    // closing code must not count it again.
    Modules().SelectMenu(kMenuCodeBack);
    EXPECT_EQ(s_nCounted, 1);
}

// The mouse presses on one of the screen's buttons and lets go over another: the drag the buttons record
// and the drop they hand to the screen.
void DragButton(CEIHM_Button& from, CEIHM_Button& to)
{
    const auto centre = [](const CEIHM_Button& b, float* pX, float* pY) {
        const CEIHM_Button::SRect r = b.GetRect();
        *pX = r.fX + r.fWidth * 0.5f;
        *pY = r.fY + r.fHeight * 0.5f;
    };
    float x = 0.0f, y = 0.0f;
    centre(from, &x, &y);
    // The press goes to the source button alone, at its own centre, which starts the drag.
    from.OnPointer(x, y, true, true, 0, true, true, false);
    centre(to, &x, &y);
    // The target hears the release before the source does, both at the target's centre. Keep this
    // order, so that the drop is handed over while the source's drag is still on record.
    to.OnPointer(x, y, true, true, 0, false, true, true);
    from.OnPointer(x, y, true, true, 0, false, true, true);
}

TEST_F(MenuManageObjectTest, TheListAndSlotButtonsCarryTheModulesAndTheirDrags)
{
    const int32_t nGun = m_pBag->GetInventory().Add(MakeItemStack(Def("ID_GUN"), 1), false);
    m_pBag->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
    const int32_t nScope = Def("ID_SCOPE");
    constexpr int32_t kSight = 2;
    // The weapon is set directly here, without going through the management panel.
    Modules().SetWeapon(m_pBag, nGun);
    ASSERT_EQ(m_menus.PushMenu(34, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    // One row shown, draggable, untagged; the five slots shown empty, taking no press.
    CButtonListInventory* pRow = Modules().GetListButton(0);
    ASSERT_NE(pRow, nullptr);
    EXPECT_TRUE(pRow->IsVisible());
    EXPECT_TRUE(pRow->m_bDraggable);
    EXPECT_FALSE(pRow->m_bShowTag);
    EXPECT_FALSE(Modules().GetListButton(1)->IsVisible());
    for (int32_t k = 0; k < CMenuModules::kSlots; ++k)
    {
        EXPECT_TRUE(Modules().GetSlotButton(k)->IsVisible()) << k;
        // An empty slot ignores presses because there is nothing to drag off it. Once a module is
        // fitted, the flag is cleared.
        EXPECT_TRUE(Modules().GetSlotButton(k)->m_bIgnorePress) << k;
    }
    // The row dragged by the mouse onto the weapon fits the scope to its own slot, which shows it; the row
    // is tagged.
    CEIHM_Button* pModel = Modules().FindButton(CMenuModules::kCodeModelDrop);
    CEIHM_Button* pList = Modules().FindButton(CMenuModules::kCodeListDrop);
    ASSERT_TRUE(pModel && pList);
    // Unlike the test above, no SetDragged is used: the dragged code and the drop both come from
    // the buttons themselves.
    DragButton(*pRow, *pModel);
    EXPECT_EQ(Modules().GetSlotModule(kSight), nScope);
    // GetSlotModule tells what the weapon carries, GetSlotShown what the slot's button displays.
    // Both are checked because the button has to follow each change.
    EXPECT_EQ(Modules().GetSlotShown(kSight), nScope);
    EXPECT_FALSE(Modules().GetSlotButton(kSight)->m_bIgnorePress);
    EXPECT_TRUE(pRow->m_bShowTag);
    // The slot dragged back onto the list takes it off.
    DragButton(*Modules().GetSlotButton(kSight), *pList);
    EXPECT_EQ(Modules().GetSlotModule(kSight), -1);
    EXPECT_EQ(Modules().GetSlotShown(kSight), -1);
    EXPECT_FALSE(pRow->m_bShowTag);
    EXPECT_EQ(Modules().GetChanges(), 0);
    // The drag table is static, so it is emptied here to keep this drag out of later tests.
    CEIHM_InputStatus::ClearDragTable();
}

TEST_F(MenuManageObjectTest, MeleeWeaponsHaveNoSlotsAndTheWeaponTurnsBack)
{
    const int32_t nKnife = m_pBag->GetInventory().Add(MakeItemStack(Def("ID_KNIFE"), 1), false);
    m_pBag->GetInventory().Add(MakeItemStack(Def("ID_SCOPE"), 1), false);
    Modules().SetWeapon(m_pBag, nKnife);
    ASSERT_EQ(m_menus.PushMenu(34, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    EXPECT_EQ(Modules().GetWeaponKind(), CMenuModules::kMeleeKind);
    EXPECT_FALSE(Modules().AreSlotsShown());
    EXPECT_FALSE(Modules().GetSlotButton(0)->IsVisible());
    Modules().SetDragged(CMenuModules::kListCodeBase);
    Modules().SelectMenu(CMenuModules::kCodeModelDrop);
    // The drop on the weapon that fitted the gun's sight has no effect here, although the knife
    // lists the scope as compatible.
    EXPECT_EQ(Modules().GetSlotModule(2), -1);
    // The number of statistic rows depends on the weapon's kind alone, so it can be asked without
    // opening a weapon of that kind.
    EXPECT_EQ(CMenuModules::StatRowCount(0), 5);
    EXPECT_EQ(CMenuModules::StatRowCount(15), 2);
    EXPECT_EQ(CMenuModules::StatRowCount(16), 11);
    EXPECT_EQ(CMenuModules::StatRowCount(6), 16);
    // A turn by hand stops the turning for three seconds of game time.
    Modules().TurnByHand(0.5f);
    EXPECT_FALSE(Modules().IsAutoRotating());
    // 140 updates of 0.02 make 2.8 seconds, still inside the pause. The 20 that follow bring it to
    // 3.2 seconds, past the three.
    for (int i = 0; i < 140; ++i)
        m_menus.Update(0.02f);
    EXPECT_FALSE(Modules().IsAutoRotating());
    for (int i = 0; i < 20; ++i)
        m_menus.Update(0.02f);
    EXPECT_TRUE(Modules().IsAutoRotating());
    // The angle is kept within one full turn, from 0 up to but not including kTwoPi.
    EXPECT_GE(Modules().GetRotation(), 0.0f);
    EXPECT_LT(Modules().GetRotation(), CMenuModules::kTwoPi);
}

// The drawn screen hands its weapon's record, its turn and its depth to the model's drawing, sized by
// kind; the developer menu's step moves the weapon 5 units deeper.
const SObjectRecord* s_pDrawnWeapon = nullptr;
// The starting -1 lies outside the range of a real turn, so a drawing that did not reach the hook
// would fail the check.
float s_fDrawnTurn = -1.0f;
float s_fDrawnDepth = -1.0f;

TEST_F(MenuManageObjectTest, TheWeaponModelIsDrawnWithItsRecordAndTurn)
{
    CMenuModules::SPreviewHooks hooks;
    // The hook captures nothing and leaves what it received in the statics above, where the test
    // reads it after each draw.
    hooks.pfnDrawWeapon = [](const SObjectRecord* pWeapon, const CMenuModules::SWeaponView& view) {
        s_pDrawnWeapon = pWeapon;
        s_fDrawnTurn = view.fRotation;
        s_fDrawnDepth = view.fDepth;
    };
    const CMenuModules::SPreviewHooks previous = CMenuModules::SetPreviewHooks(hooks);
    s_pDrawnWeapon = nullptr;
    const int32_t nGun = m_pBag->GetInventory().Add(MakeItemStack(Def("ID_GUN"), 1), false);
    Modules().SetWeapon(m_pBag, nGun);
    ASSERT_EQ(m_menus.PushMenu(34, 1, 1), CEIHM_MenuList::kDone);
    m_menus.Settle();
    m_menus.Draw();
    EXPECT_EQ(s_pDrawnWeapon, m_pData->GetObjectRecord(Def("ID_GUN")));
    // The turn is already above 0 because settling the push has let the screen update.
    EXPECT_GT(s_fDrawnTurn, 0.0f) << "the weapon turns by itself";
    EXPECT_EQ(s_fDrawnTurn, Modules().GetRotation());
    EXPECT_EQ(s_fDrawnDepth, CMenuModules::kWeaponDepth);
    // One of the developer menu's entries is the weapon's depth.
    CDebugMenu& debug = GetDebugMenu();
    // The developer menu is shared by the whole program, so its mode and selection are noted here
    // and put back below.
    const int32_t nMode = debug.GetMode(), nSelected = debug.GetSelected();
    debug.SetMode(CDebugMenu::e_ModeMenu);
    bool bDeeper = false;
    // The test does not know which entry is the weapon's depth, so it tries them in turn. Each one
    // is raised, the screen drawn, the depth compared and the entry lowered again before moving
    // on. The bound is the number of entries, so the search ends even when none fits.
    for (int32_t n = 0; n < debug.GetIntegerCount() + debug.GetFloatCount() && !bDeeper; ++n)
    {
        debug.Increase();
        m_menus.Draw();
        bDeeper = s_fDrawnDepth == CMenuModules::kWeaponDepth + CMenuModules::kWeaponDepthStep;
        debug.Decrease();
        debug.SelectNext();
    }
    // Moves on until the earlier selection comes round again, again bounded by the number of
    // entries.
    for (int32_t n = 0; n < debug.GetIntegerCount() + debug.GetFloatCount() && debug.GetSelected() != nSelected; ++n)
        debug.SelectNext();
    debug.SetMode(nMode);
    EXPECT_TRUE(bDeeper) << "no developer menu entry moves the weapon";
    // Draws once more to show that lowering the entry really brought the weapon back to its normal
    // depth.
    m_menus.Draw();
    EXPECT_EQ(s_fDrawnDepth, CMenuModules::kWeaponDepth);
    CMenuModules::SetPreviewHooks(previous);
    // Pairs of weapon kind and drawing scale; kinds 0 and 2 share the scale 0.365.
    const std::pair<int32_t, float> scales[] = {{4, 0.275f}, {6, 0.24f},  {9, 0.315f},
                                                {16, 0.18f}, {0, 0.365f}, {2, 0.365f}};
    for (const auto& [nKind, fScale] : scales)
        EXPECT_EQ(CMenuModules::WeaponPreviewScale(nKind), fScale) << "kind " << nKind;
}
} // namespace manage_object_test
