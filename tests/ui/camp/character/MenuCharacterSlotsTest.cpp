// The equipment screen's drop rules over a real equipment and bag: arms and legs share single items,
// vanity slots fill empty main slots, weapons swap with their ammunition and the hands follow, ammunition
// needs a weapon that lists it, a main piece taken off leaves its vanity piece in its place; which buttons
// the screen shows; and how its status part draws the gauges, the weight and the health.
#include "support/TestSessionShell.h"
#include "ui/camp/character/MenuCharacterSlots.h"

#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/quests/AchievementsInfo.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/player/weapons/PersoEquipment.h"
#include "ui/RecordingDraw.h"
#include "ui/TestMenuList.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kEquipmentMouse = CEIHM_InputStatus::kMouseDevice;

// The equipment screen and the inventory list live in one menu list over one bag. A test adds
// items to the bag, plays a drop by filling the mouse's drag entry and pressing the target's
// button, then reads the result from the equipment rather than from the screen.
class MenuCharacterSlotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SWorldDescriptionData world = datatest::FixtureWorld();
        // One glove definition fits both arms, so a single stack can be asked to serve two slots.
        SItemData glove{"ID_GLOVE"};
        glove.slots = {"SLOT_ARMOR_LEFT_ARM", "SLOT_ARMOR_RIGHT_ARM"};
        SItemData hat{"ID_HAT"}, cap{"ID_CAP"};
        hat.slots = cap.slots = {"SLOT_ARMOR_HEAD"};
        // The rifle fits the same two weapon slots as the gun, which lets the swap case fill both.
        SItemData rifle{"ID_RIFLE", "", "Weapon"};
        rifle.sWeaponType = "WEAPON_TYPE_SHOTGUN";
        rifle.slots = {"SLOT_WEAPON_01", "SLOT_WEAPON_02"};
        // Arrows fit the ammunition slots, so a refusal beside the gun comes from the weapon's
        // ammunition and not from the slot.
        SItemData arrows{"ID_ARROWS", "", "Ammunition"};
        arrows.sAmmoType = "AMMO_TYPE_ARROW";
        arrows.slots = {"SLOT_AMMO_01", "SLOT_AMMO_02"};
        // The fixture world's own gun and shells are given their slots here, before the world is
        // written; changing the records later would not reach the loaded data.
        for (SItemData& item : world.items)
        {
            if (item.sId == "ID_GUN")
                item.slots = {"SLOT_WEAPON_01", "SLOT_WEAPON_02"};
            if (item.sId == "ID_SHELLS")
                item.slots = {"SLOT_AMMO_01", "SLOT_AMMO_02"};
        }
        SItemData dog{"ID_DOG"};
        dog.slots = {"SLOT_PET"};
        world.items.insert(world.items.end(), {glove, hat, cap, rifle, arrows, dog});
        const std::string path = m_folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));

        m_Bag.GetInventory().SetSynchronised(true);
        // The equipment keeps handles of stacks in this inventory, so both must refer to the same
        // bag for a slot to resolve to an item.
        m_Equipment.Bind(nullptr, &m_Bag.GetInventory());
        ASSERT_TRUE(m_menus.Register(CMenuCharacterSlots::kMenuIndex, CMenuCharacterSlots::CreateScreen()));
        ASSERT_TRUE(m_menus.Register(kMenuPlayerInventory, CMenuInventory::CreateScreen(0)));
        Screen().SetData(nullptr, &m_Equipment);
        // The drag table is static and outlives a test, so it is cleared on both sides; a leftover
        // entry would turn a plain press into a drop.
        CEIHM_InputStatus::ClearDragTable();
    }
    void TearDown() override
    {
        CEIHM_InputStatus::ClearDragTable();
        m_pData.reset();
        CDataChecksum::Reset();
    }
public:
    // These helpers are public because the lambdas in the case table reach them through a
    // reference to this base class, which protected access does not allow from a derived test. The
    // casts are unchecked, so 13 and 14 must stay the indices registered in SetUp.
    CMenuCharacterSlots& Screen() { return *static_cast<CMenuCharacterSlots*>(m_menus.GetMenu(13)); }
    CMenuInventory& List() { return *static_cast<CMenuInventory*>(m_menus.GetMenu(14)); }
    int32_t Def(const std::string& s) const { return m_pData->FindObjectIndexByName(s.c_str()); }
    // Returns the bag's handle for the new stack, which the drops look for, not the definition
    // index. The id must exist in the loaded world, since its record is read without a check.
    int32_t Add(const std::string& s, uint32_t nCount = 1)
    {
        const int32_t nDef = Def(s);
        const int16_t nKind = m_pData->GetObjectRecord(nDef)->nKind == e_ItemWeapon ? e_StackWeapon : e_StackPlain;
        return m_Bag.GetInventory().Add(MakeItemStack(nDef, nCount, nKind), false);
    }
    // The inventory row of the item dragged onto the button with that code.
    void DropItem(int32_t nHandle, int32_t nCode)
    {
        // Rebuilds the rows from the bag, so that an item added a moment ago has one.
        List().SetData(-1, &m_Bag, nullptr, nullptr, -1, 0);
        int32_t p = 0;
        while (p < List().GetShownCount() && List().GetRowHandle(p) != nHandle)
            ++p;
        // A failure here leaves only this helper; the calling test goes on. The entry below names
        // the dragged row by a button code, with rows four codes apart: row 2 is code 8.
        ASSERT_LT(p, List().GetShownCount());
        *CEIHM_InputStatus::GetDragEntry(kEquipmentMouse) = {4 * p, kMenuPlayerInventory, true};
        // Must name the same device whose drag entry was just filled, so that the press is taken
        // as the end of that drag.
        Screen().m_nLastPointer = kEquipmentMouse;
        Screen().SelectMenu(nCode);
    }
    // Slot d dragged onto the button with that code.
    void DragSlot(int32_t d, int32_t nCode)
    {
        *CEIHM_InputStatus::GetDragEntry(kEquipmentMouse) = {d, CMenuCharacterSlots::kMenuIndex, true};
        // Here the source is the equipment screen itself, so the entry holds the plain slot number
        // instead of a row code.
        Screen().m_nLastPointer = kEquipmentMouse;
        Screen().SelectMenu(nCode);
    }
    // Every slot 0..29 that holds something, as the item's id.
    std::map<int32_t, std::string> Worn() const
    {
        std::map<int32_t, std::string> worn;
        // Empty slots, and slots whose handle no longer finds a stack, are left out. Comparing the
        // whole map therefore also proves that nothing else is worn.
        for (int32_t s = 0; s < CPersoEquipment::kNamedSlots; ++s)
            if (const SItemStack* p = m_Bag.GetInventory().GetItem(m_Equipment.GetSlotItem(s)))
                worn[s] = m_pData->GetObjectRecord(p->nDefinition)->sId;
        return worn;
    }

    datatest::CTempFolder m_folder{"equipment_screen"};
    std::unique_ptr<CGameDataXML> m_pData;
    // Declared before the equipment and the menus, so it is destroyed after them; both refer to
    // it.
    CGameComponent_Inventory m_Bag{CGameComponent_Inventory::kCapacity, false};
    CPersoEquipment m_Equipment;
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuCharacterSlotsTest, DropsFollowThePairAndVanityRules)
{
    using Slots = std::map<int32_t, std::string>;
    struct SCase
    {
        const char* pName;
        void (*pfnPlay)(MenuCharacterSlotsTest&);
        Slots expected;
    };
    const SCase cases[] = {
        {"a single glove on both arms stays in the second",
         [](MenuCharacterSlotsTest& t) {
             // The stack holds one glove, so the second drop has to move it: slot 3 ends empty and
             // slot 4 holds it.
             const int32_t h = t.Add("ID_GLOVE");
             t.DropItem(h, 3);
             t.DropItem(h, 4);
         },
         Slots{{4, "ID_GLOVE"}}},
        {"two gloves fill both arms",
         [](MenuCharacterSlotsTest& t) {
             // Same handle and same drops as above, but a count of two lets both slots refer to
             // the one stack.
             const int32_t h = t.Add("ID_GLOVE", 2);
             t.DropItem(h, 3);
             t.DropItem(h, 4);
         },
         Slots{{3, "ID_GLOVE"}, {4, "ID_GLOVE"}}},
        {"a vanity drop fills the empty main slot",
         [](MenuCharacterSlotsTest& t) { t.DropItem(t.Add("ID_HAT"), 16); }, Slots{{1, "ID_HAT"}}},
        {"a vanity drop beside a worn piece stays vanity",
         [](MenuCharacterSlotsTest& t) {
             // Slot 1 is the head's main slot and 16 its vanity slot. With the hat already in 1,
             // the cap has no empty main slot to fill and stays in 16.
             t.DropItem(t.Add("ID_HAT"), 1);
             t.DropItem(t.Add("ID_CAP"), 16);
         },
         Slots{{1, "ID_HAT"}, {16, "ID_CAP"}}},
        {"ammunition without a weapon is refused",
         [](MenuCharacterSlotsTest& t) { t.DropItem(t.Add("ID_SHELLS", 10), 12); }, Slots{}},
        {"ammunition the weapon does not list is refused",
         [](MenuCharacterSlotsTest& t) {
             // The gun fills slot 9 first, so the refusal cannot come from a missing weapon.
             t.DropItem(t.Add("ID_GUN"), 9);
             t.DropItem(t.Add("ID_ARROWS", 10), 12);
         },
         Slots{{9, "ID_GUN"}}},
        {"listed ammunition goes beside its weapon",
         [](MenuCharacterSlotsTest& t) {
             // An ammunition slot lies three after its weapon's: 12 goes with 9, and 13 with 10.
             t.DropItem(t.Add("ID_GUN"), 9);
             t.DropItem(t.Add("ID_SHELLS", 10), 12);
         },
         Slots{{9, "ID_GUN"}, {12, "ID_SHELLS"}}},
        {"weapon 1 onto weapon 2 swaps them with their ammunition",
         [](MenuCharacterSlotsTest& t) {
             // Only the gun has ammunition. After the swap the shells have gone from 12 to 13, and
             // 12 must be left empty instead of keeping a second reference to them.
             t.DropItem(t.Add("ID_GUN"), 9);
             t.DropItem(t.Add("ID_SHELLS", 10), 12);
             t.DropItem(t.Add("ID_RIFLE"), 10);
             t.m_Equipment.SetInHands(9);
             t.DragSlot(9, 10);
         },
         Slots{{9, "ID_RIFLE"}, {10, "ID_GUN"}, {13, "ID_SHELLS"}}},
        {"a main piece taken off leaves the vanity piece in its place",
         [](MenuCharacterSlotsTest& t) {
             // Taking the hat off slot 1 brings the cap from 16 into 1, so slot 16 must end empty
             // as well.
             t.DropItem(t.Add("ID_HAT"), 1);
             t.DropItem(t.Add("ID_CAP"), 16);
             t.DragSlot(1, CMenuCharacterSlots::kDropZone);
         },
         Slots{{1, "ID_CAP"}}},
        {"a weapon taken off takes its ammunition with it",
         [](MenuCharacterSlotsTest& t) {
             // Shells left in slot 12 would be ammunition without a weapon, the very state that a
             // drop refuses.
             t.DropItem(t.Add("ID_GUN"), 9);
             t.DropItem(t.Add("ID_SHELLS", 10), 12);
             t.DragSlot(9, CMenuCharacterSlots::kDropZone);
         },
         Slots{}},
        {"the preview takes the first empty slot, then the free arm",
         [](MenuCharacterSlotsTest& t) {
             // The preview names no slot. The first drop finds slot 3 empty; the second finds it
             // taken and uses slot 4, which the count of two allows.
             const int32_t h = t.Add("ID_GLOVE", 2);
             t.DropItem(h, CMenuCharacterSlots::kPreviewDrop);
             t.DropItem(h, CMenuCharacterSlots::kPreviewDrop);
         },
         Slots{{3, "ID_GLOVE"}, {4, "ID_GLOVE"}}},
        {"an item for no slot is refused", [](MenuCharacterSlotsTest& t) { t.DropItem(t.Add("ID_PLANK"), 7); }, Slots{}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // The cases share one fixture, so the bag and the equipment are emptied by hand; otherwise
        // a piece worn in one case would change the next one's drops.
        m_Bag.GetInventory().Reset();
        m_Bag.GetInventory().SetSynchronised(true);
        m_Equipment.Reset();
        c.pfnPlay(*this);
        EXPECT_EQ(Worn(), c.expected);
    }
    // The hands followed the gun from slot 9 to slot 10.
    m_Bag.GetInventory().Reset();
    m_Equipment.Reset();
    DropItem(Add("ID_GUN"), 9);
    DropItem(Add("ID_RIFLE"), 10);
    // Worn() tells nothing about the hands, so the swap is played once more to read them.
    m_Equipment.SetInHands(9);
    DragSlot(9, 10);
    EXPECT_EQ(m_Equipment.GetInHands(), 10);
}

TEST_F(MenuCharacterSlotsTest, AmmunitionButtonsAndCheckBoxesShowOnlyForWornPieces)
{
    // With nothing worn, no ammunition button and no check box may show.
    Screen().Refresh();
    for (const int32_t b : {12, 13})
        EXPECT_FALSE(Screen().IsButtonShown(b)) << b;
    for (int32_t n = 0; n < CMenuCharacterSlots::kCheckBoxes; ++n)
        EXPECT_FALSE(Screen().IsButtonShown(CMenuCharacterSlots::kFirstCheckBox + n)) << n;

    DropItem(Add("ID_GUN"), 9);
    DropItem(Add("ID_CAP"), 16); // fills the head
    EXPECT_TRUE(Screen().IsButtonShown(12)) << "the gun lists ammunition";
    // Slot 10 holds no weapon, so its ammunition button stays hidden although the gun in 9 has
    // one.
    EXPECT_FALSE(Screen().IsButtonShown(13));
    EXPECT_TRUE(Screen().IsButtonShown(CMenuCharacterSlots::kFirstCheckBox)) << "the head's box";
    EXPECT_TRUE(Screen().GetCheckBoxValue(0));
    // One press hides the main and the vanity slot together, though only slot 1 holds the cap; a
    // vanity piece put on later would follow the same setting.
    Screen().SelectMenu(CMenuCharacterSlots::kFirstCheckBox);
    EXPECT_FALSE(m_Equipment.IsSlotVisible(1));
    EXPECT_FALSE(m_Equipment.IsSlotVisible(16));
    EXPECT_FALSE(Screen().GetCheckBoxValue(0));
    // These codes stay hidden even with a gun and a head piece worn.
    for (const int32_t b : {0, 2, 15, 17, 24, 29})
        EXPECT_FALSE(Screen().IsButtonShown(b)) << b;
}

// An item equipped by a message (not through the screens) shows once the shell refreshes: the slot's
// refresh only for the equipment the screen shows, the character refresh for the equipment and the list.
TEST_F(MenuCharacterSlotsTest, EquipmentChangedElsewhereShowsAfterTheShellsRefresh)
{
    Screen().Refresh();
    List().SetData(-1, &m_Bag, nullptr, nullptr, -1, 0);
    const int32_t nShown = List().GetShownCount();
    // Written straight to the equipment, past the screen's drop handling, so the screen has had no
    // chance to update its buttons.
    m_Equipment.SetSlotItem(9, Add("ID_GUN"));
    EXPECT_FALSE(Screen().IsButtonShown(12)) << "not shown before the refresh";

    // An empty equipment the screen does not show. Its refresh must be ignored, or another
    // player's change would redraw this one's buttons.
    CPersoEquipment other;
    CharacterScreens::RefreshEquipmentSlot(m_menus, &other, 9);
    EXPECT_FALSE(Screen().IsButtonShown(12)) << "another player's equipment leaves the screen alone";
    CharacterScreens::RefreshEquipmentSlot(m_menus, &m_Equipment, 9);
    EXPECT_TRUE(Screen().IsButtonShown(12)) << "the gun's ammunition button";

    // Without the drop rule the cap stays in 16 and does not move to the empty slot 1, so the box
    // that appears is owed to the vanity piece alone.
    m_Equipment.SetSlotItem(16, Add("ID_CAP"));
    EXPECT_FALSE(Screen().IsButtonShown(CMenuCharacterSlots::kFirstCheckBox));
    CharacterScreens::RefreshCharacterScreen(m_menus);
    EXPECT_TRUE(Screen().IsButtonShown(CMenuCharacterSlots::kFirstCheckBox)) << "the head's box";
    // The row count was taken before either item was added, so the list has to be rebuilt from the
    // bag to grow.
    EXPECT_GT(List().GetShownCount(), nShown) << "the list rebuilt with the new items";
}
// The pad's goals 6 and 7 turn the open screen's preview (dead zone 0.3, 6 rad/s at full pressure, wrapped
// into 0..2 pi), and reopening faces it front again.
float s_afPressure[2] = {}; // goals 6 and 7

TEST_F(MenuCharacterSlotsTest, ThePadTurnsThePreviewAndReopeningFacesItFront)
{
    CMenuCharacterSlots::SPreviewHooks hooks;
    // Any goal other than the two turns reads as released, so nothing else can move the preview.
    hooks.pfnGetPressure = [](const CPersonnage*, int32_t nGoal) {
        if (nGoal == CMenuCharacterSlots::kGoalTurnLeft)
            return s_afPressure[0];
        return nGoal == CMenuCharacterSlots::kGoalTurnRight ? s_afPressure[1] : 0.0f;
    };
    // The hooks are static; the earlier ones are kept and put back at the end for later tests.
    const CMenuCharacterSlots::SPreviewHooks previous = CMenuCharacterSlots::SetPreviewHooks(hooks);
    s_afPressure[0] = s_afPressure[1] = 0.0f;
    m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1);
    m_menus.Settle();
    ASSERT_EQ(Screen().GetState(), e_MenuState_Open);
    ASSERT_EQ(Screen().GetPreviewAngle(), 0.0f);
    struct SCase
    {
        float fLeft, fRight, dt, fAngle;
    };
    // The angle carries over from row to row, so the order matters. The dead zone applies to left
    // minus right: in the third row 0.2 - 0.85 is -0.65, and (0.65 - 0.3) / 0.7 is half pressure,
    // so 6 x 0.5 x 1/6 takes 0.5 off 1.5. The last row takes 1.5 off 1.0, and -0.5 wraps to 2 pi -
    // 0.5.
    const SCase cases[] = {
        {0.29f, 0.0f, 1.0f, 0.0f},               // inside the dead zone
        {1.0f, 0.0f, 0.25f, 1.5f},               // full pressure
        {0.2f, 0.85f, 1.0f / 6.0f, 1.0f},        // half way through the live range, the other way
        {0.0f, 1.0f, 0.25f, 6.2831855f - 0.5f},  // wrapped into 0..2 pi
    };
    for (const SCase& c : cases)
    {
        s_afPressure[0] = c.fLeft;
        s_afPressure[1] = c.fRight;
        // The screen is updated directly, so it gets exactly this time step.
        Screen().Update(c.dt);
        EXPECT_NEAR(Screen().GetPreviewAngle(), c.fAngle, 1e-4f) << c.fLeft << " - " << c.fRight << " for " << c.dt;
    }
    // The pad is released before reopening; with the right turn still held, later frames could
    // move the angle away from the zero that is checked.
    s_afPressure[0] = s_afPressure[1] = 0.0f;
    m_menus.ClearStack();
    m_menus.Settle();
    m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1);
    m_menus.Settle();
    EXPECT_EQ(Screen().GetPreviewAngle(), 0.0f);
    CMenuCharacterSlots::SetPreviewHooks(previous);
}

// The preview's two lights: taken from the level's pool once, placed along the camera's rows from the
// preview's place with their colours (strength 0.7 x the night factor: none without a day cycle), the
// second skipped while the pool has no other free light, both given back when the screen closes; a level
// closed meanwhile takes its pool along, and the screen then touches neither that pool's lights nor the
// next one's. The customisation button, which clears the menu stack, gives them back too.
TEST_F(MenuCharacterSlotsTest, ThePreviewsTwoLightsArePlacedAndGivenBack)
{
    // An arena is made only when none exists, and the flag makes sure that only an arena made here
    // is destroyed at the end.
    const bool bOwnArena = MorvaEngine::GetMainArena() == nullptr && MorvaEngine::GetLevelArena() == nullptr;
    if (bOwnArena)
    {
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    }
    ObjectListClear();
    LightsManager::GetInstance();
    // A pool of one light: the first preview light takes it and the second must go without.
    CFxLightPool* pPool = &CFxLightPool::Init(1, 0);
    m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1);
    m_menus.Settle();
    const float afAt[3] = {100.0f, 10.0f, -30.0f};
    // Camera rows: right along z, up along y, forward along -x.
    const float afCamera[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // The same place and camera are used throughout, so what changes between calls is the pool
    // alone.
    Screen().UpdatePreviewLights(afAt, afCamera);
    ASSERT_NE(Screen().GetPreviewLight(0), nullptr);
    EXPECT_EQ(Screen().GetPreviewLight(1), nullptr) << "no light left in the pool";
    EXPECT_EQ(pPool->CountFree(), 0);

    // The screen still holds a light of the pool that this call replaces. It must forget that one
    // and take two new lights, which leaves exactly one of three free.
    pPool = &CFxLightPool::Init(3, 0); // the level closed and another one came
    Screen().UpdatePreviewLights(afAt, afCamera);
    EXPECT_EQ(pPool->CountFree(), 1);
    // Both lights sit 50 back along the forward row, which is +50 in x here because forward is -x.
    // The first is also 20 to the right (+z) and 40 up, the second 20 to the left at the preview's
    // own height.
    const float afExpected[2][3] = {{100.0f + 50.0f, 10.0f + 40.0f, -30.0f + 20.0f}, {100.0f + 50.0f, 10.0f, -30.0f - 20.0f}};
    for (int32_t n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(n);
        const SFxLightEntry* pEntry = Screen().GetPreviewLight(n);
        ASSERT_TRUE(pEntry && pEntry->m_pLight);
        float afPosition[4], afColour[4];
        pEntry->m_pLight->GetPosition(afPosition);
        pEntry->m_pLight->GetColor(afColour);
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(afPosition[i], afExpected[n][i]) << i;
            EXPECT_FLOAT_EQ(afColour[i], CMenuCharacterSlots::kPreviewLightSpecs[n].afColour[i]) << i;
        }
        EXPECT_EQ(pEntry->m_pLight->GetIntensity(), 0.0f) << "by day";
        EXPECT_EQ(pEntry->m_pLight->GetRange(), CMenuCharacterSlots::kPreviewLightRange);
    }
    Screen().SelectMenu(kMenuCodeBack);
    m_menus.Settle();
    m_menus.Settle();
    ASSERT_FALSE(m_menus.IsMenuInStack(CMenuCharacterSlots::kMenuIndex));
    EXPECT_EQ(pPool->CountFree(), 3) << "both given back on closing";
    // The screen must drop its pointer too, or it would go on using a light the pool can hand to
    // someone else.
    EXPECT_EQ(Screen().GetPreviewLight(0), nullptr);
    // The customisation button clears the whole stack, which skips the screen's closing.
    m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1);
    m_menus.Settle();
    Screen().UpdatePreviewLights(afAt, afCamera);
    // Two lights are out again, so the count of three below shows that the button returned them.
    EXPECT_EQ(pPool->CountFree(), 1);
    Screen().SelectMenu(CMenuCharacterSlots::kCustomise);
    // Checked with no frame in between: the lights have to be back by the time the press returns.
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuCharacterSlots::kMenuIndex));
    EXPECT_EQ(pPool->CountFree(), 3) << "both given back when the stack is cleared";

    // The pool goes before the lights manager and the arena, the reverse of the order they were
    // set up in.
    CFxLightPool::Free();
    ObjectListClear();
    LightsManager::DestroyInstance();
    if (bOwnArena)
        MorvaEngine::DestroyGlobalArenas();
}

// The status part of the panel: each survival gauge's percentage in its colour (red when empty, yellow at
// half, green when full), the weight carried against the limit (red from 0.9 of the limit), and the health
// bar's fill as wide as the life left (full from 0.99).
TEST_F(MenuCharacterSlotsTest, TheStatusShowsTheGaugesTheWeightAndTheHealth)
{
    // Colours are alpha, red, green, blue from the top byte down.
    EXPECT_EQ(CMenuCharacterSlots::GaugeColour(0.0f, 1.0f), 0xFF800000u);
    EXPECT_EQ(CMenuCharacterSlots::GaugeColour(0.5f, 1.0f), 0xFFC0C000u);
    EXPECT_EQ(CMenuCharacterSlots::GaugeColour(1.0f, 1.0f), 0xFF008000u);
    EXPECT_EQ(CMenuCharacterSlots::WeightColour(0.3f, 1.0f), 0xFF407600u);
    // Near the limit only alpha and red are compared; the mask drops green and blue.
    EXPECT_EQ(CMenuCharacterSlots::WeightColour(0.95f, 1.0f) & 0xFFFF0000u, 0xFF800000u);
    // The second argument is the opacity: 0.5 x 255 is 127.5, cut to 0x7F. A load of six times the
    // limit must not push the channels out of range.
    EXPECT_EQ(CMenuCharacterSlots::WeightColour(6.0f, 0.5f), 0x7F800000u) << "overloaded: no green left";

    m_menus.PushMenu(CMenuCharacterSlots::kMenuIndex, 1, 1);
    m_menus.Settle();
    // The expected text goes through the glyph conversion as well, since the draw calls carry
    // glyph codes and not characters. The length must leave out the terminator, because Text below
    // stops before it.
    const auto Glyphs = [](const char* p) {
        GlyphCode a[24] = {};
        const int n = TextToGlyphs(a, p, 24);
        return std::vector<GlyphCode>(a, a + n);
    };
    // A null text gives an empty list, so a missing string fails the comparison and does not
    // crash.
    const auto Text = [](const GlyphCode* p) {
        std::vector<GlyphCode> v;
        for (; p && *p; ++p)
            v.push_back(*p);
        return v;
    };
    struct SCase
    {
        float fLife, fFill;
    };
    // The full bar is 430 wide, so 50 of 100 gives 215. A life of 99.5 would give 427.85, but from
    // 0.99 the bar counts as full. At zero no quad is drawn at all.
    for (const SCase c : {SCase{50.0f, 215.0f}, SCase{99.5f, 430.0f}, SCase{0.0f, 0.0f}})
    {
        SCOPED_TRACE(c.fLife);
        CMenuCharacterSlots::SStatus status;
        status.afGauges[0] = 0.5f;
        status.afGauges[1] = 0.0f;
        status.fLife = c.fLife;
        status.fMaxLife = 100.0f;
        // The encumbrance is handed over separately and must agree with these two: 12.4 / 40 is
        // 0.31, well below the red range.
        status.fWeight = 12.4f;
        status.fWeightLimit = 40.0f;
        status.fEncumbrance = 0.31f;
        menutest::CRecordingDraw draw;
        {
            // Recording lasts only for this block, while the draw object outside it keeps the
            // results for the checks.
            menutest::CRecordingDrawScope scope(draw);
            Screen().DrawStatus(status);
        }
        // The checks below index by drawing order: first gauge, second gauge, weight. A wrong
        // count ends the test here, before any index can run past the end.
        ASSERT_EQ(draw.texts.size(), 3u);
        EXPECT_EQ(Text(draw.texts[0].pText), Glyphs("50%"));
        EXPECT_EQ(draw.texts[0].x, CMenuCharacterSlots::kGaugeX[0] + CMenuCharacterSlots::kGaugeTextOffset);
        // The mask drops the alpha byte, so the check does not depend on the panel's opacity.
        EXPECT_EQ(draw.texts[0].nColour & 0xFFFFFFu, 0xC0C000u);
        EXPECT_EQ(Text(draw.texts[1].pText), Glyphs("0%"));
        EXPECT_EQ(draw.texts[1].nColour & 0xFFFFFFu, 0x800000u);
        EXPECT_EQ(Text(draw.texts[2].pText), Glyphs("12/40"));
        EXPECT_EQ(draw.texts[2].x, CMenuCharacterSlots::kWeightX + CMenuCharacterSlots::kWeightTextOffset);
        EXPECT_EQ(draw.texts[2].nColour & 0xFFFFFFu, 0x407600u);
        // The fill is found by its position, and a null result means that nothing was drawn there.
        const menutest::CRecordingDraw::SQuad* pFill =
            draw.QuadAt(CMenuCharacterSlots::kHealthFillX, CMenuCharacterSlots::kHealthFillY);
        if (c.fFill > 0.0f)
        {
            ASSERT_NE(pFill, nullptr);
            EXPECT_NEAR(pFill->w, c.fFill, 0.01f);
        }
        else
            EXPECT_EQ(pFill, nullptr) << "no life: no fill";
    }
}

// Wearing a pet, or the item the wear-item achievement names first, awards that achievement; other drops
// award nothing.
class CTrophyShell : public CTestSessionShell
{
public:
    // Awards are kept in order and with repeats, so one given twice fails the comparison.
    void TriggerTrophy(int32_t nTrophy) override { trophies.push_back(nTrophy); }
    std::vector<int32_t> trophies;
};

TEST_F(MenuCharacterSlotsTest, APetAndTheNamedItemWornAwardTheirAchievements)
{
    const std::string path = m_folder.File("AchievementsInfo.xml");
    // The achievement names the cap alone, which makes the hat the counterexample.
    ASSERT_TRUE(WriteAchievementsInfo(path.c_str(), {{"ACHIEV_ID_WEAR_THE_JESTER_HAT", -1, {"ID_CAP"}}}));
    CAchievementsInfoXML achievements(path.c_str());
    CTrophyShell shell;
    ISessionShell* pPrevious = CGameSession::SetShell(&shell);
    DropItem(Add("ID_HAT"), 1);
    EXPECT_TRUE(shell.trophies.empty()) << "a hat the achievement does not name";
    // The hat still fills slot 1, so the cap stays in the vanity slot 16; wearing it there has to
    // count too.
    DropItem(Add("ID_CAP"), 16);
    DropItem(Add("ID_DOG"), 14);
    const std::vector<int32_t> expected = {CMenuCharacterSlots::kTrophyWearItem, CMenuCharacterSlots::kTrophyPet};
    EXPECT_EQ(shell.trophies, expected);
    // The shell is a local object, so the session must let go of it before the test returns.
    CGameSession::SetShell(pPrevious);
}
} // namespace
