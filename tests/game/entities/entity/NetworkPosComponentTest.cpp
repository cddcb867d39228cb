// The network position: the 11-byte state (offsets, height, speed and heading, saturating), the gameplay
// half's speed, and the presentation half's history: interpolation 0.02 s back, the snap over 200 units,
// extrapolation past the last state (for half a second at most), an old state used only before the others; two sessions over the
// entity layer replicate a character's position.
#include "game/entities/entity/NetworkPosComponent.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Angles.h"
#include "game/entities/session/MainGameValues.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class NetworkPosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fClock = GetEngineClockTime();
        m_fFrame = GetGameFrameTime();
        CGameComponent_NetworkPos::SetSectorOrigin(-2000.0f);
        SetGameFrameTime(0.1f);
        SetEngineClockTime(50.0f);
        m_Entity.AddComponent(m_pPos = new CGameComponent_NetworkPos);
        m_Entity.Reset();
    }
    void TearDown() override
    {
        CGameComponent_NetworkPos::ResetSectorOrigin();
        SetGameFrameTime(m_fFrame);
        SetEngineClockTime(m_fClock);
    }
    // A received state at that time: position, heading and speed.
    void Receive(float fTime, const float* p, float fHeading, float fSpeed)
    {
        SNetworkPosState state;
        state.SetPosition(p);
        const float f[3] = {std::cos(fHeading), 0.0f, std::sin(fHeading)};
        state.SetHeading(f);
        state.SetSpeed(fSpeed);
        uint8_t a[SNetworkPosState::kBytes];
        state.Write(a);
        ASSERT_EQ(m_pPos->Draw()->ReceiveTimedState(a, int32_t(sizeof(a)), fTime), SNetworkPosState::kBytes);
    }
    CTestEntity m_Entity;
    CGameComponent_NetworkPos* m_pPos = nullptr;
    float m_fClock = 0.0f;
    float m_fFrame = 0.0f;
};
} // namespace

TEST_F(NetworkPosTest, TheStateEncodesTenthsFromTheSectorCentreAndSaturates)
{
    // Sector (1, 0) of a grid whose corner is (-2000, -2000) has its centre at (1000, -1000).
    const float p[3] = {1000.0f + 234.56f, 12.34f, -1000.0f - 100.0f};
    SNetworkPosState s;
    s.SetPosition(p);
    EXPECT_EQ(s.nColumn, 1);
    EXPECT_EQ(s.nRow, 0);
    EXPECT_EQ(s.nX, 2345);
    EXPECT_EQ(s.nZ, -1000);
    EXPECT_EQ(s.nY, 123);
    float q[3];
    s.GetPosition(q);
    EXPECT_FLOAT_EQ(q[0] - 1000.0f, 234.5f);
    // Headings and speeds.
    const float fPi[3] = {-1.0f, 0.0f, 0.0f};
    s.SetHeading(fPi);
    EXPECT_EQ(s.nHeading, 128);
    struct
    {
        float fSpeed;
        int16_t nField;
    } const kSpeeds[] = {{3300.0f, 0}, {-3300.0f, 0}, {3200.0f, 32000}, {-12.37f, -123},
                         {std::numeric_limits<float>::infinity(), 0}};
    for (const auto& c : kSpeeds)
    {
        s.SetSpeed(c.fSpeed);
        EXPECT_EQ(s.nSpeed, c.nField) << c.fSpeed;
    }
    // A height beyond the 16 bits and a position beyond the grid saturate; nothing wraps.
    const float far[3] = {-900000.0f, 5000.0f, 900000.0f};
    s.SetPosition(far);
    EXPECT_EQ(s.nColumn, 0);
    EXPECT_EQ(s.nRow, 255);
    EXPECT_EQ(s.nY, 32767);
    EXPECT_EQ(s.nX, -32768);
    uint8_t a[SNetworkPosState::kBytes];
    s.Write(a);
    SNetworkPosState r;
    EXPECT_FALSE(r.Read(a, 10)) << "a short state";
    ASSERT_TRUE(r.Read(a, 11));
    EXPECT_EQ(r.nRow, 255);
    EXPECT_EQ(r.nY, 32767);
}

TEST_F(NetworkPosTest, TheGameplayHalfMeasuresItsGroundSpeed)
{
    CGC_GameplayInterface* pHalf = m_pPos->GetGameplay();
    float p[3] = {0.0f, 0.0f, 0.0f};
    m_Entity.SendGameplayMessage(e_MsgPosSet, p, 12);
    EXPECT_EQ(m_pPos->Gameplay()->GetSpeed(), 0.0f) << "the first frame after a reset";
    pHalf->Update();
    const float f[3] = {1.0f, 0.0f, 0.0f};
    m_Entity.SendGameplayMessage(e_MsgPosSetFacing, const_cast<float*>(f), 12);
    p[0] = 10.0f;
    m_Entity.SendGameplayMessage(e_MsgPosSet, p, 12);
    EXPECT_FLOAT_EQ(m_pPos->Gameplay()->GetSpeed(), 100.0f);
    pHalf->Update();
    EXPECT_EQ(m_pPos->Gameplay()->GetState().nSpeed, 1000);
    p[0] = 5.0f; // backwards
    m_Entity.SendGameplayMessage(e_MsgPosSet, p, 12);
    EXPECT_FLOAT_EQ(m_pPos->Gameplay()->GetSpeed(), -50.0f);
    // A position that is no number is ignored.
    float bad[3] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    m_Entity.SendGameplayMessage(e_MsgPosSet, bad, 12);
    float out[3];
    m_Entity.SendGameplayMessage(e_MsgPosGet, out, 12);
    EXPECT_EQ(out[0], 5.0f);
    // The placement event: 12 bytes of finite floats, else dropped.
    const float place[3] = {7.0f, 8.0f, 9.0f};
    m_Entity.ProcessNetworkEvent(kNetworkPosEventPlace, place, 11);
    m_Entity.SendGameplayMessage(e_MsgPosGet, out, 12);
    EXPECT_EQ(out[0], 5.0f);
    m_Entity.ProcessNetworkEvent(kNetworkPosEventPlace, place, 12);
    m_Entity.SendGameplayMessage(e_MsgPosGet, out, 12);
    EXPECT_EQ(out[2], 9.0f);
}

TEST_F(NetworkPosTest, TheDisplayInterpolatesSnapsAndExtrapolates)
{
    CGameComponent_NetworkPos::CDrawClass* pDraw = m_pPos->Draw();
    const float a[3] = {0.0f, 0.0f, 0.0f}, b[3] = {100.0f, 0.0f, 0.0f}, far[3] = {400.0f, 0.0f, 0.0f};
    Receive(10.0f, a, 0.0f, 0.0f);
    Receive(11.0f, b, 0.0f, 100.0f);
    float p[3], h = 0.0f;
    ASSERT_TRUE(pDraw->SampleAt(10.5f, p, &h));
    EXPECT_NEAR(p[0], 50.0f, 0.01f);
    // Past the last state: along its heading at its speed.
    ASSERT_TRUE(pDraw->SampleAt(11.4f, p, &h));
    EXPECT_NEAR(p[0], 140.0f, 0.01f);
    // 300 units between two states: the newer one, no slide.
    Receive(12.0f, far, 0.0f, 0.0f);
    ASSERT_TRUE(pDraw->SampleAt(11.5f, p, &h));
    EXPECT_NEAR(p[0], 400.0f, 0.01f);
    // Ten held: a state older than all replaces the oldest and serves only before the others.
    for (int i = 0; i < 7; ++i)
        Receive(13.0f + float(i), far, 0.0f, 0.0f);
    EXPECT_EQ(pDraw->GetSampleCount(), 10);
    const float old[3] = {-50.0f, 0.0f, 0.0f};
    Receive(5.0f, old, 0.0f, 0.0f);
    EXPECT_EQ(pDraw->GetSampleCount(), 10);
    ASSERT_TRUE(pDraw->SampleAt(4.0f, p, &h));
    EXPECT_NEAR(p[0], -50.0f, 0.01f);
    ASSERT_TRUE(pDraw->SampleAt(11.0f, p, &h));
    EXPECT_NEAR(p[0], 100.0f, 0.01f) << "10.0 was the oldest and is gone: from 5.0 to 11.0";
    // The display: 0.02 s behind the clock, smoothed below 200 units, a jump above.
    SetGameFrameTime(1.0f / 60.0f);
    SetEngineClockTime(11.02f);
    pDraw->Update();
    EXPECT_GT(pDraw->GetDisplayed()[0], 0.0f);
    EXPECT_LT(pDraw->GetDisplayed()[0], 100.0f) << "on its way from 0 to 100";
    SetEngineClockTime(12.02f);
    pDraw->Update();
    EXPECT_NEAR(pDraw->GetDisplayed()[0], 400.0f, 0.01f) << "more than 200 units away: it jumps";
    const float next[3] = {450.0f, 0.0f, 0.0f};
    Receive(20.0f, next, 0.0f, 0.0f);
    SetEngineClockTime(19.52f);
    pDraw->Update();
    EXPECT_GT(pDraw->GetDisplayed()[0], 400.0f);
    EXPECT_LT(pDraw->GetDisplayed()[0], 425.0f) << "towards the sampled 425, smoothed";
    // A placement sets the display at once.
    float place[3] = {3.0f, 4.0f, 5.0f};
    m_Entity.SendDrawMessage(e_MsgPosSet, place, 12);
    float shown[3];
    m_Entity.SendDrawMessage(e_DrawPosDisplayed, shown, 12);
    EXPECT_EQ(shown[2], 5.0f);
}

TEST_F(NetworkPosTest, ACopyWhoseStatesStopGoesOnAlongItsHeadingForHalfASecondAndThenStands)
{
    CGameComponent_NetworkPos::CDrawClass* pDraw = m_pPos->Draw();
    const float a[3] = {100.0f, 0.0f, 200.0f};
    const float fHalfPi = 1.5707964f;
    Receive(10.0f, a, fHalfPi, 300.0f); // heading +z at 300 units a second
    struct SCase
    {
        float fTime;
        float fZ;
    };
    for (const SCase& c : {SCase{10.25f, 275.0f}, SCase{10.5f, 350.0f}, SCase{11.0f, 350.0f}, SCase{70.0f, 350.0f},
                           SCase{5000.0f, 350.0f}})
    {
        float p[3], h = 0.0f;
        ASSERT_TRUE(pDraw->SampleAt(c.fTime, p, &h));
        EXPECT_NEAR(p[0], 100.0f, 0.5f) << c.fTime;
        EXPECT_NEAR(p[2], c.fZ, 0.5f) << c.fTime;
    }
    // The display, stepped a minute on, stands where the extrapolation stopped.
    SetGameFrameTime(1.0f / 30.0f);
    for (int32_t nFrame = 0; nFrame < 1800; ++nFrame)
    {
        SetEngineClockTime(10.0f + float(nFrame) / 30.0f);
        pDraw->Update();
    }
    EXPECT_NEAR(pDraw->GetDisplayed()[0], 100.0f, 0.5f);
    EXPECT_NEAR(pDraw->GetDisplayed()[2], 350.0f, 0.5f);
    // A newer state moves it on again.
    const float b[3] = {100.0f, 0.0f, 400.0f};
    Receive(80.0f, b, fHalfPi, 0.0f);
    float p[3], h = 0.0f;
    ASSERT_TRUE(pDraw->SampleAt(81.0f, p, &h));
    EXPECT_NEAR(p[2], 400.0f, 0.5f);
    // A state sent after a jump carries the jump's speed: the display goes on 200 units at most.
    Receive(90.0f, b, fHalfPi, 3000.0f);
    for (const float fTime : {90.1f, 90.5f, 200.0f})
    {
        ASSERT_TRUE(pDraw->SampleAt(fTime, p, &h));
        EXPECT_NEAR(p[2], 600.0f, 0.5f) << fTime;
    }
}

TEST_F(NetworkPosTest, AStateThatArrivesBeforeTheLevelsGridStandsWhereItsSenderPutItOnceTheGridIsMade)
{
    // The sender's level has a grid of 2 x 2 sectors (its corner at -2000); this game receives the state
    // while it still loads its level (no grid yet), then makes the same grid.
    const float sent[3] = {-1000.0f, 12.5f, -1234.5f};
    SNetworkPosState state;
    state.SetPosition(sent);
    state.SetSpeed(0.0f);
    uint8_t a[SNetworkPosState::kBytes];
    state.Write(a);
    CGameComponent_NetworkPos::ResetSectorOrigin();
    ASSERT_EQ(m_pPos->Draw()->ReceiveTimedState(a, int32_t(sizeof(a)), 10.0f), SNetworkPosState::kBytes);
    auto* pGameplay = m_pPos->GetGameplay();
    ASSERT_EQ(pGameplay->GetNetworkDataLength(), SNetworkPosState::kBytes);
    std::memcpy(pGameplay->GetNetworkData(), a, sizeof(a));
    pGameplay->OnNetworkDataReceived();
    CGameComponent_NetworkPos::SetSectorOrigin(-2000.0f);

    float p[3], h = 0.0f;
    ASSERT_TRUE(m_pPos->Draw()->SampleAt(10.5f, p, &h));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], sent[i], 0.11f) << "sampled, axis " << i;
    SetEngineClockTime(10.5f);
    m_pPos->Draw()->Update();
    float shown[3];
    m_Entity.SendDrawMessage(e_DrawPosDisplayed, shown, 12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(shown[i], sent[i], 0.11f) << "shown, axis " << i;
    float held[3];
    m_Entity.SendGameplayMessage(e_MsgPosGet, held, 12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(held[i], sent[i], 0.11f) << "gameplay position, axis " << i;
}

namespace
{
class NetworkPosSessionTest : public EntityLayerTest
{
};
} // namespace

TEST_F(NetworkPosSessionTest, TheOwnersPositionReachesItsDisplayThroughTheEntityLayer)
{
    JoinSession(0);
    CTestEntity* pEntity = Active(20100, 0, 2003);
    auto* pPos = new CGameComponent_NetworkPos;
    ASSERT_GE(pEntity->AddComponent(pPos), 0);
    pEntity->Reset();
    CTestEntity* pPlayer = Pooled(0);
    m_Players.players = {{pPlayer, uint8_t(0)}};
    pPlayer->SetNetworkId(1);
    float aPosition[3] = {123.4f, 10.0f, -55.5f};
    for (int i = 0; i < 60; ++i)
    {
        aPosition[0] += 1.0f;
        pEntity->SendGameplayMessage(e_MsgPosSet, aPosition, 12);
        Step(1);
    }
    float shown[3];
    pEntity->SendDrawMessage(e_DrawPosDisplayed, shown, 12);
    EXPECT_NEAR(shown[0], aPosition[0], 12.0f) << "a few frames behind at most";
    EXPECT_NEAR(shown[1], 10.0f, 0.11f);
    EXPECT_NEAR(shown[2], -55.5f, 0.11f);
    m_Players.players.clear();
}
