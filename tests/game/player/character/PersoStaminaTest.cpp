// The player's stat table and hunger effects, its stamina gauge (charges taken at the next update, the
// weight surcharge, no recovery in a consuming frame or during the delay) and its progress bar on the HUD's
// world gauges.
#include "game/player/character/PersoStamina.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/CommonComponents.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStats.h"
#include "support/RunFolder.h"
#include "../PlayerItemsFixture.h"
#include "game/player/character/PersoJaugesComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace
{
using playertest::CTuningScope;
constexpr float kFrame = 1.0f / 60.0f;

// The gauge component's answer to message 148: how full the hunger and thirst gauges are (0..1).
class CGaugesAnswer : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == CPersoComponent_Jauges::kMessageGet && nLength == int32_t(sizeof(afPercent)))
            std::memcpy(pPayload, afPercent, sizeof(afPercent));
    }
    float afPercent[2] = {1.0f, 1.0f};
};

class PersoStamina : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fFrameBefore = GetGameFrameTime();
        SetGameFrameTime(kFrame);
        CHudProgressGauge::ResetPool();
    }
    void TearDown() override
    {
        CHudProgressGauge::ResetPool();
        SetGameFrameTime(m_fFrameBefore);
    }
    float m_fFrameBefore = 0.0f;
};

TEST_F(PersoStamina, StatsAnswerTheirDefaultsAndTheWeightLimitFromTheTuning)
{
    CTuningScope tuning({{146, 80.0f}});
    ASSERT_TRUE(tuning.IsLoaded());
    CPersonnage player;
    const CPersoStats* pStats = player.GetStats();
    ASSERT_NE(pStats, nullptr);
    const struct
    {
        const char* pName;
        float fValue;
        bool bMultiplicative;
        int32_t nDisplay;
    } rows[] = {
        {"DamageReduction", 1.0f, true, 0},   {"StaminaBar", 1.0f, true, 0},
        {"Stamina0_CanClimb", 0.0f, false, 1}, {"ZombiePresenceDistance", 3.0f, false, 2},
        {"MaxCrafts", 1.0f, false, 3},         {"WeightBonus", 80.0f, false, 4},
        {"WaterMoveSpeedMultiplier", 1.0f, true, 0},
    };
    for (const auto& r : rows)
    {
        const int32_t n = CPersoStats::FindStat(r.pName);
        ASSERT_GE(n, 0) << r.pName;
        EXPECT_FLOAT_EQ(pStats->GetStat(n), r.fValue) << r.pName;
        EXPECT_EQ(CPersoStats::IsStatMultiplicative(n), r.bMultiplicative) << r.pName;
        EXPECT_EQ(CPersoStats::GetStatDisplayKind(n), r.nDisplay) << r.pName;
    }
    EXPECT_EQ(CPersoStats::FindStat("WeightBonus"), 44);
    EXPECT_EQ(CPersoStats::FindStat("Nothing"), -1);
    EXPECT_FLOAT_EQ(pStats->GetStat(46), 0.0f) << "outside the table";
    EXPECT_EQ(CPersoStats::GetStatName(-1), nullptr);
    // Each row names its display text; nothing outside the table.
    for (const int32_t n : {-1, 0, 44, 45, 46})
        EXPECT_EQ(CPersoStats::GetStatTextId(n), n >= 0 && n < 46 ? CPersoStats::kFirstStatNameText + n : -1) << n;
}

// The encumbrance is the carried weight over stat 44, the tuning's carrying limit; a limit of 0 or below
// overloads whatever is carried instead of dividing by it.
TEST_F(PersoStamina, TheEncumbranceIsTheCarriedWeightOverTheWeightLimitStat)
{
    const struct
    {
        float fLimit;
        float fWeight;
        float fEncumbrance;
    } cases[] = {{80.0f, 40.0f, 0.5f},
                 {80.0f, 120.0f, 1.5f},
                 {200.0f, 120.0f, 0.6f},
                 {80.0f, 0.0f, 0.0f},
                 {0.0f, 10.0f, CPersonnage::kOverloadedEncumbrance},
                 {-5.0f, 10.0f, CPersonnage::kOverloadedEncumbrance},
                 {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        CTuningScope tuning({{146, c.fLimit}});
        ASSERT_TRUE(tuning.IsLoaded());
        CPersonnage player;
        player.GetInventory()->SetCarriedWeight(c.fWeight);
        EXPECT_FLOAT_EQ(player.GetEncumbrance(), c.fEncumbrance) << c.fLimit << " " << c.fWeight;
    }
}

TEST_F(PersoStamina, HungerSlowsTheStaminaRecoveryBelowTheThreshold)
{
    // Modifiers apply below 50 %; an empty hunger gauge halves the recovery speed (factor 2 on the time).
    CTuningScope tuning({{127, 50.0f}, {130, 2.0f}, {107, 4.0f}});
    ASSERT_TRUE(tuning.IsLoaded());
    CPersonnage player;
    auto* pGauges = new CGaugesAnswer;
    ASSERT_GE(player.AddComponent(new CGameComponent(e_ComponentKind_Generic, pGauges, nullptr)), 0);
    const CPersoStats& stats = *player.GetStats();
    const struct
    {
        float fHunger;
        float fDeficit;
        float fRecoverTime;
    } cases[] = {{1.0f, 0.0f, 4.0f}, {0.5f, 0.0f, 4.0f}, {0.25f, 0.5f, 4.0f / 1.5f}, {0.0f, 1.0f, 2.0f}};
    for (const auto& c : cases)
    {
        pGauges->afPercent[0] = c.fHunger;
        EXPECT_FLOAT_EQ(stats.GetGaugeDeficit(CPersoStats::kGaugeHunger), c.fDeficit) << c.fHunger;
        EXPECT_FLOAT_EQ(stats.GetStaminaRecoverTime(), c.fRecoverTime) << c.fHunger;
    }
    EXPECT_FLOAT_EQ(stats.GetGaugeDeficit(CPersoStats::kGaugeThirst), 0.0f) << "thirst is full";
    EXPECT_FLOAT_EQ(stats.GetStaminaPenalty(0.5f), 0.5f) << "LackOfStaminaReduceEffect 1 keeps the factor";
}

TEST_F(PersoStamina, AChargeIsSeenAtOnceAndTakenAtTheNextUpdateWithoutRecovery)
{
    CTuningScope tuning({{107, 2.0f}, {146, 100.0f}, {153, 200.0f}, {154, 150.0f}}); // carrying limit 100
    ASSERT_TRUE(tuning.IsLoaded());
    CPersonnage player;
    CPersoStamina& stamina = *player.GetStaminaGauge();
    ASSERT_FLOAT_EQ(stamina.GetValue(), 1.0f);

    EXPECT_FALSE(stamina.Consume(0.4f));
    EXPECT_TRUE(stamina.CanAfford(0.6f));
    EXPECT_FALSE(stamina.CanAfford(0.61f)) << "the pending charge counts in the same frame";
    EXPECT_FLOAT_EQ(stamina.GetValue(), 1.0f);
    stamina.Update();
    EXPECT_FLOAT_EQ(stamina.GetValue(), 0.6f) << "taken at the next update, nothing recovered";
    stamina.Update();
    EXPECT_NEAR(stamina.GetValue(), 0.6f + kFrame / 2.0f, 1e-6f) << "recovers over tuning 107's seconds";

    // Overloaded at 150 % of the carrying limit: half way to the limit of 200 %, a cost of 1.25 times.
    player.GetInventory()->SetCarriedWeight(150.0f);
    stamina.Consume(0.2f);
    EXPECT_NEAR(stamina.GetPending(), 0.25f, 1e-6f);
    EXPECT_TRUE(stamina.Consume(1.0f)) << "out of stamina";
    stamina.Update();
    EXPECT_FLOAT_EQ(stamina.GetValue(), 0.0f) << "never below 0";

    // The recover delay holds the gauge and is capped at 30 s.
    stamina.AddRecoverDelay(20.0f);
    stamina.AddRecoverDelay(20.0f);
    EXPECT_FLOAT_EQ(stamina.GetRecoverDelay(), 30.0f);
    stamina.Update();
    EXPECT_FLOAT_EQ(stamina.GetValue(), 0.0f);
}

TEST_F(PersoStamina, TheProgressBarShowsOnAFreeGaugeAndStopsOnTime)
{
    CPersonnage player;
    CPersoProgressBar& bar = *player.GetProgressBar();
    ScreenLogReset(true);
    bar.Update();
    const char* pLine = ScreenLogNext();
    ASSERT_NE(pLine, nullptr);
    EXPECT_NE(std::string(pLine).find("ProgressBAr : id=-1, time -1.000000, maxTime 0.000000 color 0"), std::string::npos)
        << pLine;

    bar.Start(0.49f, CPersoProgressBar::kReviveColour);
    bar.Update();
    ASSERT_EQ(bar.GetGauge(), 0);
    const CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(0);
    EXPECT_NEAR(pGauge->GetProgress(), kFrame / 0.49f, 1e-5f);
    EXPECT_EQ(uint32_t(pGauge->GetValueA()), CPersoProgressBar::kReviveColour);
    int nFrames = 1;
    while (bar.IsActive() && nFrames < 100)
    {
        bar.Update();
        CHudProgressGauge::UpdatePool(kFrame);
        ++nFrames;
    }
    EXPECT_EQ(nFrames, 30) << "0.49 s at 60 frames a second: stopped on the frame past it";
    for (int i = 0; i < 10; ++i)
        CHudProgressGauge::UpdatePool(kFrame);
    EXPECT_TRUE(pGauge->IsFree()) << "the gauge goes back to the pool ";

    // A total time of 0 stops at once; with no gauge free the bar keeps time and shows nothing.
    bar.Start(0.0f, 0xFFFFFFFF);
    bar.Update();
    EXPECT_FALSE(bar.IsActive());
    CHudProgressGauge::UpdatePool(kFrame); // the gauge it took and never showed goes back
    for (int i = 0; i < CHudProgressGauge::kPoolSize; ++i)
        ASSERT_EQ(CHudProgressGauge::TakeFree(), i);
    bar.Start(0.11f, 0xFFFFFFFF);
    for (nFrames = 0; bar.IsActive() && nFrames < 100; ++nFrames)
        bar.Update();
    EXPECT_EQ(bar.GetGauge(), -1);
    EXPECT_EQ(nFrames, 7);
    ScreenLogReset(true);
}

// A camera before the world and a record of the bars drawn.
class CGaugeCamera : public IHudProgressGaugeView
{
public:
    bool GetCamera(float* pPosition3, float* pForward3) override
    {
        for (int i = 0; i < 3; ++i)
        {
            pPosition3[i] = 0.0f;
            pForward3[i] = i == 2 ? 1.0f : 0.0f;
        }
        return true;
    }
    bool IsWorldSignDisplayEnabled() override { return true; }
    void DrawWorldSprite(const SWorldSprite&) override { ++m_nDrawn; }
    int m_nDrawn = 0;
};

// A player freed in the middle of a timed action: its bar's gauge goes back to the pool with it, and the
// HUD's next frames neither draw it nor read the freed player.
TEST_F(PersoStamina, PlayerFreedMidActionTakesItsGaugeAlong)
{
    CGaugeCamera camera;
    SetHudProgressGaugeView(&camera);
    auto pPlayer = std::make_unique<CPersonnage>();
    const float vAt[3] = {100.0f, 0.0f, 800.0f};
    pPlayer->SetPosition(vAt, false);
    CPersoProgressBar& bar = *pPlayer->GetProgressBar();
    bar.Start(2.0f, CPersoProgressBar::kReviveColour);
    bar.Update();
    const int32_t nGauge = bar.GetGauge();
    ASSERT_GE(nGauge, 0);
    const CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(nGauge);
    CHudProgressGauge::UpdatePool(kFrame);
    EXPECT_EQ(camera.m_nDrawn, 2) << "the bar and its filled part";
    EXPECT_FALSE(pGauge->IsFree());

    pPlayer.reset();
    EXPECT_TRUE(pGauge->IsFree()) << "the gauge went with its player";
    camera.m_nDrawn = 0;
    for (int i = 0; i < 10; ++i)
        CHudProgressGauge::UpdatePool(kFrame);
    EXPECT_EQ(camera.m_nDrawn, 0);
    SetHudProgressGaugeView(nullptr);
}
} // namespace
