// The flamethrower in the built game on the sample camp, on the OpenGL device (EGL surfaceless, llvmpipe
// without a GPU; ROOKFIELD_SKIP_GL_TESTS=1 skips it), in stepped game time with injected keys: the player
// takes the sample flamethrower, aims and holds the trigger; the stream leaves the weapon's fire bone as burn
// sprites that rise as fire where they meet the ground, which they scorch, and the frame shows warm flame
// pixels it did not show before the trigger. Released, the stream stops and its sprites burn out. The frame
// of the held trigger is saved beside the test binary as "Flamethrower.png".
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/fire/FxFlamethrower.h"
#include "game/fx/pools/FxParticles.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "game/player/weapons/PersoEquipment.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kStreamFrameWidth = 320, kStreamFrameHeight = 180;
constexpr int kStreamFireScan = 0x39; // space
constexpr int kStreamAimScan = 0x2A;  // left shift: the aim key of keyboard-and-mouse play
// The steps, in frames of play (30 a second).
constexpr int32_t kStreamEquipAt = 10, kStreamPressAt = 30, kStreamPictureAt = 75, kStreamReleaseAt = 76, kStreamEndAt = 130;

int32_t StreamScorches()
{
    int32_t n = 0;
    for (int32_t i = 0; i < CFX_Decal::GetCount(); ++i)
        if (const SFxDecal* p = CFX_Decal::GetDecal(i))
            n += p->m_nTexture == kFlameScorchTexture ? 1 : 0;
    return n;
}

TEST(FlamethrowerRun, TheHeldTriggerStreamsFireThatScorchesTheGroundAndStopsOnRelease)
{
    if (std::getenv("ROOKFIELD_SKIP_GL_TESTS"))
        GTEST_SKIP() << "OpenGL tests skipped";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "Flamethrower.png"; // beside the test binary
    CSampleCampRun run(szData, kStreamFrameWidth, kStreamFrameHeight, "gl");
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 1500, .bQuietNpcs = true, .bCloseTutorial = true,
                                .nLevelKind = e_LevelKind_Editor});
    std::vector<uint32_t> before, firing;
    int32_t nInPlay = 0, nMaxBurn = 0, nBurnAfter = -1, nScorches = 0, nFireBone = -1;
    bool bAimed = false, bKeyboard = false;
    int32_t nAimCode = -1, nPad = -2;
    bool bSaved = false, bEquipped = false, bStreaming = false, bStoppedAfter = false;
    float aNozzle[3] = {}, aBurnY[2] = {1e9f, -1e9f};
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        const CDisplay* pDisplay = GetDisplay();
        if (!pPlayer)
            return;
        ++nInPlay;
        const CPersoVisibleInterface* pVisible = pPlayer->GetPersoVisible();
        if (nInPlay == kStreamEquipAt)
        {
            bEquipped = HoldSampleFlamethrower(*pPlayer);
            // The aim and fire keys of the first pad, once the level has set its controls up.
            LinkGoalsToKeys({{e_PadGoal_Fire, kStreamFireScan}, {e_PadGoal_AimKey, kStreamAimScan}});
        }
        if (nInPlay == kStreamPressAt - 1 && pDisplay && pDisplay->m_pSwapChain)
            before = pDisplay->m_pSwapChain->GetFrameImage();
        if (nInPlay == kStreamPressAt)
        {
            input.m_backend.Key(kStreamAimScan, true);
            input.m_backend.Key(kStreamFireScan, true);
        }
        if (nInPlay > kStreamPressAt && nInPlay <= kStreamPictureAt)
        {
            bStreaming = bStreaming || (pVisible && pVisible->AreEmittersRunning());
            bAimed = bAimed || pPlayer->IsAiming();
            nAimCode = pPlayer->GetAimCodeIndex();
            bKeyboard = pPlayer->IsKeyboardMouseMode();
            nPad = pPlayer->GetPadIndex();
            nMaxBurn = std::max(nMaxBurn, FlameBurnSprites());
            nFireBone = pPlayer->GetWeaponTracker().GetFireBone();
            CFxParticles* pPool = CFxParticles::GetCurrent();
            for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
                if (const SFxSprite* p = pPool->GetSprite(i); p->m_pfnUpdate == &UpdateFlameBurn)
                {
                    aBurnY[0] = std::min(aBurnY[0], p->m_vPos[1]);
                    aBurnY[1] = std::max(aBurnY[1], p->m_vPos[1]);
                }
            if (pVisible)
                std::copy(pVisible->GetFlamethrower().m_vNozzle, pVisible->GetFlamethrower().m_vNozzle + 3, aNozzle);
        }
        if (nInPlay == kStreamPictureAt && pDisplay && pDisplay->m_pSwapChain)
        {
            firing = pDisplay->m_pSwapChain->GetFrameImage();
            bSaved = pDisplay->m_pSwapChain->SaveFramePng("Flamethrower.png");
            nScorches = StreamScorches();
        }
        if (nInPlay == kStreamReleaseAt)
        {
            input.m_backend.Key(kStreamFireScan, false);
            input.m_backend.Key(kStreamAimScan, false);
        }
        if (nInPlay == kStreamEndAt)
        {
            bStoppedAfter = pVisible && !pVisible->AreEmittersRunning();
            nBurnAfter = FlameBurnSprites();
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    preamble.Restore();
    LogPrintf("FlamethrowerRun: fire bone %d, nozzle (%.0f, %.0f, %.0f), at most %d burn sprites between heights %.0f "
              "and %.0f, %d scorches, %d burn sprites after the release\n",
              nFireBone, double(aNozzle[0]), double(aNozzle[1]), double(aNozzle[2]), nMaxBurn, double(aBurnY[0]),
              double(aBurnY[1]), nScorches, nBurnAfter);
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(preamble.DrewThroughOpenGL())
        << "no OpenGL device: " << Gpu::LastDeviceChoiceReport().m_sFallbackReason;
    ASSERT_GE(nInPlay, kStreamEndAt) << "the camp's run ended early";
    ASSERT_TRUE(bEquipped) << "the sample data has no flamethrower";
    EXPECT_GE(nFireBone, 0) << "the flamethrower's mesh names its fire bone";
    EXPECT_TRUE(bStreaming) << "the held trigger runs the emitters (aimed " << bAimed << ", aim code " << nAimCode
                            << ", keyboard " << bKeyboard << ", pad " << nPad << ")";
    // 15 burn sprites a second, each living about half a second: several at once.
    EXPECT_GE(nMaxBurn, 5);
    EXPECT_GT(aBurnY[1], aBurnY[0] + 50.0f) << "stopped sprites rise as fire";
    EXPECT_GE(nScorches, 1) << "the stream scorches the ground where it stops";
    EXPECT_TRUE(bSaved);
    if (bSaved)
        fs::copy_file(root / "Bin/Flamethrower.png", keep, fs::copy_options::overwrite_existing);
    ASSERT_EQ(before.size(), size_t(kStreamFrameWidth) * kStreamFrameHeight);
    ASSERT_EQ(firing.size(), before.size());
    EXPECT_GT(WarmFlamePixels(firing), WarmFlamePixels(before) + 20) << "flame in the frame of the held trigger";
    EXPECT_TRUE(bStoppedAfter) << "released: the emitters stop";
    EXPECT_EQ(nBurnAfter, 0) << "and the stream's sprites burned out";
}
} // namespace
