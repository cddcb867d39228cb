// Firearms: the fire input held or pressed while aiming shoots through the bullet manager, empties the
// magazine and uses the ammunition; an empty magazine reloads; the reload input is refused on a full
// magazine; in last stand the magazine is kept while the ammunition is still used; shots kick the camera,
// aiming shows the beam and a shot that reached an NPC shows the muzzle flash; the pad's aim assist takes
// the nearest NPC in its cone, keeps it in a wider one, and yields to a nearer destructible object; the
// mouse aims where the cursor points, never beyond the aim range.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/ClickableList.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/character/PadGoals.h"
#include "game/player/network/PersoVisibleInterface.h"

#include <algorithm>
#include <cmath>

namespace
{
// The constants are scan codes. SetUp turns them into key codes with KeyOfScanCode when it links
// an input, while the tests press them on the fake keyboard as they stand, so both sides must use
// the same constant.
constexpr int kFireKey = 0x39;   // space
constexpr int kReloadKey = 0x13; // R
constexpr int kSlot2Key = 0x03;  // 2
constexpr int kSlot3Key = 0x04;  // 3
constexpr int kNextKey = 0x12;   // E: the next weapon
constexpr int kAimKey = 0x2A;    // left shift: the aim key of keyboard-and-mouse play

// The aim codes' effects as the shell shows them; the screen sees the world from above and aside.
class CAimEffectsShell : public CTestPersoShell
{
public:
    // Holds the last four arguments of CameraKick; the leading integer is dropped, so a test
    // cannot tell from a record which value was passed there.
    struct SKick
    {
        float fSeconds, fStrength, fX, fY;
    };
    struct SBeam
    {
        float fLength, fWidth;
        uint32_t nStart, nEnd;
    };
    void CameraKick(int32_t, float fSeconds, float fStrength, float fX, float fY) override
    {
        kicks.push_back({fSeconds, fStrength, fX, fY});
    }
    void MuzzleFlash(int32_t nWeaponType, const float*) override { flashes.push_back(nWeaponType); }
    void DrawAimBeam(const float*, const float*, float fLength, float fWidth, uint32_t nStart, uint32_t nEnd) override
    {
        beams.push_back({fLength, fWidth, nStart, nEnd});
    }
    // The ray starts at vCamera and is normalised toward vCursorPoint, so a test steers the mouse
    // by naming a world point instead of a pixel. The two points must differ, or the division by
    // the length has no valid result.
    bool GetCursorRay(float* pOrigin, float* pDirection) const override
    {
        const SVec3 d = vCursorPoint - vCamera;
        const float l = Length(d);
        for (int i = 0; i < 3; ++i)
        {
            pOrigin[i] = vCamera[i];
            pDirection[i] = d[i] / l;
        }
        return true;
    }
    // The cursor stays at one screen point whatever vCursorPoint says. Tests that pick under the
    // cursor therefore set the distance on the instance itself instead of moving the cursor.
    bool GetCursorScreenPoint(float* pX, float* pY) const override
    {
        *pX = 320.0f;
        *pY = 240.0f;
        return true;
    }
    // A plain linear projection in which depth shifts the point right and up, so points on the z
    // axis do not fall together: (0, 160, 400) lands on (200, 260).
    bool ProjectToScreen(const float* p, float* pScreen) const override
    {
        pScreen[0] = p[0] + 0.5f * p[2];
        pScreen[1] = p[1] + 0.25f * p[2];
        return true;
    }
    SVec3 vCamera{0.0f, 1000.0f, -600.0f};
    SVec3 vCursorPoint{0.0f, 0.0f, 0.0f}; // a point the cursor's ray passes through
    std::vector<SKick> kicks;
    std::vector<int32_t> flashes;
    std::vector<SBeam> beams;
};

// Fixture for the weapon tests: one local player on pad 0, a fake keyboard linked to his inputs
// and a small world with two extra weapons. A test usually calls Equip first, then changes keys or
// positions, then runs Frames or one of the player's update methods and reads the results from the
// shell's records, the equipment or the bullet queue.
class PersoFireArms : public playertest::CPlayerEntityTest<CAimEffectsShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        // The frame counts in the tests rest on this step: at 0.05 s, two frames make the 0.1 s
        // between bullets and twenty make the SMG's reload of 1 s.
        SetGameFrameTime(0.05f);
        SWorldDescriptionData world = playertest::GearWorld();
        // The magazine holds only 3, so a test can empty it within a few frames. Changing the
        // capacity or the times here shifts the frame counts and expected amounts of the tests
        // that equip it.
        SItemData smg{"ID_SMG", "", "Weapon"};
        smg.sAnimSet = "ANIMSET_GUN";
        smg.slots = {"SLOT_WEAPON_01"};
        smg.sWeaponType = "WEAPON_TYPE_SMG_BULLET";
        smg.compatibleAmmunition = {"ID_SHELLS"};
        smg.weaponValues = {{"AutoFire", 1.0f}, {"MagazineCapacity", 3.0f}, {"ReloadingTime", 1.0f},
                            {"TimeBetweenBullets", 0.1f}};
        world.items.push_back(smg);
        // NeedAmmo 0 lets this weapon run with nothing loaded. It still lists ID_SHELLS as
        // compatible because Equip puts shells in the ammunition slot for whichever weapon it is
        // given.
        SItemData flamer{"ID_FLAMER", "", "Weapon"};
        flamer.sAnimSet = "ANIMSET_GUN";
        flamer.slots = {"SLOT_WEAPON_01"};
        flamer.sWeaponType = "WEAPON_TYPE_FLAMETHROWER";
        flamer.compatibleAmmunition = {"ID_SHELLS"};
        flamer.weaponValues = {{"NeedAmmo", 0.0f}, {"TimeBetweenBullets", 0.1f}};
        world.items.push_back(flamer);
        // The world goes through a file and the loader, since Equip later finds the items by name
        // in m_data. The items must be pushed before this point to be found.
        const std::string path = m_run.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world) && m_data.LoadWorldDescription(path.c_str()));
        m_pPlayer = Player(20000);
        m_pPlayer->SetPadIndex(0);
        ASSERT_TRUE(m_manager.SetLinkKeyboard(0, e_PadGoal_Fire, KeyOfScanCode(kFireKey)));
        ASSERT_TRUE(m_manager.SetLinkKeyboard(0, e_PadGoal_Reload, KeyOfScanCode(kReloadKey)));
        ASSERT_TRUE(m_manager.SetLinkKeyboard(0, 21, KeyOfScanCode(kSlot2Key)));
        ASSERT_TRUE(m_manager.SetLinkKeyboard(0, 22, KeyOfScanCode(kSlot3Key)));
        ASSERT_TRUE(m_manager.SetLinkKeyboard(0, e_PadGoal_NextWeapon, KeyOfScanCode(kNextKey)));
        ASSERT_TRUE(m_manager.SetLinkKeyboard(0, 36, KeyOfScanCode(kAimKey)));
        m_Values.nState = 1;
        m_manager.SetPlayerPaddle(0, 0, 0);
        // Six updates let 0.3 s pass on the input side with no key down, before a test makes its
        // first press.
        for (int i = 0; i < 6; ++i)
            m_manager.Update(GetGameFrameTime());
        // The bullet queue is static and outlives a test, so it is emptied here and again in
        // TearDown. Without this, GetQueuedCount and GetQueuedShot(0) could report shots from an
        // earlier test.
        CBulletNetworkManager::SendQueuedShots();
        CBulletNetworkManager::ResetSendCount();
    }
    void TearDown() override
    {
        // Static state is cleared first, then the player pointer is dropped before the container
        // of players is emptied, and the base fixture comes down last, after what was built on top
        // of it.
        CBulletNetworkManager::SendQueuedShots();
        CBulletNetworkManager::ResetSendCount();
        CAimCode::ResetSharedRumble();
        m_pPlayer = nullptr;
        m_Players.clear();
        CPlayerEntityTest::TearDown();
    }
    // The weapon in slot 9 with that many loaded, its ammunition stack in slot 12.
    void Equip(const char* pWeapon, int16_t nLoaded, uint32_t nAmmunition)
    {
        SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
        const int32_t nDef = m_data.FindObjectIndexByName(pWeapon);
        const int32_t nWeapon = inventory.Add(MakeItemStack(nDef, 1, e_StackWeapon), true);
        // The count is written straight into the item's state, so a test can start with any fill,
        // even an empty magazine, without firing or reloading.
        inventory.GetItem(nWeapon)->state.weapon.nBullets = nLoaded;
        m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_01, nWeapon);
        const int32_t nShells = m_data.FindObjectIndexByName("ID_SHELLS");
        // The inventory index is kept because Ammunition() reads the stack through it, and the
        // last stand test uses it to fill the slot again.
        m_nAmmo = inventory.Add(MakeItemStack(nShells, nAmmunition, e_StackPlain), true);
        m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Ammo_01, m_nAmmo);
        // The player needs a frame to take up the aim code of the weapon just equipped. The check
        // after it also guards the unchecked cast in Code().
        Frames(1);
        ASSERT_EQ(m_pPlayer->GetAimCodeIndex(), e_AimCode_FireArms);
    }
    // One game frame in fixed order: input, clock, then the player's three updates. Since input is
    // read first, a key changed before Frames(1) already counts in that frame. bSimulate reaches
    // only Update, so with false the other two steps still run.
    void Frames(int n, bool bSimulate = true)
    {
        for (int i = 0; i < n; ++i)
        {
            m_manager.Update(GetGameFrameTime());
            SetEngineClockTime(GetEngineClockTime() + GetGameFrameTime());
            m_pPlayer->Update(bSimulate);
            m_pPlayer->UpdateInstance();
            m_pPlayer->LateUpdate();
        }
    }
    // The cast is unchecked and holds only while the firearms code is the active one, which Equip
    // asserts.
    CAimCode_FireArms& Code() { return *static_cast<CAimCode_FireArms*>(m_pPlayer->GetAimCode()); }
    int32_t Loaded() const { return m_pPlayer->GetEquipment().GetLoadedAmmoCount(e_Slot_Ammo_01); }
    // Valid only after Equip, as m_nAmmo starts at -1 and the item found is used without a null
    // check.
    uint32_t Ammunition() { return m_pPlayer->GetInventory()->GetInventory().GetItem(m_nAmmo)->GetCount(); }

    testsupport::CTempRunFolder m_run;
    CGameDataXML m_data;
    // Declared before m_manager, so the fake input is in place when the manager is constructed and
    // goes away after it.
    inputtest::CFakeInputScope m_input;
    CPaddleManager m_manager;
    CPersonnage* m_pPlayer = nullptr;
    int32_t m_nAmmo = -1;
};

TEST_F(PersoFireArms, HeldFireShootsUntilTheMagazineIsEmptyThenReloadsWithWhatIsHeld)
{
    // The 2 loaded are part of the 4 held, not extra: firing lowers both counts and a reload takes
    // nothing new from the stack. Two shots leave 0 loaded and 2 held, so the reload can fill the
    // magazine only to 2.
    Equip("ID_SMG", 2, 4);
    m_pPlayer->SetKeyboardMouseMode(true); // the aim key counts in keyboard-and-mouse play
    m_input.m_backend.Key(kAimKey, true);
    m_input.m_backend.Key(kFireKey, true);
    Frames(12); // the pose rises for 0.2 s, then a shot every 0.1 s
    EXPECT_EQ(CBulletNetworkManager::GetQueuedCount(), 2);
    const SBulletShot* pShot = CBulletNetworkManager::GetQueuedShot(0);
    ASSERT_NE(pShot, nullptr);
    EXPECT_EQ(pShot->nShooterId, 20000);
    EXPECT_EQ(pShot->nProjectileItem, m_data.FindObjectIndexByName("ID_SHELLS"));
    EXPECT_FLOAT_EQ(pShot->fFixed, 2.0f);
    EXPECT_EQ(Ammunition(), 2u) << "each shot uses one unit of the stack";
    EXPECT_EQ(Code().GetState(), CAimCode_FireArms::e_Reloading) << "the empty magazine reloads";
    // Fire is released before the reload ends; a trigger still held would shoot the fresh magazine
    // and spoil the count. The 22 frames that follow are 1.1 s, just over the reload time of 1 s.
    m_input.m_backend.Key(kFireKey, false);
    Frames(22);
    EXPECT_EQ(Loaded(), 2) << "the reload ends with what is held, below the capacity of 3";
}

TEST_F(PersoFireArms, AFlamethrowersHeldTriggerRunsTheStreamOnEveryPeerUntilReleasedAndShootsNothing)
{
    // Nothing is loaded on purpose: with NeedAmmo 0 the empty magazine must not keep the stream
    // from starting.
    Equip("ID_FLAMER", 0, 1);
    const CPersoVisibleInterface* pVisible = m_pPlayer->GetPersoVisible();
    ASSERT_NE(pVisible, nullptr);
    m_pPlayer->SetKeyboardMouseMode(true);
    m_input.m_backend.Key(kAimKey, true);
    m_input.m_backend.Key(kFireKey, true);
    // Two frames are 0.1 s, half of the 0.2 s the pose takes to rise. The eight frames after them
    // bring the total to 0.5 s, well past it.
    Frames(2);
    EXPECT_FALSE(pVisible->AreEmittersRunning()) << "not before the aim pose is up";
    Frames(8);
    EXPECT_TRUE(pVisible->AreEmittersRunning()) << "event 21, delivered here too";
    EXPECT_EQ(CBulletNetworkManager::GetQueuedCount(), 0) << "a stream, no bullets";
    m_input.m_backend.Key(kFireKey, false);
    Frames(1);
    EXPECT_FALSE(pVisible->AreEmittersRunning()) << "event 22 on release";
    m_input.m_backend.Key(kFireKey, true);
    Frames(8);
    EXPECT_TRUE(pVisible->AreEmittersRunning()) << "pressed again";
    // The fire key stays down here, so the stream can stop only because the aim ended.
    m_input.m_backend.Key(kAimKey, false);
    Frames(10);
    EXPECT_FALSE(pVisible->AreEmittersRunning()) << "lowering the weapon releases the trigger";
}

TEST_F(PersoFireArms, TheReloadInputIsRefusedOnAFullMagazine)
{
    Equip("ID_SMG", 3, 10);
    m_input.m_backend.Key(kReloadKey, true);
    Frames(2);
    EXPECT_NE(Code().GetState(), CAimCode_FireArms::e_Reloading);
    m_input.m_backend.Key(kReloadKey, false);
    // Three frames are 0.15 s, longer than the 0.1 s for which a button refuses a second press, so
    // the next press of the reload key counts as a new one.
    Frames(3);
    // Lowering the loaded count to 1 is the only change from the refused attempt, which shows that
    // the full magazine was the reason for the refusal.
    m_pPlayer->GetEquipment().SendWeaponValue(e_Slot_Ammo_01, 1);
    m_input.m_backend.Key(kReloadKey, true);
    Frames(1);
    EXPECT_EQ(Code().GetState(), CAimCode_FireArms::e_Reloading);
    EXPECT_TRUE(Code().IsReloading());
}

TEST_F(PersoFireArms, InLastStandTheMagazineIsKeptAndTheAmmunitionUsed)
{
    Equip("ID_SMG", 2, 5);
    m_pPlayer->EnterLastStand(1, nullptr);
    // The slot and the hands are set again after entering last stand, so the shot is the SMG's
    // with the known stack, whatever the entry did to the equipment.
    m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Ammo_01, m_nAmmo);
    m_pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_01);
    // The shot is requested directly, without keys or an aim pose, and UpdateInstance alone
    // carries it out. The magazine stays at 2 while the stack goes from 5 to 4.
    Code().RequestShot();
    m_pPlayer->UpdateInstance();
    EXPECT_EQ(CBulletNetworkManager::GetQueuedCount(), 1);
    EXPECT_EQ(Loaded(), 2);
    EXPECT_EQ(Ammunition(), 4u);
}

TEST_F(PersoFireArms, TheSlotInputDrawsTheWeaponAtHalfOfTheDraw)
{
    Equip("ID_SMG", 3, 10);
    m_input.m_backend.Key(kSlot3Key, true); // the grenade slot is empty: nothing starts
    Frames(1);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_EQ(m_pPlayer->GetEquipment().GetInHands(), e_Slot_Weapon_01);
    SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
    const int32_t nGun = inventory.Add(MakeItemStack(m_data.FindObjectIndexByName("ID_GUN"), 1, e_StackWeapon), true);
    m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_02, nGun);
    // Filling a weapon slot also brings that weapon into the hands, so the first weapon is put
    // back; otherwise the slot key would name the weapon already held and no switch would start.
    m_pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_01);
    // The finer step puts samples on both sides of the swap at 0.05 s: two frames reach 0.04 s,
    // the third 0.06 s, and the fifth 0.10 s, where the draw ends.
    SetGameFrameTime(0.02f);
    m_input.m_backend.Key(kSlot2Key, true);
    Frames(2); // the switch runs in the frame it starts: 0.04 s of the 0.1 s a draw without animation takes
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_SwitchWeapon);
    EXPECT_EQ(m_pPlayer->GetEquipment().GetInHands(), e_Slot_LastStandWeapon) << "the hands are empty until the swap";
    Frames(1); // past half of the draw
    EXPECT_EQ(m_pPlayer->GetEquipment().GetInHands(), e_Slot_Weapon_02);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_SwitchWeapon);
    Frames(2);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
}

TEST_F(PersoFireArms, ABlockedOrPausedPlayerSwitchesNoWeapon)
{
    Equip("ID_SMG", 3, 10);
    SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
    const int32_t nGun = inventory.Add(MakeItemStack(m_data.FindObjectIndexByName("ID_GUN"), 1, e_StackWeapon), true);
    m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_02, nGun);
    m_pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_01);
    struct SCase
    {
        bool bBlocked;
        bool bSimulate;
        const char* szWhy;
    };
    const SCase cases[] = {
        {true, true, "the input-blocked byte"},
        {false, false, "input disabled this frame"},
    };
    for (const SCase& c : cases)
    {
        // The cases close two separate gates: the first blocks the player while his frame is
        // simulated, the second leaves him unblocked but runs Update with false.
        m_pPlayer->SetInputBlocked(c.bBlocked);
        m_input.m_backend.Key(kSlot2Key, true);
        Frames(2, c.bSimulate);
        EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << c.szWhy;
        EXPECT_EQ(m_pPlayer->GetEquipment().GetInHands(), e_Slot_Weapon_01) << c.szWhy;
        m_input.m_backend.Key(kSlot2Key, false);
        // The release runs under the same condition as the press, so the held key never meets a
        // player who may switch.
        Frames(1, c.bSimulate);
    }
    m_pPlayer->SetInputBlocked(false);
}

TEST_F(PersoFireArms, ASlotInputWinsOverNextWeaponInTheSameFrame)
{
    Equip("ID_SMG", 3, 10);
    SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
    const int32_t nGun = inventory.Add(MakeItemStack(m_data.FindObjectIndexByName("ID_GUN"), 1, e_StackWeapon), true);
    m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_02, nGun);
    // Filling the second slot has put its weapon in hand. The test depends on this, because the
    // slot key must name the current weapon for its win to show as no switch at all.
    ASSERT_EQ(m_pPlayer->GetEquipment().GetInHands(), e_Slot_Weapon_02);
    // Next alone would cycle to the first weapon (the grenade slot is empty); the slot input names the
    // weapon already in hand, so nothing starts.
    m_input.m_backend.Key(kNextKey, true);
    m_input.m_backend.Key(kSlot2Key, true);
    Frames(1);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_EQ(m_pPlayer->GetEquipment().GetInHands(), e_Slot_Weapon_02);
    m_input.m_backend.Key(kNextKey, false);
    m_input.m_backend.Key(kSlot2Key, false);
    Frames(3); // past the buttons' 0.1 s re-press guard
    // The same key alone must switch, which proves that the earlier stillness came from the slot
    // input and not from a next-weapon input that does nothing.
    m_input.m_backend.Key(kNextKey, true);
    Frames(1);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_SwitchWeapon) << "next alone switches";
}

TEST_F(PersoFireArms, ShotsKickTheCameraAndAimingShowsTheBeamOutsideReloads)
{
    Equip("ID_SMG", 3, 10);
    // The aim key of keyboard-and-mouse play, the cursor far ahead.
    m_pPlayer->SetKeyboardMouseMode(true);
    // The point lies at the aim height, so the cursor's ray meets that height exactly there, 3000
    // ahead and far beyond the beam's 350.
    m_Shell.vCursorPoint = SVec3(0.0f, m_pPlayer->GetLogicalPosition().y + CPersonnage::kDefaultAimLift, 3000.0f);
    m_input.m_backend.Key(kAimKey, true);
    Frames(6);
    ASSERT_TRUE(m_pPlayer->IsAiming());
    ASSERT_FALSE(m_Shell.beams.empty());
    const CAimEffectsShell::SBeam& beam = m_Shell.beams.back();
    EXPECT_FLOAT_EQ(beam.fLength, 350.0f) << "the aim point lies beyond the beam's reach";
    EXPECT_FLOAT_EQ(beam.fWidth, 15.0f);
    EXPECT_EQ(beam.nStart, SAccurateShot::kStartColour);
    EXPECT_EQ(beam.nEnd, 0xFF000000u) << "the colour fades out at the far end";
    // Aiming alone gives no kick, so the kicks collected after the fire key goes down belong to
    // shots.
    EXPECT_TRUE(m_Shell.kicks.empty());

    m_input.m_backend.Key(kFireKey, true);
    Frames(6);
    ASSERT_FALSE(m_Shell.kicks.empty());
    for (const CAimEffectsShell::SKick& kick : m_Shell.kicks)
    {
        EXPECT_FLOAT_EQ(kick.fSeconds, 0.125f);
        EXPECT_FLOAT_EQ(kick.fStrength, 3.0f * 0.0005f);
        // The direction of a kick is left open; only its length is checked, by its square, to be
        // 1.
        EXPECT_NEAR(kick.fX * kick.fX + kick.fY * kick.fY, 1.0f, 1e-4f);
    }
    // Steps frame by frame to stop as soon as the reload begins, with at most 20 frames so that a
    // gun that never runs dry fails the assertion instead of hanging.
    for (int i = 0; i < 20 && Code().GetState() != CAimCode_FireArms::e_Reloading; ++i)
        Frames(1);
    m_input.m_backend.Key(kFireKey, false);
    ASSERT_EQ(Code().GetState(), CAimCode_FireArms::e_Reloading) << "the magazine ran dry";
    const size_t nBeams = m_Shell.beams.size();
    // Four frames are 0.2 s of a 1 s reload, and the aim key is still held, so the missing beam is
    // due to the reload and not to a lowered weapon.
    Frames(4);
    EXPECT_EQ(m_Shell.beams.size(), nBeams) << "no beam while reloading";
    m_input.m_backend.Key(kAimKey, false);
}

TEST_F(PersoFireArms, AShotThatReachedAnNpcShowsTheMuzzleFlashOfTheGun)
{
    Equip("ID_SMG", 3, 10);
    // Calls the feedback directly, without a shot or a target, and expects the weapon type that
    // the world description gave the SMG by name.
    m_pPlayer->PlayFireFeedback();
    EXPECT_EQ(m_Shell.flashes, std::vector<int32_t>{e_WeaponType_SmgBullet});
}

TEST_F(PersoFireArms, APeersShotShowsItsMuzzleFlashOnlyOnTheCopiesOfItsPlayer)
{
    // Event 43 carries the shooter's weapon type to every peer: a copy of another peer's player flashes,
    // the shooter's own peer (which flashed with the shot) does not flash twice, a short payload shows none.
    CPersonnage* pCopy = Player(20001, 2);
    const int32_t nShotgun = e_WeaponType_Shotgun;
    // The test equips no weapon, so the shotgun type can come only from the payload. The length is
    // that of one 32-bit integer; the call with 2 bytes further down falls short of it.
    pCopy->ProcessNetworkEvent(CAimCode_FireArms::kEventFire, &nShotgun, 4);
    EXPECT_EQ(m_Shell.flashes, std::vector<int32_t>{e_WeaponType_Shotgun});
    m_pPlayer->ProcessNetworkEvent(CAimCode_FireArms::kEventFire, &nShotgun, 4);
    pCopy->ProcessNetworkEvent(CAimCode_FireArms::kEventFire, &nShotgun, 2);
    pCopy->ProcessNetworkEvent(CAimCode_FireArms::kEventFire, nullptr, 0);
    EXPECT_EQ(m_Shell.flashes.size(), 1u);
}

TEST(AccurateShot, TheReticleColourBlendsEachChannel)
{
    EXPECT_EQ(SAccurateShot::BlendColour(0xFF232323u, 0xFF800000u, 0.0f), 0xFF232323u);
    EXPECT_EQ(SAccurateShot::BlendColour(0xFF232323u, 0xFF800000u, 1.0f), 0xFF800000u);
    // Halfway from 0, 0xFF gives 127.5 and is expected as 0x80, so a channel is rounded and not
    // cut off; 0x80 gives 0x40 and 0xC0 gives 0x60. Alpha is blended like the colours.
    EXPECT_EQ(SAccurateShot::BlendColour(0x00000000u, 0xFF80C0FFu, 0.5f), 0x80406080u);
    EXPECT_EQ(SAccurateShot::BlendColour(0xFF232323u, 0xFF800000u, 2.0f), 0xFF800000u) << "held at the end";
}

// An NPC standing where the test puts it, of another team than the players'.
class CAimTarget : public CCharacterMessage
{
public:
    CAimTarget()
    {
        // The type must be the same 1000 that the tests pass to RegisterOwner and
        // GetOrCreateForNetworkId, where the pool is expected to hand back this very object.
        SetEntityType(1000);
        SetTeam(2);
        SetGameTypeSubtype(60);
    }
    void SetPosition(const float* p, bool) override { m_vPosition = SVec3(p[0], p[1], p[2]); }
    void GetDirection(float* pOut) override { pOut[0] = 0.0f, pOut[1] = 0.0f, pOut[2] = 1.0f; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 40.0f; }
    // The expected aim height of 160 in the tests is 0.8 of this 200, added to the feet at y 0;
    // changing it changes those expectations.
    float GetHeight() override { return 200.0f; }
    void Place(float x, float z)
    {
        const float a[3] = {x, 0.0f, z};
        SetPosition(a, false);
    }
};

TEST_F(PersoFireArms, TheAimPitchEasesTowardTheTargetsPitchAndBackOnceTheStanceEnds)
{
    Equip("ID_SMG", 3, 10);
    CAimTarget target;
    m_pPool->AddEntity(&target);
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 30000, 1000);
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 30000), &target);
    // The target is entered between two swaps of the frame lists, and UpdateAimPoint runs only
    // after the second, when the entry is in the list that can be read.
    CCharacterMessage::SwapFrameLists();
    target.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    const float fFrame = GetGameFrameTime();
    const struct
    {
        float fHeight; // of the target's feet, 400 ahead
        bool bClamped;
    } cases[] = {{300.0f, false}, {-300.0f, false}, {3000.0f, true}, {-3000.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fHeight);
        const float aAt[3] = {0.0f, c.fHeight, 400.0f};
        target.SetPosition(aAt, false);
        m_pPlayer->SetActionState(e_PersoState_Aim);
        m_pPlayer->UpdateAimPoint();
        ASSERT_EQ(m_pPlayer->GetHoveredCharacter(), &target);
        // From the aim bone raised by 15 to the aim point: asin of the rise over the distance, over pi/4.
        SVec3 vOrigin, vDirection;
        m_pPlayer->GetAimRay(&vOrigin, &vDirection);
        vOrigin.y += 15.0f;
        const SVec3 d = m_pPlayer->GetAimPoint() - vOrigin;
        const float fRaw = std::asin(d.y / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)) / (3.14159265f / 4.0f);
        // A rise of half the distance is 30 degrees and gives 30/45 = 0.667. Anything steeper than
        // 45 degrees passes 1 and is held there, as with the targets 3000 above or below.
        const float fTarget = std::clamp(fRaw, -1.0f, 1.0f);
        EXPECT_EQ(std::fabs(fRaw) > 1.0f, c.bClamped);

        // The first step from level: the rate for the whole gap, fast when the gap is large.
        const float fGap = std::fabs(fTarget - m_pPlayer->GetAimPitch());
        // Pitch lies in -1 to 1, so the gap is at most 2 and the base of the power never drops
        // below 0. A gap of 1 gives (1 - 0.354) * 4.1 * 0.05 = 0.133 for the first step, while a
        // gap of 0.1 gives only about 0.015.
        const float fStep = (1.0f - std::pow(1.0f - fGap / 2.0f, 1.5f)) * 4.1f * fFrame;
        m_pPlayer->UpdateAimPitch();
        EXPECT_NEAR(std::fabs(m_pPlayer->GetAimPitch()), fStep, 1e-5f);
        // The step was compared by size alone, so its direction is checked separately.
        EXPECT_EQ(m_pPlayer->GetAimPitch() > 0.0f, fTarget > 0.0f);
        for (int i = 0; i < 600; ++i)
            m_pPlayer->UpdateAimPitch();
        EXPECT_NEAR(m_pPlayer->GetAimPitch(), fTarget, 0.01f) << "eased in, slowly near the end";

        // Out of the stance the pitch goes back to level.
        m_pPlayer->SetActionState(e_PersoState_Free);
        // The return has to come very close to level, because the next case compares the whole
        // pitch after one step with that step, to within 1e-5.
        for (int i = 0; i < 600; ++i)
            m_pPlayer->UpdateAimPitch();
        EXPECT_NEAR(m_pPlayer->GetAimPitch(), 0.0f, 0.01f);
    }
}

TEST_F(PersoFireArms, ThePadAimAssistTakesTheNpcInItsConeUnlessADestructibleIsNearer)
{
    Equip("ID_SMG", 3, 10);
    CAimTarget ahead, aside;
    const int32_t anIds[2] = {30000, 30001};
    CAimTarget* apTargets[2] = {&ahead, &aside};
    for (int i = 0; i < 2; ++i)
    {
        m_pPool->AddEntity(apTargets[i]);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, anIds[i], 1000);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, anIds[i]), apTargets[i]);
    }
    ahead.Place(0.0f, 400.0f);
    // At a distance of about 320 this NPC is nearer than the one at 400, so only the cone keeps it
    // from being chosen.
    aside.Place(110.0f, 300.0f); // 20 degrees off the facing: outside the 15 degree cone
    CCharacterMessage::SwapFrameLists();
    ahead.AddToLivingList();
    aside.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    CEntityGrid grid;
    grid.SetWorldSize(64000);

    m_pPlayer->UpdateAimPoint();
    EXPECT_EQ(m_pPlayer->GetHoveredCharacter(), &ahead);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimPoint().y, 160.0f) << "0.8 of the target's height";

    // The same spot would be too wide for a first pick; it holds only because this NPC is already
    // hovered. The other one, at 20 degrees and nearer, does not take over.
    ahead.Place(180.0f, 400.0f); // 24 degrees: kept in the 30 degree cone
    m_pPlayer->UpdateAimPoint();
    EXPECT_EQ(m_pPlayer->GetHoveredCharacter(), &ahead);
    ahead.Place(300.0f, 400.0f); // 37 degrees: dropped, and nothing else lies in the narrow cone
    m_pPlayer->UpdateAimPoint();
    EXPECT_EQ(m_pPlayer->GetHoveredTarget(), nullptr);

    ahead.Place(0.0f, 400.0f);
    CTestEntity* pFar = Pooled(2014);
    // The position is given twice, on the object and to the grid, and the two must agree.
    pFar->position.z = 600.0f;
    ASSERT_NE(grid.Add(pFar, SVec3(0.0f, 0.0f, 600.0f)), CEntityGrid::kOutside);
    m_pPlayer->UpdateAimPoint();
    EXPECT_EQ(m_pPlayer->GetHoveredCharacter(), &ahead) << "a farther object leaves the aim to the NPC";
    CTestEntity* pNear = Pooled(2014);
    pNear->position.z = 200.0f;
    ASSERT_NE(grid.Add(pNear, SVec3(0.0f, 0.0f, 200.0f)), CEntityGrid::kOutside);
    m_pPlayer->UpdateAimPoint();
    // The object at 200 now stands before the NPC at 400, and the hover moves to it although the
    // NPC is still in the cone.
    EXPECT_EQ(m_pPlayer->GetHoveredTarget(), pNear);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimPoint().z, 200.0f);
    CCharacterMessage::SwapFrameLists();
}

// A player is a survivor: the aim assist passes over an NPC of the survivors' side in front of him and takes
// the walker (a character of the default team) behind it.
TEST_F(PersoFireArms, ThePadAimAssistPassesOverTheSurvivorsAndTakesAWalker)
{
    EXPECT_EQ(m_pPlayer->GetTeam(), CCharacterMessage::kTeamSurvivors);
    Equip("ID_SMG", 3, 10);
    CAimTarget survivor, walker;
    // Replaces the team 2 set in the constructor. The survivor stands at 300, in front of the
    // walker at 500 on the same line, so a choice by distance alone would take him.
    survivor.SetTeam(CCharacterMessage::kTeamSurvivors);
    walker.SetTeam(1);
    const int32_t anIds[2] = {30000, 30001};
    CAimTarget* apTargets[2] = {&survivor, &walker};
    for (int i = 0; i < 2; ++i)
    {
        m_pPool->AddEntity(apTargets[i]);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, anIds[i], 1000);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, anIds[i]), apTargets[i]);
    }
    survivor.Place(0.0f, 300.0f);
    walker.Place(0.0f, 500.0f);
    CCharacterMessage::SwapFrameLists();
    survivor.AddToLivingList();
    walker.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    m_pPlayer->UpdateAimPoint();
    EXPECT_EQ(m_pPlayer->GetHoveredCharacter(), &walker);
    CCharacterMessage::SwapFrameLists();
}

TEST_F(PersoFireArms, TheMouseAimsWhereTheCursorMeetsTheAimHeightWithinTheAimRange)
{
    Equip("ID_SMG", 3, 10);
    m_pPlayer->SetKeyboardMouseMode(true);
    const float fHeight = m_pPlayer->GetLogicalPosition().y + CPersonnage::kDefaultAimLift;
    m_Shell.vCursorPoint = SVec3(100.0f, fHeight, 200.0f);
    m_pPlayer->UpdateAimPoint();
    EXPECT_NEAR(m_pPlayer->GetAimPoint().x, 100.0f, 1e-2f);
    EXPECT_NEAR(m_pPlayer->GetAimPoint().y, fHeight, 1e-2f);
    EXPECT_NEAR(m_pPlayer->GetAimPoint().z, 200.0f, 1e-2f);
    m_Shell.vCursorPoint = SVec3(0.0f, fHeight, 3000.0f);
    m_pPlayer->UpdateAimPoint();
    const float fRange = m_pPlayer->GetAimCode()->GetAimRange();
    EXPECT_NEAR(Length(m_pPlayer->GetAimPoint() - m_pPlayer->GetLogicalPosition()), fRange, 1e-2f)
        << "brought back to the aim range along the line from the player";
    // The distance check would also pass for a point behind the player, so the sign of z confirms
    // that the line still runs toward the cursor.
    EXPECT_GT(m_pPlayer->GetAimPoint().z, 0.0f);
    EXPECT_EQ(m_pPlayer->GetHoveredTarget(), nullptr);
}

// An instance at a fixed squared distance from the cursor on the virtual screen.
class CCursorPickable : public CInstance_Game
{
public:
    // Writes the whole type word, not only some bits of it, and sets the position directly.
    CCursorPickable(uint32_t nKind, float fDistance2, const SVec3& vAt) : m_fDistance2(fDistance2)
    {
        *GetTypeWord() = nKind;
        m_vPosition = vAt;
    }
    float GetScreenDistance2(float, float) override { return m_fDistance2; }
    float m_fDistance2;
};

class CCursorTarget : public CAimTarget
{
public:
    float GetScreenDistance2(float, float) override { return m_fDistance2; }
    // The default is a distance of 10000 units, squared, so the NPC is not under the cursor until
    // a test sets a smaller value.
    float m_fDistance2 = 1e8f;
};

TEST_F(PersoFireArms, TheMouseAimsAtThePickableInstanceUnderTheCursor)
{
    Equip("ID_SMG", 3, 10);
    m_pPlayer->SetKeyboardMouseMode(true);
    const float fHeight = m_pPlayer->GetLogicalPosition().y + CPersonnage::kDefaultAimLift;
    m_Shell.vCursorPoint = SVec3(100.0f, fHeight, 200.0f);
    CPointerList* pList = CPointerList::Create();
    CCursorTarget npc;
    m_pPool->AddEntity(&npc);
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 30010, 1000);
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 30010), &npc);
    *npc.GetTypeWord() = (*npc.GetTypeWord() & ~0x1Fu) | 3u; // an NPC
    npc.Place(50.0f, 500.0f);
    CCursorPickable crate(12, 30.0f * 30.0f, SVec3(-80.0f, 10.0f, 300.0f));
    // At distance 0 this one beats everything else under the cursor, and half a unit from the
    // origin still counts as not placed, so the test for it is not an exact comparison with zero.
    CCursorPickable unplaced(12, 0.0f, SVec3(0.5f, 0.0f, 0.0f));
    pList->Add(&npc);
    pList->Add(&crate);

    // The NPC 20 screen units from the cursor: hovered, aimed at 0.8 of its height.
    npc.m_fDistance2 = 20.0f * 20.0f;
    // Both are within reach, and the smaller squared distance decides: 400 for the NPC against 900
    // for the crate.
    m_pPlayer->UpdateAimPoint();
    EXPECT_EQ(m_pPlayer->GetHoveredCharacter(), &npc);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimPoint().x, 50.0f);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimPoint().y, 160.0f);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimPoint().z, 500.0f);

    // The NPC at 35 units is out of reach: the crate at 30 is picked, aimed at where it stands.
    npc.m_fDistance2 = 35.0f * 35.0f;
    m_pPlayer->UpdateAimPoint();
    EXPECT_EQ(m_pPlayer->GetHoveredTarget(), static_cast<const void*>(&crate));
    EXPECT_EQ(m_pPlayer->GetHoveredCharacter(), nullptr);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimPoint().x, -80.0f);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimPoint().z, 300.0f);

    // An entity object still at the world origin counts as nothing: the cursor's ray decides.
    pList->Add(&unplaced);
    // The crate at 30 units is still in the list but is not picked instead: once the closest
    // instance proves unplaced, the choice goes to the ray and not to the next closest.
    m_pPlayer->UpdateAimPoint();
    EXPECT_EQ(m_pPlayer->GetHoveredTarget(), nullptr);
    EXPECT_NEAR(m_pPlayer->GetAimPoint().x, 100.0f, 1e-2f);
    EXPECT_NEAR(m_pPlayer->GetAimPoint().z, 200.0f, 1e-2f);
    // The list holds pointers to instances local to this test, so it is destroyed while they still
    // exist.
    CPointerList::Destroy();
}
} // namespace
