// The sample camp's fire barrel and steam vent in the built game on the OpenGL device (EGL surfaceless,
// llvmpipe without a GPU; ROOKFIELD_SKIP_GL_TESTS=1 skips it): where the barrel's effect source projects,
// the frame shows flame and glow pixels warmer and brighter than the ground around; the vent's generator,
// configured by the camp's script (events 1550-1552), keeps its stream of sprites in the particle pool, and
// its settings stand in the debug menu while the camp runs (event 1553).
// The frame is saved beside the test binary as "CampFire.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/pools/BuildingFxPool.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/fire/FxBarrelFire.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/pools/FxPartGenerator.h"
#include "net/object/NetworkLayer.h"
#include "engine/scene/world/EngineLight.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kFrameWidth = 320, kFrameHeight = 180;
constexpr int32_t kRingPoints = 16;
constexpr float kRingRadius = 150.0f; // units

// Whether a haze sprite rises from a fire in the play camera's frame: the point at the fire's height under it
// projects inside the 640 x 480 design screen (the workshop's own fire may burn beyond the frame's edge).
bool HazeOverAFireInFrame(const SFxSprite& sprite, float* pScreen2)
{
    const float aAt[3] = {sprite.m_vPos[0], 50.0f, sprite.m_vPos[2]};
    if (!(CKelvarCamera::GetDepthInFront(0, aAt) > 0.0f))
        return false;
    CKelvarCamera::ProjectToScreen(0, aAt, pScreen2);
    return pScreen2[0] >= 0.0f && pScreen2[0] < 640.0f && pScreen2[1] >= 0.0f && pScreen2[1] < 480.0f;
}

// Where the fires lent by the buildings' effect pool burn (the workshop's brazier, the breakable barrel's fire).
std::vector<SVec3> PoolFires()
{
    std::vector<SVec3> fires;
    if (const auto* pPool = dynamic_cast<const CBuildingFxPool*>(GetBuildingFxPool()))
        for (int32_t i = 0; i < CBuildingFxPool::kCapacity; ++i)
            if (const CFX_BarrelFire* pFire = pPool->GetFire(i))
                fires.push_back(pFire->GetPosition());
    return fires;
}

// Whether a haze sprite rises from one of those fires rather than from the camp's own fire.
bool FromAPoolFire(const SFxSprite& sprite, const std::vector<SVec3>& fires)
{
    return std::any_of(fires.begin(), fires.end(), [&](const SVec3& v) {
        return std::hypot(v.x - sprite.m_vPos[0], v.z - sprite.m_vPos[2]) < 60.0f;
    });
}

// The camp's own fire in the play camera's frame: where its heat haze rises from (x and z of pBase3).
bool FindCampFireInFrame(float* pBase3, float* pScreen2)
{
    const std::vector<SVec3> fires = PoolFires();
    CFxParticles* pParticles = CFxParticles::GetCurrent();
    for (int32_t i = 0; pParticles && i < pParticles->GetCount(CFxParticles::e_ListSprites); ++i)
        if (const SFxSprite* p = pParticles->GetSprite(i);
            p->m_nTexture == CFX_BarrelFire::kHazeTexture && !FromAPoolFire(*p, fires) && HazeOverAFireInFrame(*p, pScreen2))
        {
            pBase3[0] = p->m_vPos[0], pBase3[2] = p->m_vPos[2];
            return true;
        }
    return false;
}

// The debug menu's lines (its menu mode) that begin with the prefix; the menu's mode is left as it was.
std::vector<std::string> DebugMenuLinesStartingWith(const char* szPrefix)
{
    CDebugMenu& menu = GetDebugMenu();
    const int32_t nMode = menu.GetMode();
    menu.SetMode(CDebugMenu::e_ModeMenu);
    std::vector<CDebugMenu::SLine> lines(2 * CDebugMenu::kMaxEntries);
    const int nLines = menu.BuildLines(lines.data(), int(lines.size()));
    menu.SetMode(nMode);
    std::vector<std::string> found;
    for (int i = 0; i < nLines; ++i)
        if (std::strncmp(lines[i].m_sText, szPrefix, std::strlen(szPrefix)) == 0)
            found.emplace_back(lines[i].m_sText);
    return found;
}

TEST(CampFireRun, TheBarrelBurnsWarmInTheFrameAndTheVentKeepsItsSteamStream)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "CampFire.png"; // beside the test binary
    CSampleCampRun run(szData, kFrameWidth, kFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    std::vector<uint32_t> texels;
    int32_t nFrames = 0, nSteam = 0;
    float aProjected[2] = {-1.0f, -1.0f}; // pixels of the frame
    bool bSaved = false, bBarrel = false;
    std::vector<std::string> ventEntries; // the vent's settings in the debug menu during the camp
    CRunFramePreamble preamble(
        {.nQuitFrame = 900, .bQuietNpcs = true, .nLevelKind = e_LevelKind_Editor, .bAnyState = true});
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const CDisplay* pDisplay = GetDisplay();
        if (preamble.Step(game) && ++nFrames == 45)
        {
            ventEntries = DebugMenuLinesStartingWith("FXPART : ");
            // The camp's fire: where its heat haze rises from (the haze sprites start at the fire's base).
            CFxParticles* pPool = CFxParticles::GetCurrent();
            for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
                nSteam += pPool->GetSprite(i)->m_pfnUpdate == &PartGeneratorParticleUpdate ? 1 : 0;
            float aBase[3] = {};
            bBarrel = FindCampFireInFrame(aBase, aProjected);
            if (pDisplay && pDisplay->m_pSwapChain)
            {
                texels = pDisplay->m_pSwapChain->GetFrameImage();
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("CampFire.png");
            }
            game.RequestQuit();
        }
    });
    // The debug menu holds 40 entries of a kind, and earlier game runs of this process left theirs in it: the
    // vent's settings are looked for in a menu set aside for this run, which gets its entries back after it.
    const CDebugMenu::SEntries earlierEntries = GetDebugMenu().TakeEntries();
    const int nResult = run.Play();
    GetDebugMenu().PutBackEntries(earlierEntries);
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_EQ(texels.size(), size_t(kFrameWidth) * kFrameHeight) << "the camp's frame was not presented";
    EXPECT_TRUE(bSaved);
    if (bSaved) // kept beside the test binary for a look
        fs::copy_file(root / "Bin/CampFire.png", keep, fs::copy_options::overwrite_existing);
    EXPECT_GE(nSteam, 3) << "the vent's generator, configured by the camp's script, streams sprites";
    // The script's event 1553 put the vent's twelve settings in the debug menu; they left with the level.
    EXPECT_EQ(ventEntries.size(), 12u);
    const auto shows = [&](const char* szLabel, const char* szValue) {
        for (const std::string& e : ventEntries)
            if (e.rfind(szLabel, 0) == 0)
                return e.find(szValue, std::strlen(szLabel)) != std::string::npos;
        return false;
    };
    EXPECT_TRUE(shows("FXPART : Frequence :", " 6.0")) << "the script's six puffs a second";
    EXPECT_TRUE(shows("FXPART : Composante rouge :", " 235")) << "the script's colour";
    EXPECT_TRUE(shows("FXPART : Fade out :", " 50.0"));
    EXPECT_TRUE(DebugMenuLinesStartingWith("FXPART : ").empty()) << "the generator's entries outlived it";
    ASSERT_TRUE(bBarrel) << "the barrel fire released no heat haze: it is not burning in view";

    // The barrel's flame where its source projects: warm (red well above blue) and brighter than the
    // ground's usual pixel.
    const auto rgb = [&](int32_t x, int32_t y, int& r, int& g, int& b) {
        const uint32_t t = texels[size_t(y) * kFrameWidth + x];
        r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
    };
    std::vector<int> lumas;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
        {
            int r, g, b;
            rgb(x, y, r, g, b);
            lumas.push_back(r + g + b);
        }
    std::nth_element(lumas.begin(), lumas.begin() + lumas.size() / 2, lumas.end());
    const int nUsual = lumas[lumas.size() / 2];
    const int32_t cx = int32_t(aProjected[0] * kFrameWidth / 640.0f), cy = int32_t(aProjected[1] * kFrameHeight / 480.0f); // the 640 x 480 design screen
    ASSERT_TRUE(cx >= 0 && cx < kFrameWidth && cy >= 0 && cy < kFrameHeight)
        << "the barrel projects off the frame at " << aProjected[0] << ", " << aProjected[1];
    int32_t nWarm = 0;
    for (int32_t y = std::max(0, cy - 12); y < std::min(kFrameHeight, cy + 12); ++y)
        for (int32_t x = std::max(0, cx - 12); x < std::min(kFrameWidth, cx + 12); ++x)
        {
            int r, g, b;
            rgb(x, y, r, g, b);
            nWarm += (r > b + 40 && r + g + b > nUsual + 30) ? 1 : 0;
        }
    EXPECT_GE(nWarm, 6) << "no flame at the barrel (" << cx << ", " << cy << "), usual brightness " << nUsual;
}

// The light the barrel holds: a taken light of the pool, not one the test holds, 200 units above the fire
// at x, z of pBase3 (whose height it fills in).
const SFxLightEntry* FindBarrelLight(const std::vector<SFxLightEntry*>& held, float* pBase3)
{
    const CFxLightPool* pPool = CFxLightPool::Get();
    for (int32_t i = 0; pPool && i < pPool->GetCount(); ++i)
    {
        const SFxLightEntry* e = pPool->GetEntry(i);
        if (e->m_bFree || !e->m_pLight || std::find(held.begin(), held.end(), e) != held.end())
            continue;
        float P[4];
        e->m_pLight->GetPosition(P);
        if (std::fabs(P[0] - pBase3[0]) < 1.0f && std::fabs(P[2] - pBase3[2]) < 1.0f)
        {
            pBase3[0] = P[0], pBase3[1] = P[1] - CFX_BarrelFire::kLightRaise, pBase3[2] = P[2];
            return e;
        }
    }
    return nullptr;
}

// At night the barrel lights the ground around it: with every pooled light taken it burns without one;
// once one light is given back it takes it, and the ground in a ring around it turns warmer and brighter in
// the OpenGL frame while the far side of the frame stays as it was. The two frames are saved beside the test binary as "CampFireNight*.png".
TEST(CampFireRun, AtNightTheBarrelTakesAFreedLightAndLightsTheGroundAroundIt)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // beside the test binary
    CSampleCampRun run(szData, kFrameWidth, kFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    std::vector<uint32_t> dark, lit;
    std::vector<SFxLightEntry*> held; // the lights the test keeps from the barrel
    int32_t nFrames = 0;
    bool bDarkWithoutLight = false, bLitWithLight = false, bBarrel = false;
    float aBase[3] = {}; // the fire's base
    float aRing[kRingPoints][2] = {}; // the ring's pixels
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        const CGameSession* pSession = CGameSession::Get();
        CDayNightCycle* pCycle = CDayNightCycle::Get();
        CFxLightPool* pPool = CFxLightPool::Get();
        const CDisplay* pDisplay = GetDisplay();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0 && pCycle && pPool && pDisplay && pDisplay->m_pSwapChain))
        {
            if (game.GetFrameCount() >= 900)
                game.RequestQuit();
            return;
        }
        ++nFrames;
        if (nFrames == 1)
        {
            // The camp's fire: where its heat haze rises from.
            float aScreen[2];
            bBarrel = FindCampFireInFrame(aBase, aScreen);
            // 22:00 and held there; every free light taken.
            pCycle->m_bRunning = false;
            pCycle->m_fHourOffset += 22.0f - pCycle->GetHour();
            while (SFxLightEntry* e = pPool->Acquire(1))
                held.push_back(e);
        }
        else if (nFrames == 60)
        {
            bDarkWithoutLight = FindBarrelLight(held, aBase) == nullptr;
            dark = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("CampFireNightDark.png");
            // A light back for each fire (the camp's and those the buildings' pool lent): each asks again
            // each frame.
            size_t nBack = 1 + PoolFires().size();
            for (size_t i = 0; i < held.size() && nBack > 0;)
                if (held[i]->m_nKind == CFX_BarrelFire::kLightKind)
                {
                    CFxLightPool::Release(held[i]);
                    held.erase(held.begin() + std::ptrdiff_t(i));
                    --nBack;
                }
                else
                    ++i;
        }
        else if (nFrames == 80)
        {
            const SFxLightEntry* e = FindBarrelLight(held, aBase);
            bLitWithLight = e && e->m_pLight->GetIntensity() > 0.0f;
            lit = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("CampFireNightLit.png");
            for (int32_t i = 0; i < kRingPoints; ++i)
            {
                const float a = 6.2831853f * float(i) / float(kRingPoints);
                const float P[3] = {aBase[0] + kRingRadius * std::cos(a), aBase[1], aBase[2] + kRingRadius * std::sin(a)};
                CKelvarCamera::ProjectToScreen(0, P, aRing[i]);
            }
            for (SFxLightEntry* h : held)
                CFxLightPool::Release(h);
            held.clear();
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bBarrel) << "the barrel fire released no heat haze: it is not burning in view";
    for (const char* szName : {"CampFireNightDark.png", "CampFireNightLit.png"})
        if (fs::exists(root / "Bin" / szName))
            fs::copy_file(root / "Bin" / szName, keep / szName, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(bDarkWithoutLight) << "with every light taken the fire holds none";
    EXPECT_TRUE(bLitWithLight) << "the fire took the freed light the next frames";
    ASSERT_EQ(dark.size(), size_t(kFrameWidth) * kFrameHeight);
    ASSERT_EQ(lit.size(), dark.size());

    // The ring on the ground around the fire, under its light but clear of its flame and glows.
    int32_t nPoints = 0, nWarmer = 0;
    for (const auto& q : aRing)
    {
        const int32_t cx = int32_t(q[0] * kFrameWidth / 640.0f), cy = int32_t(q[1] * kFrameHeight / 480.0f);
        if (cx < 0 || cx >= kFrameWidth || cy < 0 || cy >= kFrameHeight)
            continue;
        ++nPoints;
        const uint32_t a = dark[size_t(cy) * kFrameWidth + cx], b = lit[size_t(cy) * kFrameWidth + cx];
        const int ra = int(a & 0xFF), ga = int((a >> 8) & 0xFF), ba = int((a >> 16) & 0xFF);
        const int rb = int(b & 0xFF), gb = int((b >> 8) & 0xFF), bb = int((b >> 16) & 0xFF);
        nWarmer += (rb + gb + bb >= ra + ga + ba + 10 && rb - ra > bb - ba) ? 1 : 0;
    }
    ASSERT_GE(nPoints, kRingPoints / 2) << "the ring around the fire is not in the frame";
    EXPECT_GE(nWarmer, nPoints * 3 / 4) << nWarmer << " of " << nPoints << " ground points lit warmer";
    // The far side of the frame, out of the light's reach, keeps its brightness.
    for (int32_t y : {40, 90, 150})
        for (int32_t x : {20, 60, 100})
        {
            const uint32_t a = dark[size_t(y) * kFrameWidth + x], b = lit[size_t(y) * kFrameWidth + x];
            const int nDark = int(a & 0xFF) + int((a >> 8) & 0xFF) + int((a >> 16) & 0xFF);
            const int nLit = int(b & 0xFF) + int((b >> 8) & 0xFF) + int((b >> 16) & 0xFF);
            EXPECT_LE(std::abs(nLit - nDark), 6) << "far pixel " << x << ", " << y;
        }
}

// The sound records playing the bank's sound of the given packed id that a voice of listener 0 plays.
std::vector<const SoundInstance*> HeardSounds(uint32_t nPackedId)
{
    std::vector<const SoundInstance*> heard;
    const void* pResource = CResourceBank::Find(nPackedId);
    const CSoundManager* m = g_pSoundManager;
    for (int32_t i = 0; pResource && m && i < m->m_nCapacity; ++i)
    {
        const SoundInstance& s = m->m_pSounds[size_t(i)];
        if (!s.m_bFree && s.m_bActive && s.m_pResource == pResource && s.m_pVoices[0])
            heard.push_back(&s);
    }
    return heard;
}

// At night in the sample camp the camp fire's crackle (the language bank's generated sound at the fire's
// sound id) plays from the fire while the camera is within its audible distance: one voice of the game's
// sound manager, positioned at the fire; the other crackles are those of the fires the buildings' pool lent
// (the workshop's brazier, the breakable barrel's fire), each at its fire when within that distance.
TEST(CampFireRun, AtNightTheBarrelsCracklePlaysAtTheFireWithinItsDistance)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kFrameWidth, kFrameHeight);
    ASSERT_TRUE(run.IsReady());
    int32_t nFrames = 0;
    bool bBarrel = false, bLoaded = false, bTaken = false;
    float aBase[3] = {}, aCamera[3] = {};
    std::vector<SVec3> heard; // where the crackle plays
    std::vector<SVec3> buildingFires; // where the buildings' fires burn
    float fAudible = 0.0f;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        apptest::PutNpcsOnThePlayersTeam();
        const CGameSession* pSession = CGameSession::Get();
        CDayNightCycle* pCycle = CDayNightCycle::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0 && pCycle))
        {
            if (game.GetFrameCount() >= 900)
                game.RequestQuit();
            return;
        }
        ++nFrames;
        if (nFrames == 1)
        {
            pCycle->m_bRunning = false;
            pCycle->m_fHourOffset += 22.0f - pCycle->GetHour();
            bLoaded = CResourceBank::Find(uint32_t(CFX_BarrelFire::kSound)) != nullptr;
        }
        buildingFires = PoolFires();
        float aScreen[2];
        if (!bBarrel)
            bBarrel = FindCampFireInFrame(aBase, aScreen);
        // The fires within the crackle's distance of the camera.
        float aFocus[3] = {};
        if (const IGameSessionCamera* pCamera = pSession->GetCamera())
            pCamera->GetFocusPosition(aFocus);
        else
            CKelvarCamera::GetPosition(0, aFocus);
        const float fReach = 20.0f * CFX_BarrelFire::kSoundMinDistance;
        const size_t nAudible = 1 + size_t(std::count_if(buildingFires.begin(), buildingFires.end(), [&](const SVec3& v) {
                                    return std::hypot(v.x - aFocus[0], v.z - aFocus[2]) < fReach;
                                }));
        // The sound manager starts a voice on its own update: wait for it (a busy machine takes longer).
        if (!bTaken && nFrames >= 10 &&
            (HeardSounds(uint32_t(CFX_BarrelFire::kSound)).size() >= nAudible || nFrames >= 300))
        {
            bTaken = true;
            for (const SoundInstance* s : HeardSounds(uint32_t(CFX_BarrelFire::kSound)))
            {
                heard.emplace_back(s->m_vPosition[0], s->m_vPosition[1], s->m_vPosition[2]);
                fAudible = s->m_fAudibleRadius;
            }
            if (const IGameSessionCamera* pCamera = pSession->GetCamera())
                pCamera->GetFocusPosition(aCamera);
            else
                CKelvarCamera::GetPosition(0, aCamera);
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bLoaded) << "the language bank holds no sound at the barrel's id";
    ASSERT_TRUE(bBarrel) << "the barrel fire released no heat haze: it is not burning in view";
    ASSERT_EQ(buildingFires.size(), 2u) << "the workshop's brazier and the breakable barrel's fire";
    // Each where its fire stands (the camp fire's base, as its haze gives x and z; the lent fires at their
    // bones), the lent fires' only within the crackle's distance of the camera, and none elsewhere.
    const auto heardAt = [&](float x, float z) {
        return std::count_if(heard.begin(), heard.end(),
                             [&](const SVec3& v) { return std::fabs(v.x - x) <= 1.0f && std::fabs(v.z - z) <= 1.0f; });
    };
    EXPECT_EQ(heardAt(aBase[0], aBase[2]), 1) << "the camp fire's crackle";
    size_t nLentHeard = 0;
    for (const SVec3& v : buildingFires)
    {
        const bool bWithin = std::hypot(v.x - aCamera[0], v.z - aCamera[2]) < 20.0f * CFX_BarrelFire::kSoundMinDistance;
        EXPECT_EQ(heardAt(v.x, v.z), bWithin ? 1 : 0) << "the lent fire at " << v.x << ", " << v.z;
        nLentHeard += bWithin ? 1 : 0;
    }
    EXPECT_GE(nLentHeard, 1u) << "the workshop's brazier stands by the camera";
    EXPECT_EQ(heard.size(), 1 + nLentHeard) << "a crackle where no fire burns";
    EXPECT_FLOAT_EQ(fAudible, 20.0f * CFX_BarrelFire::kSoundMinDistance);
    const float dx = aCamera[0] - aBase[0], dz = aCamera[2] - aBase[2];
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), fAudible) << "the camera stands within the crackle's distance";
}
} // namespace
