// The loop gain of a position by its distance from the game camera rig's point, and the loop-sound table
// driven by it as the camera moves away and comes back.
#include "game/levels/level/GameSounds.h"

#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/sound/LoopSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class CRigPoint : public IGameSessionCamera
{
public:
    void GetFocusPosition(float* pOut3) const override
    {
        for (int i = 0; i < 3; ++i)
            pOut3[i] = m_v[i];
    }
    float m_v[3] = {0.0f, 0.0f, 0.0f};
};

class CCountingPlayer : public CSilentGameSoundPlayer
{
public:
    GameSoundHandle PlaySoundWithSetting(int32_t, float fVolume, float, float, float) override
    {
        m_Starts.push_back(fVolume);
        return ++m_nNext;
    }
    void StopSound(GameSoundHandle, float) override { ++m_nStops; }
    void SetSoundVolume(GameSoundHandle, float fVolume) override { m_fVolume = fVolume; }
    std::vector<float> m_Starts;
    int m_nStops = 0;
    float m_fVolume = -1.0f;
    GameSoundHandle m_nNext = 0;
};

class LoopSoundGainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CKelvarCamera::ResetAll();
        CGameSession::Create()->SetCamera(&m_Rig);
    }
    void TearDown() override
    {
        CGameSession::Get()->SetCamera(nullptr);
        CGameSession::Destroy();
    }
    CRigPoint m_Rig;
};

// Full gain up to 800 units, linear down to nothing at 2000, and nothing beyond or for a broken position.
TEST_F(LoopSoundGainTest, GainFallsLinearlyBetween800And2000Units)
{
    struct SCase
    {
        float fDistance;
        float fGain;
    };
    const SCase cases[] = {
        {0.0f, 1.0f},    {799.0f, 1.0f},          {800.0f, 1.0f},  {1400.0f, 0.5f},
        {1500.0f, 5.0f / 12.0f}, {1999.0f, 1.0f / 1200.0f}, {2000.0f, 0.0f}, {50000.0f, 0.0f},
        {std::nanf(""), 0.0f},
    };
    m_Rig.m_v[0] = 300.0f;
    m_Rig.m_v[2] = -40.0f;
    for (const SCase& c : cases)
    {
        const float vPosition[3] = {300.0f, 0.0f, -40.0f + c.fDistance};
        float fGain = -1.0f;
        float fPan = -9.0f;
        ComputeLoopSoundGain(&fGain, &fPan, vPosition);
        EXPECT_NEAR(fGain, c.fGain, 1e-5f) << c.fDistance;
        EXPECT_GE(fPan, -1.0f) << c.fDistance;
        EXPECT_LE(fPan, 1.0f) << c.fDistance;
    }
}

// The pan follows the side of the view a loop lies on, in front of the camera and behind it alike; a loop
// straight ahead is centred.
TEST_F(LoopSoundGainTest, PanFollowsTheSideOfTheViewAlsoBehindTheCamera)
{
    float vCamera[3] = {0.0f, 0.0f, 0.0f};
    float o[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetPosition(0, vCamera);
    CKelvarCamera::GetCameraMatrix(0, o);
    for (int i = 0; i < 3; ++i)
        m_Rig.m_v[i] = vCamera[i];
    auto PanAt = [&](float fRight, float fAhead) {
        float v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = vCamera[i] + fRight * o[i] + fAhead * o[6 + i];
        float fGain = 0.0f;
        float fPan = 0.0f;
        ComputeLoopSoundGain(&fGain, &fPan, v);
        EXPECT_GT(fGain, 0.0f);
        return fPan;
    };
    // Which screen side the camera's first axis points to is the projection's business: ask it.
    float vSide[3];
    float uv[3] = {0.5f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i)
        vSide[i] = vCamera[i] + 1000.0f * o[i] + 100.0f * o[6 + i];
    CKelvarCamera::ProjectToViewport(0, vSide, uv);
    const float fSide = uv[0] > 0.5f ? 1.0f : -1.0f;

    EXPECT_NEAR(PanAt(0.0f, 1000.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(PanAt(1000.0f, 100.0f), fSide, 1e-5f);
    EXPECT_NEAR(PanAt(-1000.0f, 100.0f), -fSide, 1e-5f);
    EXPECT_NEAR(PanAt(1000.0f, -100.0f), fSide, 1e-5f) << "behind the camera the side is kept";
    EXPECT_NEAR(PanAt(-1000.0f, -100.0f), -fSide, 1e-5f);
}

// A loop 1500 units away plays at 5/12 of its volume; once the camera is beyond 2000 units its voice
// stops, and it starts again when the camera comes back.
TEST_F(LoopSoundGainTest, LoopStopsOutOfHearingAndRestartsWhenTheCameraReturns)
{
    CCountingPlayer player;
    CLoopSounds loops(ComputeLoopSoundGain, &player);
    const float vPosition[3] = {1500.0f, 0.0f, 0.0f};
    const int32_t n = loops.AddSlot(21, 0.6f, vPosition, 1.0f, nullptr);
    loops.Update();
    ASSERT_EQ(player.m_Starts.size(), 1u);
    EXPECT_NEAR(player.m_Starts[0], 0.6f * 5.0f / 12.0f, 1e-5f);

    m_Rig.m_v[0] = -600.0f; // 2100 units away
    loops.Update();
    EXPECT_EQ(player.m_nStops, 1);
    EXPECT_EQ(loops.GetVoice(n), 0u);

    m_Rig.m_v[0] = 1000.0f; // 500 units: full gain
    loops.Update();
    ASSERT_EQ(player.m_Starts.size(), 2u);
    EXPECT_NEAR(player.m_Starts[1], 0.6f, 1e-5f);
    EXPECT_NE(loops.GetVoice(n), 0u);
}
} // namespace
