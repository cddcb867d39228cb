// The network transform: the 53-byte state (direction bytes truncated, a speed that does not fit sent as
// 0), the motion worked out from each change or taken from a displacement (a non-finite one ignored), and
// the presentation half: still until a state arrives, smoothed towards the sample 0.02 s back, snapped over
// 200 units; a hand-over pushes the last state on along its motion by the interpolation time.
#include "game/entities/entity/NetworkMatComponent.h"

#include "engine/foundation/core/PerfTime.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/session/MainGameValues.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class NetworkMatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fClock = GetEngineClockTime();
        m_fFrame = GetGameFrameTime();
        SetGameFrameTime(0.02f);
        SetEngineClockTime(50.0f);
        m_Entity.AddComponent(m_pMat = new CGameComponent_NetworkMat);
        m_Entity.Reset();
    }
    void TearDown() override
    {
        SetGameFrameTime(m_fFrame);
        SetEngineClockTime(m_fClock);
    }
    void Receive(float fTime, float x, float y, float z, const float* pDirection = nullptr, float fSpeed = 0.0f)
    {
        SNetworkMatState state;
        state.afTransform[9] = x, state.afTransform[10] = y, state.afTransform[11] = z;
        const float zero[3] = {0, 0, 0};
        state.SetMotion(pDirection ? pDirection : zero, fSpeed);
        uint8_t a[SNetworkMatState::kBytes];
        state.Write(a);
        ASSERT_EQ(m_pMat->GetDraw()->ReceiveTimedState(a, int32_t(sizeof(a)), fTime), SNetworkMatState::kBytes);
    }
    void SetPosition(float x, float y, float z)
    {
        float p[3] = {x, y, z};
        m_Entity.SendGameplayMessage(e_MsgMatSetPosition, p, 12);
    }
    CTestEntity m_Entity;
    CGameComponent_NetworkMat* m_pMat = nullptr;
    float m_fClock = 0.0f;
    float m_fFrame = 0.0f;
};
} // namespace

TEST_F(NetworkMatTest, TheStatePacksDirectionBytesAndASpeedThatFits)
{
    struct
    {
        float afDirection[3];
        float fSpeed;
        int8_t anBytes[3];
        int16_t nSpeed;
    } const kCases[] = {
        {{0.6f, 0.0f, -0.8f}, 100.0f, {76, 0, -101}, 1000},
        {{1.0f, 0.0f, 0.0f}, 3200.0f, {127, 0, 0}, 32000},
        {{0.0f, -1.0f, 0.0f}, 5000.0f, {0, -127, 0}, 0},
        {{0.0f, 0.0f, 1.0f}, -5000.0f, {0, 0, 127}, 0},
    };
    for (const auto& c : kCases)
    {
        SNetworkMatState state;
        state.SetMotion(c.afDirection, c.fSpeed);
        uint8_t a[SNetworkMatState::kBytes];
        state.Write(a);
        SNetworkMatState back;
        ASSERT_TRUE(back.Read(a, SNetworkMatState::kBytes));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back.anDirection[i], c.anBytes[i]) << c.fSpeed;
        EXPECT_EQ(back.nSpeed, c.nSpeed) << c.fSpeed;
    }
    SNetworkMatState state;
    uint8_t a[SNetworkMatState::kBytes];
    state.Write(a);
    EXPECT_FALSE(state.Read(a, SNetworkMatState::kBytes - 1)) << "a short state";
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(a + 36, &fNan, 4);
    EXPECT_FALSE(state.Read(a, SNetworkMatState::kBytes)) << "a position that is not finite";
    EXPECT_EQ(m_pMat->GetDraw()->ReceiveTimedState(a, int32_t(sizeof(a)), 50.0f), -1);
}

TEST_F(NetworkMatTest, TheMotionComesFromEachChangeOrFromADisplacement)
{
    SetPosition(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(m_pMat->GetSpeed(), 0.0f) << "the first placement after a reset is no motion";
    m_pMat->GetGameplay()->Update();
    SetPosition(12.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(m_pMat->GetSpeed(), 100.0f); // 2 units in 0.02 s
    EXPECT_FLOAT_EQ(m_pMat->GetDirection()[0], 1.0f);
    const float aMove[3] = {0.0f, 0.0f, -4.0f};
    m_Entity.SendGameplayMessage(e_MsgMatSetMotion, const_cast<float*>(aMove), 12);
    EXPECT_FLOAT_EQ(m_pMat->GetSpeed(), 200.0f);
    EXPECT_FLOAT_EQ(m_pMat->GetDirection()[2], -1.0f);
    float aBad[3] = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    m_Entity.SendGameplayMessage(e_MsgMatSetMotion, aBad, 12);
    EXPECT_FLOAT_EQ(m_pMat->GetSpeed(), 200.0f) << "a motion that is not finite is ignored";
    m_pMat->GetGameplay()->Update();
    SNetworkMatState sent;
    ASSERT_TRUE(sent.Read(m_pMat->GetGameplay()->GetNetworkData(), SNetworkMatState::kBytes));
    EXPECT_EQ(sent.nSpeed, 2000);
    EXPECT_EQ(sent.anDirection[2], -127);
    EXPECT_FLOAT_EQ(sent.afTransform[9], 12.0f);
    EXPECT_EQ(m_pMat->GetSpeed(), 0.0f) << "the motion is sent once";
}

TEST_F(NetworkMatTest, TheDisplayHoldsStillUntilAStateArrivesThenSmoothsOrSnaps)
{
    m_pMat->GetDraw()->Update();
    EXPECT_EQ(m_pMat->GetDisplayed()[10], 0.0f) << "no state yet: still";
    float aShown[12] = {};
    m_Entity.SendDrawMessage(e_DrawMatDisplayed, aShown, 48);
    EXPECT_EQ(aShown[0], 0.0f) << "nothing to show yet";

    Receive(49.9f, 100.0f, 0.0f, 0.0f);
    m_pMat->GetDraw()->Update();
    const float fFirst = m_pMat->GetDisplayed()[9];
    EXPECT_GT(fFirst, 0.0f);
    EXPECT_LT(fFirst, 100.0f) << "smoothed towards the sample";

    Receive(49.95f, fFirst + 250.0f, 0.0f, 0.0f);
    SetEngineClockTime(50.5f);
    m_pMat->GetDraw()->Update();
    EXPECT_FLOAT_EQ(m_pMat->GetDisplayed()[9], fFirst + 250.0f) << "250 units away: snapped";
    m_Entity.SendDrawMessage(e_DrawMatDisplayed, aShown, 48);
    EXPECT_FLOAT_EQ(aShown[9], fFirst + 250.0f);
}

TEST_F(NetworkMatTest, AHandOverGoesOnAlongTheLastMotion)
{
    const float aDirection[3] = {0.0f, 0.0f, 1.0f};
    SNetworkMatState state;
    state.afTransform[9] = 5.0f, state.afTransform[10] = 1.0f, state.afTransform[11] = 20.0f;
    state.SetMotion(aDirection, 300.0f);
    state.Write(static_cast<uint8_t*>(m_pMat->GetGameplay()->GetNetworkData()));
    m_pMat->GetGameplay()->OnNetworkDataReceived();
    EXPECT_FLOAT_EQ(m_pMat->GetTransform()[9], 5.0f);
    EXPECT_NEAR(m_pMat->GetTransform()[11], 20.0f + 300.0f * CEntityDataManager::GetInterpolationTime(), 1e-3f);
    EXPECT_FLOAT_EQ(m_pMat->GetSpeed(), 300.0f);
}

// Two states received 0.1 s apart, the second 100 units on and turned a quarter turn about the vertical:
// at display times between them the object is shown part way, in place and in turn. The object starts
// 1000 units from where it is shown before its first state, so the display takes the sampled pose at once.
TEST_F(NetworkMatTest, BetweenTwoStatesTheDisplayShowsThePoseBetweenThem)
{
    const float fHalfPi = 1.5707964f;
    for (const float f : {0.25f, 0.5f, 0.75f})
    {
        m_Entity.Reset();
        SNetworkMatState first, second;
        first.afTransform[9] = 1000.0f;
        const float aTurned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
        std::memcpy(second.afTransform, aTurned, sizeof(aTurned));
        second.afTransform[9] = 1100.0f;
        uint8_t a[SNetworkMatState::kBytes], b[SNetworkMatState::kBytes];
        first.Write(a);
        second.Write(b);
        SetEngineClockTime(49.13f); // both arrive, the second 0.03 s after it was sent
        m_Entity.NetworkRead(a, SNetworkMatState::kBytes, 49.0f);
        m_Entity.NetworkRead(b, SNetworkMatState::kBytes, 49.1f);
        ASSERT_EQ(m_pMat->GetSampleCount(), 2) << f;
        SetEngineClockTime(49.0f + 0.1f * f + CEntityDataManager::GetInterpolationTime());
        m_pMat->GetDraw()->Update();
        const float* m = m_pMat->GetDisplayed();
        EXPECT_NEAR(m[9], 1000.0f + 100.0f * f, 0.5f) << f;
        EXPECT_NEAR(m[0], std::cos(fHalfPi * f), 1e-3f) << f;
        EXPECT_NEAR(std::fabs(m[2]), std::sin(fHalfPi * f), 1e-3f) << f;
        EXPECT_NEAR(m[4], 1.0f, 1e-3f) << f;
    }
}

namespace
{
class NetworkMatSessionTest : public EntityLayerTest
{
};
} // namespace

// An object moved 2 units a frame by its owner: its own echo reaches the display through the entity layer,
// which shows it the interpolation time in the past, between the states sent around then (it neither
// stands at the newest state nor runs ahead of it).
TEST_F(NetworkMatSessionTest, TheOwnersMotionIsShownTheInterpolationTimeBehind)
{
    JoinSession(0);
    CTestEntity* pEntity = Active(20101, 0, 2003);
    auto* pMat = new CGameComponent_NetworkMat;
    ASSERT_GE(pEntity->AddComponent(pMat), 0);
    pEntity->Reset();
    CTestEntity* pPlayer = Pooled(0);
    m_Players.players = {{pPlayer, uint8_t(0)}};
    pPlayer->SetNetworkId(1);
    const float fFrame = GetGameFrameTime();
    ASSERT_GT(fFrame, 0.0f);
    float aPosition[3] = {100.0f, 10.0f, -50.0f};
    for (int i = 0; i < 120; ++i)
    {
        aPosition[0] += 2.0f;
        pEntity->SendGameplayMessage(e_MsgMatSetPosition, aPosition, 12);
        Step(1);
    }
    float aShown[12];
    pEntity->SendDrawMessage(e_DrawMatDisplayed, aShown, 48);
    const float fBehind = 2.0f * CEntityDataManager::GetInterpolationTime() / fFrame;
    EXPECT_LT(aShown[9], aPosition[0] - 0.5f * fBehind) << "shown in the past";
    EXPECT_GT(aShown[9], aPosition[0] - 2.0f * fBehind - 10.0f) << "not far behind that";
    EXPECT_NEAR(aShown[10], 10.0f, 0.01f);
    m_Players.players.clear();
}
