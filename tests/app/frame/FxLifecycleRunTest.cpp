// The effect manager driven by the built game in the sample camp, on the memory device, in stepped game time:
// the load makes the level's clock, weather and light pool; an explosion spawned beside the player lives in
// the particle pool for a while and dies away frame by frame; the clock runs from the raid's hour. The
// camp's smouldering torch stub lies on the ground from the start and its tip smokes while the weather is
// dry; in heavy rain its smoke stops.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/fire/FxBarrelFire.h"
#include "game/fx/fire/FxFire.h"
#include "game/fx/fire/FxItemFire.h"
#include "game/fx/pools/FxWorldItemEffects.h"
#include "game/fx/pools/FxPartGenerator.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/pools/FxParticles.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkLayer.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

// The slot of the first ground object of the smouldering kind, -1 when none lies in the level.
int32_t SmoulderingSlot()
{
    const CWorldItemManager* pItems = CWorldItemManager::Get();
    for (int32_t i = 0; pItems && i < pItems->GetCapacity(); ++i)
        if (const SWorldItemSlot* pSlot = pItems->GetSlot(i); pSlot && !pSlot->IsFree())
            if (const SObjectDefinition* pDefinition = CObjectList::Get().GetAt(pSlot->nDefinition);
                pDefinition && pDefinition->m_nKind == CWorldItemManager::kSmoulderingKind)
                return i;
    return -1;
}

// The smoke sprites rising from that slot's smouldering tip (within 40 units across, 80 above it).
int32_t SmokeAtTip(int32_t nSlot)
{
    const CWorldItemManager* pItems = CWorldItemManager::Get();
    const SWorldItemSlot* pSlot = pItems ? pItems->GetSlot(nSlot) : nullptr;
    CFxParticles* pPool = CFxParticles::GetCurrent();
    if (!pSlot || !pPool)
        return 0;
    float tip[3];
    WorldItemTipPoint(*pSlot, tip);
    int32_t n = 0;
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
        if (const SFxSprite* p = pPool->GetSprite(i); p->m_pfnUpdate == &FadingFlameUpdate)
            n += std::hypot(p->m_vPos[0] - tip[0], p->m_vPos[2] - tip[2]) < 40.0f && p->m_vPos[1] >= tip[1] - 1.0f &&
                         p->m_vPos[1] < tip[1] + 80.0f
                     ? 1
                     : 0;
    return n;
}

// The pool's live records but the sprites the camp's steady fire barrel, steam vent and smouldering stub keep
// releasing.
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
    const int32_t nStub = SmoulderingSlot();
    nSteady += nStub >= 0 ? SmokeAtTip(nStub) : 0;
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
    constexpr double kFrame = 1.0 / 30.0;
    int32_t nInPlay = 0, nSpawnedAt = -1, nPeak = 0, nGoneAt = -1;
    bool bSystemsInPlay = false;
    // The smouldering stub: its slot, its smoke in dry weather (most sprites seen at once over 10 frames),
    // then the smoke left 20 frames into heavy rain.
    int32_t nStub = -1, nDrySmoke = 0, nWetSmoke = -1, nRainAt = -1;
    float fHourAtSpawn = -1.0f, fHourAtEnd = -1.0f;
    run.SetFrameHook(kFrame, 1500, [&](CMainGame& game) {
        PutNpcsOnThePlayersTeam(); // a quiet camp: no fight's sparks in the pool
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0))
            return;
        ++nInPlay;
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        if (nInPlay >= 20 && nInPlay < 30)
        {
            nStub = SmoulderingSlot();
            nDrySmoke = std::max(nDrySmoke, nStub >= 0 ? SmokeAtTip(nStub) : 0);
        }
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
                // Heavy rain from now on: the weather's state machine held, its rain above the stub's limit.
                if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
                {
                    pMeteo->m_bDynamic = false;
                    pMeteo->m_fRainLevel = 0.8f;
                    nRainAt = nInPlay;
                }
                else
                    game.RequestQuit();
            }
        }
        else if (nRainAt > 0 && nInPlay == nRainAt + 20)
        {
            nWetSmoke = nStub >= 0 ? SmokeAtTip(nStub) : -1;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    ASSERT_EQ(nResult, 0);
    ASSERT_GT(nSpawnedAt, 0) << "the camp never came into play";
    EXPECT_TRUE(bSystemsInPlay) << "the load makes the clock, the weather, the rain and the light pool";
    EXPECT_GT(nPeak, 0) << "the explosion made no particles";
    ASSERT_GT(nGoneAt, nSpawnedAt + 1) << "the explosion never died away (peak " << nPeak << ")";
    // The camp's hour runs with the game time while the effect plays (the sample's day is 600 s long or more:
    // well under an hour of the day passes in these frames, but some does).
    EXPECT_GT(fHourAtEnd, fHourAtSpawn) << "the level's clock stood still";
    ASSERT_GE(nStub, 0) << "the camp's smouldering stub lies on the ground";
    EXPECT_GE(nDrySmoke, 2) << "its tip smokes in dry weather";
    ASSERT_GT(nRainAt, 0);
    EXPECT_EQ(nWetSmoke, 0) << "no smoke in heavy rain";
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
    constexpr double kFrame = 1.0 / 30.0;
    int32_t nInPlay = 0;
    bool bLoaded = false, bFollowed = false, bSubmitted = false;
    float fDistanceOff = -1.0f;
    run.SetFrameHook(kFrame, 1500, [&](CMainGame& game) {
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
    });
    const int nResult = run.Play();
    ASSERT_EQ(nResult, 0);
    EXPECT_TRUE(bLoaded) << "the camp's load made no sky dome";
    EXPECT_TRUE(bFollowed) << "the dome stands " << fDistanceOff << " (squared) off the camera";
    EXPECT_TRUE(bSubmitted) << "the dome was not drawn";
    EXPECT_EQ(CFxManager::Get().GetSkyDome(), nullptr) << "the close frees the dome";
}
} // namespace
