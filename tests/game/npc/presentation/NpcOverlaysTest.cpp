// The NPC's overlays: an "Appear" NPC whose conditions fail answers the far position (and its health bar is
// then not drawn); names are cut to 63 characters and travel as 64 bytes (other lengths dropped); the
// health bar's frame and bar follow the life; the damage overlay keeps the last six hits of attackers
// simulated here, each fading out in its third second.
#include "game/npc/presentation/NpcOverlays.h"

#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/npc/behaviours/NpcIdle.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/character/NpcComponents.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "support/LogCapture.h"
#include "tests/game/entities/EntityFixture.h"
#include "game/entities/entity/NetworkPosComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class NpcOverlaysTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
    }
    // An active entity owned here with the component.
    CTestEntity* With(int32_t nId, CGameComponent* pComponent, uint8_t nOwner = 0)
    {
        CTestEntity* pEntity = Active(nId, nOwner);
        pEntity->AddComponent(pComponent);
        return pEntity;
    }
};

TEST_F(NpcOverlaysTest, AnNpcWhoseConditionsFailStandsFarAwayAndShowsNoHealthBar)
{
    SNpcParams params;
    params.conditions.resize(1); // a condition of no kind never holds
    auto* pAppear = new CNpcComponent_Appear(params);
    CTestEntity* pEntity = With(700, pAppear);
    float p[3] = {1.0f, 2.0f, 3.0f};
    pEntity->SendDrawMessage(e_DrawPosDisplayed, p, 12);
    EXPECT_TRUE(IsNpcFarPosition(p));

    auto* pShown = new CNpcComponent_Appear(SNpcParams{});
    CTestEntity* pOther = With(701, pShown);
    float q[3] = {1.0f, 2.0f, 3.0f};
    pOther->SendDrawMessage(e_DrawPosDisplayed, q, 12);
    EXPECT_FLOAT_EQ(q[0], 1.0f);

    // The health bar of the hidden NPC draws nothing.
    auto* pBar = new CGameComponent_HealthBar(SNpcParams{});
    pEntity->AddComponent(new CGameComponent_Life(100.0f, false));
    pEntity->AddComponent(pBar);
    pEntity->position = {kNpcFarPosition[0], kNpcFarPosition[1], kNpcFarPosition[2]};
    pEntity->Update();
    EXPECT_EQ(pBar->GetDrawnCount(), 0);
}

TEST(NpcOverlays, TheHealthBarFollowsTheLife)
{
    CGameComponent_HealthBar::SRect r[2];
    EXPECT_FALSE(CGameComponent_HealthBar::Layout(640.0f, 300.0f, 0.0f, 100.0f, r));
    EXPECT_FALSE(CGameComponent_HealthBar::Layout(640.0f, 300.0f, 10.0f, 0.0f, r));
    ASSERT_TRUE(CGameComponent_HealthBar::Layout(640.0f, 300.0f, 25.0f, 100.0f, r));
    EXPECT_FLOAT_EQ(r[0].fLeft, 590.0f);
    EXPECT_FLOAT_EQ(r[0].fRight, 690.0f);
    EXPECT_FLOAT_EQ(r[0].fTop, 293.0f);
    EXPECT_FLOAT_EQ(r[1].fLeft, 593.0f);
    EXPECT_FLOAT_EQ(r[1].fRight, 593.0f + 23.5f);
    EXPECT_FLOAT_EQ((r[1].fTop + r[1].fBottom) * 0.5f, 296.0f);
    EXPECT_EQ(r[1].nColour, 0xD0808000u);
}

TEST_F(NpcOverlaysTest, NamesAreCutTo63CharactersAndTravelAs64Bytes)
{
    auto* pName = new CNpcComponent_Special(SNpcParams{});
    CTestEntity* pEntity = With(702, pName);
    const std::string sLong(70, 'x');
    std::string sMessage = sLong;
    pEntity->SendDrawMessage(CNpcComponent_Special::kMessageName, sMessage.data(), int32_t(sMessage.size() + 1));
    EXPECT_EQ(std::string(pName->GetName()), std::string(63, 'x'));

    char aWire[64] = {};
    std::memset(aWire, 'y', sizeof(aWire)); // 64 characters without a terminator
    pEntity->ProcessNetworkEvent(CNpcComponent_Special::kEventName, aWire, 64);
    EXPECT_EQ(std::string(pName->GetName()), std::string(63, 'y'));
    const std::string log = testsupport::CaptureLog(
        [&] { pEntity->ProcessNetworkEvent(CNpcComponent_Special::kEventName, "Bob", 4); });
    EXPECT_NE(log.find("event 282 of 4 bytes"), std::string::npos);
    EXPECT_EQ(std::string(pName->GetName()), std::string(63, 'y'));
}

TEST_F(NpcOverlaysTest, TheDamageOverlayKeepsTheLastSixHitsOfLocalAttackers)
{
    auto* pInfos = new CGameComponent_DrawInfos(220.0f);
    CTestEntity* pEntity = With(703, pInfos);
    Active(704, 0);     // an attacker simulated here
    Active(705, 2);     // one simulated elsewhere
    auto Damage = [&](int32_t nAttacker, float fDamage, uint8_t bCritical, int32_t nBytes = 9) {
        uint8_t a[9];
        a[0] = bCritical;
        std::memcpy(a + 1, &fDamage, 4);
        std::memcpy(a + 5, &nAttacker, 4);
        pEntity->ProcessNetworkEvent(CGameComponent_DrawInfos::kEventDamage, a, nBytes);
    };
    for (int32_t i = 1; i <= 7; ++i)
        Damage(704, float(i * 10), i == 7 ? 1 : 0);
    Damage(705, 999.0f, 0);
    const std::string log = testsupport::CaptureLog([&] { Damage(704, 555.0f, 0, 8); });
    EXPECT_NE(log.find("event 335 of 8 bytes"), std::string::npos);
    EXPECT_STREQ(pInfos->GetNewest(0)->szText, "70");
    EXPECT_EQ(pInfos->GetNewest(0)->bCritical, 1);
    EXPECT_STREQ(pInfos->GetNewest(5)->szText, "20") << "the seventh replaced the oldest";
    EXPECT_EQ(CGameComponent_DrawInfos::FadeAlpha(100.0f, 101.9f), 255);
    EXPECT_EQ(CGameComponent_DrawInfos::FadeAlpha(100.0f, 102.5f), 127);
    EXPECT_EQ(CGameComponent_DrawInfos::FadeAlpha(100.0f, 103.0f), 0);
}
} // namespace

namespace
{
// A body the test poses: its instance, with or without a pose of this frame.
class CGlowBodyStandIn : public CGameComponent_MeshInterface
{
public:
    CGlowBodyStandIn() : CGameComponent_MeshInterface(nullptr) {}
    CMorvaInstance* GetInstance() const override { return pInstance; }
    CAnimPlayer* GetAnimPlayer() const override { return nullptr; }
    int32_t FindBoneIndex(const char*) const override { return -1; }
    bool GetBoneMatrix(int32_t, float*) const override { return false; }
    float GetRayCollide() const override { return 0.0f; }
    float GetHeightCollide() const override { return 0.0f; }
    bool HasRagdoll() const override { return false; }
    CMorvaInstance* pInstance = nullptr;
};

// Answers the life (dead) and the first loot object the body holds.
class CDeadWithLootStandIn : public CGameComponent
{
public:
    class CHalf : public CGC_DrawInterface
    {
    public:
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
        {
            if (nId == e_MsgLifeGet && pPayload && nLength >= 4)
            {
                const float fDead = 0.0f;
                std::memcpy(pPayload, &fDead, 4);
            }
            else if (nId == CNpcComponent_GlowDeadBody::kMessageFirstLoot && pPayload && nLength >= 4)
                std::memcpy(pPayload, &nLoot, 4);
        }
        int32_t nLoot = 3;
    };
    CDeadWithLootStandIn() : CGameComponent(e_ComponentKind_Generic, nullptr, new CHalf) {}
};
} // namespace

// A dead body that still holds loot glows, and only when its body was posed in this frame: a body left
// with the pose of an earlier frame (out of view, not animated) is not drawn again from it.
TEST_F(NpcOverlaysTest, ADeadBodyWithLootGlowsOnlyWithAPoseOfThisFrame)
{
    float aBones[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    CMorvaInstance body;
    body.m_pBoneMatrices = aBones;
    auto* pBody = new CGlowBodyStandIn;
    pBody->pInstance = &body;
    auto* pGlow = new CNpcComponent_GlowDeadBody(SNpcParams{});
    auto npc = std::make_unique<CGameEntity_Character>();
    npc->SetEntityType(1000);
    npc->AddComponent(new CGameComponent_Static(SNpcParams{}));
    npc->AddComponent(pBody);
    npc->AddComponent(new CDeadWithLootStandIn);
    npc->AddComponent(pGlow);
    m_pPool->AddEntity(npc.get());
    m_pPool->SetLoadTimeIds(0);
    m_pDispatcher->RegisterOwner(0, 700, 1000);
    ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 700), npc.get());
    Step(2); // the life read in one frame makes it dead in the next
    ASSERT_TRUE(npc->IsDead());

    struct SCase
    {
        int32_t nBuildFrame; // the render frame of the body's pose
        bool bGlows;
    };
    body.m_nBuildFrame = 0;
    ASSERT_TRUE(HasPoseOfThisFrame(body)) << "no renderer in this test: the render frame is 0";
    for (const SCase& c : {SCase{0, true}, SCase{7, false}, SCase{-1, false}})
    {
        body.m_nBuildFrame = c.nBuildFrame;
        npc->SendDrawMessage(e_ComponentMessage_DrawUpdated, nullptr, 0);
        EXPECT_EQ(pGlow->IsGlowing(), c.bGlows) << c.nBuildFrame;
        if (!c.bGlows)
        {
            EXPECT_EQ(body.m_nBuildFrame, c.nBuildFrame) << "the stale pose is left alone";
        }
    }
    body.m_pBoneMatrices = nullptr;
    npc.reset();
}
