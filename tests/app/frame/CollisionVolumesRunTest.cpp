// The debug menu's "Collision volumes" value in the built game: the camp's ground blocks carry their crates'
// convex collision hulls; with the value at 1 the hulls are drawn over the scene as debug triangles, so the
// frame changes where the crates stand, and with the value back at 0 the frame is as before. The frame with
// the hulls is saved beside the test binary as "CollisionVolumes.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "engine/render/device/Display.h"
#include "game/levels/level/CollisionDebugDraw.h"
#include "game/levels/level/DebugDraw.h"
#include "platform/render/GpuDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kVolumesFrameWidth = 320, kVolumesFrameHeight = 180;

int32_t DifferentTexels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int32_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu) ? 1 : 0;
    return n;
}

TEST(CollisionVolumesRun, TheMenuValueDrawsTheCratesHullsOverTheCampAndZeroTakesThemAway)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder
    CSampleCampRun run(szData, kVolumesFrameWidth, kVolumesFrameHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    struct SValueBack
    {
        ~SValueBack() { CollisionVolumeDebugValue() = 0.0f; }
    } valueBack;
    std::vector<uint32_t> before, with, after;
    int32_t nInPlay = 0, nMostTriangles = 0;
    bool bSaved = true;
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const CDisplay* pDisplay = GetDisplay();
        PutNpcsOnThePlayersTeam();
        MarkTutorialsSeen();
        if (game.GetFrameCount() >= 900)
            game.RequestQuit();
        if (!PlayerInLevel(game, 3) || game.IsFading() || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        ++nInPlay;
        int32_t nTriangles = 0;
        GetDebugBatch(e_DebugBatchTriangles, &nTriangles);
        if (nTriangles > nMostTriangles)
            nMostTriangles = nTriangles;
        if (nInPlay == 10)
        {
            before = pDisplay->m_pSwapChain->GetFrameImage();
            CollisionVolumeDebugValue() = 1.0f; // as the debug menu's steps would set it
        }
        else if (nInPlay == 14)
        {
            with = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("CollisionVolumes.png") && bSaved;
            CollisionVolumeDebugValue() = 0.0f;
        }
        else if (nInPlay == 18)
        {
            after = pDisplay->m_pSwapChain->GetFrameImage();
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(before.size(), size_t(kVolumesFrameWidth) * kVolumesFrameHeight);
    ASSERT_EQ(with.size(), before.size());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(bSaved);
    KeepRunPictures(root, keep, {"CollisionVolumes.png"});
    EXPECT_GE(nMostTriangles, 12) << "at least one crate's hull (six faces, twelve triangles) in a debug batch";
    const int32_t nChanged = DifferentTexels(before, with), nLeft = DifferentTexels(before, after);
    EXPECT_GE(nChanged, 200) << "the hulls are drawn where the crates stand";
    EXPECT_LT(nLeft, nChanged / 4) << "the value back at 0 draws no hull (the camp itself barely moves)";
}
} // namespace
