// The sample camp's lookout plate in the built game, in stepped game time: the camp's path file gives the
// lookout rail to its slot before the script types it an NPC path (and a second path to a slot the script
// types a polyline spawner, which lays it on the floor); a player standing on the plate presses
// its trigger collision, and the camp's script answers with camera commands: the first camera slot goes to
// its free camera, which takes a rail motion along the spline through the rail's points (kept nearest the
// lookout mark) and glides onto it over 1.5 s. Stepping off gives the slot back to the game camera's target camera, which glides back to
// the game camera's eye. The frame from the rail is saved ("CampLookout.png").
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/render/device/Display.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/levels/instances/LevelPolylines.h"
#include "game/levels/objects/markers/NpcPath.h"
#include "game/levels/objects/markers/NpcSpawners.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/CampWell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace apptest;

namespace camplookoutrun
{
namespace fs = std::filesystem;

constexpr int32_t kStart = 10;               // frames in play before the player steps on the plate
constexpr int32_t kFramesOnThePlate = 75;    // two and a half seconds
constexpr int32_t kFramesOffThePlate = 60;   // two seconds
constexpr float kOffThePlate = 250.0f;       // units beside it, on the bare floor

float Distance(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(CampLookoutRun, StandingOnTheLookoutPlatePutsTheViewOnTheRailAndSteppingOffGivesItBack)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder
    CSampleCampRun run(szData, 640, 360, "gl");
    ASSERT_TRUE(run.IsReady());

    const float* pPlate = SampleData::kCampLookoutPlatePosition;
    const SVec3 vOnThePlate(pPlate[0], pPlate[1] + SampleData::kCampPlateHeight, pPlate[2]);
    const SVec3 vBeside(pPlate[0], pPlate[1], pPlate[2] + kOffThePlate);
    // The rail runs along x at one height and depth: its point nearest the mark on the plate.
    const float aRailPoint[3] = {pPlate[0], SampleData::kCampLookoutRail[1][1], SampleData::kCampLookoutRail[1][2]};
    int32_t nInPlay = 0, nModeBefore = -1, nModeOn = -1, nModeOff = -1, nMotionOn = -1, nRailPoints = -1;
    bool bRailTyped = false, bSpawnerOnTheGround = false, bSmooth = false, bSaved = false, bDone = false;
    float fGlideMid = -1.0f, fOnTheRail = -1.0f, fBackAtTheEye = -1.0f;
    float aViewOn[9] = {};
    CRunFramePreamble preamble({.bQuietNpcs = true, .bTutorialsSeen = true, .bCloseTutorial = true,
                                .nLevelKind = e_LevelKind_Editor});
    run.SetFrameHook(1.0 / 30.0, 1500, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        if (!pPlayer || bDone)
            return;
        ++nInPlay;
        float aCamera[3] = {};
        CKelvarCamera::GetPosition(0, aCamera);
        if (nInPlay == kStart)
        {
            nModeBefore = CKelvarCamera::GetMode(0);
            CKelvarInstance* pRail = g_pKelvarWorld ? g_pKelvarWorld->GetInstance(int32_t(SampleData::kCampLookoutRailId)) : nullptr;
            bRailTyped = dynamic_cast<CNpcPath*>(pRail) != nullptr;
            nRailPoints = pRail && pRail->m_pPolyline ? pRail->m_pPolyline->m_nPointCount : -1;
            // The spawner laid its path, given 50 above the floor, one unit over it.
            const auto* pSpawner = dynamic_cast<CSpawnerPolyline*>(
                g_pKelvarWorld ? g_pKelvarWorld->GetInstance(int32_t(SampleData::kCampSpawnerPathId)) : nullptr);
            const SPolyline* pLaid = pSpawner ? pSpawner->m_pPolyline : nullptr;
            bSpawnerOnTheGround = pLaid && pLaid->m_nPointCount == 2;
            for (int32_t i = 0; bSpawnerOnTheGround && i < pLaid->m_nPointCount; ++i)
                bSpawnerOnTheGround = std::fabs(pLaid->m_pPoints[i].y - CSpawnerPolyline::kGroundLift) < 0.01f;
        }
        if (nInPlay >= kStart && nInPlay < kStart + kFramesOnThePlate)
            pPlayer->TeleportTo(vOnThePlate);
        if (nInPlay == kStart + 20) // the plate pressed at the script's next tick, the glide under way
            fGlideMid = Distance(aCamera, aRailPoint);
        if (nInPlay == kStart + kFramesOnThePlate - 1)
        {
            nModeOn = CKelvarCamera::GetMode(0);
            nMotionOn = CKelvarCamera::GetMotionCamera(0)->m_Motion.GetMotionType();
            bSmooth = CKelvarCamera::GetMotionCamera(0)->m_Motion.m_Params.m_Rail.m_bSmooth;
            fOnTheRail = Distance(aCamera, aRailPoint);
            CKelvarCamera::GetCameraMatrix(0, aViewOn);
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("CampLookout.png");
        }
        if (nInPlay >= kStart + kFramesOnThePlate && nInPlay < kStart + kFramesOnThePlate + kFramesOffThePlate)
            pPlayer->TeleportTo(vBeside);
        if (nInPlay == kStart + kFramesOnThePlate + kFramesOffThePlate)
        {
            nModeOff = CKelvarCamera::GetMode(0);
            SVec3 vEye;
            if (CRookfieldCameraKillzone* pRig = GetSessionCameraRig())
            {
                pRig->GetEye(&vEye);
                const float aEye[3] = {vEye.x, vEye.y, vEye.z};
                fBackAtTheEye = Distance(aCamera, aEye);
            }
            bDone = true;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bDone) << "the camp never came into play";
    if (bSaved)
        KeepRunPictures(run.Root(), keep, {"CampLookout.png"});
    EXPECT_TRUE(bRailTyped) << "the script typed the rail's slot an NPC path";
    EXPECT_EQ(nRailPoints, 3) << "the path file gave the rail's slot its three points";
    EXPECT_TRUE(bSpawnerOnTheGround) << "the polyline spawner laid its path on the floor";
    EXPECT_EQ(nModeBefore, 1) << "the game camera's target camera shows the camp";
    EXPECT_EQ(nModeOn, 0) << "on the plate the free camera shows it";
    EXPECT_EQ(nMotionOn, 3) << "on a rail motion";
    EXPECT_TRUE(bSmooth) << "along the spline through the rail's points";
    EXPECT_GT(fGlideMid, 1.0f) << "halfway through the glide the camera is not on the rail yet";
    EXPECT_LT(fOnTheRail, 1.0f) << "after the glide the camera stands on the rail nearest the mark";
    EXPECT_GT(aViewOn[8], 0.99f) << "the free camera looks north across the camp";
    EXPECT_EQ(nModeOff, 1) << "stepping off gives the slot back to the game camera";
    EXPECT_LT(fBackAtTheEye, 1.0f) << "the target camera glided back to the game camera's eye";
    EXPECT_TRUE(bSaved);
}
} // namespace camplookoutrun
