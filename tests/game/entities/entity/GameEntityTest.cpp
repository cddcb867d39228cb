// Entities and their two-half components: attachment, frame order by kind, broadcasts and events.
#include "../EntityFixture.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
TEST_F(EntityLayerTest, ANewEntityHoldsOnlyTheSoundComponent)
{
    CTestEntity entity;
    ASSERT_EQ(entity.GetComponentCount(), 1);
    EXPECT_EQ(entity.GetComponent(0)->GetKind(), e_ComponentKind_Generic);
    EXPECT_EQ(entity.GetComponent(0)->GetGameplay(), nullptr);
    EXPECT_NE(entity.GetComponent(0)->GetDraw(), nullptr);
    EXPECT_EQ(entity.GetNetworkId(), -1);
    EXPECT_EQ(entity.GetComponent(1), nullptr);
    EXPECT_EQ(entity.GetComponent(-1), nullptr);
    EXPECT_EQ(CGameEntity::GetRegistered(entity.GetRegistryIndex()), &entity);
}

// Entities made and destroyed (or taken out of the registry by their owner, as characters are) all through
// a long level give their entries back: far more than the registry's 7000 come and go, and an entity made
// afterwards, even with the registry nearly full of living entities, is still registered and found.
TEST_F(EntityLayerTest, DestroyedEntitiesGiveTheirRegistryEntriesBack)
{
    const struct
    {
        const char* sWay;
        bool bLeaveFirst;
    } ways[] = {{"destroyed", false}, {"left the registry, then destroyed", true}};
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.sWay);
        const int32_t nBefore = CGameEntity::GetRegistryCount();
        // Living entities that fill the registry but for 10 entries.
        std::vector<std::unique_ptr<CTestEntity>> living;
        do
            living.push_back(std::make_unique<CTestEntity>());
        while (living.back()->GetRegistryIndex() >= 0 && living.size() <= size_t(CGameEntity::kRegistrySize));
        ASSERT_EQ(living.back()->GetRegistryIndex(), -1);
        living.resize(living.size() - 11);
        for (int32_t i = 0; i < 2 * CGameEntity::kRegistrySize; ++i)
        {
            auto pPassing = std::make_unique<CTestEntity>();
            ASSERT_GE(pPassing->GetRegistryIndex(), 0) << "entity " << i << " made and destroyed";
            if (way.bLeaveFirst)
            {
                pPassing->LeaveRegistry();
                EXPECT_EQ(pPassing->GetRegistryIndex(), -1);
            }
        }
        // One in the middle goes: the next entity takes its entry.
        const int16_t nFreed = living[living.size() / 2]->GetRegistryIndex();
        living[living.size() / 2].reset();
        EXPECT_EQ(CGameEntity::GetRegistered(nFreed), nullptr);
        auto pLate = std::make_unique<CTestEntity>();
        EXPECT_EQ(pLate->GetRegistryIndex(), nFreed);
        EXPECT_EQ(CGameEntity::GetRegistered(pLate->GetRegistryIndex()), pLate.get());
        // The full registry still refuses the 7001st living entity.
        std::vector<std::unique_ptr<CTestEntity>> rest;
        do
            rest.push_back(std::make_unique<CTestEntity>());
        while (rest.back()->GetRegistryIndex() >= 0 && rest.size() <= size_t(CGameEntity::kRegistrySize));
        EXPECT_EQ(rest.size(), 11u) << "the ten free entries, then a refusal";
        EXPECT_EQ(rest.back()->GetRegistryIndex(), -1);
        EXPECT_EQ(CGameEntity::GetRegistryCount(), CGameEntity::kRegistrySize);
        rest.clear();
        living.clear();
        pLate.reset();
        EXPECT_EQ(CGameEntity::GetRegistryCount(), nBefore) << "every entry given back";
    }
}

TEST_F(EntityLayerTest, AttachRulesRefuseMismatchedBlocksAndThe129thComponent)
{
    CTestEntity entity;
    std::unique_ptr<CGameComponent> pMismatched(
        new CGameComponent(21, new CTestGameplayHalf(4), nullptr)); // gameplay 4 bytes, no presentation
    EXPECT_EQ(entity.AddComponent(pMismatched.get()), -1);
    EXPECT_EQ(entity.GetComponentCount(), 1);
    EXPECT_EQ(entity.FindComponent(pMismatched.get()), -1);

    for (int32_t i = 1; i < CGameEntity::kMaxComponents; ++i)
        ASSERT_EQ(entity.AddComponent(new CTestComponent(43, 2)), i);
    std::unique_ptr<CGameComponent> p129th(new CTestComponent(43, 2));
    EXPECT_EQ(entity.AddComponent(p129th.get()), -1);
    EXPECT_EQ(entity.GetComponentCount(), CGameEntity::kMaxComponents);
    EXPECT_EQ(p129th->GetEntity(), nullptr);
}

TEST_F(EntityLayerTest, ABroadcastStopsAtTheHandlerThatClearsTheFlag)
{
    CTestEntity entity;
    auto* pFirst = new CTestComponent(21, 0);
    auto* pStopper = new CTestComponent(22, 0);
    auto* pLast = new CTestComponent(23, 0);
    entity.AddComponent(pFirst);
    entity.AddComponent(pStopper);
    entity.AddComponent(pLast);
    pStopper->Gameplay()->nStopAt = 77;
    entity.SendGameplayMessage(77, nullptr, 0);
    EXPECT_EQ(pFirst->Gameplay()->log.messages, std::vector<int32_t>{77});
    EXPECT_EQ(pStopper->Gameplay()->log.messages, std::vector<int32_t>{77});
    EXPECT_TRUE(pLast->Gameplay()->log.messages.empty());
    EXPECT_TRUE(pFirst->Draw()->log.messages.empty()) << "a gameplay message reaches no presentation half";
    entity.SendDrawMessage(78, nullptr, 0);
    EXPECT_EQ(pLast->Draw()->log.messages, std::vector<int32_t>{78});
}

TEST_F(EntityLayerTest, KindsDecideWhatIsUpdatedAndEntered)
{
    const struct
    {
        int32_t nKind;
        bool bUpdated;
        bool bEntered;
    } cases[] = {{1, false, false}, {13, false, false}, {14, false, false}, {15, true, false}, {16, true, true},
                 {45, true, true},  {46, true, false},  {47, false, false}};
    CTestEntity entity;
    std::vector<CTestComponent*> components;
    for (const auto& c : cases)
    {
        components.push_back(new CTestComponent(c.nKind, 0));
        entity.AddComponent(components.back());
    }
    entity.Reset();
    entity.Update();
    for (size_t i = 0; i < components.size(); ++i)
    {
        SCOPED_TRACE(cases[i].nKind);
        EXPECT_EQ(components[i]->Gameplay()->log.nUpdates, cases[i].bUpdated ? 1 : 0);
        EXPECT_EQ(components[i]->Draw()->log.nUpdates, cases[i].bUpdated ? 1 : 0);
        EXPECT_EQ(components[i]->Gameplay()->log.nEnters, cases[i].bEntered ? 1 : 0);
        EXPECT_EQ(components[i]->Draw()->log.nEnters, cases[i].bEntered ? 1 : 0);
        EXPECT_EQ(components[i]->Gameplay()->log.nResets, 1);
    }
    EXPECT_EQ(components[0]->Gameplay()->log.messages, std::vector<int32_t>{e_ComponentMessage_GameplayUpdated});
    EXPECT_EQ(components[0]->Draw()->log.messages, std::vector<int32_t>{e_ComponentMessage_DrawUpdated});

    // A peer that only presents the entity updates the presentation halves alone.
    entity.SetSimulatedHere(false);
    entity.Update();
    EXPECT_EQ(components[4]->Gameplay()->log.nUpdates, 1);
    EXPECT_EQ(components[4]->Draw()->log.nUpdates, 2);
    EXPECT_EQ(components[0]->Gameplay()->log.messages.size(), 1u);
    EXPECT_EQ(components[0]->Draw()->log.messages.size(), 2u);
}

TEST_F(EntityLayerTest, TheActivationEventGoesOnceTheEntityHasAnId)
{
    CTestEntity* pEntity = Active(10000, GetLocalPeerId());
    auto* pComponent = new CTestComponent(43, 0);
    pEntity->AddComponent(pComponent);
    pEntity->Reset();
    pEntity->SetNetworkId(-1);
    pEntity->Update();
    EXPECT_TRUE(pComponent->Gameplay()->log.events.empty());
    EXPECT_TRUE(pEntity->IsFirstFrame()) << "no id yet: the flag waits";
    pEntity->SetNetworkId(10000);
    pEntity->Update();
    pEntity->Update();
    EXPECT_EQ(pComponent->Gameplay()->log.events, std::vector<uint16_t>{e_EntityEvent_Activation});
    EXPECT_EQ(pComponent->Draw()->log.events, std::vector<uint16_t>{e_EntityEvent_Activation});

    pEntity->Deactivate();
    EXPECT_EQ(pEntity->GetNetworkId(), -1);
    EXPECT_FALSE(pEntity->IsActive());
}

TEST_F(EntityLayerTest, CopyDrawStateToGameplayTakesThePresentedBlocks)
{
    CTestEntity entity;
    auto* pComponent = new CTestComponent(21, 3);
    entity.AddComponent(pComponent);
    pComponent->Draw()->m_Block = {1, 2, 3};
    entity.CopyDrawStateToGameplay();
    EXPECT_EQ(pComponent->Gameplay()->m_Block, (std::vector<uint8_t>{1, 2, 3}));
}
} // namespace

namespace
{
// Every entity's sound component: event 3 plays the sound at the entity's position through the installed
// services; a record of the wrong length or a volume that is not a number plays nothing. The engine
// instance's feedback record (187) becomes the entity's own messages, field by field, and shakes the camera.
struct SSoundsHeard
{
    static inline std::vector<std::vector<float>> sounds; // id, x, y, z, volume, min distance, attenuation
    static inline int32_t nShakes = 0;
    static void Play(int32_t nId, const float* p, float fVolume, float fMin, float fAttenuation)
    {
        sounds.push_back({float(nId), p[0], p[1], p[2], fVolume, fMin, fAttenuation});
    }
    static void Shake(int32_t, float, float) { ++nShakes; }
};

TEST(EntitySounds, EventThreePlaysAtTheEntityAndTheFeedbackRecordBecomesMessages)
{
    const SEntitySoundServices services{&SSoundsHeard::Play, &SSoundsHeard::Shake};
    CGameComponent_Sounds::SetServices(&services);
    SSoundsHeard::sounds.clear();
    SSoundsHeard::nShakes = 0;
    CTestEntity entity(2014);
    entity.position = SEntityPosition{10.0f, 20.0f, 30.0f};
    auto* pRecorder = new CTestComponent(43, 0);
    entity.AddComponent(pRecorder);

    const auto Event = [&](float fVolume, int32_t nSound, int32_t nLength) {
        uint8_t a[8];
        std::memcpy(a, &fVolume, 4);
        std::memcpy(a + 4, &nSound, 4);
        entity.ProcessNetworkEvent(CGameComponent_Sounds::kEventSound, a, nLength);
    };
    Event(0.5f, 77, 8);
    Event(0.5f, 77, 7);
    Event(std::nanf(""), 77, 8);
    ASSERT_EQ(SSoundsHeard::sounds.size(), 1u);
    EXPECT_EQ(SSoundsHeard::sounds[0], (std::vector<float>{77, 10, 20, 30, 0.5f, 600, 1.5f}));

    uint8_t aFeedback[48] = {};
    aFeedback[24] = 1; // the ragdoll
    aFeedback[32] = 1; // the shake
    aFeedback[8] = 1;  // a body part (52)
    entity.SendDrawMessage(CGameComponent_Sounds::kMessageFeedback, aFeedback, 48);
    const std::vector<int32_t>& seen = pRecorder->Draw()->log.messages;
    const std::vector<int32_t> expected = {112, 52, 187}; // the sound component comes first
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(SSoundsHeard::nShakes, 1);
    CGameComponent_Sounds::SetServices(nullptr);
    Event(0.5f, 77, 8);
    EXPECT_EQ(SSoundsHeard::sounds.size(), 1u) << "no services, no sound";
}
} // namespace
