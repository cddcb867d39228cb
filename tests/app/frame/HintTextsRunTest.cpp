// The hint texts in the built game on the sample camp, in stepped game time: the first of the sample's hints
// of the stage the game is in (the progress table's current stage, -1 all through a run) shows in the hint
// area, and the hint of another stage never does. With hints of no current stage, the area shows no hint
// colour. (The turn from hint to hint is the cycle's own test.)
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/frame/HintCycle.h"
#include "app/startup/GameMain.h"
#include "engine/render/device/Display.h"
#include "engine/scene/texture/ImageDecode.h"
#include "game/entities/session/GameSession.h"
#include "net/session/ProgressTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kWidth = 640, kHeight = 360;
constexpr double kStep = 1.0 / 30.0;

// Pixels of the hint's yellow in the hint area of the PNG; -1 when it cannot be read.
int32_t HintPixels(const fs::path& path)
{
    const std::string bytes = ReadFileText(path.string());
    SDecodedImage image;
    const char* pReason = nullptr;
    if (bytes.empty() || !DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image, &pReason))
        return -1;
    const int32_t W = int32_t(image.m_nWidth), H = int32_t(image.m_nHeight);
    const auto X = [&](float x) { return std::clamp(int32_t(x / 1920.0f * float(W)), 0, W); };
    const auto Y = [&](float y) { return std::clamp(int32_t(y / 1080.0f * float(H)), 0, H); };
    int32_t n = 0;
    for (int32_t y = Y(kHintY - 10.0f); y < Y(kHintY + 2.0f * kHintTextSize + 10.0f); ++y)
        for (int32_t x = X(kHintX - 400.0f); x < X(kHintX + 400.0f); ++x)
        {
            const uint8_t* p = &image.m_aRgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
            n += p[0] >= 180 && p[1] >= 150 && p[2] <= 150 && p[0] >= p[2] + 70 ? 1 : 0;
        }
    return n;
}
} // namespace

TEST(HintTextsRun, TheCurrentStagesFirstHintShowsOverTheCampAndNoOtherStages)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, kWidth, kHeight);
    ASSERT_TRUE(run.IsReady());
    std::vector<std::string> shown; // each hint drawn, in the order they came
    int32_t nInPlay = 0, nDrawnInARow = 0, nStage = 0, nSwappedAt = -1;
    bool bOtherStage = false, bSaved = false, bSavedNone = false;
    std::vector<SHintText> sampleHints;
    run.SetFrameHook(kStep, 6000, [&](CMainGame& game) {
        CloseTutorial();
        CGameSession* pSession = CGameSession::Get();
        if (!(game.IsLevelLoaded() && game.GetLevelKind() != 0 && game.IsLevelStartFadeDone() && pSession &&
              pSession->GetPlayerCount() > 0 && game.GetState() == IMainGameValues::e_StatePlay))
            return;
        ++nInPlay;
        const std::string& drawn = GetLastDrawnHint();
        if (!drawn.empty() && (shown.empty() || shown.back() != drawn))
            shown.push_back(drawn);
        bOtherStage = bOtherStage || drawn == "TXT_HINT_FIRST_STEP";
        nDrawnInARow = drawn.empty() ? 0 : nDrawnInARow + 1;
        // A frame presents the one before it: a few frames in a row with the hint, then its picture.
        if (!bSaved && nDrawnInARow >= 5)
        {
            nStage = CProgressTable::Get() ? CProgressTable::Get()->GetCurrentStage() : 0;
            game.GetDisplay()->SaveLastFramePng("Hint.png");
            bSaved = true;
        }
        if (nSwappedAt < 0 && bSaved)
        {
            // Hints of a stage the game is not in: none shows.
            sampleHints = GetHintCycle().GetHints();
            GetHintCycle().SetHints({{5, "TXT_HINT_WORKSHOP"}});
            nSwappedAt = nInPlay;
        }
        if (nSwappedAt >= 0 && nInPlay == nSwappedAt + 10)
        {
            game.GetDisplay()->SaveLastFramePng("NoHint.png");
            bSavedNone = true;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    if (!sampleHints.empty())
        GetHintCycle().SetHints(sampleHints);
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bSaved && bSavedNone) << nInPlay << " frames in play, " << shown.size() << " hints seen";
    EXPECT_EQ(nStage, -1);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "TXT_HINT_WORKSHOP") << "the first hint of the stage";
    EXPECT_FALSE(bOtherStage);
    const int32_t nHint = HintPixels(run.Root() / "Bin/Hint.png");
    const int32_t nNone = HintPixels(run.Root() / "Bin/NoHint.png");
    ASSERT_GE(nNone, 0);
    EXPECT_GE(nHint, 20) << "the hint's text in the hint area";
    EXPECT_LT(4 * nNone, nHint) << "no hint colour there without a hint of the stage";
}
