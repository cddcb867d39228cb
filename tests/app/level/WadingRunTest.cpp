// The player wading in the sample camp's water, in the built game on the OpenGL device (EGL surfaceless, llvmpipe
// without a GPU; ROOKFIELD_SKIP_GL_TESTS=1 skips it) with stepped time: the camp's low block holds water (its
// water class, 50 units deep over the ledge's floor). On the dry flat block the player's water tracker leaves
// nothing; once he stands in the low block's water, a ripple spreads where he stands and his small splash
// (rings and a spray of drops) rises at the water's surface; each time he has moved more than 100 units the
// next follows, and standing still he leaves no new one. The frame of his second stride is "Wading.png", saved
// beside the test binary.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace apptest;

namespace
{
constexpr int32_t kWadingFrameWidth = 320, kWadingFrameHeight = 180;
// The low block's centre from the flat block's (the spawn's): one block along x and z, on the ledge's floor.
constexpr float kWadingLowBlock[3] = {2000.0f, -100.0f, 2000.0f};
constexpr float kWadingStep = 150.0f; // the second stand, along x
// The steps, in frames of play (30 a second).
constexpr int32_t kWadingDryAt = 5, kWadingFirstAt = 10, kWadingFirstSeen = 14, kWadingSecondAt = 20,
                  kWadingSecondSeen = 24, kWadingStillSeen = 40;

// The water effects the pool holds within 200 units (x, z) of a point: ripples, splash rings and spray drops;
// the highest of them.
struct SWadingEffects
{
    int32_t nRipples = 0, nRings = 0, nDrops = 0;
    float fTop = -1.0e9f;
};
SWadingEffects WaterEffectsAbout(const SVec3& P)
{
    SWadingEffects out;
    const CFxParticles* pPool = CFxParticles::GetCurrent();
    const auto near = [&](const float* v) { return std::hypot(v[0] - P.x, v[2] - P.z) <= 200.0f; };
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListOriented); ++i)
    {
        SFxOrientedSprite* p = const_cast<CFxParticles*>(pPool)->GetOrientedSprite(i);
        if (!near(p->m_vPos))
            continue;
        out.nRipples += p->m_pfnUpdate == &WaterRippleUpdate ? 1 : 0;
        out.nRings += p->m_pfnUpdate == &WaterRingUpdate ? 1 : 0;
        out.fTop = std::max(out.fTop, p->m_vPos[1]);
    }
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        SFxSprite* p = const_cast<CFxParticles*>(pPool)->GetSprite(i);
        out.nDrops += p->m_pfnUpdate == &WaterSprayUpdate && near(p->m_vPos) ? 1 : 0;
    }
    return out;
}

TEST(WadingRun, ThePlayerInTheLowBlocksWaterLeavesARippleAndASplashAtEachStride)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const std::filesystem::path keep = std::filesystem::current_path() / "Wading.png"; // beside the test binary
    CSampleCampRun run(szData, kWadingFrameWidth, kWadingFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    run.KeepWalkersWhereTheCampPlacesThem();
    int32_t nInPlay = 0;
    SVec3 vSpawn, vFirst, vSecond;
    float fDryLevel = 0.0f, fWetLevel = 0.0f;
    SWadingEffects dry, first, second, still;
    bool bSaved = false;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        const CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0))
        {
            if (game.GetFrameCount() >= 900)
                game.RequestQuit();
            return;
        }
        CPersonnage* pPlayer = pSession->GetPlayer(0);
        if (!pPlayer)
            return;
        ++nInPlay;
        if (nInPlay == kWadingDryAt)
        {
            vSpawn = pPlayer->m_vPosition;
            fDryLevel = GetWaterLevelAt(vSpawn);
            dry = WaterEffectsAbout(vSpawn);
        }
        else if (nInPlay == kWadingFirstAt)
            pPlayer->TeleportTo(SVec3(vSpawn.x + kWadingLowBlock[0], kWadingLowBlock[1], vSpawn.z + kWadingLowBlock[2]));
        else if (nInPlay == kWadingFirstSeen)
        {
            vFirst = pPlayer->m_vPosition;
            fWetLevel = GetWaterLevelAt(vFirst);
            first = WaterEffectsAbout(vFirst);
        }
        else if (nInPlay == kWadingSecondAt)
            pPlayer->TeleportTo(SVec3(vFirst.x + kWadingStep, vFirst.y, vFirst.z));
        else if (nInPlay == kWadingSecondSeen)
        {
            vSecond = pPlayer->m_vPosition;
            second = WaterEffectsAbout(vSecond);
            const CDisplay* pDisplay = GetDisplay();
            bSaved = pDisplay && pDisplay->m_pSwapChain && pDisplay->m_pSwapChain->SaveFramePng("Wading.png");
        }
        else if (nInPlay == kWadingStillSeen)
        {
            still = WaterEffectsAbout(vSecond);
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    LogPrintf("WadingRun: dry at (%.0f, %.0f, %.0f) level %.0f: %d ripples; wet at (%.0f, %.0f, %.0f) level %.0f: %d "
              "ripples, %d rings, %d drops, top %.0f; then %d ripples, %d rings; still %d ripples\n",
              double(vSpawn.x), double(vSpawn.y), double(vSpawn.z), double(fDryLevel), dry.nRipples, double(vFirst.x),
              double(vFirst.y), double(vFirst.z), double(fWetLevel), first.nRipples, first.nRings, first.nDrops,
              double(first.fTop), second.nRipples, second.nRings, still.nRipples);
    ASSERT_EQ(nResult, 0);
    if (bSaved)
        std::filesystem::copy_file(run.Root() / "Bin/Wading.png", keep, std::filesystem::copy_options::overwrite_existing);
    ASSERT_GE(nInPlay, kWadingStillSeen) << "the camp never came into play";
    EXPECT_LT(fDryLevel, vSpawn.y) << "the spawn stands dry";
    EXPECT_EQ(dry.nRipples + dry.nRings + dry.nDrops, 0) << "no water effect on dry ground";
    ASSERT_FLOAT_EQ(fWetLevel, SampleData::kCampWaterHeight) << "the low block's water";
    ASSERT_LT(vFirst.y, fWetLevel) << "the player stands in the water";
    // The first stride into the water: its ripple and its small splash (rings and a spray) at the surface.
    EXPECT_EQ(first.nRipples, 1);
    EXPECT_GE(first.nRings, 1);
    EXPECT_GE(first.nDrops, 1);
    EXPECT_GE(first.fTop, fWetLevel - 1.0f) << "the splash rises at the water's surface";
    // 150 units on: a second ripple and splash (the first's still spreading within reach).
    EXPECT_EQ(second.nRipples, 2);
    EXPECT_GT(second.nRings, first.nRings);
    // Standing still: no new ripple (the two fade; none is added).
    EXPECT_LE(still.nRipples, second.nRipples);
}
} // namespace
