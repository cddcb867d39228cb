// Melee combos: the first attack chosen from the press and the weapon's combo set (starters before
// follow-ups, a short press up to 0.2 s), the chain ending without a follow-up, the melee target
// strictly within 340 units in front of the player, the attack's direction by the input device, and what
// the weapon's hit spheres do during the hit window (hits queued for the characters they touch within 300
// units and in sight, each character once an attack).
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "../PlayerItemsFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/entities/items/InventoryComponent.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/hits/HitQueue.h"
#include "support/RunFolder.h"
#include "tests/engine/scene/world/WorldFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
// A character standing where the test puts it.
class CDummyCharacter : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = SVec3(p[0], p[1], p[2]); }
    void GetDirection(float* pOut) override { pOut[0] = 0.0f, pOut[1] = 0.0f, pOut[2] = 1.0f; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 40.0f; }
    float GetHeight() override { return 180.0f; }
};

SComboAttack Attack(const char* pType, int32_t nAnim, bool bStarter, int32_t nPress)
{
    SComboAttack a;
    a.sType = pType;
    a.nAnim = nAnim;
    a.nPressType = nPress;
    a.fAngleDelta = 180.0f;
    a.fComboTime = 0.5f;
    a.fHitStartTime = 0.1f;
    a.fHitEndTime = 0.3f;
    a.fDistMax = 400.0f; // a target up to 400 units away
    if (bStarter)
    {
        a.nFollowKind = e_FollowAnimation;
        a.followAnims = {SComboFollowAnim{0, 0.0f, 100000.0f}};
    }
    else
    {
        a.nFollowKind = e_FollowAttackType;
        a.sFollowType = "SWING";
        a.fFollowWindowMin = 0.0f;
    }
    return a;
}

// The mouse cursor's ray: straight down onto a point of the ground, or none.
class CCursorShell : public CTestPersoShell
{
public:
    bool GetCursorRay(float* pOrigin3, float* pDirection3) const override
    {
        if (!bCursor)
            return false;
        pOrigin3[0] = vGround.x, pOrigin3[1] = 2000.0f, pOrigin3[2] = vGround.z;
        pDirection3[0] = 0.0f, pDirection3[1] = -1.0f, pDirection3[2] = 0.0f;
        return true;
    }
    bool bCursor = false;
    SVec3 vGround;
};

class PersoMelee : public playertest::CPlayerEntityTest<CCursorShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        SComboSet set;
        set.sName = "COMBO_BAT";
        // The follow-up comes first in the set: a starter must still win over it.
        set.attacks = {Attack("SWING2", 502, false, e_ShortPress), Attack("SWING", 501, true, e_ShortPress),
                       Attack("HEAVY", 503, true, e_LongPress)};
        const std::string path = m_run.File("MeleeCombos.xml");
        ASSERT_TRUE(WriteMeleeCombos(path.c_str(), {set}));
        m_pCombos = std::make_unique<CMeleeCombosXML>(path.c_str());
        m_pGear = std::make_unique<playertest::CGearData>();
        ASSERT_TRUE(m_pGear->IsLoaded());
        m_Values.nState = 1;
        m_pPlayer = Player(20000);
        SInventory& inventory = m_pPlayer->GetInventory()->GetInventory();
        m_pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_01, inventory.Add(m_pGear->Stack("ID_BAT"), true));
        ASSERT_NE(m_pPlayer->GetEquipment().GetInHandsProperties(), nullptr);
    }
    void TearDown() override
    {
        m_pPlayer = nullptr;
        m_Players.clear();
        m_pGear.reset();
        m_pCombos.reset();
        CPlayerEntityTest::TearDown();
    }
    void Press(float fHeld)
    {
        m_pPlayer->GetAttackHistory()->AddEvent(CAttackButtonHistory::e_Press);
        SetEngineClockTime(GetEngineClockTime() + fHeld);
        m_pPlayer->GetAttackHistory()->AddEvent(CAttackButtonHistory::e_Release);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            SetEngineClockTime(GetEngineClockTime() + GetGameFrameTime());
            m_pPlayer->Update(true);
            m_pPlayer->LateUpdate();
        }
    }
    int32_t CurrentAnim() const
    {
        const SPersoMelee& m = m_pPlayer->GetMelee();
        return m.nAttack < 0 ? -1 : m_pCombos->GetComboAttack(m.nComboSet, m.nAttack).nAnim;
    }

    testsupport::CTempRunFolder m_run;
    std::unique_ptr<CMeleeCombosXML> m_pCombos;
    std::unique_ptr<playertest::CGearData> m_pGear;
    CPersonnage* m_pPlayer = nullptr;
};

TEST_F(PersoMelee, ThePressChoosesTheStarterAndTheChainEndsWithoutAFollowUp)
{
    const struct
    {
        float fHeld;
        int32_t nAnim;
        uint8_t bHeavy;
    } cases[] = {{0.2f, 501, 0}, {0.21f, 503, 1}};
    for (const auto& c : cases)
    {
        m_pPlayer->GetAttackHistory()->Clear();
        Press(c.fHeld);
        Frames(1);
        EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_MeleeAttack) << c.fHeld;
        EXPECT_EQ(m_pPlayer->GetMelee().nPhase, e_MeleePhase_Attacking);
        EXPECT_EQ(CurrentAnim(), c.nAnim) << c.fHeld;
        EXPECT_EQ(m_pPlayer->GetMelee().bHeavy, c.bHeavy) << c.fHeld;
        // No second press: when the combo time runs out the chain finishes and the player is free again.
        Frames(40);
        EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << c.fHeld;
        EXPECT_EQ(m_pPlayer->GetMelee().nPhase, e_MeleePhase_Idle);
    }
}

TEST_F(PersoMelee, ASecondPressChainsTheFollowUp)
{
    Press(0.1f);
    Frames(1);
    ASSERT_EQ(CurrentAnim(), 501);
    const int32_t nHitId = m_pPlayer->GetMelee().nHitId;
    Press(0.1f);
    Frames(30);
    EXPECT_EQ(CurrentAnim(), 502) << "the follow-up of the swing";
    EXPECT_GT(m_pPlayer->GetMelee().nHitId, nHitId) << "each attack takes a new hit id";
}

TEST_F(PersoMelee, TheTargetIsStrictlyWithinRangeAndInFront)
{
    CDummyCharacter near, far, behind;
    const float aNear[3] = {0.0f, 0.0f, 339.9f}, aFar[3] = {0.0f, 0.0f, 340.0f}, aBehind[3] = {0.0f, 0.0f, -10.0f};
    near.SetPosition(aNear, false);
    far.SetPosition(aFar, false);
    behind.SetPosition(aBehind, false);
    CCharacterMessage::SwapFrameLists();
    far.AddToLivingList();
    behind.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    EXPECT_EQ(m_pPlayer->FindMeleeTarget(SVec3(0.0f, 0.0f, 1.0f)), nullptr);
    EXPECT_EQ(m_pPlayer->FindMeleeTarget(SVec3(0.0f, 0.0f, -1.0f)), &behind);
    EXPECT_EQ(m_pPlayer->FindMeleeTarget(SVec3(1.0f, 0.0f, 0.0f)), nullptr) << "beside is not in front";
    near.AddToLivingList();
    CCharacterMessage::SwapFrameLists();
    EXPECT_EQ(m_pPlayer->FindMeleeTarget(SVec3(0.0f, 0.0f, 1.0f)), &near);
    CCharacterMessage::SwapFrameLists();
}

// With the keyboard and mouse the attack goes toward where the cursor points, so the target on that
// side is taken; with a pad and the stick centred it goes along the facing (+z).
TEST_F(PersoMelee, TheAttackGoesTowardTheCursorWithTheKeyboardAndMouse)
{
    CDummyCharacter front, right, behind;
    const float aFront[3] = {0.0f, 0.0f, 250.0f}, aRight[3] = {200.0f, 0.0f, 0.0f}, aBehind[3] = {0.0f, 0.0f, -200.0f};
    const struct
    {
        bool bKeyboardMouse;
        SVec3 vCursor;
        const CCharacterMessage* pTarget;
        const char* pWhat;
    } cases[] = {
        {false, SVec3(300.0f, 0.0f, 0.0f), &front, "a pad with the stick centred: the facing"},
        {true, SVec3(300.0f, 0.0f, 10.0f), &right, "the cursor to the right"},
        {true, SVec3(-5.0f, 0.0f, -400.0f), &behind, "the cursor behind"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        CCharacterMessage::SwapFrameLists();
        for (CDummyCharacter* p : {&front, &right, &behind})
            p->AddToLivingList();
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->SetKeyboardMouseMode(c.bKeyboardMouse);
        m_Shell.bCursor = c.bKeyboardMouse;
        m_Shell.vGround = c.vCursor;
        Frames(1); // the aim point follows the cursor
        // The targets stand about the player (which has no ground to stand on here).
        const SVec3 vAt = m_pPlayer->GetLogicalPosition();
        for (auto [p, v] : {std::pair{&front, aFront}, std::pair{&right, aRight}, std::pair{&behind, aBehind}})
        {
            const float a[3] = {vAt.x + v[0], vAt.y, vAt.z + v[2]};
            p->SetPosition(a, false);
        }
        m_pPlayer->GetAttackHistory()->Clear();
        Press(0.1f);
        Frames(1);
        ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_MeleeAttack);
        EXPECT_EQ(m_pPlayer->GetMelee().pTarget, c.pTarget);
        Frames(40); // the chain ends
        ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    }
    m_pPlayer->SetKeyboardMouseMode(false);
    CCharacterMessage::SwapFrameLists();
    CCharacterMessage::SwapFrameLists();
}
// A weapon mesh of one hit sphere of radius 20 on its only bone, which the test moves where it likes; the
// engine's arenas, name dictionary and mesh table it needs are made for the test and released after it.
class COneSphereWeapon
{
public:
    COneSphereWeapon()
    {
        m_bOwnArena = MorvaEngine::GetMainArena() == nullptr && MorvaEngine::GetLevelArena() == nullptr;
        if (m_bOwnArena)
        {
            EXPECT_TRUE(MorvaEngine::CreateMainArena(4u << 20));
            EXPECT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
        }
        EXPECT_TRUE(InitNameDictionary(16, 1024));
        MeshReleaseTable();
        EXPECT_TRUE(InitMeshTable(16, 4));
        const char* apNames[2] = {"SK_Blade", "sphere_hit_0"};
        const int32_t aNodes[2][2] = {{0, -1}, {1, 0}};
        const float aBones[24] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 0, 0, 0, 0, 20, 0, 0, 0, 0, 20, 0};
        SHierarchyDescription desc{2, apNames, 2, aNodes};
        SMeshRecordDesc mesh;
        mesh.m_nHierarchy = RegisterHierarchy(desc);
        mesh.m_nBoneCount = 2;
        mesh.m_pBoneTransforms = aBones;
        m_nMesh = mesh.m_nHierarchy >= 0 ? MeshAddRecord(mesh) : -1;
    }
    ~COneSphereWeapon()
    {
        MeshClearRecords();
        MeshReleaseTable();
        if (m_bOwnArena)
            MorvaEngine::DestroyGlobalArenas();
    }
    // The tracker takes the weapon with its sphere centred on the point.
    void PlaceOn(CPersoWeaponTracker& tracker, int32_t nItem, const SVec3& v) const
    {
        if (tracker.GetItem() != nItem)
            tracker.SetWeapon(nItem, m_nMesh);
        const float aPose[24] = {1, 0, 0, v.x, 0, 1, 0, v.y, 0, 0, 1, v.z, 1, 0, 0, v.x, 0, 1, 0, v.y, 0, 0, 1, v.z};
        tracker.UpdateHitSpheres(aPose, 2);
    }
    int32_t m_nMesh = -1;

private:
    bool m_bOwnArena = false;
};

// Inside the hit window the sphere queues one hit for a character it touches within 300 units with a
// clear line of sight, and only once an attack; beyond 300 units or behind a wall it hits nothing.
TEST_F(PersoMelee, TheWeaponsSphereHitsWhatItTouchesInRangeAndInSightOnce)
{
    CHitEventQueue queue;
    CDummyCharacter front, back, far, walled;
    front.m_nId = 601, back.m_nId = 602, far.m_nId = 603, walled.m_nId = 604;
    CCharacterMessage::SwapFrameLists();
    for (CDummyCharacter* p : {&front, &back, &far, &walled})
        p->AddToLivingList();
    CCharacterMessage::SwapFrameLists();

    Press(0.1f);
    Frames(1);
    ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_MeleeAttack);
    // Into the hit window (0.1 .. 0.3 s of the attack, shifted by the interpolation time).
    const float L = CEntityDataManager::GetInterpolationTime();
    for (int i = 0; i < 30 && m_pPlayer->GetMelee().fElapsed < 0.1f - L; ++i)
        Frames(1);
    ASSERT_GE(m_pPlayer->GetMelee().fElapsed, 0.1f - L);
    ASSERT_LE(m_pPlayer->GetMelee().fElapsed, 0.3f - L);
    const SVec3 vAt = m_pPlayer->GetLogicalPosition();
    const auto place = [&](CDummyCharacter& c, float x, float z) {
        const float a[3] = {vAt.x + x, vAt.y, vAt.z + z};
        c.SetPosition(a, false);
    };
    place(front, 0.0f, 150.0f);
    place(back, 0.0f, -299.0f);
    place(far, -301.0f, 0.0f);
    place(walled, 250.0f, 100.0f);

    // A wall facing the player at x + 150 hides the one character on that side.
    CWorldBuilder builder(vAt + SVec3(-1000, -500, -1000), vAt + SVec3(1000, 1000, 1000), 1, 1, 1);
    builder.AddWallFacingMinusX(vAt.x + 150.0f, vAt.y - 500.0f, vAt.y + 1000.0f, vAt.z - 200.0f, vAt.z + 200.0f);
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "melee"));
    world.InitInstanceTable(4);
    world.SetInstanceCount(0);
    struct SWorldGuard
    {
        CKelvarWorld* pPrevious = g_pKelvarWorld;
        ~SWorldGuard() { g_pKelvarWorld = pPrevious; }
    } worldGuard;
    g_pKelvarWorld = &world;

    const COneSphereWeapon weapon;
    ASSERT_GE(weapon.m_nMesh, 0);
    CPersoWeaponTracker& tracker = m_pPlayer->GetWeaponTracker();
    // The sphere's centre 40 units from the character's axis toward the player, at its waist: it touches.
    const struct
    {
        CDummyCharacter* pTarget;
        SVec3 vSphere;
        int32_t nQueued; // the queue's length after the sphere was there
        const char* pWhat;
    } cases[] = {
        {&front, SVec3(0, 90, 110), 1, "in front within 300 units: hit"},
        {&front, SVec3(0, 90, 110), 1, "the same character again in the same attack: not hit twice"},
        {&back, SVec3(0, 90, -259), 2, "299 units behind: hit, the range has no side"},
        {&far, SVec3(-261, 90, 0), 2, "301 units away: out of reach though the sphere touches"},
        {&walled, SVec3(210, 90, 100), 2, "behind the wall: not hit"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        weapon.PlaceOn(tracker, 9, vAt + c.vSphere);
        m_pPlayer->UpdateMeleeHits();
        EXPECT_EQ(queue.GetCount(), c.nQueued);
    }
    const HitInfo* pHit = queue.GetEntry(0);
    ASSERT_NE(pHit, nullptr);
    EXPECT_EQ(pHit->m_nHitKind, e_HitKind_Melee);
    EXPECT_EQ(pHit->m_nAttackerId, m_pPlayer->GetNetworkId());
    EXPECT_EQ(pHit->m_nHitId, m_pPlayer->GetMelee().nHitId);
    EXPECT_EQ(pHit->m_nWeaponItemId, 9);
    EXPECT_GT(pHit->m_vImpulse[2], 0.0f) << "pushed away from the player";

    // Without the wall the same sphere reaches the character it hid.
    g_pKelvarWorld = nullptr;
    m_pPlayer->UpdateMeleeHits();
    EXPECT_EQ(queue.GetCount(), 3);

    CCharacterMessage::SwapFrameLists();
    CCharacterMessage::SwapFrameLists();
}
} // namespace
