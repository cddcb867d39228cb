// The camp of the direct start with "+camp" across two processes of the built game on the sample data, in
// stepped game time: started as the run script tells a player to start it ("+direct_start +camp +level
// Raids/Camp/Camp/save.xml"), the game plays the camp level straight away; the player places a workshop and
// the camp saves itself again (the new camp saved itself at its start), as the camp level does, without
// anything asking for it: the camp save in the save folder is written anew. The process ends; this test
// binary is started again with the same arguments on the same run folder, and the new game finds the workshop
// where it was placed and counts it among the camp's buildings in its log.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStates.h"
#include "online/account/LevelKinds.h"
#include "online/account/SaveXMLManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr const char* kDirectCampFlag = "--direct-camp-run=";
constexpr int32_t kDirectCampFrameLimit = 6000;
constexpr const char* kCampSaveFile = "Data/Save/SaveBaseF_Local.ynm"; // under the run folder

SBuildingInfo DirectCampBuildingInfo(CGameEntity* pBuilding)
{
    SBuildingInfo info;
    pBuilding->SendGameplayMessage(e_MsgBuildingInfo, &info, sizeof(info));
    return info;
}

// What the first game hands the second: its run folder and where the workshop stands.
struct SDirectCampRecord
{
    std::string sRoot;
    float aPlace[3] = {};

    std::string Write() const
    {
        std::ostringstream out;
        out.precision(9);
        out << aPlace[0] << ',' << aPlace[1] << ',' << aPlace[2] << ',' << sRoot;
        return out.str();
    }
    bool Read(const std::string& text)
    {
        char cComma = 0;
        std::istringstream in(text);
        in >> aPlace[0] >> cComma >> aPlace[1] >> cComma >> aPlace[2] >> cComma;
        std::getline(in, sRoot);
        return !in.fail() && !sRoot.empty();
    }
};
} // namespace

TEST(DirectCampRun, TheDirectCampStartSavesAPlacedWorkshopAndTheNextProcessFindsIt)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = DirectCampStartArgs();
    const fs::path save = run.Root() / kCampSaveFile;
    const bool bSavedBefore = fs::exists(save);
    int32_t nInCamp = 0, nPlacedAt = -1, nWorkshopId = -1, nSaveIdAtPlacement = -1;
    size_t nBuildingsBefore = 0;
    bool bSaved = false;
    SDirectCampRecord record;
    record.sRoot = run.Root().string();
    // The walkers leave the player to his work.
    CRunFramePreamble preamble({.bQuietNpcs = true, .bCloseTutorial = true, .nLevelKind = e_LevelKind_Camp});
    run.SetFrameHook(1.0 / 30.0, kDirectCampFrameLimit, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        if (!pPlayer || ++nInCamp < 30)
            return;
        if (nInCamp == 30)
            nBuildingsBefore = Buildings().size();
        if (nWorkshopId < 0)
        {
            // The player places a workshop through the placement mode; nothing asks the camp to save.
            StepBuildingPlacement(*pPlayer, "ID_WORKSHOP", nInCamp - 30);
            const std::vector<CGameEntity*> buildings = Buildings();
            if (buildings.size() > nBuildingsBefore)
            {
                ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                for (CGameEntity* pBuilding : buildings)
                    if (pBuilding->GetNetworkId() > nWorkshopId)
                        nWorkshopId = pBuilding->GetNetworkId();
                for (CGameEntity* pBuilding : buildings)
                    if (pBuilding->GetNetworkId() == nWorkshopId)
                    {
                        const SBuildingInfo info = DirectCampBuildingInfo(pBuilding);
                        std::copy(info.aPosition, info.aPosition + 3, record.aPlace);
                    }
                nPlacedAt = nInCamp;
                nSaveIdAtPlacement = CampSaveId();
            }
            else if (nInCamp > 630)
            {
                ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                game.RequestQuit();
            }
            return;
        }
        // The camp saves itself after the placement (its save number goes up); the game closes once the save
        // is in the folder. The file is written on the save writer's thread: wait for it rather than count
        // frames, which a loaded machine steps faster than the writer runs.
        if (CampSaveId() <= nSaveIdAtPlacement || nInCamp <= nPlacedAt + 30)
            return;
        CSaveXMLManagerPC::Get().WaitForWrites();
        if (fs::exists(save))
        {
            bSaved = true;
            game.RequestQuit();
        }
    });
    ASSERT_EQ(run.Play(), 0);
    run.Restore();
    ASSERT_GE(nWorkshopId, 0) << "no workshop placed in the direct start's camp";
    EXPECT_FALSE(bSavedBefore) << "the run folder started without a camp save";
    ASSERT_TRUE(bSaved) << "the direct start's camp never saved itself (" << save << ")";
    const std::string log = ReadText(run.Root() / "Bin" / "Log.txt");
    EXPECT_NE(log.find("Direct start in the camp level"), std::string::npos) << log;

    // A second process with the same arguments on the same run folder.
    EXPECT_EQ(RunSecondProcess("DirectCampRun.DISABLED_SecondProcess", kDirectCampFlag, record.Write()), 0)
        << "the second process's checks";
    const std::string secondLog = ReadText(run.Root() / "Bin" / "Log.txt");
    EXPECT_NE(secondLog.find("Active buildings : "), std::string::npos) << secondLog;
    EXPECT_EQ(secondLog.find("Active buildings : 0 "), std::string::npos) << "the loaded camp counts its workshop";
}

// The second process, run only by the test above.
TEST(DirectCampRun, DISABLED_SecondProcess)
{
    SDirectCampRecord record;
    std::string sRecord;
    if (!SecondProcessArgument(kDirectCampFlag, &sRecord))
        GTEST_SKIP() << "started by the direct camp test only";
    ASSERT_TRUE(record.Read(sRecord)) << sRecord;
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    ASSERT_TRUE(szData && *szData);
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    run.Startup().args = DirectCampStartArgs();
    // The first game's program folder: its settings, its data and its save folder.
    run.Startup().sWorkingFolder = (fs::path(record.sRoot) / "Bin").string();
    int32_t nInCamp = 0;
    bool bChecked = false, bFound = false;
    CRunFramePreamble preamble({.bQuietNpcs = true, .bCloseTutorial = true, .nLevelKind = e_LevelKind_Camp});
    run.SetFrameHook(1.0 / 30.0, kDirectCampFrameLimit, [&](CMainGame& game) {
        if (!preamble.Step(game) || bChecked || ++nInCamp < 30)
            return;
        for (CGameEntity* pBuilding : Buildings())
        {
            const SBuildingInfo info = DirectCampBuildingInfo(pBuilding);
            const float dx = info.aPosition[0] - record.aPlace[0], dz = info.aPosition[2] - record.aPlace[2];
            bFound = bFound || (info.nBuildingId == int32_t(HashStringId("ID_WORKSHOP")) && dx * dx + dz * dz <= 1.0f);
        }
        bChecked = true;
        game.RequestQuit();
    });
    ASSERT_EQ(run.Play(), 0);
    run.Restore();
    ASSERT_TRUE(bChecked) << "the second game never stood in the camp";
    EXPECT_TRUE(bFound) << "no workshop at the placed spot";
}
