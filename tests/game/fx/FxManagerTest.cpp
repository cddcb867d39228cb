// The effect manager's events handed to an instance, the empty-slot refusal, ApproachValue, the level's
// effect systems made by the load and freed by the close, and the families' hooks in their places.
#include "game/fx/FxManager.h"
#include "game/fx/FxFamilies.h"
#include "game/fx/water/FxRain.h"

#include "engine/foundation/debug/Log.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxParticles.h"

#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "support/LogCapture.h"

#include "game/fx/pools/FxPartGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A particle generator that keeps the records it is handed.
class CRecordingInstance final : public CFX_PartGenerator
{
public:
    bool HandleMessage(const SWorldEvent* pEvent) override
    {
        m_Events.push_back(*pEvent);
        return true;
    }
    std::vector<SWorldEvent> m_Events;
};

TEST(FxManagerEvents, GeneratorEventsReachTheirInstanceWithTheWholeRecordAndEmptySlotsAreIgnored)
{
    CKelvarWorld world{nullptr};
    world.InitInstanceTable(8);
    world.SetInstanceCount(0);
    CRecordingInstance generator;
    ASSERT_TRUE(world.PlaceInstance(3, &generator));
    CFxManager& fx = CFxManager::Get();

    for (uint32_t nCode : {1550u, 1551u, 1552u, 1553u})
    {
        const uint64_t aArgs[4] = {0x5000003, 7, 8, 9}; // the slot is the id's low 24 bits
        fx.OnEvent(nCode, aArgs, 4);
    }
    ASSERT_EQ(generator.m_Events.size(), 4u);
    EXPECT_EQ(generator.m_Events[0].m_nId, 1550u);
    EXPECT_EQ(generator.m_Events[3].m_nId, 1553u);
    EXPECT_EQ(generator.m_Events[2].m_nArgCount, 4u);
    EXPECT_EQ(generator.m_Events[2].m_aArgs[3], 9u);

    // Codes without an action, and a generator event naming an empty slot, do nothing; the empty slot is
    // said once however often it comes.
    const uint64_t aOther[7] = {3, 1, 2, 3, 4, 5, 6};
    for (uint32_t nCode : {1510u, 1520u, 1595u, 1554u})
        fx.OnEvent(nCode, aOther, 7);
    const uint64_t aEmpty[1] = {6};
    const std::string log = testsupport::CaptureLog([&] {
        for (int i = 0; i < 3; ++i)
            fx.OnEvent(1550, aEmpty, 1);
    });
    EXPECT_EQ(generator.m_Events.size(), 4u);
    // An instance that is no generator is left alone.
    CKelvarInstance plain;
    ASSERT_TRUE(world.PlaceInstance(4, &plain));
    const uint64_t aPlain[2] = {4, 0x10000};
    fx.OnEvent(1550, aPlain, 2);
    world.ReleaseInstance(&plain);
    size_t nLines = 0;
    for (size_t at = log.find("no instance in slot"); at != std::string::npos; at = log.find("no instance in slot", at + 1))
        ++nLines;
    EXPECT_LE(nLines, 1u);
    world.ReleaseInstance(&generator);
}

TEST(FxManagerEvents, ApproachValueMovesByTheEffectTimeAndNeverOvershoots)
{
    CFxManager& fx = CFxManager::Get();
    const float fPrevious = fx.GetUnpausedFrameTime();
    fx.SetFrameTime(0.5f, false);
    struct SCase
    {
        float fValue, fTarget, fSpeed, fResult;
    } cases[] = {
        {0.0f, 1.0f, 10.0f, 1.0f}, // would pass the target
        {0.0f, 10.0f, 4.0f, 2.0f},
        {5.0f, 0.0f, 4.0f, 3.0f},
        {5.0f, 4.5f, 4.0f, 4.5f},
        {2.0f, 2.0f, 4.0f, 2.0f},
    };
    for (const SCase& c : cases)
        EXPECT_FLOAT_EQ(ApproachValue(c.fValue, c.fTarget, c.fSpeed), c.fResult) << c.fValue << " -> " << c.fTarget;
    fx.SetFrameTime(0.5f, true); // paused: nothing moves
    EXPECT_FLOAT_EQ(ApproachValue(0.0f, 1.0f, 10.0f), 0.0f);
    fx.SetFrameTime(fPrevious, false);
}

// Two levels' loads and closes in one process: each load makes the level's clock and weather afresh, each
// close frees them (the pointers null, so a reader between levels sees no level), and the frame's update
// writes the light pool's line while the pool is there.
TEST(FxManagerLifecycle, EachLevelMakesItsEffectSystemsAndTheCloseFreesThem)
{
    CFxManager& fx = CFxManager::Get();
    ASSERT_EQ(CDayNightCycle::Get(), nullptr) << "no level before the first load";
    ASSERT_EQ(CFX_Meteo::Get(), nullptr);
    CFxParticles* pKept = CFxParticles::GetCurrent();
    for (int nLevel = 0; nLevel < 2; ++nLevel)
    {
        int nContext = 0;
        fx.ResetForLevel();
        EXPECT_EQ(fx.GetUnpausedFrameTime(), 0.0f);
        EXPECT_EQ(fx.GetContext(), nullptr);
        EXPECT_EQ(CFxParticles::GetCurrent(), CFxParticles::GetStatic());
        ASSERT_NE(CDayNightCycle::Get(), nullptr);
        fx.Init(&nContext);
        EXPECT_EQ(fx.GetContext(), &nContext);
        ASSERT_NE(CFX_Meteo::Get(), nullptr);
        EXPECT_EQ(CFX_Meteo::Get()->m_eStatus, 0) << "a level starts in the sun";
        fx.CreateRain();
        ASSERT_NE(CFxRain::Get(), nullptr) << "the level's rain";
        EXPECT_EQ(CFxRain::Get()->m_pSplashes, CFxRainSplashes::Get());
        CFxLightPool::Init(4, 1);
        CDayNightCycle::Get()->SetStartHourHHMM(800);

        ScreenLogReset(true);
        fx.SetFrameTime(0.5f, true); // paused: the hour stands still
        fx.Update();
        EXPECT_FLOAT_EQ(CDayNightCycle::Get()->GetHour(), 8.0f);
        int nLightLines = 0;
        for (const char* p = ScreenLogNext(); p; p = ScreenLogNext())
            nLightLines += std::strcmp(p, "Fx Lights Nb Free 4 / 4") == 0 ? 1 : 0;
        EXPECT_EQ(nLightLines, 1);
        EXPECT_EQ(CDayNightCycle::Get()->m_nUpdates, 1) << "the cycle publishes its lighting each frame";

        fx.Release();
        EXPECT_EQ(CDayNightCycle::Get(), nullptr);
        EXPECT_EQ(CFX_Meteo::Get(), nullptr);
        EXPECT_EQ(CFxLightPool::Get(), nullptr);
        EXPECT_FALSE(fx.HasRain());
        EXPECT_EQ(CFxRain::Get(), nullptr) << "the close frees the rain";
        EXPECT_EQ(CFxRainSplashes::Get(), nullptr);
        EXPECT_EQ(fx.GetContext(), nullptr);
        ScreenLogReset(true);
        fx.Update(); // between levels: nothing to step, no line
        EXPECT_EQ(ScreenLogNext(), nullptr);
    }
    fx.Release(); // twice is harmless
    fx.SetFrameTime(0.0f, false);
    CFxParticles::SetCurrent(pKept);
}

TEST(FxManagerLifecycle, TheEffectDeltaTimeIsTheFrameTimeUnlessPausedOrUnusable)
{
    CFxManager& fx = CFxManager::Get();
    struct SCase
    {
        float fFrame;
        bool bPaused;
        float fDelta;
    } cases[] = {
        {0.02f, false, 0.02f},
        {0.02f, true, 0.0f},
        {-1.0f, false, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
        {std::numeric_limits<float>::infinity(), false, 0.0f},
    };
    for (const SCase& c : cases)
    {
        fx.SetFrameTime(c.fFrame, c.bPaused);
        EXPECT_EQ(fx.GetUnpausedFrameTime(), c.fDelta) << c.fFrame << (c.bPaused ? " paused" : "");
    }
    fx.SetFrameTime(0.0f, false);
}
} // namespace

namespace
{
int s_nFxStandInSteps = 0; // the stand-in hook's runs

// A hook at a place the weather holds stands in for the day-and-night cycle; a freed place is skipped; the
// family registered again takes its place back.
TEST(FxManagerHooks, APlaceTakenOverOrFreedChangesTheStepUntilTheFamilyTakesItBack)
{
    CFxManager& fx = CFxManager::Get();
    CFxParticles* pKept = CFxParticles::GetCurrent();
    fx.ResetForLevel();
    ASSERT_NE(CDayNightCycle::Get(), nullptr);
    fx.SetFrameTime(0.0f, false);
    s_nFxStandInSteps = 0;

    ASSERT_TRUE(RegisterFxHook(e_FxStepUpdate, e_FxUpdateDayNightCycle, [] { ++s_nFxStandInSteps; }));
    fx.Update();
    EXPECT_EQ(s_nFxStandInSteps, 1);
    EXPECT_EQ(CDayNightCycle::Get()->m_nUpdates, 0) << "the stand-in holds the cycle's place";

    ASSERT_TRUE(RegisterFxHook(e_FxStepUpdate, e_FxUpdateDayNightCycle, nullptr));
    fx.Update();
    EXPECT_EQ(s_nFxStandInSteps, 1);
    EXPECT_EQ(CDayNightCycle::Get()->m_nUpdates, 0) << "a freed place is skipped";

    RegisterWeatherFx();
    fx.Update();
    EXPECT_EQ(s_nFxStandInSteps, 1);
    EXPECT_EQ(CDayNightCycle::Get()->m_nUpdates, 1) << "the weather holds its place again";

    fx.Release();
    fx.SetFrameTime(0.0f, false);
    CFxParticles::SetCurrent(pKept);
}

TEST(FxManagerHooks, AFullTableAndAnUnknownInstanceSubCodeAreRefusedWithALogLine)
{
    CFxManager::Get(); // the families hold their places
    // Places past the named ones, in a step nobody runs here, until the table refuses.
    int32_t nAdded = 0;
    const std::string full = testsupport::CaptureLog([&nAdded] {
        while (nAdded < 64 && RegisterFxHook(e_FxStepCreateRain, static_cast<EFxHookOrder>(1000 + nAdded), [] {}))
            ++nAdded;
    });
    EXPECT_LT(nAdded, 64);
    EXPECT_NE(full.find("hooks registered already"), std::string::npos) << full;
    for (int32_t i = 0; i < nAdded; ++i)
        EXPECT_TRUE(RegisterFxHook(e_FxStepCreateRain, static_cast<EFxHookOrder>(1000 + i), nullptr));

    for (int32_t nSubCode : {-1, 1, 3, 5, 1560})
    {
        const std::string log = testsupport::CaptureLog(
            [nSubCode] { EXPECT_FALSE(RegisterFxInstanceEffect(nSubCode, [](CKelvarInstance*) {})); });
        EXPECT_NE(log.find("names no instance effect"), std::string::npos) << nSubCode;
    }
}
} // namespace
