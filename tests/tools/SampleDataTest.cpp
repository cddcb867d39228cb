// The sample data set: generated into a temporary folder, each file read back through the game's own
// readers, and the committed data folder equal to a fresh generation.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <SFML/Audio/InputSoundFile.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <tinyxml2.h>

#include "game/levels/level/LevelContent.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/media/script/ScriptProgram.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/material/MaterialFile.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/entities/entity/ComponentKinds.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/WorldFile.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/RaidLoader.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "engine/foundation/text/ZorvFont.h"
#include "tools/resource_samples/ResourceSamples.h"
#include "tools/sample_data/CampObjectSamples.h"
#include "tools/sample_data/WalkerSamples.h"
#include "tools/sample_data/WorkshopSamples.h"
#include "engine/foundation/io/Crc32.h"
#include "tools/sample_data/CampAttackSamples.h"
#include "game/data/config/TuningFile.h"
#include "game/data/database/XmlDataSets.h"
#include "game/data/database/StringId.h"
#include "game/player/character/Personnage.h"
#include "game/player/weapons/AimCodes.h"
#include "game/data/combat/WeaponAnimSets.h"
#include "game/data/database/GameDataXML.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/GameLevel.h"
#include "engine/foundation/io/File.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/objects/defences/Barricade.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/scene/material/Semantic.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/instances/MeshInstance.h"
#include "game/levels/instances/MeshInstance.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "tools/sample_data/CampMeshItems.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/level/RaidInfo.h"
#include "platform/render/ShaderBlob.h"
#include "tools/sample_data/CampGroundObjects.h"
#include "tools/sample_data/SampleData.h"
#include "tools/sample_data/ReferenceSaves.h"
#include "tools/sample_data/ShowcaseLevel.h"
#include "game/camp/services/CampEntity.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/services/GlobalLevel.h"
#include "online/http/SaveHttp.h"
#include "online/http/Vcdiff.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/attacks/AttackUnderwater.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/rewards/AlienTransform.h"
#include "tests/game/levels/level/RaidLoaderServicesBase.h"

namespace
{
namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Relative paths of the regular files under a folder.
std::set<std::string> FilesUnder(const fs::path& root)
{
    std::set<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.insert(fs::relative(e.path(), root).generic_string());
    return files;
}

// The suite's tests read one generation (a generation takes seconds: navigation, collision and movies),
// made by the first test to run, after the tables are set up as for every test, and removed at the end.
class SampleDataTest : public AssetTablesTest
{
protected:
    static void TearDownTestSuite()
    {
        std::error_code error;
        if (!s_generated.empty())
            fs::remove_all(s_generated, error);
        s_generated.clear();
    }
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        if (s_generated.empty())
        {
            const fs::path out = fs::temp_directory_path() / ("sample_data_" + std::to_string(::getpid()));
            std::error_code error;
            fs::remove_all(out, error);
            UseGeneratorTables();
            ASSERT_TRUE(SampleData::Write(out.string(), {}));
            s_generated = out;
        }
        m_out = s_generated;
    }
    std::string In(const char* szRelative) const { return (m_out / szRelative).string(); }
    // The mesh tables as the generator sets them up (the next test's set-up makes them again).
    static void UseGeneratorTables()
    {
        MeshReleaseTable();
        ASSERT_TRUE(InitMeshTable(SampleData::kMeshTableCapacity, 4));
        FreeCpuMeshTable();
        ASSERT_TRUE(InitCpuMeshTable(SampleData::kCpuMeshTableCapacity, 32));
    }

    fs::path m_out;
    inline static fs::path s_generated;
};
} // namespace

TEST_F(SampleDataTest, GameDataSetsTuningValuesAndTextIdsAreRead)
{
    const std::string documents = In(SampleData::kDocumentsFolder);
    {
        const CGameDataXML data(documents.c_str());
        EXPECT_EQ(data.GetSoundEnvironmentCount(), 3);
        EXPECT_EQ(data.FindSoundEnvironmentIndex("SOUND_ENVIRONMENT_SWAMP"), 2);
        EXPECT_EQ(data.GetDifficultyCount(), 1);
        EXPECT_EQ(data.GetFilters().entries.size(), 2u);
        EXPECT_NE(CDataChecksum::GetChecksum(), 0u);
        CDataChecksum::Reset();
        // The starting kit, the projectile weapons, the fire weapons, the flamethrower's sight, the storage
        // chest's kit, the smouldering torch stub, the camp's wood, the pet crow, the debug item, the debug
        // bundle and the supply crate: every reference resolves, the bundle's list too.
        EXPECT_EQ(data.GetObjectCount(), 45);
        // The javelin comes back after a throw: its shaft always stays, with its pool of bodies.
        const SObjectRecord* pShaft = data.GetObjectRecord(data.FindObjectIndexByName("ID_JAVELIN_SHAFT"));
        ASSERT_NE(pShaft, nullptr);
        EXPECT_EQ(pShaft->ammunition.fPercentCanBeLoot, 100.0f);
        EXPECT_GT(pShaft->GetPhysicObjectCount(), 0);
        const SObjectRecord* pStub = data.GetObjectRecord(data.FindObjectIndexByName(SampleData::kCampTorchStubId));
        ASSERT_NE(pStub, nullptr);
        EXPECT_EQ(pStub->nKind, e_ItemSmouldering);
        EXPECT_TRUE(pStub->bGroundEffect) << "its tip may smoke";
        // The debug item that every emptied inventory holds.
        const int32_t nDebugItem = data.FindObjectIndexById(HashStringId("ID_QUEST_OBJECT_DEBUG_ITEM"));
        ASSERT_GE(nDebugItem, 0);
        EXPECT_EQ(data.GetObjectRecord(nDebugItem)->nKind, e_ItemDebug);
        const int32_t nBundle = data.FindObjectIndexByName("ID_DEBUG_BULLET_BUNDLE");
        ASSERT_GE(nBundle, 0);
        EXPECT_EQ(data.GetObjectRecord(nBundle)->nKind, e_ItemDebug);
        EXPECT_EQ(data.GetObjectRecord(nBundle)->GetFirstListedItem(), data.FindObjectIndexByName("ID_BULLETS"));
        for (const char* pId : CPersonnage::kStartingKit)
            EXPECT_GE(data.FindObjectIndexByName(pId), 0) << pId;
        const SObjectRecord* pGrenade = data.GetObjectRecord(data.FindObjectIndexByName("ID_GRENADE"));
        ASSERT_NE(pGrenade, nullptr);
        ASSERT_EQ(pGrenade->weapon.compatibleAmmunition.size(), 1u);
        const SObjectRecord* pCharge = data.GetObjectRecord(pGrenade->weapon.compatibleAmmunition.front().nIndex);
        ASSERT_NE(pCharge, nullptr) << "the grenade's charge resolves";
        EXPECT_FLOAT_EQ(pCharge->ammunition.fDelayTime, 3.0f);
        // The fire bottle's charge is incendiary; the flamethrower streams its melee damage.
        const SObjectRecord* pBottle = data.GetObjectRecord(data.FindObjectIndexByName("ID_MOLOTOV_CHARGE"));
        ASSERT_NE(pBottle, nullptr);
        EXPECT_EQ(pBottle->ammunition.nDamageType, 1) << "DAMAGE_TYPE_INCENDIARY";
        const SObjectRecord* pFlamer = data.GetObjectRecord(data.FindObjectIndexByName("ID_FLAMETHROWER"));
        ASSERT_NE(pFlamer, nullptr);
        EXPECT_EQ(pFlamer->weapon.nWeaponType, 12) << "WEAPON_TYPE_FLAMETHROWER";
        EXPECT_FLOAT_EQ(pFlamer->weapon.fMeleeDamage, 30.0f);
        // The quick-use consumables carry their use time and effects.
        const SObjectRecord* pMedkit = data.GetObjectRecord(data.FindObjectIndexByName("ID_MEDKIT"));
        ASSERT_NE(pMedkit, nullptr);
        EXPECT_FLOAT_EQ(pMedkit->potion.fHeal, 40.0f);
        EXPECT_FLOAT_EQ(pMedkit->fTimeToUse, 150.0f);
        EXPECT_GE(data.GetObjectRecord(data.FindObjectIndexByName("ID_WATER_BOTTLE"))->nRewardObjectIndex, 0);
        EXPECT_EQ(data.GetObjectRecord(data.FindObjectIndexByName("ID_TOOL_FLASHLIGHT"))->nKind, e_ItemLight);
        const SObjectRecord* pRifle = data.GetObjectRecord(data.FindObjectIndexByName("ID_RIFLE"));
        ASSERT_NE(pRifle, nullptr);
        EXPECT_EQ(pRifle->weapon.compatibleAmmunition[0].nIndex, data.FindObjectIndexByName("ID_BULLETS"));
        EXPECT_GE(data.GetObjectRecord(data.FindObjectIndexByName("ID_POTION"))->nRewardObjectIndex, 0);
        EXPECT_EQ(data.GetBuilding(0)->nBuildingRecipe, 0);
        // The workshop's recipes by level: its own and the chest's kit (level 0), then the spikes (level 1).
        EXPECT_EQ(data.GetBuilding(0)->recipes, (std::vector<int32_t>{0, 3, 1}));
        // The storage chest is one of the camp's chest buildings, placed from its kit.
        const int32_t nChest = data.FindObjectIndexById(HashStringId("ID_BUILDING_CHEST"));
        ASSERT_NE(data.GetBuilding(nChest), nullptr);
        const SObjectRecord* pChestKit = data.GetObjectRecord(data.FindObjectIndexByName("ID_KIT_CHEST"));
        ASSERT_NE(pChestKit, nullptr);
        EXPECT_EQ(data.GetBuilding(0)->nBaseDurability, 500) << "the workshop's upgrade data";
        EXPECT_EQ(data.GetBuilding(0)->upgrades.size(), 2u);
        // The workshop's display mesh plays its animation; the emitter's keeper is the camp's talker on its bone.
        ASSERT_GE(data.GetBuilding(0)->meshes.size(), 2u);
        EXPECT_EQ(data.GetBuilding(0)->meshes[1].display.sAnimFile, SampleData::kWorkshopAnimation);
        const SBuildingRecord* pEmitter = data.GetBuilding(data.FindObjectIndexById(HashStringId(SampleData::kCampEmitterId)));
        ASSERT_NE(pEmitter, nullptr);
        ASSERT_EQ(pEmitter->npcPlaces.nCount, 1);
        EXPECT_EQ(pEmitter->npcPlaces.aEntries[0].nBoneId, HashStringId(SampleData::kEmitterKeeperBone));
        EXPECT_EQ(pEmitter->npcPlaces.aEntries[0].nNpcId,
                  HashName(SampleData::kCampTalkerNpc, int32_t(std::strlen(SampleData::kCampTalkerNpc))));
        EXPECT_TRUE(data.GetBuilding(data.FindObjectIndexById(HashStringId("ID_SPIKES")))->AreTrapLevelsComplete());
        EXPECT_NE(data.GetBuilding(data.FindObjectIndexById(HashStringId(CPersonnage::kPrivateChestBuilding))), nullptr);
        EXPECT_EQ(data.GetLootListCount(), 1);
        EXPECT_EQ(data.GetCampDesc().GetMaxLevel(), 5);
        EXPECT_EQ(data.GetAttackWave(0)->npcs.size(), 2u);
        // The achievements' requirements name the kit's recipes and item and the camp's quest.
        const CAchievementsInfoXML achievements((documents + CAchievementsInfoXML::kFileName).c_str());
        EXPECT_EQ(achievements.GetAchievementInfo(43)->nValue, 10);
        EXPECT_EQ(achievements.GetAchievementInfo(42)->requirements.size(), 1u);
        EXPECT_TRUE(achievements.CheckRequirements());
        ASSERT_EQ(data.GetSkillCount(), 5);
        // The character's lockpicking: its one step gives the ability to pick locks.
        const SSkillRecord* pLockpicking = data.GetSkill(data.FindSkillIndexByName("ID_SKILL_LOCKPICKING"));
        ASSERT_NE(pLockpicking, nullptr);
        EXPECT_EQ(pLockpicking->nSkillType, e_SkillTypeCharacter);
        ASSERT_EQ(pLockpicking->steps.size(), 1u);
        float fPicklock = 0.0f;
        EXPECT_TRUE(pLockpicking->steps[0].modifier.FindStatBonus(19, fPicklock)) << "PicklockPossibility";
        EXPECT_EQ(fPicklock, 1.0f);
        EXPECT_FALSE(data.GetSkill(0)->IsExcluded());
        EXPECT_TRUE(data.GetSkill(3)->bHidden && data.GetSkill(3)->bRemoved) << "the retired skill's flags";
        ASSERT_EQ(data.GetSkill(1)->parents.size(), 1u);
        EXPECT_EQ(data.GetSkill(1)->parents[0].nParent, 0) << "the rifle master waits for the rifle expert";
        EXPECT_EQ(data.GetSkill(2)->nSkillType, e_SkillTypeCamp);
        EXPECT_EQ(data.GetIntraCampQuestCount(), 1);
        EXPECT_EQ(data.GetDestructible(0)->nLootListId, HashStringId("LOOT_CRATE"));
        ASSERT_EQ(data.GetQuestCount(), 5);
        EXPECT_EQ(data.GetQuest(0)->nId, HashStringId("QUEST_ID_CAMP"));
        EXPECT_EQ(data.GetQuest(1)->nId, HashStringId("QUEST_ID_S01E02")) << "the quest that opens the base";
        EXPECT_EQ(data.GetQuest(0)->aObjectives[0].nKind, e_QuestTalk);
        // Its secondary objective opens the camp's locked chest (its search object).
        ASSERT_EQ(data.GetQuest(0)->nObjectiveCount, 2);
        EXPECT_EQ(data.GetQuest(0)->aObjectives[1].nKind, e_QuestOpen);
        EXPECT_EQ(uint32_t(data.GetQuest(0)->aObjectives[1].nTargetId), HashStringId("SEARCH_CHEST"));
        EXPECT_TRUE(data.GetQuest(0)->aObjectives[1].bSecondary);
        // The camp's attack quest: its one objective is the attack "WAVE_FIRST", worth 150 experience.
        const SQuestRecord* pAttack = data.GetQuest(2);
        EXPECT_EQ(pAttack->nId, HashStringId("QUEST_ID_CAMP_ATTACK"));
        ASSERT_EQ(pAttack->nObjectiveCount, 1);
        EXPECT_EQ(pAttack->aObjectives[0].nKind, e_QuestAttackCamp);
        EXPECT_EQ(pAttack->aObjectives[0].nExperience, 150);
        EXPECT_EQ(uint32_t(pAttack->nAttackWaveId), HashStringId("WAVE_FIRST"));
        // The showcase's quest: its one objective, the player in the showcase's trigger.
        const SQuestRecord* pStand = data.GetQuest(3);
        EXPECT_EQ(pStand->nId, HashStringId("QUEST_ID_SHOWCASE_HERB"));
        ASSERT_EQ(pStand->nObjectiveCount, 1);
        EXPECT_EQ(pStand->aObjectives[0].nKind, e_QuestTrigger);
        EXPECT_EQ(pStand->aObjectives[0].nTargetKind, 0) << "the player";
        EXPECT_EQ(pStand->aObjectives[0].nTriggerId, GameplayNameId("TRIGGER_SHOWCASE_HERB"));
        // The bunker's: the same objective, which asks for the bunker dust every frame it holds.
        const SQuestRecord* pBunker = data.GetQuest(4);
        EXPECT_EQ(pBunker->nId, HashStringId("QUEST_ID_BUNKER_DUST"));
        ASSERT_EQ(pBunker->nObjectiveCount, 1);
        EXPECT_EQ(pBunker->aObjectives[0].nTriggerId, GameplayNameId("TRIGGER_SHOWCASE_HERB"));
        EXPECT_EQ(pBunker->aObjectives[0].pfnAll, FindQuestEffect("bunker_dust"));
        EXPECT_NE(pBunker->aObjectives[0].pfnAll, nullptr);
        EXPECT_EQ(data.GetRecipe(1)->nConditionCount, 1) << "the spikes wait for a workshop";
        // The NPC kind's elements are all read against the database: every family attaches its component,
        // the armour finds its loot item and the loot list reaches the character's loot component.
        const CNpcDescriptionTable npcs((documents + CNpcDescriptionTable::kFileName).c_str());
        ASSERT_EQ(npcs.GetDescriptionCount(), 12) << "the walker, the camp's talker, the armoured walker, the gunner, "
                                                     "the crow's bird, the spitter, the transform's animal, the swimmer, "
                                                     "the bomber, the brute, and the bunker's escort and watcher";
        // The camp's attack sends a wave the descriptions define at every building, the workshop named too.
        ASSERT_EQ(data.GetAttackWaveCount(), 1);
        ASSERT_FALSE(data.GetAttackWave(0)->npcs.empty());
        for (const SWaveNpc& npc : data.GetAttackWave(0)->npcs)
            EXPECT_GE(npcs.FindWaveIndex(int32_t(npc.nNpcId)), 0) << "a wave of the NPC descriptions";
        EXPECT_EQ(data.GetAttackWave(0)->npcs[1].nBuildingIndex, 0) << "the workshop";
        const CGameEntity_Character* pWalker = npcs.GetDescription(0)->instances.at(1);
        int32_t nDescribed = 0;
        const CGameComponent_Armor* pArmor = nullptr;
        const CGameComponent_NpcLoot* pLoot = nullptr;
        for (int32_t i = 0; i < pWalker->GetComponentCount(); ++i)
        {
            nDescribed += dynamic_cast<const CNpcComponentRecord*>(pWalker->GetComponent(i)) ? 1 : 0;
            pArmor = pArmor ? pArmor : dynamic_cast<const CGameComponent_Armor*>(pWalker->GetComponent(i));
            pLoot = pLoot ? pLoot : dynamic_cast<const CGameComponent_NpcLoot*>(pWalker->GetComponent(i));
        }
        EXPECT_EQ(nDescribed, 30) << "every element with a component, the scaler of the life, the finishing test";
        EXPECT_GT(pWalker->FindComponentIndex(e_ComponentKind_Life), 0) << "the life is the entities' own";
        ASSERT_NE(pArmor, nullptr);
        EXPECT_EQ(pArmor->GetParams().List("loot").size(), 1u);
        ASSERT_NE(pLoot, nullptr);
        EXPECT_EQ(pLoot->GetLootList(), 0);
        EXPECT_EQ(pWalker->GetTeam(), 2);
    }
    const CWeaponAnimSetsXML animSets((documents + "WeaponAnimSets.xml").c_str());
    EXPECT_EQ(animSets.GetCount(), 6) << "the hands and the five projectile weapon sets";
    {
        const CNpcDescriptionTable npcs((documents + CNpcDescriptionTable::kFileName).c_str());
        ASSERT_EQ(npcs.GetDescriptionCount(), 12) << "the walker, the camp's talker, the armoured walker, the gunner, "
                                                     "the crow's bird, the spitter, the transform's animal, the swimmer, "
                                                     "the bomber, the brute, and the bunker's escort and watcher";
        EXPECT_EQ(npcs.GetDescription(0)->nInstanceCount, 9)
            << "the raid's two walkers, the camp group's, three for the camp's roaming wave and three for a group "
               "or a wave";
        // The talker: a talking kind that stays where he stands.
        const SNpcDescription* pTalker = npcs.GetDescription(1);
        ASSERT_NE(pTalker, nullptr);
        EXPECT_EQ(pTalker->sName, SampleData::kCampTalkerNpc);
        EXPECT_TRUE(pTalker->bDoNotDisappear);
        ASSERT_FALSE(pTalker->instances.empty());
        EXPECT_GE(pTalker->instances[0]->FindComponentIndex(22), 0) << "his talk";
        // The animal an alien transformation turns an NPC into: a name the transform draws, found by that name,
        // with its ready entities.
        const char* const* pAnimalsEnd = CNpcComponent_AlienTransform::kAnimalNames + CNpcComponent_AlienTransform::kAnimalCount;
        EXPECT_NE(std::find_if(CNpcComponent_AlienTransform::kAnimalNames, pAnimalsEnd,
                               [](const char* p) { return std::string(p) == SampleData::kAnimalNpc; }),
                  pAnimalsEnd);
        const int32_t nAnimal = npcs.FindNpcDescriptionIndex(NpcNameId(SampleData::kAnimalNpc));
        ASSERT_GE(nAnimal, 0);
        const SNpcDescription* pAnimal = npcs.GetDescription(nAnimal);
        ASSERT_EQ(pAnimal->instances.size(), 2u);
        EXPECT_GE(pAnimal->instances[0]->FindComponentIndex(e_ComponentKind_Life), 0);
        EXPECT_GE(pAnimal->instances[0]->FindComponentIndex(e_ComponentKind_HitReaction), 0)
            << "it grows in when it appears";
        // The swimmer: its underwater attack, chosen by the water chooser (the only attack it may choose).
        const int32_t nSwimmer = npcs.FindNpcDescriptionIndex(NpcNameId(SampleData::kSwimmerNpc));
        ASSERT_GE(nSwimmer, 0);
        const SNpcDescription* pSwimmer = npcs.GetDescription(nSwimmer);
        ASSERT_EQ(pSwimmer->instances.size(), 1u);
        const CGameEntity_Character& swimmer = *pSwimmer->instances[0];
        const CNpcComponentAttackUnderwater* pUnderwater = nullptr;
        const CGameComponent_ChooseAttack_WaterRandom* pWaterChooser = nullptr;
        for (int32_t i = 0; i < swimmer.GetComponentCount(); ++i)
        {
            pUnderwater = pUnderwater ? pUnderwater : dynamic_cast<const CNpcComponentAttackUnderwater*>(swimmer.GetComponent(i));
            pWaterChooser = pWaterChooser ? pWaterChooser : dynamic_cast<const CGameComponent_ChooseAttack_WaterRandom*>(swimmer.GetComponent(i));
        }
        ASSERT_NE(pUnderwater, nullptr);
        EXPECT_FLOAT_EQ(pUnderwater->GetDesc().fDamage, SampleData::kSwimmerBiteDamage);
        EXPECT_NE(pWaterChooser, nullptr);
        // The bomber and the brute: each element becomes its component on every ready entity.
        const auto has = [&](const char* szKind, auto pick) {
            const int32_t nKind = npcs.FindNpcDescriptionIndex(NpcNameId(szKind));
            if (nKind < 0 || npcs.GetDescription(nKind)->instances.size() != 2u)
                return false;
            const CGameEntity_Character& npc = *npcs.GetDescription(nKind)->instances[0];
            for (int32_t i = 0; i < npc.GetComponentCount(); ++i)
                if (pick(npc.GetComponent(i)))
                    return true;
            return false;
        };
        EXPECT_TRUE(has(SampleData::kBomberNpc, [](const CGameComponent* p) { return dynamic_cast<const CGameComponent_Attack_Explode*>(p); }));
        EXPECT_TRUE(has(SampleData::kBomberNpc, [](const CGameComponent* p) { return dynamic_cast<const CGameComponent_LaunchAttackInLight*>(p); }));
        EXPECT_TRUE(has(SampleData::kBomberNpc, [](const CGameComponent* p) { return dynamic_cast<const CNpcComponent_DeadExplode*>(p); }));
        EXPECT_TRUE(has(SampleData::kBruteNpc, [](const CGameComponent* p) { return dynamic_cast<const CGameComponent_Attack_MeleeWalking*>(p); }));
        EXPECT_TRUE(has(SampleData::kBruteNpc, [](const CGameComponent* p) { return dynamic_cast<const CNpcComponent_HitMover*>(p); }));
        EXPECT_TRUE(has(SampleData::kBruteNpc, [](const CGameComponent* p) { return dynamic_cast<const CNpcComponent_StunFinish*>(p); }));
        const SNpcGroup* pGroup = npcs.GetGroup(npcs.FindGroupIndexByName("GROUP_WALKERS"));
        ASSERT_NE(pGroup, nullptr);
        EXPECT_EQ(pGroup->entries[0].nDescriptionIndex, 0);
        EXPECT_FLOAT_EQ(CNpcDescriptionTable::GetWaveDuration(npcs.GetWave(npcs.FindWaveIndexByName("WAVE_WALKERS"))),
                        20.0f);
    }
    const CMeleeCombosXML combos((documents + "MeleeCombos.xml").c_str());
    ASSERT_EQ(combos.GetComboSetCount(), 1);
    ASSERT_EQ(combos.GetComboAttackCount(0), 2);
    EXPECT_EQ(combos.GetComboAttack(0, 0).nFollowKind, e_FollowAnimation) << "the first jab starts a combo";
    EXPECT_EQ(combos.GetComboAttack(0, 1).nFollowTypeId, combos.GetComboAttack(0, 0).nTypeId);
    const CFinishMovesXML finishMoves((documents + CFinishMovesXML::kFileName).c_str());
    EXPECT_EQ(finishMoves.PickFinishMove(e_FinishSideLeft, 0, -1), 1);
    const CPersoApparenceXML custom((documents + CPersoApparenceXML::kFileName).c_str(), (m_out.string() + "/").c_str());
    // Two bodies: the first with two heads and two hair styles (the second in two colours), the second with
    // one head, two skins and one hair style.
    ASSERT_EQ(custom.GetCharacterCount(), 2);
    EXPECT_EQ(custom.GetCount(0, 1, 0, 0), 2);
    EXPECT_EQ(custom.GetCount(0, 6, 0, 0), 3);
    EXPECT_EQ(custom.GetCount(0, 7, 2, 0), 2);
    EXPECT_EQ(custom.GetCount(1, 1, 0, 0), 1);
    EXPECT_EQ(custom.GetCount(1, 0, 0, 0), 2);
    EXPECT_EQ(custom.GetCount(1, 6, 0, 0), 2);

    ASSERT_TRUE(CFileVar::Load(In(SampleData::kTuningFile).c_str()));
    for (int i = 0; i < CFileVar::kCount; ++i)
        EXPECT_TRUE(CFileVar::IsFound(i)) << CFileVar::GetName(i);
    EXPECT_FLOAT_EQ(CFileVar::GetValue(142), 55.0f);
    CFileVar::ResetToDefaults();

    CTextTable texts;
    ASSERT_TRUE(texts.Parse(In("Layer1/Common.h").c_str()));
    ASSERT_TRUE(texts.Parse(In("Layer1/Local.h").c_str()));
    EXPECT_EQ(CTextTable::GetTextId("TXT_FILTER_WEAPONS"), int32_t(PackResourceId(1, e_ResourceData, 0x5A12)));
    EXPECT_EQ(CTextTable::GetTextId("TXT_LOCAL_TITLE"), int32_t(PackResourceId(0, e_ResourceData, 1)));
    for (bool bCommon : {true, false})
        for (const auto& [name, id] : SampleTextIds(bCommon))
            EXPECT_EQ(CTextTable::GetTextId(name.c_str()), id) << name;

    // With the text names known, each step of a listed skill is described on two lines: its description
    // text and the one after it, both non-empty sample texts.
    const CGameDataXML data(documents.c_str());
    CDataChecksum::Reset();
    const std::vector<std::pair<std::string, int32_t>> commonIds = SampleTextIds(true);
    const auto TextOf = [&](int32_t nId) -> std::string {
        for (size_t i = 0; i < commonIds.size(); ++i)
            if (commonIds[i].second == nId)
                return kSampleCommonTexts[i].pText;
        return {};
    };
    for (int32_t i = 0; i < data.GetSkillCount(); ++i)
        if (const SSkillRecord* pSkill = data.GetSkill(i); pSkill && !pSkill->IsExcluded())
            for (size_t n = 0; n < pSkill->steps.size(); ++n)
            {
                const int32_t nText = pSkill->steps[n].nDescriptionTextId;
                EXPECT_FALSE(TextOf(nText).empty()) << pSkill->sId << " step " << n;
                EXPECT_FALSE(TextOf(nText + 1).empty()) << pSkill->sId << " step " << n << ", second line";
            }
}

TEST_F(SampleDataTest, EveryRangedAimCodeHasASampleWeaponWithItsAnimationSet)
{
    const std::string documents = In(SampleData::kDocumentsFolder);
    // The animation sets first: a weapon resolves its set's name as it loads (index 0, the hands, when
    // the name is unknown).
    const CWeaponAnimSetsXML animSets((documents + "WeaponAnimSets.xml").c_str());
    const CGameDataXML data(documents.c_str());
    for (const int32_t nCode : {e_AimCode_FireArms, e_AimCode_Longbow, e_AimCode_Crossbow, e_AimCode_Grenade,
                                e_AimCode_Javelin, e_AimCode_Mine})
    {
        const SObjectRecord* pWeapon = nullptr;
        for (int32_t i = 0; i < data.GetObjectCount() && !pWeapon; ++i)
        {
            const SObjectRecord* p = data.GetObjectRecord(i);
            if (p && p->nKind == e_ItemWeapon && AimCodeOfWeaponType(p->weapon.nWeaponType) == nCode &&
                p->weapon.nAnimSet > 0)
                pWeapon = p;
        }
        ASSERT_NE(pWeapon, nullptr) << "aim code " << nCode << ": a weapon with an animation set of its own";
        EXPECT_NE(animSets.GetAnimSet(pWeapon->weapon.nAnimSet), nullptr) << pWeapon->sId;
        if (nCode == e_AimCode_Mine)
            continue; // the mine is its own charge
        ASSERT_FALSE(pWeapon->weapon.compatibleAmmunition.empty()) << pWeapon->sId;
        const SObjectRecord* pAmmo = data.GetObjectRecord(pWeapon->weapon.compatibleAmmunition.front().nIndex);
        ASSERT_NE(pAmmo, nullptr) << pWeapon->sId << ": its ammunition resolves";
        EXPECT_EQ(pAmmo->nKind, e_ItemAmmunition) << pWeapon->sId;
    }
}

TEST_F(SampleDataTest, ResourceBanksGiveTheFontsStartUpChecks)
{
    InitResourceBanks();
    RegisterCommonResourceHandlers();
    const std::string sRoot = m_out.string();
    ASSERT_TRUE(LoadLanguageResourceFiles(sRoot.c_str(), ".eng"));
    EXPECT_TRUE(CheckDefaultFont());
    for (const uint32_t nFont : {0x1030000u, 0x1030001u, 0x1030002u}) // the interface, title and button fonts
        EXPECT_NE(GetResourceFont(nFont), nullptr) << std::hex << nFont;
    EXPECT_EQ(GetResourceFont(0x1030003u), nullptr);
    uint32_t nSize = 0;
    ASSERT_NE(GetResourceData(PackResourceId(0, e_ResourceData, 0), &nSize), nullptr);
    EXPECT_EQ(nSize, 5u); // ".eng" and its terminator
    // The headers' names show their texts from the banks.
    auto ExpectText = [](int32_t nId, const char* pText) {
        if (*pText == '\0')
        {
            // An empty text ends the run of texts read from a name on: it shows nothing.
            const GlyphCode* pShown = CTextTable::GetText(nId);
            EXPECT_TRUE(!pShown || pShown[0] == 0) << nId;
            return;
        }
        GlyphCode aExpected[64];
        const int n = CodePageToGlyphs(GetCurrentCodePage(), pText, aExpected, 64);
        ASSERT_GT(n, 0) << pText;
        const GlyphCode* pShown = CTextTable::GetText(nId);
        ASSERT_NE(pShown, nullptr) << pText;
        EXPECT_TRUE(std::equal(aExpected, aExpected + n + 1, pShown)) << pText;
    };
    const auto common = SampleTextIds(true);
    const auto local = SampleTextIds(false);
    for (size_t i = 0; i < common.size(); ++i)
        ExpectText(common[i].second, kSampleCommonTexts[i].pText);
    for (size_t i = 0; i < local.size(); ++i)
        ExpectText(local[i].second, kSampleLocalTexts[i].pText);
    // The screens' texts at their own ids (the error screen's refused save among them).
    for (const SSampleTextAt& t : kSampleScreenTexts)
        ExpectText(int32_t(t.nId), t.pText);
    // The tutorial pages' lines too.
    for (const SSampleTextAt& t : kSampleTutorialTexts)
        ExpectText(int32_t(t.nId), t.pText);
    EXPECT_TRUE(LoadLogoResources(sRoot.c_str()));
    EXPECT_NE(GetResourceTextureRecord(PackResourceId(kLogoBank, e_ResourceTexture, 0)), nullptr);
    EXPECT_TRUE(LoadDebugResources(sRoot.c_str()));
    EXPECT_NE(GetResourceFont(kDebugFontId), nullptr);
    for (int nBank : {0, 1, kLogoBank, kDebugBank})
        UnloadResourceTypes(nBank, 0xF);
    // Every language the game may choose has its file.
    for (const std::string& sSuffix : SampleData::GameLanguages())
    {
        UnloadResourceTypes(0, 0xF);
        RegisterCommonResourceHandlers();
        EXPECT_TRUE(LoadResourceFile((sRoot + "/Layer1/Local_PC").c_str(), sSuffix.c_str(), -1, -1)) << sSuffix;
        const void* pData = GetResourceData(PackResourceId(0, e_ResourceData, 0), &nSize);
        ASSERT_NE(pData, nullptr) << sSuffix;
        EXPECT_EQ(std::string(static_cast<const char*>(pData)), sSuffix);
    }
    UnloadResourceTypes(0, 0xF);
}

// The fonts' glyphs drawn upright: a glyph's quad reads its page rows from the bottom of the page up (as
// every font page is stored), so down the quad a letter's left column shows where the letter has it: at
// the top for '7', at the foot for '_', all along for 'L', in the middle for 'o' (each of the letter's
// seven rows two texels high), in the interface and debug fonts. A letter with a descender hangs two texels
// lower: 'g' has its bowl's side at the small letters' height, below where '9' has its own.
TEST_F(SampleDataTest, TheFontsGlyphsAreDrawnUprightFromTheirCells)
{
    InitResourceBanks();
    RegisterCommonResourceHandlers();
    const std::string sRoot = m_out.string();
    ASSERT_TRUE(LoadLanguageResourceFiles(sRoot.c_str(), ".eng"));
    ASSERT_TRUE(LoadDebugResources(sRoot.c_str()));
    CFontDrawRecorder recorder;
    recorder.SetDisplaySize(1280, 720);
    SetFontDrawTarget(&recorder);
    struct SCase
    {
        char c;
        int nFirst, nLast; // rows of the letter's left column in its 16-row cell
    };
    constexpr SCase kCases[] = {{'7', 0, 1}, {'_', 12, 13}, {'L', 0, 13}, {'o', 6, 11}, {'9', 2, 5}, {'g', 6, 9}};
    for (const auto& [nFontId, nCodePage] : {std::pair{kDefaultFontId, kCodePage8Bit}, std::pair{kDebugFontId, kDebugCodePage}})
    {
        CZorvFont* pFont = GetResourceFont(nFontId);
        ASSERT_NE(pFont, nullptr) << std::hex << nFontId;
        for (const SCase& t : kCases)
        {
            const char text[2] = {t.c, 0};
            GlyphCode aGlyphs[2];
            ASSERT_EQ(CodePageToGlyphs(nCodePage, text, aGlyphs, 2), 1);
            const SGlyphRecord* pGlyph = pFont->GetGlyph(aGlyphs[0]);
            ASSERT_NE(pGlyph, nullptr);
            recorder.Clear();
            float x = 100.0f, y = 100.0f;
            pFont->DrawText(&x, &y, aGlyphs, false, 1, 0, false, true, false);
            ASSERT_EQ(recorder.Commands().size(), 1u) << t.c;
            const SFontVertex* v = recorder.Vertices(recorder.Commands()[0]);
            SResourceTexture* pPage = pFont->GetPage(pGlyph->m_nPage);
            ASSERT_NE(pPage, nullptr);
            uint32_t nPitch = 0;
            const uint8_t* pTexels = reinterpret_cast<const uint8_t*>(LockResourceTexture(pPage, &nPitch));
            ASSERT_NE(pTexels, nullptr);
            // Down the letter's left column (the cell's third column), one sample a row,
            // the page repeating as the renderer's sampler does.
            const float P = float(pPage->m_nHeight);
            const int nColumn = int(v[0].m_fU * float(pPage->m_nWidth)) + 2;
            const int nRows = pGlyph->m_nTexelHeight;
            std::vector<int> opaque;
            for (int i = 0; i < nRows; ++i)
            {
                const float fV = v[0].m_fV + (v[1].m_fV - v[0].m_fV) * (float(i) + 0.5f) / float(nRows);
                const int nRow = std::clamp(int((fV - std::floor(fV)) * P), 0, int(P) - 1);
                uint32_t nTexel = 0;
                std::memcpy(&nTexel, pTexels + size_t(nRow) * nPitch + size_t(nColumn) * 4, 4);
                if (nTexel >> 24)
                    opaque.push_back(i);
            }
            UnlockResourceTexture(pPage);
            ASSERT_FALSE(opaque.empty()) << std::hex << nFontId << " " << t.c;
            EXPECT_EQ(opaque.front(), t.nFirst) << std::hex << nFontId << " " << t.c;
            EXPECT_EQ(opaque.back(), t.nLast) << std::hex << nFontId << " " << t.c;
            EXPECT_EQ(int(opaque.size()), t.nLast - t.nFirst + 1) << std::hex << nFontId << " " << t.c;
        }
    }
    SetFontDrawTarget(nullptr);
    for (int nBank : {0, 1, kDebugBank})
        UnloadResourceTypes(nBank, 0xF);
}

// The common bank names the keyboard-bindings screen's 25 key prompts where the screen looks them up (its
// rows' keys at 0x10258C3 + row, Enter's at 0x1020015, Escape's at 0x10259FF) and lists one nested-text tag
// standing for the language bank's title: filled with those prompts, the tag table holds every row, and
// each name finds its own row.
TEST_F(SampleDataTest, TheCommonBankNamesTheKeyPromptsAndANestedTag)
{
    InitResourceBanks();
    RegisterCommonResourceHandlers();
    ASSERT_TRUE(LoadLanguageResourceFiles(m_out.string().c_str(), ".eng"));
    constexpr int kPrompts = 25;
    std::vector<SInlineTagCallbackRow> prompts(kPrompts);
    for (int i = 0; i < kPrompts; ++i)
    {
        prompts[size_t(i)].nNameId = i == 23 ? 0x1020015u : i == 24 ? 0x10259FFu : 0x10258C3u + uint32_t(i);
        prompts[size_t(i)].pContext = reinterpret_cast<void*>(intptr_t(i));
    }
    EXPECT_EQ(SetInlineTagCallbackRows(prompts.data(), kPrompts), kPrompts);
    ASSERT_EQ(FillInlineTagTable(), kInlineTagNameCount + 1 + kPrompts);
    const STextTag* pRows = GetInlineTagTable();
    const STextTag& nested = pRows[kInlineTagNameCount];
    EXPECT_EQ(nested.m_nKind, e_TagNested);
    GlyphCode aTitle[32];
    const int nTitle = CodePageToGlyphs(GetCurrentCodePage(), kSampleLocalTexts[0].pText, aTitle, 32);
    ASSERT_NE(nested.m_pNested, nullptr);
    EXPECT_TRUE(std::equal(aTitle, aTitle + nTitle + 1, nested.m_pNested));
    for (int nRow = 0; nRow <= kInlineTagNameCount + kPrompts; ++nRow)
    {
        const STextTag& row = pRows[nRow];
        if (nRow > kInlineTagNameCount)
        {
            EXPECT_EQ(row.m_nKind, e_TagCallback) << nRow;
            EXPECT_EQ(row.m_pContext, reinterpret_cast<void*>(intptr_t(nRow - kInlineTagNameCount - 1))) << nRow;
        }
        // The escape code and the row's name, followed by more text, match this row and no earlier one.
        std::vector<GlyphCode> text{GlyphCode(GetInlineTagEscape())};
        for (const GlyphCode* p = row.m_pName; *p; ++p)
            text.push_back(*p);
        text.insert(text.end(), {GlyphCode('1' + 1), GlyphCode('x' + 1), 0});
        int nLength = 0;
        EXPECT_EQ(MatchInlineTag(text.data(), &nLength), &row) << nRow;
    }
    EXPECT_EQ(pRows[kInlineTagNameCount + 1 + kPrompts].m_nKind, e_TagEnd);

    SetInlineTagCallbackRows(nullptr, 0);
    SetInlineTagTable(nullptr);
    SetInlineTagEscape(-1);
    for (int nBank : {0, 1})
        UnloadResourceTypes(nBank, 0xF);
}

TEST_F(SampleDataTest, RaidListNamesTheCampAsTheBaseRaidAndTheMenuLevel)
{
    ClearDataFolders();
    ASSERT_TRUE(AddDataFolder((m_out.string() + "/").c_str()));
    CRaidInfo& raids = CRaidInfo::Get();
    raids.Reset();
    ASSERT_TRUE(raids.LoadRaidsList(In(SampleData::kRaidsList).c_str()));
    EXPECT_EQ(raids.GetRaidCount(), 2);
    EXPECT_EQ(raids.GetBaseRaidId(), static_cast<int32_t>(HashStringId(SampleData::kCampRaidId)));
    EXPECT_EQ(raids.GetMenuRaidId(), static_cast<int32_t>(HashStringId(SampleData::kMenuRaidId)));
    char path[512];
    ASSERT_TRUE(raids.GetRaidLevelPath(path, sizeof(path), raids.GetBaseRaidId()));
    EXPECT_EQ(std::string(path), In(SampleData::kCampLevel)) << "the default quest's level";
    ASSERT_TRUE(raids.GetRaidLevelPath(path, sizeof(path), raids.GetMenuRaidId()));
    EXPECT_EQ(std::string(path), In(SampleData::kMenuLevel));

    // The menu level's file: a one-cell grid with one (empty) block, its world beside it.
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(path, doc), e_CipheredXmlLoaded);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const std::string text = printer.CStr();
    SLevelDescription level;
    ASSERT_TRUE(ParseLevelXml(text.data(), text.size(), path, nullptr, level));
    EXPECT_EQ(level.nSkipped, 0);
    EXPECT_EQ(level.nGridSide, 1);
    ASSERT_EQ(level.placements.size(), 1u);
    EXPECT_EQ(level.placements[0].nDef, 0);
    CutLevelExtension(path);
    EXPECT_EQ(std::string(path), In(SampleData::kMenuWorld));
    // Both levels have the "GameMap" picture in their folder, under the name the texture finder looks for
    // (else "Map loading error").
    for (const char* pLevel : {SampleData::kMenuLevel, SampleData::kCampLevel})
    {
        char folder[512];
        MakeLevelFolder(folder, sizeof(folder), In(pLevel).c_str());
        EXPECT_TRUE(MorvaEngine::CFile::Exists("gamemap.bmp", folder)) << folder;
    }
    raids.Reset();
    ClearDataFolders();
}

// What the camp's raid descriptions set, read as the game reads them.
class CRecordedRaidSettings : public CRaidLoaderServicesBase
{
public:
    void SetDayTime(int32_t nHoursMinutes, bool bCycling, float) override
    {
        nDayTime = nHoursMinutes;
        bDayCycling = bCycling;
    }
    void SetWeather(int32_t nType, bool bDynamic) override
    {
        nWeather = nType;
        bDynamicWeather = bDynamic;
    }
    bool SetWaterLevel(int32_t nIndex, float fHeight) override
    {
        water.push_back({nIndex, fHeight});
        return true;
    }
    int32_t nDayTime = -1, nWeather = -1;
    bool bDayCycling = false, bDynamicWeather = false;
    std::vector<std::pair<int32_t, float>> water;
};

// The camp's raid (a morning in soft sun), its night at 22:00 and its wet storm whose weather cycles on;
// each gives the class of the low block's water a height between the low block's floor and the others'.
TEST_F(SampleDataTest, TheCampRaidsSetTheirHourTheirWeatherAndTheLowBlocksWater)
{
    const struct
    {
        std::string sFile;
        int32_t nDayTime, nWeather;
        bool bDynamic;
    } cases[] = {
        {std::string(SampleData::kCampRaidFolder) + "raidinfos.xml", 1000, e_RaidWeatherSoftSun, false},
        {SampleData::kCampNightRaidFile, 2200, e_RaidWeatherSoftSun, false},
        {SampleData::kCampStormRaidFile, 1000, e_RaidWeatherWetStorm, true},
    };
    for (const auto& c : cases)
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(LoadCipheredXML(In(c.sFile.c_str()).c_str(), doc), e_CipheredXmlLoaded) << c.sFile;
        CRecordedRaidSettings settings;
        SetRaidLoaderServices(&settings);
        {
            CRaidLoader loader(nullptr, nullptr, nullptr, 1);
            for (const tinyxml2::XMLElement* p = doc.RootElement()->FirstChildElement(); p; p = p->NextSiblingElement())
                loader.ReadElement(p);
        }
        SetRaidLoaderServices(nullptr);
        EXPECT_EQ(settings.nDayTime, c.nDayTime) << c.sFile;
        EXPECT_TRUE(settings.bDayCycling) << c.sFile;
        EXPECT_EQ(settings.nWeather, c.nWeather) << c.sFile;
        EXPECT_EQ(settings.bDynamicWeather, c.bDynamic) << c.sFile;
        EXPECT_EQ(settings.water, (std::vector<std::pair<int32_t, float>>{{SampleData::kCampWaterClass, -50.0f}}))
            << c.sFile;
    }
}

// The menu level's world: the walled room (floor zone 0) and, apart from it, the stage under the title's
// character (floor zone 1), where the menu level's spawn stands.
TEST_F(SampleDataTest, MenuWorldLoadsAsAWalledFloorAndTheTitlesStage)
{
    const std::vector<uint8_t> bytes = ReadBytes(In(SampleData::kMenuWorld) + ".gel");
    SWorldFileData data;
    std::string sError;
    ASSERT_TRUE(ReadWorldFile(bytes.data(), bytes.size(), data, sError)) << sError;
    EXPECT_EQ(data.m_aPolygons.size(), 6u);

    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.Load(In(SampleData::kMenuWorld).c_str()));
    EXPECT_EQ(world.GetPolygonCount(), 6);
    EXPECT_EQ(world.GetFloorZoneCount(), 2);
    EXPECT_EQ(world.FindCell({0, 1, 0}), 0);
    EXPECT_EQ(world.FindFloorZone({2, 1, -3}), 0);
    const float* pSpawn = SampleData::kMenuStageSpawn;
    EXPECT_EQ(world.FindFloorZone({pSpawn[0], pSpawn[1] + 1.0f, pSpawn[2]}), 1) << "the spawn stands on the stage";
    // Every polygon of the room faces its middle; the stage faces up.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_GT(world.GetPolygon(i).Distance({0, 1, 0}), 0.0f) << i;
    EXPECT_GT(world.GetPolygon(5).m_vNormal.y, 0.99f);
}

// The camp level as a run loads it: its blocks' LOD file gives the one activated player spawn, the
// navigation built from the blocks loads with its drop and jump links at the ledge, and the collision world
// built from them holds the player on each block's floor.
TEST_F(SampleDataTest, CampLevelLoadsItsSpawnNavigationAndWorldBuiltFromItsBlocks)
{
    ClearDataFolders();
    ASSERT_TRUE(AddDataFolder((m_out.string() + "/").c_str()));
    {
        CGameLevel level;
        level.InstallAsSpawnRegistry();
        CLevelContent content;
        ASSERT_TRUE(level.LoadLevelFile(In(SampleData::kCampLevel).c_str(), content));
        EXPECT_EQ(content.GetDescription().nSkipped, 0);
        EXPECT_EQ(content.GetDescription().placements.size(), 4u);
        ASSERT_EQ(level.GetPlayerSpawnCount(), 1);
        SVec3 spawn;
        CEditorItem::GetWorldPosition(level.GetPlayerSpawn(0), &spawn);
        EXPECT_EQ(spawn, SVec3(-1000, 0, -1000)) << "the centre of the first cell";
        ASSERT_NE(level.GetBlockGrid(), nullptr);
        CNavMeshManager& navigation = level.GetBlockGrid()->GetNavMeshManager();
        EXPECT_TRUE(navigation.HasNavigation());
        EXPECT_GT(navigation.GetOffMeshConnections().nCount, 0) << "links over the ledge";
    }
    ClearDataFolders();

    const std::vector<uint8_t> bytes = ReadBytes(In(SampleData::kCampWorld) + ".gel");
    SWorldFileData data;
    std::string sError;
    ASSERT_TRUE(ReadWorldFile(bytes.data(), bytes.size(), data, sError)) << sError;
    EXPECT_EQ(data.m_aZoneEnds.size(), 4u) << "one zone per block";
    EXPECT_EQ(data.m_aPolygons.size(), 3u * 2u + 3u * 2u + 10u * 12u + 3u * 5u * 12u)
        << "three floors, the low floor and its two walls, the hulls of the ten crates that stand on them and "
           "the five walls of each flat block's pen";
    CKelvarWorld world(nullptr);
    ASSERT_TRUE(world.Load(In(SampleData::kCampWorld).c_str()));
    for (const auto& [at, fGround] : {std::pair{SVec3{-1000, 50, -1000}, 0.0f}, std::pair{SVec3{1500, 50, -500}, 0.0f},
                                      std::pair{SVec3{-500, 50, 1500}, 0.0f},
                                      std::pair{SVec3{1000, 50, 1000}, -100.0f * 1.001f}}) // blocks scale 1.001
    {
        world.FindGroundHeight(at);
        EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon) << at.x << " " << at.z;
        EXPECT_NEAR(WorldQueryResult.m_fGroundHeight, fGround, 1e-3f) << at.x << " " << at.z;
    }
    // The ledge's wall stops a walk from the low block towards the first row.
    world.QuerySegment(SVec3{1000, -50, 1000}, SVec3{1000, -50, -1000});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    EXPECT_NEAR(WorldQueryResult.m_fHitDistance, 0.5f, 1e-3f);
    // A crate of the first block (100 units wide, from x = -700) stops a walk across it.
    world.QuerySegment(SVec3{-900, 50, -850}, SVec3{-400, 50, -850});
    EXPECT_EQ(WorldQueryResult.m_nHitState, e_WorldHit_Polygon);
    EXPECT_NEAR(WorldQueryResult.m_fHitDistance, 0.4f, 1e-3f);
}

// Loaded as a level load does (with its engine instance table), each cell of the camp takes an engine
// instance of its block's mesh, drawn as the ground and the crates, and the first cell its gameplay surface,
// animated mesh and pen; the grid's refresh submits the two sub-meshes of the cells a view sees, each placed
// at its cell, the animated mesh and the pen, and nothing of the others.
TEST_F(SampleDataTest, CampBlocksAreDrawnWhereAViewSeesThem)
{
    ClearDataFolders();
    ASSERT_TRUE(AddDataFolder((m_out.string() + "/").c_str()));
    const std::string sRoot = m_out.string() + "/";
    SetMeshFolder(0, sRoot.c_str());
    SetMaterialFolder(0, sRoot.c_str());
    SetTextureFolder(0, sRoot.c_str());
    CMorvaInstanceTable::Create().Init();
    CSceneGpuRecorder& recorder = *GetSceneGpuRecorder();
    {
        CGameLevel level;
        CLevelContent content;
        ASSERT_TRUE(level.LoadLevelFile(In(SampleData::kCampLevel).c_str(), content));
        CBlockGrid* pGrid = level.GetBlockGrid();
        ASSERT_NE(pGrid, nullptr);
        for (int32_t nCell = 0; nCell < 4; ++nCell)
        {
            const CBlock* pCell = pGrid->GetCell(nCell % 2, nCell / 2);
            ASSERT_NE(pCell->m_pMeshInstance, nullptr) << nCell;
            EXPECT_EQ(MeshGetSubMeshCount(static_cast<const CMorvaInstance*>(pCell->m_pMeshInstance)->m_nMesh), 2u)
                << "the ground and the crates";
        }
        // The first cell's groups: a gameplay surface with its group's id, and an animated mesh with an engine
        // instance of its own playing the animation bank beside its mesh.
        const CBlock* pFirst = pGrid->GetCell(0, 0);
        const CGameplaySurface* pSurface = nullptr;
        const CMeshInstance* pAnimated = nullptr;
        for (int32_t i = 0; i < pFirst->GetChildCount(); ++i)
            if (const auto* pGroup = dynamic_cast<const CItemsGroup*>(pFirst->GetChild(i)))
            {
                const CEditorItem* pVariant = pGroup->GetSelectedVariant();
                pSurface = pSurface ? pSurface : dynamic_cast<const CGameplaySurface*>(pVariant);
                pAnimated = pAnimated ? pAnimated : dynamic_cast<const CMeshInstance*>(pVariant);
            }
        ASSERT_NE(pSurface, nullptr);
        EXPECT_STREQ(pSurface->GetName(), SampleData::kCampSurfaceId);
        EXPECT_NE(pSurface->m_pMeshInstance, nullptr);
        ASSERT_NE(pAnimated, nullptr);
        EXPECT_EQ(pAnimated->m_nAnimCount, 1);
        ASSERT_NE(pAnimated->m_pMeshInstance, nullptr);
        const CAnimPlayer* pPlayer = static_cast<CMorvaInstance*>(pAnimated->m_pMeshInstance)->GetAnimPlayer();
        ASSERT_NE(pPlayer, nullptr);
        EXPECT_GT(pPlayer->GetAnimSetCount(), 0);
        // A view over the first cell alone.
        ClearViews();
        const float aCentre[3] = {-1000, 0, -1000};
        SetViewSphere(0, aCentre, 100.0f);
        recorder.Clear();
        pGrid->Update();
        ClearViews();
        ASSERT_EQ(pGrid->GetVisibleHead(), pGrid->GetCell(0, 0));
        EXPECT_EQ(pGrid->GetVisibleHead()->GetNextVisible(), nullptr) << "the only block in view";
        // The cell's ground and crates, then its animated mesh, the pen (where the door stands) and the swamp
        // pool's water and dry patch where their groups stand in the cell; the surface is not drawn in play.
        ASSERT_EQ(recorder.GetDrawCount(), 6);
        const auto drawsAt = [&](float x, float z) {
            int32_t n = 0;
            for (int32_t i = 2; i < recorder.GetDrawCount(); ++i)
            {
                const MeshDrawRecord* pDraw = recorder.GetDraw(i);
                n += pDraw->m_pRecord && std::fabs(pDraw->m_pRecord->m_vPosition[0] - (-1000.0f + x)) <= 1.0f &&
                             std::fabs(pDraw->m_pRecord->m_vPosition[2] - (-1000.0f + z)) <= 1.0f // blocks scale 1.001
                         ? 1
                         : 0;
            }
            return n;
        };
        EXPECT_EQ(drawsAt(300.0f, -200.0f), 1) << "the animated mesh";
        EXPECT_EQ(drawsAt(SampleData::kCampDoorPosition[0], SampleData::kCampDoorPosition[2]), 1) << "the pen";
        EXPECT_EQ(drawsAt(SampleData::kSwampPosition[0], SampleData::kSwampPosition[2]), 2) << "the swamp's two sub-meshes";
        for (int i = 0; i < 2; ++i)
        {
            const MeshDrawRecord* pDraw = recorder.GetDraw(i);
            EXPECT_EQ(pDraw->m_nSubMesh, i);
            ASSERT_NE(pDraw->m_pRecord, nullptr);
            EXPECT_FLOAT_EQ(pDraw->m_pRecord->m_vPosition[0], -1000.0f);
            EXPECT_FLOAT_EQ(pDraw->m_pRecord->m_vPosition[2], -1000.0f);
            // Drawn where the cell stands: the bone that places the sub-meshes is the cell's placement.
            ASSERT_GE(pDraw->m_pRecord->m_nBoneMatrixCount, 1);
            EXPECT_FLOAT_EQ(pDraw->m_pRecord->m_pBoneMatrices[3], -1000.0f);
            EXPECT_FLOAT_EQ(pDraw->m_pRecord->m_pBoneMatrices[11], -1000.0f);
        }
        recorder.Clear();
    }
    CMorvaInstanceTable::Destroy();
    ClearDataFolders();
}

TEST_F(SampleDataTest, MenuScriptLoadsAndCountsVisits)
{
    CScriptProgramData program;
    ASSERT_TRUE(program.LoadFile(In(SampleData::kMenuScript).c_str()));
    EXPECT_TRUE(program.Validate());
    ASSERT_EQ(program.m_ObjectEntries.size(), 1u);
    ASSERT_EQ(program.m_VariableValues.size(), 2u);

    ScriptSetNativeCallback(nullptr);
    ScriptResetFaults();
    ScriptClearEvents();
    ScriptSetTime(0);
    ScriptSetProgram(program.GetProgram());
    ScriptInit();
    while (ScriptInitNextObject())
        ScriptClearEvents();
    for (uint32_t nTick = 1; nTick <= 2; ++nTick)
    {
        ScriptSetVariable(0, 1); // a visit wakes the counter
        ScriptSetTime(20 * nTick);
        EXPECT_EQ(ScriptTick(), 1);
        EXPECT_EQ(ScriptGetVariable(1), int32_t(nTick));
    }
    EXPECT_EQ(ScriptGetCounters().m_nFaults, 0u);
    ScriptFree();
    ScriptSetProgram(nullptr);
    ScriptClearEvents();
}

// The crate and the cube load with the asset folders the game sets (the data folder for meshes, materials
// and textures): each mesh names its material by its own folder, and the data folder has no "Default"
// material to fall back on, so a load only succeeds with the mesh's own material file.
TEST_F(SampleDataTest, CrateAndCubeMeshesMaterialTextureAndAnimationLoad)
{
    const std::string sCrate = In(SampleData::kCrateFolder);
    const std::string sRoot = m_out.string() + "/";
    SetMeshFolder(0, sRoot.c_str());
    SetMaterialFolder(0, sRoot.c_str());
    SetTextureFolder(0, sRoot.c_str());
    ASSERT_FALSE(fs::exists(m_out / "Default.mat"));
    for (const char* szFolder : {SampleData::kCrateFolder, SampleData::kCubeFolder})
        for (int nMode : {1, 0}) // swapped "p3m", then native "cmh"
        {
            SetMeshFormatMode(nMode);
            const std::string sMesh = std::string(szFolder) + (szFolder == SampleData::kCrateFolder ? "crate.cmh" : "Cube.cmh");
            const MeshHandle h = LoadMesh(sMesh.c_str());
            ASSERT_GE(h, 0) << sMesh << ", format mode " << nMode;
            ASSERT_EQ(MeshGetSubMeshCount(h), 1u);
            EXPECT_EQ(MeshGetSubMeshTriangleCount(h, 0, 0), 12);
            EXPECT_EQ(MeshGetSubMeshVertexCount(h, 0, 0), 24);
            EXPECT_GE(MeshGetSubMeshMaterial(h, 0), 0);
        }
    const int32_t nMaterial = MaterialCreate("crate-sample");
    EXPECT_TRUE(LoadMaterialFile(nMaterial, "crate", SampleData::kCrateFolder, nullptr));
    EXPECT_GE(BitmapFindOrLoad((sCrate + "crate_diffuse.tga").c_str(), "crate_diffuse.tga"), 0);

    AnimSet set{};
    LoadAnimStore(&set, In(SampleData::kCrateAnimation).c_str());
    ASSERT_EQ(set.m_nAnimCount, 1);
    EXPECT_EQ(set.m_pAnims[0].m_nKeyCount, 21);
    EXPECT_FLOAT_EQ(set.m_pAnims[0].m_fLength, 2.0f);
    AnimSet shared{};
    LoadAnimStore(&shared, In(SampleData::kSharedAnimationBank).c_str());
    EXPECT_EQ(shared.m_nAnimCount, 1) << "the shared animation bank";
}

// The turning samples carry their rotation keys: each animated node turns as its animation says (the half
// angle of its rotation about its axis at that time), not held at its rest pose.
TEST_F(SampleDataTest, TheSampleAnimationsTurnTheirNodes)
{
    struct SCase
    {
        std::string sFile;
        int32_t nAnim;
        float fTime;
        int nAxis;        // the quaternion part of the turn's axis
        float fHalfAngle; // the rotation's half angle then
    };
    constexpr float kPi = 3.14159265f;
    const SCase cases[] = {
        {SampleData::kCrateAnimation, 0, 1.0f, 1, 0.5f * kPi},               // the crate, half its turn
        {SampleData::kChestAnimation, 1, 1.0f, 2, 0.25f * kPi},              // the chest's lid, opened
        {CWaterDynamicGenerator::kAnimationPath, 0, 1.0f, 1, 0.25f * kPi},   // the well, empty
        {SampleData::kCharacterAnimation, 130, 0.5f, 2, 0.15f},              // a medium reaction's lean
        {SampleData::kCharacterAnimation, 251, 1.0f, 2, 0.7f},               // a fall by side, down
        {SampleData::kWalkerAnimation + 1, SampleData::e_WalkerRun, 0.25f, 2, 0.045f}, // the walker's run sway
    };
    for (const SCase& c : cases)
    {
        AnimSet set{};
        LoadAnimStore(&set, In(c.sFile.c_str()).c_str());
        ASSERT_GT(set.m_nAnimCount, c.nAnim) << c.sFile;
        float q[4] = {};
        set.m_pAnims[c.nAnim].SampleRotation(q, 0, c.fTime);
        // The same rotation as the expected one (either sign of the quaternion): within 0.03 of its half angle,
        // where the rest pose lies at least 0.045 away.
        const float fDot = q[c.nAxis] * std::sin(c.fHalfAngle) + q[3] * std::cos(c.fHalfAngle);
        EXPECT_GT(std::fabs(fDot), 0.9995f) << c.sFile << " animation " << c.nAnim << ": " << q[0] << ", " << q[1]
                                            << ", " << q[2] << ", " << q[3];
    }
}

// A climb starts the walker 100 below the top of the wall and 45 before it (the pass's aligned start) and
// leaves it where its mover ends: the mover rises onto the top and ends beyond the wall's face, so the walker
// stands on the ledge, not inside the wall below it (from where it would fall out of the world).
TEST_F(SampleDataTest, TheWalkersClimbMoverEndsOnTheTopBeyondTheWall)
{
    AnimSet set{};
    LoadAnimStore(&set, In(SampleData::kWalkerMoverAnimation + 1).c_str());
    ASSERT_GT(set.m_nAnimCount, int32_t(SampleData::e_WalkerClimb));
    const AnimData& climb = set.m_pAnims[SampleData::e_WalkerClimb];
    float aStart[3] = {}, aEnd[3] = {};
    climb.SamplePosition(aStart, 0, 0.0f);
    climb.SamplePosition(aEnd, 0, climb.m_fLength);
    EXPECT_NEAR(aEnd[1] - aStart[1], 100.0f, 0.01f) << "risen the height the pass aligns the start to";
    EXPECT_GT(aEnd[2] - aStart[2], 45.0f + 30.0f) << "beyond the wall's face, with room for the walker";
    // The walk stays on the ground.
    const AnimData& walk = set.m_pAnims[SampleData::e_WalkerWalk];
    walk.SamplePosition(aEnd, 0, walk.m_fLength);
    EXPECT_FLOAT_EQ(aEnd[1], 0.0f);
}

// The level editor's question mark, which stands for a random element, where the editor looks for it: six
// boxes in one sub-mesh with its material, in both forms.
TEST_F(SampleDataTest, TheEditorsQuestionMarkLoadsWhereTheEditorLooksForIt)
{
    EXPECT_EQ(std::string(SampleData::kQuestionFolder) + "Question.cmh", CRandomMesh::kPlaceholderMesh);
    const std::string sRoot = m_out.string() + "/";
    SetMeshFolder(0, sRoot.c_str());
    SetMaterialFolder(0, sRoot.c_str());
    for (int nMode : {1, 0}) // swapped "p3m", then native "cmh"
    {
        SetMeshFormatMode(nMode);
        const MeshHandle h = LoadMesh(CRandomMesh::kPlaceholderMesh);
        ASSERT_GE(h, 0) << "format mode " << nMode;
        ASSERT_EQ(MeshGetSubMeshCount(h), 1u);
        EXPECT_EQ(MeshGetSubMeshTriangleCount(h, 0, 0), 6 * 12);
        EXPECT_GE(MeshGetSubMeshMaterial(h, 0), 0);
    }
    EXPECT_TRUE(fs::exists(m_out / SampleData::kQuestionFolder / "Question.mat"));
}

TEST_F(SampleDataTest, PlayerBodyAndBatCarryTheirBonesAndTheBodyItsAnimations)
{
    const std::string sRoot = m_out.string() + "/";
    SetMeshFolder(0, sRoot.c_str());
    SetMaterialFolder(0, sRoot.c_str());
    const struct
    {
        const char* szMesh;
        std::vector<const char*> bones;
    } aMeshes[] = {{SampleData::kCharacterMesh, {"SK_Head", "SK_LeftForeArm", "SK_RightHandProps", "SK_Weapon_Slot_Leg_R"}},
                   {SampleData::kBatMesh, {"SK_Fire", "sphere_hit_0", "sphere_hit_3"}},
                   {SampleData::kGunMesh, {"SK_RightHandProps", "SK_Fire"}}};
    for (const auto& mesh : aMeshes)
        for (int nMode : {1, 0})
        {
            SCOPED_TRACE(mesh.szMesh);
            SetMeshFormatMode(nMode);
            const MeshHandle h = LoadMesh(mesh.szMesh + 1);
            ASSERT_GE(h, 0) << "format mode " << nMode;
            EXPECT_EQ(MeshGetSubMeshCount(h), 1u);
            const int32_t nHierarchy = MeshGetHierarchy(h);
            for (const char* szBone : mesh.bones)
                EXPECT_GE(HierarchyFindNode(nHierarchy, NameToId(szBone)), 0) << szBone;
        }
    AnimSet set{};
    LoadAnimStore(&set, In(SampleData::kCharacterAnimation).c_str());
    ASSERT_EQ(set.m_nAnimCount, SampleData::kHeldWeaponAnim + 1)
        << "idle, walk, run, sprint ... fall, landings and roll, then up to the sidearm draws, the bat's strikes "
           "and the held pose";
    // The hit reactions, the last stand's animations and the strikes play for a while; the ids between have
    // no length.
    for (const int32_t a : {0, 123, 128, 129, 136, 250, 253, 254, 286, 353, 354, 355, 356, SampleData::kJabAnim,
                            SampleData::kSecondJabAnim, SampleData::kFrontFinishAnim, SampleData::kHeldWeaponAnim})
        EXPECT_GT(set.m_pAnims[a].m_fLength, 0.0f) << a;
    for (const int32_t a : {20, 137, 249, 300})
        EXPECT_EQ(set.m_pAnims[a].m_fLength, 0.0f) << a;
}

// The barricades' barrier: every piece's board carries its material id from its material file and moves
// with its own physics body, and the capsule lines give the footprint's four corners.
TEST_F(SampleDataTest, TheBarricadeMeshGivesEveryPieceItsMaterialIdBodyAndTheFootprint)
{
    const std::string sRoot = m_out.string() + "/";
    SetMeshFolder(0, sRoot.c_str());
    SetMaterialFolder(0, sRoot.c_str());
    SetTextureFolder(0, sRoot.c_str());
    const std::string sMesh = CTowerDefense_Obstacle::kMeshPath;
    EXPECT_EQ("/" + sMesh, SampleData::kBarricadeMesh);
    for (int nMode : {1, 0})
    {
        SCOPED_TRACE(nMode == 1 ? "p3m" : "cmh");
        SetMeshFormatMode(nMode);
        const MeshHandle h = LoadMesh(sMesh.c_str());
        ASSERT_GE(h, 0);
        ASSERT_EQ(MeshGetSubMeshCount(h), 13u);
        for (int32_t s = 0; s < 12; ++s)
        {
            const void* p = GetMaterialListSemanticValue(EngineSemantic(e_EngineMatIdFromMatFile),
                                                         MeshGetSubMeshMaterial(h, s));
            ASSERT_NE(p, nullptr) << "sub-mesh " << s;
            float fId = 0.0f;
            std::memcpy(&fId, p, sizeof(fId));
            EXPECT_EQ(fId, float(s + 1)) << "sub-mesh " << s;
        }

        SPhysicsMeshDesc bodies;
        BuildPhysicsFromMeshNodes(&bodies, h, 0);
        ASSERT_EQ(bodies.GetBodyCount(), 12) << "one box per piece";
        CTowerDefense_Obstacle::ForgetPartTable();
        ASSERT_TRUE(CTowerDefense_Obstacle::BuildPartTable(CTowerDefense_Obstacle::ReadMeshInfo(h, &bodies)));
        for (int32_t k = 0; k < CTowerDefense_Obstacle::kPieces; ++k)
        {
            const CTowerDefense_Obstacle::SPart& part = CTowerDefense_Obstacle::GetPart(k);
            ASSERT_EQ(part.nCount, 1) << "piece " << k;
            EXPECT_EQ(part.aSubMeshes[0], k);
            EXPECT_EQ(part.aBodies[0], k);
            EXPECT_EQ(part.nMaterialId, k + 1);
        }
        ASSERT_EQ(CTowerDefense_Obstacle::GetCornerCount(), 4);
        EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(0), SVec3(-100, 0, -20));
        EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(1), SVec3(100, 0, -20));
        EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(2), SVec3(100, 0, 20));
        EXPECT_EQ(CTowerDefense_Obstacle::GetCorner(3), SVec3(-100, 0, 20));
        CTowerDefense_Obstacle::ForgetPartTable();
    }
}

// The physics boxes of the sample's breaking and flying meshes are the size of what they stand for: the file
// keeps a box's half sides in hundredths of a unit (the physics layer multiplies them by 100), so a box
// written in units would be a hundred times too big, start inside the floor and throw its piece away.
TEST_F(SampleDataTest, PiecesAndRagdollBoxesAreTheSizeOfWhatTheyStandFor)
{
    const std::string sRoot = m_out.string() + "/";
    SetMeshFolder(0, sRoot.c_str());
    SetMaterialFolder(0, sRoot.c_str());
    SetTextureFolder(0, sRoot.c_str());
    struct
    {
        const char* szMesh;
        int32_t nBodies;
        float aFirstHalf[3]; // the first body's box, in units
    } const kCases[] = {{SampleData::kWalkerArmourMesh, 2, {28, 13, 28}},
                        {SampleData::kWalkerHeadPiecesMesh, 1, {12, 12, 12}},
                        {SampleData::kSpitterMesh, 3, {20, 45, 12}},
                        {SampleData::kBarricadeMesh, 12, {95, 12, 4}},
                        {SampleData::kBarrelMesh, 4, {4, 45, 20}}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.szMesh);
        SetMeshFormatMode(0);
        const MeshHandle h = LoadMesh(c.szMesh + 1);
        ASSERT_GE(h, 0);
        SPhysicsMeshDesc bodies;
        BuildPhysicsFromMeshNodes(&bodies, h, 0);
        ASSERT_EQ(bodies.GetBodyCount(), c.nBodies);
        ASSERT_EQ(bodies.m_aBodies[0].m_aBoxes.size(), 1u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(bodies.m_aBodies[0].m_aBoxes[0].m_vHalfExtents[i], c.aFirstHalf[i], 0.01f) << i;
    }
}

// The camp's door: its description is the element the door reads, naming its three step meshes and their
// swings; each step has the hinge bone, the padlock bone and the leaf's obstacle node, and the swings are the
// door's six animations.
TEST_F(SampleDataTest, TheCampDoorsDescriptionStepMeshesAndSwingsLoad)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(In(SampleData::kCampDoorGroup).c_str(), doc), e_CipheredXmlLoaded);
    const tinyxml2::XMLElement* pList = doc.FirstChildElement();
    ASSERT_NE(pList, nullptr);
    EXPECT_STREQ(pList->Name(), "list");
    EXPECT_STREQ(pList->Attribute("type"), "door");
    std::vector<std::string> meshes;
    for (const tinyxml2::XMLElement* p = pList->FirstChildElement("mesh"); p; p = p->NextSiblingElement("mesh"))
    {
        meshes.push_back(p->Attribute("file"));
        EXPECT_EQ(std::string(p->Attribute("anim")), std::string("/") + SampleData::kDoorAnimation);
    }
    EXPECT_EQ(meshes, (std::vector<std::string>(std::begin(SampleData::kDoorMeshes), std::end(SampleData::kDoorMeshes))));

    const std::string sRoot = m_out.string() + "/";
    SetMeshFolder(0, sRoot.c_str());
    SetMaterialFolder(0, sRoot.c_str());
    SetTextureFolder(0, sRoot.c_str());
    for (int nMode : {1, 0})
        for (const std::string& sMesh : meshes)
        {
            SCOPED_TRACE(sMesh + (nMode == 1 ? " p3m" : " cmh"));
            SetMeshFormatMode(nMode);
            const MeshHandle h = LoadMesh(sMesh.substr(1).c_str());
            ASSERT_GE(h, 0);
            const int32_t nHierarchy = MeshGetHierarchy(h);
            for (const char* pBone : {"SK_DoorAnim", "SK_BoneLock_00"})
                EXPECT_GE(HierarchyFindNode(nHierarchy, NameToId(pBone)), 0) << pBone;
            const int32_t hCpu = MeshGetCpuMesh(h);
            ASSERT_GE(hCpu, 0);
            int32_t nObstacles = 0;
            for (int32_t i = 0; i < int32_t(CpuMeshGetNodeCount(hCpu)); ++i)
                nObstacles += (CpuMeshGetNodeFlags(hCpu, i) & e_CpuNodeObstacle) ? 1 : 0;
            EXPECT_EQ(nObstacles, 1) << "the leaf";
        }
    AnimSet set{};
    LoadAnimStore(&set, In(SampleData::kDoorAnimation).c_str());
    ASSERT_EQ(set.m_nAnimCount, 6);
    EXPECT_FLOAT_EQ(set.m_pAnims[1].m_fLength, 1.0f) << "a swing takes a second";
    EXPECT_FLOAT_EQ(set.m_pAnims[2].m_fLength, 1.0f);
}

TEST_F(SampleDataTest, StubShadersParseWithTheirStage)
{
    for (const SampleData::SShaderStub& stub : SampleData::ShaderStubs())
    {
        const std::string sBase = In(SampleData::kShaderFolder) + stub.m_sName + (stub.m_bVertex ? "_v" : "_p");
        const std::vector<uint8_t> blob = ReadBytes(sBase + ".bin");
        Gpu::SShaderBlobInfo info;
        std::string sError;
        ASSERT_TRUE(Gpu::ParseShaderBlob(blob.data(), blob.size(), &info, &sError)) << sBase << ": " << sError;
        EXPECT_EQ(info.m_bVertex, stub.m_bVertex) << sBase;
        EXPECT_TRUE(fs::file_size(sBase + ".lst") > 0) << sBase;
    }
}

// Every shader the renderer registers has its stage's stub (what start-up loads), and the extra names
// get both stages.
TEST_F(SampleDataTest, EveryRegisteredShaderHasAStub)
{
    ASSERT_NE(GetVertexShaderRegistrations(), nullptr);
    ASSERT_NE(GetPixelShaderRegistrations(), nullptr);
    const std::string sFolder = In(SampleData::kShaderFolder);
    for (const VertexShaderRegistration* p = GetVertexShaderRegistrations(); p; p = p->m_pNext)
        EXPECT_TRUE(fs::exists(sFolder + p->m_szName + "_v.bin")) << p->m_szName;
    for (const PixelShaderRegistration* p = GetPixelShaderRegistrations(); p; p = p->m_pNext)
        EXPECT_TRUE(fs::exists(sFolder + p->m_szName + "_p.bin")) << p->m_szName;

    const std::vector<SampleData::SShaderStub> stubs = SampleData::ShaderStubs({"ExtraOne", "bad name", "ExtraOne"});
    EXPECT_EQ(std::count_if(stubs.begin(), stubs.end(), [](const auto& s) { return s.m_sName == "ExtraOne"; }), 2);
    EXPECT_TRUE(std::none_of(stubs.begin(), stubs.end(), [](const auto& s) { return s.m_sName == "bad name"; }));
    EXPECT_TRUE(std::is_sorted(stubs.begin(), stubs.end()));
}

// The movies are found by content, not by their ".mp4" names: a picture stream of 64 x 36 and a sound
// track, and every picture decodes; each has its Ogg Vorbis spoken track.
TEST_F(SampleDataTest, MoviesOpenWithAPictureAndASoundStream)
{
    for (const char* szFile : {SampleData::kTitleVideo, SampleData::kIntroVideo})
    {
        const std::string sPath = In(szFile);
        AVFormatContext* pIn = nullptr;
        ASSERT_EQ(avformat_open_input(&pIn, sPath.c_str(), nullptr, nullptr), 0) << sPath;
        ASSERT_GE(avformat_find_stream_info(pIn, nullptr), 0) << sPath;
        const int nVideo = av_find_best_stream(pIn, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int nAudio = av_find_best_stream(pIn, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        ASSERT_GE(nVideo, 0) << sPath;
        EXPECT_GE(nAudio, 0) << sPath;
        const AVCodecParameters* pPar = pIn->streams[nVideo]->codecpar;
        EXPECT_EQ(pPar->width, 64);
        EXPECT_EQ(pPar->height, 36);

        const AVCodec* pCodec = avcodec_find_decoder(pPar->codec_id);
        ASSERT_NE(pCodec, nullptr);
        AVCodecContext* pDec = avcodec_alloc_context3(pCodec);
        ASSERT_GE(avcodec_parameters_to_context(pDec, pPar), 0);
        ASSERT_GE(avcodec_open2(pDec, pCodec, nullptr), 0);
        AVPacket* pPacket = av_packet_alloc();
        AVFrame* pFrame = av_frame_alloc();
        int nPictures = 0;
        while (av_read_frame(pIn, pPacket) >= 0)
        {
            if (pPacket->stream_index == nVideo && avcodec_send_packet(pDec, pPacket) >= 0)
                while (avcodec_receive_frame(pDec, pFrame) >= 0)
                    ++nPictures;
            av_packet_unref(pPacket);
        }
        avcodec_send_packet(pDec, nullptr);
        while (avcodec_receive_frame(pDec, pFrame) >= 0)
            ++nPictures;
        EXPECT_GE(nPictures, 10) << sPath;
        // The spoken track beside it lasts as long as the pictures.
        const std::string sTrack = sPath.substr(0, sPath.size() - 3) + "ogg";
        sf::InputSoundFile track;
        ASSERT_TRUE(track.openFromFile(sTrack)) << sTrack;
        EXPECT_EQ(track.getChannelCount(), 1u);
        EXPECT_EQ(track.getSampleCount(), uint64_t(nPictures) * track.getSampleRate() / 10) << sTrack;
        av_frame_free(&pFrame);
        av_packet_free(&pPacket);
        avcodec_free_context(&pDec);
        avformat_close_input(&pIn);
    }
}

TEST_F(SampleDataTest, WritingTwiceGivesTheSameBytesAndAMissingMeshToolFails)
{
    const fs::path again = m_dir / "again";
    UseGeneratorTables();
    ASSERT_TRUE(SampleData::Write(again.string(), {}));
    const std::set<std::string> files = FilesUnder(m_out);
    EXPECT_EQ(FilesUnder(again), files);
    for (const std::string& s : files)
        EXPECT_EQ(ReadBytes(again / s), ReadBytes(m_out / s)) << s;

    SampleData::SOptions options;
    options.m_sMeshTool = (m_dir / "no-such-tool").string();
    EXPECT_FALSE(SampleData::Write((m_dir / "broken").string(), options));
    // The other parts are still written.
    EXPECT_TRUE(fs::exists(m_dir / "broken" / "Layer1" / "Common_PC.rck"));
}

// The committed data folder is what the generator writes (regenerate it with rookfield_sample_data).
TEST_F(SampleDataTest, CommittedDataMatchesTheGenerator)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !fs::is_directory(szData))
        GTEST_SKIP() << "no data folder given";
    std::set<std::string> committed = FilesUnder(szData);
    committed.erase("README.md");
    for (const std::string& s : FilesUnder(m_out))
    {
        ASSERT_TRUE(committed.count(s)) << s << " is not in " << szData;
        EXPECT_EQ(ReadBytes(fs::path(szData) / s), ReadBytes(m_out / s)) << s << " differs: regenerate the data folder";
        committed.erase(s);
    }
    EXPECT_TRUE(committed.empty()) << *committed.begin() << " is not made by the generator";
}

// The cloud deltas' reference saves: camp saves the cloud-save reader takes, against which the delta of a
// camp save made later by the same writer is small and decodes back to the save.
TEST_F(SampleDataTest, CampSaveDeltaAgainstTheReferenceSaveIsSmallAndRoundTrips)
{
    std::string references[2];
    const char* const names[2] = {kSaveReferenceName0, kSaveReferenceName1};
    for (int i = 0; i < 2; ++i)
    {
        size_t nLength = 0;
        const std::unique_ptr<char[]> text =
            ReadCipheredFile(In((std::string(SampleData::kDocumentsFolder) + names[i]).c_str()).c_str(), &nLength);
        ASSERT_TRUE(text) << names[i];
        references[i].assign(text.get(), nLength);
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(references[i].data(), references[i].size()), tinyxml2::XML_SUCCESS) << names[i];
        EXPECT_EQ(references[i], SampleData::ReferenceCampText(i)) << names[i];
    }
    EXPECT_NE(references[0], references[1]);
    EXPECT_TRUE(SaveHTTP::LoadReferences(In(SampleData::kDocumentsFolder).c_str()))
        << "both within the cloud reader's bounds, in the documents folder";
    SaveHTTP::SetReference(0, nullptr, 0);
    SaveHTTP::SetReference(1, nullptr, 0);

    // A camp played on from the second reference: a level up.
    CCampManager::Create();
    CGameEntity* pCamp = CCampManager::Get()->GetCampEntity();
    ASSERT_NE(pCamp, nullptr);
    static_cast<CGameComponent_GlobalLevel*>(pCamp->GetComponent(CGameEntity_CampManager::kIndexGlobalLevel))
        ->Gameplay()
        ->Set(3, 0);
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    CCampManager::Get()->SaveXML(document);
    CCampManager::Destroy();
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    const std::string save(printer.CStr(), size_t(printer.CStrSize() - 1));
    ASSERT_NE(save, references[1]);

    auto bytes = [](const std::string& s) { return SVcdiffBuffer{reinterpret_cast<const uint8_t*>(s.data()), s.size()}; };
    std::vector<uint8_t> delta(kCloudSaveBytes), fromNothing(kCloudSaveBytes), decoded(kCloudSaveBytes);
    SVcdiffOutput deltaOut{delta.data(), delta.size(), 0};
    SVcdiffOutput nothingOut{fromNothing.data(), fromNothing.size(), 0};
    ASSERT_TRUE(VcdiffEncode(bytes(references[1]), bytes(save), deltaOut));
    ASSERT_TRUE(VcdiffEncode(SVcdiffBuffer{nullptr, 0}, bytes(save), nothingOut));
    EXPECT_LT(deltaOut.nLength * 3, save.size()) << "the delta of a camp save against its reference is small";
    EXPECT_LT(deltaOut.nLength * 2, nothingOut.nLength);
    SVcdiffOutput decodedOut{decoded.data(), decoded.size(), 0};
    ASSERT_TRUE(VcdiffDecode(bytes(references[1]), SVcdiffBuffer{delta.data(), deltaOut.nLength}, decodedOut));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.data()), decodedOut.nLength), save);
}
