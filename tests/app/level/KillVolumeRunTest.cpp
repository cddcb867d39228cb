// A wrong place of the level in the built game on the sample camp, in stepped game time: the player walks
// forward on his pad's goal into the volume, is put back where he last stood outside it, stands locked in
// his idle for 4.5 s, and then walks away again. The frame of his return is saved ("KillVolume.png").
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/render/device/Display.h"
#include "game/levels/objects/hazards/WrongPlace.h"
#include "game/player/character/Personnage.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace apptest;

namespace killvolumerun
{
namespace fs = std::filesystem;

constexpr int32_t kGoalForward = 0; // the movement goals: forward and back along the camera
constexpr int32_t kGoalBack = 1;
constexpr int kForwardScan = 0x11; // W
constexpr int kBackScan = 0x1F;    // S
constexpr float kVolumeAhead = 140.0f; // units ahead of the walking player
constexpr float kVolumeHalf = 50.0f;

float HorizontalDistance(const SVec3& a, const SVec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

TEST(KillVolumeRun, APlayerWalkingIntoAWrongPlaceIsPutBackAndWalksAwayAfterTheLock)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path() / "KillVolume.png";
    CSampleCampRun run(szData, 640, 360, "gl");
    ASSERT_TRUE(run.IsReady());
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .bQuietNpcs = true, .bTutorialsSeen = true,
                                .bCloseTutorial = true, .nLevelKind = e_LevelKind_Editor});

    enum EStep
    {
        e_Waiting,
        e_Walking,
        e_Locked,
        e_Leaving,
        e_Done,
    };
    int32_t nStep = e_Waiting, nInPlay = 0, nStepStart = 0;
    std::unique_ptr<CWrongPlace> pPlace;
    SVec3 vStart, vVolume, vPutBack, vDirection;
    bool bEverInside = false, bIdleOnReturn = false, bLockHeld = true, bStoodLocked = true, bSaved = false;
    float fLockOnReturn = 0.0f, fLeft = 0.0f;
    const char* szStopped = "";
    run.SetFrameHook(1.0 / 30.0, 2000, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        if (!pPlayer || nStep == e_Done)
            return;
        ++nInPlay;
        const SVec3 p = pPlayer->GetLogicalPosition();
        const int32_t nSince = nInPlay - nStepStart;
        if (pPlace && CWrongPlace::IsInWrongPlace(p))
            bEverInside = true;
        switch (nStep)
        {
        case e_Waiting:
            if (nInPlay == 10)
            {
                // Forward and back on two keys of the first pad, once the level has set its controls up.
                LinkGoalsToKeys({{kGoalForward, kForwardScan}, {kGoalBack, kBackScan}});
            }
            else if (nInPlay == 30)
            {
                vStart = p;
                input.m_backend.Key(kForwardScan, true);
            }
            else if (nInPlay == 45)
            {
                // The way he walks: the wrong place goes across it, ahead of him.
                const float d = HorizontalDistance(p, vStart);
                if (d < 10.0f)
                {
                    szStopped = "he did not walk on the forward key";
                    nStep = e_Done;
                    game.RequestQuit();
                    return;
                }
                vDirection = SVec3((p.x - vStart.x) / d, 0.0f, (p.z - vStart.z) / d);
                vVolume = p + vDirection * kVolumeAhead;
                pPlace = std::make_unique<CWrongPlace>();
                pPlace->Reset();
                SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {kVolumeHalf, 2.0f * kVolumeHalf, kVolumeHalf}}});
                pSkin->m_nScriptVolumeCount = 1;
                pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
                PlaceInstance(*pPlace, pSkin, vVolume, -1);
                nStep = e_Walking;
                nStepStart = nInPlay;
            }
            return;
        case e_Walking:
            if (pPlayer->GetMovementLock() > 4.0f)
            {
                vPutBack = p;
                fLockOnReturn = pPlayer->GetMovementLock();
                nStep = e_Locked;
                nStepStart = nInPlay;
            }
            else if (nSince > 150)
            {
                szStopped = "the wrong place never caught him";
                nStep = e_Done;
                game.RequestQuit();
            }
            return;
        case e_Locked:
            // Still pushing forward: the lock holds him where he was put back (he lets go before it ends:
            // the volume lies right ahead).
            if (pPlayer->GetMovementLock() < 1.0f)
                input.m_backend.Key(kForwardScan, false);
            if (nSince == 1)
            {
                // The next frame: his weapon's idle on the body's row, the run layer stopped.
                const CAnimPlayer* pAnims =
                    pPlayer->GetCharacterInstance() ? pPlayer->GetCharacterInstance()->GetAnimPlayer() : nullptr;
                bIdleOnReturn = pAnims && pAnims->GetCurrentAnim(0) == pPlayer->ResolveAnimKey(e_AnimKey_Idle) &&
                                pAnims->GetCurrentAnim(1) == -1;
            }
            bLockHeld = bLockHeld && HorizontalDistance(p, vPutBack) < 1.0f;
            bStoodLocked = bStoodLocked && pPlayer->IsOnGround();
            if (nSince == 10)
                if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                    bSaved = pDisplay->m_pSwapChain->SaveFramePng("KillVolume.png");
            if (pPlayer->GetMovementLock() <= 0.0f)
            {
                input.m_backend.Key(kBackScan, true);
                nStep = e_Leaving;
                nStepStart = nInPlay;
            }
            return;
        case e_Leaving:
            if (nSince == 20)
            {
                fLeft = HorizontalDistance(p, vVolume) - HorizontalDistance(vPutBack, vVolume);
                input.m_backend.Key(kBackScan, false);
                pPlace.reset();
                nStep = e_Done;
                game.RequestQuit();
            }
            return;
        default: return;
        }
    });
    const int nResult = run.Play();
    pPlace.reset();
    input.m_backend.Key(kForwardScan, false);
    input.m_backend.Key(kBackScan, false);
    preamble.Restore();
    if (bSaved)
        fs::copy_file(run.Root() / "Bin" / "KillVolume.png", keep, fs::copy_options::overwrite_existing);
    ASSERT_EQ(nResult, 0);
    ASSERT_EQ(nStep, int32_t(e_Done));
    ASSERT_STREQ(szStopped, "");
    ASSERT_GT(HorizontalDistance(vPutBack, vStart), 0.0f) << "he walked and was caught";
    EXPECT_FALSE(bEverInside) << "no frame ends with the player inside the wrong place";
    EXPECT_GT(fLockOnReturn, 4.3f) << "movement locked for 4.5 s";
    EXPECT_LT(HorizontalDistance(vPutBack, vVolume), kVolumeAhead) << "put back where he last stood, near the volume";
    EXPECT_GT(HorizontalDistance(vPutBack, vVolume), kVolumeHalf) << "outside it";
    EXPECT_TRUE(bIdleOnReturn) << "his idle plays on the body's row";
    EXPECT_TRUE(bLockHeld) << "the lock held him in place";
    EXPECT_TRUE(bStoodLocked) << "standing on the camp's floor";
    EXPECT_GT(fLeft, 20.0f) << "after the lock he walks away from it";
    EXPECT_TRUE(bSaved);
}
} // namespace killvolumerun
