// The aiming stance: the aim stick's dead zone of 0.4, the aim key of keyboard-and-mouse play only in the
// play state, fire read only while aiming and on the ground (pressed for its frame, then held), no stance
// with a melee weapon; the map goal opening the map on a short press only; the character screens on their
// goal.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "../PlayerPadKeys.h"
#include "../FlatLevelWorld.h"
#include "game/data/database/GameDataWriter.h"
#include "game/entities/items/InventoryComponent.h"
#include "support/RunFolder.h"

#include <algorithm>

namespace
{
constexpr int kKeyAim = 0x2A;  // left shift
constexpr int kKeyFire = 0x39; // space
constexpr int kKeyMap = 0x32;  // M
constexpr int kKeyScreens = 0x17; // I

// The main game with the game mode and the menu stack the screen goals use.
class CScreenGame : public CTestValues
{
public:
    // Answers from a plain field, so each test picks its own game mode. It starts at 0 and the map
    // test sets it to 1.
    int32_t GetGameMode() const override { return nMode; }
    // Only notes the menu number and opens nothing, so a test can compare the whole list and also
    // catch a menu opened twice.
    void OpenMenu(int32_t nMenu, CGameEntity*) override { menus.push_back(nMenu); }
    int32_t nMode = 0;
    std::vector<int32_t> menus;
};

class CScreenShell : public CTestPersoShell
{
public:
    // Keeps each player it is asked to open the screens for, so both the number of openings and
    // the player can be checked.
    void OpenCharacterScreens(CPersonnage* pPlayer) override { opened.push_back(pPlayer); }
    std::vector<CPersonnage*> opened;
};

class PersoAimStance : public playertest::CPlayerEntityTest<CScreenShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        // The main game values are shared by the whole process, so the earlier pointer is kept
        // here and TearDown puts it back.
        m_pPrevious = SetMainGameValues(&m_Game);
        // State 1 is the play state in these tests; with 0 the aim key is not read.
        m_Game.nState = 1;
        SWorldDescriptionData world = playertest::GearWorld();
        // The one melee weapon these tests hold. It fits the same slot that Hold() fills with the
        // gun, so the two can be swapped with nothing else changed.
        SItemData knife{"ID_KNIFE", "", "Weapon"};
        knife.slots = {"SLOT_WEAPON_01"};
        knife.sWeaponType = "WEAPON_TYPE_MELEE";
        knife.weaponValues = {{"MeleeDamage", 5.0f}};
        world.items.push_back(knife);
        const std::string path = m_run.File("WDM2_Test.xml");
        // The world goes through a real file in the run folder. If writing or loading fails, the
        // fatal assertion ends SetUp before the player exists and the test body does not run.
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world) && m_data.LoadWorldDescription(path.c_str()));
        m_pWorld = MakeFlatLevelWorld(); // fire counts only on the ground
        m_pPlayer = Player(20000);
        m_pPlayer->SetPadIndex(0);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the player first, then the floor it stands on,
        // then the main game values, and the base fixture last.
        m_pPlayer = nullptr;
        m_Players.clear();
        m_pWorld.reset();
        SetMainGameValues(m_pPrevious);
        CPlayerEntityTest::TearDown();
    }
    // Puts one piece of the named item into the inventory, stores the handle that Add() returns in
    // the first weapon slot, then takes that slot in hands. The slot holds the inventory handle,
    // not the definition index found by name.
    void Hold(const char* pItem)
    {
        SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
        const int32_t nDef = m_data.FindObjectIndexByName(pItem);
        m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_01, inventory.Add(MakeItemStack(nDef, 1, e_StackWeapon), true));
        m_pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_01);
        ASSERT_NE(m_pPlayer->GetEquipment().GetInHandsProperties(), nullptr);
    }
    void Frame()
    {
        // The clock moves before the update, so the player sees one frame of time pass in each
        // call. The map test relies on this to measure how long a key is held.
        SetEngineClockTime(GetEngineClockTime() + GetGameFrameTime());
        m_pPlayer->Update(true);
    }

    CScreenGame m_Game;
    IMainGameValues* m_pPrevious = nullptr;
    testsupport::CTempRunFolder m_run;
    CGameDataXML m_data;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    CPersonnage* m_pPlayer = nullptr;
    playertest::CPadKeys m_keys{{36, kKeyAim}, {23, kKeyFire}, {40, kKeyMap}, {30, kKeyScreens}};
};

TEST(PersoAimStick, ADeflectionBelowFourTenthsIsNoAim)
{
    // The dead zone works on the length of the deflection, not on each axis: 0.28 and 0.28 give
    // about 0.396, below the limit, while 0.3 and 0.3 give about 0.424 and aim. Exactly 0.4
    // already counts as aiming.
    const struct
    {
        float x, y;
        bool bAims;
    } cases[] = {{0.39f, 0.0f, false}, {0.4f, 0.0f, true}, {0.0f, -0.39f, false},
                 {0.28f, 0.28f, false}, {0.3f, 0.3f, true}, {1.0f, 1.0f, true}};
    for (const auto& c : cases)
    {
        // The function writes through its pointers, so it gets copies and the row keeps the values
        // to compare with.
        float x = c.x, y = c.y;
        CPersonnage::ApplyAimStickDeadZone(&x, &y);
        EXPECT_EQ(x != 0.0f || y != 0.0f, c.bAims) << c.x << " " << c.y;
        if (c.bAims)
        {
            EXPECT_TRUE(x == c.x && y == c.y) << "kept as it is, not rescaled";
        }
    }
}

TEST_F(PersoAimStance, TheAimKeyHoldsTheStanceInPlayWithAFirearmOnly)
{
    Hold("ID_GUN");
    m_pPlayer->SetKeyboardMouseMode(true);
    m_keys.Down(kKeyAim);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Aim);
    EXPECT_TRUE(m_pPlayer->GetMover().IsStrafing());
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Aim) << "held, the stance stays";
    m_keys.Up(kKeyAim);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_FALSE(m_pPlayer->GetMover().IsStrafing());

    // Outside the play state the aim key is not read.
    m_Game.nState = 0;
    m_keys.Down(kKeyAim);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    // Released before the play state returns, so the pad case below starts with the key up.
    m_keys.Up(kKeyAim);

    // With a pad the aim key does nothing either.
    m_Game.nState = 1;
    m_pPlayer->SetKeyboardMouseMode(false);
    m_keys.Down(kKeyAim);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
}

TEST_F(PersoAimStance, FireCountsOnlyWhileAimingAndAMeleeWeaponNeverAims)
{
    Hold("ID_GUN");
    m_keys.Down(kKeyFire);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << "fire alone does not aim";
    EXPECT_FALSE(m_pPlayer->IsFirePressed());
    m_keys.Up(kKeyFire);
    for (int i = 0; i < 8; ++i)
        m_keys.Hold();

    m_pPlayer->SetKeyboardMouseMode(true);
    m_keys.Down(kKeyAim);
    // The stance needs a frame of its own first, because fire is read only while the player
    // already aims.
    Frame();
    m_keys.Down(kKeyFire);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Aim);
    EXPECT_TRUE(m_pPlayer->IsFirePressed());
    EXPECT_TRUE(m_pPlayer->IsFiring());
    // No new press is made here; the key just stays down, which is what separates the held state
    // from the pressed one in the next frame.
    m_keys.Hold();
    Frame();
    EXPECT_FALSE(m_pPlayer->IsFirePressed()) << "pressed for its frame only";
    EXPECT_TRUE(m_pPlayer->IsFiring()) << "held";
    m_keys.Up(kKeyFire);
    m_keys.Up(kKeyAim);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    for (int i = 0; i < 8; ++i)
        m_keys.Hold();

    // Keyboard and mouse mode is still on from above, so the weapon is the only reason left for
    // the aim key to fail.
    Hold("ID_KNIFE");
    m_keys.Down(kKeyAim);
    for (int i = 0; i < 8; ++i)
        m_keys.Hold();
    m_keys.Down(kKeyFire);
    Frame();
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_FALSE(m_pPlayer->IsFirePressed());
}

TEST_F(PersoAimStance, InTheAirFireIsNeitherPressedNorHeld)
{
    Hold("ID_GUN");
    m_pWorld.reset(); // no floor: the player falls
    m_pPlayer->SetKeyboardMouseMode(true);
    Frame();
    Frame();
    // Guards the premise: were the player still on the ground, the checks below would say nothing
    // about falling.
    ASSERT_FALSE(m_pPlayer->IsOnGround());
    m_keys.Down(kKeyAim);
    Frame();
    m_keys.Down(kKeyFire);
    Frame();
    EXPECT_FALSE(m_pPlayer->IsFirePressed());
    m_keys.Hold();
    Frame();
    EXPECT_FALSE(m_pPlayer->IsFiring());
}

TEST_F(PersoAimStance, TheMapOpensOnAShortPressOfItsGoalOnly)
{
    m_Game.nMode = 1;
    const struct
    {
        // At 60 frames a second, 148 frames last about 2.47 s and 152 about 2.53 s. These two rows
        // enclose a limit near 2.5 s and leave a couple of frames on each side for rounding.
        int nFrames; // held for that many frames of 1/60 s
        bool bOpens;
    } cases[] = {{1, true}, {60, true}, {148, true}, {152, false}, {200, false}};
    for (const auto& c : cases)
    {
        m_Game.menus.clear();
        m_keys.Down(kKeyMap);
        for (int i = 0; i < c.nFrames; ++i)
            Frame();
        // The length of the press is known only at its end, so the menu may open on release and
        // not before.
        EXPECT_TRUE(m_Game.menus.empty()) << "nothing while held";
        m_keys.Up(kKeyMap);
        Frame();
        EXPECT_EQ(m_Game.menus == std::vector<int32_t>{46}, c.bOpens) << c.nFrames;
        // The measured hold returns to zero whether or not the map opened; otherwise one row's
        // time would add to the next.
        EXPECT_EQ(m_pPlayer->GetScreenInputHold(), 0.0f);
        for (int i = 0; i < 8; ++i)
            m_keys.Hold();
    }
}

TEST_F(PersoAimStance, TheCharacterScreensOpenFromTheFreeStateOnly)
{
    m_keys.Down(kKeyScreens);
    Frame();
    EXPECT_EQ(m_Shell.opened, std::vector<CPersonnage*>{m_pPlayer});
    m_keys.Up(kKeyScreens);
    for (int i = 0; i < 8; ++i)
        m_keys.Hold();
    // Any state but the free one would block the screens; interacting stands for them here.
    m_pPlayer->SetActionState(e_PersoState_Interact);
    m_keys.Down(kKeyScreens);
    Frame();
    // The single entry is the one from the first press, so the second press added nothing.
    EXPECT_EQ(m_Shell.opened.size(), 1u);
}
} // namespace
