// The sample camp's pressure plate in the built game, in stepped game time: the camp's level places the plate
// by its placed-mesh file; a player standing on it stands on its hull, a polygon collision script volume, and
// presses the trigger collision it names; the camp's script answers by turning the steam vent's puffs red.
// Stepping off releases the collision, and the steam turns grey again. The frame on the plate is saved
// ("PressurePlate.png").
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/render/device/Display.h"
#include "engine/scene/contact/GroundContact.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/fx/pools/FxPartGenerator.h"
#include "game/levels/instances/LevelPlacedMeshes.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "tools/sample_data/CampWell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

using namespace apptest;

namespace pressureplaterun
{
namespace fs = std::filesystem;

// The same count times both halves of the run: he is put on the plate on in-play frames 10 to 39,
// beside it on 40 to 69, and the last reading is on frame 70. With five script ticks in 30 frames,
// a much smaller value leaves the script no tick in which to answer.
constexpr int32_t kFramesOnThePlate = 30; // one second, five script ticks
constexpr float kOffThePlate = 250.0f;    // units beside it, on the bare floor

// Looks the vent up by id on each call, so no pointer is held across frames. Without a world, or
// when the id gives no instance of this type, the cast yields null and all three parts are -1,
// which makes the comparisons fail instead of reading through null.
std::array<int32_t, 3> SteamColour()
{
    auto* pVent = g_pKelvarWorld ? dynamic_cast<CFX_PartGenerator*>(g_pKelvarWorld->GetInstance(
                                       int32_t(SampleData::kCampSteamId)))
                                 : nullptr;
    return pVent ? std::array<int32_t, 3>{pVent->m_nRed, pVent->m_nGreen, pVent->m_nBlue}
                 : std::array<int32_t, 3>{-1, -1, -1};
}

// Reads three values from p and turns them into the signed array type SteamColour returns, so the
// two compare directly.
std::array<int32_t, 3> Colour(const uint32_t* p)
{
    return {int32_t(p[0]), int32_t(p[1]), int32_t(p[2])};
}

// The frame hook only moves the player and takes readings on fixed in-play frames; the
// expectations are checked after Play has returned, so one failed reading does not cut the run
// short.
TEST(PressurePlateRun, StandingOnTheCampsPlateTurnsTheSteamRedAndSteppingOffTurnsItGreyAgain)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // the test binary's folder
    CSampleCampRun run(szData, 640, 360, "gl");
    ASSERT_TRUE(run.IsReady());

    const SVec3 vPlate(SampleData::kCampPlatePosition[0], SampleData::kCampPlatePosition[1],
                       SampleData::kCampPlatePosition[2]);
    const SVec3 vOnThePlate(vPlate.x, vPlate.y + SampleData::kCampPlateHeight, vPlate.z);
    const SVec3 vBeside(vPlate.x, vPlate.y, vPlate.z + kOffThePlate);
    // -2 marks a contact that was never read. It has to differ from -1, the value expected beside
    // the plate, or a run that took no reading would pass that check.
    int32_t nInPlay = 0, nPlaced = -1, nScriptOnThePlate = -2, nScriptOff = -2, nEntriesOnThePlate = -1;
    std::array<int32_t, 3> before{}, onThePlate{}, after{};
    bool bPlateInstance = false, bStoodOnIt = false, bSaved = false, bDone = false;
    CRunFramePreamble preamble({.bQuietNpcs = true, .bTutorialsSeen = true, .bCloseTutorial = true,
                                .nLevelKind = e_LevelKind_Editor});
    run.SetFrameHook(1.0 / 30.0, 1500, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        // Frames without a player are not counted, so frame 10 means the tenth frame in play,
        // however long the loading took.
        if (!pPlayer || bDone)
            return;
        ++nInPlay;
        // Comes ahead of the first teleport in this same frame, so the colour read here is the one
        // from before he touches the plate.
        if (nInPlay == 10)
        {
            const CLevelPlacedMeshes* pMeshes = CLevelPlacedMeshes::Get();
            nPlaced = pMeshes ? pMeshes->GetCount() : 0;
            const CMorvaInstance* pPlate = pMeshes ? pMeshes->GetAt(0) : nullptr;
            // The world must hand back this very object for the plate's id, not merely some
            // instance under that number.
            bPlateInstance = pPlate && g_pKelvarWorld && g_pKelvarWorld->GetInstance(pPlate->m_nId) == pPlate &&
                             pPlate->m_pScriptVolumeIds != nullptr;
            before = SteamColour();
        }
        // The player on the plate for a second, then beside it for another.
        if (nInPlay >= 10 && nInPlay < 10 + kFramesOnThePlate)
            pPlayer->TeleportTo(vOnThePlate);
        // Frame 39, the last of his 30 on the plate, gives the script the longest time to answer
        // before the colour is read.
        if (nInPlay == 10 + kFramesOnThePlate - 1)
        {
            const SGroundContact& contact = pPlayer->GetContactRecord();
            nScriptOnThePlate = contact.m_nScriptObject;
            bStoodOnIt = CLevelPlacedMeshes::Get() && contact.m_nInstanceId >= 0 &&
                         contact.m_nInstanceId == CLevelPlacedMeshes::Get()->GetAt(0)->m_nId;
            const SScriptProgram& program = ScriptGetProgram();
            // The index is checked against the program's count before the read; -1 can't pass for
            // the single entry expected.
            nEntriesOnThePlate = SampleData::kCampPlateCollision < program.m_nCollisionCount
                                     ? program.m_pCollisions[SampleData::kCampPlateCollision].m_nEntryCount
                                     : -1;
            onThePlate = SteamColour();
            if (const CDisplay* pDisplay = GetDisplay(); pDisplay && pDisplay->m_pSwapChain)
                bSaved = pDisplay->m_pSwapChain->SaveFramePng("PressurePlate.png");
        }
        if (nInPlay >= 10 + kFramesOnThePlate && nInPlay < 10 + 2 * kFramesOnThePlate)
            pPlayer->TeleportTo(vBeside);
        if (nInPlay == 10 + 2 * kFramesOnThePlate)
        {
            nScriptOff = pPlayer->GetContactRecord().m_nScriptObject;
            after = SteamColour();
            bDone = true;
            game.RequestQuit();
        }
    });
    const int nResult = run.Play();
    // Done ahead of the assertions, since a failing ASSERT returns from the test at once and would
    // skip it.
    run.Restore();
    ASSERT_EQ(nResult, 0);
    ASSERT_TRUE(bDone) << "the camp never came into play";
    if (bSaved)
        KeepRunPictures(run.Root(), keep, {"PressurePlate.png"});
    EXPECT_GE(nPlaced, 1) << "the camp's placed-mesh file places the plate first";
    EXPECT_TRUE(bPlateInstance) << "the plate holds its world slot and its nodes' script ids";
    EXPECT_EQ(before, Colour(SampleData::kCampSteamColour)) << "grey steam before anyone stands on the plate";
    EXPECT_TRUE(bStoodOnIt) << "the player's ground contact is on the plate";
    EXPECT_EQ(nScriptOnThePlate, int32_t(SampleData::kCampPlateCollision)) << "standing on its script volume";
    // He is teleported onto the plate on each of 30 frames, yet these must count as one entry, not
    // 30.
    EXPECT_EQ(nEntriesOnThePlate, 1) << "the player presses the trigger collision once and holds it";
    EXPECT_EQ(onThePlate, Colour(SampleData::kCampSteamPressedColour)) << "the script turned the steam red";
    EXPECT_EQ(nScriptOff, -1) << "beside the plate he stands on no script volume";
    EXPECT_EQ(after, Colour(SampleData::kCampSteamColour)) << "released, the steam is grey again";
    // Stays false when there is no display or swap chain on frame 39, so the test needs a device
    // that presents frames.
    EXPECT_TRUE(bSaved);
}
} // namespace pressureplaterun
