// Immunity cancels only hits of its own kind (two elements cancel both), before the components after it
// see the hit; bleeding starts with the first hurting hit and drops a decal every few hundred units of
// movement, 20 to 40 units from where the NPC stands.
#include "game/npc/reactions/ImmuneHit.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/fx/pools/FxDecal.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Builds the parameters for one immunity component. Each set names a single hit kind, so an NPC
// resisting two kinds carries two components, as the test below sets up.
SNpcParams Immune(int32_t nKind)
{
    SNpcParams p;
    p.SetInt("hitKind", nKind);
    return p;
}

// Records the hit as the components after the immunity see it.
class CSeenHit : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t, bool*) override
    {
        // Copies the hit at the moment it arrives, so the test can check what reached this
        // component rather than the hit left after the whole message has run.
        if (nId == e_MsgLifeBeforeDamage)
            seen = *static_cast<const HitInfo*>(pPayload);
    }
    HitInfo seen;
};
} // namespace

TEST(ImmuneHit, TwoElementsCancelBothKindsAndLeaveTheOthers)
{
    CTestEntity npc(1000);
    npc.SetSimulatedHere(true);
    npc.AddComponent(new CNpcCOmponent_ImmuneHit(Immune(32)));
    npc.AddComponent(new CNpcCOmponent_ImmuneHit(Immune(33)));
    auto* pSeen = new CSeenHit;
    // The recorder has to be added after both immunities. In front of them it would see the hit
    // before it is cancelled, and the zero checks would fail.
    npc.AddComponent(new CGameComponent(41, pSeen, nullptr));
    // 32 and 33 match one immunity each; 8 and 44 match neither and must arrive with 12, 50 and 3
    // intact. Kind 33 also has to get past the component for 32 before its own cancels it.
    for (uint8_t nKind : {uint8_t(32), uint8_t(33), uint8_t(8), uint8_t(44)})
    {
        HitInfo hit;
        hit.m_nHitKind = nKind;
        hit.m_fDamage = 12.0f;
        hit.m_fStoppingPower = 50.0f;
        hit.m_fPenetration = 3.0f;
        npc.SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
        const bool bCancelled = nKind == 32 || nKind == 33;
        EXPECT_EQ(pSeen->seen.m_fDamage, bCancelled ? 0.0f : 12.0f) << int(nKind);
        EXPECT_EQ(pSeen->seen.m_fStoppingPower, bCancelled ? 0.0f : 50.0f) << "no reaction either";
        EXPECT_EQ(pSeen->seen.m_fPenetration, bCancelled ? 0.0f : 3.0f);
    }
}

// Fixture with a bleeding character registered under a network id and simulated by this peer,
// because a drop reaches the decal pool through a network event and not by a direct call.
class BleedingTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pNpc = std::make_unique<CGameEntity_Character>();
        m_pNpc->SetEntityType(1000);
        m_pPool->AddEntity(m_pNpc.get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, 3000, 1000);
        // The pool must hand back the very character added above; with any other entity under id
        // 3000, the network events would not reach the one the test moves.
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 3000), m_pNpc.get());
        m_pNpc->SetSimulatedHere(true);
        m_pBleeding = new CGameComponent_Bleeding(SNpcParams());
        m_pNpc->AddComponent(m_pBleeding);
        m_pBleeding->Reset();
    }
    void TearDown() override
    {
        // The character is a member and would otherwise outlive the base class's teardown, so it
        // is destroyed first.
        m_pNpc.reset();
        EntityLayerTest::TearDown();
    }
    void MoveTo(float x)
    {
        const float a[3] = {x, 0.0f, 0.0f};
        m_pNpc->SetPosition(a, true);
    }
    std::unique_ptr<CGameEntity_Character> m_pNpc;
    CGameComponent_Bleeding* m_pBleeding = nullptr;
};

TEST_F(BleedingTest, AHurtNpcRunningAThousandUnitsDropsOneOrTwoDecalsBesideItsPath)
{
    MoveTo(0.0f);
    HitInfo harmless;
    harmless.m_fDamage = 0.0f;
    m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &harmless, int32_t(sizeof(harmless)));
    EXPECT_FALSE(m_pBleeding->IsBleeding()) << "a hit without damage does not start it";
    HitInfo hurt;
    hurt.m_fDamage = 5.0f;
    m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &hurt, int32_t(sizeof(hurt)));
    ASSERT_TRUE(m_pBleeding->IsBleeding());

    // Starting from an empty pool lets decal i be paired with dropped[i] further down.
    CFX_Decal::Clear();
    std::vector<float> dropped; // where the NPC stood at each drop
    for (int x = 10; x <= 1000; x += 10)
    {
        MoveTo(float(x));
        // The count is taken before the update and compared after the step, so a new decal is
        // credited to the position the NPC holds in this round.
        const int32_t nBefore = CFX_Decal::GetCount();
        m_pBleeding->GetGameplay()->Update();
        Step(); // event 7 comes back to the owner's presentation
        if (CFX_Decal::GetCount() > nBefore)
            dropped.push_back(float(x));
    }
    ASSERT_GE(dropped.size(), 1u);
    ASSERT_LE(dropped.size(), 2u);
    EXPECT_GE(dropped[0], 300.0f);
    // The NPC advances 10 units a round, so a drop may show up to 10 units after its distance is
    // reached; the bound leaves room for that.
    EXPECT_LE(dropped[0], 610.0f);
    for (int32_t i = 0; i < CFX_Decal::GetCount(); ++i)
    {
        const SFxDecal* pDecal = CFX_Decal::GetDecal(i);
        // The NPC runs along x with z at 0, so the decal's own z is the sideways offset. A decal
        // at x 520, z 15 for a drop at 500 gives sqrt(400 + 225) = 25, inside the range.
        const float dx = pDecal->m_vPos[0] - dropped[size_t(i)], dz = pDecal->m_vPos[2];
        const float fReach = std::sqrt(dx * dx + dz * dz);
        EXPECT_GE(fReach, 19.9f);
        EXPECT_LE(fReach, 40.1f);
    }
    CFX_Decal::Clear();
}

TEST(BloodDrop, TheRecordLiesBesideTheCharacterAndTravelsIn51Bytes)
{
    const float p[3] = {100.0f, 5.0f, -40.0f};
    // The point varies from call to call, so the ranges are checked on fifty records instead of
    // one.
    for (int i = 0; i < 50; ++i)
    {
        const SBloodDropEvent drop = CGameComponent_Bleeding::MakeDrop(p);
        const float dx = drop.aPoint[0] - p[0], dz = drop.aPoint[2] - p[2];
        const float fReach = std::sqrt(dx * dx + dz * dz);
        EXPECT_GE(fReach, 19.99f);
        EXPECT_LE(fReach, 40.01f);
        EXPECT_GE(drop.nTexture, 0x1000E);
        EXPECT_LE(drop.nTexture, 0x10011);
        EXPECT_LT(drop.aDirection[1], -0.9f);
        const NetworkRecord::COutgoing out(drop);
        ASSERT_EQ(out.Bytes().size(), 51u);
        SBloodDropEvent back;
        // Reads the record back at exactly the length written. The comparisons below are exact, so
        // the texture and the point's z must survive the trip without rounding.
        ASSERT_TRUE(NetworkRecord::ReadExact(out.Bytes().data(), 51, back, "test"));
        EXPECT_EQ(back.nTexture, drop.nTexture);
        EXPECT_EQ(back.aPoint[2], drop.aPoint[2]);
    }
}
