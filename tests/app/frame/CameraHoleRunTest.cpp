// The see-through hole in the built game on the OpenGL device (EGL surfaceless, llvmpipe without a GPU;
// ROOKFIELD_SKIP_GL_TESTS=1 skips it): the camp's supply crate laid between the play camera and the player
// would hide him; the crate's lit material draws with its hole variant, which cuts the crate away around
// the player's sphere, so his shirt shows where, in the same view with no player sphere written, the crate
// shows. Both frames are saved beside the test binary as "CameraHole.png" and "CameraHoleNoSphere.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/camp/containers/WorldItem.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/fx/screen/FxHoleRenderState.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/ThrownJavelinSamples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kHoleFrameWidth = 320, kHoleFrameHeight = 180;
constexpr float kCrateAlong = 0.45f; // where the crate stands on the way from the camera to the player

void WriteNoPlayerSphere(SHoleFrameInputs* pInputs)
{
    pInputs->m_nPlayers = 0;
}

struct SHoleRgb
{
    int r, g, b;
};
SHoleRgb HoleTexel(const std::vector<uint32_t>& texels, size_t n)
{
    const uint32_t t = texels[n];
    return {int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF)};
}
// The player's lit shirt: its blues, well above red and green.
bool IsShirt(const SHoleRgb& c)
{
    return c.b > c.r + 40 && c.b > c.g + 20;
}
// The crate's lit browns: red well above blue.
bool IsCrate(const SHoleRgb& c)
{
    return c.r > c.b + 20;
}

TEST(CameraHoleRun, TheCrateBetweenCameraAndPlayerOpensAroundHimAndHidesHimWithNoSphere)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder
    CSampleCampRun run(szData, kHoleFrameWidth, kHoleFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    struct SEditBack
    {
        ~SEditBack() { SetHoleInputsEditForTest(nullptr); }
    } editBack;
    std::vector<uint32_t> withHole, noSphere;
    bool bSaved = true, bCrate = false;
    int32_t nInPlay = 0;
    CRunFramePreamble preamble(
        {.nQuitFrame = 900, .bQuietNpcs = true, .bTutorialsSeen = true, .nLevelKind = e_LevelKind_Editor});
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const CDisplay* pDisplay = GetDisplay();
        CPersonnage* pPlayer = preamble.Step(game);
        if (!pPlayer || game.IsFading() || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        ++nInPlay;
        if (nInPlay == 10)
        {
            // The crate on the line from the camera to the player's sphere centre (100 above his feet).
            const CGameDataXML* pData = CGameDataXML::Get();
            const SObjectRecord* pRecord =
                pData ? pData->GetObjectRecord(pData->FindObjectIndexByName(SampleData::kSupplyCrateId)) : nullptr;
            CEntityPool* pPool = CEntityPool::Get();
            CGameComponent_WorldItem* pItem =
                CGameComponent_WorldItem::Of(pRecord && pPool ? pPool->TakeEntity(kEntityTypeWorldItem) : nullptr);
            if (!pItem)
                return game.RequestQuit();
            float c[3], p[3];
            CKelvarCamera::GetPosition(0, c);
            pPlayer->GetPosition(p);
            const float aCentre[3] = {p[0] + 5.0f, p[1] + 100.0f, p[2]};
            float aAt[3];
            for (int k = 0; k < 3; ++k)
                aAt[k] = c[k] + kCrateAlong * (aCentre[k] - c[k]);
            static constexpr float kUpright[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            pItem->SetItemId(int32_t(pRecord->nId));
            pItem->SetCount(1);
            pItem->SetPosition(aAt);
            pItem->SetRotationFromMatrix(kUpright);
            pItem->RefreshState();
            bCrate = true;
        }
        else if (nInPlay == 20)
        {
            withHole = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("CameraHole.png") && bSaved;
            SetHoleInputsEditForTest(&WriteNoPlayerSphere);
        }
        else if (nInPlay == 26)
        {
            noSphere = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("CameraHoleNoSphere.png") && bSaved;
            SetHoleInputsEditForTest(nullptr);
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_TRUE(bCrate) << "the supply crate could not be laid";
    ASSERT_EQ(withHole.size(), size_t(kHoleFrameWidth) * kHoleFrameHeight);
    ASSERT_EQ(noSphere.size(), withHole.size());
    EXPECT_TRUE(bSaved);
    KeepRunPictures(root, keep, {"CameraHole.png", "CameraHoleNoSphere.png"});
    // The crate's own pixels: where the frame with no sphere shows the crate and the frame with the hole does
    // not (the camp's other crates show in both). There the hole shows what lies behind: the player's shirt
    // about his projection, the ground and the camp beyond it elsewhere.
    int32_t nCrateOnly = 0, nShirtThrough = 0, nShirt = 0, nShirtHidden = 0;
    for (size_t n = 0; n < withHole.size(); ++n)
    {
        const SHoleRgb a = HoleTexel(withHole, n), b = HoleTexel(noSphere, n);
        if (IsShirt(a))
        {
            ++nShirt;
            nShirtHidden += IsShirt(b) ? 0 : 1;
        }
        if (!IsCrate(b) || IsCrate(a))
            continue;
        ++nCrateOnly;
        nShirtThrough += IsShirt(a) ? 1 : 0;
    }
    EXPECT_GE(nCrateOnly, 500) << "the crate stands between the camera and the player, cut away by the hole";
    EXPECT_GE(nShirtThrough, 200) << "his shirt shows through the crate's hole";
    EXPECT_GE(nShirtHidden * 2, nShirt) << nShirtHidden << " of the " << nShirt
                                        << " shirt pixels are hidden by the crate without the sphere";
}
} // namespace
