// Spit drops as they are drawn: the kind's spit textures, a blob that grows as it flies, dimmed at night,
// and gone after three seconds of flight.
#include "game/fx/trails/FxSpitDrops.h"

#include "engine/foundation/math/Random.h"
#include "game/fx/blasts/FxBleeding.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/weather/DayNightCycle.h"

#include <gtest/gtest.h>

namespace
{
TEST(SpitDropLook, ABlobOfItsKindsTexturesGrowsAsItFliesAndDimsAtNight)
{
    ClearSpitDrops();
    RandomSeed(7);
    CDayNightCycle* pCycle = CDayNightCycle::Create();
    ASSERT_NE(pCycle, nullptr);
    pCycle->m_bRunning = false;
    pCycle->m_fStartHour = 12.0f; // midday: no night at all
    const float s[3] = {0.0f, 1000.0f, 0.0f}, t[3] = {300.0f, 0.0f, 0.0f};
    const struct
    {
        int32_t nType;
        int32_t nFirstTexture;
    } kinds[] = {{0, 66428}, {1, 66435}, {2, 66428}};
    for (const auto& k : kinds)
        ASSERT_TRUE(LaunchSpitDrop(s, t, 2000.0f, 5.0f, 10.0f, 1.0f, k.nType, 1)); // a high lob
    for (int32_t n = 0; n < 3; ++n)
    {
        CFxParticleDesc look;
        ASSERT_TRUE(GetSpitDropLook(n, &look));
        EXPECT_GE(look.m_nTexture, kinds[n].nFirstTexture) << n;
        EXPECT_LT(look.m_nTexture, kinds[n].nFirstTexture + 4) << n;
        EXPECT_FLOAT_EQ(look.m_fSize, 50.0f);
        EXPECT_EQ(look.m_Color[0], 127) << "full grey by day";
        EXPECT_EQ(look.m_Color[3], 255);
    }
    UpdateSpitDrops(0.5f);
    CFxParticleDesc look;
    ASSERT_TRUE(GetSpitDropLook(0, &look));
    EXPECT_FLOAT_EQ(look.m_fSize, 90.0f) << "80 units wider a second";
    pCycle->m_fStartHour = 0.0f; // midnight
    ASSERT_TRUE(GetSpitDropLook(0, &look));
    EXPECT_EQ(look.m_Color[0], 63) << "half as bright at night";
    EXPECT_FALSE(GetSpitDropLook(3, &look));

    // Nothing to land on: after three seconds of flight the drops are gone (well before falling 5000 units).
    UpdateSpitDrops(2.4f);
    EXPECT_EQ(GetSpitDropCount(), 3);
    UpdateSpitDrops(0.2f);
    EXPECT_EQ(GetSpitDropCount(), 0);
    CDayNightCycle::Destroy();
    ClearSpitDrops();
}
} // namespace
