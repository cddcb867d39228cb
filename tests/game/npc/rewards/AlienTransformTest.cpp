// The alien transformation: the deck's roll (a 25 % ammunition transforms exactly 25 times in the 100
// draws after a reshuffle), a transforming hit that does no damage and still pays the kill, the small
// blast of an immune NPC, and the body's shrinking and growing.
#include "game/npc/rewards/AlienTransform.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/pools/FxParticles.h"
#include "game/entities/hits/HitInfo.h"
#include "game/npc/brain/NpcBrain.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/rewards/NpcXP.h"
#include "tests/game/entities/EntityFixture.h"
#include "tests/support/LogCapture.h"
#include "net/object/NetworkObject.h"
#include "net/object/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The blast particle's state as the effect keeps it: four timers, its light and the point.
struct SBlastView
{
    float m_afTimers[4];
    void* m_pLight;
    uint32_t m_nLightGeneration;
    float m_vPos[3];
};

TEST(AlienTransformDeck, ExactlyAQuarterOfTheHundredDrawsAfterAReshuffleFallAtOrUnder25)
{
    AlienTransformDeck::Reshuffle();
    std::vector<int32_t> cards;
    for (int i = 0; i < 100; ++i)
        cards.push_back(AlienTransformDeck::Draw());
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](int32_t c) { return 25.0f >= float(c); }), 25);
    std::sort(cards.begin(), cards.end());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(cards[size_t(i)], i + 1) << "each number once";
    const int32_t nNext = AlienTransformDeck::Draw(); // a new shuffle begins
    EXPECT_GE(nNext, 1);
    EXPECT_LE(nNext, 100);
}

TEST(AlienTransformScale, TheBodyShrinksInHalfASecondAndTheAnimalGrowsBack)
{
    using C = CNpcComponent_AlienTransform;
    EXPECT_FLOAT_EQ(C::BodyScale(C::e_TransformTransforming, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(C::BodyScale(C::e_TransformTransforming, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(C::BodyScale(C::e_TransformDissolving, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(C::BodyScale(C::e_TransformAppearing, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(C::BodyScale(C::e_TransformAppearing, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(C::BodyScale(C::e_TransformAppearing, 2.0f), 1.0f);
}

namespace
{
class AlienTransformTest : public EntityLayerTest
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
        m_pDispatcher->RegisterOwner(0, 3300, 1000);
        ASSERT_EQ(m_pPool->GetOrCreateForNetworkId(1000, 3300), m_pNpc.get());
        m_pNpc->SetSimulatedHere(true);
        SNpcParams xp;
        xp.SetInt("value", 30);
        m_pNpc->AddComponent(new CGameComponent_Npc_XP(xp));
        m_pTransform = dynamic_cast<CNpcComponent_AlienTransform*>(
            m_pNpc->GetComponent(m_pNpc->FindComponentIndex(e_ComponentKind_HitReaction)));
        ASSERT_NE(m_pTransform, nullptr) << "every character carries one";
        m_pKiller = Active(3301, 0, 0);
        m_pKillerLog = new CTestComponent(43, 0, true, false);
        m_pKiller->AddComponent(m_pKillerLog);
    }
    void TearDown() override
    {
        m_pNpc.reset();
        EntityLayerTest::TearDown();
    }
    HitInfo AlienHit()
    {
        HitInfo hit;
        hit.m_nHitKind = CNpcComponent_AlienTransform::kHitKindAlienTransform;
        hit.m_nAttackerId = 3301;
        hit.m_fDamage = 20.0f;
        hit.m_nAmmoItemId = -1; // without a record the ammunition always transforms
        return hit;
    }
    int32_t ExperiencePaid() const
    {
        int32_t n = 0;
        for (uint16_t e : m_pKillerLog->Gameplay()->log.events)
            n += e == 309 ? 1 : 0;
        return n;
    }
    std::unique_ptr<CGameEntity_Character> m_pNpc;
    CNpcComponent_AlienTransform* m_pTransform = nullptr;
    CTestEntity* m_pKiller = nullptr;
    CTestComponent* m_pKillerLog = nullptr;
};
} // namespace

TEST_F(AlienTransformTest, ATransformingHitDoesNoDamageAndStillPaysTheKill)
{
    HitInfo hit = AlienHit();
    m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(hit.m_fDamage, 0.0f);
    m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(m_pTransform->GetBlock().nState, CNpcComponent_AlienTransform::e_TransformTransforming);
    EXPECT_EQ(m_pTransform->GetBlock().nCounter, 1);
    EXPECT_EQ(m_pNpc->GetBrain()->GetActiveBehaviour(), m_pNpc->FindComponent(m_pTransform));
    Step(30);
    EXPECT_EQ(ExperiencePaid(), 1) << "the transformed NPC pays its kill";
    EXPECT_FLOAT_EQ(m_pTransform->GetLastBlast(), 1.0f);
}

TEST_F(AlienTransformTest, AnImmuneNpcOnlyShowsTheSmallBlast)
{
    m_pNpc->SendGameplayMessage(CNpcComponent_AlienTransform::kMessageImmune, nullptr, 0);
    HitInfo hit = AlienHit();
    m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    EXPECT_EQ(hit.m_fDamage, 20.0f) << "no roll: the hit hurts";
    m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    Step(30);
    EXPECT_EQ(m_pTransform->GetBlock().nState, CNpcComponent_AlienTransform::e_TransformNone);
    EXPECT_FLOAT_EQ(m_pTransform->GetLastBlast(), CNpcComponent_AlienTransform::kSmallBlast);
    EXPECT_EQ(ExperiencePaid(), 0);
}

// Half a second after a transforming hit the NPC asks its owner for the animal (event 114); with no NPC
// description of the animal drawn, nothing spawns and the NPC is recycled all the same.
TEST_F(AlienTransformTest, WithoutTheAnimalsDescriptionTheNpcIsStillRecycled)
{
    SetGameFrameTime(0.1f);
    HitInfo hit = AlienHit();
    m_pNpc->SendGameplayMessage(e_MsgLifeBeforeDamage, &hit, int32_t(sizeof(hit)));
    m_pNpc->SendGameplayMessage(e_MsgLifeDamaged, &hit, int32_t(sizeof(hit)));
    Step(3);
    ASSERT_TRUE(m_pNpc->IsActive()) << "still shrinking 0.3 s in";
    EXPECT_EQ(m_pTransform->GetBlock().nState, CNpcComponent_AlienTransform::e_TransformTransforming);
    for (int i = 0; i < 40 && m_pNpc->IsActive(); ++i)
        Step();
    EXPECT_FALSE(m_pNpc->IsActive()) << "recycled without an animal";
}

// An animal drawn without an NPC description is logged once per name however often it is drawn, and no
// entity is taken for it.
TEST_F(AlienTransformTest, AnAnimalWithoutADescriptionIsLoggedOnceAndNothingIsMade)
{
    uint32_t& nLogged = CNpcComponent_AlienTransform::MissingAnimalsLogged();
    const uint32_t nSaved = nLogged;
    nLogged = 0;
    const int32_t nInactive = m_pPool->GetInactiveCount(), nAwaiting = m_pPool->GetAwaitingCount();
    constexpr int kDraws = 40;
    const std::string sLog = testsupport::CaptureLog([&] {
        for (int i = 0; i < kDraws; ++i)
            m_pNpc->ProcessNetworkEvent(CNpcComponent_AlienTransform::kEventSpawnAnimal, nullptr, 0);
    });
    nLogged = nSaved;
    EXPECT_GE(m_pPool->GetInactiveCount(), nInactive) << "no animal taken from the pool";
    EXPECT_EQ(m_pPool->GetAwaitingCount(), nAwaiting);
    int nLines = 0;
    for (const char* pName : CNpcComponent_AlienTransform::kAnimalNames)
    {
        const std::string sLine = std::string("no NPC description ") + pName + ",";
        int n = 0;
        for (size_t at = sLog.find(sLine); at != std::string::npos; at = sLog.find(sLine, at + 1))
            ++n;
        EXPECT_LE(n, 1) << pName;
        nLines += n;
    }
    EXPECT_GE(nLines, 1) << sLog;
    EXPECT_LT(nLines, kDraws) << "each name once, not once per draw";
}

// Event 113 shows the blast where it says on every peer: its particle joins the effect pool. A payload of
// another length, a non-finite point, a strength out of range or a sender that does not simulate the NPC
// shows nothing and is logged.
TEST_F(AlienTransformTest, TheBlastEventShowsTheBlastAndMalformedOnesAreDropped)
{
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    const auto blasts = [pPool] {
        int32_t n = 0;
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += pPool->GetParticle(i)->m_pfnUpdate == &UpdateBlast ? 1 : 0;
        return n;
    };
    const auto payload = [](float fStrength, float x) {
        std::vector<uint8_t> p(16);
        const float a[4] = {fStrength, x, 50.0f, 0.0f};
        std::memcpy(p.data(), a, sizeof(a));
        return p;
    };
    const auto deliver = [this](const std::vector<uint8_t>& p) {
        m_pNpc->ProcessNetworkEvent(CNpcComponent_AlienTransform::kEventBlast, p.data(), int32_t(p.size()));
    };
    deliver(payload(0.3f, 100.0f));
    EXPECT_EQ(blasts(), 1);
    EXPECT_FLOAT_EQ(FxPayload<SBlastView>(pPool->GetParticle(0))->m_vPos[0], 100.0f) << "where the event says";
    EXPECT_FLOAT_EQ(m_pTransform->GetLastBlast(), 0.3f);

    std::vector<uint8_t> shortOne = payload(0.3f, 0.0f);
    shortOne.pop_back();
    const std::string sLog = testsupport::CaptureLog([&] {
        deliver(shortOne);
        deliver(payload(0.3f, std::nanf("")));
        deliver(payload(50.0f, 0.0f));
        deliver(payload(-1.0f, 0.0f));
    });
    EXPECT_EQ(blasts(), 1) << "none of them shows";
    EXPECT_FLOAT_EQ(m_pTransform->GetLastBlast(), 0.3f);
    EXPECT_NE(sLog.find("event 113 of 15 bytes"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("strength 50"), std::string::npos) << sLog;

    constexpr uint8_t kOtherPeer = 2;
    Network::CScriptedPeer peer(kOtherPeer);
    const std::vector<uint8_t> p = payload(1.0f, 0.0f);
    Network::CNetworkStream stream(256);
    Network::WritePackedInt(stream, m_pNpc->GetNetworkId());
    const uint16_t nEvent = CNpcComponent_AlienTransform::kEventBlast;
    stream.Write(&nEvent, 2);
    Network::WritePackedInt(stream, int32_t(p.size()));
    const float fNoStamp = -1.0f;
    stream.Write(&fNoStamp, 4);
    stream.Write(p.data(), uint32_t(p.size()));
    const std::string sForged = testsupport::CaptureLog([&] {
        ASSERT_TRUE(peer.Send("ReliableEvent", stream.GetBytes()));
        Step(2);
    });
    EXPECT_EQ(blasts(), 1) << "another peer does not speak for this NPC";
    EXPECT_NE(sForged.find("from peer 2"), std::string::npos) << sForged;
    pPool->Clear();
    CFxParticles::SetCurrent(pKept);
}

namespace
{
// The NPC's shown body: an instance the test holds.
class CAlienBodyStandIn : public CGameComponent_MeshInterface
{
public:
    explicit CAlienBodyStandIn(CMorvaInstance* p) : CGameComponent_MeshInterface(nullptr), pInstance(p) {}
    CMorvaInstance* GetInstance() const override { return pInstance; }
    CAnimPlayer* GetAnimPlayer() const override { return nullptr; }
    int32_t FindBoneIndex(const char*) const override { return -1; }
    bool GetBoneMatrix(int32_t, float*) const override { return false; }
    float GetRayCollide() const override { return 0.0f; }
    float GetHeightCollide() const override { return 0.0f; }
    bool HasRagdoll() const override { return false; }
    CMorvaInstance* pInstance;
};
} // namespace

// The shown body of a dissolving NPC goes dark and shrinks from its own scale (twice the mesh's here),
// jittering, to nothing in half a second and stays gone; when the transformation ends the body has its own
// scale and colour back. (The presentation half on its own, fed the replicated state.)
TEST_F(AlienTransformTest, TheShownBodyShrinksDarkToNothingAndComesBackAfter)
{
    CMorvaInstance body;
    body.m_aScale[0] = body.m_aScale[1] = body.m_aScale[2] = 2.0f;
    m_pNpc->AddComponent(new CAlienBodyStandIn(&body));
    SetGameFrameTime(0.02f);
    CGC_DrawInterface* pDraw = m_pTransform->GetDraw();
    auto* pBlock = static_cast<CNpcComponent_AlienTransform::SBlock*>(pDraw->GetNetworkData());
    pBlock->nState = CNpcComponent_AlienTransform::e_TransformDissolving;
    pBlock->nCounter = 1;
    for (int i = 0; i < 40; ++i) // 0.8 s
    {
        pDraw->Update();
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_LE(body.m_aScale[k], 2.0f * 2.0f) << "frame " << i; // at most the shrink factor + 1
            EXPECT_EQ(body.m_vTint[k], 0.0f) << "frame " << i;
        }
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(body.m_aScale[k], 0.0f) << "dissolved, axis " << k;
    pDraw->Leave();
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ(body.m_aScale[k], 2.0f) << k;
        EXPECT_FLOAT_EQ(body.m_vTint[k], 1.0f) << k;
    }
}
