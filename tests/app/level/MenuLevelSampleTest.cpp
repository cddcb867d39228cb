// The game's start-up on the bundled sample data: the raid list names the menu raid, whose level file,
// raid description and world the menu level loads; started straight in the camp level, the first player
// spawns there and stands on its floor.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/views/RenderViews.h"
#include "app/startup/CommandLine.h"
#include "app/startup/WindowThread.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/camp/containers/Alarm.h"
#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/services/WaveSpawner.h"
#include "game/data/database/TextTable.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/navigation/ReachableItemIndex.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/level/RaidInfo.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoShell.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/levels/instances/MorvaInstanceEntity.h"
#include "game/levels/items/LightSource.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/player/presentation/MorvaPerso.h"
#include "app/level/AmbientSounds.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/attacks/AttackCallTeammates.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/AttackExplode.h"
#include "game/npc/attacks/AttackInLight.h"
#include "game/npc/deaths/DeadExplode.h"
#include "game/npc/attacks/AttackRange.h"
#include "game/npc/attacks/AttackUnderwater.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/finishing/StunFinish.h"
#include "game/npc/perception/NpcAggroInterface.h"
#include "game/fx/water/WaterLevels.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/npc/behaviours/DoActivity.h"
#include "game/npc/obstacles/NpcFalling.h"
#include "game/npc/obstacles/NpcObstacle.h"
#include "engine/foundation/math/EngineMatrix.h"
#include "game/npc/attacks/AttackObstacle.h"
#include "game/camp/world/Door.h"
#include "game/npc/obstacles/PassObstacle.h"
#include "game/levels/objects/defences/Barricade.h"
#include "game/levels/objects/props/ExplosionBlast.h"
#include "game/levels/objects/props/SwitchDestructible.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/armour/Armor.h"
#include "game/npc/deaths/Dismemberment.h"
#include "game/entities/entity/EntityPool.h"
#include "game/npc/deaths/NpcDeaths.h"
#include "game/npc/finishing/NpcFinishServices.h"
#include "game/npc/finishing/FinishMove.h"
#include "game/data/combat/FinishMoves.h"
#include "game/npc/rewards/NpcLoot.h"
#include "game/npc/presentation/NpcOverlays.h"
#include "online/stats/StatsSteam.h"
#include "game/npc/reactions/HitReactions.h"
#include "game/npc/reactions/HitStoppingPower.h"
#include "game/fx/blasts/FxBleeding.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxSparkBursts.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/groups/NpcGroup.h"
#include "game/npc/groups/NpcGroupSpawn.h"
#include "game/levels/level/RaidLoader.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/meshes/NpcRagdoll.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "tools/sample_data/CampWell.h"
#include "tools/sample_data/CampMeshItems.h"
#include "tools/sample_data/CampPen.h"
#include "tools/sample_data/SampleData.h"
#include "game/camp/services/WaveSpawner.h"
#include "game/camp/containers/WorldItem.h"
#include "game/data/database/TextTable.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "tools/sample_data/WalkerSamples.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/hud/MenuQuestResults.h"
#include "ui/hud/MenuQuestSelection.h"
#include "ui/hud/QuestMenuShell.h"
#include "ui/hud/QuestScreens.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/player/actions/PersoTutorials.h"
#include "ui/hud/MenuQuestSpeech.h"
#include "ui/camp/craft/MenuBuildingInfo.h"
#include "ui/camp/tabs/MenuCategory.h"
#include "ui/camp/craft/MenuCraft.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/entity/EntityGrid.h"
#include "engine/foundation/debug/DebugText.h"
#include "game/player/actions/PersoActionRecords.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/player/character/PadGoals.h"
#include "game/player/weapons/PersoEquipment.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "tools/sample_data/CampChestSamples.h"
#include "game/player/character/PersoStats.h"
#include "ui/hud/MenuLevelMap.h"
#include "ui/camp/character/MenuSkills2.h"
#include "ui/hud/MenuTutorial.h"
#include "ui/framework/menus/Menu.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The run's log, "Log.txt" beside the game as the run writes it, from construction to destruction.
class CRunLog
{
public:
    CRunLog()
    {
        SetDatedLogging(false);
        OpenLog(&File());
    }
    ~CRunLog()
    {
        CloseLog();
        SetDatedLogging(true);
    }
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

private:
    static CZorvFile& File()
    {
        static CZorvFile s_file; // the log keeps a pointer to its file object
        return s_file;
    }
};

size_t CountOccurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The group an NPC belongs to; -1 for none.
int32_t GroupOf(CGameEntity_Character& npc)
{
    int32_t nGroupId = -1;
    npc.SendGameplayMessage(CGameComponent_NpcGroup::kMsgGetGroupId, &nGroupId, 4);
    return nGroupId;
}

// The active walkers in registry order: those of the camp's raid entry, or those a group spawned.
std::vector<CGameEntity_Character*> ActiveWalkers(bool bGroupMembers)
{
    std::vector<CGameEntity_Character*> walkers;
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() == kEntityTypeNpcFirst && (GroupOf(*p) >= 0) == bGroupMembers)
            walkers.push_back(p);
    return walkers;
}

// The sample's armoured walker taken from its pool 150 units beside the player, half a second into play.
void TakeArmouredWalkerBeside(CMainGame& game, CPersonnage& player, CGameEntity_Character*& pOut)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    ASSERT_NE(pTable, nullptr);
    const int32_t nKind = pTable->FindNpcDescriptionIndex(NpcNameId(SampleData::kArmouredWalkerNpc));
    ASSERT_GE(nKind, 0) << "the sample's armoured walker";
    pOut = dynamic_cast<CGameEntity_Character*>(CEntityPool::Get()->TakeEntity(kEntityTypeNpcFirst + nKind));
    ASSERT_NE(pOut, nullptr);
    float p[3];
    player.GetPosition(p);
    const float aAt[3] = {p[0] + 150.0f, p[1], p[2]};
    pOut->SetPosition(aAt, true);
    for (int i = 0; i < 30; ++i)
        game.Frame();
}

// How many of the definition the player's bag holds, over all its stacks.
uint32_t HeldCount(CPersonnage& player, int32_t nDefinition)
{
    int32_t anHandles[8];
    const SInventory& inventory = player.GetInventory()->GetInventory();
    const int32_t n = inventory.GetItems(nDefinition, anHandles, 8);
    uint32_t nTotal = 0;
    for (int32_t k = 0; k < n; ++k)
        nTotal += inventory.GetItem(anHandles[k])->GetCount();
    return nTotal;
}

// A fake input device's cursor and keys over a 640 x 480 window that has the keyboard, whatever it had
// before (put back after).
struct SWindowInput
{
    inputtest::CFakeInputScope input;
    bool bWasActive = WindowActive().load();
    SWindowInput()
    {
        input.m_backend.m_bHasWindow = true;
        input.m_backend.m_nClientWidth = int(CameraMath::kVirtualScreenW);
        input.m_backend.m_nClientHeight = int(CameraMath::kVirtualScreenH);
        WindowActive().store(true);
    }
    ~SWindowInput() { WindowActive().store(bWasActive); }
    SWindowInput(const SWindowInput&) = delete;
    SWindowInput& operator=(const SWindowInput&) = delete;
};

// Keyboard-and-mouse play for the first pad's player: the fire key on space, the aim key on left shift.
constexpr int kFireScan = 0x39;
constexpr int kAimScan = 0x2A;
bool UseAimAndFireKeys(CPersonnage& player)
{
    player.SetKeyboardMouseMode(true);
    if (!CPaddleManager::Get())
        return false;
    LinkGoalsToKeys({{e_PadGoal_Fire, kFireScan}, {e_PadGoal_AimKey, kAimScan}});
    return true;
}

// The game run in a temporary <run>/Bin folder on a copy of the bundled sample data; the level path block
// and the raid information it fills are put back afterwards.
class SampleDataRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
        if (!szData || !*szData)
            GTEST_SKIP() << "no data folder given";
        if (const SLevelPathBlock* pBlock = GetLevelPathBlock())
            m_savedBlock = *pBlock;
        // The game runs in <run>/Bin and finds its data in "../Data/".
        m_pFolder = std::make_unique<CTempRunFolder>();
        const fs::path root = m_pFolder->Path();
        fs::copy(szData, root / "Data", fs::copy_options::recursive);
        // The text headers are read from the layer folder's "Layer1", as the run script places them.
        const fs::path layer = root / "Data/ObjetCommun/WldExportation/Layer1";
        fs::create_directories(layer);
        for (const char* pHeader : {"Common.h", "Local.h"})
            fs::copy(root / "Data/Layer1" / pHeader, layer / pHeader);
        fs::create_directories(root / "Bin");
        fs::current_path(root / "Bin");
        CRaidInfo::Get().Reset();
        GetGeneralSettings().SetStartValues();
    }
    void TearDown() override
    {
        if (!m_pFolder)
            return;
        CRaidInfo::Get().Reset();
        if (m_savedBlock)
            CreateLevelPathBlock() = *m_savedBlock;
        else
            DestroyLevelPathBlock();
        m_pFolder.reset();
    }
    static std::unique_ptr<CMainGame> MakeGame()
    {
        auto pGame = std::make_unique<CMainGame>();
        pGame->SetSingleThreadedRendering(true);
        pGame->SetRequireDefaultFont(false); // the banks are read from the layer folder, not copied here
        return pGame;
    }

    // A game started straight in the camp level, stepped in game time by its clock, its run logged from
    // Init on; the log closes before the game goes.
    struct SCampStart
    {
        // The command line applied and Init passed, each checked.
        void Start()
        {
            pGame = MakeGame();
            ASSERT_TRUE(ApplyDirectStartCommandLine({"+direct_start", "+level", "Raids/Camp/Camp/save.xml"}, *pGame));
            runLog.emplace();
            ASSERT_TRUE(pGame->Init());
            pGame->SetFrameTimeSource(&clock);
            // The camp's two walkers stand before the player, where these runs meet them (the camp places
            // them far off, out of a new player's way): moved in the first frames that simulate them here.
            for (int i = 0; i < 600 && !BringFarWalkersToThePlayersBlock(); ++i)
                pGame->Frame();
        }
        // Steps the game until the session has spawned its players, 600 frames at most, and gives its first
        // player (null when none came): a run that places the player itself waits for it, since the spawn
        // puts him on the level's player spawn.
        CPersonnage* FramesUntilSpawnedPlayer()
        {
            const auto Spawned = [] {
                return CGameSession::Get() && CGameSession::Get()->GetStartState() == CGameSession::e_StartStarted;
            };
            for (int i = 0; i < 600 && !Spawned(); ++i)
                pGame->Frame();
            return Spawned() ? CGameSession::Get()->GetPlayer(0) : nullptr;
        }
        // Steps the game until the session has its first player, 600 frames at most; null when none came.
        CPersonnage* FramesUntilPlayer()
        {
            CPersonnage* pPlayer = nullptr;
            for (int i = 0; i < 600 && !pPlayer; ++i)
            {
                pGame->Frame();
                pPlayer = CGameSession::Get() ? CGameSession::Get()->GetPlayer(0) : nullptr;
            }
            return pPlayer;
        }
        std::unique_ptr<CMainGame> pGame;
        CSteppedTimeSource clock{1.0 / 60.0};
        std::optional<CRunLog> runLog;
    };

private:
    std::optional<SLevelPathBlock> m_savedBlock;
    std::unique_ptr<CTempRunFolder> m_pFolder;
};

TEST_F(SampleDataRun, StartUpLoadsTheMenuRaidsLevelFileDescriptionAndWorld)
{
    CRaidInfo& raids = CRaidInfo::Get();
    MeshHandle hCrate = -1;
    {
        CRunLog runLog;
        CRecorder recorder;
        auto pGame = MakeGame();
        ASSERT_TRUE(pGame->Init());
        EXPECT_EQ(pGame->GetLevelKind(), 0);
        EXPECT_TRUE(pGame->IsLevelLoaded());

        // The menu raid is current and its level file came through the level path block.
        const int32_t menu = static_cast<int32_t>(HashStringId("RAID_MENU"));
        EXPECT_EQ(raids.GetMenuRaidId(), menu);
        EXPECT_EQ(raids.GetCurrentRaidId(), menu);
        const SLevelPathBlock* pBlock = GetLevelPathBlock();
        ASSERT_NE(pBlock, nullptr);
        EXPECT_TRUE(EndsWith(pBlock->sLevelFile, "/Bin/../Data/Raids/Lvl_Menu/save.xml")) << pBlock->sLevelFile;
        // Its raid description beside the level file was read.
        EXPECT_EQ(raids.m_nCurrentLoads, 1);
        EXPECT_TRUE(EndsWith(raids.GetLastPath(), "Raids/Lvl_Menu/raidinfos.xml")) << raids.GetLastPath();
        // The world beside the level file: the walled floor and the title's stage.
        ASSERT_NE(g_pKelvarWorld, nullptr);
        EXPECT_EQ(g_pKelvarWorld->GetPolygonCount(), 6);
        EXPECT_EQ(g_pKelvarWorld->FindCell({0, 1, 0}), 0);
        // The level's script program beside its level file runs in the script machine: the sample's one
        // object with its counter.
        EXPECT_EQ(ScriptGetProgram().m_nObjectCount, 1u);
        EXPECT_EQ(ScriptGetProgram().m_nVariableCount, 2u);
        // The start-up's item meshes: the rifle shows the gun, the ammunition without a mesh the cube.
        const CGameDataXML* pData = CGameDataXML::Get();
        ASSERT_NE(pData, nullptr);
        for (const char* pItem : {"ID_RIFLE", "ID_BULLETS"})
        {
            const SObjectRecord* pRecord = pData->GetObjectRecord(pData->FindObjectIndexByName(pItem));
            ASSERT_TRUE(pRecord && !pRecord->meshes.empty()) << pItem;
            ASSERT_NE(pRecord->meshes[0].pInstance, nullptr) << pItem;
            EXPECT_GE(pRecord->meshes[0].pInstance->m_nMesh, 0) << pItem;
        }
        hCrate = pData->GetObjectRecord(pData->FindObjectIndexByName("ID_RIFLE"))->meshes[0].pInstance->m_nMesh;
        EXPECT_EQ(MeshGetSubMeshCount(hCrate), 1u);
        // The object list is the database's items with their meshes, so a rifle lying on the floor is drawn
        // through the rifle's own instance.
        const CObjectList& objects = CObjectList::Get();
        EXPECT_EQ(objects.GetCount(), pData->GetObjectCount());
        const int32_t nRifle = pData->FindObjectIndexByName("ID_RIFLE");
        EXPECT_EQ(objects.FindByCodeName("ID_RIFLE"), nRifle);
        ASSERT_NE(objects.GetAt(nRifle), nullptr);
        CMorvaInstance* pRifle = pData->GetObjectRecord(nRifle)->meshes[0].pInstance;
        EXPECT_EQ(objects.GetAt(nRifle)->m_pInstance, pRifle);
        CWorldItemManager* pItems = CWorldItemManager::Get();
        ASSERT_NE(pItems, nullptr);
        SWorldItemEvent rifle;
        rifle.nDefinition = nRifle;
        rifle.nWorldId = pItems->TakeWorldId();
        rifle.aPosition[1] = 1.0f;
        const int32_t nSlot = pItems->Add(rifle, 0.0f);
        ASSERT_GE(nSlot, 0);
        EXPECT_TRUE(pItems->DrawObject(*pItems->GetSlot(nSlot)));
        EXPECT_EQ(pRifle->m_vPosition, SVec3(0.0f, 1.0f + CWorldItemManager::kDisplayRaise, 0.0f))
            << "drawn at its display point";
        // The start-up read every data file of the sample: the 157 tuning values, the text headers, the game
        // database and the files of the game-data checksum; the menu level's world and its end of load.
        const std::string log = ReadFileText("Log.txt");
        EXPECT_EQ(CountOccurrences(log, "File Var : "), 157u) << log;
        EXPECT_EQ(CountOccurrences(log, ", Updated = "), 157u);
        for (const char* pAbsent : {"Can't open file", "without the tuning values", "error reading File Var",
                                    "est introuvable", "Aucune ligne", "ERROR READING", "Checksum file not found"})
            EXPECT_EQ(log.find(pAbsent), std::string::npos) << pAbsent;
        EXPECT_NE(log.find("Level world "), std::string::npos);
        EXPECT_LT(log.find("Level world "), log.find("END LOAD LEVEL"));
        // The menu level has no ambience; the database's sound environments are there for the others.
        ASSERT_NE(pGame->GetAmbientSounds(), nullptr);
        EXPECT_EQ(pGame->GetAmbientSounds()->GetDefaultEnvironment(), -1);
        EXPECT_EQ(pData->GetSoundEnvironmentCount(), 3);
        // Nothing the level needs is missing, and every material draws with its own effect (the level map's
        // texture resource is one of the banks, which are not copied here).
        for (const std::string& box : recorder.Boxes())
            EXPECT_NE(box.find("Map loading error"), std::string::npos) << box;
    }
    // The item meshes, loaded outside every level, went with the game, and the object list with them.
    EXPECT_EQ(MeshGetSubMeshCount(hCrate), 0u);
    EXPECT_EQ(CObjectList::Get().GetCount(), 0);
    // The program went with its level: the machine holds the empty one again.
    EXPECT_EQ(ScriptGetProgram().m_nObjectCount, 0u);
    EXPECT_EQ(ScriptGetProgram().m_pCode, nullptr);
}

// Started straight in the camp level, the session takes one of the level's player characters for the first
// pad and spawns it at the camp's player spawn once the level is ready; stepped in game time, the player
// stands on the camp's floor there.
TEST_F(SampleDataRun, DirectStartSpawnsThePlayerStandingOnTheCampFloor)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    std::unique_ptr<CMainGame>& pGame = camp.pGame;
    ASSERT_EQ(pGame->GetLevelKind(), 3);
    ASSERT_NE(g_pGameLevel, nullptr);
    ASSERT_GE(g_pGameLevel->GetPlayerSpawnCount(), 1) << "the camp places one player spawn";
    SVec3 vSpawn;
    CEditorItem::GetWorldPosition(g_pGameLevel->GetPlayerSpawn(0), &vSpawn);
    CGameSession* pSession = CGameSession::Get();
    ASSERT_NE(pSession, nullptr);
    int32_t nCharacters = 0;
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (const CGameEntity* pEntity = CGameEntity::GetRegistered(i))
            nCharacters += pEntity->GetEntityType() == kEntityTypePlayer &&
                           dynamic_cast<const CPersonnage*>(pEntity) != nullptr;
    EXPECT_EQ(nCharacters, CGameSession::kMaxPlayers) << "the level's player characters";

    // Three seconds of game time: the start, ten ready frames, the spawn and the first landing.
    for (int i = 0; i < 180; ++i)
        pGame->Frame();
    EXPECT_EQ(pSession->GetStartState(), CGameSession::e_StartStarted);
    ASSERT_EQ(pSession->GetPlayerCount(), 1);
    const CPersonnage* pPlayer = pSession->GetPlayer(0);
    EXPECT_EQ(pPlayer->GetPadIndex(), 0);
    EXPECT_EQ(pPlayer->GetProfileIndex(), 0);
    EXPECT_EQ(pSession->GetLocalPlayerCount(), 1);
    // On the spawn point, feet on the floor under it.
    const SVec3& vAt = pPlayer->GetLogicalPosition();
    EXPECT_NEAR(vAt.x, vSpawn.x, 0.5f);
    EXPECT_NEAR(vAt.z, vSpawn.z, 0.5f);
    EXPECT_TRUE(pPlayer->HasStoodOnce());
    EXPECT_TRUE(pPlayer->IsOnGround());
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free);
    ASSERT_NE(g_pKelvarWorld, nullptr);
    g_pKelvarWorld->DropToFloor(SVec3(vAt.x, vAt.y + 50.0f, vAt.z));
    ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "a floor under the player";
    EXPECT_NEAR(vAt.y, WorldQueryResult.m_fGroundHeight, 0.5f);
    // Drawn as its character variant: the skinned body at the player's handle in the level's instance
    // table, submitted every frame, standing idle.
    CMorvaPerso* pBody = pPlayer->GetCharacterInstance();
    ASSERT_NE(pBody, nullptr);
    EXPECT_GE(pBody->m_nMesh, 0);
    ASSERT_NE(CMorvaInstanceTable::GetTable(), nullptr);
    EXPECT_EQ(CMorvaInstanceTable::GetTable()->Get(uint32_t(pPlayer->m_nId)), pBody);
    const int32_t nDrawn = pBody->m_nDrawFrame;
    pGame->Frame();
    EXPECT_GT(pBody->m_nDrawFrame, nDrawn) << "submitted again the next frame";
    EXPECT_NE(pBody->m_pSkinMatrices, nullptr) << "skinned";
    EXPECT_EQ(pBody->GetAnimPlayer()->GetCurrentAnim(0), 0) << "the idle of the bare hands";
    const std::string log = ReadFileText("Log.txt");
    EXPECT_NE(log.find("-- Player spawn. Frames : "), std::string::npos) << log;
    EXPECT_NE(log.find("Player 0 stands at ("), std::string::npos) << log;
    EXPECT_LT(log.find("-- Player spawn. Frames : "), log.find("Player 0 stands at (")) << "stands after its spawn";
    EXPECT_EQ(log.find("stands at"), log.rfind("stands at")) << "once per spawn";
    // The start loaded the player's character (no save yet) before the spawn, with the starting kit.
    const size_t nRead = log.find("-- Character save reading is over --");
    const size_t nLoaded = log.find("-- Character loading is over --");
    EXPECT_LT(nRead, nLoaded) << log;
    EXPECT_LT(nLoaded, log.find("-- Player spawn. Frames : ")) << log;
    // The level's quest tracker is made, and the spawn's quest reaches it: in the camp, the camp's own.
    EXPECT_NE(log.find("Quest tracker : unknown quest ffffffff, the camp's quest is tracked"), std::string::npos);
    EXPECT_EQ(log.find("Cannot create the quest tracker"), std::string::npos);
    const CGameDataXML* pData = CGameDataXML::Get();
    ASSERT_NE(pData, nullptr);
    // The camp's raid put its locked chest on the camp's resource spot, standing on the floor there.
    CGameEntityManager* pManager = CGameEntityManager::Get();
    ASSERT_NE(pManager, nullptr);
    CGameEntity* pChest = pManager->FindByType(kEntityTypeContainer);
    ASSERT_NE(pChest, nullptr) << "the camp's chest";
    const CGameComponent_ItemsContainer* pContainer = CGameComponent_ItemsContainer::Of(pChest);
    ASSERT_NE(pContainer, nullptr);
    EXPECT_TRUE(pContainer->IsLocked());
    EXPECT_EQ(pContainer->GetSearchObject(), pData->FindObjectIndexByName("SEARCH_CHEST"));
    g_pKelvarWorld->DropToFloor(pContainer->GetPosition() + SVec3(0.0f, 50.0f, 0.0f));
    ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "a floor under the chest";
    EXPECT_NEAR(pContainer->GetPosition().y, WorldQueryResult.m_fGroundHeight, 0.5f);
    EXPECT_NE(pContainer->GetBody(), nullptr) << "with its physics box";
    // Built from its search object's mesh: the item slot and the light on the chest's nodes.
    EXPECT_NE(pContainer->GetInstance(), nullptr) << "the chest's mesh instance";
    ASSERT_EQ(pContainer->GetSlotCount(), 1);
    EXPECT_STREQ(const_cast<CGameComponent_ItemsContainer*>(pContainer)->GetSlot(0)->szTypeName, "slot_01");
    EXPECT_GE(pContainer->GetSlotNode(0), 0);
    EXPECT_EQ(pContainer->GetLightCount(), 1);
    EXPECT_NE(log.find("Items container: SEARCH_CHEST built with 1 item slots and 1 lights"), std::string::npos);
    // The camp's ambience: the camp's sound environment by its assets list, and the raid's zone over the
    // whole level keeps it current.
    const int32_t nCampSounds = pData->FindSoundEnvironmentIndex("SOUND_ENVIRONMENT_CAMP");
    ASSERT_GE(nCampSounds, 0);
    const CAmbientSounds* pAmbience = pGame->GetAmbientSounds();
    ASSERT_NE(pAmbience, nullptr);
    EXPECT_EQ(pAmbience->GetDefaultEnvironment(), nCampSounds);
    EXPECT_EQ(pAmbience->GetRuleCount(), 1);
    EXPECT_EQ(pAmbience->GetCurrentEnvironment(), nCampSounds);
    int32_t nHandle = -1;
    for (const char* pId : CPersonnage::kStartingKit)
        EXPECT_EQ(pPlayer->GetInventory()->GetInventory().GetItems(pData->FindObjectIndexByName(pId), &nHandle, 1), 1)
            << pId;
}

// The camp's script types the static light at the well's id as a water source: the well stands there on the
// floor with its mesh and a full level, the light still lights it, and a thirsty player drinking at it
// draws two units that fill the gauge. The same script makes two gas tanks: a blast at the first blows it
// up, and its own blast leaves the second standing, leaking a jet of fire and smoke.
TEST_F(SampleDataRun, TheCampsScriptMakesItsWellAWaterSourceThePlayerDrinksFrom)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    std::unique_ptr<CMainGame>& pGame = camp.pGame;
    for (int i = 0; i < 180; ++i)
        pGame->Frame();
    ASSERT_NE(g_pKelvarWorld, nullptr);
    auto* pWell = dynamic_cast<CWaterDynamicGenerator*>(GetGamePartOf(g_pKelvarWorld->GetInstance(SampleData::kCampWellId)));
    ASSERT_NE(pWell, nullptr) << "the well's slot holds a water source";
    const SVec3 vWell(SampleData::kCampWellPosition[0], SampleData::kCampWellPosition[1],
                      SampleData::kCampWellPosition[2]);
    EXPECT_EQ(pWell->m_vPosition, vWell);
    EXPECT_EQ(pWell->GetWaterLevel(), CWaterDynamicGenerator::kFull);
    CFireWaterGenerator* pFound = nullptr;
    EXPECT_EQ(CFireWaterGenerator::FindAt(&vWell.x, &pFound), 100000 + CFireWaterGenerator::e_Water);
    EXPECT_EQ(pFound, pWell);
    g_pKelvarWorld->DropToFloor(vWell + SVec3(0.0f, 50.0f, 0.0f));
    ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "a floor under the well";
    EXPECT_NEAR(vWell.y, WorldQueryResult.m_fGroundHeight, 0.5f);
    ASSERT_NE(CMorvaInstanceTable::GetTable(), nullptr);
    const CMorvaInstance* pMesh = CMorvaInstanceTable::GetTable()->Get(SampleData::kCampWellId);
    ASSERT_NE(pMesh, nullptr);
    EXPECT_GE(pMesh->m_nMesh, 0) << "the well's mesh";
    bool bMobile = false;
    for (int32_t i = 0; i < GetMobileInstanceCount(); ++i)
        bMobile |= GetMobileInstance(i) == pMesh;
    EXPECT_TRUE(bMobile) << "its collision hull takes part in the world queries";
    ASSERT_NE(CKelvarLightSystem::GetCurrent(), nullptr);
    ASSERT_EQ(CKelvarLightSystem::GetCurrent()->GetLightCount(), 9u)
        << "the well's, the steam vent's, the bramble patch's, the barricade's, the two gas tanks', the lookout "
           "rail's, the lookout mark's and the polyline spawner's";
    EXPECT_EQ(CKelvarLightSystem::GetCurrent()->GetLight(0)->m_vPosition, vWell) << "the light stays the light system's";

    // Alone and thirsty (below half), the player asks the well at its feet for two units (as its drink does):
    // the well serves them and holds one, and the answer fills the gauge.
    CGameSession* pSession = CGameSession::Get();
    ASSERT_NE(pSession, nullptr);
    ASSERT_EQ(pSession->GetPlayerCount(), 1);
    CPersonnage* pPlayer = pSession->GetPlayer(0);
    SJaugeAdd drain{e_Jauge_Thirst, -0.6f};
    pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageAdd, &drain, sizeof(drain));
    ASSERT_LT(pPlayer->GetJaugeValue(e_Jauge_Thirst), 0.5f);
    const float aBeside[3] = {vWell.x + 90.0f, vWell.y, vWell.z};
    pPlayer->SetPosition(aBeside, true);
    CFireWaterGenerator* pAtPlayer = nullptr;
    CFireWaterGenerator::FindAt(&pPlayer->GetLogicalPosition().x, &pAtPlayer);
    ASSERT_EQ(pAtPlayer, pWell) << "the drink's source lookup at the player finds the well";
    pPlayer->SendDrinkRequest(true, pAtPlayer, 2);
    EXPECT_EQ(pWell->GetWaterLevel(), 1.0f);
    EXPECT_GT(pPlayer->GetJaugeValue(e_Jauge_Thirst), 0.9f);

    // The gas tanks: a blast at the first (far from the player) blows it up; the second, given a life by the
    // script, stands its neighbour's blast and leaks fire and smoke from then on.
    auto* pTank = dynamic_cast<CGazContainer*>(GetGamePartOf(g_pKelvarWorld->GetInstance(SampleData::kCampGasTankId)));
    auto* pLeaking =
        dynamic_cast<CGazContainer*>(GetGamePartOf(g_pKelvarWorld->GetInstance(SampleData::kCampLeakingTankId)));
    ASSERT_NE(pTank, nullptr);
    ASSERT_NE(pLeaking, nullptr);
    EXPECT_FLOAT_EQ(pLeaking->GetLife(), float(SampleData::kLeakingTankLife));
    const auto gasJets = [] {
        int32_t nJets = 0, nSmoke = 0;
        CFxParticles* pPool = CFxParticles::GetCurrent();
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            nJets += pPool->GetParticle(i)->m_pfnUpdate == &GasJetUpdate ? 1 : 0;
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            nSmoke += pPool->GetSprite(i)->m_pfnUpdate == &GasJetSmokeUpdate ? 1 : 0;
        return std::pair<int32_t, int32_t>(nJets, nSmoke);
    };
    EXPECT_EQ(gasJets(), std::make_pair(0, 0)) << "no leak before the blast";
    ExplodeAt(SampleData::kCampGasTankPosition, -1, -1.0f, -1.0f, -1.0f, true, nullptr);
    for (int i = 0; i < 30; ++i)
        pGame->Frame();
    EXPECT_TRUE(pTank->HasExploded());
    EXPECT_FALSE(pLeaking->HasExploded()) << "its neighbour's blast leaves it standing";
    const auto [nJets, nSmoke] = gasJets();
    EXPECT_EQ(nJets, 1) << "one jet for the one blast that left it standing";
    EXPECT_GT(nSmoke, 0) << "the jet's smoke";

    // The game goes with its level's engine instances, and the world queries forget them: a later game
    // in the process never meets the freed well.
    pGame.reset();
    EXPECT_EQ(GetMobileInstanceCount(), 0);
}
} // namespace

// The camp's raid places its two walkers on an NPC surface (brought before the player here): standing on the floor, their
// bodies drawn, idle (on the player's team here, so they leave him alone). Told to walk to a point behind a crate (message 3), a walker follows the camp's
// navigation mesh around the crate and arrives, never entering the crate.
TEST_F(SampleDataRun, TheCampsWalkersStandOnItsFloorAndOneWalksAroundACrate)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    std::unique_ptr<CMainGame>& pGame = camp.pGame;
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u) << "both walkers of the camp's raid";
    // Standing and walking only: every NPC of the camp (the walkers, the group's walker and the talker) on the
    // players' team (0), so that none takes the player or another NPC for a target (the next test has them
    // fight).
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() >= kEntityTypeNpcFirst)
            p->SetTeam(0);
    for (int i = 0; i < 180; ++i)
        pGame->Frame();
    ASSERT_NE(g_pKelvarWorld, nullptr);
    for (CGameEntity_Character* pWalker : walkers)
    {
        float p[3];
        pWalker->GetGameplayPosition(p);
        EXPECT_TRUE(pWalker->IsSimulatedHere());
        g_pKelvarWorld->DropToFloor(SVec3(p[0], p[1] + 50.0f, p[2]));
        ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "a floor under the walker";
        EXPECT_NEAR(p[1], WorldQueryResult.m_fGroundHeight, 1.0f);
        // Shown: its body placed where it stands, drawn in the last frame, its idle looping.
        ASSERT_NE(pWalker->GetMesh(), nullptr);
        CMorvaInstance* pBody = pWalker->GetMesh()->GetInstance();
        ASSERT_NE(pBody, nullptr) << "the walker's body loaded";
        EXPECT_NEAR(pBody->m_vPosition.x, p[0], 5.0f);
        EXPECT_NEAR(pBody->m_vPosition.z, p[2], 5.0f);
        EXPECT_EQ(pBody->GetAnimPlayer()->GetCurrentAnim(0), 0) << "the idle";
        const int32_t nDrawn = pBody->m_nDrawFrame;
        pGame->Frame();
        EXPECT_GT(pBody->m_nDrawFrame, nDrawn) << "submitted every frame";
    }
    // The first walker is told to walk to a point behind the flat block's crate at (-800, -1450) (70 units
    // each side of its centre): the straight line crosses the crate.
    CGameEntity_Character* pWalker = walkers[0];
    // The walk draws from the process's one random sequence (where the walker brushes the crate's corner it
    // may take itself for blocked and give its order up), whose place here follows every draw the camp's
    // start made: restarted from a seed of its own, the walk does not change with the sample's other content.
    RandomSeed(20261216);
    float aStart[3];
    pWalker->GetGameplayPosition(aStart);
    const float aGoal[3] = {aStart[0] + 550.0f, 0.0f, aStart[2] - 350.0f};
    const float aCrate[3] = {-800.0f, 0.0f, -1450.0f};
    constexpr float kCrateHalf = 70.0f;
    uint8_t aOrder[13];
    std::memcpy(aOrder, aGoal, 12);
    aOrder[12] = 0;
    pWalker->SendGameplayMessage(3, aOrder, 13);
    float fClosest = 1e9f;
    int32_t nInside = 0, nFrames = 0;
    for (; nFrames < 1500 && fClosest > 25.0f; ++nFrames)
    {
        pGame->Frame();
        float p[3];
        pWalker->GetGameplayPosition(p);
        nInside += std::fabs(p[0] - aCrate[0]) < kCrateHalf && std::fabs(p[2] - aCrate[2]) < kCrateHalf ? 1 : 0;
        fClosest = std::min(fClosest, std::hypot(p[0] - aGoal[0], p[2] - aGoal[2]));
    }
    EXPECT_LT(fClosest, 25.0f) << "arrived within " << nFrames << " frames";
    EXPECT_EQ(nInside, 0) << "never inside the crate";
    EXPECT_GT(nFrames, 60 * 6) << "a walk of 650 units and more at 90 units a second";
    pWalker->SendGameplayMessage(4, nullptr, 0);
}

// The camp's walkers see the player, walk the navigation mesh to it and strike it: each landed strike is in
// the log as "Npc <walker> hits <player> for <damage>", and both end beside the player.
TEST_F(SampleDataRun, TheCampsWalkersWalkToThePlayerAndStrikeIt)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    game.Frame();
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr) << "the player came into play";
    const std::string sPlayer = std::to_string(pPlayer->GetNetworkId());
    std::string log;
    bool bBothHit = false;
    int32_t nFrames = 0;
    for (; nFrames < 60 * 40 && !bBothHit; nFrames += 60)
    {
        for (int i = 0; i < 60; ++i)
            game.Frame();
        log = ReadFileText("Log.txt");
        bBothHit = std::all_of(walkers.begin(), walkers.end(), [&](CGameEntity_Character* p) {
            return log.find("Npc " + std::to_string(p->GetNetworkId()) + " hits " + sPlayer + " for ") != std::string::npos;
        });
    }
    ASSERT_TRUE(bBothHit) << "after " << nFrames << " frames:\n" << log;
    // Both saw the player standing within their full-circle radius and took him as their target, once.
    EXPECT_EQ(CountOccurrences(log, "(NPC_WALKER) targets " + sPlayer), 2u) << log;
    float aPlayer[3];
    pPlayer->GetPosition(aPlayer);
    for (CGameEntity_Character* pWalker : walkers)
    {
        float p[3];
        pWalker->GetGameplayPosition(p);
        EXPECT_LT(std::hypot(p[0] - aPlayer[0], p[2] - aPlayer[2]), 250.0f) << "walker " << pWalker->GetNetworkId();
    }
}

// The player fights back: his bat's melee hits (kind 2) go the bat's way, through the session's hit queue
// that the game update sends as entity events to the walker's owner (this peer, playing alone). The walker
// flinches (its reaction takes over, plays the flinch and spills a blood burst), then dies (its death
// behaviour takes over, plays the death and spills blood), while the other walker fights on.
TEST_F(SampleDataRun, BatHitsMakeAWalkerFlinchThenKillItWhileTheOtherFightsOn)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CGameEntity_Character& walker = *walkers[0];
    CGameEntity_Character& other = *walkers[1];
    // The walker's reaction and death behaviours (the first of each class).
    const auto indexOf = [](CGameEntity_Character& npc, auto* pClass) {
        for (int32_t i = 0; i < npc.GetComponentCount(); ++i)
            if (dynamic_cast<decltype(pClass)>(npc.GetComponent(i)))
                return i;
        return -1;
    };
    const int32_t nReaction = indexOf(walker, static_cast<CNpcComponent_HitStoppingPower*>(nullptr));
    const int32_t nDeath = indexOf(walker, static_cast<CNpcComponent_DeadPhysic*>(nullptr));
    EXPECT_EQ(nDeath, walker.FindComponentIndex(e_ComponentKind_Death)) << "the first death behaviour listed";
    ASSERT_GE(nReaction, 0);
    ASSERT_GE(nDeath, 0);
    const float fFullLife = walker.GetLife();
    ASSERT_GT(fFullLife, 0.0f);
    const auto strike = [&](float fDamage) {
        HitInfo hit;
        hit.m_nHitKind = e_HitKind_Melee;
        hit.m_nAttackerId = pPlayer->GetNetworkId();
        hit.m_fDamage = fDamage;
        hit.m_vImpulse[0] = 500.0f;
        hit.m_fStoppingPower = 2.0f;
        hit.m_nHitId = NextHitId();
        QueueOrSendHit(&walker, hit);
        game.Frame();
    };
    // The drawn side (the displayed life, the animation played) shows the state the walker sends once a hit
    // lowered its life: at the next update, looped back to this peer after the loopback's lag (at most
    // 0.04 s) and applied the interpolation time later.
    constexpr float kLoopbackLagMax = 0.04f;
    const int32_t nDrawnFrames = int32_t(std::ceil((CEntityDataManager::GetInterpolationTime() + kLoopbackLagMax) * 60.0f)) + 2;
    strike(0.6f * fFullLife);
    EXPECT_EQ(walker.GetBrain()->GetActiveBehaviour(), nReaction) << "the flinch takes over";
    ASSERT_NE(walker.GetAnimationBank(), nullptr);
    // The blood bursts' streaks in the effect pool.
    const auto bloodStreaks = []() {
        CFxParticles* pPool = CFxParticles::GetCurrent();
        int32_t n = 0;
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += pPool->GetParticle(i)->m_pfnUpdate == &FlashStreakUpdate ? 1 : 0;
        return n;
    };
    bool bFlinchPlayed = walker.GetAnimationBank()->GetCurrentAnim(0) == 4;
    bool bFlinchBlood = bloodStreaks() > 0;
    int32_t nFrames = 0;
    for (; nFrames < nDrawnFrames && !(bFlinchPlayed && bFlinchBlood && walker.GetLife() < 0.5f * fFullLife); ++nFrames)
    {
        game.Frame();
        bFlinchPlayed = bFlinchPlayed || walker.GetAnimationBank()->GetCurrentAnim(0) == 4;
        bFlinchBlood = bFlinchBlood || bloodStreaks() > 0;
    }
    EXPECT_GT(walker.GetLife(), 0.0f);
    EXPECT_LT(walker.GetLife(), 0.5f * fFullLife) << "drawn after " << nFrames << " frames";
    EXPECT_FALSE(walker.IsDead());
    EXPECT_TRUE(bFlinchPlayed) << "the flinch plays";
    EXPECT_TRUE(bFlinchBlood) << "the flinch spills a blood burst";
    for (int i = 0; i < 60; ++i)
        game.Frame();
    EXPECT_NE(walker.GetBrain()->GetActiveBehaviour(), nReaction) << "over after its second";

    const float fBefore = walker.GetLife();
    for (int i = 0; i < 60 && bloodStreaks() > 0; ++i)
        game.Frame();
    ASSERT_EQ(bloodStreaks(), 0) << "the flinch's streaks are gone";
    strike(0.6f * fFullLife);
    EXPECT_EQ(walker.GetBrain()->GetActiveBehaviour(), nDeath) << "the death takes over at once";
    bool bDeathBlood = false;
    for (int i = 0; i < nDrawnFrames && !(walker.IsDead() && bDeathBlood); ++i)
    {
        game.Frame();
        bDeathBlood = bDeathBlood || bloodStreaks() > 0;
    }
    EXPECT_TRUE(bDeathBlood) << "the death spills a blood burst";
    ASSERT_TRUE(walker.IsDead()) << fBefore << " -> " << walker.GetLife();
    EXPECT_EQ(walker.GetBrain()->GetActiveBehaviour(), nDeath);
    EXPECT_EQ(walker.GetAnimationBank()->GetCurrentAnim(0), 5) << "the death plays";
    // The other walker fights on: it strikes the player again after the death.
    const std::string sOther = "Npc " + std::to_string(other.GetNetworkId()) + " hits ";
    const size_t nBefore = CountOccurrences(ReadFileText("Log.txt"), sOther);
    for (int i = 0; i < 600 && CountOccurrences(ReadFileText("Log.txt"), sOther) == nBefore; i += 60)
        for (int f = 0; f < 60; ++f)
            game.Frame();
    EXPECT_GT(CountOccurrences(ReadFileText("Log.txt"), sOther), nBefore);
    EXPECT_FALSE(other.IsDead());
    EXPECT_EQ(walker.GetBrain()->GetActiveBehaviour(), nDeath) << "the dead stay dead";
}

// The player's attack button swings his bat: tapped with a walker a metre ahead of him, it starts the combo
// set's jab, which thrusts the bat out level before him (at rest it stands upright in his fist, by his side)
// so that its hit spheres meet the walker's body in the hit window. The hit goes the real way, through the
// session's hit queue to the walker's owner (this peer): the walker loses life and bleeds, its health bar
// drawn over it.
TEST_F(SampleDataRun, ThePlayersAttackButtonSwingsHisBatIntoAWalkerWhoBleeds)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    PutNpcsOnThePlayersTeam(); // the walkers stand by: only the player strikes
    // The game's frames in play: the tutorial pages closed as their OK button does.
    const auto frame = [&]() {
        CloseTutorial();
        game.Frame();
    };
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CGameEntity_Character& walker = *walkers[0];
    const float fFullLife = walker.GetLife();
    ASSERT_GT(fFullLife, 0.0f);
    const auto bloodStreaks = []() {
        CFxParticles* pPool = CFxParticles::GetCurrent();
        int32_t n = 0;
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += pPool->GetParticle(i)->m_pfnUpdate == &FlashStreakUpdate ? 1 : 0;
        return n;
    };
    // How far ahead of the player (along his facing) the bat's farthest hit sphere is.
    const auto batReach = [&]() {
        const SVec3 f = pPlayer->GetMover().GetFacing();
        const float fLength = std::hypot(f.x, f.z);
        float p[3];
        pPlayer->GetPosition(p);
        float fReach = -1.0e9f;
        const CPersoWeaponTracker& bat = pPlayer->GetWeaponTracker();
        for (int32_t s = 0; fLength > 0.0f && s < bat.GetSphereCount(); ++s)
        {
            const SVec3& v = bat.GetSphere(s).vWorld;
            fReach = std::max(fReach, ((v.x - p[0]) * f.x + (v.z - p[2]) * f.z) / fLength);
        }
        return fReach;
    };
    // The attack button goes back to the pad however the test ends.
    struct SReleaseAttack
    {
        ~SReleaseAttack() { ForceGoal(e_PadGoal_Attack, e_ButtonNoForcedState); }
    } release;
    constexpr float kAhead = 100.0f; // the walker's place ahead of the player
    // Attacks start in play, once the level's opening fade is over.
    for (int i = 0; i < 600 && !game.IsLevelStartFadeDone(); ++i)
        frame();
    ASSERT_TRUE(game.IsLevelStartFadeDone());
    bool bAttackStarted = false, bBled = false;
    float fRestReach = -1.0e9f, fJabReach = -1.0e9f;
    int32_t nSwings = 0;
    for (; nSwings < 8 && walker.GetLife() >= fFullLife; ++nSwings)
    {
        // The player a metre before the walker for the facing he keeps (his view's), then a tap of the
        // attack button.
        float w[3];
        walker.GetGameplayPosition(w);
        for (int32_t nTry = 0; nTry < 4; ++nTry)
        {
            const SVec3 f = pPlayer->GetMover().GetFacing();
            const float fLength = std::hypot(f.x, f.z);
            ASSERT_GT(fLength, 0.0f);
            const SVec3 vFacing(f.x / fLength, 0.0f, f.z / fLength);
            const SVec3 vPlace(w[0] - kAhead * vFacing.x, w[1], w[2] - kAhead * vFacing.z);
            pPlayer->TeleportTo(vPlace);
            pPlayer->SetAimPoint(SVec3(vPlace.x + 200.0f * vFacing.x, vPlace.y + 100.0f, vPlace.z + 200.0f * vFacing.z));
            frame();
        }
        fRestReach = batReach();
        ForceGoal(e_PadGoal_Attack, e_ButtonJustPressed);
        frame();
        bAttackStarted = bAttackStarted || pPlayer->GetMelee().nPhase == e_MeleePhase_Attacking;
        ForceGoal(e_PadGoal_Attack, e_ButtonJustReleased);
        frame();
        ForceGoal(e_PadGoal_Attack, e_ButtonNoForcedState);
        for (int i = 0; i < 60 && !(walker.GetLife() < fFullLife && bBled); ++i)
        {
            frame();
            const bool bAttacking = pPlayer->GetMelee().nPhase == e_MeleePhase_Attacking;
            bAttackStarted = bAttackStarted || bAttacking;
            bBled = bBled || bloodStreaks() > 0;
            if (bAttacking)
                fJabReach = std::max(fJabReach, batReach());
        }
    }
    ASSERT_TRUE(bAttackStarted) << "the button started no attack (in hands " << pPlayer->GetEquipment().GetInHands()
                                << ", action state " << pPlayer->GetActionState() << ")";
    // At rest the bat's spheres stand by his side; the jab thrusts them out a good way ahead of him.
    EXPECT_LT(fRestReach, 30.0f);
    EXPECT_GT(fJabReach, 80.0f) << "at rest " << fRestReach;
    EXPECT_LT(walker.GetLife(), fFullLife) << "after " << nSwings << " swings";
    for (int i = 0; i < 60 && !bBled; ++i)
    {
        frame();
        bBled = bloodStreaks() > 0;
    }
    EXPECT_TRUE(bBled) << "the struck walker bleeds";
    // Its health bar stands over it: the frame and the bar of its life drawn in the last frame.
    const CGameComponent_HealthBar* pBar = nullptr;
    for (int32_t i = 0; i < walker.GetComponentCount() && !pBar; ++i)
        pBar = dynamic_cast<const CGameComponent_HealthBar*>(walker.GetComponent(i));
    ASSERT_NE(pBar, nullptr);
    EXPECT_EQ(pBar->GetDrawnCount(), 2);
}

// The player's rifle kills a walker: with the rifle loaded in his hands and its bullets beside it, in
// keyboard-and-mouse play, he holds the aim key with the cursor on the walker and taps the fire key (the
// walkers stand by); his aim queues each shot through the bullet manager, whose bullets fly the camp's world
// and hit the walker until it dies; the kill pays him the walker's experience. Then his grenade kills the
// other walker.
TEST_F(SampleDataRun, RifleShotsKillAWalkerAndAGrenadeKillsTheOther)
{
    SWindowInput window;
    inputtest::CFakeInputScope& input = window.input;
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CGameEntity_Character& walker = *walkers[0];
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nRifle = pData->FindObjectIndexByName("ID_RIFLE");
    const int32_t nBullets = pData->FindObjectIndexByName("ID_BULLETS");
    ASSERT_GE(nRifle, 0);
    ASSERT_GE(nBullets, 0);
    const float fFullLife = walker.GetLife();
    ASSERT_GT(fFullLife, 0.0f);
    const int32_t nPointsBefore = pPlayer->GetPoints();
    // The rifle's kills count among the sniper rifles' (its class, "WEAPON_TYPE_RIFLE_BULLET").
    const int32_t nRifleKillsStat = CStatsSteam::FindStatistic("nbKillsWithSnipers");
    ASSERT_GE(nRifleKillsStat, 0);
    const int32_t nRifleKillsBefore = CStatsSteam::Get().GetValue(nRifleKillsStat);
    // Each frame the cursor is put on the aimed walker's body as the screen shows it.
    int32_t nOnScreen = 0;
    CGameEntity_Character* pAimed = &walker;
    const auto frame = [&]() {
        CloseTutorial();
        PutNpcsOnThePlayersTeam(); // the walkers stand by: only the player fights
        float w[3], afScreen[2];
        pAimed->GetGameplayPosition(w);
        w[1] += 90.0f;
        if (GetPersoShell().ProjectToScreen(w, afScreen))
        {
            input.m_backend.m_nCursorX = int(std::lround(afScreen[0]));
            input.m_backend.m_nCursorY = int(std::lround(afScreen[1]));
            ++nOnScreen;
        }
        game.Frame();
    };
    for (int i = 0; i < 30; ++i) // the level's controls are set up
        frame();
    // The rifle loaded in his hands, its bullets in the ammunition slot beside it; the aim and fire keys of
    // keyboard-and-mouse play.
    ASSERT_NE(pPlayer->GetInventory(), nullptr);
    SInventory& inventory = pPlayer->GetInventory()->GetInventory();
    constexpr int16_t kLoaded = 20;
    const int32_t nWeapon = inventory.Add(MakeItemStack(nRifle, 1, e_StackWeapon), true);
    const int32_t nAmmo = inventory.Add(MakeItemStack(nBullets, 60, e_StackPlain), true);
    ASSERT_GE(nWeapon, 0);
    ASSERT_GE(nAmmo, 0);
    inventory.GetItem(nWeapon)->state.weapon.nBullets = kLoaded;
    pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_01, nWeapon);
    pPlayer->GetEquipment().SetSlotItem(e_Slot_Ammo_01, nAmmo);
    pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_01);
    ASSERT_TRUE(UseAimAndFireKeys(*pPlayer));
    input.m_backend.Key(kAimScan, true);
    for (int i = 0; i < 30; ++i) // the aim pose rises
        frame();
    EXPECT_TRUE(pPlayer->IsAiming()) << "the aim key held (keyboard-and-mouse play "
                                     << pPlayer->IsKeyboardMouseMode() << ")";
    int32_t nShots = 0;
    for (; nShots < 20 && !walker.IsDead(); ++nShots)
    {
        input.m_backend.Key(kFireScan, true);
        frame();
        input.m_backend.Key(kFireScan, false);
        for (int i = 0; i < 30 && !walker.IsDead(); ++i)
            frame();
    }
    input.m_backend.Key(kAimScan, false);
    EXPECT_GT(nOnScreen, 0) << "the walker was on the screen to aim at";
    const std::string log = ReadFileText("Log.txt");
    ASSERT_TRUE(walker.IsDead()) << "after " << nShots << " shots, life " << walker.GetLife() << " of " << fFullLife;
    EXPECT_LT(pPlayer->GetEquipment().GetLoadedAmmoCount(e_Slot_Ammo_01), kLoaded) << "the rifle's magazine fired them";
    EXPECT_NE(log.find("Bullets: a shot of " + std::to_string(pPlayer->GetNetworkId()) + " hits " +
                       std::to_string(walker.GetNetworkId()) + " for "),
              std::string::npos)
        << "the bullets hit the walker";
    EXPECT_FALSE(walkers[1]->IsDead()) << "the other walker was not in the line of fire";
    EXPECT_EQ(CStatsSteam::Get().GetValue(nRifleKillsStat), nRifleKillsBefore + 1)
        << "the kill is credited to the rifle: the shot is in the hit history";
    // The kill's experience: the sample walker's "value" of 20 times the curve "NpcXPFactor" at the profile
    // level, all of it to the player, the only one near the body.
    const float fFactor = pData->GetCurve(e_CurveNpcXPFactor).Evaluate(GetGameLevels().m_nProfileLevel);
    EXPECT_EQ(pPlayer->GetPoints() - nPointsBefore,
              int32_t(double(int32_t(fFactor * 20.0f)) * double(GetPersoShell().GetPointsScale())))
        << "factor " << fFactor;
    // The frame of the dead walker, for the eye.
    for (int i = 0; i < 30; ++i)
        game.Frame();
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("RifleKill.png"));
    EXPECT_TRUE(fs::is_regular_file("RifleKill.png"));

    // Then his grenade at the other walker, worn down by earlier blows to a tenth of its life: in his hands,
    // the aim key held with the cursor on the walker, the fire key pressed and let go; the grenade flies out
    // through the bullet manager on its pooled physics body, lands by the walker and its blast kills it at
    // the end of its fuse. The game's seconds in coarser steps of 1/20 s (the fuse's 3 s in 60 frames).
    CGameEntity_Character& other = *walkers[1];
    pAimed = &other;
    class CCoarseSteps final : public IFrameTimeSource
    {
    public:
        explicit CCoarseSteps(double fFrom) : m_fAt(fFrom) {}
        double Now() override { return m_fAt += 0.05; }

    private:
        double m_fAt;
    } coarse(camp.clock.Now());
    struct SClockBack
    {
        CMainGame& game;
        IFrameTimeSource& clock;
        ~SClockBack() { game.SetFrameTimeSource(&clock); }
    } clockBack{game, camp.clock};
    game.SetFrameTimeSource(&coarse);
    HitInfo wear;
    wear.m_nHitKind = e_HitKind_Melee;
    wear.m_nAttackerId = pPlayer->GetNetworkId();
    wear.m_fDamage = 0.9f * other.GetLife();
    wear.m_nHitId = NextHitId();
    QueueOrSendHit(&other, wear);
    const int32_t nGrenade = pData->FindObjectIndexByName("ID_GRENADE");
    ASSERT_GE(nGrenade, 0);
    const int32_t nThrown = inventory.Add(MakeItemStack(nGrenade, 1, e_StackWeapon), true);
    ASSERT_GE(nThrown, 0);
    pPlayer->GetEquipment().SetSlotItem(e_Slot_Grenade, nThrown);
    pPlayer->GetEquipment().SetInHands(e_Slot_Grenade);
    // The player 400 units from the walker, on the side he stands.
    float aOther[3], aFrom[3];
    other.GetGameplayPosition(aOther);
    pPlayer->GetPosition(aFrom);
    const float fApart = std::hypot(aOther[0] - aFrom[0], aOther[2] - aFrom[2]);
    ASSERT_GT(fApart, 1.0f);
    pPlayer->TeleportTo(SVec3(aOther[0] + (aFrom[0] - aOther[0]) * 400.0f / fApart, aOther[1],
                              aOther[2] + (aFrom[2] - aOther[2]) * 400.0f / fApart));
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_FALSE(other.IsDead());
    nOnScreen = 0;
    input.m_backend.Key(kAimScan, true);
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_EQ(HeldCount(*pPlayer, nGrenade), 1u);
    input.m_backend.Key(kFireScan, true);
    frame();
    input.m_backend.Key(kFireScan, false);
    for (int i = 0; i < 20 && HeldCount(*pPlayer, nGrenade) > 0; ++i)
        frame();
    input.m_backend.Key(kAimScan, false);
    EXPECT_GT(nOnScreen, 0) << "the other walker was on the screen to aim at";
    EXPECT_EQ(HeldCount(*pPlayer, nGrenade), 0u) << "the grenade left his hand";
    // It flies and lands by the walker; the walker stands until the fuse's end.
    CGameEntity* pFlying = nullptr;
    float fNearest = 1.0e9f, fLowest = 1.0e9f;
    int32_t nFrames = 0;
    for (; nFrames < 120 && !other.IsDead(); ++nFrames)
    {
        frame();
        for (int32_t i = 0; i < CGameEntityManager::Get()->GetCount(); ++i)
            if (CGameEntity* p = CGameEntityManager::Get()->GetByIndex(i);
                p && p->IsActive() && p->GetEntityType() == kEntityTypeGrenade)
                pFlying = p;
        if (pFlying && pFlying->IsActive())
        {
            SEntityPosition at;
            pFlying->GetPosition(&at);
            fNearest = std::min(fNearest, std::hypot(at.x - aOther[0], at.z - aOther[2]));
            fLowest = std::min(fLowest, at.y - aOther[1]);
        }
    }
    ASSERT_NE(pFlying, nullptr) << "no grenade entity flew";
    EXPECT_LT(fNearest, 250.0f) << "the grenade came no nearer the walker";
    EXPECT_GT(fLowest, -30.0f) << "the grenade fell through the ground the walker stands on";
    EXPECT_GT(nFrames, 30) << "not before the fuse's end";
    EXPECT_TRUE(other.IsDead()) << "the grenade's blast killed the walker (life " << other.GetLife() << ")";
    // Each dead walker falls as its ragdoll: the grenade's walker shortly after its death animation starts;
    // the rifle's walker, its ragdoll still driving its body, lies with its head near the ground.
    const auto* pRifled = dynamic_cast<const CNpcMeshComponent*>(walker.GetMesh());
    const auto* pBlasted = dynamic_cast<const CNpcMeshComponent*>(other.GetMesh());
    ASSERT_NE(pRifled, nullptr);
    ASSERT_NE(pBlasted, nullptr);
    for (int i = 0; i < 40 && !pBlasted->IsRagdollRunning(); ++i)
        frame();
    EXPECT_TRUE(pBlasted->IsRagdollRunning()) << "the grenade's walker fell as its ragdoll";
    EXPECT_TRUE(pRifled->IsRagdollRunning()) << "the rifle's walker fell as its ragdoll";
    const int32_t nHead = pRifled->FindBoneIndex("SK_Head");
    ASSERT_GE(nHead, 0);
    float aHead[12], aLying[3];
    std::fill(std::begin(aHead), std::end(aHead), 1.0e9f);
    frame();
    pRifled->GetBoneMatrix(nHead, aHead);
    walker.GetGameplayPosition(aLying);
    EXPECT_LT(aHead[10] - aLying[1], 80.0f) << "the fallen walker's head stands " << aHead[10] - aLying[1] << " high";
    // Five seconds after its launch each ragdoll freezes: its bodies leave the physics world and the body keeps
    // the pose it fell in.
    for (int i = 0; i < 200 && pBlasted->GetRagdollTimer() > 0.0f; ++i)
        frame();
    std::vector<float> kept[2];
    for (int32_t k = 0; k < 2; ++k)
    {
        const CNpcMeshComponent& mesh = k == 0 ? *pRifled : *pBlasted;
        EXPECT_LE(mesh.GetRagdollTimer(), 0.0f) << "walker " << k;
        const CNpcRagdoll* pRagdoll = mesh.GetRagdoll(mesh.GetShownBody());
        ASSERT_NE(pRagdoll, nullptr);
        ASSERT_TRUE(pRagdoll->HasBodies());
        MorvaEngine::CPhysicsMeshData& bodies = *pRagdoll->GetObject();
        EXPECT_FALSE(bodies.GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagDynamic)) << "walker " << k;
        EXPECT_FALSE(bodies.GetFlag(MorvaEngine::CPhysicsMeshData::e_FlagCollides)) << "walker " << k;
        for (int32_t nBone = 0; nBone < mesh.GetInstance()->m_nMatrixCount; ++nBone)
        {
            float m[12];
            ASSERT_TRUE(mesh.GetBoneMatrix(nBone, m));
            kept[k].insert(kept[k].end(), m, m + 12);
        }
    }
    for (int i = 0; i < 20; ++i)
        frame();
    for (int32_t k = 0; k < 2; ++k)
    {
        const CNpcMeshComponent& mesh = k == 0 ? *pRifled : *pBlasted;
        std::vector<float> now;
        for (int32_t nBone = 0; nBone < mesh.GetInstance()->m_nMatrixCount; ++nBone)
        {
            float m[12];
            ASSERT_TRUE(mesh.GetBoneMatrix(nBone, m));
            now.insert(now.end(), m, m + 12);
        }
        EXPECT_EQ(now, kept[k]) << "the frozen walker " << k << "'s bones moved";
    }
}

// The player throws a javelin across the camp: in his hands, the aim key held with the cursor on the ground
// ahead, the fire key pressed; it leaves his bag and flies on its arc through the bullet manager, strikes
// the ground, bounces back as its pooled physics body and, once at rest, lies as the javelin (a world item
// of his peer). He walks up to it and his use input picks it up: his bag holds it again.
TEST_F(SampleDataRun, AThrownJavelinFliesLandsAndIsPickedUpAgain)
{
    SWindowInput window;
    inputtest::CFakeInputScope& input = window.input;
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nJavelin = pData->FindObjectIndexByName("ID_JAVELIN");
    ASSERT_GE(nJavelin, 0);
    const SObjectRecord* pJavelin = pData->GetObjectRecord(nJavelin);
    ASSERT_NE(pJavelin, nullptr);
    // Each frame the cursor is put on the ground point aimed at, as the screen shows it.
    float aTarget[3] = {0, 0, 0};
    int32_t nOnScreen = 0;
    const auto frame = [&]() {
        CloseTutorial();
        PutNpcsOnThePlayersTeam();
        float afScreen[2];
        if (GetPersoShell().ProjectToScreen(aTarget, afScreen))
        {
            input.m_backend.m_nCursorX = int(std::lround(afScreen[0]));
            input.m_backend.m_nCursorY = int(std::lround(afScreen[1]));
            ++nOnScreen;
        }
        game.Frame();
    };
    for (int i = 0; i < 300 && !(game.IsLevelStartFadeDone() && !game.IsFading()); ++i)
        frame();
    ASSERT_TRUE(game.IsLevelStartFadeDone() && !game.IsFading()) << "the level's fade from black is over";
    // The ground 500 units ahead of him, the way the camera looks.
    float aFrom[3], aAxes[9];
    pPlayer->GetPosition(aFrom);
    CKelvarCamera::GetCameraMatrix(0, aAxes);
    const float fAhead = std::hypot(aAxes[6], aAxes[8]);
    ASSERT_GT(fAhead, 0.1f);
    aTarget[0] = aFrom[0] + 500.0f * aAxes[6] / fAhead;
    aTarget[1] = aFrom[1];
    aTarget[2] = aFrom[2] + 500.0f * aAxes[8] / fAhead;
    // The javelin in his hands; the aim and fire keys of keyboard-and-mouse play.
    SInventory& inventory = pPlayer->GetInventory()->GetInventory();
    const int32_t nHandle = inventory.Add(MakeItemStack(nJavelin, 1, e_StackWeapon), true);
    ASSERT_GE(nHandle, 0);
    pPlayer->GetEquipment().SetSlotItem(e_Slot_Weapon_02, nHandle);
    pPlayer->GetEquipment().SetInHands(e_Slot_Weapon_02);
    ASSERT_TRUE(UseAimAndFireKeys(*pPlayer));
    for (int i = 0; i < 10; ++i)
        frame();
    input.m_backend.Key(kAimScan, true);
    for (int i = 0; i < 30; ++i) // the javelin is raised
        frame();
    EXPECT_TRUE(pPlayer->IsAiming()) << "the aim key held";
    ASSERT_EQ(HeldCount(*pPlayer, nJavelin), 1u);
    input.m_backend.Key(kFireScan, true);
    frame();
    input.m_backend.Key(kFireScan, false);
    // It leaves his hand and flies: the bullet manager carries it on its arc, above the ground, then lets
    // it strike.
    CBulletNetworkManager* pBullets = CBulletNetworkManager::Get();
    ASSERT_NE(pBullets, nullptr);
    int32_t nFlying = 0;
    float fHighest = -1.0e9f;
    for (int i = 0; i < 240 && (nFlying == 0 || pBullets->GetActiveCount() > 0); ++i)
    {
        frame();
        for (int32_t n = 0; n < pBullets->GetActiveCount(); ++n)
            if (const SBulletNetwork* pBullet = pBullets->GetBullet(n); pBullet && pBullet->shot.nWeaponItem == nJavelin)
            {
                ++nFlying;
                fHighest = std::max(fHighest, pBullet->afVisualPosition[1] - aFrom[1]);
            }
    }
    input.m_backend.Key(kAimScan, false);
    EXPECT_GT(nOnScreen, 0) << "the ground ahead was on the screen to aim at";
    EXPECT_EQ(HeldCount(*pPlayer, nJavelin), 0u) << "the javelin left his bag";
    ASSERT_GT(nFlying, 3) << "no javelin flew";
    EXPECT_GT(fHighest, 50.0f) << "it flew above the ground";
    ASSERT_NE(pBullets->GetLastStuckPosition(), nullptr) << "it struck nothing";
    EXPECT_LT(std::hypot(pBullets->GetLastStuckPosition()[0] - aTarget[0], pBullets->GetLastStuckPosition()[2] - aTarget[2]),
              400.0f)
        << "it struck the ground near the point aimed at";
    // It bounces back as a body and comes to rest as the javelin lying on the ground.
    const auto LyingJavelin = [&]() -> CGameEntity* {
        for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
            if (CGameEntity* p = CGameEntity::GetRegistered(i); p && p->IsActive() && p->GetEntityType() == kEntityTypeWorldItem)
                if (const CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(p);
                    pItem && pItem->Draw()->GetState().nItemId == int32_t(pJavelin->nId))
                    return p;
        return nullptr;
    };
    CGameEntity* pLying = nullptr;
    for (int i = 0; i < 600 && !pLying; ++i)
    {
        frame();
        pLying = LyingJavelin();
    }
    ASSERT_NE(pLying, nullptr) << "the javelin never came to rest as an item";
    const auto& state = CGameComponent_WorldItem::Of(pLying)->Draw()->GetState();
    const float* pStruck = pBullets->GetLastStuckPosition();
    EXPECT_LT(std::hypot(state.afPosition[0] - pStruck[0], state.afPosition[2] - pStruck[2]), 1500.0f)
        << "it lies where its bounce from the strike took it";
    EXPECT_NEAR(state.afPosition[1], aFrom[1], 60.0f) << "it lies on the ground";
    // He walks up to it and picks it up with his use input.
    const float aBeside[3] = {state.afPosition[0] + 30.0f, state.afPosition[1], state.afPosition[2]};
    pPlayer->SetPosition(aBeside, true);
    for (int i = 0; i < 20; ++i)
        frame();
    for (int i = 0; i < 60 && HeldCount(*pPlayer, nJavelin) == 0; ++i)
    {
        ForceGoal(e_PadGoal_Use, i % 10 == 0 ? e_ButtonJustPressed : e_ButtonNoForcedState);
        frame();
    }
    ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    EXPECT_EQ(HeldCount(*pPlayer, nJavelin), 1u) << "his bag holds the javelin again";
    EXPECT_FALSE(pLying->IsActive()) << "it is gone from the ground";
}

// The player finishes a walker: a strong hit stops it under half its life and it offers its finish to her;
// her use input, with the bat in her hands, asks for it (event 76, the sample's finish from the front, the
// walker facing her), which makes the walker's finishing move its behaviour on the walker's peer and starts
// the player's half; the kill key of the walker's finishing animation sends the finishing blow, the walker
// dies and statistic 97 counts it. The walker still wore its armour: the armour's loot went to the corpse,
// which the player then loots with her use input beside it (event 276, answered with 278 to everyone and
// the items to her).
TEST_F(SampleDataRun, APlayerFinishesAWalkerAndLootsTheArmoursObjectFromTheCorpse)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    // The game's frames in play: the tutorial pages closed as their OK button does.
    const auto frame = [&]() {
        CloseTutorial();
        game.Frame();
    };
    // The use input goes back to the pad however the test ends.
    struct SReleaseUse
    {
        ~SReleaseUse() { ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState); }
    } release;
    const auto pressUse = [&]() {
        ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
        frame();
        ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    };
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CGameEntity_Character& walker = *walkers[0];
    const int32_t nFinish = walker.FindComponentIndex(e_ComponentKind_FinishMove);
    ASSERT_GE(nFinish, 0) << "the walker's finish_move_available";
    ASSERT_GE(pPlayer->GetEquipment().GetSlotItem(pPlayer->GetEquipment().GetInHands()), 0) << "the bat in her hands";

    // The walker closes in on the player; a strong melee hit stops it under half its life, and the stopped
    // walker offers itself to the player.
    const auto gap = [&]() {
        float n[3], p[3];
        walker.GetGameplayPosition(n);
        pPlayer->GetPosition(p);
        return std::hypot(n[0] - p[0], n[2] - p[2]);
    };
    for (int i = 0; i < 600 && (gap() > 150.0f || !game.IsLevelStartFadeDone()); ++i)
        frame();
    ASSERT_LE(gap(), 150.0f) << "the walker came to the player";
    HitInfo hit;
    hit.m_nHitKind = e_HitKind_Melee;
    hit.m_nAttackerId = pPlayer->GetNetworkId();
    hit.m_fDamage = 0.6f * walker.GetLife();
    hit.m_vImpulse[0] = 500.0f;
    hit.m_fStoppingPower = 2.0f;
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(&walker, hit);
    const auto offered = [&]() {
        return pPlayer->GetFinishProposal(0).pNpc == &walker || pPlayer->GetFinishProposal(1).pNpc == &walker;
    };
    bool bOffered = false;
    for (int i = 0; i < 60 && !bOffered; ++i)
    {
        frame();
        bOffered = offered();
    }
    ASSERT_TRUE(bOffered) << "the stopped walker offers its finish";
    // The player takes it with her use input: the request goes to the walker's peer.
    const int32_t nStatBefore = CStatsSteam::Get().GetValue(97);
    pressUse();
    for (int i = 0; i < 60 && walker.GetBrain()->GetActiveBehaviour() != nFinish; ++i)
        frame();
    ASSERT_EQ(walker.GetBrain()->GetActiveBehaviour(), nFinish) << "the finishing move plays on the walker";
    const CFinishMovesXML* pMoves = CFinishMovesXML::Get();
    ASSERT_NE(pMoves, nullptr);
    const auto* pFinishMove = dynamic_cast<const CNpcComponent_FinishMove*>(walker.GetComponent(nFinish));
    ASSERT_NE(pFinishMove, nullptr);
    const SFinishMove* pMove = pMoves->GetFinishMove(pFinishMove->GetBlock().nFinishMove);
    ASSERT_NE(pMove, nullptr);
    EXPECT_EQ(pMove->nAnimPerso, SampleData::kFrontFinishAnim) << "the finish from the front";
    bool bPlayersHalf = pPlayer->GetFinish().pTarget == &walker;
    for (int i = 0; i < 30 && !bPlayersHalf; ++i)
    {
        frame();
        bPlayersHalf = pPlayer->GetFinish().pTarget == &walker;
    }
    EXPECT_TRUE(bPlayersHalf) << "the player's half plays";

    // The walker's finishing animation reaches its kill key: the finishing blow kills it.
    for (int i = 0; i < 180 && !walker.IsDead(); ++i)
        frame();
    ASSERT_TRUE(walker.IsDead()) << "the finishing blow killed it";
    EXPECT_EQ(CStatsSteam::Get().GetValue(97), nStatBefore + 1) << "statistic 97 through the shell";

    // The armour held: its object is in the corpse with the loot list's roll.
    CGameComponent_NpcLoot* pLoot = nullptr;
    for (int32_t i = 0; i < walker.GetComponentCount() && !pLoot; ++i)
        pLoot = dynamic_cast<CGameComponent_NpcLoot*>(walker.GetComponent(i));
    ASSERT_NE(pLoot, nullptr);
    const int32_t nBullets = CGameDataXML::Get()->FindObjectIndexByName("ID_BULLETS");
    int32_t nSlot = -1;
    for (int32_t i = 0; i < pLoot->GetSlotCount(); ++i)
        if (pLoot->GetSlot(i).nObject == nBullets)
            nSlot = i;
    ASSERT_GE(nSlot, 0) << "the armour's loot went to the corpse";
    for (int i = 0; i < 30 && pLoot->GetShownSlotCount() != pLoot->GetSlotCount(); ++i)
        frame();
    EXPECT_EQ(pLoot->GetShownSlotCount(), pLoot->GetSlotCount()) << "the corpse's slots replicate";
    // Beside the corpse, her use input takes its first object.
    for (int i = 0; i < 120 && pPlayer->GetActionState() != e_PersoState_Free; ++i)
        frame();
    ASSERT_EQ(pPlayer->GetActionState(), e_PersoState_Free) << "her finishing move is over";
    float aCorpse[3];
    walker.GetPosition(aCorpse);
    pPlayer->TeleportTo(SVec3(aCorpse[0] + 50.0f, aCorpse[1], aCorpse[2]));
    for (int i = 0; i < 5; ++i)
        frame();
    ASSERT_EQ(pPlayer->GetInteraction().nKind, e_Interaction_NpcLoot) << "the corpse's loot is offered";
    const int32_t nSlots = pLoot->GetSlotCount();
    const SLootSlot first = pLoot->GetSlot(0);
    const uint32_t nHeld = HeldCount(*pPlayer, first.nObject);
    pressUse();
    for (int i = 0; i < 30 && pLoot->GetSlotCount() == nSlots; ++i)
        frame();
    EXPECT_EQ(pLoot->GetSlotCount(), nSlots - 1) << "the player took the corpse's first object";
    for (int i = 0; i < 30 && HeldCount(*pPlayer, first.nObject) == nHeld; ++i)
        frame();
    EXPECT_EQ(HeldCount(*pPlayer, first.nObject), nHeld + uint32_t(first.nCount)) << "into her bag";
}

// A group of the camp's walkers, made as the level load makes the raid's groups, stands for its member until
// the player is near: then the member is taken from the walkers' pool and placed on the floor beside the
// group's point, carries the group's id, reminds the group of itself (the group holds it alive) and, once
// the bat killed it, is known dead to the group.
TEST_F(SampleDataRun, AWalkerGroupSpawnsItsMemberBesideThePlayerAndNoticesItsDeath)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const std::vector<CGameEntity_Character*> raidWalkers = ActiveWalkers(false);
    ASSERT_EQ(raidWalkers.size(), 2u);
    float aPlayer[3];
    pPlayer->GetPosition(aPlayer);

    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    ASSERT_NE(pTable, nullptr);
    SNpcGroupPlacement placement;
    placement.nGroupIndex = pTable->FindGroupIndexByName("GROUP_WALKERS");
    ASSERT_GE(placement.nGroupIndex, 0);
    placement.vPosition = placement.vSpawnPoint = SVec3(aPlayer[0], aPlayer[1], aPlayer[2]);
    placement.members.push_back({kEntityTypeNpcFirst, 0});
    SRaidNpcGroup request;
    request.nGroupIndex = placement.nGroupIndex;
    // The camp's own group is there from the level load; this one comes after it.
    CGameEntity* apBefore[8];
    const int32_t nBefore = CGameEntityManager::Get()->FindAllByType(kEntityTypeNpcGroup, apBefore, 8);
    CNpcGroupSpawner spawner;
    spawner.CreateGroup(placement, request);
    ASSERT_EQ(spawner.GetGroupsMade(), 1);
    const auto findNewGroup = [&]() -> CGameEntity* {
        CGameEntity* apGroups[8];
        const int32_t n = CGameEntityManager::Get()->FindAllByType(kEntityTypeNpcGroup, apGroups, 8);
        for (int32_t i = 0; i < n; ++i)
            if (std::find(apBefore, apBefore + nBefore, apGroups[i]) == apBefore + nBefore)
                return apGroups[i];
        return nullptr;
    };

    // The group gets its id and works every 0.5 to 1 s: its member spawns, then is adopted.
    CGameEntity* pGroupEntity = nullptr;
    CGameComponent_NpcGroup* pGroup = nullptr;
    for (int i = 0; i < 60 * 5 && !(pGroup && pGroup->Gameplay()->GetMember(0).nState == SNpcGroupMember::e_Alive); ++i)
    {
        game.Frame();
        if (!pGroupEntity)
            pGroupEntity = findNewGroup();
        pGroup = CGameComponent_NpcGroup::Of(pGroupEntity);
    }
    ASSERT_NE(pGroup, nullptr) << "the group entity is active";
    ASSERT_EQ(pGroup->Gameplay()->GetMember(0).nState, SNpcGroupMember::e_Alive);
    CGameEntity_Character* pMember = nullptr;
    for (CGameEntity_Character* p : ActiveWalkers(true))
        if (GroupOf(*p) == pGroupEntity->GetNetworkId())
            pMember = p;
    ASSERT_NE(pMember, nullptr) << "a third walker came from the pool";
    EXPECT_EQ(pMember->GetNetworkId(), pGroup->Gameplay()->GetMember(0).nNetworkId);
    int32_t nGroupId = -1;
    pMember->SendGameplayMessage(CGameComponent_NpcGroup::kMsgGetGroupId, &nGroupId, 4);
    EXPECT_EQ(nGroupId, pGroupEntity->GetNetworkId());
    float p[3];
    pMember->GetGameplayPosition(p);
    EXPECT_LT(std::hypot(p[0] - aPlayer[0], p[2] - aPlayer[2]), 2.0f * CGameComponent_NpcGroup::kMemberSpread + 300.0f);
    g_pKelvarWorld->DropToFloor(SVec3(p[0], p[1] + 50.0f, p[2]));
    ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "a floor under the member";
    EXPECT_NEAR(p[1], WorldQueryResult.m_fGroundHeight, 5.0f);
    EXPECT_NE(ReadFileText("Log.txt").find("NPC group " + std::to_string(pGroupEntity->GetNetworkId()) + ": member 0"),
              std::string::npos);

    // The bat kills it: the group knows its member dead (and, outside the camp's respawn, keeps it so).
    HitInfo hit;
    hit.m_nHitKind = e_HitKind_Melee;
    hit.m_nAttackerId = pPlayer->GetNetworkId();
    hit.m_fDamage = 10.0f * pMember->GetLife();
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(pMember, hit);
    for (int i = 0; i < 60 * 5 && pGroup->Gameplay()->GetMember(0).nState != SNpcGroupMember::e_Dead; ++i)
        game.Frame();
    EXPECT_TRUE(pMember->IsDead());
    EXPECT_EQ(pGroup->Gameplay()->GetMember(0).nState, SNpcGroupMember::e_Dead);
}

// The camp's chest is armed with its alarm and the walkers' wave. The player's bat strikes it: the alarm
// rings its loop sound on the chest, puts the chest's light out and calls the wave on the player, whose
// walkers come from the pool; the loop stops once its ring time is over.
TEST_F(SampleDataRun, TheChestsAlarmRingsAndCallsTheWalkersWaveOnThePlayerWhoStrikesIt)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CGameEntity* pChest = CGameEntityManager::Get()->FindByType(kEntityTypeContainer);
    ASSERT_NE(pChest, nullptr);
    const CGameComponent_Alarm* pAlarm = CGameComponent_Alarm::Of(pChest);
    ASSERT_NE(pAlarm, nullptr);
    const CGameDataXML* pData = CGameDataXML::Get();
    const SSearchObjectRecord* pObject = pData->GetSearchObject(pData->FindObjectIndexByName("SEARCH_CHEST"));
    ASSERT_NE(pObject, nullptr);
    const int32_t nLoop = CTextTable::GetTextId("SND_CHEST_ALARM_LOOP");
    ASSERT_GE(nLoop, 0) << "the text header names the alarm's sounds";
    EXPECT_EQ(pObject->alarm.nLoopSound, nLoop);
    EXPECT_EQ(pObject->alarm.nEndSound, CTextTable::GetTextId("SND_CHEST_ALARM_END"));
    // Armed by the raid: its search object and the walkers' wave.
    EXPECT_EQ(pAlarm->GetState().nSearchObject, int32_t(pObject->nId));
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    ASSERT_GE(pTable->FindWaveIndex(pAlarm->GetState().nWave), 0) << "the walkers' wave";
    EXPECT_EQ(pAlarm->GetState().bTriggered, 0);
    const auto loopSlots = [&] {
        int32_t n = 0;
        for (int32_t i = 0; CLoopSounds::Get() && i < CLoopSounds::kSlotCount; ++i)
            n += CLoopSounds::Get()->GetSoundId(i) == nLoop;
        return n;
    };
    EXPECT_EQ(loopSlots(), 0);
    const auto waveWalkers = [] {
        std::vector<CGameEntity_Character*> walkers;
        for (CGameEntity_Character* p : ActiveWalkers(false))
            if (GroupOf(*p) == CGameComponent_WaveSpawner::kWaveGroupId)
                walkers.push_back(p);
        return walkers;
    };
    ASSERT_TRUE(waveWalkers().empty());

    HitInfo hit;
    hit.m_nHitKind = e_HitKind_Melee;
    hit.m_nAttackerId = pPlayer->GetNetworkId();
    hit.m_fDamage = 5.0f;
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(pChest, hit);
    for (int i = 0; i < 60 * 5 && waveWalkers().empty(); ++i)
        game.Frame();
    EXPECT_EQ(pAlarm->GetState().bTriggered, 1);
    EXPECT_EQ(pAlarm->GetRing(), CGameComponent_Alarm::e_RingRinging);
    EXPECT_EQ(loopSlots(), 1) << "the loop rings on the chest";
    const std::vector<CGameEntity_Character*> called = waveWalkers();
    const std::string log = ReadFileText("Log.txt");
    ASSERT_FALSE(called.empty()) << log.substr(std::min(log.size(), log.find("Wave Spawner")), 2000);
    // The wave's three entries (the walkers and the gunner at 0 s, walkers again at 20 s), aimed at the striking
    // player; the first spawns at once.
    const std::string sPlayer = std::to_string(pPlayer->GetNetworkId());
    EXPECT_NE(log.find("Wave Spawner: wave WAVE_WALKERS adds 3 groups aimed at entity " + sPlayer), std::string::npos);
    EXPECT_NE(log.find("Wave Spawner: group GROUP_WALKERS spawns NPC " + std::to_string(called[0]->GetNetworkId())),
              std::string::npos);
    float p[3];
    called[0]->GetGameplayPosition(p);
    g_pKelvarWorld->DropToFloor(SVec3(p[0], p[1] + 50.0f, p[2]));
    ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "a floor under the called walker";

    // A second strike rings nothing more; the ring ends after its time (the wave's last entry + 10 s).
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(pChest, hit);
    const float fRing = CGameComponent_Alarm::RingSeconds(pAlarm->GetState().nWave);
    for (int i = 0; i < int(60.0f * (fRing + 1.0f)) && pAlarm->GetRing() != CGameComponent_Alarm::e_RingDone; ++i)
        game.Frame();
    EXPECT_EQ(pAlarm->GetRing(), CGameComponent_Alarm::e_RingDone);
    EXPECT_EQ(loopSlots(), 0) << "the loop stopped";
}

// The camp's locked chest opens after picking. A search step (event 263) from a player out of reach is
// refused. Beside it, the player without the lockpicking skill is shown the missing skill and his use input
// does nothing; the camp quest's objective to open the chest puts its marker on the level map. He learns the
// skill's step on the character's skills screen; his use input then starts the picking, and holding it
// through the lock's time sends his search step: the chest unlocks and opens, which the drawn side shows
// and the log says.
TEST_F(SampleDataRun, TheCampsLockedChestOpensAfterPicking)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    PutNpcsOnThePlayersTeam();
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CGameEntity* pChest = CGameEntityManager::Get()->FindByType(kEntityTypeContainer);
    ASSERT_NE(pChest, nullptr);
    CGameComponent_ItemsContainer* pContainer = CGameComponent_ItemsContainer::Of(pChest);
    ASSERT_NE(pContainer, nullptr);
    // The game's frames in play: the tutorial pages closed as their OK button does.
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            CloseTutorial();
            game.Frame();
        }
    };
    frames(30);
    ASSERT_TRUE(pContainer->IsLocked()) << "the raid locks the chest";
    ASSERT_FALSE(pContainer->IsOpen());
    EXPECT_FLOAT_EQ(pContainer->GetPickLockMultiplier(), 1.5f);
    const SVec3 vChest = pContainer->GetPosition();

    // Out of reach: a search step is refused, the chest stays locked.
    const float aFar[3] = {vChest.x + CGameComponent_ItemsContainer::kUnlockReach + 200.0f, vChest.y + 10.0f, vChest.z};
    pPlayer->SetPosition(aFar, true);
    frames(5);
    {
        uint8_t aStep[10] = {};
        const int32_t nPicker = pPlayer->GetNetworkId();
        std::memcpy(aStep, &nPicker, sizeof(nPicker));
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, aStep, sizeof(aStep), &node);
        EXPECT_TRUE(CGameEntity::SendNetworkEvent(pChest->GetNetworkId(), e_ContainerEvent_Unlock, &list, true, false));
        frames(10);
    }
    EXPECT_TRUE(pContainer->IsLocked());
    EXPECT_NE(ReadFileText("Log.txt").find("no player within 400 units, is refused"), std::string::npos);

    // The use and character-screens inputs go back to the pad however the test ends.
    struct SReleaseInputs
    {
        ~SReleaseInputs()
        {
            ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
            ForceGoal(e_PadGoal_CharacterScreens, e_ButtonNoForcedState);
        }
    } release;
    const auto pressUse = [&]() {
        ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
        frames(1);
        ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    };
    // The picking's tutorial, asked (queued or already read).
    CPersoComponent_Tutorials::CGameplayClass* pTutorials = nullptr;
    for (int32_t i = 0; i < pPlayer->GetComponentCount() && !pTutorials; ++i)
        if (auto* p = dynamic_cast<CPersoComponent_Tutorials*>(pPlayer->GetComponent(i)))
            pTutorials = p->GetTutorials();
    ASSERT_NE(pTutorials, nullptr);
    const auto picklockTutorial = [&] {
        bool bQueued = false;
        for (int32_t i = 0; i < pTutorials->GetQueueCount(); ++i)
            bQueued = bQueued || pTutorials->GetQueued(i) == e_Tutorial_Picklock;
        return bQueued || pTutorials->IsSeen(e_Tutorial_Picklock);
    };
    EXPECT_FALSE(picklockTutorial()) << "not before the player comes to the chest";
    // Beside it, facing it.
    const float aBeside[3] = {vChest.x + 60.0f, vChest.y + 10.0f, vChest.z};
    pPlayer->SetPosition(aBeside, true);
    pPlayer->GetMover().SetFacing(SVec3(-1.0f, 0.0f, 0.0f));
    frames(5);
    // Its lamp on "light_01" holds a light of the effects' pool while the chest is in view.
    ASSERT_EQ(pContainer->GetLightCount(), 1);
    const CLightSource* pLamp = pContainer->GetLight(0)->pSource;
    ASSERT_NE(pLamp, nullptr);
    EXPECT_NE(pLamp->GetPoolLight(), nullptr) << "the chest's lamp is lit";

    // The camp's quest names the chest in its "Open" objective (its second): within 750 units of the player
    // the chest puts its one marker for that objective on the level map.
    const CMenuLevelMap* pMap = CMenuLevelMap::Get();
    ASSERT_NE(pMap, nullptr);
    std::vector<int32_t> markerObjectives;
    for (int32_t i = 0; i < pMap->GetMarkerCount(); ++i)
        if (pMap->GetMarker(i).nNetworkId == pChest->GetNetworkId())
        {
            markerObjectives.push_back(pMap->GetMarker(i).nObjective);
            EXPECT_EQ(pMap->GetMarker(i).nSpriteId, CGameComponent_ItemsContainer::kMarkerKind);
            EXPECT_FLOAT_EQ(pMap->GetMarker(i).afPosition[0], vChest.x);
            EXPECT_FLOAT_EQ(pMap->GetMarker(i).afPosition[2], vChest.z);
        }
    EXPECT_EQ(markerObjectives, std::vector<int32_t>{1});

    // Without the skill: the missing skill is shown with the picking's tutorial, and the use input starts
    // nothing.
    CPersoStats* pStats = pPlayer->GetStats();
    ASSERT_NE(pStats, nullptr);
    EXPECT_EQ(pStats->GetStat(e_PersoStat_PicklockPossibility), 0.0f);
    EXPECT_EQ(pPlayer->GetInteraction().nPrompt, e_Prompt_MissingSkill);
    EXPECT_TRUE(picklockTutorial()) << "the picking's tutorial asked";
    pressUse();
    frames(10);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free);
    EXPECT_TRUE(pContainer->IsLocked());

    // The character screens' goal opens the bar at the inventory; two tabs back, the character's skills,
    // where the lockpicking row is bought a quarter at a time (each waiting for the skill owner's answer).
    const CGameDataXML* pData = CGameDataXML::Get();
    ASSERT_NE(pData, nullptr);
    const int32_t nLockpicking = pData->FindSkillIndexByName(SampleData::kLockpickingSkill);
    ASSERT_GE(nLockpicking, 0);
    CEIHM_MenuList* pMenus = GetMenuList();
    ASSERT_NE(pMenus, nullptr);
    const auto framesUntil = [&](auto done) {
        for (int i = 0; i < 120 && !done(); ++i)
            frames(1);
        return done();
    };
    const auto menuInStack = [&](int32_t nMenu) {
        return [&, nMenu] { return pMenus->IsMenuInStack(nMenu); };
    };
    ASSERT_TRUE(framesUntil([&] { return !pMenus->IsAnyOpenMenuBlocking(); })) << "the tutorial pages closed";
    ForceGoal(e_PadGoal_CharacterScreens, e_ButtonJustPressed);
    frames(1);
    ForceGoal(e_PadGoal_CharacterScreens, e_ButtonNoForcedState);
    ASSERT_TRUE(framesUntil(menuInStack(kMenuPlayerInventory))) << "the bar opens at the inventory";
    auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex));
    ASSERT_NE(pBar, nullptr);
    pBar->SelectMenu(CMenuCategory::kPreviousCode);
    ASSERT_TRUE(framesUntil(menuInStack(CMenuCraft::kMenuIndex)));
    pBar->SelectMenu(CMenuCategory::kPreviousCode);
    ASSERT_TRUE(framesUntil(menuInStack(CMenuSkills2::kMenuIndex)));
    CMenuSkills2* pSkills = CMenuSkills2::Get();
    ASSERT_NE(pSkills, nullptr);
    EXPECT_EQ(pSkills->GetSkillOwner(), pPlayer);
    int32_t nRow = -1;
    for (int32_t r = 0; r < pSkills->GetRowCount(); ++r)
        if (pSkills->GetRowSkill(r) == nLockpicking)
            nRow = r;
    ASSERT_GE(nRow, 0) << "the lockpicking row";
    for (int32_t nQuarter = 0; nQuarter < CMenuSkills2::kQuarters; ++nQuarter)
    {
        ASSERT_TRUE(framesUntil([&] { return pSkills->IsRowEnabled(nRow); })) << "quarter " << nQuarter;
        pSkills->SelectMenu(nRow);
        frames(1);
    }
    EXPECT_TRUE(framesUntil([&] { return pSkills->GetSkillState(nLockpicking).nLevel == 1; }))
        << "the skill's step learnt";
    pBar->SelectMenu(kMenuCodeBack);
    EXPECT_TRUE(framesUntil([&] { return !pMenus->IsAnyOpenMenuBlocking(); }));
    EXPECT_EQ(pStats->GetStat(e_PersoStat_PicklockPossibility), 1.0f) << "the skill's ability";

    // With the skill the lock can be picked: the use input starts the picking, held until the lock gives;
    // statistic 176 counts the picked lock.
    constexpr int32_t kStatPicklocks = 176;
    const int32_t nPicksBefore = CStatsSteam::Get().GetValue(kStatPicklocks);
    frames(5);
    EXPECT_EQ(pPlayer->GetInteraction().nPrompt, e_Prompt_Picklock);
    // The lock is picked at the chest's one item slot ("slot_01", one search step left).
    const auto lockPoints = [&] {
        SInteractionPoints points;
        pChest->SendDrawMessage(e_InteractionMsg_InteractionPoints, &points, int32_t(sizeof(points)));
        return points;
    };
    ASSERT_EQ(lockPoints().nCount, 1);
    EXPECT_FLOAT_EQ(lockPoints().pPoints[0], pContainer->GetSlotPosition(0).x);
    EXPECT_FLOAT_EQ(lockPoints().pPoints[2], pContainer->GetSlotPosition(0).z);
    ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
    frames(1);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Picklock);
    ForceGoal(e_PadGoal_Use, e_ButtonHeld);
    int nHeld = 0;
    for (; nHeld < 60 * 10 && pContainer->IsLocked(); ++nHeld)
        frames(1);
    ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    // The lock's time: the multiplier 1.5 times the 2.5 s of a lock, after the start's turn to the lock.
    EXPECT_GE(nHeld, int(60 * 1.5f * 2.5f)) << "held " << nHeld << " frames";
    for (int i = 0; i < 30 && (pContainer->IsLocked() || !pContainer->IsOpen()); ++i)
        frames(1);
    EXPECT_FALSE(pContainer->IsLocked());
    EXPECT_TRUE(pContainer->IsOpen());
    EXPECT_NE(ReadFileText("Log.txt").find("Items container: " + std::to_string(pChest->GetNetworkId()) +
                                          " opens after its last search step"),
              std::string::npos);
    EXPECT_EQ(CStatsSteam::Get().GetValue(kStatPicklocks), nPicksBefore + 1);
    for (int i = 0; i < 120 && pPlayer->GetActionState() != e_PersoState_Free; ++i)
        frames(1);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_Free) << "the picking's end played out";
    // Searched, the chest has no step left: no point to pick at, and the player is offered nothing there.
    EXPECT_EQ(lockPoints().nCount, 0);
    EXPECT_FALSE(pPlayer->GetInteraction().nKind == e_Interaction_Container &&
                 pPlayer->GetInteraction().nTarget == pChest->GetNetworkId())
        << pPlayer->GetInteraction().nKind;
    // The opened chest plays its opening (the lid's turn), then stands open.
    EXPECT_TRUE(pContainer->HasStartedOpening());
    EXPECT_NE(ReadFileText("Log.txt").find("Items container: " + std::to_string(pChest->GetNetworkId()) +
                                          " plays its opening"),
              std::string::npos);
    ASSERT_NE(pContainer->GetInstance(), nullptr);
    CAnimPlayer* pChestAnims = pContainer->GetInstance()->GetAnimPlayer();
    ASSERT_NE(pChestAnims, nullptr);
    const int32_t nChestAnim = pChestAnims->GetCurrentAnim(0);
    EXPECT_TRUE(nChestAnim == CGameComponent_ItemsContainer::kAnimOpening ||
                nChestAnim == CGameComponent_ItemsContainer::kAnimOpenLoop)
        << nChestAnim;
    for (int i = 0; i < 90 && pChestAnims->GetCurrentAnim(0) != CGameComponent_ItemsContainer::kAnimOpenLoop; ++i)
        game.Frame();
    EXPECT_EQ(pChestAnims->GetCurrentAnim(0), CGameComponent_ItemsContainer::kAnimOpenLoop) << "standing open";
    // Posed on its skeleton, the open lid's node "slot_01" stands a quarter turn from the chest's own: the
    // trace of the one's rotation against the other's is 1 + 2 cos of the angle between them.
    const CMorvaInstance& chestMesh = *pContainer->GetInstance();
    const int32_t nLid = chestMesh.FindBone("slot_01");
    const int32_t nBox = chestMesh.FindBone("chest");
    ASSERT_GE(nLid, 0);
    ASSERT_GE(nBox, 0);
    ASSERT_NE(chestMesh.m_pBoneMatrices, nullptr) << "posed";
    ASSERT_LT(std::max(nLid, nBox), chestMesh.m_nMatrixCount);
    float fTrace = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            fTrace += chestMesh.m_pBoneMatrices[12 * nLid + 4 * r + c] * chestMesh.m_pBoneMatrices[12 * nBox + 4 * r + c];
    EXPECT_NEAR(fTrace, 1.0f, 0.2f) << "the lid turned open";
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("ChestOpen.png"));
    EXPECT_TRUE(fs::is_regular_file("ChestOpen.png"));
}

// The camp's raid makes its group of one walker on the walkers' surface of the cell behind the player's: with
// the player within reach, its member comes from the walkers' pool onto the floor there, carrying the group's
// id; the group then sends it from one of its interest spots to the next, and the member walks there.
TEST_F(SampleDataRun, TheCampsGroupSpawnsItsWalkerWhoWandersBetweenItsSpots)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    // The member's spawn and its wandering draw from the process's one random sequence, which the game's start
    // seeds from the clock and the level load from the level's seed: restarted here from a seed of its own,
    // the run does not depend on when it runs.
    RandomSeed(20261216);
    PutNpcsOnThePlayersTeam(); // a quiet camp: the raid's walkers leave the player be
    CGameEntity* apGroups[8];
    ASSERT_EQ(CGameEntityManager::Get()->FindAllByType(kEntityTypeNpcGroup, apGroups, 8), 1) << "the camp's group";
    CGameEntity& groupEntity = *apGroups[0];
    CGameComponent_NpcGroup* pGroup = CGameComponent_NpcGroup::Of(&groupEntity);
    ASSERT_NE(pGroup, nullptr);
    ASSERT_EQ(pGroup->Gameplay()->GetMemberCount(), 1);
    // Its spawn point lies in the cell behind the player's, within the members' spawn reach of the player.
    float aPlayer[3];
    pPlayer->GetPosition(aPlayer);
    const SVec3 vSpawn = pGroup->Gameplay()->GetSpawnPoint();
    EXPECT_GT(vSpawn.z, aPlayer[2] + 1000.0f) << "behind the player, out of the camera's view";
    EXPECT_LT(std::hypot(vSpawn.x - aPlayer[0], vSpawn.z - aPlayer[2]), CGameComponent_NpcGroup::kSpawnRange);
    // Both interest spots were found in its block.
    const CNpcGroupWander& wander = pGroup->Gameplay()->GetWander();
    ASSERT_EQ(wander.GetInterestPointCount(), 2);
    for (int32_t k = 0; k < 2; ++k)
        EXPECT_EQ(wander.GetInterestPoint(k).positions.size(), 1u) << k;

    for (int i = 0; i < 60 * 5 && pGroup->Gameplay()->GetMember(0).nState != SNpcGroupMember::e_Alive; ++i)
        game.Frame();
    ASSERT_EQ(pGroup->Gameplay()->GetMember(0).nState, SNpcGroupMember::e_Alive);
    const std::vector<CGameEntity_Character*> members = ActiveWalkers(true);
    ASSERT_EQ(members.size(), 1u);
    CGameEntity_Character& member = *members[0];
    EXPECT_EQ(GroupOf(member), groupEntity.GetNetworkId());
    EXPECT_EQ(member.GetNetworkId(), pGroup->Gameplay()->GetMember(0).nNetworkId);
    EXPECT_EQ(ActiveWalkers(false).size(), 2u) << "the raid's walkers stay as they were";
    float p[3];
    member.GetGameplayPosition(p);
    EXPECT_GT(p[2], aPlayer[2] + 1000.0f);
    g_pKelvarWorld->DropToFloor(SVec3(p[0], p[1] + 50.0f, p[2]));
    ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "a floor under the member";
    EXPECT_NEAR(p[1], WorldQueryResult.m_fGroundHeight, 5.0f);
    const std::string sMember = "Npc " + std::to_string(member.GetNetworkId()) + " walks to its group's target ";
    EXPECT_NE(ReadFileText("Log.txt").find("NPC group " + std::to_string(groupEntity.GetNetworkId()) + ": member 0"),
              std::string::npos);
    member.SetTeam(0);

    // Wandering: each new target of the group is one of its spots, and the member walks to it (within the
    // 200 units along x at which it takes itself for arrived). Two spots reached show a walk from one to the other.
    struct STarget
    {
        SVec3 v;
        float fClosest = 1e9f;
    };
    std::vector<STarget> targets;
    const auto reached = [&] {
        return std::count_if(targets.begin(), targets.end(), [](const STarget& t) { return t.fClosest < 300.0f; });
    };
    // At a spot the walker finds the camp's activity spot by the wood and idles there a while.
    const CGameComponent_DoActivity* pActivity = nullptr;
    for (int32_t c = 0; c < member.GetComponentCount() && !pActivity; ++c)
        pActivity = dynamic_cast<const CGameComponent_DoActivity*>(member.GetComponent(c));
    ASSERT_NE(pActivity, nullptr);
    bool bPlayed = false;
    SVec3 vActivitySpot;
    for (int i = 0; i < 60 * 120 && (reached() < 2 || !bPlayed); ++i)
    {
        game.Frame();
        if (!bPlayed && pActivity->GetBlock().nState == CGameComponent_DoActivity::e_ActivitySingle)
            vActivitySpot = SVec3(pActivity->GetSpot()[0], pActivity->GetSpot()[1], pActivity->GetSpot()[2]);
        bPlayed = bPlayed || pActivity->GetBlock().nState == CGameComponent_DoActivity::e_ActivitySingle;
        const SVec3 vTarget = wander.GetTarget();
        if (targets.empty() || std::hypot(targets.back().v.x - vTarget.x, targets.back().v.z - vTarget.z) > 1.0f)
            targets.push_back({vTarget});
        member.GetGameplayPosition(p);
        targets.back().fClosest = std::min(targets.back().fClosest, std::hypot(p[0] - vTarget.x, p[2] - vTarget.z));
        ASSERT_FALSE(member.IsDead());
    }
    EXPECT_GE(reached(), 2) << targets.size() << " targets";
    for (const STarget& t : targets)
    {
        bool bSpot = false;
        for (int32_t k = 0; k < wander.GetInterestPointCount(); ++k)
            for (const SVec3& v : wander.GetInterestPoint(k).positions)
                bSpot = bSpot || std::hypot(v.x - t.v.x, v.z - t.v.z) < 1.0f;
        EXPECT_TRUE(bSpot) << t.v.x << " " << t.v.z;
    }
    EXPECT_GE(CountOccurrences(ReadFileText("Log.txt"), sMember), 2u);
    EXPECT_TRUE(bPlayed) << "the activity's animation at the spot";
    EXPECT_NE(ReadFileText("Log.txt").find("Npc " + std::to_string(member.GetNetworkId()) + " goes to its activity spot"),
              std::string::npos);
    // The spot it busied itself at is one the camp's navigation file holds as reached on foot from the spawn.
    int32_t nSpotColumn = -1, nSpotRow = -1;
    ASSERT_TRUE(g_pGameLevel->GetSectorInGrid(vActivitySpot, &nSpotColumn, &nSpotRow));
    const float afSpot[3] = {vActivitySpot.x, vActivitySpot.y, vActivitySpot.z};
    EXPECT_EQ(ReachableItemIndexFindName(g_pGameLevel->GetBlockGrid()->GetNavMeshManager().GetReachableItems(),
                                         nSpotColumn, nSpotRow, "ACTIVITY_WANDER", afSpot),
              e_ReachableFound)
        << vActivitySpot.x << " " << vActivitySpot.y << " " << vActivitySpot.z;
    EXPECT_EQ(pGroup->Gameplay()->GetMember(0).nState, SNpcGroupMember::e_Alive);
}

// In play in the sample camp, the first player's HUD, the camp's objectives and the notification feed stay
// stacked; the pause goal of the player's pad opens the pause menu on top of them, which is open 0.5 s later and blocks the game.
TEST_F(SampleDataRun, ThePauseGoalOpensThePauseMenuOverTheHudAndTheFeed)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    for (int i = 0; i < 180; ++i)
        game.Frame();
    CEIHM_MenuList* pMenus = GetMenuList();
    ASSERT_NE(pMenus, nullptr);
    EXPECT_TRUE(pMenus->IsMenuInStack(19)) << "the first player's HUD";
    EXPECT_TRUE(pMenus->IsMenuInStack(45)) << "the notification feed";
    // The camp's first tutorials show at the start, one after the other; the player reads and closes each.
    for (int32_t nRead = 0; nRead < 8 && pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex; ++nRead)
    {
        CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
        for (int i = 0; i < 30; ++i)
            game.Frame();
    }
    EXPECT_FALSE(pMenus->IsAnyOpenMenuBlocking());

    constexpr int32_t kPauseGoal = 16;
    CPaddleManager::SPlayerGoal* pGoal = CPaddleManager::Get()->FindPlayerGoal(0, kPauseGoal);
    ASSERT_NE(pGoal, nullptr);
    pGoal->m_eForcedState = e_ButtonJustPressed;
    game.Frame();
    pGoal->m_eForcedState = e_ButtonNoForcedState;
    for (int i = 0; i < 30; ++i) // 0.5 s
        game.Frame();
    ASSERT_EQ(pMenus->GetTopMenu(), CMenuUpgrade::kMenuIndex);
    std::vector<int32_t> below;
    for (int32_t i = 0; i + 1 < pMenus->GetStackDepth(); ++i)
        below.push_back(pMenus->GetStackEntry(i));
    std::sort(below.begin(), below.end());
    EXPECT_EQ(below, (std::vector<int32_t>{19, 27, 28, 45}))
        << "the pause menu tops the HUD, the quest tracker, the camp's objectives and the feed";
    EXPECT_EQ(pMenus->GetMenu(CMenuUpgrade::kMenuIndex)->GetState(), e_MenuState_Open);
    EXPECT_TRUE(pMenus->IsAnyOpenMenuBlocking());
    const bool bCamp = game.IsLevelKind1();
    for (int32_t n = 0; n < CMenuUpgrade::e_Button_Count; ++n)
    {
        const bool bShown = n >= CMenuUpgrade::e_Button_ComboList &&
                            (n != CMenuUpgrade::e_Button_ReturnToCamp || !bCamp);
        EXPECT_EQ(CMenuUpgrade::IsButtonShown(n), bShown) << n;
    }
    const std::string log = ReadFileText("Log.txt");
    EXPECT_NE(log.find(" open CMenuUpgrade"), std::string::npos);
    EXPECT_EQ(log.find(" open CMenuUpgrade"), log.rfind(" open CMenuUpgrade")) << "opened once";
}

// The camp's raid lays three wood on a floor surface as a world item: in the entity grid, its cube drawn
// where it lies; the pick-up the player sends puts the three in his inventory and takes the item away.
TEST_F(SampleDataRun, ThePlayerPicksUpTheCampsWood)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    ASSERT_NE(camp.FramesUntilSpawnedPlayer(), nullptr);
    PutNpcsOnThePlayersTeam();
    for (int i = 0; i < 3; ++i)
        game.Frame();
    const int32_t nWood = int32_t(HashStringId(SampleData::kCampWoodId));
    CGameEntity* pWood = nullptr;
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity* p = CGameEntity::GetRegistered(i); p && p->IsActive() && p->GetEntityType() == kEntityTypeWorldItem)
            if (const CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(p); pItem && pItem->Draw()->GetState().nItemId == nWood)
            {
                ASSERT_EQ(pWood, nullptr) << "one stack of wood";
                pWood = p;
            }
    ASSERT_NE(pWood, nullptr) << "the raid's wood";
    const auto& state = CGameComponent_WorldItem::Of(pWood)->Draw()->GetState();
    EXPECT_EQ(state.nCount, 3);
    EXPECT_GE(CGameComponent_WorldItem::Of(pWood)->Draw()->GetGridKey(), 0) << "in the entity grid, where players find it";

    CGameSession* pSession = CGameSession::Get();
    ASSERT_NE(pSession, nullptr);
    CPersonnage* pPlayer = pSession->GetPlayer(0);
    ASSERT_NE(pPlayer, nullptr);
    const float aBeside[3] = {state.afPosition[0] + 30.0f, state.afPosition[1], state.afPosition[2]};
    pPlayer->SetPosition(aBeside, true);
    for (int i = 0; i < 30; ++i)
        game.Frame();
    // Its model, the cube, is drawn every frame where it lies.
    const CGameDataXML* pData = CGameDataXML::Get();
    ASSERT_NE(pData, nullptr);
    const int32_t nDefinition = pData->FindObjectIndexById(uint32_t(nWood));
    const SObjectRecord* pRecord = pData->GetObjectRecord(nDefinition);
    ASSERT_NE(pRecord, nullptr);
    ASSERT_FALSE(pRecord->meshes.empty());
    CMorvaInstance* pModel = pRecord->meshes.front().pInstance;
    ASSERT_NE(pModel, nullptr) << "the wood's cube loaded";
    EXPECT_NEAR(pModel->m_vPosition.x, state.afPosition[0], 0.5f);
    EXPECT_NEAR(pModel->m_vPosition.z, state.afPosition[2], 0.5f);
    const int32_t nDrawn = pModel->m_nDrawFrame;
    game.Frame();
    EXPECT_GT(pModel->m_nDrawFrame, nDrawn) << "submitted in the frame";

    const auto Held = [&] { return HeldCount(*pPlayer, nDefinition); };
    ASSERT_EQ(Held(), 0u);
    // The player's pick-up request, as his use of a ground item sends it.
    int32_t nPicker = pPlayer->GetNetworkId();
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nPicker, sizeof(nPicker), &node);
    ASSERT_TRUE(CGameEntity::SendNetworkEvent(pWood->GetNetworkId(), CGameComponent_WorldItem::kEventPickUp, &list, true, false));
    for (int i = 0; i < 5; ++i)
        game.Frame();
    EXPECT_EQ(Held(), 3u);
    EXPECT_FALSE(pWood->IsActive()) << "the item is gone from the floor";
}

// The camp's raid stands the designer's workshop on its spot: a special building of the workshop's
// definition, at the spot, held by the entity grid where the NPCs' perception looks for buildings.
TEST_F(SampleDataRun, TheDesignersWorkshopStandsInTheCamp)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    for (int i = 0; i < 3; ++i)
        camp.pGame->Frame();
    const CEntityGrid* pGrid = CEntityGrid::Get();
    ASSERT_NE(pGrid, nullptr);
    CGameEntity* apBuildings[CGameEntity_SpecialBuilding::kMaxRegistered];
    const int32_t nBuildings = pGrid->FindAllOfType(kEntityTypeSpecialBuilding, apBuildings,
                                                    CGameEntity_SpecialBuilding::kMaxRegistered);
    ASSERT_EQ(nBuildings, 1) << "the workshop, in the entity grid";
    const CGameComponent_Building* pBuilding = nullptr;
    for (int32_t i = 0; i < apBuildings[0]->GetComponentCount() && !pBuilding; ++i)
        pBuilding = dynamic_cast<const CGameComponent_Building*>(apBuildings[0]->GetComponent(i));
    ASSERT_NE(pBuilding, nullptr);
    SEntityPosition position;
    apBuildings[0]->GetPosition(&position);
    // Every flat block (2000 units, centred on odd thousands) has the spot; one of them is chosen.
    EXPECT_NEAR(std::remainder(position.x - SampleData::kCampWorkshopPosition[0] - 1000.0f, 2000.0f), 0.0f, 1.0f);
    EXPECT_NEAR(std::remainder(position.z - SampleData::kCampWorkshopPosition[2] - 1000.0f, 2000.0f), 0.0f, 1.0f);
    EXPECT_EQ(pBuilding->Draw()->GetState().nBuildingId, int32_t(HashStringId("ID_WORKSHOP")));
    CGameEntity* apNear[8];
    EXPECT_EQ(pGrid->FindNearOfType(SVec3(position.x, position.y, position.z), false, kEntityTypeSpecialBuilding, apNear, 8), 1)
        << "in the cell of its spot";
}

// A player's use of the workshop opens its information screen (10) under the category bar at (700, 60),
// with the costs of its next level counted from the player's bag and the camp's chests, and a crafting tab
// for the workshop's recipes.
TEST_F(SampleDataRun, UsingTheWorkshopOpensItsInformationWithItsCosts)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    for (int i = 0; i < 3; ++i)
        camp.pGame->Frame();
    const CEntityGrid* pGrid = CEntityGrid::Get();
    ASSERT_NE(pGrid, nullptr);
    CGameEntity* apBuildings[CGameEntity_SpecialBuilding::kMaxRegistered];
    ASSERT_EQ(pGrid->FindAllOfType(kEntityTypeSpecialBuilding, apBuildings, CGameEntity_SpecialBuilding::kMaxRegistered), 1);
    // What the player's use sends the building it faces.
    apBuildings[0]->SendDrawMessage(CGameComponent_Building::CDrawClass::kMessageUse, nullptr, 0);
    for (int i = 0; i < 30; ++i)
        camp.pGame->Frame();
    const CEIHM_MenuList* pMenus = GetMenuList();
    ASSERT_NE(pMenus, nullptr);
    EXPECT_TRUE(pMenus->IsMenuInStack(CMenuCategory::kMenuIndex));
    EXPECT_TRUE(pMenus->IsMenuInStack(CMenuBuildingInfo::kMenuIndex));
    // The building's bar: at (700, 60), its information first; the workshop is no chest, so no stock tab.
    const auto* pBar = dynamic_cast<const CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex));
    ASSERT_NE(pBar, nullptr);
    EXPECT_EQ(pBar->GetX(), 700.0f);
    EXPECT_EQ(pBar->GetY(), 60.0f);
    EXPECT_EQ(pBar->GetEntryScreen(0, 0), CMenuBuildingInfo::kMenuIndex);
    EXPECT_EQ(pBar->GetCurrentSlot(), 0);
    // It stands and knows its recipes: the crafting tab with the filter row, the crafts its own.
    ASSERT_EQ(pBar->GetEntryCount(), 2);
    EXPECT_EQ(pBar->GetEntryScreen(1, 0), CMenuCraft::kMenuIndex);
    EXPECT_EQ(pBar->GetEntryScreen(1, 1), 16);
    const auto* pCraft = dynamic_cast<const CMenuCraft*>(pMenus->GetMenu(CMenuCraft::kMenuIndex));
    ASSERT_NE(pCraft, nullptr);
    EXPECT_EQ(pCraft->GetOwner(), apBuildings[0]);
    const CMenuBuildingInfo* pInfo = CMenuBuildingInfo::Get();
    ASSERT_NE(pInfo, nullptr);
    EXPECT_TRUE(pInfo->HasBuilding());
    // Level 1 to 2 costs two pieces of wood and a plank.
    EXPECT_TRUE(pInfo->GetUpgradeSlot(0).bShown);
    EXPECT_EQ(pInfo->GetUpgradeSlot(0).nQuantity, 2);
    EXPECT_EQ(pInfo->GetUpgradeSlot(1).nQuantity, 1);
}

TEST_F(SampleDataRun, TheWorkshopIsDrawnWithItsLevelsMeshAndBreaksToItsBrokenMesh)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    for (int i = 0; i < 3; ++i)
        camp.pGame->Frame();
    const CEntityGrid* pGrid = CEntityGrid::Get();
    ASSERT_NE(pGrid, nullptr);
    CGameEntity* apBuildings[CGameEntity_SpecialBuilding::kMaxRegistered];
    ASSERT_EQ(pGrid->FindAllOfType(kEntityTypeSpecialBuilding, apBuildings, CGameEntity_SpecialBuilding::kMaxRegistered), 1);
    CGameEntity* pWorkshop = apBuildings[0];
    const CGameComponent_Building* pBuilding = nullptr;
    for (int32_t i = 0; i < pWorkshop->GetComponentCount() && !pBuilding; ++i)
        pBuilding = dynamic_cast<const CGameComponent_Building*>(pWorkshop->GetComponent(i));
    ASSERT_NE(pBuilding, nullptr);
    const CBuildingPresentation& presentation = pBuilding->Draw()->GetPresentation();
    // Its level's slot (the first display mesh) shows the crate where the workshop stands, drawn every frame.
    EXPECT_EQ(presentation.GetCurrentSlot(), 1);
    CMorvaInstance* pShown = presentation.GetShownInstance();
    ASSERT_NE(pShown, nullptr);
    const int32_t nCrate = pShown->m_nMesh;
    EXPECT_GE(nCrate, 0) << "the crate loaded through the level's instance table";
    EXPECT_EQ(pShown->m_nFlags & CMorvaInstance::kDisabledFlag, 0u);
    SEntityPosition position;
    pWorkshop->GetPosition(&position);
    EXPECT_NEAR(pShown->m_vPosition.x, position.x, 0.5f);
    EXPECT_NEAR(pShown->m_vPosition.z, position.z, 0.5f);
    EXPECT_GE(pShown->m_nSector, 0) << "in the world cell under it";
    int32_t nDrawn = pShown->m_nDrawFrame;
    camp.pGame->Frame();
    EXPECT_GT(pShown->m_nDrawFrame, nDrawn) << "submitted in the frame";
    // Message 135 answers the slot's instance.
    struct
    {
        CMorvaInstance* pInstance;
        int32_t nSlot;
    } query = {nullptr, 1};
    pWorkshop->SendDrawMessage(CGameComponent_Building::CDrawClass::kMessageSlotInstance, &query, int32_t(sizeof(query)));
    EXPECT_EQ(query.pInstance, pShown);

    // At zero life the barrier stands in its place; repaired, the crate again.
    const auto SetLife = [&](float fLife) {
        uint8_t aLife[5] = {};
        std::memcpy(aLife, &fLife, 4);
        pWorkshop->SendGameplayMessage(e_MsgLifeSet, aLife, 5);
        pWorkshop->SetStateChanged(); // the new life reaches the presentation with the next state sent
        for (int i = 0; i < 60; ++i)
            camp.pGame->Frame();
    };
    SetLife(0.0f);
    CMorvaInstance* pBroken = presentation.GetShownInstance();
    ASSERT_NE(pBroken, nullptr);
    EXPECT_NE(pBroken, pShown);
    EXPECT_GE(pBroken->m_nMesh, 0) << "the barrier loaded";
    EXPECT_NE(pBroken->m_nMesh, nCrate);
    EXPECT_NE(pShown->m_nFlags & CMorvaInstance::kDisabledFlag, 0u) << "the intact crate hidden";
    EXPECT_LT(pShown->m_nSector, 0) << "and out of the world cell";
    nDrawn = pBroken->m_nDrawFrame;
    camp.pGame->Frame();
    EXPECT_GT(pBroken->m_nDrawFrame, nDrawn);
    SetLife(300.0f);
    EXPECT_EQ(presentation.GetShownInstance(), pShown);
    EXPECT_NE(pBroken->m_nFlags & CMorvaInstance::kDisabledFlag, 0u);
}

namespace
{
// The active NPCs of an NPC kind (its description's entity type), in registry order.
std::vector<CGameEntity_Character*> ActiveNpcsOfKind(const char* pKind)
{
    std::vector<CGameEntity_Character*> npcs;
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const int32_t nIndex = pTable ? pTable->FindNpcDescriptionIndex(NpcNameId(pKind)) : -1;
    for (int32_t i = 0; nIndex >= 0 && i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() == kEntityTypeNpcFirst + nIndex)
            npcs.push_back(p);
    return npcs;
}

// The camp's workshop: the one special building of the entity grid.
CGameEntity* CampWorkshop()
{
    const CEntityGrid* pGrid = CEntityGrid::Get();
    CGameEntity* apBuildings[CGameEntity_SpecialBuilding::kMaxRegistered];
    const int32_t n = pGrid ? pGrid->FindAllOfType(kEntityTypeSpecialBuilding, apBuildings,
                                                   CGameEntity_SpecialBuilding::kMaxRegistered)
                            : 0;
    return n == 1 ? apBuildings[0] : nullptr;
}

float BuildingLife(CGameEntity* pBuilding)
{
    uint8_t aLife[8] = {};
    const float fAsk = 1.0f;
    std::memcpy(aLife, &fAsk, 4);
    pBuilding->SendDrawMessage(e_MsgBuildingLife, aLife, 8);
    float fLife = 0.0f;
    std::memcpy(&fLife, aLife, 4);
    return fLife;
}
} // namespace

// The camp's raid places its talker, a talking NPC kind that stays: the player beside him finds him to talk
// to; the talk starts as the player's use starts it, hands the menus to the player's controller, and the
// talker's greeting goes to the dialogue screen (24); once it has closed the quest selection (23) opens on
// the camp's quest he gives; backing out of it ends the talk, giving the player his control back.
// With F6's switch the NPCs in view, the talker among them, show their information lines (NpcOverlay.png).
TEST_F(SampleDataRun, ThePlayerTalksToTheCampsTalkerWhoGreetsHim)
{
    // The debug bank (its font draws the NPC overlay at the end) in the layer folder the game loads it from.
    fs::copy("../Data/Layer1/DebugRes.rck", "../Data/ObjetCommun/WldExportation/Layer1/DebugRes.rck");
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilSpawnedPlayer();
    ASSERT_NE(pPlayer, nullptr);
    PutNpcsOnThePlayersTeam();
    const std::vector<CGameEntity_Character*> talkers = ActiveNpcsOfKind(SampleData::kCampTalkerNpc);
    ASSERT_EQ(talkers.size(), 1u) << "the raid's talker";
    CGameEntity_Character* pTalker = talkers[0];
    EXPECT_TRUE(pTalker->IsTalkable()) << "set by his talk component's reset";
    for (CGameEntity_Character* pWalker : ActiveWalkers(false))
        EXPECT_FALSE(pWalker->IsTalkable()) << "the walkers do not talk";
    const int32_t nTalk = pTalker->FindComponentIndex(22);
    ASSERT_GE(nTalk, 0);
    auto* pTalk = dynamic_cast<CGameComponent_Talk*>(pTalker->GetComponent(nTalk));
    ASSERT_NE(pTalk, nullptr);

    // The player steps beside him and finds him to talk to.
    const float aBeside[3] = {pTalker->m_vPosition.x + 80.0f, pTalker->m_vPosition.y, pTalker->m_vPosition.z};
    pPlayer->SetPosition(aBeside, true);
    for (int i = 0; i < 10; ++i)
        game.Frame();
    ASSERT_EQ(pPlayer->FindTalkPartner(), pTalker);

    // Another pad drives the menus until the player starts the talk.
    const int32_t nPreviousController = CGameMenu::GetActiveController();
    CGameMenu::SetActiveController(3);
    pPlayer->StartTalk(pTalker->GetNetworkId());
    EXPECT_EQ(CGameMenu::GetActiveController(), pPlayer->GetPadIndex()) << "the menus follow the talking player";
    for (int i = 0; i < 10; ++i)
        game.Frame();
    CGameMenu::SetActiveController(nPreviousController);
    // The greeting goes to the dialogue screen; the run's banks hold no text at that id, so the dialogue has
    // no line and closes at once (with a text it waits for the player's next or skip).
    const std::string log = ReadFileText("Log.txt");
    char szAsked[96];
    std::snprintf(szAsked, sizeof(szAsked), "Quest dialogue: text 0x%x,",
                  unsigned(CTextTable::GetTextId(SampleData::kCampTalkerGreeting)));
    EXPECT_NE(log.find(szAsked), std::string::npos) << "the greeting on the dialogue screen";
    EXPECT_NE(log.find("open CMenuQuestSpeech"), std::string::npos);
    for (int i = 0; i < 60 && GetMenuList()->IsMenuInStack(CMenuQuestSpeech::kMenuIndex); ++i)
        game.Frame();
    EXPECT_FALSE(GetMenuList()->IsMenuInStack(CMenuQuestSpeech::kMenuIndex));
    // Then the quest selection (23) with the talker's one quest; back leaves it and ends the talk.
    for (int i = 0; i < 60 && !GetMenuList()->IsMenuInStack(CMenuQuestSelection::kMenuIndex); ++i)
        game.Frame();
    ASSERT_TRUE(GetMenuList()->IsMenuInStack(CMenuQuestSelection::kMenuIndex));
    EXPECT_EQ(pTalk->GetState(), CGameComponent_Talk::e_TalkSelection);
    EXPECT_NE(ReadFileText("Log.txt").find("Quest selection: NPC "), std::string::npos);
    EXPECT_NE(ReadFileText("Log.txt").find(" gives 1 quests"), std::string::npos);
    CMenuQuestSelection::Get()->SelectMenu(kMenuCodeBack);
    for (int i = 0; i < 60 && pTalk->GetState() != CGameComponent_Talk::e_TalkIdle; ++i)
        game.Frame();
    EXPECT_FALSE(GetMenuList()->IsMenuInStack(CMenuQuestSelection::kMenuIndex));
    EXPECT_EQ(pTalk->GetState(), CGameComponent_Talk::e_TalkIdle) << "the talk is over";
    EXPECT_EQ(pTalk->GetTalkingPlayer(), -1);

    // The NPC information overlay (F6's switch): the NPCs in view get their lines in the debug font, the
    // talker beside the player among them; off again, they go.
    game.Frame();
    const int32_t nWithout = GetDebugTextLineCount();
    CGameComponent_Aggro_SimpleCone::SetInfoEnabled(true);
    game.Frame();
    const int32_t nWith = GetDebugTextLineCount();
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("NpcOverlay.png"));
    CGameComponent_Aggro_SimpleCone::SetInfoEnabled(false);
    game.Frame();
    EXPECT_GE(nWith - nWithout, 5) << "at least the talker's five lines (" << nWithout << " lines without, " << nWith
                                   << " with)";
    EXPECT_EQ(GetDebugTextLineCount(), nWithout) << "switched off";
}

// The camp's quest done: its results (26) over the camp show the experience its talk earned; once the
// session change is accepted (the connection screen runs the grant) the local player gets the experience,
// the two medkits of its reward (whose pick-up asks its tutorials) and then the finished-quest tutorial
// (21), queued after the pick-up's. A failed quest grants nothing. The results are saved as a PNG.
TEST_F(SampleDataRun, TheQuestResultsGrantTheExperienceTheRewardAndTheQuestInOrder)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    for (int i = 0; i < 60; ++i)
        game.Frame();
    const CGameDataXML* pData = CGameDataXML::Get();
    ASSERT_NE(pData, nullptr);
    const uint32_t nQuestId = HashStringId("QUEST_ID_CAMP");
    const int32_t nQuest = pData->FindObjectIndexById(nQuestId);
    ASSERT_GE(nQuest, 0);
    const int32_t nMedkit = pData->FindObjectIndexByName(SampleData::kCampQuestReward);
    ASSERT_GE(nMedkit, 0);
    CPersoComponent_Tutorials::CGameplayClass* pTutorials = nullptr;
    for (int32_t i = 0; i < pPlayer->GetComponentCount() && !pTutorials; ++i)
        if (auto* p = dynamic_cast<CPersoComponent_Tutorials*>(pPlayer->GetComponent(i)))
            pTutorials = p->GetTutorials();
    ASSERT_NE(pTutorials, nullptr);
    const auto Held = [&] { return HeldCount(*pPlayer, nMedkit); };
    const auto Queue = [&] {
        std::vector<int32_t> queue;
        for (int32_t i = 0; i < pTutorials->GetQueueCount(); ++i)
            queue.push_back(pTutorials->GetQueued(i));
        return queue;
    };
    CMenuQuestResults* pResults = CMenuQuestResults::Get();
    ASSERT_NE(pResults, nullptr);

    struct SCase
    {
        const char* pName;
        int32_t nQuestState;
        bool bGranted;
    };
    for (const SCase& c : {SCase{"failed", 1, false}, SCase{"succeeded", CMenuQuestResults::kStateSucceeded, true}})
    {
        SCOPED_TRACE(c.pName);
        SQuestTrackerState state{};
        state.nQuestId = int32_t(nQuestId);
        state.nQuestState = c.nQuestState;
        state.aObjectives[0].nState = 2; // the talk done
        CQuestScreens::Get().OpenQuestSummary(e_QuestScreenSummary, pPlayer->GetNetworkId(), state, nQuest);
        for (int i = 0; i < 120 && !IsMenuOpenOnTop(*GetMenuList(), CMenuQuestResults::kMenuIndex); ++i)
            game.Frame();
        ASSERT_TRUE(IsMenuOpenOnTop(*GetMenuList(), CMenuQuestResults::kMenuIndex));
        const int32_t nExperience = pResults->GetFinalExperience();
        if (c.bGranted)
        {
            EXPECT_GT(nExperience, 0) << "the talk's experience";
            for (int i = 0; i < 20; ++i)
                game.Frame();
            EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("QuestResults.png"));
        }
        else
            EXPECT_EQ(nExperience, 0);
        const int32_t nPoints = pPlayer->GetPoints();
        const uint32_t nHeld = Held();
        const int32_t nQueued = pTutorials->GetQueueCount();
        // The session change accepted: the connection screen's grant.
        CMenuQuestResults::GrantRewards();
        for (int i = 0; i < 10; ++i)
            game.Frame();
        if (c.bGranted)
        {
            EXPECT_EQ(pPlayer->GetPoints(), nPoints + nExperience);
            EXPECT_EQ(Held(), nHeld + 2u) << "the reward's two medkits";
            const std::vector<int32_t> queue = Queue();
            ASSERT_FALSE(queue.empty());
            EXPECT_EQ(queue.back(), QuestMenus::kTutorialQuestDone) << "the finished quest's tutorial comes last";
            EXPECT_GT(int32_t(queue.size()), nQueued);
        }
        else
        {
            EXPECT_EQ(pPlayer->GetPoints(), nPoints) << "nothing granted";
            EXPECT_EQ(Held(), nHeld);
            EXPECT_EQ(pTutorials->GetQueueCount(), nQueued);
        }
        pResults->SelectMenu(CMenuQuestResults::kCodeClose);
        for (int i = 0; i < 60 && GetMenuList()->IsMenuInStack(CMenuQuestResults::kMenuIndex); ++i)
            game.Frame();
        EXPECT_FALSE(GetMenuList()->IsMenuInStack(CMenuQuestResults::kMenuIndex));
    }
}

// A wave request (329) to the wave spawner aimed at the camp's workshop: the wave's walkers come from the
// pool as wave NPCs (group -2) around it, their aggro on the workshop, and walk at it; hits then take the
// workshop's life down.
TEST_F(SampleDataRun, AWaveSendsItsWalkersAtTheWorkshopWhoseLifeFallsUnderHits)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CGameEntity* pWorkshop = CampWorkshop();
    ASSERT_NE(pWorkshop, nullptr);
    const CGameEntity_WaveSpawner* pSpawner = CGameEntity_WaveSpawner::Get();
    ASSERT_NE(pSpawner, nullptr) << "the level's wave spawner";
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    ASSERT_NE(pTable, nullptr);
    NetEvent329Info request;
    request.m_nWave = pTable->FindWaveIndexByName("WAVE_WALKERS");
    ASSERT_GE(request.m_nWave, 0);
    request.m_nValue = pWorkshop->GetNetworkId();
    request.m_bFlag = 1;
    // The wave's walker spawns where the same draws of the random stream put it, whatever drew before.
    RandomSeed(20261216);
    ASSERT_TRUE(CGameEntity::SendNetworkEvent(pSpawner->GetNetworkId(), NetEvent329Info::kId, &request.m_PackList, true, false));

    SEntityPosition workshop;
    pWorkshop->GetPosition(&workshop);
    const auto waveWalkers = [] {
        std::vector<CGameEntity_Character*> wave;
        for (CGameEntity_Character* p : ActiveNpcsOfKind("NPC_WALKER"))
            if (GroupOf(*p) == CGameComponent_WaveSpawner::kWaveGroupId)
                wave.push_back(p);
        return wave;
    };
    const auto distance = [&](CGameEntity_Character* p) {
        float a[3];
        p->GetGameplayPosition(a);
        return std::hypot(a[0] - workshop.x, a[2] - workshop.z);
    };
    std::vector<CGameEntity_Character*> wave;
    for (int i = 0; i < 60 && wave.empty(); ++i)
    {
        game.Frame();
        wave = waveWalkers();
    }
    ASSERT_FALSE(wave.empty()) << "the wave's first walker";
    CGameEntity_Character* pWalker = wave[0];
    EXPECT_EQ(pWalker->GetTargetId(), pWorkshop->GetNetworkId()) << "its aggro on the workshop";
    const float fStart = distance(pWalker);
    for (int i = 0; i < 60 * 3; ++i)
        game.Frame();
    EXPECT_LT(distance(pWalker), fStart - 50.0f) << "it walks at the workshop";

    // Hits take the workshop's life down.
    const float fLife = BuildingLife(pWorkshop);
    ASSERT_GT(fLife, 0.0f);
    for (int k = 0; k < 2; ++k)
    {
        HitInfo hit;
        hit.m_nHitKind = e_HitKind_Melee;
        hit.m_nAttackerId = pWalker->GetNetworkId();
        hit.m_fDamage = 40.0f;
        hit.m_nHitId = NextHitId();
        QueueOrSendHit(pWorkshop, hit);
        for (int i = 0; i < 5; ++i)
            game.Frame();
    }
    EXPECT_LT(BuildingLife(pWorkshop), fLife) << "the workshop's life falls";
}

namespace
{
// Asks the level's wave spawner for that wave against the entity, as the alarm and the gunner's call do.
void RequestWave(const char* pWave, int32_t nTargetId)
{
    const CGameEntity_WaveSpawner* pSpawner = CGameEntity_WaveSpawner::Get();
    ASSERT_NE(pSpawner, nullptr) << "the level's wave spawner";
    NetEvent329Info request;
    request.m_nWave = CNpcDescriptionTable::Get()->FindWaveIndexByName(pWave);
    ASSERT_GE(request.m_nWave, 0) << pWave;
    request.m_nValue = nTargetId;
    request.m_bFlag = 1;
    ASSERT_TRUE(CGameEntity::SendNetworkEvent(pSpawner->GetNetworkId(), NetEvent329Info::kId, &request.m_PackList, true, false));
}

// The shield-hit effects alive in the effect pool.
int32_t ShieldHitEffects()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    int32_t n = 0;
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        n += pPool->GetParticle(i)->m_pfnUpdate == &UpdateShieldHit ? 1 : 0;
    return n;
}

// The first gunner the alarm's wave brings against the player, within a second of the request.
CGameEntity_Character* CallTheGunner(CMainGame& game, CPersonnage& player)
{
    RequestWave("WAVE_WALKERS", player.GetNetworkId());
    std::vector<CGameEntity_Character*> gunners;
    for (int i = 0; i < 60 && gunners.empty(); ++i)
    {
        game.Frame();
        gunners = ActiveNpcsOfKind(SampleData::kGunnerNpc);
    }
    return gunners.empty() ? nullptr : gunners[0];
}
} // namespace

// The alarm's wave brings the gunner against the player. Its call (its third attack, here entered at once
// rather than drawn by its chooser) asks the level's wave spawner, at the call moment, for the called wave
// against its target: walkers that were not in play come at the player, and its one call of this life is
// spent.
TEST_F(SampleDataRun, TheGunnersCallBringsTheCalledWaveAgainstThePlayer)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CGameEntity_Character* pGunner = CallTheGunner(game, *pPlayer);
    ASSERT_NE(pGunner, nullptr) << "the wave's gunner";
    int32_t nCall = -1;
    const CGameComponent_Attack_Call_Teammates* pCall = nullptr;
    for (int32_t i = 0; i < pGunner->GetComponentCount() && !pCall; ++i)
        if ((pCall = dynamic_cast<const CGameComponent_Attack_Call_Teammates*>(pGunner->GetComponent(i))) != nullptr)
            nCall = i;
    ASSERT_NE(pCall, nullptr);
    for (int i = 0; i < 300 && pGunner->GetTargetId() != pPlayer->GetNetworkId(); ++i)
        game.Frame();
    ASSERT_EQ(pGunner->GetTargetId(), pPlayer->GetNetworkId()) << "the wave aims the gunner at the player";
    std::vector<int32_t> before;
    for (const CGameEntity_Character* p : ActiveNpcsOfKind("NPC_WALKER"))
        before.push_back(p->GetNetworkId());
    const size_t nLogBefore = ReadFileText("Log.txt").size();
    const int32_t nCallsBefore = pCall->GetBlock().nCallsLeft;
    ASSERT_GE(nCallsBefore, 1) << "its call not spent yet";
    pGunner->GetBrain()->SwitchBehaviour(nCall, true);
    std::vector<CGameEntity_Character*> called;
    for (int i = 0; i < 120 && called.empty(); ++i)
    {
        game.Frame();
        for (CGameEntity_Character* p : ActiveNpcsOfKind("NPC_WALKER"))
            if (std::find(before.begin(), before.end(), p->GetNetworkId()) == before.end())
                called.push_back(p);
    }
    const std::string log = ReadFileText("Log.txt").substr(nLogBefore);
    EXPECT_EQ(pCall->GetBlock().nCallsLeft, nCallsBefore - 1) << "one call a life";
    EXPECT_NE(log.find("Wave Spawner: wave " + std::string(SampleData::kCampRoamingWave) + " adds 1 groups aimed at entity " +
                       std::to_string(pPlayer->GetNetworkId())),
              std::string::npos)
        << log;
    ASSERT_FALSE(called.empty()) << "walkers brought by the call\n" << log;
    for (int i = 0; i < 120 && called[0]->GetTargetId() != pPlayer->GetNetworkId(); ++i)
        game.Frame();
    EXPECT_EQ(called[0]->GetTargetId(), pPlayer->GetNetworkId()) << "the called walker comes at the player";
    EXPECT_EQ(log.find("wave name invalid"), std::string::npos);
}

// The alarm's wave brings the gunner with the walkers. The player's rifle bullets meet its shield: the hits
// (kind 45) take nothing off its life, and the shield shows each impact with its effect.
TEST_F(SampleDataRun, TheGunnersShieldStopsThePlayersBullets)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CGameEntity_Character* pGunner = CallTheGunner(game, *pPlayer);
    ASSERT_NE(pGunner, nullptr) << "the wave's gunner";
    const CGameComponent_RangeShield* pShield = nullptr;
    for (int32_t i = 0; i < pGunner->GetComponentCount() && !pShield; ++i)
        pShield = dynamic_cast<const CGameComponent_RangeShield*>(pGunner->GetComponent(i));
    ASSERT_NE(pShield, nullptr);
    EXPECT_FLOAT_EQ(pShield->GetRadius(), SampleData::kGunnerShieldRadius);
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nRifle = pData->FindObjectIndexByName("ID_RIFLE");
    const int32_t nBullets = pData->FindObjectIndexByName("ID_BULLETS");
    ASSERT_GE(nBullets, 0);
    // Bullets meet the NPCs seen in the last drawn frame: the gunner is brought beside the camp's first
    // walker, in the camera's view; its life is scaled for the players once it is in play.
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_FALSE(walkers.empty());
    float aBeside[3];
    walkers[0]->GetGameplayPosition(aBeside);
    aBeside[0] += 150.0f;
    pGunner->SetPosition(aBeside, true);
    for (int i = 0; i < 60 || (i < 600 && !pGunner->IsHittable()); ++i)
        game.Frame();
    ASSERT_TRUE(pGunner->IsHittable() && !pGunner->IsOutOfPlay()) << "the gunner in view";
    const float fFullLife = pGunner->GetLife();
    ASSERT_GT(fFullLife, 0.0f);
    int32_t nImpactsSeen = 0;
    for (int32_t nShot = 0; nShot < 5; ++nShot)
    {
        // A shot of the player's from 250 units above the gunner's chest, straight down (no one else in its
        // way), while the gunner is in view.
        for (int i = 0; i < 600 && !pGunner->IsHittable(); ++i)
            game.Frame();
        float aAt[3];
        pGunner->GetGameplayPosition(aAt);
        aAt[1] += 90.0f;
        const float aFrom[3] = {aAt[0], aAt[1] + 250.0f, aAt[2]};
        SBulletShot shot;
        shot.Init();
        for (int k = 0; k < 3; ++k)
        {
            shot.afSimStart[k] = shot.afVisualStart[k] = aFrom[k];
            shot.afSimVelocity[k] = shot.afVisualVelocity[k] = k == 1 ? -20000.0f : 0.0f;
        }
        shot.nShooterId = pPlayer->GetNetworkId();
        shot.fFixed = 2.0f;
        shot.nWeaponItem = nRifle;
        shot.nProjectileItem = nBullets;
        ASSERT_TRUE(CBulletNetworkManager::QueueShot(shot));
        bool bImpact = false;
        for (int i = 0; i < 20 && !bImpact; ++i)
        {
            game.Frame();
            bImpact = ShieldHitEffects() > 0;
        }
        nImpactsSeen += bImpact ? 1 : 0;
        for (int i = 0; i < 20; ++i)
            game.Frame();
    }
    const std::string log = ReadFileText("Log.txt");
    const std::string sHits = "Bullets: a shot of " + std::to_string(pPlayer->GetNetworkId()) + " hits " +
                              std::to_string(pGunner->GetNetworkId()) + " for ";
    std::string sBulletLines;
    for (size_t at = log.find("Bullets: "); at != std::string::npos && sBulletLines.size() < 4000;
         at = log.find("Bullets: ", at + 1))
        sBulletLines += log.substr(at, log.find('\n', at) - at + 1);
    EXPECT_EQ(CountOccurrences(log, sHits), 5u) << "every bullet meets the shield\n" << sBulletLines;
    EXPECT_EQ(nImpactsSeen, 5) << "each impact shows";
    EXPECT_GE(CountOccurrences(log, "Shield impact at "), 5u);
    EXPECT_FLOAT_EQ(pGunner->GetLife(), fFullLife) << "the shield takes the bullets' damage";
    EXPECT_FALSE(pGunner->IsDead());
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("GunnerShield.png"));
}

// The gunner takes the player as its target, walks to its firing position, aims and fires bursts of rifle
// bullets from its right hand (the bone its description names, found in its body once loaded, posed in
// the frame of the shot): the bullets hit the player, whose life drops.
TEST_F(SampleDataRun, TheGunnersBurstsHitThePlayer)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CGameEntity_Character* pGunner = CallTheGunner(game, *pPlayer);
    ASSERT_NE(pGunner, nullptr) << "the wave's gunner";
    const std::string sHits = "Bullets: a shot of " + std::to_string(pGunner->GetNetworkId()) + " hits " +
                              std::to_string(pPlayer->GetNetworkId()) + " for ";
    // The player's life before and after each 0.25 s in which a gunner's bullet reached him (the log read
    // on from where it was last read).
    std::string log;
    std::streamoff nRead = 0;
    const auto readOn = [&] {
        std::ifstream file("Log.txt", std::ios::binary);
        file.seekg(nRead);
        std::string more((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        nRead += std::streamoff(more.size());
        for (size_t at = 0, end; (end = more.find('\n', at)) != std::string::npos; at = end + 1)
            if (more.compare(at, 4, "Npc ") == 0 || more.compare(at, 9, "Bullets: ") == 0)
                log += more.substr(at, end - at + 1);
    };
    // The walkers are struck down as they come: the gunner alone fights the player.
    const auto strikeDownWalkers = [&] {
        for (CGameEntity_Character* p : ActiveNpcsOfKind("NPC_WALKER"))
            if (!p->IsDead())
            {
                HitInfo hit;
                hit.m_nHitKind = e_HitKind_Melee;
                hit.m_nAttackerId = pPlayer->GetNetworkId();
                hit.m_fDamage = 100000.0f;
                hit.m_nHitId = NextHitId();
                QueueOrSendHit(p, hit);
            }
    };
    size_t nHits = 0;
    float fLife = pPlayer->GetLife();
    bool bDropped = false;
    std::string sTrace; // what the gunner does, every 0.25 s
    for (int i = 0; i < 60 * 30 && !bDropped; i += 15)
    {
        strikeDownWalkers();
        for (int f = 0; f < 15; ++f)
            game.Frame();
        readOn();
        char aName[32] = {};
        pGunner->SendGameplayMessage(e_MsgDebugName, aName, int32_t(sizeof(aName)));
        float g[3], pl[3];
        pGunner->GetGameplayPosition(g);
        pPlayer->GetPosition(pl);
        sTrace += std::string(aName) + " " + std::to_string(int(std::hypot(g[0] - pl[0], g[2] - pl[2]))) + "; ";
        const size_t n = CountOccurrences(log, sHits);
        const float fNow = pPlayer->GetLife();
        bDropped = n > nHits && fNow < fLife;
        nHits = n;
        fLife = fNow;
    }
    ASSERT_TRUE(bDropped) << "gunner's hits " << nHits << "\n" << sTrace << "\n" << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    EXPECT_EQ(log.find("no shoot bone"), std::string::npos);
    EXPECT_EQ(log.find("shoot bone not posed"), std::string::npos);
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("GunnerBursts.png"));
}

// The camp's far block lies a ledge (100 units) lower. A walker on the high ground chasing the player who
// stands below walks off the ledge: it falls on (its falling behaviour), lands softly (the soft landing
// plays) and goes on from its idle behaviour.
TEST_F(SampleDataRun, AWalkerChasingThePlayerOffTheLedgeFallsAndLandsSoftly)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilSpawnedPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CGameEntity_Character& walker = *walkers[0];
    // The low block: where the floor lies 100 lower, found on a grid of 250 units.
    ASSERT_NE(g_pKelvarWorld, nullptr);
    float fMinX = 1e30f, fMinZ = 1e30f, fMaxZ = -1e30f;
    for (float x = -6000.0f; x <= 6000.0f; x += 250.0f)
        for (float z = -6000.0f; z <= 6000.0f; z += 250.0f)
        {
            g_pKelvarWorld->DropToFloor(SVec3(x, 50.0f, z));
            if (WorldQueryResult.m_nHitState == e_WorldHit_Polygon && std::fabs(WorldQueryResult.m_fGroundHeight + 100.0f) < 1.0f)
                fMinX = std::min(fMinX, x), fMinZ = std::min(fMinZ, z), fMaxZ = std::max(fMaxZ, z);
        }
    ASSERT_LT(fMinX, 1e29f) << "the camp's low block";
    // The ledge runs along x = fMinX - 125 at most; the walker 150 short of the ledge, the player 350 past it,
    // away from the low block's crates (both by its middle).
    const float fLedge = fMinX - 125.0f;
    const float z = 0.5f * (fMinZ + fMaxZ) - 400.0f;
    float aWalker[3] = {fLedge - 150.0f, 0.0f, z};
    float aPlayer[3] = {fLedge + 350.0f, -100.0f, z};
    const float aEast[3] = {1.0f, 0.0f, 0.0f};
    // The exact ledge: the last point of the high floor along the walker's way.
    for (float x = aWalker[0]; x < aPlayer[0]; x += 5.0f)
    {
        g_pKelvarWorld->DropToFloor(SVec3(x, 50.0f, z));
        if (WorldQueryResult.m_nHitState == e_WorldHit_Polygon && WorldQueryResult.m_fGroundHeight < -50.0f)
        {
            aWalker[0] = x - 150.0f;
            aPlayer[0] = x + 350.0f;
            break;
        }
    }
    pPlayer->SetPosition(aPlayer, true);
    walker.SetPosition(aWalker, true);
    walker.SetDirection(aEast);
    const int32_t nFalling = walker.FindComponentIndex(e_ComponentKind_Falling);
    ASSERT_GE(nFalling, 0);
    bool bFell = false, bSoft = false, bHard = false;
    float fLowest = aWalker[1];
    int32_t nFrames = 0, nLandedAt = -1;
    for (; nFrames < 60 * 20 && !(bSoft && walker.GetBrain()->GetActiveBehaviour() != nFalling); ++nFrames)
    {
        game.Frame();
        bFell = bFell || walker.GetBrain()->GetActiveBehaviour() == nFalling;
        if (const CAnimPlayer* pAnims = walker.GetAnimationBank())
        {
            const int32_t nAnim = pAnims->GetCurrentAnim(0);
            if (!bSoft && nAnim == SampleData::e_WalkerLandSoft)
                nLandedAt = nFrames;
            bSoft = bSoft || nAnim == SampleData::e_WalkerLandSoft;
            bHard = bHard || nAnim == SampleData::e_WalkerLandHard;
        }
        float p[3];
        walker.GetGameplayPosition(p);
        fLowest = std::min(fLowest, p[1]);
        if (nFrames == nLandedAt)
        {
            EXPECT_TRUE(game.GetDisplay() && game.GetDisplay()->SaveLastFramePng("WalkerLedgeLanding.png"));
        }
    }
    const std::string log = ReadFileText("Log.txt");
    ASSERT_TRUE(bFell) << "after " << nFrames << " frames\n" << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_TRUE(bSoft) << "a drop of 100 lands softly";
    EXPECT_FALSE(bHard);
    EXPECT_NEAR(fLowest, -100.0f, 2.0f) << "on the low floor";
    EXPECT_NE(walker.GetBrain()->GetActiveBehaviour(), nFalling) << "the fall is over";
    EXPECT_TRUE(fs::is_regular_file("WalkerLedgeLanding.png"));
}

// The camp's barricade stands on its spot, a stage of grate built. A walker chasing the player who stands
// beyond it walks into it: blocked (its obstacle behaviour, the barrier's waits), it vaults it (its passing
// behaviour, the vault) and comes down on the player's side. Then the other walker batters the camp's
// closed door.
TEST_F(SampleDataRun, AWalkerBlockedByTheCampsBarricadeVaultsIt)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilSpawnedPlayer();
    ASSERT_NE(pPlayer, nullptr);
    ASSERT_NE(g_pKelvarWorld, nullptr);
    auto* pBarricade =
        dynamic_cast<CTowerDefense_Obstacle*>(GetGamePartOf(g_pKelvarWorld->GetInstance(SampleData::kCampBarricadeId)));
    ASSERT_NE(pBarricade, nullptr) << "the barricade's slot holds a barricade";
    const SVec3 vAt = pBarricade->m_vPosition;
    EXPECT_NEAR(vAt.x, SampleData::kCampBarricadePosition[0], 0.5f);
    EXPECT_NEAR(vAt.z, SampleData::kCampBarricadePosition[2], 0.5f);
    EXPECT_GT(pBarricade->GetHealth(), 0.0f) << "built";
    ASSERT_NE(CMorvaInstanceTable::GetTable(), nullptr);
    const CMorvaInstance* pMesh = CMorvaInstanceTable::GetTable()->Get(SampleData::kCampBarricadeId);
    ASSERT_NE(pMesh, nullptr);
    EXPECT_GE(pMesh->m_nMesh, 0) << "the barrier's mesh";
    bool bMobile = false;
    for (int32_t i = 0; i < GetMobileInstanceCount(); ++i)
        bMobile |= GetMobileInstance(i) == pMesh;
    EXPECT_TRUE(bMobile) << "its collision hull takes part in the world queries";
    // A segment across it at knee height meets its hull.
    g_pKelvarWorld->QuerySegment(vAt + SVec3(0.0f, 60.0f, -100.0f), vAt + SVec3(0.0f, 60.0f, 100.0f));
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Instance);
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CGameEntity_Character& walker = *walkers[0];
    // The barricade runs along x: the walker 250 units before it, the player 300 beyond it.
    const float aWalker[3] = {vAt.x, vAt.y, vAt.z - 250.0f}, aPlayer[3] = {vAt.x, vAt.y, vAt.z + 300.0f};
    const float aNorth[3] = {0.0f, 0.0f, 1.0f};
    pPlayer->SetPosition(aPlayer, true);
    walker.SetPosition(aWalker, true);
    walker.SetDirection(aNorth);
    const int32_t nBlocked = walker.FindComponentIndex(e_ComponentKind_NpcObstacle);
    const int32_t nPass = walker.FindComponentIndex(e_ComponentKind_PassObstacle);
    ASSERT_GE(nBlocked, 0);
    ASSERT_GE(nPass, 0);
    bool bBlocked = false, bBarrierWait = false, bVault = false, bSaved = false;
    float fFarthest = aWalker[2];
    int32_t nFrames = 0, nVaultAt = -1;
    std::string sTrace;
    for (; nFrames < 60 * 20 && !(bVault && fFarthest > vAt.z + 60.0f && walker.GetBrain()->GetActiveBehaviour() != nPass);
         ++nFrames)
    {
        CloseTutorial(); // the tutorial pages closed as their OK button does: the camp in view
        game.Frame();
        const int32_t nActive = walker.GetBrain()->GetActiveBehaviour();
        bBlocked = bBlocked || nActive == nBlocked;
        const CAnimPlayer* pAnims = walker.GetAnimationBank();
        const int32_t nAnim = pAnims ? pAnims->GetCurrentAnim(0) : -1;
        bBarrierWait = bBarrierWait || nAnim == SampleData::e_WalkerBarrierStart || nAnim == SampleData::e_WalkerBarrierLoop;
        if (nActive == nPass && nAnim == SampleData::e_WalkerVault && nVaultAt < 0)
            nVaultAt = nFrames;
        bVault = nVaultAt >= 0;
        if (nFrames == nVaultAt + 10) // on top of it
            bSaved = game.GetDisplay() && game.GetDisplay()->SaveLastFramePng("WalkerBarricadeVault.png");
        float p[3];
        walker.GetGameplayPosition(p);
        fFarthest = std::max(fFarthest, p[2]);
        if (nFrames % 30 == 0)
            sTrace += std::to_string(nActive) + "/" + std::to_string(nAnim) + "@" + std::to_string(int(p[2] - vAt.z)) + " ";
    }
    const std::string log = ReadFileText("Log.txt");
    ASSERT_TRUE(bBlocked) << "after " << nFrames << " frames: " << sTrace << "\n" << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_TRUE(bBarrierWait) << "the barrier's waits, not the wall's: " << sTrace;
    EXPECT_TRUE(bVault) << sTrace;
    EXPECT_GT(fFarthest, vAt.z + 60.0f) << "over it, on the player's side: " << sTrace;
    EXPECT_TRUE(bSaved);
    EXPECT_TRUE(fs::is_regular_file("WalkerBarricadeVault.png"));

    // The camp's closed door, the one way into the pen behind it: the other walker, in the pen, chases the
    // player standing outside before the doorway. The pen's walls keep its path off them, so the path crosses
    // the doorway (the closed leaf lets NPC paths through at a cost) and the walker walks into the leaf: blocked
    // (its blocked behaviour, entered by its own collision test), the leaf's hull names the door ahead. At a
    // door it passes or batters it, the coin falling here on battering (its obstacle attack), and its strikes
    // shake the door and wear it down.
    CGameEntity* pDoorEntity = nullptr;
    CGameComponent_Door* pDoor = nullptr;
    for (int32_t i = 0; i < CGameEntityManager::Get()->GetCount() && !pDoor; ++i)
        if (CGameEntity* p = CGameEntityManager::Get()->GetByIndex(i);
            p && p->IsActive() && p->GetEntityType() == kEntityTypeDoor)
            for (int32_t k = 0; k < p->GetComponentCount() && !pDoor; ++k)
                if ((pDoor = dynamic_cast<CGameComponent_Door*>(p->GetComponent(k))))
                    pDoorEntity = p;
    ASSERT_NE(pDoor, nullptr) << "the camp's door";
    ASSERT_EQ(pDoor->GetDrawState().nState, CGameComponent_Door::e_Closed);
    const auto doorLife = [&]() {
        uint8_t aLife[5] = {};
        pDoorEntity->SendGameplayMessage(e_MsgLifeGet, aLife, 5);
        float f = 0.0f;
        std::memcpy(&f, aLife, 4);
        return f;
    };
    const float fDoorLife = doorLife();
    float aDoor[3], q[4], m[9];
    std::memcpy(aDoor, pDoor->GetDrawState().afPosition, sizeof(aDoor));
    std::memcpy(q, pDoor->GetDrawState().afRotation, sizeof(q));
    RotationRowsOfQuaternion(q, m);
    // A point of the door's frame (x along the leaf from the hinge, z across the doorway) in the world.
    const auto inDoorFrame = [&](float x, float z, float* pOut) {
        pOut[0] = aDoor[0] + x * m[0] + z * m[6];
        pOut[1] = aDoor[1];
        pOut[2] = aDoor[2] + x * m[2] + z * m[8];
    };
    // The leaf runs 100 units from the hinge; the walker in the pen 150 units behind the leaf's middle, facing
    // the doorway, the player 250 units before it outside.
    float aMiddle[3], aInPen[3], aOutside[3];
    inDoorFrame(50.0f, 0.0f, aMiddle);
    inDoorFrame(50.0f, -150.0f, aInPen);
    inDoorFrame(50.0f, 250.0f, aOutside);
    const float aTowards[3] = {m[6], 0.0f, m[8]};
    // The pen's walls stand in the world: a segment at knee height from inside out sideways meets them.
    float aSide[3];
    inDoorFrame(SampleData::kCampPenInside[1] + 100.0f, -150.0f, aSide);
    g_pKelvarWorld->QuerySegment(SVec3(aInPen[0], 60.0f, aInPen[2]), SVec3(aSide[0], 60.0f, aSide[2]));
    EXPECT_GE(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "the pen's side wall";
    CGameEntity_Character& batterer = *walkers[1];
    pPlayer->SetPosition(aOutside, true);
    batterer.SetPosition(aInPen, true);
    batterer.SetDirection(aTowards);
    const FObstacleCoin pfnCoin = SetObstacleCoin([](int) { return 0; });
    const int32_t nDoorBlocked = batterer.FindComponentIndex(e_ComponentKind_NpcObstacle);
    const int32_t nBatter = batterer.FindComponentIndex(e_ComponentKind_ObstacleAttack);
    ASSERT_GE(nBatter, 0);
    ASSERT_GE(nDoorBlocked, 0);
    bool bDoorBlocked = false, bBattered = false, bShaken = false, bDoorSaved = false, bOutside = false;
    sTrace.clear();
    for (nFrames = 0; nFrames < 60 * 15 && !(bShaken && doorLife() < fDoorLife); ++nFrames)
    {
        CloseTutorial();
        game.Frame();
        const int32_t nActive = batterer.GetBrain()->GetActiveBehaviour();
        bDoorBlocked = bDoorBlocked || nActive == nDoorBlocked;
        bBattered = bBattered || nActive == nBatter;
        if (!bShaken && pDoor->GetDrawState().nState == CGameComponent_Door::e_Shaken)
        {
            bShaken = true;
            bDoorSaved = game.GetDisplay() && game.GetDisplay()->SaveLastFramePng("WalkerBattersTheDoor.png");
        }
        float p[3];
        batterer.GetGameplayPosition(p);
        if (nFrames % 30 == 0)
            sTrace += std::to_string(nActive) + "@" + std::to_string(int(p[0] - aMiddle[0])) + "," +
                      std::to_string(int(p[2] - aMiddle[2])) + " ";
        // It never leaves the pen: the closed door holds it.
        bOutside = bOutside || (p[0] - aMiddle[0]) * m[6] + (p[2] - aMiddle[2]) * m[8] > 20.0f;
    }
    SetObstacleCoin(pfnCoin);
    EXPECT_TRUE(bDoorBlocked) << "the closed door blocks it: " << sTrace;
    EXPECT_FALSE(bOutside) << "the pen held it: " << sTrace;
    EXPECT_TRUE(bBattered) << "it batters the door: " << sTrace;
    EXPECT_TRUE(bShaken) << "its strikes shake the door: " << sTrace;
    EXPECT_LT(doorLife(), fDoorLife) << "and wear it down: " << sTrace;
    EXPECT_TRUE(bDoorSaved);
    EXPECT_TRUE(fs::is_regular_file("WalkerBattersTheDoor.png"));
}

// A hit as strong as the walker's stopping power flinches its upper body only: the flinch plays on the
// animation's second row masked at the walker's "SK_Spine" (its legs' row goes on with what it did and its
// behaviour stays), and the hit's blood bleeds from the spine: an emitter on that bone of the walker's body
// that throws drops while the body is drawn. The frame is kept for the eye.
TEST_F(SampleDataRun, AnEqualHitFlinchesAWalkersUpperBodyAndBleedsOnItsSpine)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CGameEntity_Character& walker = *walkers[0];
    CNpcComponent_HitStoppingPower* pReaction = nullptr;
    for (int32_t i = 0; i < walker.GetComponentCount() && !pReaction; ++i)
        pReaction = dynamic_cast<CNpcComponent_HitStoppingPower*>(walker.GetComponent(i));
    ASSERT_NE(pReaction, nullptr);
    ASSERT_NE(walker.GetMesh(), nullptr);
    ASSERT_NE(walker.GetAnimationBank(), nullptr);
    const int32_t nSpine = walker.GetMesh()->FindBoneIndex("SK_Spine");
    ASSERT_GT(nSpine, 0) << "the walker's body has its spine below the root";
    for (int i = 0; i < 30; ++i)
        game.Frame();
    int32_t nReaction = -1;
    for (int32_t i = 0; i < walker.GetComponentCount(); ++i)
        nReaction = walker.GetComponent(i) == pReaction ? i : nReaction;

    HitInfo hit;
    hit.m_nHitKind = e_HitKind_Melee;
    hit.m_nAttackerId = pPlayer->GetNetworkId();
    hit.m_fDamage = 5.0f;
    hit.m_vImpulse[0] = 500.0f;
    hit.m_fStoppingPower = pReaction->GetDesc().fStoppingPower; // equal: class 0
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(&walker, hit);
    CAnimPlayer& anims = *walker.GetAnimationBank();
    const CMorvaInstance* pBody = walker.GetMesh()->GetInstance();
    const auto spineEmitters = [&]() {
        CFxParticles* pPool = CFxParticles::GetCurrent();
        int32_t n = 0;
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            if (SFxParticle* p = pPool->GetParticle(i); p->m_pfnUpdate == &BleedingUpdate)
            {
                const SBleedingEmitter* e = FxPayload<SBleedingEmitter>(p);
                n += e->m_pOwner == pBody && e->m_nBone == nSpine ? 1 : 0;
            }
        return n;
    };
    const auto bloodDrops = []() {
        CFxParticles* pPool = CFxParticles::GetCurrent();
        int32_t n = 0;
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += pPool->GetParticle(i)->m_pfnUpdate == &BloodDropUpdate ? 1 : 0;
        return n;
    };
    bool bUpperFlinch = false, bWholeBody = false, bEmitter = false, bDrops = false, bReactionActive = false;
    int32_t nFrames = 0;
    for (; nFrames < 60 && !(bUpperFlinch && bEmitter && bDrops); ++nFrames)
    {
        game.Frame();
        const AnimSlot* pSlot = anims.GetCurrentSlot(1);
        if (anims.GetCurrentAnim(1) == SampleData::e_WalkerFlinch && pSlot)
        {
            bUpperFlinch = bUpperFlinch || pSlot->m_nMaskNode == nSpine;
            bWholeBody = bWholeBody || pSlot->m_nMaskNode <= 0;
        }
        bEmitter = bEmitter || spineEmitters() > 0;
        bDrops = bDrops || bloodDrops() > 0;
        bReactionActive = bReactionActive || walker.GetBrain()->GetActiveBehaviour() == nReaction;
    }
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("WalkerFlinch.png"));
    EXPECT_TRUE(bUpperFlinch) << "the flinch on the upper body's row, masked at the spine, after " << nFrames << " frames";
    EXPECT_FALSE(bWholeBody) << "never on the whole body";
    EXPECT_EQ(pReaction->GetUpperBodyNode(), nSpine);
    EXPECT_NE(anims.GetCurrentAnim(0), SampleData::e_WalkerFlinch) << "the legs' row keeps its own animation";
    EXPECT_FALSE(bReactionActive) << "a flinch leaves the running behaviour alone";
    EXPECT_TRUE(bEmitter) << "the hit's blood bleeds from the spine";
    EXPECT_TRUE(bDrops) << "the spine's emitter throws drops";
    EXPECT_TRUE(fs::is_regular_file("WalkerFlinch.png"));
    EXPECT_TRUE(fs::is_regular_file("Log.txt"));
}

// A finishing animation's key cuts the walker's head part off (draw message 50 on every peer): the piece
// comes off at the next update and the wound bleeds on the walker's body at the part's "fxBone", "SK_Head":
// a large emitter there throws drops while the body is drawn.
TEST_F(SampleDataRun, AWalkersHeadComingOffBleedsFromTheWound)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    ASSERT_NE(camp.FramesUntilPlayer(), nullptr);
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_EQ(walkers.size(), 2u);
    CGameEntity_Character& walker = *walkers[0];
    CNpcComponent_CutBodyPart* pHead = nullptr;
    for (int32_t i = 0; i < walker.GetComponentCount() && !pHead; ++i)
        if (auto* p = dynamic_cast<CNpcComponent_CutBodyPart*>(walker.GetComponent(i)); p && p->GetPart() == e_BodyPartHead)
            pHead = p;
    ASSERT_NE(pHead, nullptr) << "the walker's head part";
    ASSERT_NE(walker.GetMesh(), nullptr);
    for (int i = 0; i < 30; ++i)
        game.Frame();
    const int32_t nHeadBone = walker.GetMesh()->FindBoneIndex("SK_Head");
    ASSERT_GT(nHeadBone, 0);
    const CMorvaInstance* pBody = walker.GetMesh()->GetInstance();
    const auto woundEmitters = [&]() {
        CFxParticles* pPool = CFxParticles::GetCurrent();
        int32_t n = 0;
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            if (SFxParticle* p = pPool->GetParticle(i); p->m_pfnUpdate == &BleedingUpdate)
            {
                const SBleedingEmitter* e = FxPayload<SBleedingEmitter>(p);
                n += e->m_pOwner == pBody && e->m_nBone == nHeadBone && e->m_fSize > 1.0f ? 1 : 0;
            }
        return n;
    };
    ASSERT_EQ(woundEmitters(), 0);
    walker.SendDrawMessage(e_DrawCutHead, nullptr, 0);
    game.Frame();
    EXPECT_EQ(pHead->GetState(), 2) << "the head part came off";
    EXPECT_EQ(woundEmitters(), 1) << "the wound bleeds at the head bone";
    int32_t nDrops = 0;
    for (int i = 0; i < 20 && nDrops == 0; ++i)
    {
        game.Frame();
        CFxParticles* pPool = CFxParticles::GetCurrent();
        for (int32_t k = 0; pPool && k < pPool->GetCount(CFxParticles::e_ListParticles); ++k)
            nDrops += pPool->GetParticle(k)->m_pfnUpdate == &BloodDropUpdate ? 1 : 0;
    }
    EXPECT_GT(nDrops, 0) << "the wound throws drops";
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("HeadOff.png"));
}

// The armoured walker in play: taken from its pool beside the player, it wears its chest plate. A critical
// kill without a weapon (penetrating past the plate's maximum) bursts its head, and the wound bleeds on the
// head bone's parent, its spine, throwing drops while the body is drawn. The frame is kept for the eye.
TEST_F(SampleDataRun, AnArmouredWalkersHeadBurstsOnACriticalKillAndItsNeckBleeds)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CGameEntity_Character* pNpc = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeArmouredWalkerBeside(game, *pPlayer, pNpc));
    float p[3];
    pPlayer->GetPosition(p);
    CGameComponent_Armor* pArmour = nullptr;
    CNpcComponent_ExplodeHead* pHead = nullptr;
    for (int32_t i = 0; i < pNpc->GetComponentCount(); ++i)
    {
        pArmour = pArmour ? pArmour : dynamic_cast<CGameComponent_Armor*>(pNpc->GetComponent(i));
        pHead = pHead ? pHead : dynamic_cast<CNpcComponent_ExplodeHead*>(pNpc->GetComponent(i));
    }
    ASSERT_NE(pArmour, nullptr);
    EXPECT_EQ(pArmour->GetDesc().sMesh, SampleData::kWalkerArmourMesh);
    ASSERT_NE(pHead, nullptr);
    ASSERT_NE(pNpc->GetMesh(), nullptr);
    const int32_t nSpine = pNpc->GetMesh()->FindBoneIndex("SK_Spine");
    ASSERT_GT(nSpine, 0);
    const CMorvaInstance* pBody = pNpc->GetMesh()->GetInstance();

    float n[3];
    pNpc->GetGameplayPosition(n);
    HitInfo hit;
    hit.m_nHitKind = e_HitKind_Melee;
    hit.m_nAttackerId = pPlayer->GetNetworkId();
    hit.m_fDamage = 10.0f * pNpc->GetLife();
    hit.m_bAttackerFlag = 1; // critical
    hit.m_fPenetration = 10.0f;
    hit.m_vImpulse[0] = n[0] - p[0];
    hit.m_vImpulse[2] = n[2] - p[2];
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(pNpc, hit);
    const int32_t nHeadBone = pNpc->GetMesh()->FindBoneIndex("SK_Head");
    ASSERT_GT(nHeadBone, 0);
    float aHead[3] = {0, 0, 0};
    for (int i = 0; i < 10 && pHead->GetState() != 2; ++i)
    {
        float m[12];
        if (pNpc->GetMesh()->GetBoneMatrix(nHeadBone, m))
            std::copy(m + 9, m + 12, aHead); // where the head was last seen whole
        game.Frame();
    }
    EXPECT_EQ(pHead->GetState(), 2) << "the critical kill without a weapon bursts the head";
    // The head's pieces come off where the head was, are drawn every frame and fly off.
    const CMorvaInstance* pPieces = pHead->GetPieceInstance();
    ASSERT_NE(pPieces, nullptr);
    ASSERT_GE(pPieces->m_nMesh, 0);
    ASSERT_TRUE(pPieces->m_pBoneMatrices != nullptr);
    const auto piecesAt = [&](float* pOut) { pOut[0] = pPieces->m_pBoneMatrices[3], pOut[1] = pPieces->m_pBoneMatrices[7], pOut[2] = pPieces->m_pBoneMatrices[11]; };
    float aOff[3];
    piecesAt(aOff);
    EXPECT_LT(std::hypot(aOff[0] - aHead[0], aOff[1] - aHead[1], aOff[2] - aHead[2]), 40.0f) << "off at the head";
    EXPECT_GT(aOff[1], n[1] + 120.0f) << "high on the body";
    EXPECT_GE(pPieces->m_nDrawFrame, 0) << "drawn as they come off";
    // Thrown at random, and hard, they may leave the main view within a frame: drawn in every frame their
    // sphere is in it.
    int32_t nDrawnFrames = 0, nSeenFrames = 0;
    float fFarthest = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        const int32_t nDrawn = pPieces->m_nDrawFrame;
        game.Frame();
        float at[3];
        piecesAt(at);
        const bool bSeen = ViewTestSphere(at, 400.0f, 0) != 0;
        nSeenFrames += bSeen ? 1 : 0;
        nDrawnFrames += bSeen && pPieces->m_nDrawFrame > nDrawn ? 1 : 0;
        fFarthest = std::max(fFarthest, std::hypot(at[0] - aOff[0], at[1] - aOff[1], at[2] - aOff[2]));
    }
    EXPECT_EQ(nDrawnFrames, nSeenFrames) << "the pieces are drawn while they are in view";
    EXPECT_GT(fFarthest, 15.0f) << "the burst throws them";
    const auto neckEmitters = [&]() {
        CFxParticles* pPool = CFxParticles::GetCurrent();
        int32_t nFound = 0;
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            if (SFxParticle* q = pPool->GetParticle(i); q->m_pfnUpdate == &BleedingUpdate)
            {
                const SBleedingEmitter* e = FxPayload<SBleedingEmitter>(q);
                nFound += e->m_pOwner == pBody && e->m_nBone == nSpine && e->m_fSize > 1.0f ? 1 : 0;
            }
        return nFound;
    };
    EXPECT_EQ(neckEmitters(), 1) << "the wound bleeds on the head bone's parent";
    int32_t nDrops = 0;
    for (int i = 0; i < 20 && nDrops == 0; ++i)
    {
        game.Frame();
        CFxParticles* pPool = CFxParticles::GetCurrent();
        for (int32_t k = 0; pPool && k < pPool->GetCount(CFxParticles::e_ListParticles); ++k)
            nDrops += pPool->GetParticle(k)->m_pfnUpdate == &BloodDropUpdate ? 1 : 0;
    }
    EXPECT_GT(nDrops, 0) << "the neck throws drops";
    for (int i = 0; i < 10 && !pNpc->IsDead(); ++i)
        game.Frame();
    EXPECT_TRUE(pNpc->IsDead());
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("HeadBurst.png"));
}

// The armoured walker's chest plate lives in the world with its wearer: a blow at the walker from the
// player's side strikes the plate (sparks where it meets it, thrown back at the player), the plate takes
// the blow's damage in place of the walker, and blows past the plate's life break it, after which they reach
// the walker. The frame of the last strike is kept for the eye.
TEST_F(SampleDataRun, BlowsAtAnArmouredWalkersChestPlateStrikeSparksOffItAndBreakIt)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CGameEntity_Character* pNpc = nullptr;
    ASSERT_NO_FATAL_FAILURE(TakeArmouredWalkerBeside(game, *pPlayer, pNpc));
    float p[3];
    pPlayer->GetPosition(p);
    CGameComponent_Armor* pArmour = nullptr;
    for (int32_t i = 0; i < pNpc->GetComponentCount() && !pArmour; ++i)
        pArmour = dynamic_cast<CGameComponent_Armor*>(pNpc->GetComponent(i));
    ASSERT_NE(pArmour, nullptr);
    const float fPlate = pArmour->GetMaximum();
    ASSERT_GT(fPlate, 0.0f);
    ASSERT_FLOAT_EQ(pArmour->GetLife(), fPlate) << "a whole plate";
    ASSERT_EQ(pArmour->GetPieceCount(), 2) << "its two halves";
    const auto sparks = [&](float* pAt) {
        CFxParticles* pPool = CFxParticles::GetCurrent();
        int32_t n = 0;
        for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            if (SFxParticle* q = pPool->GetParticle(i); q->m_pfnUpdate == &ArmorSparkUpdate)
            {
                // payload: velocity (3), texture, size, colour, position (3)
                const auto* f = reinterpret_cast<const float*>(q->m_aPayload);
                if (pAt && n == 0)
                    std::memcpy(pAt, f + 6, 12);
                ++n;
            }
        return n;
    };
    ASSERT_EQ(sparks(nullptr), 0);
    // One blow of a third of the plate's life, its penetration between the plate's minimum and maximum.
    const auto blow = [&]() {
        float n[3];
        pNpc->GetGameplayPosition(n);
        pPlayer->GetPosition(p);
        HitInfo hit;
        hit.m_nHitKind = e_HitKind_Melee;
        hit.m_nAttackerId = pPlayer->GetNetworkId();
        hit.m_fDamage = fPlate / 3.0f + 1.0f;
        hit.m_fPenetration = 2.0f;
        hit.m_vImpulse[0] = n[0] - p[0];
        hit.m_vImpulse[2] = n[2] - p[2];
        hit.m_nHitId = NextHitId();
        QueueOrSendHit(pNpc, hit);
    };
    const float fWalker = pNpc->GetLife();
    // A blow, then frames until its sparks show; where the first spark flies from (zero when none showed).
    const auto strike = [&](float* pSpark) {
        blow();
        std::fill(pSpark, pSpark + 3, 0.0f);
        int32_t nSparks = 0;
        for (int i = 0; i < 10 && nSparks == 0; ++i)
        {
            game.Frame();
            nSparks = sparks(pSpark);
        }
        return nSparks;
    };
    float aSpark[3];
    EXPECT_GT(strike(aSpark), 0) << "the blow struck the plate";
    float n[3];
    pNpc->GetPosition(n);
    EXPECT_LT(std::hypot(aSpark[0] - n[0], aSpark[2] - n[2]), 80.0f) << "sparks at the walker, not at the player";
    EXPECT_GT(aSpark[1], n[1] + 40.0f) << "sparks at the chest, not at the feet";
    EXPECT_LT(pArmour->GetLife(), fPlate) << "the plate took the blow";
    EXPECT_GT(pArmour->GetLife(), 0.0f);
    EXPECT_FLOAT_EQ(pNpc->GetLife(), fWalker) << "and the walker none of it";
    EXPECT_EQ(pArmour->GetBrokenPieceCount(), 0) << "above half its life the plate holds together";
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("ArmourSparks.png"));
    // The plate goes where its wearer goes.
    const float aThere[3] = {p[0] + 100.0f, p[1], p[2] + 120.0f};
    pNpc->SetPosition(aThere, true);
    for (int i = 0; i < 10 || (i < 300 && sparks(nullptr) > 0); ++i)
        game.Frame(); // the first blow's sparks die out
    ASSERT_EQ(sparks(nullptr), 0);
    const float fBefore = pArmour->GetLife();
    EXPECT_GT(strike(aSpark), 0) << "the moved walker's plate is struck";
    pNpc->GetPosition(n);
    EXPECT_LT(std::hypot(aSpark[0] - n[0], aSpark[2] - n[2]), 80.0f) << "sparks where the walker stands now";
    EXPECT_LT(pArmour->GetLife(), fBefore);
    EXPECT_FLOAT_EQ(pNpc->GetLife(), fWalker);
    for (int k = 0; k < 4 && pArmour->GetLife() > 0.0f; ++k)
    {
        blow();
        for (int i = 0; i < 5; ++i)
            game.Frame();
    }
    EXPECT_EQ(pArmour->GetLife(), 0.0f) << "blows past its life break the plate";
    for (int i = 0; i < 5; ++i)
        game.Frame();
    EXPECT_EQ(pArmour->GetBlock()[0] & CGameComponent_Armor::kLifeMask, 0) << "broken on every peer";
    EXPECT_EQ(pArmour->GetShownLife(), 0.0f);
    EXPECT_EQ(pArmour->GetBrokenPieceCount(), 2) << "both halves broke off";
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("ArmourBroken.png"));
    blow();
    for (int i = 0; i < 10 && pNpc->GetLife() == fWalker; ++i)
        game.Frame();
    EXPECT_LT(pNpc->GetLife(), fWalker) << "with the plate broken the blow reaches the walker";

    // The broken plate's loot, its entry for no life left (one or two bullets), falls to the ground where its
    // lower half lies once that half has faded halfway (4 s after it broke off), beside the walker.
    const SObjectRecord* pBullets = CGameDataXML::Get()->GetObjectRecord(CGameDataXML::Get()->FindObjectIndexByName("ID_BULLETS"));
    ASSERT_NE(pBullets, nullptr);
    const auto droppedBullets = [&]() -> const CGameComponent_WorldItem* {
        for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
            if (CGameEntity* q = CGameEntity::GetRegistered(i); q && q->IsActive() && q->GetEntityType() == kEntityTypeWorldItem)
                if (const CGameComponent_WorldItem* pItem = CGameComponent_WorldItem::Of(q);
                    pItem && pItem->Draw()->GetState().nItemId == int32_t(pBullets->nId))
                    return pItem;
        return nullptr;
    };
    ASSERT_EQ(droppedBullets(), nullptr) << "the camp has no bullets lying about";
    int nFrames = 0;
    for (; nFrames < 600 && !droppedBullets(); ++nFrames)
        game.Frame();
    const CGameComponent_WorldItem* pDropped = droppedBullets();
    ASSERT_NE(pDropped, nullptr) << "the broken plate's loot fell";
    EXPECT_GT(nFrames, 150) << "not before the lower half fades (about 4 s, frames of 1/60 s)";
    for (int i = 0; i < 5; ++i)
        game.Frame(); // the item's state reaches its presentation
    const auto& dropped = pDropped->Draw()->GetState();
    EXPECT_GE(dropped.nCount, 1);
    EXPECT_LE(dropped.nCount, 2);
    pNpc->GetPosition(n);
    // The half is thrown at under 600 units a second and tumbles on the floor (thousands of units off, or
    // under the floor, when its body starts inside the floor or the other half).
    EXPECT_LT(std::hypot(dropped.afPosition[0] - n[0], dropped.afPosition[2] - n[2]), 1500.0f) << "beside the walker";
    EXPECT_LT(dropped.afPosition[1], n[1] + 60.0f) << "fallen, not at the chest";
    EXPECT_GT(dropped.afPosition[1], n[1] - 20.0f) << "on the floor, not under it";
    EXPECT_EQ(pArmour->GetBlock()[1] & CGameComponent_Armor::kLootPendingBit, 0) << "dropped once";
}

// The camp's swimmer in play: the camp raid places it on its surface on the floor of the low block's water,
// 600 units from the block's middle. The player wades into the water there (half a ledge deep) and the
// swimmer chooses its underwater attack (its chooser takes it only under water), dives, swims hidden toward
// the player (out of the world's queries while it lurks, hunts and waits) and bursts out of the water to
// bite him. The bite's frame is kept.
TEST_F(SampleDataRun, TheSwimmerHuntsAPlayerWadingInTheCampsWaterAndBitesHim)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    for (int i = 0; i < 30; ++i)
        game.Frame();
    // The low block's floor, under the water.
    ASSERT_NE(g_pKelvarWorld, nullptr);
    const SVec3 vWade(1000.0f, 0.0f, 1000.0f);
    g_pKelvarWorld->DropToFloor(SVec3(vWade.x, 200.0f, vWade.z));
    ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "the low block's floor";
    const float fFloor = WorldQueryResult.m_fGroundHeight;
    ASSERT_TRUE(IsUnderWaterAt(SVec3(vWade.x, fFloor + 10.0f, vWade.z))) << "water over the floor at " << fFloor;
    pPlayer->TeleportTo(SVec3(vWade.x, fFloor, vWade.z));
    for (int i = 0; i < 30; ++i)
        game.Frame();

    CGameEntity_Character* pSwimmer = ActiveSampleNpcOfKind(SampleData::kSwimmerNpc);
    ASSERT_NE(pSwimmer, nullptr) << "the raid placed the swimmer";
    float aPlaced[3];
    pSwimmer->GetGameplayPosition(aPlaced);
    EXPECT_LT(std::hypot(aPlaced[0] - (vWade.x + SampleData::kCampWaterSurfacePosition[0]),
                         aPlaced[2] - (vWade.z + SampleData::kCampWaterSurfacePosition[2])), 5.0f)
        << "on its surface in the water: " << aPlaced[0] << ", " << aPlaced[2];
    EXPECT_NEAR(aPlaced[1], fFloor, 5.0f) << "on the water's floor";
    EXPECT_TRUE(IsUnderWaterAt(SVec3(aPlaced[0], aPlaced[1] + 10.0f, aPlaced[2])));
    const CNpcComponentAttackUnderwater* pAttack = nullptr;
    for (int32_t i = 0; i < pSwimmer->GetComponentCount() && !pAttack; ++i)
        pAttack = dynamic_cast<const CNpcComponentAttackUnderwater*>(pSwimmer->GetComponent(i));
    ASSERT_NE(pAttack, nullptr);

    const float fLife = pPlayer->GetLife();
    int32_t nMaxState = 0;
    bool bHiddenWhileSwimming = false, bShownWhileSwimming = false, bBitten = false;
    float fClosest = 1e9f;
    for (int i = 0; i < 60 * 20 && !bBitten; ++i)
    {
        game.Frame();
        const int32_t nState = pAttack->GetBlock().nState;
        nMaxState = std::max(nMaxState, nState);
        // Hidden from the frame its presentation takes the swimming state on.
        const int32_t nShown = pAttack->GetShownBlock().nState;
        if (nShown >= CNpcComponentAttackUnderwater::e_UnderwaterLurk && nShown <= CNpcComponentAttackUnderwater::e_UnderwaterWait)
        {
            const bool bHidden = pSwimmer->IsHidden();
            bHiddenWhileSwimming = bHiddenWhileSwimming || bHidden;
            bShownWhileSwimming = bShownWhileSwimming || !bHidden;
        }
        float s[3], p[3];
        pSwimmer->GetGameplayPosition(s);
        pPlayer->GetPosition(p);
        fClosest = std::min(fClosest, std::hypot(s[0] - p[0], s[2] - p[2]));
        bBitten = nState == CNpcComponentAttackUnderwater::e_UnderwaterBite && pPlayer->GetLife() < fLife;
    }
    EXPECT_GE(nMaxState, int32_t(CNpcComponentAttackUnderwater::e_UnderwaterHunt)) << "it dived and hunted";
    EXPECT_TRUE(bHiddenWhileSwimming) << "out of the world's queries while it swims";
    EXPECT_FALSE(bShownWhileSwimming);
    EXPECT_LT(fClosest, 200.0f) << "it swam up to the player";
    EXPECT_TRUE(bBitten) << "the bite hurt the player (state " << pAttack->GetBlock().nState << ", life " << pPlayer->GetLife()
                         << " of " << fLife << ")";
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("SwimmerBite.png"));
}

namespace
{
// Every other NPC of the camp that could fight taken out of play, so that only the ones a run watches fight
// (NPCs of the players' team would fight the camp's own, so they go rather than change sides). They go back
// to the pool as the game recycles an entity: one deactivated behind the level's entity manager would keep
// its place in the manager's id order with no id, and events to the ids around it (hits) would find nothing.
void SendAwayFightersBut(const CGameEntity_Character* pKept, const CGameEntity_Character* pAlsoKept = nullptr)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    ASSERT_NE(pManager, nullptr);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p != pKept && p != pAlsoKept && p->IsActive() && p->GetEntityType() >= kEntityTypeNpcFirst &&
            CGameComponent_AggroInterface::Of(p))
            ids.push_back(p->GetNetworkId());
    for (const int32_t nId : ids)
        pManager->RequestRecycle(nId);
    for (const int32_t nId : ids)
        EXPECT_EQ(pManager->FindByNetworkId(nId), nullptr) << "NPC " << nId << " still in play";
}

template <class T>
int32_t ComponentIndexOf(const CGameEntity_Character& npc, T** ppOut = nullptr)
{
    for (int32_t i = 0; i < npc.GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<T*>(npc.GetComponent(i)))
        {
            if (ppOut)
                *ppOut = p;
            return i;
        }
    return -1;
}

// The player stood on the floor fDistance units before the NPC along -x of the world.
void StandPlayerBefore(CPersonnage& player, CGameEntity_Character& npc, float fDistance)
{
    float n[3];
    npc.GetGameplayPosition(n);
    ASSERT_NE(g_pKelvarWorld, nullptr);
    g_pKelvarWorld->DropToFloor(SVec3(n[0] - fDistance, n[1] + 100.0f, n[2]));
    ASSERT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << "a floor before the NPC";
    player.TeleportTo(SVec3(n[0] - fDistance, WorldQueryResult.m_fGroundHeight, n[2]));
}
} // namespace

// The camp's brute in play: the raid placed it on the far block (it stays there when the runs bring the walkers
// over). The player walks up to it; in the upper half of its life it walks on at him swinging its upper body
// (the walking attack); a blow shoves it back (its mover reaction takes over); a blow that would kill it
// leaves it standing stunned on half a life point and it offers itself to the player, whose use input
// finishes it: his finish plays, and its finishing animation's key kills it. The last frame is kept.
TEST_F(SampleDataRun, TheCampsBruteSwingsWalkingIsShovedAndStandsStunnedForThePlayersFinish)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const auto frame = [&]() {
        CloseTutorial();
        game.Frame();
    };
    struct SReleaseUse
    {
        ~SReleaseUse() { ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState); }
    } release;
    CGameEntity_Character* pBrute = ActiveSampleNpcOfKind(SampleData::kBruteNpc);
    ASSERT_NE(pBrute, nullptr) << "the camp's raid placed its brute";
    CNpcComponent_StunFinish* pStun = nullptr;
    const int32_t nWalking = ComponentIndexOf<CGameComponent_Attack_MeleeWalking>(*pBrute);
    const int32_t nShove = ComponentIndexOf<CNpcComponent_HitMover>(*pBrute);
    const int32_t nStun = ComponentIndexOf(*pBrute, &pStun);
    ASSERT_GE(nWalking, 0);
    ASSERT_GE(nShove, 0);
    ASSERT_GE(nStun, 0);
    for (int i = 0; i < 300 && !game.IsLevelStartFadeDone(); ++i)
        frame();
    ASSERT_NO_FATAL_FAILURE(SendAwayFightersBut(pBrute));
    ASSERT_NO_FATAL_FAILURE(StandPlayerBefore(*pPlayer, *pBrute, 250.0f));

    // In the upper half of its life it comes at the player swinging its upper body as it walks.
    CGameComponent_Attack_MeleeWalking* pWalking = nullptr;
    ASSERT_EQ(ComponentIndexOf(*pBrute, &pWalking), nWalking);
    bool bSwinging = false;
    for (int i = 0; i < 60 * 20 && !bSwinging; ++i)
    {
        frame();
        bSwinging = pBrute->GetBrain()->GetActiveBehaviour() == nWalking &&
                    (pWalking->GetFlags() & CGameComponent_Attack_MeleeWalking::kAttackingBit) != 0;
    }
    ASSERT_TRUE(bSwinging) << "its walking attack swings at the player";
    float aNpc[3], aPlayer[3];
    pBrute->GetGameplayPosition(aNpc);
    pPlayer->GetPosition(aPlayer);
    EXPECT_LT(std::hypot(aNpc[0] - aPlayer[0], aNpc[2] - aPlayer[2]),
              pWalking->GetDesc().fDistAttack + CGameComponent_Attack_MeleeWalking::kStopAttackSlack);

    // A strong blow shoves it.
    HitInfo hit;
    hit.m_nHitKind = e_HitKind_Melee;
    hit.m_nAttackerId = pPlayer->GetNetworkId();
    hit.m_fDamage = 10.0f;
    hit.m_vImpulse[0] = 500.0f;
    hit.m_fStoppingPower = 3.0f;
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(pBrute, hit);
    bool bShoved = false;
    for (int i = 0; i < 30 && !bShoved; ++i)
    {
        frame();
        bShoved = pBrute->GetBrain()->GetActiveBehaviour() == nShove;
    }
    EXPECT_TRUE(bShoved) << "its mover reaction took over";
    for (int i = 0; i < 120 && pBrute->GetBrain()->GetActiveBehaviour() == nShove; ++i)
        frame();

    // A blow that would kill it stuns it.
    hit.m_fDamage = 2.0f * pBrute->GetLife();
    hit.m_nHitId = NextHitId();
    QueueOrSendHit(pBrute, hit);
    for (int i = 0; i < 400 && pStun->GetBlock().nState != CNpcComponent_StunFinish::e_Stunned; ++i)
        frame();
    ASSERT_EQ(pStun->GetBlock().nState, int32_t(CNpcComponent_StunFinish::e_Stunned)) << "stunned";
    EXPECT_FALSE(pBrute->IsDead());
    struct
    {
        float fLife;
        uint8_t bFlag;
    } life = {-1.0f, 0};
    pBrute->SendGameplayMessage(e_MsgLifeGet, &life, 8);
    EXPECT_NEAR(life.fLife, CNpcComponent_StunFinish::kKeptLife, 0.01f) << "half a life point kept";
    // The player stands before it within the finish's reach, facing it, and is offered the finish.
    float n[3], f[3];
    pBrute->GetGameplayPosition(n);
    pBrute->GetDirection(f);
    pPlayer->TeleportTo(SVec3(n[0] + f[0] * 120.0f, n[1], n[2] + f[2] * 120.0f));
    const auto offered = [&]() {
        return pPlayer->GetFinishProposal(0).pNpc == pBrute || pPlayer->GetFinishProposal(1).pNpc == pBrute;
    };
    bool bOffered = false;
    for (int i = 0; i < 60 && !bOffered; ++i)
    {
        frame();
        bOffered = offered();
    }
    ASSERT_TRUE(bOffered) << "the stunned brute offers its finish";
    ForceGoal(e_PadGoal_Use, e_ButtonJustPressed);
    frame();
    ForceGoal(e_PadGoal_Use, e_ButtonNoForcedState);
    for (int i = 0; i < 60 && pStun->GetBlock().nState != CNpcComponent_StunFinish::e_StunBeingFinished; ++i)
        frame();
    EXPECT_EQ(pStun->GetBlock().nState, int32_t(CNpcComponent_StunFinish::e_StunBeingFinished)) << "the finish plays";
    EXPECT_EQ(pStun->GetBlock().nFinisher, pPlayer->GetNetworkId());
    for (int i = 0; i < 240 && !pBrute->IsDead(); ++i)
        frame();
    EXPECT_TRUE(pBrute->IsDead()) << "the finishing blow killed it";
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("BruteFinished.png"));
}

// The camp's bomber in play: the raid placed it on the far block beside the brute. Wounded under half its life,
// it runs at the player standing 280 units before it, stops within its reach, plays its strike and blows
// itself up. Its own hit kills it, and its burst hurts what stands near: the player and a walker beside it,
// each by the description's damage at its distance. The last frame is kept.
TEST_F(SampleDataRun, TheCampsBomberRunsAtThePlayerAndBlowsItselfUp)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const auto frame = [&]() {
        CloseTutorial();
        game.Frame();
    };
    CGameEntity_Character* pBomber = ActiveSampleNpcOfKind(SampleData::kBomberNpc);
    ASSERT_NE(pBomber, nullptr) << "the camp's raid placed its bomber";
    CGameComponent_Attack_Explode* pExplode = nullptr;
    CNpcComponent_DeadExplode* pBurst = nullptr;
    const int32_t nExplode = ComponentIndexOf(*pBomber, &pExplode);
    const int32_t nBurst = ComponentIndexOf(*pBomber, &pBurst);
    ASSERT_GE(nExplode, 0);
    ASSERT_GE(nBurst, 0);
    for (int i = 0; i < 300 && !game.IsLevelStartFadeDone(); ++i)
        frame();
    const std::vector<CGameEntity_Character*> walkers = ActiveWalkers(false);
    ASSERT_FALSE(walkers.empty()) << "the camp's walkers";
    CGameEntity_Character* pNeighbour = walkers[0];
    ASSERT_NO_FATAL_FAILURE(SendAwayFightersBut(pBomber, pNeighbour));
    // The walker waits on the player's spawn block, a block away, until the bomber goes off.
    // A blow from the player takes it under half its life.
    struct
    {
        float fValue;
        uint8_t bFlag;
    } maximum = {-1.0f, 0};
    pBomber->SendGameplayMessage(e_MsgLifeGetMaximum, &maximum, 8);
    ASSERT_GT(maximum.fValue, 0.0f);
    HitInfo wound;
    wound.m_nHitKind = e_HitKind_Melee;
    wound.m_nAttackerId = pPlayer->GetNetworkId();
    wound.m_fDamage = maximum.fValue * (1.0f - 0.8f * SampleData::kBomberExplodeBelow * 0.01f);
    wound.m_nHitId = NextHitId();
    QueueOrSendHit(pBomber, wound);
    for (int i = 0; i < 60 && pBomber->GetLife() >= maximum.fValue; ++i)
        frame();
    ASSERT_LT(pBomber->GetLife(), maximum.fValue * SampleData::kBomberExplodeBelow * 0.01f);
    ASSERT_NO_FATAL_FAILURE(StandPlayerBefore(*pPlayer, *pBomber, 280.0f));

    // It runs at the player and, within its reach, starts its last strike.
    float fClosest = 1e9f;
    for (int i = 0; i < 60 * 20 && pExplode->GetState() != CGameComponent_Attack_Explode::e_ExplodeExploding; ++i)
    {
        frame();
        float n[3], p[3];
        pBomber->GetGameplayPosition(n);
        pPlayer->GetPosition(p);
        fClosest = std::min(fClosest, std::hypot(n[0] - p[0], n[2] - p[2]));
    }
    ASSERT_EQ(pExplode->GetState(), int32_t(CGameComponent_Attack_Explode::e_ExplodeExploding)) << "it went for the player";
    EXPECT_EQ(pBomber->GetBrain()->GetActiveBehaviour(), nExplode);
    EXPECT_LT(fClosest, 120.0f + 30.0f) << "it came within its reach";
    // The walker stands beside it, on its far side from the player, as it goes off.
    const auto besideFrame = [&]() {
        float b[3];
        pBomber->GetGameplayPosition(b);
        const float aBeside[3] = {b[0] + 60.0f, b[1], b[2]};
        pNeighbour->SetPosition(aBeside, true);
        frame();
    };
    for (int i = 0; i < 60 * 5 && pExplode->GetState() == CGameComponent_Attack_Explode::e_ExplodeExploding; ++i)
        besideFrame();
    ASSERT_EQ(pExplode->GetState(), int32_t(CGameComponent_Attack_Explode::e_ExplodeDone)) << "it blew itself up";
    const float fPlayerLife = pPlayer->GetLife(), fNeighbourLife = pNeighbour->GetLife();
    float aCentre[3], aPlayer[3], aNeighbour[3];
    pBomber->GetGameplayPosition(aCentre);
    pPlayer->GetPosition(aPlayer);
    pNeighbour->GetGameplayPosition(aNeighbour);
    const auto distance = [&](const float* p) { return std::sqrt((p[0] - aCentre[0]) * (p[0] - aCentre[0]) +
                                                                 (p[1] - aCentre[1]) * (p[1] - aCentre[1]) +
                                                                 (p[2] - aCentre[2]) * (p[2] - aCentre[2])); };
    const float fPlayerShare = CNpcComponent_DeadExplode::FallOff(pBurst->GetDesc(), distance(aPlayer));
    const float fNeighbourShare = CNpcComponent_DeadExplode::FallOff(pBurst->GetDesc(), distance(aNeighbour));
    ASSERT_GT(fPlayerShare, 0.0f) << "the player stands within the burst";
    ASSERT_GT(fNeighbourShare, 0.0f);
    // Its own hit takes its life at once where it is simulated; what is shown of it (and of the burst's hits)
    // follows with the replicated state.
    struct
    {
        float fLife;
        uint8_t bFlag;
    } life = {-1.0f, 0};
    pBomber->SendGameplayMessage(e_MsgLifeGet, &life, 8);
    EXPECT_EQ(life.fLife, 0.0f) << "its own hit took its life";
    const auto burst = [&]() {
        return pBomber->IsDead() && pBomber->GetBrain()->GetActiveBehaviour() == nBurst &&
               pPlayer->GetLife() < fPlayerLife && pNeighbour->GetLife() < fNeighbourLife;
    };
    for (int i = 0; i < 60 && !burst(); ++i)
        besideFrame();
    EXPECT_TRUE(pBomber->IsDead()) << "its own hit killed it (life " << pBomber->GetLife() << ")";
    EXPECT_EQ(pBomber->GetBrain()->GetActiveBehaviour(), nBurst) << "its body burst";
    EXPECT_EQ(pBurst->GetKillingHit().m_nAttackerId, pBomber->GetNetworkId());
    const CGameDataXML* pData = CGameDataXML::Get();
    ASSERT_NE(pData, nullptr);
    const float fCurve = pData->GetCurve(e_CurveNpcDamageFactor).Evaluate(GetGameLevels().m_nProfileLevel);
    EXPECT_LT(pPlayer->GetLife(), fPlayerLife) << "the burst hurt the player";
    EXPECT_NEAR(fPlayerLife - pPlayer->GetLife(), std::min(fPlayerLife, SampleData::kBomberBlastDamage * fPlayerShare * fCurve), 0.5f);
    // The walker's shown life travels as a whole percentage of its maximum.
    EXPECT_NEAR(fNeighbourLife - std::max(0.0f, pNeighbour->GetLife()),
                std::min(fNeighbourLife, pBurst->GetDesc().fNpcDamage * fNeighbourShare * fCurve), 0.01f * fNeighbourLife + 0.5f)
        << "the burst hurt the walker beside it";
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("BomberBurst.png"));
}

// At night the camp's bomber, whole, strikes at the player as the walker does; the player's lamp (lit by itself
// in the dark) on its face for a quarter of a second sets it off all the same: it takes its explode attack,
// blows itself up and its burst hurts the player. The last frame is kept.
TEST_F(SampleDataRun, AtNightThePlayersLampOnTheBombersFaceSetsItOff)
{
    SCampStart camp;
    ASSERT_NO_FATAL_FAILURE(camp.Start());
    CMainGame& game = *camp.pGame;
    CPersonnage* pPlayer = camp.FramesUntilPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const auto frame = [&]() {
        CloseTutorial();
        game.Frame();
    };
    CGameEntity_Character* pBomber = ActiveSampleNpcOfKind(SampleData::kBomberNpc);
    ASSERT_NE(pBomber, nullptr) << "the camp's raid placed its bomber";
    CGameComponent_Attack_Explode* pExplode = nullptr;
    CGameComponent_LaunchAttackInLight* pLight = nullptr;
    const int32_t nExplode = ComponentIndexOf(*pBomber, &pExplode);
    const int32_t nStrike = ComponentIndexOf<CGameComponent_Attack_Melee>(*pBomber);
    ASSERT_GE(nExplode, 0);
    ASSERT_GE(nStrike, 0);
    ASSERT_GE(ComponentIndexOf(*pBomber, &pLight), 0);
    for (int i = 0; i < 300 && !game.IsLevelStartFadeDone(); ++i)
        frame();
    ASSERT_NO_FATAL_FAILURE(SendAwayFightersBut(pBomber));
    // The night held at 22:00: the player's lamp comes on.
    CDayNightCycle* pCycle = CDayNightCycle::Get();
    ASSERT_NE(pCycle, nullptr);
    pCycle->m_bRunning = false;
    pCycle->m_fHourOffset += 22.0f - pCycle->GetHour();
    ASSERT_TRUE(pCycle->IsNight());
    for (int i = 0; i < 30 && pPlayer->GetFlashlightByte() == 0; ++i)
        frame();
    ASSERT_NE(pPlayer->GetFlashlightByte(), 0) << "the lamp came on in the dark";

    // The player stands before it, facing it with his lamp: it comes at him with its strike, then its lamp-lit
    // face sets it off.
    ASSERT_NO_FATAL_FAILURE(StandPlayerBefore(*pPlayer, *pBomber, 280.0f));
    bool bStruck = false;
    for (int i = 0; i < 60 * 20 && pExplode->GetState() != CGameComponent_Attack_Explode::e_ExplodeExploding; ++i)
    {
        float n[3], p[3];
        pBomber->GetGameplayPosition(n);
        pPlayer->GetPosition(p);
        const float l = std::hypot(n[0] - p[0], n[2] - p[2]);
        if (l > 0.0f)
        {
            const float aFacing[3] = {(n[0] - p[0]) / l, 0.0f, (n[2] - p[2]) / l};
            pPlayer->SetDirection(aFacing);
        }
        frame();
        bStruck = bStruck || pBomber->GetBrain()->GetActiveBehaviour() == nStrike;
    }
    EXPECT_TRUE(bStruck) << "whole, it came at the player with its strike";
    ASSERT_EQ(pExplode->GetState(), int32_t(CGameComponent_Attack_Explode::e_ExplodeExploding)) << "the lamp set it off";
    EXPECT_EQ(pBomber->GetBrain()->GetActiveBehaviour(), nExplode);
    EXPECT_EQ(pLight->GetLightingPlayer(), pPlayer->GetNetworkId());
    struct
    {
        float fValue;
        uint8_t bFlag;
    } life = {-1.0f, 0}, maximum = {-1.0f, 0};
    pBomber->SendGameplayMessage(e_MsgLifeGet, &life, 8);
    pBomber->SendGameplayMessage(e_MsgLifeGetMaximum, &maximum, 8);
    EXPECT_GT(life.fValue, maximum.fValue * SampleData::kBomberExplodeBelow * 0.01f) << "whole: its life did not choose it";
    const float fPlayerLife = pPlayer->GetLife();
    for (int i = 0; i < 60 * 5 && !(pBomber->IsDead() && pPlayer->GetLife() < fPlayerLife); ++i)
        frame();
    EXPECT_TRUE(pBomber->IsDead()) << "it blew itself up";
    EXPECT_LT(pPlayer->GetLife(), fPlayerLife) << "its burst hurt the player";
    ASSERT_NE(game.GetDisplay(), nullptr);
    EXPECT_TRUE(game.GetDisplay()->SaveLastFramePng("BomberLit.png"));
}
