// The rain in the built game: the sample camp turned to a wet storm falls around the camera and splashes on
// the camp's ground and on the player's head and shoulders, frame after frame of stepped game time, and its
// loop sound (the language bank's) plays; back to dry, nothing of it is drawn or heard.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/render/effects/EffectWorldInputs.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/weather/FxLightning.h"
#include "game/fx/FxManager.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/water/FxRain.h"
#include "game/fx/water/FxRainSplash.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
// Voices of the game's sound manager playing the rain's loop (the language bank's sound).
int32_t RainLoopVoices()
{
    const void* pResource = CResourceBank::Find(PackResourceId(0, e_ResourceSound, CFX_Meteo::kRainLoopSound));
    const CSoundManager* m = g_pSoundManager;
    int32_t n = 0;
    for (int32_t i = 0; pResource && m && i < m->m_nCapacity; ++i)
    {
        const SoundInstance& s = m->m_pSounds[size_t(i)];
        n += !s.m_bFree && s.m_bActive && s.m_pResource == pResource && s.m_pVoices[0] ? 1 : 0;
    }
    return n;
}

TEST(RainRun, AWetStormInTheCampFallsAndSplashesOnTheGroundAndThePlayer)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    constexpr double kFrame = 1.0 / 30.0;
    int32_t nInPlay = 0, nDrops = -1, nSplashes = -1, nFloorPoints = 0, nNeighbours = 0, nDropsAfterSun = -1;
    float fDropY = 0.0f, fFell = 0.0f, fWindSpeed = 0.0f, fSplashNearest = 1e30f;
    float fPlayerSplashAge[2] = {-1.0f, -1.0f};
    bool bPlayerSplashes = false;
    int32_t nRainLoops = -1, nRainLoopsAfterSun = -1;
    run.SetFrameHook(kFrame, 1500, [&](CMainGame& game) {
        PutNpcsOnThePlayersTeam();
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0))
            return;
        ++nInPlay;
        CFX_Meteo* pMeteo = CFX_Meteo::Get();
        CFxRain* pRain = CFxRain::Get();
        if (!pMeteo || !pRain)
            return;
        CPersonnage* pPlayer = pSession->GetPlayer(0);
        SCharacterRainSplash* pSplash = pPlayer ? pPlayer->GetRainSplash() : nullptr;
        if (nInPlay == 10)
            pMeteo->SetInitialWeather(4, false); // a wet storm that stays
        else if (nInPlay == 30)
        {
            nDrops = pRain->m_nDropCount;
            nRainLoops = RainLoopVoices();
            nSplashes = pRain->m_pSplashes->m_nCount;
            for (const DrawCommand* p : pRain->m_apNeighbours)
                nNeighbours += p ? 1 : 0;
            fDropY = pRain->m_aDrops[0].m_vPos[1];
            const float* W = pRain->m_vWind;
            fWindSpeed = std::sqrt(W[0] * W[0] + W[2] * W[2]);
            for (int32_t i = 0; i < CFxRainSplashes::kGridSide; ++i)
                for (int32_t j = 0; j < CFxRainSplashes::kGridSide; ++j)
                    nFloorPoints += pRain->m_pSplashes->GetGridPoint(i, j)[1] < CFxRainSplashes::kProbeHeight ? 1 : 0;
            // The splashes open near the player.
            const SVec3& v = pPlayer->GetLogicalPosition();
            for (int32_t n = 0; n < nSplashes; ++n)
            {
                const float* P = pRain->m_pSplashes->m_aSplashes[n].m_vPos;
                if (P[1] >= CFxRainSplashes::kProbeHeight)
                    continue;
                fSplashNearest = std::min(fSplashNearest, std::hypot(P[0] - v.x, P[2] - v.z));
            }
            if (pSplash && pSplash->m_nRows > 0)
                fPlayerSplashAge[0] = pSplash->m_apSplashes[0][0].m_Desc.m_fAge;
        }
        else if (nInPlay == 31)
        {
            // One frame later the block fell (or wrapped to its top).
            const float y = pRain->m_aDrops[0].m_vPos[1];
            fFell = y < fDropY ? fDropY - y : fDropY - (y - CFxRain::kCell);
            if (pSplash && pSplash->m_nRows > 0)
            {
                fPlayerSplashAge[1] = pSplash->m_apSplashes[0][0].m_Desc.m_fAge;
                bPlayerSplashes = pSplash->m_nRows == 7;
            }
            pMeteo->Reset(); // dry again
            pMeteo->m_bDynamic = false;
        }
        else if (nInPlay == 35)
            nDropsAfterSun = pRain->m_pCommand ? pRain->m_nDropCount : 0;
        else if (nInPlay == 45) // the loop's fade (0.1 s) is over
        {
            nRainLoopsAfterSun = RainLoopVoices();
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    ASSERT_EQ(nResult, 0);
    ASSERT_GE(nInPlay, 45) << "the camp never came into play";
    EXPECT_EQ(nRainLoops, 1) << "the rain's loop plays";
    EXPECT_EQ(nRainLoopsAfterSun, 0) << "dry again, the loop stopped";
    EXPECT_EQ(nDrops, 3000) << "a full storm draws the whole block";
    EXPECT_EQ(nSplashes, 1500);
    EXPECT_EQ(nNeighbours, 8) << "the block in the eight cells around the camera's";
    EXPECT_GT(nFloorPoints, 0) << "the camp's ground carries splash points";
    EXPECT_LT(fSplashNearest, 1200.0f) << "splashes open near the camera target";
    EXPECT_GE(fWindSpeed, 99.0f);
    EXPECT_NEAR(fFell, float(kFrame) * CFxRain::kFallSpeed, 1.0f) << "the drops fell one frame's way";
    EXPECT_TRUE(bPlayerSplashes) << "the player's head, shoulders and arms take splashes";
    EXPECT_NE(fPlayerSplashAge[0], fPlayerSplashAge[1]) << "the player's splash jobs ran";
    EXPECT_EQ(nDropsAfterSun, 0) << "dry again, no rain is drawn";
}

// The same camp on the OpenGL device (EGL surfaceless, llvmpipe without a GPU; ROOKFIELD_SKIP_GL_TESTS=1
// skips it), held at noon, then at 22:00, then at noon in a wet storm: the night darkens the frame; the
// storm's streaks and splashes light pixels of the frame that the same storm without its rain
// leaves darker; a lightning strike brightens the stormy frame. The frames are saved beside the test binary
// as "WeatherNoon.png", "WeatherNight.png", "RainOn.png", "RainOff.png" and "Lightning.png".
TEST(RainRun, TheNightTheStormItsRainAndALightningStrikeShowInTheFrame)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    namespace fs = std::filesystem;
    constexpr int32_t kWidth = 320, kHeight = 180;
    // Frames in play: noon held from the first; its frame once the level's fade-in has cleared, then 22:00;
    // then noon in the storm, whose rain runs 33 frames before its frames.
    constexpr int32_t kNoonFrame = 30, kNightFrame = 36, kRainFrame = 69, kDryFrame = 73;
    constexpr int32_t kFlashFrames = 4; // frames watched after the strike
    const fs::path keep = fs::current_path();
    CSampleCampRun run(szData, kWidth, kHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    std::vector<uint32_t> noon, night, rainOn, rainOff, flash;
    int32_t nInPlay = 0;
    bool bStruck = false;
    const auto holdHour = [](float fHour) {
        CDayNightCycle* pCycle = CDayNightCycle::Get();
        pCycle->m_bRunning = false;
        pCycle->m_fHourOffset += fHour - pCycle->GetHour();
    };
    auto sum = [](uint32_t t) { return int(t & 0xFF) + int((t >> 8) & 0xFF) + int((t >> 16) & 0xFF); };
    auto mean = [&sum](const std::vector<uint32_t>& image) {
        double d = 0.0;
        for (uint32_t t : image)
            d += sum(t);
        return image.empty() ? 0.0 : d / double(image.size());
    };
    run.SetFrameHook(1.0 / 30.0, 900, [&](CMainGame& game) {
        PutNpcsOnThePlayersTeam();
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0))
            return;
        CFX_Meteo* pMeteo = CFX_Meteo::Get();
        CFxRain* pRain = CFxRain::Get();
        const CDisplay* pDisplay = GetDisplay();
        if (!pMeteo || !pRain || !CDayNightCycle::Get() || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        ++nInPlay;
        if (nInPlay == 1)
            holdHour(12.0f);
        else if (nInPlay == kNoonFrame)
        {
            noon = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("WeatherNoon.png");
            holdHour(22.0f);
        }
        else if (nInPlay == kNightFrame)
        {
            night = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("WeatherNight.png");
            holdHour(12.0f);
            pMeteo->SetInitialWeather(4, false); // a wet storm that stays
        }
        else if (nInPlay == kRainFrame)
        {
            rainOn = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("RainOn.png");
            pRain->m_bSplash = 0; // the same storm without its rain
        }
        else if (nInPlay == kDryFrame)
        {
            rainOff = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("RainOff.png");
            pRain->m_bSplash = 1;
            // A strike in the sky ahead of the camera's target.
            float T[3] = {};
            CKelvarCamera::GetTargetPoint(0, T);
            const float P[3] = {T[0] + 1500.0f, T[1] + 2000.0f, T[2] + 1500.0f};
            bStruck = CFX_Meteo_Lightning::PlayStrike(P, 0) != nullptr;
        }
        else if (nInPlay > kDryFrame && nInPlay <= kDryFrame + kFlashFrames)
        {
            // The brightest of the frames after the strike.
            std::vector<uint32_t> image = pDisplay->m_pSwapChain->GetFrameImage();
            if (mean(image) > mean(flash))
            {
                flash = std::move(image);
                pDisplay->m_pSwapChain->SaveFramePng("Lightning.png");
            }
            if (nInPlay == kDryFrame + kFlashFrames)
                game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(rainOn.size(), size_t(kWidth) * kHeight) << "the stormy camp's frame was not presented";
    for (const std::vector<uint32_t>* p : {&noon, &night, &rainOff, &flash})
        ASSERT_EQ(p->size(), rainOn.size());
    KeepRunPictures(root, keep, {"WeatherNoon.png", "WeatherNight.png", "RainOn.png", "RainOff.png", "Lightning.png"});
    const double fNoon = mean(noon), fNight = mean(night), fStorm = mean(rainOff), fRain = mean(rainOn),
                 fFlash = mean(flash);
    std::printf("mean brightness: noon %.1f, night %.1f, storm %.1f, rain %.1f, lightning %.1f\n", fNoon, fNight,
                fStorm, fRain, fFlash);
    EXPECT_LT(fNight, fNoon * 0.6) << "the night darkens the frame";
    int32_t nLit = 0;
    for (size_t i = 0; i < rainOn.size(); ++i)
        nLit += sum(rainOn[i]) > sum(rainOff[i]) + 20 ? 1 : 0;
    EXPECT_GT(nLit, 200) << "the rain lit " << nLit << " pixels";
    EXPECT_TRUE(bStruck);
    EXPECT_GT(fFlash, fRain + 12.0) << "the lightning brightens the stormy frame";
}
// The camp at 22:00 in a wet storm on the OpenGL device (ROOKFIELD_SKIP_GL_TESTS=1 skips it): the player's
// flashlight comes on in the dark, and the effects read its lamp each frame, where the player holds it (the
// rain drops are lit by it, GlProgramFamily.LitRainDropsTakeTheLampsLight); once the lamp is switched off
// the effects see it unlit. The rain shows in both frames, saved beside the test binary as
// "NightRainLamp.png" and "NightRainNoLamp.png".
TEST(RainRun, AtNightTheEffectsSeeThePlayersLampUntilItIsSwitchedOff)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    namespace fs = std::filesystem;
    constexpr int32_t kWidth = 320, kHeight = 180;
    // Frames in play: the storm at night from the first, given time to settle; the rain with the lamp, the
    // same storm without its rain, then (rain back, lamp out) the rain without the lamp and the storm again.
    constexpr int32_t kFirst = 60, kDryAfter = 4, kNextAfter = 11;
    constexpr int32_t kPictures = 2;
    const fs::path keep = fs::current_path();
    CSampleCampRun run(szData, kWidth, kHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    std::vector<uint32_t> aRain[kPictures], aDry[kPictures];
    SEffectLamp aSeen[kPictures];
    bool abSeen[kPictures] = {};
    float aPlayer[kPictures][3] = {};
    int32_t nInPlay = 0;
    run.SetFrameHook(1.0 / 30.0, 900, [&](CMainGame& game) {
        PutNpcsOnThePlayersTeam();
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0))
            return;
        CFX_Meteo* pMeteo = CFX_Meteo::Get();
        CFxRain* pRain = CFxRain::Get();
        CDayNightCycle* pCycle = CDayNightCycle::Get();
        CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
        const CDisplay* pDisplay = GetDisplay();
        if (!pMeteo || !pRain || !pCycle || !pPlayer || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        ++nInPlay;
        if (nInPlay == 1)
        {
            pCycle->m_bRunning = false;
            pCycle->m_fHourOffset += 22.0f - pCycle->GetHour();
            pMeteo->SetInitialWeather(4, false); // a wet storm that stays
            return;
        }
        const int32_t nStep = nInPlay - kFirst;
        if (nStep < 0 || nStep >= kPictures * kNextAfter)
            return;
        const int32_t k = nStep / kNextAfter;
        if (nStep % kNextAfter == 0)
        {
            abSeen[k] = EffectWorld()->GetLocalPlayerLamp(0, &aSeen[k]);
            const SVec3 v = pPlayer->GetLogicalPosition();
            aPlayer[k][0] = v.x, aPlayer[k][1] = v.y, aPlayer[k][2] = v.z;
            aRain[k] = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng(k == 0 ? "NightRainLamp.png" : "NightRainNoLamp.png");
            pRain->m_bSplash = 0; // the same storm without its rain
        }
        else if (nStep % kNextAfter == kDryAfter)
        {
            aDry[k] = pDisplay->m_pSwapChain->GetFrameImage();
            pRain->m_bSplash = 1;
            pPlayer->ReceiveFlashlightByte(0); // the lamp out; the owner's switch stays on "dark"
            if (k == kPictures - 1)
                game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    for (int32_t k = 0; k < kPictures; ++k)
    {
        ASSERT_EQ(aRain[k].size(), size_t(kWidth) * kHeight) << "picture " << k << " was not presented";
        ASSERT_EQ(aDry[k].size(), aRain[k].size()) << k;
    }
    KeepRunPictures(root, keep, {"NightRainLamp.png", "NightRainNoLamp.png"});
    // The lamp the effects read: lit at the player's shoulder at night, unlit once switched off.
    ASSERT_TRUE(abSeen[0]) << "the effects see no lamp of the first local player";
    EXPECT_GT(aSeen[0].m_fIntensity, 0.0f);
    EXPECT_GT(aSeen[0].m_fRange, 0.0f);
    const float dx = aSeen[0].m_vPosition[0] - aPlayer[0][0], dz = aSeen[0].m_vPosition[2] - aPlayer[0][2];
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 100.0f) << "the lamp is at the player";
    EXPECT_GT(aSeen[0].m_vPosition[1], aPlayer[0][1]) << "above the player's feet";
    EXPECT_FALSE(abSeen[1] && aSeen[1].m_fIntensity > 0.0f) << "the lamp switched off";
    // The rain shows in both frames: its pixels brighter than the same storm without it.
    auto sum = [](uint32_t t) { return int(t & 0xFF) + int((t >> 8) & 0xFF) + int((t >> 16) & 0xFF); };
    for (int32_t k = 0; k < kPictures; ++k)
    {
        int32_t nLit = 0;
        for (size_t i = 0; i < aRain[k].size(); ++i)
            nLit += sum(aRain[k][i]) > sum(aDry[k][i]) + 20 ? 1 : 0;
        EXPECT_GT(nLit, 200) << "picture " << k << ": the rain lit " << nLit << " pixels";
    }
}
} // namespace
