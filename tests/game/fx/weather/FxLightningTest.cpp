// Lightning: the validator's countdown sends a strike that the sender plays too; a received strike takes
// the pool's records, flashes with a borrowed light and gives it back; bad strike events are ignored; the
// flash's brightness curve.
#include "game/fx/weather/FxLightning.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/lights/LightsManager.h"
#include "game/fx/pools/FxLightPool.h"
#include "tests/game/fx/FxPoolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Event 197's payload as it travels: its fields are declared x, y, z, bolt flag, a 16-bit -1, and the last
// declared goes first.
std::vector<uint8_t> StrikePayload(float x, float y, float z)
{
    std::vector<uint8_t> bytes(CFX_Meteo_Lightning::kStrikePayloadBytes, 0);
    bytes[0] = bytes[1] = 0xFF; // the 16-bit -1
    bytes[2] = 0;               // no bolt
    std::memcpy(&bytes[3], &z, 4);
    std::memcpy(&bytes[7], &y, 4);
    std::memcpy(&bytes[11], &x, 4);
    return bytes;
}

TEST(LightningFlash, TheFlashRisesOverItsFirstTenthAndFadesOverTheRest)
{
    const struct
    {
        float fAge, fBrightness;
    } cases[] = {{0.0f, 0.0f}, {0.025f, 0.125f}, {0.05f, 0.5f}, {0.1f, 1.0f}, {0.55f, 0.5f}, {1.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(LightningFlashBrightness(c.fAge), c.fBrightness, 1e-5f) << c.fAge;
}

using LightningTest = FxPoolFixture;

TEST_F(LightningTest, AReceivedStrikeFlashesWithABorrowedLightAndGivesItBack)
{
    ASSERT_TRUE(MorvaEngine::GetLevelArena() || MorvaEngine::CreateLevelArena(1u << 20));
    ObjectListClear();
    LightsManager::GetInstance(); // the level's lights manager
    CFxLightPool::Init(4, 1);
    RandomSeed(77);
    CFX_Meteo_Lightning lightning;
    ASSERT_EQ(CFX_Meteo_Lightning::Get(), &lightning);
    EXPECT_GE(lightning.m_fStrikeTimer, 3.0f);
    EXPECT_LE(lightning.m_fStrikeTimer, 6.0f);

    // Short or non-finite strikes change nothing.
    const std::vector<uint8_t> bad = StrikePayload(NAN, 0, 0);
    lightning.ProcessNetworkEvent(CFX_Meteo_Lightning::kStrikeEvent, bad.data(), int32_t(bad.size()));
    const std::vector<uint8_t> good = StrikePayload(100.0f, 600.0f, 2500.0f);
    lightning.ProcessNetworkEvent(CFX_Meteo_Lightning::kStrikeEvent, good.data(), 12);
    lightning.ProcessNetworkEvent(196, good.data(), int32_t(good.size()));
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0);

    lightning.ProcessNetworkEvent(CFX_Meteo_Lightning::kStrikeEvent, good.data(), int32_t(good.size()));
    ASSERT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 1) << "the strike";
    CFxManager::Get().SetFrameTime(1.0f / 30.0f, false);
    m_pPool->Update(1.0f / 30.0f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 2) << "the first flash at once";
    EXPECT_EQ(CFxLightPool::Get()->CountFree(), 3) << "the flash borrows a plain light";
    for (int i = 0; i < 90; ++i)
        m_pPool->Update(1.0f / 30.0f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0) << "a strike lives at most 1.3 s";
    EXPECT_EQ(CFxLightPool::Get()->CountFree(), 4) << "every flash gave its light back";
    CFxLightPool::Free();
    ObjectListClear(); // the pool's lights belong to the object list
    LightsManager::DestroyInstance();
}

TEST_F(LightningTest, TheCountdownSendsAStrikeThatTheSenderPlaysAndWaitsSevenToThirteenSeconds)
{
    RandomSeed(5);
    CFX_Meteo_Lightning lightning;
    const float fFirst = lightning.m_fStrikeTimer;
    lightning.Tick(fFirst - 0.01f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 0) << "not yet";
    lightning.Tick(0.02f);
    EXPECT_EQ(m_pPool->GetCount(CFxParticles::e_ListParticles), 1) << "sent and played here too";
    EXPECT_GE(lightning.m_fStrikeTimer, 7.0f - 0.02f);
    EXPECT_LE(lightning.m_fStrikeTimer, 13.0f);
}
} // namespace
