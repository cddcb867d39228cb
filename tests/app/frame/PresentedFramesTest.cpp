// A whole run on the bundled sample data, headless: on the memory and the OpenGL device (EGL surfaceless,
// llvmpipe without a GPU; ROOKFIELD_SKIP_GL_TESTS=1 skips the OpenGL runs where no context can be made) the
// frames the swap chain presents show the start-up movies' pictures, and the menu level's fade from black
// over them; on the OpenGL device a frame of the sample camp shows its lit ground. Steady frames of the menu
// (memory device) and of the camp (both devices) make no heap allocation on the game's threads.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/frame/HintCycle.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/media/sound/SoundManager.h"
#include "engine/media/video/KelvarVideo.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/NpcPerception.h"
#include "net/object/NetworkLayer.h"
#include "engine/render/frame/handoff/RenderingThread.h"
#include "platform/render/GpuDevice.h"
#include "support/CountingOperatorNew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kPresentedWidth = 320, kPresentedHeight = 180; // a small back buffer keeps the software frames quick

// What a frame had built when it was handed off, and the frame the next hand-off presented (the drawing
// side draws a frame while the next one is built).
struct SFrame
{
    int32_t nState = 0;
    int32_t nVideoKind = 0;
    bool bPicture = false;       // the video had a picture
    bool bCovered = false;       // a black screen, a fade or a skip drew over it
    float fFade = 0.0f;          // the fade slot's time left over its total, 0 without a fade
    std::vector<uint32_t> aTexels; // RGBA8, kPresentedWidth x kPresentedHeight

    // Red, green and blue at fractions (fx, fy) of the frame.
    void At(float fx, float fy, int* pRgb) const
    {
        const size_t x = std::min<size_t>(kPresentedWidth - 1, size_t(fx * kPresentedWidth));
        const size_t y = std::min<size_t>(kPresentedHeight - 1, size_t(fy * kPresentedHeight));
        const uint32_t t = aTexels[y * kPresentedWidth + x];
        for (int c = 0; c < 3; ++c)
            pRgb[c] = int((t >> (8 * c)) & 0xFF);
    }
};

class PresentedFramesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        // The run's layout, as the run script makes it: the game in Bin with its data in "../Data/", the
        // banks and text headers under the layer folder's "Layer1", the shaders in Bin's "Shaders".
        const fs::path root = m_folder.Path();
        ASSERT_TRUE(LayOutSampleRun(root, szData, kPresentedWidth, kPresentedHeight, true));

        SetDatedLogging(false);
        ResetNetworkLayerRecord();
        GetPlayerOptions() = SPlayerOptions{};
        m_nSavedChoice = Gpu::GetDeviceChoice();
        m_startup.sWorkingFolder = (root / "Bin").string();
        m_startup.nShowCommand = 0;
        m_startup.bLoadingQuiz = false;
        m_startup.args = {"-device", "memory"};
    }
    void TearDown() override
    {
        Gpu::SetDeviceChoice(m_nSavedChoice);
        SetDatedLogging(true);
        GetGeneralSettings().SetStartValues();
    }

    void ExpectStartUpMoviesShown(const char* szDevice);

    CTempRunFolder m_folder;
    SGameStartup m_startup;
    uint32_t m_nSavedChoice = 0;
};

// The start-up movies on a device: the frames the swap chain presents show the movies' pictures (drawn by the
// video effect, the picture's texels as they are) and the menu level's fade from black over them.
void PresentedFramesTest::ExpectStartUpMoviesShown(const char* szDevice)
{
    m_startup.args = {"-device", szDevice};
    bool bDevice = false;
    const uint32_t nDevice = std::string(szDevice) == "gl" ? Gpu::e_DeviceOpenGL : Gpu::e_DeviceMemory;
    // Frames of 0.05 s: the menu level's fade from black ends over the title movie, the intro follows.
    CSteppedTimeSource clock(0.05);
    std::vector<SFrame> frames; // frames[i]: what frame i built, with what presented it
    m_startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        const CDisplay* pDisplay = GetDisplay();
        bDevice = bDevice || (pDisplay && pDisplay->m_pDevice && Gpu::LastDeviceChoiceReport().m_nDevice == nDevice);
        if (!frames.empty() && pDisplay && pDisplay->m_pSwapChain)
            frames.back().aTexels = pDisplay->m_pSwapChain->GetFrameImage();
        SFrame f;
        f.nState = game.GetState();
        f.nVideoKind = game.GetVideoKind();
        f.bPicture = g_pVideoPlayer && g_pVideoPlayer->HasPicture();
        const SScreenFade& fade = game.GetFadeSlot(0);
        f.fFade = fade.IsActive() && fade.fTotal > 0.0f ? fade.fTimeLeft / fade.fTotal : 0.0f;
        f.bCovered = !game.IsLevelStartFadeDone() || game.GetBlackScreenTime() > 0.0f || game.IsSkipStarted();
        frames.push_back(std::move(f));
        // The intro has ended: the menu shows.
        if (game.GetState() == IMainGameValues::e_StateMenu || game.GetFrameCount() >= 120)
            game.RequestQuit();
    };
    ASSERT_EQ(GameMain(m_startup), 0);
    ASSERT_TRUE(bDevice) << szDevice << " device not made: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_EQ(frames.back().nState, IMainGameValues::e_StateMenu) << "the intro has ended";

    // The sample movies' pictures are gradients: red 0x20 (title) or 0x60 (intro) plus x, blue 0x60 or 0x10
    // plus twice y, on 64 x 36 texels; green turns with the picture.
    struct SMovie
    {
        int32_t nKind;
        int nRed, nBlue;
    } movies[] = {{1, 0x20, 0x60}, {2, 0x60, 0x10}};
    int shown = 0, halfway = 0;
    for (const SFrame& f : frames)
    {
        if (f.aTexels.size() != size_t(kPresentedWidth) * kPresentedHeight || f.nState != IMainGameValues::e_StateVideoOver || !f.bPicture)
            continue;
        const SMovie* pMovie = nullptr;
        for (const SMovie& m : movies)
            if (m.nKind == f.nVideoKind)
                pMovie = &m;
        ASSERT_NE(pMovie, nullptr);
        // Three points across the middle row (texels 12, 32 and 51 of 64, row 18 of 36): a bar sweeps over
        // the pictures, and covers one of them at most.
        const float aX[3] = {0.2f, 0.5f, 0.8f};
        const int aTexelX[3] = {12, 32, 51};
        const float fSeen = 1.0f - f.fFade; // the fade's share of the picture
        int near = 0, between = 0;
        for (int i = 0; i < 3; ++i)
        {
            int rgb[3];
            f.At(aX[i], 0.5f, rgb);
            const int red = pMovie->nRed + aTexelX[i], blue = pMovie->nBlue + 2 * 18;
            near += std::abs(rgb[0] - int(red * fSeen)) <= 10 && std::abs(rgb[2] - int(blue * fSeen)) <= 10;
            between += rgb[0] > red / 4 && rgb[0] < red * 3 / 4;
        }
        if (f.bCovered)
            continue;
        if (f.fFade == 0.0f)
        {
            // The picture over the whole screen, its texels as they are.
            ++shown;
            EXPECT_GE(near, 2) << "kind " << f.nVideoKind;
        }
        else if (f.fFade > 0.4f && f.fFade < 0.6f)
        {
            // Halfway through the fade from black: neither black nor the picture, the picture's share of it.
            ++halfway;
            EXPECT_GE(between, 2) << "fade " << f.fFade;
            EXPECT_GE(near, 2) << "fade " << f.fFade;
        }
    }
    EXPECT_GT(shown, 0) << "no frame showed a movie uncovered";
    EXPECT_GT(halfway, 0) << "no frame was presented halfway through the fade";
}

TEST_F(PresentedFramesTest, StartUpMoviesAndTheirFadeReachTheSwapChain)
{
    ExpectStartUpMoviesShown("memory");
}

// The same on the OpenGL device (EGL surfaceless, llvmpipe): the title and intro pictures through its
// program of the video effect.
TEST_F(PresentedFramesTest, StartUpMoviesShowOnTheOpenGLDevice)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    ExpectStartUpMoviesShown("gl");
}

// The menu level on the memory device, drawn by the rendering thread: once the start-up movies are over
// and the menu has shown for a while, a steady frame makes no heap allocation on the rendering thread (its
// buffers, command lists and read-back copies have grown and are reused).
std::atomic<bool> s_bCountRenderingThread{false};

TEST_F(PresentedFramesTest, ASteadyMenuFrameAllocatesNothingOnTheRenderingThread)
{
    CSteppedTimeSource clock(0.05);
    // Each frame's draw starts by taking up the count as the main thread last set it.
    CRenderingThread::SetDrawHook(
        [](const SRenderSnapshot&, void*) {
            testalloc::t_bCountAllocations = s_bCountRenderingThread.load(std::memory_order_acquire);
        },
        nullptr);
    constexpr int32_t kSteadyAfter = 40, kCounted = 20;
    int32_t nMenuFrames = 0;
    uint64_t nAtStart = 0, nAtEnd = 0;
    uint32_t nDrawnAtStart = 0;
    bool bCounted = false;
    m_startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        if (game.GetFrameCount() >= 600)
            game.RequestQuit();
        if (game.GetState() != IMainGameValues::e_StateMenu)
            return;
        ++nMenuFrames;
        if (nMenuFrames == kSteadyAfter)
        {
            nAtStart = testalloc::g_nAllAllocationsCounted.load();
            nDrawnAtStart = game.GetFrameCount();
            s_bCountRenderingThread.store(true, std::memory_order_release);
        }
        else if (nMenuFrames == kSteadyAfter + kCounted)
            s_bCountRenderingThread.store(false, std::memory_order_release);
        else if (nMenuFrames == kSteadyAfter + kCounted + 3)
        {
            // Two frames drawn since the count ended: the rendering thread has stopped counting.
            nAtEnd = testalloc::g_nAllAllocationsCounted.load();
            bCounted = game.GetFrameCount() > nDrawnAtStart;
            game.RequestQuit();
        }
    };
    const int nExit = GameMain(m_startup);
    CRenderingThread::SetDrawHook(nullptr, nullptr);
    s_bCountRenderingThread.store(false);
    ASSERT_EQ(nExit, 0);
    ASSERT_TRUE(bCounted) << "the menu did not show for " << kSteadyAfter + kCounted << " frames";
    EXPECT_EQ(nAtEnd - nAtStart, 0u) << "heap allocations on the rendering thread in " << kCounted << " menu frames";
}

// Started straight in the sample camp on the OpenGL device, stepped in game time: once the level's fade
// from black is over and the first player has spawned, the presented frame shows the camp's ground, a lit
// green checker, not the fog's colour or the clear colour alone.
TEST_F(PresentedFramesTest, TheCampShowsItsLitGroundOnTheOpenGLDevice)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    m_startup.args = {"-device", "gl", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    CSteppedTimeSource clock(1.0 / 30.0);
    std::vector<uint32_t> texels;
    int32_t nFramesAfterFade = 0;
    bool bOpenGL = false;
    m_startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        const CDisplay* pDisplay = GetDisplay();
        bOpenGL = bOpenGL || DrawsThroughOpenGL();
        // A few frames after the fade and the first player's spawn (the camera follows the player): the
        // frame built then has been drawn and presented.
        const CGameSession* pSession = CGameSession::Get();
        if (game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
            pSession->GetPlayerCount() > 0 && ++nFramesAfterFade == 10)
        {
            if (pDisplay && pDisplay->m_pSwapChain)
                texels = pDisplay->m_pSwapChain->GetFrameImage();
            game.RequestQuit();
        }
        if (game.GetFrameCount() >= 600)
            game.RequestQuit();
    };
    ASSERT_EQ(GameMain(m_startup), 0);
    ASSERT_TRUE(bOpenGL) << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_EQ(texels.size(), size_t(kPresentedWidth) * kPresentedHeight) << "the camp's frame was not presented";
    // Ground texels: the checker's greens, green the strongest channel; the fog's blue-grey and the clear
    // colour have none. The checker's two tones make the frame more than one colour.
    int32_t nGround = 0;
    uint32_t nLowest = 0xFFFFFFFF, nHighest = 0;
    for (uint32_t t : texels)
    {
        const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
        nGround += g > b && g >= r;
        nLowest = std::min(nLowest, t & 0xFFFFFF);
        nHighest = std::max(nHighest, t & 0xFFFFFF);
    }
    EXPECT_GT(nGround, int32_t(texels.size() / 3)) << nGround << " ground texels of " << texels.size();
    EXPECT_NE(nLowest, nHighest) << "one colour over the whole frame";
}

// Started straight in the sample camp, stepped in game time, on the memory device and on the OpenGL device,
// played as the run script plays it (the camp's walkers fight the player, the stage's hints cycle, the
// tutorials open): once the level has faded in, the first player has spawned and the camp has run a while,
// 45 frames make no heap allocation on the main thread (the game's update, the frame's build, the network
// tick, the hits sent), on the rendering thread (the frame's draw) nor, on the OpenGL device, on its context
// thread (the OpenGL calls, the driver's own operator new with them); everything they need has grown and is
// reused.
std::atomic<bool> s_bCountCampRendering{false};
// The context thread counts from one frame's end to another, and leaves its count here when it stops.
std::atomic<bool> s_bContextThreadCounted{false};
std::atomic<uint64_t> s_nContextThreadAllocations{0};

void CountOnTheContextThread(void*)
{
    const bool bCount = s_bCountCampRendering.load(std::memory_order_acquire);
    if (testalloc::t_bCountAllocations && !bCount)
    {
        s_nContextThreadAllocations.store(testalloc::t_nCountedAllocations);
        s_bContextThreadCounted.store(true, std::memory_order_release);
    }
    else if (bCount && !testalloc::t_bCountAllocations)
        testalloc::t_nCountedAllocations = 0;
    testalloc::t_bCountAllocations = bCount;
}

// Brings up to two of the camp's walkers beside the player and sets them on him (sticky aggro toward him,
// gameplay message 30), as the camp's roaming wave comes at him a minute into the run script's play.
int32_t SetWalkersOnThePlayer(CPersonnage& player)
{
    float p[3];
    player.GetPosition(p);
    int32_t nSet = 0;
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount() && nSet < 2; ++i)
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
        if (!pNpc || !pNpc->IsActive() || pNpc->GetEntityType() < kEntityTypeNpcFirst || pNpc->IsDead())
            continue;
        const float aAt[3] = {p[0] + 120.0f * float(nSet * 2 - 1), p[1], p[2] + 120.0f};
        pNpc->SetPosition(aAt, true);
        uint8_t aAggro[9];
        const int32_t nPlayerId = player.GetNetworkId();
        const float fAmount = 1000.0f;
        std::memcpy(aAggro, &nPlayerId, 4);
        std::memcpy(aAggro + 4, &fAmount, 4);
        aAggro[8] = 1;
        pNpc->SendGameplayMessage(e_MsgAggroAdd, aAggro, sizeof(aAggro));
        ++nSet;
    }
    return nSet;
}

// The sound device's binds of samples to a source so far (0 without sound).
uint64_t SourceBinds(const CMainGame& game)
{
    const CSoundManager* pSound = game.GetSoundManager();
    return pSound ? pSound->GetDevice().GetSourceBinds() : 0;
}

class CampFrameAllocationTest : public PresentedFramesTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CampFrameAllocationTest, SteadyCampFramesAllocateNothingOnTheGameThreads)
{
    const std::string sDevice = GetParam();
    if (sDevice == "gl" && std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    m_startup.args = {"-device", sDevice, "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    CSteppedTimeSource clock(1.0 / 30.0);
    CRenderingThread::SetDrawHook(
        [](const SRenderSnapshot&, void*) {
            testalloc::t_bCountAllocations = s_bCountCampRendering.load(std::memory_order_acquire);
        },
        nullptr);
    s_bContextThreadCounted.store(false);
    Gpu::DeviceTestHooks().m_pfnContextFrameEnd = &CountOnTheContextThread;
    // The walkers strike about every 1.4 s: the count spans one round of blows at least, and two rounds of
    // both walkers leave the player standing. By the count every sound of the fight has played a few times
    // (its samples are bound to a source of the audio library, which takes memory the first time).
    constexpr int32_t kSteadyAfter = 450, kCounted = 45;
    int32_t nInPlay = 0;
    uint64_t nAllAtStart = 0, nAllAtEnd = 0, nMainThread = 0, nBindsAtStart = 0, nBinds = 0;
    uint32_t nDrawnAtStart = 0;
    constexpr int32_t kWalkersAt = 60;
    int32_t nWalkers = 0;
    bool bCounted = false, bHintDrawn = false;
    float fLastLife = 0.0f, fLifeLost = 0.0f;
    m_startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        if (game.GetFrameCount() >= 900)
            game.RequestQuit();
        const CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() == 3 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0))
            return;
        ++nInPlay;
        CPersonnage* pPlayer = PlayerInLevel(game, 3);
        if (pPlayer && nInPlay == kWalkersAt)
            nWalkers = SetWalkersOnThePlayer(*pPlayer);
        // The player stands the walkers' blows until the count: his life is made whole again.
        if (pPlayer && nInPlay < kSteadyAfter && pPlayer->GetLife() < pPlayer->GetMaxLife())
            pPlayer->AddLife(pPlayer->GetMaxLife() - pPlayer->GetLife(), false);
        if (nInPlay > kSteadyAfter && nInPlay <= kSteadyAfter + kCounted)
        {
            // What the counted frames did (read in place: a copy would be counted).
            bHintDrawn = bHintDrawn || !GetLastDrawnHint().empty();
            if (pPlayer)
                fLifeLost += std::max(0.0f, fLastLife - pPlayer->GetLife());
        }
        if (pPlayer)
            fLastLife = pPlayer->GetLife();
        if (nInPlay == kSteadyAfter)
        {
            // From here to the same point kCounted frames later, the main thread counts its own allocations;
            // the rendering thread takes the count up at the start of its next draw.
            nAllAtStart = testalloc::g_nAllAllocationsCounted.load();
            nDrawnAtStart = game.GetFrameCount();
            nBindsAtStart = SourceBinds(game);
            s_bCountCampRendering.store(true, std::memory_order_release);
            testalloc::t_nCountedAllocations = 0;
            testalloc::t_bCountAllocations = true;
        }
        else if (nInPlay == kSteadyAfter + kCounted)
        {
            testalloc::t_bCountAllocations = false;
            nMainThread = testalloc::t_nCountedAllocations;
            nBinds = SourceBinds(game) - nBindsAtStart;
            s_bCountCampRendering.store(false, std::memory_order_release);
        }
        else if (nInPlay >= kSteadyAfter + kCounted + 3 && nAllAtEnd == 0 &&
                 (sDevice != "gl" || s_bContextThreadCounted.load(std::memory_order_acquire) ||
                  nInPlay >= kSteadyAfter + kCounted + 30))
        {
            // Two frames drawn since the count ended: the rendering thread has stopped counting, and the
            // context thread once it has ended a frame since.
            nAllAtEnd = testalloc::g_nAllAllocationsCounted.load();
            bCounted = game.GetFrameCount() > nDrawnAtStart;
            game.RequestQuit();
        }
    };
    const int nExit = GameMain(m_startup);
    testalloc::t_bCountAllocations = false;
    CRenderingThread::SetDrawHook(nullptr, nullptr);
    Gpu::DeviceTestHooks().m_pfnContextFrameEnd = nullptr;
    s_bCountCampRendering.store(false);
    ASSERT_EQ(nExit, 0);
    ASSERT_TRUE(bCounted) << "the camp was not in play for " << kSteadyAfter + kCounted << " frames";
    EXPECT_GT(nWalkers, 0) << "no walker in the camp";
    EXPECT_TRUE(bHintDrawn) << "no hint drawn in the counted frames";
    EXPECT_GT(fLifeLost, 0.0f) << "no walker hit the player in the counted frames";
    // A sound of the fight that starts on a source holding other samples (a variant the walkers had not
    // played yet, while every source holds samples) costs the audio library one allocation as it binds them:
    // the only allocation the main thread is allowed, one per bind.
    EXPECT_EQ(nMainThread, nBinds) << "heap allocations on the main thread in " << kCounted
                                   << " camp frames, beyond the audio library's " << nBinds << " sample binds";
    const uint64_t nContextThread = sDevice == "gl" ? s_nContextThreadAllocations.load() : 0;
    EXPECT_EQ(nAllAtEnd - nAllAtStart - nMainThread - nContextThread, 0u)
        << "heap allocations on the rendering thread in " << kCounted << " camp frames";
    if (sDevice == "gl")
    {
        ASSERT_TRUE(s_bContextThreadCounted.load()) << "the context thread ended no frame after the count";
        EXPECT_EQ(nContextThread, 0u) << "heap allocations on the OpenGL context thread in " << kCounted
                                      << " camp frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, CampFrameAllocationTest, ::testing::Values("memory", "gl"));
} // namespace
