// What the effects read of the game's world: night factors of the day-and-night clock, the fog and ambient
// colours it publishes, the weather's wet-skin value, the effect light pool, the point-light colour
// factor and the depth blur's focus from the game session's camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/effects/EffectEnvironment.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxMeteo.h"

namespace
{
// The day runs from 6 to 20 and each ramp is 1 hour wide. The outside ramp starts at the day's
// limit and reaches full night an hour beyond it. The inside one is centred on the limit, so it is
// 0.5 at 6:00 and 0 at 6:30. The shrunk one lies wholly within the day, still 1 at 6:00 and 0.5 at
// 6:30.
TEST(EffectServices, NightFactorRampsOutsideAndInsideTheDay)
{
    CDayNightCycle c;
    c.m_fDayStart = 6.0f;
    c.m_fDayEnd = 20.0f;
    c.m_bRunning = false; // the hour is the start hour
    struct SCase
    {
        float fHour, fOutside, fInside, fShrunk;
        bool bNight;
    };
    // Dawn itself still counts as night, and one minute later it is day; the last row checks that
    // minute, with both inner ramps lower by 1/60. At 19.75 the evening side mirrors the morning:
    // 0.25 for the centred ramp and 0.75 for the shrunk one.
    const SCase aCases[] = {
        {12.0f, 0.0f, 0.0f, 0.0f, false}, {20.5f, 0.5f, 1.0f, 1.0f, true}, {21.5f, 1.0f, 1.0f, 1.0f, true},
        {3.0f, 1.0f, 1.0f, 1.0f, true},   {5.5f, 0.5f, 1.0f, 1.0f, true},  {6.0f, 0.0f, 0.5f, 1.0f, true},
        {6.5f, 0.0f, 0.0f, 0.5f, false},  {19.75f, 0.0f, 0.25f, 0.75f, false},
        {6.0f + 1.0f / 60.0f, 0.0f, 0.5f - 1.0f / 60.0f, 1.0f - 1.0f / 60.0f, false},
    };
    for (const SCase& k : aCases)
    {
        c.m_fStartHour = k.fHour;
        EXPECT_NEAR(k.fOutside, CDayNightCycle::GetNightFactor(&c, 1.0f, 1), 1e-5f) << k.fHour;
        EXPECT_NEAR(k.fInside, CDayNightCycle::GetNightFactorInside(&c, 1.0f), 1e-5f) << k.fHour;
        EXPECT_NEAR(k.fShrunk, CDayNightCycle::GetNightFactorShrunk(&c, 1.0f), 1e-5f) << k.fHour;
        EXPECT_EQ(k.bNight, c.IsNight()) << k.fHour;
    }
    // A negative width lays the ramps inside the day hours.
    c.m_fStartHour = 6.5f;
    // At 6:30 this gives 0.5, the same as the shrunk ramp in the table.
    EXPECT_NEAR(CDayNightCycle::GetNightFactor(&c, -1.0f, 0), 0.5f, 1e-5f);
    // Without a cycle the factor is that of full day, so callers may pass null.
    EXPECT_EQ(0.0f, CDayNightCycle::GetNightFactor(nullptr, 1.0f, 0));
    // The stopped clock hands the start hour straight to GetHour, which must not let the NaN
    // through.
    c.m_fStartHour = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(0.0f, c.GetHour()) << "an unusable hour reads as midnight";
}

TEST(EffectServices, CycleAndWeatherPublishToTheEffects)
{
    // The environment is shared by the whole process, so the test starts from its defaults and
    // restores them at the end. The values set below differ from these defaults, so a field that
    // is not published shows.
    ResetEffectEnvironment();
    EXPECT_EQ(2000.0f, GetEffectEnvironment().m_fFogStart);
    EXPECT_EQ(128, GetEffectEnvironment().m_aFogColour[3]);
    CDayNightCycle c;
    c.m_fFogStart = 100.0f;
    c.m_aFogColour[3] = 0;
    c.m_aAmbientColour1[0] = 0.75f;
    // Update copies the cycle's fog and ambient colours to the environment; the cycle is not
    // stepped, so the values arrive exactly as set.
    c.Update();
    EXPECT_EQ(1, c.m_nUpdates);
    EXPECT_EQ(100.0f, GetEffectEnvironment().m_fFogStart);
    EXPECT_EQ(0, GetEffectEnvironment().m_aFogColour[3]);
    EXPECT_EQ(0.75f, GetEffectEnvironment().m_aAmbientColour1[0]);

    CFX_Meteo m;
    m.m_fSkinDiffuseLevelReturnValue = 0.275f;
    m.m_fCloudsReturnValue = 0.25f;
    m.Publish();
    EXPECT_FLOAT_EQ(0.275f, GetEffectEnvironment().m_fWetSkin);
    EXPECT_EQ(0.25f, GetEffectEnvironment().m_fCloud);

    EXPECT_EQ(1.0f, GetEffectEnvironment().m_fPointLightColourFactor);
    EXPECT_TRUE(SetPointLightColourFactor(0.5f));
    // NaN and negative factors are refused, and the 0.5 taken before them stays.
    EXPECT_FALSE(SetPointLightColourFactor(std::nanf("")));
    EXPECT_FALSE(SetPointLightColourFactor(-1.0f));
    EXPECT_EQ(0.5f, GetEffectEnvironment().m_fPointLightColourFactor);
    ResetEffectEnvironment();
}

TEST(EffectServices, WeatherSavedIntoItsRecordRestartsFromTheSunAndComesBack)
{
    ResetEffectEnvironment();
    CFX_Meteo m;
    // This sets the clouds, luminosity and water levels that the record is expected to hold as 1.
    // The rain, status and status time are then set by hand, to values that can be told apart.
    m.SetInitialWeather(4); // a wet storm
    m.m_fRainLevel = 0.8f;
    m.m_eStatus = 3;
    m.m_fStatusTime = 12.0f;
    SWeatherRecord record;
    m.CopyToRecord(record);
    EXPECT_EQ(record.fRainLevel, 0.8f);
    EXPECT_EQ(record.fCloudsLevel, 1.0f);
    EXPECT_EQ(record.fLuminosityLevel, 1.0f);
    EXPECT_EQ(record.fWaterOutput, 1.0f);
    EXPECT_EQ(record.nStatus, 3);
    EXPECT_EQ(record.fStatusTime, 12.0f);

    // The record is filled before the reset, so it keeps the storm while the weather goes back to
    // the sun. The reset publishes by itself.
    m.Reset();
    EXPECT_EQ(m.m_eStatus, 0) << "the sun";
    EXPECT_EQ(m.m_fCloudsLevel, 0.0f);
    EXPECT_EQ(GetEffectEnvironment().m_fWetSkin, 0.0f) << "published dry";
    EXPECT_EQ(GetEffectEnvironment().m_fWaterLevel, 0.0f);

    // Loading a record publishes too: the effects see the wet skin and the clouds without a call
    // to Publish.
    m.CopyFromRecord(record);
    EXPECT_EQ(m.m_eStatus, 3);
    EXPECT_EQ(m.m_fRainLevel, 0.8f);
    EXPECT_FLOAT_EQ(GetEffectEnvironment().m_fWetSkin, 0.55f) << "published wet again";
    EXPECT_EQ(GetEffectEnvironment().m_fCloud, 1.0f);
    record.nStatus = 9; // not a state
    // An unknown status falls back to 0, the sun, instead of being stored.
    m.CopyFromRecord(record);
    EXPECT_EQ(m.m_eStatus, 0);
    ResetEffectEnvironment();
}

class Camera final : public IGameSessionCamera
{
public:
    void GetFocusPosition(float* p) const override
    {
        p[0] = 1.0f;
        p[1] = 2.0f;
        p[2] = 3.0f;
    }
};

// A focus point needs an installed source, a session and a camera in that session. The test adds
// them one at a time, and the call must return false until the last is there.
TEST(EffectServices, FocusComesFromTheSessionCamera)
{
    ResetEffectEnvironment();
    float f[3] = {};
    EXPECT_FALSE(GetEffectFocusPoint(f));
    InstallEffectFocusSource();
    EXPECT_FALSE(GetEffectFocusPoint(f)); // no session
    CGameSession* s = CGameSession::Create();
    EXPECT_FALSE(GetEffectFocusPoint(f)); // no camera
    Camera cam;
    s->SetCamera(&cam);
    EXPECT_TRUE(GetEffectFocusPoint(f));
    EXPECT_EQ(3.0f, f[2]);
    // A count of 5 is refused and 1 is taken. A player without a lamp gives null, and a lamp index
    // of 4 is refused even when the lamp is null.
    EXPECT_FALSE(s->SetLocalPlayerCount(5));
    EXPECT_TRUE(s->SetLocalPlayerCount(1));
    EXPECT_EQ(nullptr, s->GetLocalPlayerLamp(0));
    EXPECT_FALSE(s->SetLocalPlayerLamp(4, nullptr));
    // The session was given the address of a local camera, so it is destroyed before that camera
    // goes out of scope.
    CGameSession::Destroy();
    ResetEffectEnvironment();
}

TEST(EffectServices, LightPoolMakesSwitchedOffKind3LightsInTheObjectList)
{
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    ObjectListClear();
    // The pool's count is compared with its earlier value because other tests may have made
    // lights, while the object list was just cleared and must hold exactly one.
    const int32_t nBefore = CEffectLightPool::GetCreatedCount();
    CMorvaInstanceLight* p = CEffectLightPool::CreateLight();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(nBefore + 1, CEffectLightPool::GetCreatedCount());
    EXPECT_EQ(1, ObjectListCount());
    EXPECT_EQ(3, p->m_nKind);
    // With no intensity and no range, and parked at a height of -50000, a new light has no effect
    // on the scene until its user sets it up.
    EXPECT_EQ(0.0f, p->m_fIntensity);
    EXPECT_EQ(0.0f, p->m_fRange);
    float pos[4];
    // The qualified call runs the base class's own version, even if the instance light overrides
    // it.
    p->CMorvaBaseLight::GetPosition(pos);
    EXPECT_EQ(-50000.0f, pos[1]);
    EXPECT_EQ(-1, p->CMorvaBaseLight::m_nId);
    ObjectListClear();
}
} // namespace
