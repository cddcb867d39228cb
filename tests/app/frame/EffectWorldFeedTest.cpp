// What the effects read of the world in play: the game's frame installs its day-and-night cycle, its clock
// and its players' lamps as the effects' world inputs, so the world-item light and the water colour darken
// at night and the rain look follows the game clock.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/frame/EffectWorldFeed.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/render/EngineExtensions/WorldItems/WorldItems.h"
#include "engine/render/EngineExtensions/water/WaterEffects.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class EffectWorldFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        m_fEngineClock = GetEngineClockTime();
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false); // no resource files here
        ASSERT_TRUE(m_pGame->Init());
        m_pGame->SetFrameTimeSource(&m_clock);
        m_pGame->SetState(IMainGameValues::e_StatePlay);
    }
    void TearDown() override
    {
        m_pGame.reset();
        CDayNightCycle::Destroy();
        SetEffectWorldInputs(nullptr);
        SetEngineClockTime(m_fEngineClock);
    }
    // A play frame with the cycle's hour held at fHour (the clock stands).
    void FrameAt(float fHour)
    {
        CDayNightCycle* pCycle = CDayNightCycle::Get() ? CDayNightCycle::Get() : CDayNightCycle::Create();
        ASSERT_NE(pCycle, nullptr);
        pCycle->m_bRunning = false;
        pCycle->m_fHourOffset = pCycle->m_fHourOffsetGame = 0.0f;
        pCycle->m_fDayStart = 6.0f;
        pCycle->m_fDayEnd = 20.0f;
        pCycle->m_fStartHour = fHour;
        m_pGame->Frame();
        pCycle = CDayNightCycle::Get();
        ASSERT_NE(pCycle, nullptr);
        pCycle->m_bRunning = false;
        pCycle->m_fStartHour = fHour;
    }
    float m_fEngineClock = 0.0f;
    apptest::CSteppedTimeSource m_clock{0.02};
    std::unique_ptr<CMainGame> m_pGame;
};

TEST_F(EffectWorldFeedTest, NightDarkensTheWorldItemLightAndTheWaterColourThatNoonLeavesBright)
{
    SetEffectWorldInputs(nullptr);
    FrameAt(12.0f);
    ASSERT_TRUE(IsEffectWorldFeedInstalled()) << "a play frame installs the game's answers";
    float noonItem[4], noonWater[4];
    ComputeWorldItemLight(nullptr, noonItem);
    ComputeWaterColour(nullptr, 0, noonWater);
    FrameAt(2.0f);
    float nightItem[4], nightWater[4];
    ComputeWorldItemLight(nullptr, nightItem);
    ComputeWaterColour(nullptr, 0, nightWater);
    EXPECT_NEAR(noonItem[3], 0.7f, 1e-5f) << "full day at noon";
    EXPECT_NEAR(nightItem[3], 0.3f, 1e-5f) << "the world items' light strength drops at night";
    EXPECT_NEAR(noonWater[0], 1.2784314f, 1e-5f);
    EXPECT_NEAR(nightWater[0], 0.019215686f, 1e-5f) << "the water takes its night colour";
    EXPECT_NEAR(nightWater[2], 0.16470589f, 1e-5f);
    // Half an hour after dawn the water is half way between its night and day colours.
    FrameAt(6.5f);
    float dawnWater[4];
    ComputeWaterColour(nullptr, 0, dawnWater);
    EXPECT_NEAR(dawnWater[0], 1.2784314f - 0.76862746f * 0.5f, 1e-4f);
}

TEST_F(EffectWorldFeedTest, TheEffectsReadTheGameClockAndTheLocalPlayersLamps)
{
    FrameAt(12.0f);
    for (int i = 0; i < 10; ++i)
        m_pGame->Frame();
    const double dClock = m_pGame->GetClock().m_fGameTime;
    ASSERT_GT(dClock, 0.1);
    EXPECT_NEAR(EffectWorld()->GetGameTime(), dClock, 1e-4) << "the rain look follows the game clock";

    const bool bMadeSession = CGameSession::Get() == nullptr;
    CGameSession* pSession = bMadeSession ? CGameSession::Create() : CGameSession::Get();
    ASSERT_NE(pSession, nullptr);
    CMorvaInstanceLight lamp;
    const float at[4] = {100.0f, 150.0f, -40.0f, 1.0f};
    lamp.SetPosition(at);
    lamp.SetIntensity(1.5f);
    lamp.m_fRange = 1500.0f;
    lamp.m_fConeAngle = 1.71444f;
    ASSERT_TRUE(pSession->SetLocalPlayerCount(1));
    ASSERT_TRUE(pSession->SetLocalPlayerLamp(0, &lamp));
    InstallEffectWorldFeed(); // the frame's take (a play frame counts the session's local players again)
    SEffectLamp seen;
    const int32_t nPlayers = EffectWorld()->GetLocalPlayerCount();
    const bool bLamp = EffectWorld()->GetLocalPlayerLamp(0, &seen);
    pSession->SetLocalPlayerLamp(0, nullptr);
    pSession->SetLocalPlayerCount(0);
    if (bMadeSession)
        CGameSession::Destroy();
    EXPECT_EQ(nPlayers, 1);
    ASSERT_TRUE(bLamp) << "the rain reads the first player's lamp";
    EXPECT_FLOAT_EQ(seen.m_fIntensity, 1.5f);
    EXPECT_FLOAT_EQ(seen.m_vPosition[0], 100.0f);
    EXPECT_FLOAT_EQ(seen.m_vPosition[2], -40.0f);
    EXPECT_FLOAT_EQ(seen.m_fRange, 1500.0f);
    EXPECT_FLOAT_EQ(seen.m_fConeAngle, 1.71444f);
}
} // namespace

namespace
{
// The effects' night factors are the cycle's at the hour the frame took, for the ramp widths the effects
// pass and for ramps inside the day hours.
TEST_F(EffectWorldFeedTest, TheEffectsNightFactorsAreTheCyclesAtTheFramesHour)
{
    for (float fHour : {3.0f, 5.5f, 5.8f, 6.3f, 12.0f, 19.6f, 20.4f, 21.2f, 23.9f})
    {
        FrameAt(fHour);
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        ASSERT_NE(pCycle, nullptr);
        for (float w : {1.0f, 1.5f, -1.0f, 2.0f})
        {
            EXPECT_FLOAT_EQ(EffectWorld()->GetNightFactor(w, 1), CDayNightCycle::GetNightFactor(pCycle, w, 1))
                << fHour << " " << w;
            if (w > 0.0f)
            {
                EXPECT_FLOAT_EQ(EffectWorld()->GetNightFactorInside(w), CDayNightCycle::GetNightFactorInside(pCycle, w))
                    << fHour << " " << w;
            }
        }
    }
}
} // namespace
