// Bows, thrown and laid weapons: a grenade held until its fuse is used up leaves by itself carrying the
// fuse time, a quick press and release primes then throws; the javelin's and the grenade's range reach
// 150 beyond MaxAimDist; the bow's loaded count never reaches 0; the arrow is gone for 0.38 s after a
// release; a mine is taken back only with right 11 or the developer flag, and a laid mine taken back
// returns its item to the inventory; a raised mine shows the ring of its detection radius; the ballistic arc.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "../PlayerPadKeys.h"
#include "../FlatLevelWorld.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/camp/bullets/Ballistics.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/thrown/Mine.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/fx/blasts/FxExplosionRadius.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/DataFolders.h"
#include "game/player/weapons/AimCodesProjectile.h"
#include "game/player/character/PersoComponents.h"
#include "net/session/NetworkRights.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr int kKeyFire = 0x39;
constexpr int kKeyAim = 0x2A;
constexpr float kFrame = 0.05f;

class PersoThrownWeapons : public playertest::CPlayerEntityTest<CTestPersoShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        SetGameFrameTime(kFrame);
        m_Values.nState = 1;
        SWorldDescriptionData world = playertest::GearWorld();
        SItemData frag{"ID_FRAG", "", "Ammunition"};
        frag.ammunitionValues = {{"DelayTime", 1.0f}, {"ProjectileSpeed", 800.0f}};
        SItemData grenade{"ID_HAND_GRENADE", "", "Weapon"};
        grenade.slots = {"SLOT_GRENADE"};
        grenade.sWeaponType = "WEAPON_TYPE_GRENADE";
        grenade.compatibleAmmunition = {"ID_FRAG"};
        grenade.weaponValues = {{"NeedAmmo", 0.0f}, {"MaxAimDist", 1200.0f}, {"TimeBetweenBullets", 0.1f}};
        SItemData spear{"ID_SPEAR", "", "Ammunition"};
        spear.ammunitionValues = {{"ProjectileSpeed", 1500.0f}};
        SItemData javelin{"ID_JAVELIN", "", "Weapon"};
        javelin.slots = {"SLOT_WEAPON_01"};
        javelin.sWeaponType = "WEAPON_TYPE_JAVELIN";
        javelin.compatibleAmmunition = {"ID_SPEAR"};
        javelin.weaponValues = {{"NeedAmmo", 0.0f}, {"MaxAimDist", 1000.0f}};
        SItemData arrows{"ID_ARROWS", "", "Ammunition"};
        SItemData bolts{"ID_BOLTS", "", "Ammunition"};
        SItemData crossbow{"ID_XBOW", "", "Weapon"};
        crossbow.slots = {"SLOT_WEAPON_01"};
        crossbow.sWeaponType = "WEAPON_TYPE_CROSBOW";
        crossbow.compatibleAmmunition = {"ID_BOLTS"};
        crossbow.weaponValues = {{"MagazineCapacity", 1.0f}, {"TimeBetweenBullets", 2.0f}};
        SItemData bow{"ID_BOW", "", "Weapon"};
        bow.slots = {"SLOT_WEAPON_01"};
        bow.sWeaponType = "WEAPON_TYPE_LONGBOW";
        bow.compatibleAmmunition = {"ID_ARROWS"};
        bow.weaponValues = {{"MagazineCapacity", 4.0f}, {"TimeBetweenBullets", 0.5f}};
        SItemData landmine{"ID_LANDMINE", "", "Weapon"};
        landmine.slots = {"SLOT_GRENADE"};
        landmine.sWeaponType = "WEAPON_TYPE_LANDMINE";
        landmine.weaponValues = {{"MineDetectRadius", 80.0f}};
        world.items.insert(world.items.end(), {frag, grenade, spear, javelin, arrows, bow, bolts, crossbow, landmine});
        const std::string path = m_run.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world) && m_data.LoadWorldDescription(path.c_str()));
        m_pWorld = MakeFlatLevelWorld(); // fire counts only on the ground
        m_pPlayer = Player(20000);
        m_pPlayer->SetPadIndex(0);
        m_pPlayer->SetKeyboardMouseMode(true);
        CBulletNetworkManager::SendQueuedShots();
    }
    void TearDown() override
    {
        CBulletNetworkManager::SendQueuedShots();
        CBulletNetworkManager::ResetSendCount();
        CAimCode::ResetSharedRumble();
        m_pPlayer = nullptr;
        m_Players.clear();
        m_pWorld.reset();
        CPlayerEntityTest::TearDown();
    }
    int32_t Hold(const char* pName, int32_t nSlot, uint32_t nCount = 1)
    {
        SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
        const int32_t nDef = m_data.FindObjectIndexByName(pName);
        const SObjectRecord* pRecord = m_data.GetObjectRecord(nDef);
        const int32_t nHandle = inventory.Add(
            MakeItemStack(nDef, nCount, pRecord && pRecord->nKind == e_ItemWeapon ? e_StackWeapon : e_StackPlain), true);
        m_pPlayer->GetEquipment().SetSlotItem(nSlot, nHandle);
        m_pPlayer->GetEquipment().SetInHands(nSlot);
        Frames(1);
        return nHandle;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            SetEngineClockTime(GetEngineClockTime() + kFrame);
            m_pPlayer->Update(true);
            m_pPlayer->UpdateInstance();
            m_pPlayer->LateUpdate();
        }
    }

    testsupport::CTempRunFolder m_run;
    CGameDataXML m_data;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    playertest::CPadKeys m_keys{{23, kKeyFire}, {36, kKeyAim}};
    CPersonnage* m_pPlayer = nullptr;
    std::unique_ptr<CGameEntity_Mine> m_pMine; // outlives the pool that lists it (freed after TearDown)
};

TEST_F(PersoThrownWeapons, AGrenadeHeldUntilItsFuseIsUsedLeavesByItselfWithThatFuse)
{
    Hold("ID_HAND_GRENADE", e_Slot_Grenade, 3);
    ASSERT_EQ(m_pPlayer->GetAimCodeIndex(), e_AimCode_Grenade);
    auto& code = *static_cast<CAimCode_Grenade*>(m_pPlayer->GetAimCode());
    m_keys.Down(kKeyAim);
    Frames(6); // the pose rises
    m_keys.Down(kKeyFire);
    Frames(1);
    EXPECT_TRUE(code.IsPrimed());
    m_keys.Hold();
    Frames(12);
    EXPECT_EQ(CBulletNetworkManager::GetQueuedCount(), 0) << "still in the hand at 0.65 s";
    Frames(10);
    ASSERT_EQ(CBulletNetworkManager::GetQueuedCount(), 1) << "the fuse of 1 s is used up";
    const SBulletShot* pShot = CBulletNetworkManager::GetQueuedShot(0);
    EXPECT_EQ(pShot->nProjectileItem, m_data.FindObjectIndexByName("ID_FRAG"));
    EXPECT_NEAR(pShot->fFuseTimeUsed, 1.0f, kFrame + 1e-4f) << "the thrown grenade carries its fuse";
    EXPECT_FALSE(code.IsPrimed());
}

TEST_F(PersoThrownWeapons, APressAndReleasePrimesThenThrows)
{
    Hold("ID_HAND_GRENADE", e_Slot_Grenade, 3);
    auto& code = *static_cast<CAimCode_Grenade*>(m_pPlayer->GetAimCode());
    m_keys.Down(kKeyAim);
    Frames(6);
    m_keys.Down(kKeyFire);
    Frames(1);
    EXPECT_TRUE(code.IsPrimed());
    m_keys.Up(kKeyFire);
    Frames(1);
    EXPECT_FALSE(code.IsPrimed()) << "released: the throw is asked for";
    EXPECT_EQ(code.GetState(), 1);
    Frames(8); // the throw leaves the hand 0.33 s into it
    ASSERT_EQ(CBulletNetworkManager::GetQueuedCount(), 1);
    EXPECT_LT(CBulletNetworkManager::GetQueuedShot(0)->fFuseTimeUsed, 0.5f);
}

TEST_F(PersoThrownWeapons, ThrownWeaponsReachOneHundredAndFiftyBeyondTheirRange)
{
    Hold("ID_JAVELIN", e_Slot_Weapon_01);
    ASSERT_EQ(m_pPlayer->GetAimCodeIndex(), e_AimCode_Javelin);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimCode()->GetAimRange(), 1150.0f);
    m_pPlayer->GetEquipment().SetInHands(-1);
    EXPECT_FLOAT_EQ(m_pPlayer->GetAimCode()->GetAimRange(), CAimCode::kDefaultAimRange) << "without a weapon";
}

TEST_F(PersoThrownWeapons, TheBowsLoadedCountNeverReachesZero)
{
    const int32_t nBow = Hold("ID_BOW", e_Slot_Weapon_01);
    Hold("ID_ARROWS", e_Slot_Ammo_01, 20);
    m_pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_01);
    m_pPlayer->GetInventory()->GetInventory().GetItem(nBow)->state.weapon.nBullets = 1;
    Frames(1);
    ASSERT_EQ(m_pPlayer->GetAimCodeIndex(), e_AimCode_Longbow);
    auto& bow = *static_cast<CAimCode_Longbow*>(m_pPlayer->GetAimCode());
    EXPECT_EQ(bow.GetLoadState(), e_Load_Loaded);
    m_keys.Down(kKeyAim);
    m_keys.Down(kKeyFire);
    for (int i = 0; i < 10 && CBulletNetworkManager::GetQueuedCount() == 0; ++i)
        Frames(1);
    ASSERT_EQ(CBulletNetworkManager::GetQueuedCount(), 1) << "drawn and released while fire is held";
    EXPECT_EQ(m_pPlayer->GetEquipment().GetLoadedAmmoCount(e_Slot_Ammo_01), 4) << "from 1 back to the capacity";
    for (int i = 0; i < 10 && CBulletNetworkManager::GetQueuedCount() == 1; ++i)
        Frames(1);
    EXPECT_EQ(m_pPlayer->GetEquipment().GetLoadedAmmoCount(e_Slot_Ammo_01), 3) << "then one per shot";
    m_keys.Up(kKeyFire);
    m_keys.Up(kKeyAim);
}

TEST_F(PersoThrownWeapons, ARemoteCopyShowsTheBoltAgainOnlyOnceItsLoadStateSaysSo)
{
    Hold("ID_XBOW", e_Slot_Weapon_01);
    Hold("ID_BOLTS", e_Slot_Ammo_01, 20);
    m_pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_01);
    Frames(1);
    ASSERT_EQ(m_pPlayer->GetAimCodeIndex(), e_AimCode_Crossbow);
    CPersonnage* pRemote = Player(20001, kPeer);
    const auto Settings = [](CPersonnage* p) {
        return dynamic_cast<CPersoComponent_ArmorAndWeaponSettings*>(
            p->GetComponent(p->FindComponentIndex(e_ComponentKind_ArmorAndWeaponSettings)));
    };
    // The owner's block reaches the remote copy as bytes each frame; the copy draws from it.
    const auto Replicate = [&] {
        Settings(m_pPlayer)->Gameplay()->Update();
        uint8_t a[sizeof(SArmorWeaponBlock)];
        Settings(m_pPlayer)->Gameplay()->WriteState(a);
        Settings(pRemote)->Draw()->ReadState(a, int32_t(sizeof(a)));
        Settings(pRemote)->Draw()->Update();
        return static_cast<CAimCode_Bow*>(pRemote->GetAimCode())->GetShownLoadState();
    };
    EXPECT_EQ(Replicate(), e_Load_Loaded);
    ASSERT_EQ(pRemote->GetAimCodeIndex(), e_AimCode_Crossbow);
    m_keys.Down(kKeyAim);
    Frames(5); // the pose rises
    m_keys.Down(kKeyFire);
    Frames(1);
    ASSERT_EQ(CBulletNetworkManager::GetQueuedCount(), 1);
    EXPECT_EQ(Replicate(), e_Load_Gone) << "the bolt has just left";
    Frames(6); // 0.3 s
    EXPECT_EQ(Replicate(), e_Load_Gone);
    Frames(2); // 0.4 s
    EXPECT_NE(Replicate(), e_Load_Gone) << "after 0.38 s a new bolt shows";
    // A shot seen from afar hides the bolt for a second.
    pRemote->PlayFireFeedback();
    EXPECT_EQ(Replicate(), e_Load_Gone);
}

// The engine's asset tables and a level instance table whose data folder holds the blast-radius sphere's
// mesh and material as the sample data writes them, for the effect's own loading; all put back when it goes.
class CSphereMeshTables : public AssetTablesTest
{
public:
    CSphereMeshTables()
    {
        AssetTablesTest::SetUp();
        const std::filesystem::path mesh = m_dir / kExplosionRadiusSpherePath;
        std::filesystem::create_directories(mesh.parent_path());
        const std::string sMaterialFolder = std::filesystem::path(kExplosionRadiusSpherePath).parent_path().string() + "/";
        for (const bool bSwapped : {true, false})
            EXPECT_TRUE(MeshSamples::BlastRadiusSphere(sMaterialFolder, bSwapped)
                            .Save(std::filesystem::path(mesh).replace_extension(bSwapped ? ".p3m" : ".cmh").string().c_str()));
        std::ofstream(mesh.parent_path() / (std::string(MeshSamples::kBlastSphereName) + ".mat"))
            << MeshSamples::kBlastSphereMaterial;
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        InstallMaterialLibrary(); // the shell's start-up: materials bind their effect by type name
        m_pRasterizer = std::make_unique<CRasterizer>(64);
        CMorvaInstanceTable::Create().Init();
    }
    ~CSphereMeshTables() override
    {
        ReleaseExplosionRadiusSphere();
        CMorvaInstanceTable::Destroy();
        SetMaterialLibraryLookup(nullptr);
        m_pRasterizer.reset();
        ClearDataFolders();
        AssetTablesTest::TearDown();
    }
    void TestBody() override {}

private:
    std::unique_ptr<CRasterizer> m_pRasterizer;
};

// While the mine in hands is raised (pose weight above 0.5) the blast-radius sphere stands at the player's
// feet, scaled to the mine's detection radius (80: (80 + 100) / 100) in dark red; lowered, it is no longer
// placed.
TEST_F(PersoThrownWeapons, ARaisedMineShowsTheRingOfItsDetectionRadiusAroundThePlayer)
{
    CSphereMeshTables tables;
    LoadExplosionRadiusSphere(); // the effect setup of a level
    Hold("ID_LANDMINE", e_Slot_Grenade, 2);
    ASSERT_EQ(m_pPlayer->GetAimCodeIndex(), e_AimCode_Mine);
    Frames(2);
    EXPECT_EQ(GetExplosionRadiusSphere(), nullptr) << "nothing shown before the mine is raised";

    m_keys.Down(kKeyAim);
    Frames(1);
    EXPECT_EQ(GetExplosionRadiusSphere(), nullptr) << "pose weight 0.25: not yet";
    m_keys.Hold();
    Frames(2);
    CMorvaInstance* pSphere = GetExplosionRadiusSphere();
    ASSERT_NE(pSphere, nullptr) << "pose weight 0.75: the ring shows";
    ASSERT_EQ(MeshGetSubMeshCount(pSphere->m_nMesh), 1u) << "a drawn sphere";
    EXPECT_GT(MeshGetSubMeshIndexCount(pSphere->m_nMesh, 0), 0u);
    const int32_t nMaterial = MeshGetSubMeshMaterial(pSphere->m_nMesh, 0);
    EXPECT_STREQ(GetMaterialName(nMaterial), MeshSamples::kBlastSphereName);
    EXPECT_EQ(GetMaterialDrawFunction(nMaterial), &DrawChainExplodeRadius) << "drawn by the blast-radius effect";
    const SVec3& at = m_pPlayer->GetLogicalPosition();
    EXPECT_FLOAT_EQ(pSphere->m_vPosition.x, at.x);
    EXPECT_FLOAT_EQ(pSphere->m_vPosition.y, at.y);
    EXPECT_FLOAT_EQ(pSphere->m_vPosition.z, at.z);
    for (float fScale : pSphere->m_aScale)
        EXPECT_FLOAT_EQ(fScale, 1.8f);
    EXPECT_FLOAT_EQ(pSphere->m_vSecondColour[0], float(0x30) / 255.0f);
    EXPECT_FLOAT_EQ(pSphere->m_vSecondColour[1], 0.0f);
    EXPECT_FLOAT_EQ(pSphere->m_vSecondColour[2], 0.0f);

    m_keys.Up(kKeyAim);
    Frames(2); // the pose falls to 0.25
    pSphere->m_vPosition = SVec3(-1.0f, -1.0f, -1.0f);
    m_keys.Hold();
    Frames(2);
    EXPECT_FLOAT_EQ(pSphere->m_vPosition.x, -1.0f) << "lowered, the ring is no longer shown";
}

TEST_F(PersoThrownWeapons, AMineIsTakenBackOnlyWithRightElevenOrTheDeveloperFlag)
{
    CTestEntity* pMine = Active(30500, 0, kEntityTypeMine);
    CTestEntity* pCrate = Active(30501, 0, 2001);
    Network::CNetworkRights& rights = Network::CNetworkRights::Get();
    CGameConfig* pConfig = GetGameConfig();
    const int32_t nDeveloper = pConfig ? pConfig->m_nDeveloperMode : 0;
    if (pConfig)
        pConfig->m_nDeveloperMode = 0;
    rights.SetPeerRights(0, Network::CNetworkRights::kAllRights & ~(1u << 11));
    EXPECT_FALSE(m_pPlayer->StartPickUpMine(pMine->GetNetworkId()));
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    if (pConfig)
    {
        pConfig->m_nDeveloperMode = 1;
        EXPECT_TRUE(m_pPlayer->StartPickUpMine(pMine->GetNetworkId()));
        EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_PickUpMine);
        m_pPlayer->SetActionState(e_PersoState_Free);
        pConfig->m_nDeveloperMode = 0;
    }
    rights.SetPeerRights(0, Network::CNetworkRights::kAllRights);
    EXPECT_FALSE(m_pPlayer->StartPickUpMine(pCrate->GetNetworkId())) << "not a mine";
    EXPECT_FALSE(m_pPlayer->StartPickUpMine(99999)) << "no entity";
    EXPECT_TRUE(m_pPlayer->StartPickUpMine(pMine->GetNetworkId()));
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_PickUpMine);
    if (pConfig)
        pConfig->m_nDeveloperMode = nDeveloper;
}

TEST_F(PersoThrownWeapons, ALaidMineTakenBackGoesBackIntoTheInventory)
{
    // A mine of the level's pools, laid 40 units ahead with the mine item.
    m_pMine.reset(
        static_cast<CGameEntity_Mine*>(CGameEntity::Assemble(new CGameEntity_Mine, {new CGameComponent_Mine})));
    CGameEntity_Mine* const pMine = m_pMine.get();
    m_pPool->AddEntity(pMine);
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 30600, kEntityTypeMine);
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypeMine, 30600), pMine);
    const int32_t nMineItem = m_data.FindObjectIndexByName("ID_LANDMINE");
    const SVec3 vAt = m_pPlayer->GetLogicalPosition() + SVec3(40.0f, 0.0f, 0.0f);
    SMinePlacement place{{vAt.x, vAt.y, vAt.z}, nMineItem, 1.0f};
    pMine->SendGameplayMessage(CGameComponent_Mine::kMessagePlace, &place, sizeof(place));
    const auto Held = [&] {
        uint32_t nCount = 0;
        const SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
        int32_t anHandles[8];
        const int32_t nStacks = inventory.GetItems(nMineItem, anHandles, 8);
        for (int32_t i = 0; i < nStacks; ++i)
            nCount += inventory.GetItem(anHandles[i])->GetCount();
        return nCount;
    };
    ASSERT_EQ(Held(), 0u);

    ASSERT_TRUE(m_pPlayer->StartPickUpMine(30600));
    Frames(10);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_FALSE(pMine->IsActive()) << "the mine went back to the pool";
    EXPECT_EQ(CGameEntity_Mine::GetMineCount(), 0);
    EXPECT_EQ(Held(), 1u) << "the mine item is back in the player's inventory";
}

TEST(Ballistics, AShotAtFifteenDegreesDropsEightyUnitsOverTheRange)
{
    const float fRange = 1200.0f, v = 600.0f;
    const float g = Ballistics::ComputeJavelinGravity(fRange, v);
    const float t = fRange / v;
    const float fUp = std::tan(15.0f * 3.14159265f / 180.0f) * v;
    EXPECT_NEAR(fUp * t + 0.5f * g * t * t, -80.0f, 0.01f);
    // The vertical speed found reaches the target under that gravity.
    const SVec3 a(0, 100, 0), b(300, 250, 400);
    const float fVertical = Ballistics::ComputeLaunchVerticalSpeed(b, a, v, g);
    const float tb = 500.0f / v;
    EXPECT_NEAR(a.y + fVertical * tb + 0.5f * g * tb * tb, b.y, 0.01f);
    // A target as high above as it is far, without gravity: 45 degrees.
    EXPECT_NEAR(Ballistics::ComputeLaunchAngle(SVec3(300, 600, 400), a, v, 0.0f), 3.14159265f / 4.0f, 1e-5f);
    EXPECT_EQ(Ballistics::ComputeJavelinGravity(0.0f, v), 0.0f);
    EXPECT_EQ(Ballistics::ComputeLaunchVerticalSpeed(SVec3(0, 500, 0), a, v, g), 0.0f) << "straight above";
}
} // namespace
