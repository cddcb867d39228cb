// The effect manager driven by the built game in the sample camp, on the memory device, in stepped game time:
// the load makes the level's clock, weather and light pool; an explosion spawned beside the player lives in
// the particle pool for a while and dies away frame by frame; the clock runs from the raid's hour.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/DayNightCycle.h"
#include "game/fx/FxBarrelFire.h"
#include "game/fx/FxFire.h"
#include "game/fx/FxPartGenerator.h"
#include "game/fx/FxExplosions.h"
#include "game/fx/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/FxMeteo.h"
#include "game/fx/FxParticles.h"
#include "game/player/character/Personnage.h"
#include "net/NetworkLayer.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

// The pool's live records but the sprites the camp's steady fire barrel and steam vent keep releasing.
int32_t LiveEffectRecords()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pPool)
        return 0;
    int32_t nSteady = 0;
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
    {
        const auto pfn = pPool->GetSprite(i)->m_pfnUpdate;
        nSteady += (pfn == &BarrelSparkUpdate || pfn == &BarrelGlowUpdate || pfn == &FireHazeSpriteUpdate ||
                    pfn == &PartGeneratorParticleUpdate)
                       ? 1
                       : 0;
    }
    return pPool->GetCount(CFxParticles::e_ListParticles) + pPool->GetCount(CFxParticles::e_ListSprites) +
           pPool->GetCount(CFxParticles::e_ListOriented) - nSteady;
}

TEST(FxLifecycleRun, AnExplosionInTheCampLivesAndDiesOverSteppedFrames)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    SGameStartup& startup = run.Startup();
    constexpr double kFrame = 1.0 / 30.0;
    CSteppedTimeSource clock(kFrame);
    int32_t nInPlay = 0, nSpawnedAt = -1, nPeak = 0, nGoneAt = -1;
    bool bSystemsInPlay = false;
    float fHourAtSpawn = -1.0f, fHourAtEnd = -1.0f;
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        if (game.GetFrameCount() >= 1500)
            game.RequestQuit();
        PutNpcsOnThePlayersTeam(); // a quiet camp: no fight's sparks in the pool
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0))
            return;
        ++nInPlay;
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        if (nInPlay == 30)
        {
            bSystemsInPlay = pCycle && CFX_Meteo::Get() && CFxLightPool::Get() && CFxManager::Get().HasRain();
            const SVec3& v = pSession->GetPlayer(0)->GetLogicalPosition();
            const float P[3] = {v.x + 300.0f, v.y, v.z};
            CFxParticles::GetCurrent()->Clear(); // what the camp itself left: the count is the explosion's
            SpawnLargeExplosionFx(P);
            nSpawnedAt = nInPlay;
            nPeak = LiveEffectRecords();
            fHourAtSpawn = pCycle ? pCycle->GetHour() : -1.0f;
        }
        else if (nSpawnedAt > 0 && nGoneAt < 0)
        {
            const int32_t nLive = LiveEffectRecords();
            if (nLive == 0)
            {
                nGoneAt = nInPlay;
                fHourAtEnd = pCycle ? pCycle->GetHour() : -1.0f;
                game.RequestQuit();
            }
        }
    };
    const int nResult = run.Play();
    ASSERT_EQ(nResult, 0);
    ASSERT_GT(nSpawnedAt, 0) << "the camp never came into play";
    EXPECT_TRUE(bSystemsInPlay) << "the load makes the clock, the weather, the rain and the light pool";
    EXPECT_GT(nPeak, 0) << "the explosion made no particles";
    ASSERT_GT(nGoneAt, nSpawnedAt + 1) << "the explosion never died away (peak " << nPeak << ")";
    // The camp's hour runs with the game time while the effect plays (the sample's day is 600 s long or more:
    // well under an hour of the day passes in these frames, but some does).
    EXPECT_GT(fHourAtEnd, fHourAtSpawn) << "the level's clock stood still";
}

// The sample camp's sky dome: loaded with the level; with the sky switch on it stands on camera 0 each
// frame and is submitted for drawing; the level's close frees it.
TEST(FxLifecycleRun, TheSkyDomeFollowsTheCameraWhileTheSkySwitchIsOn)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    SGameStartup& startup = run.Startup();
    constexpr double kFrame = 1.0 / 30.0;
    CSteppedTimeSource clock(kFrame);
    int32_t nInPlay = 0;
    bool bLoaded = false, bFollowed = false, bSubmitted = false;
    float fDistanceOff = -1.0f;
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        if (game.GetFrameCount() >= 1500)
            game.RequestQuit();
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0))
            return;
        ++nInPlay;
        CMorvaInstance* pDome = CFxManager::Get().GetSkyDome();
        if (nInPlay == 10)
        {
            bLoaded = pDome != nullptr;
            CFxManager::Get().SetSkyDisplay(true);
        }
        else if (nInPlay == 20 && pDome)
        {
            float aCamera[3] = {};
            CKelvarCamera::GetPosition(0, aCamera);
            const float dx = pDome->m_vPosition.x - aCamera[0], dy = pDome->m_vPosition.y - aCamera[1],
                        dz = pDome->m_vPosition.z - aCamera[2];
            fDistanceOff = dx * dx + dy * dy + dz * dz;
            bFollowed = fDistanceOff < 1.0f;
            bSubmitted = pDome->m_nDrawFrame >= 0;
            CFxManager::Get().SetSkyDisplay(false);
            game.RequestQuit();
        }
    };
    const int nResult = run.Play();
    ASSERT_EQ(nResult, 0);
    EXPECT_TRUE(bLoaded) << "the camp's load made no sky dome";
    EXPECT_TRUE(bFollowed) << "the dome stands " << fDistanceOff << " (squared) off the camera";
    EXPECT_TRUE(bSubmitted) << "the dome was not drawn";
    EXPECT_EQ(CFxManager::Get().GetSkyDome(), nullptr) << "the close frees the dome";
}
} // namespace
