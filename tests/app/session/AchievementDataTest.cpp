// The character save's achievement lists as the application connects them: the achievement progress,
// reading the game database's quests and achievement infos, fills "achievementStats" and reads it back
// with the player's completed quests.
#include "app/session/AchievementData.h"
#include "app/session/CharacterSaveBridge.h"

#include "game/data/quests/AchievementsInfo.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/player/save/PersoSaveServices.h"
#include "game/player/character/Personnage.h"
#include "online/stats/AchievementProgress.h"
#include "online/stats/Trophy.h"
#include "game/camp/services/Skills.h"
#include "game/entities/entity/GameEntity.h"
#include "tests/support/RunFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
SQuestRecord AchievementQuest(const char* pName, int32_t nRaid)
{
    // The hash and the text id come from the same name. A lookup goes by the hash, as in
    // HashStringId("QUEST_ID_ATTACK"), while the saved element is expected to carry the readable
    // text, so a record with just one of them would not serve both halves of the round trip.
    SQuestRecord quest(HashStringId(pName), false, nRaid);
    std::strncpy(quest.szQuestId, pName, sizeof(quest.szQuestId) - 1);
    return quest;
}

TEST(AchievementData, TheSavedListsNameTheGameDatasQuestsAndComeBackWithTheCompletedOnes)
{
    testsupport::CTempRunFolder folder;
    const std::string path = folder.File("AchievementsInfo.xml");
    ASSERT_TRUE(WriteAchievementsInfo(path.c_str(), {{"ACHIEV_ID_FINISH_FIRST_BARSK_CHALLENGE_INTACT", -1, {"QUEST_ID_ATTACK"}},
                                                     {"ACHIEV_ID_FINISH_ALL_NPC_QUESTS", -1, {"QUEST_ID_ATTACK", "QUEST_ID_MINE"}}}));
    auto pData = std::make_unique<CGameDataXML>();
    pData->AddQuest(AchievementQuest("QUEST_ID_ATTACK", -1));
    pData->AddQuest(AchievementQuest("QUEST_ID_MINE", 7));
    CAchievementsInfoXML infos(path.c_str());

    // The bridge replaces a process-wide pointer. The services found here are kept so that the end
    // of the test can put them back for whatever runs next.
    ICharacterSaveServices* pPrevious = SetCharacterSaveServices(nullptr);
    InstallCharacterSaveBridge();
    CAchievementProgress& progress = CAchievementProgress::Get();
    progress.Reset();
    progress.SetBestValue(HashStringId("QUEST_ID_ATTACK"), 80, false);
    // The unknown quest has a higher value than the known one, 100 against 80, so its absence from
    // the saved list comes from the missing database record and not from a low value.
    progress.SetBestValue(HashStringId("QUEST_ID_UNKNOWN"), 100, false);

    tinyxml2::XMLDocument doc;
    // The document allocates the element and owns it, so nothing here deletes it. Both must
    // outlive the load below, which reads the same element.
    tinyxml2::XMLElement* pStats = doc.NewElement(CAchievementProgress::kElement);
    doc.InsertEndChild(pStats);
    GetCharacterSaveServices().SaveAchievementStats(doc, *pStats);
    const tinyxml2::XMLElement* pQuest = pStats->FirstChildElement("campAttacks")->FirstChildElement("Quest");
    ASSERT_NE(pQuest, nullptr);
    EXPECT_STREQ(pQuest->Attribute("QuestID"), "QUEST_ID_ATTACK");
    EXPECT_EQ(pQuest->IntAttribute("emitterHealth"), 80);
    EXPECT_EQ(pQuest->NextSiblingElement("Quest"), nullptr) << "a quest the game data does not know is left out";

    CPersonnage player;
    player.ResetQuestMap();
    // The flags mark the quest completed as well as started. The load is given this player because
    // the remaining quests depend on what he has completed, not just on the saved values.
    player.SetQuestState(HashStringId("QUEST_ID_ATTACK"), true, true, false);
    // Emptying the progress between saving and loading means that the 80 read back below can come
    // only from the XML, not from the value set earlier in memory.
    progress.Reset();
    GetCharacterSaveServices().LoadAchievementStats(pStats, player);
    EXPECT_EQ(progress.GetBestValue(HashStringId("QUEST_ID_ATTACK")), 80);
    // -1 is the answer for a quest with no recorded value, which keeps it distinct from a recorded
    // 0.
    EXPECT_EQ(progress.GetBestValue(HashStringId("QUEST_ID_UNKNOWN")), -1);
    // The second info lists the attack and mine quests. The player has completed the attack quest,
    // so 2 - 1 = 1 remains.
    EXPECT_EQ(progress.GetRemainingQuests(), 1) << "the completed first quest is off the list of info 42";

    progress.Reset();
    SetCharacterSaveServices(pPrevious);
    CAchievementProgress::SetGameData(nullptr);
}
} // namespace

namespace
{
// The skill-category achievements leave out a skill with either exclusion flag: the application's game
// data answers from the database's skill records.
// The camp's and the player's level achievements come at the maximum level of the camp's level table (its
// last step's); a game data without steps awards neither.
TEST(AchievementData, TheLevelAchievementsComeAtTheLevelTablesMaximum)
{
    testsupport::CTempRunFolder folder;
    // Installed once, before any database exists in this test, while each case below builds its
    // own. The installed answers must therefore find the current database when asked, not hold on
    // to one.
    InstallAchievementData();
    CAchievementProgress& progress = CAchievementProgress::Get();
    // With a last step of 20, level 19 falls short, while 20 and 25 both earn the award, so the
    // test is "at least" and not "equal". The empty tables guard against reading a missing maximum
    // as 0, which even level 1 would reach.
    const struct
    {
        std::vector<SCampStepData> steps;
        int32_t nLevel;
        bool bAwarded;
    } cases[] = {
        {{{5, ""}, {10, ""}, {20, ""}}, 20, true},
        {{{5, ""}, {10, ""}, {20, ""}}, 19, false},
        {{{5, ""}, {10, ""}, {20, ""}}, 25, true},
        {{}, 1, false}, // no level table: nothing is awarded, at any level
        {{}, 100, false},
    };
    for (const auto& c : cases)
    {
        SWorldDescriptionData world;
        world.campSteps = c.steps;
        const std::string path = folder.File("World.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        auto pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));
        // Trophies and progress are shared by the whole process. Without this, the unlock from the
        // first case (level 20) would still stand in the second (level 19) and make it fail.
        CTrophy::Clear();
        progress.Reset();
        progress.CheckCampLevel(c.nLevel);
        progress.CheckPlayerLevel(c.nLevel);
        EXPECT_EQ(CTrophy::IsUnlocked(CAchievementProgress::e_Achievement_CampLevel), c.bAwarded)
            << c.steps.size() << " steps, level " << c.nLevel;
        EXPECT_EQ(CTrophy::IsUnlocked(CAchievementProgress::e_Achievement_PlayerLevel), c.bAwarded)
            << c.steps.size() << " steps, level " << c.nLevel;
    }
    CTrophy::Clear();
    progress.Reset();
    CAchievementProgress::SetGameData(nullptr);
}

TEST(AchievementData, ASkillWithAnExclusionFlagIsExcluded)
{
    testsupport::CTempRunFolder folder;
    SWorldDescriptionData world;
    world.skills = {SSkillData{"ID_SKILL_KEPT", "SKILL_TYPE_CHARACTER"}, SSkillData{"ID_SKILL_HIDDEN", "SKILL_TYPE_CHARACTER"},
                    SSkillData{"ID_SKILL_REMOVED", "SKILL_TYPE_CHARACTER"}};
    // Each flag is set on a different skill, so the checks below show that either one is enough
    // without the other.
    world.skills[1].bHidden = true;
    world.skills[2].bRemoved = true;
    const std::string path = folder.File("World.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));
    // The checks below address skills by position, so the count is settled first: indices 0 to 2
    // are the three skills in the order written, and 3 is the first index past them.
    ASSERT_EQ(pData->GetSkillCount(), 3);

    InstallAchievementData();
    const IAchievementGameData* pGameData = CAchievementProgress::GetGameData();
    ASSERT_NE(pGameData, nullptr);
    EXPECT_FALSE(pGameData->IsSkillExcluded(0));
    EXPECT_TRUE(pGameData->IsSkillExcluded(1));
    EXPECT_TRUE(pGameData->IsSkillExcluded(2));
    EXPECT_FALSE(pGameData->IsSkillExcluded(3)) << "past the list";
    CAchievementProgress::SetGameData(nullptr);
}
} // namespace

namespace
{
// An entity with nothing but its skills.
class CSkillOwner final : public CGameEntity
{
public:
    void GetPosition(SEntityPosition* pOut) override { *pOut = {}; }
};

// Returns the index of the first skill with that name, or -1 when there is none.
int32_t FindSkill(const CGameDataXML& data, const char* pName)
{
    for (int32_t i = 0; i < data.GetSkillCount(); ++i)
        if (data.GetSkill(i)->sId == pName)
            return i;
    return -1;
}

// The sample's weapon-skills achievement counts the rifle skills at their last levels: the retired rifle
// skill, hidden and removed, is of the category but never counts.
TEST(AchievementData, TheSampleWeaponSkillsEarnTheirAchievementWithoutTheRetiredOne)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const std::string documents = std::string(szData) + "/XML/WDM2/Documents/";
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription((documents + "WDM2_Test.xml").c_str()));
    CAchievementsInfoXML infos((documents + CAchievementsInfoXML::kFileName).c_str());
    const int32_t nExpert = FindSkill(*pData, "ID_SKILL_RIFLE_EXPERT");
    const int32_t nMaster = FindSkill(*pData, "ID_SKILL_RIFLE_MASTER");
    const int32_t nRetired = FindSkill(*pData, "ID_SKILL_RIFLE_RETIRED");
    // One check covers the three lookups: a single failed search returns -1, which becomes the
    // minimum.
    ASSERT_GE(std::min({nExpert, nMaster, nRetired}), 0);
    const uint32_t nWeapons = HashStringId("FILTER_WEAPONS");
    // These two checks keep the cases meaningful. If the retired skill were outside the category
    // or not excluded, the case that leaves it at 0 would no longer show that exclusion is what
    // keeps it from counting.
    ASSERT_TRUE(pData->GetSkill(nRetired)->filters.Contains(nWeapons)) << "the retired skill is of the category";
    ASSERT_TRUE(pData->GetSkill(nRetired)->IsExcluded());
    // The step counts give the last levels used in the cases: 2 for the expert and 1 for the
    // master.
    ASSERT_EQ(pData->GetSkill(nExpert)->steps.size(), 2u);
    ASSERT_EQ(pData->GetSkill(nMaster)->steps.size(), 1u);
    constexpr int32_t kWeaponSkillsAchievement = 19;

    InstallAchievementData();
    CAchievementProgress& progress = CAchievementProgress::Get();
    auto* pOwner = new CSkillOwner;
    auto* pSkills = new CGameComponent_Skills;
    ASSERT_GE(pOwner->AddComponent(pSkills), 0);
    // The first and last cases differ only in the retired skill's level, 0 or 1, and both earn the
    // award. The middle two lower one counted skill each, and the retired skill's level 1 does not
    // make up for it.
    const struct
    {
        uint8_t nExpert, nMaster, nRetired;
        bool bAwarded;
    } cases[] = {
        {2, 1, 0, true},  // every counted skill at its last level; the retired one untouched
        {2, 0, 1, false}, // the master below its last level
        {1, 1, 1, false}, // the expert below its last level
        {2, 1, 1, true},
    };
    for (const auto& c : cases)
    {
        CTrophy::Clear();
        progress.Reset();
        // The outer nExpert is the skill's index in the database, and c.nExpert is the level given
        // to it in this case.
        pSkills->Gameplay()->SetEntry(nExpert, {c.nExpert, 0});
        pSkills->Gameplay()->SetEntry(nMaster, {c.nMaster, 0});
        pSkills->Gameplay()->SetEntry(nRetired, {c.nRetired, 0});
        // The check starts from the master skill in each case, yet the third case fails on the
        // expert's level, so the skill passed in leads to its whole category and is not judged
        // alone.
        progress.CheckSkillCategories(nMaster, pOwner);
        EXPECT_EQ(CTrophy::IsUnlocked(kWeaponSkillsAchievement), c.bAwarded)
            << int(c.nExpert) << " " << int(c.nMaster) << " " << int(c.nRetired);
    }
    // The skills component was handed to this entity by AddComponent, so only the owner is deleted
    // here.
    delete pOwner;
    CTrophy::Clear();
    progress.Reset();
    CAchievementProgress::SetGameData(nullptr);
}
} // namespace
