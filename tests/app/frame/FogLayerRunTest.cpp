// The sample camp's ground fog in the built game on the OpenGL device (EGL surfaceless, llvmpipe without a
// GPU; ROOKFIELD_SKIP_GL_TESTS=1 skips it): with the raid's light fog the lower part of the frame, where the
// camp's ground lies under the fog, is greyer than the same view once the fog's opacity is 0, which draws
// nothing. Both frames are saved beside the test binary as "FogOn.png" and "FogOff.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/render/device/Display.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/FxFogLayer.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kFogFrameWidth = 320, kFogFrameHeight = 180;

// Over the lower half of the frame: the mean distance of each pixel from its own grey (max - min of its
// channels) and the mean brightness.
struct SLowerHalf
{
    double fColourfulness = 0.0;
    double fBrightness = 0.0;
};

SLowerHalf MeasureLowerHalf(const std::vector<uint32_t>& texels)
{
    SLowerHalf m;
    int64_t nCount = 0;
    for (int32_t y = kFogFrameHeight / 2; y < kFogFrameHeight; ++y)
        for (int32_t x = 0; x < kFogFrameWidth; ++x)
        {
            const uint32_t t = texels[size_t(y) * kFogFrameWidth + x];
            const int r = int(t & 0xFF), g = int((t >> 8) & 0xFF), b = int((t >> 16) & 0xFF);
            m.fColourfulness += std::max({r, g, b}) - std::min({r, g, b});
            m.fBrightness += r + g + b;
            ++nCount;
        }
    if (nCount > 0)
        m.fColourfulness /= double(nCount), m.fBrightness /= double(nCount);
    return m;
}

TEST(FogLayerRun, TheCampsFogGreysTheGroundAndOpacityZeroDrawsNothing)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder
    CSampleCampRun run(szData, kFogFrameWidth, kFogFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    std::vector<uint32_t> fogOn, fogOff;
    SFogLayer kept;
    bool bFog = false, bSaved = true;
    int32_t nFrames = 0;
    CRunFramePreamble preamble(
        {.nQuitFrame = 900, .bQuietNpcs = true, .nLevelKind = e_LevelKind_Editor, .bAnyState = true});
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const CDisplay* pDisplay = GetDisplay();
        if (!preamble.Step(game))
            return;
        ++nFrames;
        SFogLayer* pFog = SFogLayer::Get();
        if (!pFog || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        if (nFrames == 45)
        {
            kept = *pFog;
            bFog = pFog->m_fOpacity > 0.0f;
            fogOn = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("FogOn.png") && bSaved;
            SFogLayer::Set(pFog, 0.0f, pFog->m_fAltitude, pFog->m_fHeight, pFog->m_nGrey);
        }
        else if (nFrames == 48)
        {
            fogOff = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("FogOff.png") && bSaved;
            *pFog = kept;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_TRUE(bFog) << "the camp's raid description sets no fog";
    ASSERT_EQ(fogOn.size(), size_t(kFogFrameWidth) * kFogFrameHeight);
    ASSERT_EQ(fogOff.size(), fogOn.size());
    EXPECT_TRUE(bSaved);
    KeepRunPictures(root, keep, {"FogOn.png", "FogOff.png"});
    const SLowerHalf on = MeasureLowerHalf(fogOn), off = MeasureLowerHalf(fogOff);
    EXPECT_LT(on.fColourfulness, off.fColourfulness - 1.0)
        << "the fog greys the ground: " << on.fColourfulness << " against " << off.fColourfulness;
    EXPECT_NE(on.fBrightness, off.fBrightness) << "the fog changes the ground's pixels";
}
} // namespace
