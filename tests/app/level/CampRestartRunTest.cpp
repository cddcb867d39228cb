// The camp across a restart of the built game on the sample data, in stepped game time: the game started
// straight in the camp's level is closed into the camp proper (a camp level, as the session flow enters
// it); there the player places a workshop through the placement mode, planks and wood go into its storage
// (the camp's chest) and pay its upgrade to level 2, it is worn down, the camp rises to level 2 and the
// player's bag gets bread; the save manager writes the camp and the character. The process ends; this
// test binary is started again as a new game on the same run folder (the same save folder), which enters
// the camp the same way and finds the workshop (type, place, level, health) with its planks, the camp's
// level and the player's bread. The workshop may be spawned at: the restarted game's player appears on free
// ground around it, not on the level's player spawn.
// The restarted game's exit code and its gtest result carry its checks.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/navigation/NavQueryFilter.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStates.h"
#include "online/account/LevelKinds.h"
#include "online/account/SaveXMLManager.h"
#include "ui/framework/menus/MenuList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr const char* kRestartFlag = "--camp-restart-run=";
constexpr int32_t kPlanks = 5;
constexpr int32_t kUpgradePlanks = 1; // the workshop's upgrade to level 2
constexpr int32_t kUpgradeWood = 2;
constexpr int32_t kBread = 3;
constexpr float kWornLife = 0.6f; // of the workshop's maximum
constexpr int32_t kFrameLimit = 6000;
constexpr float kWorkshopAway = 1200.0f; // along x from the player spawn, where the player steps to place it
constexpr float kSpawnAround = 300.0f;   // players appear within this of the camp's spawn building (each axis)

// What the first game left, handed to the restarted one: its run folder, the workshop's place and turn.
struct SRestartRecord
{
    std::string sRoot;
    float aPlace[3] = {};
    float fTurn = 0.0f;

    std::string Write() const
    {
        std::ostringstream out;
        out.precision(9);
        out << aPlace[0] << ',' << aPlace[1] << ',' << aPlace[2] << ',' << fTurn << ',' << sRoot;
        return out.str();
    }
    bool Read(const std::string& text)
    {
        char cComma = 0;
        std::istringstream in(text);
        in >> aPlace[0] >> cComma >> aPlace[1] >> cComma >> aPlace[2] >> cComma >> fTurn >> cComma;
        std::getline(in, sRoot);
        return !in.fail() && !sRoot.empty();
    }
};

bool RestartArgument(SRestartRecord* pRecord)
{
    std::string sText;
    return SecondProcessArgument(kRestartFlag, &sText) && pRecord->Read(sText);
}


SBuildingInfo Info(CGameEntity* pBuilding)
{
    SBuildingInfo info;
    pBuilding->SendGameplayMessage(e_MsgBuildingInfo, &info, sizeof(info));
    return info;
}

// The count of that item in an entity's inventory (0 without one).
int32_t CountItems(CGameEntity* pEntity, const char* szItem)
{
    const int32_t nIndex = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    const auto* pInventory = nIndex >= 0 ? dynamic_cast<CGameComponent_Inventory*>(pEntity->GetComponent(nIndex)) : nullptr;
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pInventory || !pData)
        return 0;
    int32_t anHandles[16];
    const SInventory& inventory = pInventory->GetInventory();
    const int32_t n = inventory.GetItems(pData->FindObjectIndexByName(szItem), anHandles, 16);
    int32_t nTotal = 0;
    for (int32_t k = 0; k < n; ++k)
        nTotal += int32_t(inventory.GetItem(anHandles[k])->GetCount());
    return nTotal;
}

// Items given as a peer gives them: the add request (293) to the entity's owner.
void GiveItems(int32_t nNetworkId, const char* szItem, int32_t nCount)
{
    SItemTransferEvent transfer;
    transfer.nId = int32_t(HashStringId(szItem));
    transfer.nCount = nCount;
    CGameEntity::SendNetworkEvent(nNetworkId, e_InventoryEventTryAdd, &transfer.m_PackList, true, false);
}

int32_t CampLevel()
{
    CCampManager* pCamp = CCampManager::Get();
    CGameEntity* pEntity = pCamp ? pCamp->GetCampEntity() : nullptr;
    if (!pEntity)
        return -1;
    CGameComponent_GlobalLevel::SLevelQuery level;
    pEntity->SendGameplayMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &level, int32_t(sizeof(level)));
    return level.nLevel;
}

// One step of the camp's level (325), as the camp screen asks for it.
void RequestCampLevelStep()
{
    CCampManager* pCamp = CCampManager::Get();
    CGameEntity* pEntity = pCamp ? pCamp->GetCampEntity() : nullptr;
    if (!pEntity)
        return;
    CGameComponent_GlobalLevel::SLevelQuery level;
    pEntity->SendGameplayMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &level, int32_t(sizeof(level)));
    CampRecords::SLevelUpRequest request;
    request.nLevelSeen = uint8_t(level.nLevel);
    request.nProgressionSeen = uint8_t(level.nProgression);
    request.nRequester = -1;
    std::vector<uint8_t> bytes;
    request.Write(bytes);
    pEntity->ProcessNetworkEvent(CampRecords::SLevelUpRequest::kId, bytes.data(), int32_t(bytes.size()));
}


} // namespace

TEST(CampRestartRun, ANewGameFindsTheWorkshopItsPlanksTheCampsLevelAndTheCharactersBread)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    enum EStep
    {
        e_EnterCamp,
        e_Place,
        e_Confirm,
        e_Upgrade,
        e_Fill,
        e_Save,
        e_Done
    };
    EStep eStep = e_EnterCamp;
    int32_t nStepFrame = 0, nLevelStepsAsked = 0, nCharactersBefore = 0;
    size_t nBuildingsBefore = 0;
    int32_t nWorkshopId = -1;
    bool bCampLoadedInCamp = false;
    SRestartRecord record;
    record.sRoot = run.Root().string();
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    run.SetFrameHook(1.0 / 30.0, kFrameLimit, [&](CMainGame& game) {
        const int32_t nFrame = game.GetFrameCount();
        CloseTutorial();
        PutNpcsOnThePlayersTeam(); // the camp's walkers leave the player to his work
        switch (eStep)
        {
        case e_EnterCamp:
            // The direct start's level (kind 3) is not a camp level: the camp is entered as the session
            // flow enters it.
            if (PlayerInLevel(game, e_LevelKind_Editor))
            {
                EnterTheCamp(game);
                eStep = e_Place;
                nStepFrame = nFrame;
            }
            return;
        case e_Place:
        {
            CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
            if (!pPlayer || nFrame < nStepFrame + 30)
                return;
            bCampLoadedInCamp = saves.IsCampLoaded();
            nBuildingsBefore = Buildings().size();
            // The player steps aside first: the workshop goes up away from the level's player spawn.
            SVec3 vAway;
            SNavQueryFilter filter;
            filter.m_nIncludeFlags = 0xFFFF;
            if (TryFindFreeSpawnPosition(&vAway, pPlayer->GetLogicalPosition() + SVec3(kWorkshopAway, 0.0f, 0.0f), 100.0f, &filter))
                pPlayer->TeleportTo(vAway);
            else
                ADD_FAILURE() << "no free ground beside the player spawn's block";
            // The placement mode for a workshop, the ghost ahead of the player.
            pPlayer->OpenPlacement(HashStringId("ID_WORKSHOP"), 1, -1, 0, -1);
            eStep = e_Confirm;
            nStepFrame = nFrame;
            return;
        }
        case e_Confirm:
        {
            CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
            if (!pPlayer)
                return;
            // The use button confirms once the pending opening is over.
            const int32_t nAt = nFrame - nStepFrame;
            StepBuildingPlacement(*pPlayer, "ID_WORKSHOP", nAt);
            const std::vector<CGameEntity*> buildings = Buildings();
            if (buildings.size() > nBuildingsBefore)
            {
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                for (CGameEntity* pBuilding : buildings)
                    if (pBuilding->GetNetworkId() > nWorkshopId)
                        nWorkshopId = pBuilding->GetNetworkId();
                eStep = e_Upgrade;
                nStepFrame = nFrame;
            }
            else if (nAt > 600)
            {
                apptest::ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
                ADD_FAILURE() << "no building placed (player state " << int32_t(pPlayer->GetActionState()) << ")";
                eStep = e_Done;
                game.RequestQuit();
            }
            return;
        }
        case e_Upgrade:
        {
            CGameEntity* pWorkshop = CGameEntityManager::Get()->FindByNetworkId(nWorkshopId);
            if (!pWorkshop)
                return;
            // Planks go into the workshop's storage (the camp's chest), with the wood its upgrade costs
            // (two wood and a plank to level 2); then the upgrade request.
            if (nFrame == nStepFrame + 1)
            {
                GiveItems(nWorkshopId, "ID_PLANK", kPlanks + kUpgradePlanks);
                GiveItems(nWorkshopId, "ID_WOOD", kUpgradeWood);
            }
            if (nFrame == nStepFrame + 15)
                CGameEntity::SendNetworkEvent(nWorkshopId, e_BuildingEventUpgrade, nullptr, true, false);
            if (Info(pWorkshop).nLevel >= 2 || nFrame > nStepFrame + 900)
            {
                eStep = e_Fill;
                nStepFrame = nFrame;
            }
            return;
        }
        case e_Fill:
        {
            CGameEntity* pWorkshop = CGameEntityManager::Get()->FindByNetworkId(nWorkshopId);
            CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
            if (!pWorkshop || !pPlayer)
                return;
            const int32_t nAt = nFrame - nStepFrame;
            if (nAt == 1)
            {
                // The workshop worn down; bread into the player's bag.
                uint8_t aWorn[8] = {};
                const float fWorn = Life(pWorkshop, e_MsgLifeGetMaximum) * kWornLife;
                std::memcpy(aWorn, &fWorn, 4);
                pWorkshop->SendGameplayMessage(e_MsgLifeSet, aWorn, 8);
                GiveItems(pPlayer->GetNetworkId(), "ID_BREAD", kBread);
            }
            if (nAt % 10 == 2 && nLevelStepsAsked < CGameComponent_GlobalLevel::kStepsPerLevel && CampLevel() < 2)
            {
                RequestCampLevelStep();
                ++nLevelStepsAsked;
            }
            if (nAt < 90)
                return;
            const SBuildingInfo info = Info(pWorkshop);
            for (int i = 0; i < 3; ++i)
                record.aPlace[i] = info.aPosition[i];
            record.fTurn = info.fRotation;
            nCharactersBefore = saves.GetCharactersSaved();
            saves.RequestSaveBase();
            saves.RequestSaveCharacter(pPlayer->GetSaveSlot());
            eStep = e_Save;
            nStepFrame = nFrame;
            return;
        }
        case e_Save:
            // Camp saves are at least 5 s apart: the request waits for its turn in the manager's step.
            if (!saves.CanSave() || saves.GetCharactersSaved() <= nCharactersBefore)
                return;
            eStep = e_Done;
            game.RequestQuit();
            return;
        case e_Done:
            return;
        }
    });
    ASSERT_EQ(run.Play(), 0);
    run.Restore();
    ASSERT_EQ(eStep, e_Done) << "the run ended before its save";
    EXPECT_TRUE(bCampLoadedInCamp) << "the camp level loads the camp save before anything is saved";
    const std::string log = ReadText(run.Root() / "Bin" / "Log.txt");
    EXPECT_NE(log.find("CSaveXMLManagerPC::RealSaveBase -- End saving."), std::string::npos) << log;
    EXPECT_NE(log.find("last_used.sav"), std::string::npos);

    // A new game process on the same run folder.
    EXPECT_EQ(RunSecondProcess("CampRestartRun.DISABLED_RestartedGame", kRestartFlag, record.Write()), 0)
        << "the restarted game's checks";
    // The restarted game read "last_used.sav" at its start and, having loaded the saved character, wrote
    // it for the next start.
    const std::string restartedLog = ReadText(run.Root() / "Bin" / "Log.txt");
    EXPECT_NE(restartedLog.find("last_used.sav"), std::string::npos) << restartedLog;
    EXPECT_NE(restartedLog.find("-- Character loading is over --"), std::string::npos);
    bool bLastUsed = false;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(run.Root()))
        bLastUsed = bLastUsed || entry.path().filename() == "last_used.sav";
    EXPECT_TRUE(bLastUsed);
}

// The restarted game, run only by the test above in a process of its own.
TEST(CampRestartRun, DISABLED_RestartedGame)
{
    SRestartRecord record;
    if (!RestartArgument(&record))
        GTEST_SKIP() << "started by the restart test only";
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    ASSERT_TRUE(szData && *szData);
    CSampleCampRun run(szData, 320, 180);
    ASSERT_TRUE(run.IsReady());
    // The first game's program folder: its settings, its data and its save folder.
    run.Startup().sWorkingFolder = (fs::path(record.sRoot) / "Bin").string();
    bool bEntered = false, bChecked = false;
    int32_t nInCamp = 0, nCampLevel = -1, nBread = 0, nPlanks = 0;
    SBuildingInfo found;
    float fLifeFraction = 0.0f;
    bool bFound = false, bSpawned = false;
    SVec3 vSpawnedAt, vPlayerSpawn;
    run.SetFrameHook(1.0 / 30.0, kFrameLimit, [&](CMainGame& game) {
        CloseTutorial();
        PutNpcsOnThePlayersTeam(); // the camp's walkers leave the player to his work
        if (!bEntered)
        {
            if (PlayerInLevel(game, e_LevelKind_Editor))
            {
                EnterTheCamp(game);
                bEntered = true;
            }
            return;
        }
        CPersonnage* pPlayer = PlayerInLevel(game, e_LevelKind_Camp);
        // Where the player stands once the session has spawned him, and the level's player spawn.
        if (pPlayer && !bSpawned && CGameSession::Get() &&
            CGameSession::Get()->GetStartState() == CGameSession::e_StartStarted)
        {
            bSpawned = true;
            vSpawnedAt = pPlayer->GetLogicalPosition();
            if (g_pGameLevel && g_pGameLevel->GetPlayerSpawnCount() > 0)
                CEditorItem::GetWorldPosition(g_pGameLevel->GetPlayerSpawn(0), &vPlayerSpawn);
        }
        if (!pPlayer || bChecked || ++nInCamp < 30)
            return;
        for (CGameEntity* pBuilding : Buildings())
        {
            const SBuildingInfo info = Info(pBuilding);
            const float dx = info.aPosition[0] - record.aPlace[0], dz = info.aPosition[2] - record.aPlace[2];
            if (info.nBuildingId != int32_t(HashStringId("ID_WORKSHOP")) || dx * dx + dz * dz > 1.0f)
                continue;
            bFound = true;
            found = info;
            const float fMaximum = Life(pBuilding, e_MsgLifeGetMaximum);
            fLifeFraction = fMaximum > 0.0f ? Life(pBuilding, e_MsgLifeGet) / fMaximum : 0.0f;
            nPlanks = CountItems(pBuilding, "ID_PLANK");
        }
        nCampLevel = CampLevel();
        nBread = CountItems(pPlayer, "ID_BREAD");
        bChecked = true;
        game.RequestQuit();
    });
    ASSERT_EQ(run.Play(), 0);
    run.Restore();
    ASSERT_TRUE(bChecked) << "the restarted game never stood in the camp";
    ASSERT_TRUE(bFound) << "no workshop at the placed spot";
    EXPECT_NEAR(found.aPosition[1], record.aPlace[1], 0.5f);
    EXPECT_NEAR(found.fRotation, record.fTurn, 0.001f);
    EXPECT_EQ(found.nLevel, 2);
    EXPECT_NEAR(fLifeFraction, kWornLife, 0.01f);
    EXPECT_EQ(nPlanks, kPlanks);
    EXPECT_EQ(nCampLevel, 2);
    EXPECT_GE(nBread, kBread);
    // The workshop may be spawned at: the player appeared on free ground around it, not on the player spawn.
    ASSERT_TRUE(bSpawned);
    EXPECT_LE(std::fabs(vSpawnedAt.x - record.aPlace[0]), kSpawnAround + 50.0f) << vSpawnedAt.x;
    EXPECT_LE(std::fabs(vSpawnedAt.z - record.aPlace[2]), kSpawnAround + 50.0f) << vSpawnedAt.z;
    // The level's own player spawn would put him exactly on its item.
    EXPECT_GT(std::hypot(vSpawnedAt.x - vPlayerSpawn.x, vSpawnedAt.z - vPlayerSpawn.z), 1.0f)
        << "the player spawn is at (" << vPlayerSpawn.x << ", " << vPlayerSpawn.z << "), the workshop at ("
        << record.aPlace[0] << ", " << record.aPlace[2] << ")";
}
