// Picking a lock: while the use input is held the lock gives way after the base time, scaled by the lock's
// factor and the player's PicklockSpeed, and the container hears event 263 with the picker's id and the
// unused second field as 0; releasing the input ends the picking with nothing sent, and the third release
// asks for the lock-picking tutorial.
#include "game/player/character/Personnage.h"

#include "game/entities/EntityFixture.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/entity/InteractionMessages.h"
#include "../PlayerPadKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
constexpr int kPicklockKeyUse = 0x12; // E
constexpr int32_t kPicklockChestId = 10400;
constexpr int32_t kPicklockContainerType = 2001;

// A locked container's presentation: pickable (136), one interaction point (143) and its lock factor (142).
class CLockAnswers : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == 136 && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = 1;
        else if (nId == 143 && nLength >= int32_t(sizeof(SInteractionPoints)))
            *static_cast<SInteractionPoints*>(pPayload) = SInteractionPoints{afPoint, 1};
        else if (nId == 142 && nLength >= 4)
            std::memcpy(pPayload, &fFactor, 4);
    }
    float afPoint[4] = {0.0f, 50.0f, 60.0f, 0.0f};
    float fFactor = 1.0f;
};

class PersoPicklock : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        SetGameFrameTime(0.25f); // exact in binary
        CHudProgressGauge::ResetPool();
        JoinSession(0);
        CTestEntity* pChest = Active(kPicklockChestId, 0, kPicklockContainerType);
        m_pChestEvents = new CTestGameplayHalf(0);
        m_pLock = new CLockAnswers;
        pChest->AddComponent(new CGameComponent(43, m_pChestEvents, m_pLock));
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->SetOwner(0);
        m_pPlayer->SetPadIndex(0);
        m_pTutorials = new CTestComponent(43, 0);
        m_pPlayer->AddComponent(m_pTutorials);
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        CHudProgressGauge::ResetPool();
        EntityLayerTest::TearDown();
    }
    void Frame()
    {
        m_keys.Hold();
        CCharacterMessage::SwapFrameLists();
        m_pPlayer->Update(true);
    }
    // The use input held from a fresh press, and the picking started on the chest's first point, as the
    // use action starts it.
    void Start()
    {
        m_keys.Down(kPicklockKeyUse);
        m_pPlayer->SetPicklockPoint(0);
        m_pPlayer->StartPicklock(kPicklockChestId);
        ASSERT_EQ(m_pPlayer->GetActionState(), e_PersoState_Picklock);
    }
    void Release()
    {
        m_keys.Up(kPicklockKeyUse);
        Frame();
        for (int i = 0; i < 8; ++i)
            m_keys.Hold(); // the button's re-press inhibit runs out
    }
    int32_t TutorialRequests() const
    {
        const auto& messages = m_pTutorials->Gameplay()->log.messages;
        return int32_t(std::count(messages.begin(), messages.end(), 145));
    }
    // Frames until the chest hears something or the player is free again, at most n.
    int32_t FramesUntilHeard(int32_t n)
    {
        for (int32_t i = 1; i <= n; ++i)
        {
            Frame();
            if (!m_pChestEvents->log.events.empty() || m_pPlayer->GetActionState() != e_PersoState_Picklock)
                return i;
        }
        return -1;
    }

    playertest::CPadKeys m_keys{{34, kPicklockKeyUse}};
    std::unique_ptr<CPersonnage> m_pPlayer;
    CTestGameplayHalf* m_pChestEvents = nullptr;
    CLockAnswers* m_pLock = nullptr;
    CTestComponent* m_pTutorials = nullptr;
};

TEST_F(PersoPicklock, TheLockGivesWayAfterItsTimeAndTheUnusedFieldTravelsAsZero)
{
    // Factor 1 and PicklockSpeed 1: 2.5 s of holding after the start (one frame without animations);
    // factor 2 doubles it.
    const struct
    {
        float fFactor;
        int32_t nFrames;
    } cases[] = {{1.0f, 1 + 10}, {2.0f, 1 + 20}};
    for (const auto& c : cases)
    {
        m_pChestEvents->log = SHalfLog{};
        m_pLock->fFactor = c.fFactor;
        Start();
        EXPECT_EQ(FramesUntilHeard(40), c.nFrames) << "factor " << c.fFactor;
        ASSERT_EQ(m_pChestEvents->log.events, std::vector<uint16_t>{263});
        const std::vector<uint8_t>& payload = m_pChestEvents->log.eventPayloads[0];
        ASSERT_EQ(payload.size(), 10u) << "two 4-byte fields and two flags";
        int32_t nPicker = 0, nSecond = -1;
        std::memcpy(&nPicker, payload.data(), 4);
        std::memcpy(&nSecond, payload.data() + 4, 4);
        EXPECT_EQ(nPicker, m_pPlayer->GetNetworkId());
        EXPECT_EQ(nSecond, 0) << "the unused field travels as 0";
        EXPECT_NE(m_pPlayer->GetActionState(), e_PersoState_Picklock);
        Release();
    }
    EXPECT_EQ(TutorialRequests(), 0) << "a lock that gave way asks for no tutorial";
}

TEST_F(PersoPicklock, ReleasingEndsThePickingAndTheThirdReleaseAsksForTheTutorial)
{
    for (int32_t nRelease = 1; nRelease <= 3; ++nRelease)
    {
        Start();
        Frame();
        Frame();
        Release();
        EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free) << "release " << nRelease;
        EXPECT_EQ(TutorialRequests(), nRelease == 3 ? 1 : 0) << "release " << nRelease;
    }
    EXPECT_TRUE(m_pChestEvents->log.events.empty()) << "no lock gave way";
}
} // namespace
