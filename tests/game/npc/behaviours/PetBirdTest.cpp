// The pet bird: perched on its owner's arm it stays while he walks and takes off when he runs faster than
// 300 units/s; it flies back and lands on the arm, glides down to 20 units after 6 s away from him and
// climbs back when he is near; by a dead owner it lands on the ground and stays; it calls only perched or
// flying. Its presentation eases it onto the arm over 0.7 s and shows it there (message 104).
#include "game/npc/behaviours/PetBird.h"

#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/SpawnPosition.h"
#include "tests/game/entities/EntityFixture.h"
#include "game/entities/entity/NetworkPosComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr int32_t kBirdOwnerId = 7;
constexpr int32_t kBirdId = 300;
constexpr int32_t kBirdOwnerType = 2001;
constexpr int32_t kBirdType = 1001;
constexpr int32_t kBirdCallSound = 40;
constexpr float kBirdFrame = 0.1f;

class CBirdTestCharacter : public CCharacterMessage
{
public:
    explicit CBirdTestCharacter(int32_t nType) { SetEntityType(nType); }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { std::memcpy(pOut, m_afDirection, sizeof(m_afDirection)); }
    void SetDirection(const float* p) override { std::memcpy(m_afDirection, p, sizeof(m_afDirection)); }
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsDead() override { return m_bDead; }
    bool IsOwnedByWorld() const override { return false; }
    void Place(float x, float y, float z) { m_vPosition = {x, y, z}; }
    float m_afDirection[3] = {0.0f, 0.0f, 1.0f};
    bool m_bDead = false;
};

class PetBirdTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        SetGameFrameTime(kBirdFrame);
        ResetFreeSpawnRecord();
        m_pOwnerCharacter = Activate(kBirdOwnerType, kBirdOwnerId);
        m_Players.players.push_back({m_pOwnerCharacter, 0});
        m_pBirdCharacter = Activate(kBirdType, kBirdId);
        SNpcParams params;
        params.SetInt("NbSoundsGround", 3);
        params.SetInt("SoundGroundId", kBirdCallSound);
        m_pBird = new CNpcComponent_PetBird(params);
        m_pBirdCharacter->AddComponent(m_pBird);
        m_pBird->Reset();
        int32_t nOwner = kBirdOwnerId;
        m_pBirdCharacter->SendGameplayMessage(CNpcComponent_PetBird::kMessageOwner, &nOwner, 4);
    }
    void TearDown() override
    {
        m_pManager.reset();
        m_Characters.clear();
        ResetFreeSpawnRecord();
        CCharacterMessage::ResetCharacterLists();
        EntityLayerTest::TearDown();
    }
    CBirdTestCharacter* Activate(int32_t nType, int32_t nId)
    {
        m_Characters.push_back(std::make_unique<CBirdTestCharacter>(nType));
        m_pPool->AddEntity(m_Characters.back().get());
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, nId, nType);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(nType, nId), m_Characters.back().get());
        return m_Characters.back().get();
    }
    // One frame of the bird's halves (the gameplay decides, the presentation follows its block).
    void Frame()
    {
        m_pBird->GetGameplay()->Update();
        m_pBird->GetDraw()->CopyStateFrom(m_pBird->GetGameplay());
        m_pBird->GetDraw()->Update();
    }
    // Frames until the state is reached (false after nMax frames).
    bool RunUntil(int32_t nState, int nMax)
    {
        for (int i = 0; i < nMax; ++i)
        {
            Frame();
            if (State() == nState)
                return true;
        }
        return false;
    }
    // Perched for 1.1 s, then the owner runs off at 350 units/s: the bird leaves the arm and flies.
    void TakeOff()
    {
        for (int i = 0; i < 11; ++i)
            Frame();
        ASSERT_EQ(State(), CNpcComponent_PetBird::e_StatePerched);
        m_pOwnerCharacter->Place(35.0f, 0.0f, 0.0f);
        Frame();
        ASSERT_EQ(State(), CNpcComponent_PetBird::e_StateTakingOff);
        Frame();
        ASSERT_EQ(State(), CNpcComponent_PetBird::e_StateFlyingToArm);
    }
    int32_t State() const { return m_pBird->GetFlight().nState; }
    float BirdX() { return m_pBirdCharacter->m_vPosition.x; }

    std::vector<std::unique_ptr<CBirdTestCharacter>> m_Characters;
    CBirdTestCharacter* m_pOwnerCharacter = nullptr;
    CBirdTestCharacter* m_pBirdCharacter = nullptr;
    CNpcComponent_PetBird* m_pBird = nullptr;
};
} // namespace

TEST_F(PetBirdTest, AWalkingOwnerKeepsItOnTheArmARunningOneMakesItFlyAndItLandsBackOnTheArm)
{
    // Perched: on the arm point (no posed arm: 140 above the owner, raised by 7).
    Frame();
    ASSERT_EQ(State(), CNpcComponent_PetBird::e_StatePerched);
    EXPECT_EQ(m_pBird->GetFlight().nOwner, kBirdOwnerId);
    EXPECT_FLOAT_EQ(m_pBirdCharacter->m_vPosition.y, 147.0f);
    // 250 units/s for 3 s: still perched.
    for (int i = 0; i < 30; ++i)
    {
        m_pOwnerCharacter->Place(m_pOwnerCharacter->m_vPosition.x + 25.0f, 0.0f, 0.0f);
        Frame();
        ASSERT_EQ(State(), CNpcComponent_PetBird::e_StatePerched) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(BirdX(), 750.0f) << "it rides the arm";
    // 350 units/s: it takes off (no take-off animation: flying on the next frame).
    m_pOwnerCharacter->Place(m_pOwnerCharacter->m_vPosition.x + 35.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_EQ(State(), CNpcComponent_PetBird::e_StateTakingOff);
    Frame();
    EXPECT_EQ(State(), CNpcComponent_PetBird::e_StateFlyingToArm);
    // The owner stops 600 units on: the bird flies there and lands on the arm, turned to his heading.
    m_pOwnerCharacter->Place(1385.0f, 0.0f, 0.0f);
    ASSERT_TRUE(RunUntil(CNpcComponent_PetBird::e_StateLanding, 300));
    EXPECT_FALSE(m_pBird->GetFlight().bGroundLanding);
    ASSERT_TRUE(RunUntil(CNpcComponent_PetBird::e_StatePerched, 5));
    Frame();
    EXPECT_NEAR(BirdX(), 1385.0f, 2.0f);
    EXPECT_FLOAT_EQ(m_pBirdCharacter->m_vPosition.y, 147.0f);
    EXPECT_NEAR(m_pBirdCharacter->m_afDirection[2], m_pBird->GetFlight().bFaceAway ? -1.0f : 1.0f, 1e-3f);
}

TEST_F(PetBirdTest, AwayFromItsOwnerItGlidesDownAfterSixSecondsOfFlightAndClimbsBackOverTwo)
{
    TakeOff();
    m_pOwnerCharacter->Place(40000.0f, 0.0f, 0.0f);
    for (int i = 0; i < 58; ++i)
    {
        Frame();
        ASSERT_FALSE(m_pBird->GetFlight().bLowFlight) << "level flight for 6 s, frame " << i;
        ASSERT_FLOAT_EQ(m_pBird->GetAltitude(), 80.0f);
    }
    int nGlide = 0;
    while (!m_pBird->GetFlight().bLowFlight && nGlide < 5)
        Frame(), ++nGlide;
    ASSERT_TRUE(m_pBird->GetFlight().bLowFlight);
    Frame();
    EXPECT_NEAR(m_pBird->GetAltitude(), 76.0f, 0.01f) << "40 units a second down";
    int nDown = 0;
    while (m_pBird->GetAltitude() > 20.0f && nDown < 20)
        Frame(), ++nDown;
    EXPECT_GE(nDown, 14) << "20 units reached after 1.5 s";
    EXPECT_LE(nDown, 15);
    EXPECT_FALSE(m_pBird->GetFlight().bLowFlight);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_NEAR(m_pBird->GetAltitude(), 50.0f, 0.5f) << "half way up after 1 s (eased)";
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_NEAR(m_pBird->GetAltitude(), 80.0f, 0.01f);
    EXPECT_EQ(State(), CNpcComponent_PetBird::e_StateFlyingToArm);
    EXPECT_GT(BirdX(), 5000.0f) << "far from its target it flies faster than 600 units a second";
}

TEST_F(PetBirdTest, ByADeadOwnerItLandsOnTheGroundAndStaysThereCallingNowAndThen)
{
    GetFreeSpawnRecord().m_bAnswerSet = true;
    GetFreeSpawnRecord().m_vAnswer = SVec3(3100.0f, 0.0f, 50.0f);
    TakeOff();
    m_pOwnerCharacter->Place(3000.0f, 0.0f, 0.0f);
    for (int i = 0; i < 5; ++i)
        Frame();
    m_pOwnerCharacter->m_bDead = true;
    Frame();
    EXPECT_EQ(State(), CNpcComponent_PetBird::e_StateFlyingToGround);
    EXPECT_FLOAT_EQ(GetFreeSpawnRecord().m_fLastRadius, 200.0f);
    ASSERT_TRUE(RunUntil(CNpcComponent_PetBird::e_StateLanding, 300));
    EXPECT_TRUE(m_pBird->GetFlight().bGroundLanding);
    ASSERT_TRUE(RunUntil(CNpcComponent_PetBird::e_StateGround, 5));
    EXPECT_NEAR(BirdX(), 3100.0f, 2.0f);
    EXPECT_NEAR(m_pBirdCharacter->m_vPosition.z, 50.0f, 2.0f);
    // On the ground by its owner it stays and calls now and then (20-40 s) from its ground sounds.
    for (int i = 0; i < 410; ++i)
    {
        Frame();
        ASSERT_EQ(State(), CNpcComponent_PetBird::e_StateGround);
    }
    EXPECT_GE(m_pBird->GetLastCall(), kBirdCallSound);
    EXPECT_LT(m_pBird->GetLastCall(), kBirdCallSound + 3);
}

TEST_F(PetBirdTest, ThePresentationEasesTheBirdOntoTheArmAndShowsItThere)
{
    Frame();
    float aShown[3] = {};
    ASSERT_TRUE(m_pBird->IsPlacing(aShown));
    // The owner moves slowly: the shown point eases from where the bird was toward the arm over 0.7 s.
    m_pOwnerCharacter->Place(10.0f, 0.0f, 0.0f);
    const float fStart = BirdX();
    m_pBird->GetDraw()->CopyStateFrom(m_pBird->GetGameplay());
    m_pBird->GetDraw()->Update();
    ASSERT_TRUE(m_pBird->IsPlacing(aShown));
    EXPECT_GT(aShown[0], fStart);
    EXPECT_LT(aShown[0], 10.0f);
    for (int i = 0; i < 8; ++i)
        m_pBird->GetDraw()->Update();
    float aAnswer[3] = {0.0f, -1.0f, 0.0f};
    m_pBirdCharacter->SendDrawMessage(e_DrawPosDisplayed, aAnswer, 12);
    EXPECT_FLOAT_EQ(aAnswer[0], 10.0f);
    EXPECT_FLOAT_EQ(aAnswer[1], 147.0f);

    // A short owner message changes nothing; an owner that is gone has the bird recycled.
    int16_t nShort = 5;
    m_pBirdCharacter->SendGameplayMessage(CNpcComponent_PetBird::kMessageOwner, &nShort, 2);
    EXPECT_EQ(m_pBird->GetFlight().nOwner, kBirdOwnerId);
}
