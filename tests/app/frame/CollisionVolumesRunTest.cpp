// The debug menu's "Collision volumes" value in the built game: the camp's ground blocks carry their crates'
// convex collision hulls; with the value at 1 the hulls go into the frame's debug triangles and are drawn over
// the scene, and with the value back at 0 no hull is drawn. The frames with and without the hulls are saved
// beside the test binary as "CollisionVolumes.png" and "CollisionVolumesOff.png".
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
    std::vector<uint32_t> with, without, later;
    int32_t nInPlay = 0, nMostTriangles = 0, nTrianglesAfter = 0;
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
        if (nInPlay > 10 && nInPlay <= 14 && nTriangles > nMostTriangles)
            nMostTriangles = nTriangles;
        if (nInPlay > 15 && nTriangles > nTrianglesAfter)
            nTrianglesAfter = nTriangles;
        if (nInPlay == 10)
            CollisionVolumeDebugValue() = 1.0f; // as the debug menu's steps would set it
        else if (nInPlay == 14)
        {
            with = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("CollisionVolumes.png") && bSaved;
            CollisionVolumeDebugValue() = 0.0f;
        }
        else if (nInPlay == 20)
        {
            without = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("CollisionVolumesOff.png") && bSaved;
        }
        else if (nInPlay == 26)
        {
            later = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("CollisionVolumesLater.png") && bSaved;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(with.size(), size_t(kVolumesFrameWidth) * kVolumesFrameHeight);
    ASSERT_EQ(without.size(), with.size());
    ASSERT_EQ(later.size(), with.size());
    EXPECT_TRUE(bSaved);
    KeepRunPictures(root, keep, {"CollisionVolumes.png", "CollisionVolumesOff.png"});
    EXPECT_GE(nMostTriangles, 12) << "at least one crate's hull (six faces, twelve triangles) in a debug batch";
    EXPECT_EQ(nTrianglesAfter, 0) << "the value back at 0 draws no hull";
    // The hulls over the crates: the frame with them differs from a frame without them (presented frames come
    // a few steps after their update) far more than that frame differs from one as many steps after it (the
    // camp's own motion: fire, steam).
    const int32_t nHulls = DifferentTexels(with, without), nMotion = DifferentTexels(without, later);
    RecordProperty("HullTexels", nHulls);
    RecordProperty("MotionTexels", nMotion);
    EXPECT_GE(nHulls, 200) << "the hulls are drawn where the crates stand";
    EXPECT_GT(nHulls, 2 * nMotion) << "the hulls, not the camp's motion, make the difference";
}
} // namespace
