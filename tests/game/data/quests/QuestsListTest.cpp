// The quests list: quest records with their objectives and rewards, the giver map, the intra-camp links,
// and the limits (31 characters of id, 10 objectives, 10 rewards, quests of unknown raids).
#include "../DataTestSupport.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;
using E = SQuestElementData;

// The default raid is the one accepted by the raid check in the unknown raids test, so a quest
// built without a raid passes there.
E Quest(const std::string& id, std::vector<E> children = {}, const std::string& raid = "RAID_FOREST")
{
    return E{"Quests", {{"QuestID", id}, {"RaidID", raid}}, "", std::move(children)};
}

// The ID attribute comes first and the extra attributes follow in the order given; children become
// nested elements such as targets, NPCs or rewards.
E Objective(const char* pKind, int nId, std::vector<std::pair<std::string, std::string>> more = {},
            std::vector<E> children = {})
{
    E objective{pKind, {{"ID", std::to_string(nId)}}, "", std::move(children)};
    objective.attributes.insert(objective.attributes.end(), more.begin(), more.end());
    return objective;
}

class QuestsListTest : public ::testing::Test
{
protected:
    // The raid check is global, so one installed by a test would otherwise filter the quests of
    // the tests after it.
    void TearDown() override { SetQuestRaidCheck(nullptr); }
    // Writes the list and reads it back, so a test covers the writer and the reader together. The
    // file name is fixed, and a second call overwrites the first list.
    bool Load(const std::vector<SQuestGiverData>& givers, const std::vector<E>& links = {})
    {
        const std::string path = m_folder.File("QuestsList.xml");
        EXPECT_TRUE(WriteQuestsList(path.c_str(), givers, links));
        return m_data.LoadQuests(path.c_str());
    }
    // Counts messages equal to the whole text, so a change of wording in the loader shows up here
    // as 0.
    int Said(const std::string& text) const
    {
        return static_cast<int>(std::count(m_messages.Texts().begin(), m_messages.Texts().end(), text));
    }
    CTempFolder m_folder{"quests_list"};
    CMessages m_messages;
    CGameDataXML m_data;
};

TEST_F(QuestsListTest, QuestsGiversAndLinks)
{
    const std::string sLong(40, 'Q');
    // The chief appears twice with the trader in between. Quests are numbered in file order across
    // givers: camp 0, the long one 1, trade 2, later 3.
    ASSERT_TRUE(Load({{"NPC_CHIEF", {Quest("QUEST_ID_CAMP"), Quest(sLong)}},
                      {"NPC_TRADER", {Quest("QUEST_ID_TRADE")}},
                      {"NPC_CHIEF", {Quest("QUEST_ID_LATER")}}},
                     {E{"Quest", {{"FinishedQuestID", "QUEST_ID_CAMP"}, {"NotFinishedQuestID", "QUEST_ID_TRADE"}}, "", {}}}));
    ASSERT_EQ(m_data.GetQuestCount(), 4);
    const SQuestRecord* pCamp = m_data.GetQuest(0);
    EXPECT_STREQ(pCamp->szQuestId, "QUEST_ID_CAMP");
    EXPECT_EQ(pCamp->nLevelId, static_cast<int32_t>(HashStringId("RAID_FOREST")));
    EXPECT_EQ(pCamp->nObjectiveCount, 0) << "no objective and no condition: accepted";
    EXPECT_EQ(pCamp->nGiverNpcId, m_data.GetQuest(3)->nGiverNpcId);
    const SQuestRecord* pLong = m_data.GetQuest(1);
    EXPECT_EQ(std::string(pLong->szQuestId), std::string(31, 'Q')) << "31 characters kept";
    // The id is the hash of the shortened name, so two names alike in their first 31 characters
    // would get the same id.
    EXPECT_EQ(pLong->nId, HashStringId(std::string(31, 'Q').c_str()));
    EXPECT_EQ(m_data.FindObjectIndexByName("QUEST_ID_LATER"), 3);

    SQuestRange range;
    m_data.GetGiverQuests(range, pCamp->nGiverNpcId);
    EXPECT_EQ(range.nFirst, 0);
    // A range is a first index and a count, which cannot describe quests 0, 1 and 3 together.
    // Quest 3 still names the chief as its giver but lies outside his range.
    EXPECT_EQ(range.nCount, 2) << "the giver met again keeps its first range";
    m_data.GetGiverQuests(range, m_data.GetQuest(2)->nGiverNpcId);
    EXPECT_EQ(range.nFirst, 2);
    EXPECT_EQ(range.nCount, 1);

    ASSERT_EQ(m_data.GetIntraCampQuestCount(), 1);
    EXPECT_EQ(m_data.GetIntraCampQuest(0)->nFinishedQuestId, static_cast<int32_t>(HashStringId("QUEST_ID_CAMP")));
    // The link was written without a text, which reads back as -1.
    EXPECT_EQ(m_data.GetIntraCampQuest(0)->nTextId, -1);
    EXPECT_EQ(m_data.GetIntraCampQuest(1), nullptr);
}

TEST_F(QuestsListTest, ObjectivesRewardsAndTheirLimits)
{
    std::vector<E> objectives;
    // The limit is hours, minutes and seconds: 1 * 3600 + 2 * 60 + 3 = 3723 seconds. The target
    // ID_PLAYER reads back as kind 0 and id 0.
    objectives.push_back(Objective("Trigger", 7, {{"TimeLimit", "1:02:03"}},
                                   {E{"Target", {{"ID", "ID_PLAYER"}, {"TriggerID", "TRIGGER_GATE"}}, "", {}},
                                    E{"Exp", {}, "250", {}}}));
    // RequieredID is the attribute's spelling in the file and must be kept. ID 7 belongs to the
    // objective at position 0, already read, so 0 is stored. The single Number applies to the
    // second NPC as well.
    objectives.push_back(Objective("Kill", 8, {{"RequieredID", "7"}},
                                   {E{"NPC", {{"Number", "3"}}, "", {E{"ID", {}, "NPC_WALKER", {}}, E{"ID", {}, "NPC_RUNNER", {}}}}}));
    // ID 12 is the video further down, not yet read at this point, so it cannot be turned into a
    // position.
    objectives.push_back(Objective("Destroy", 9, {{"RequieredID", "12"}},
                                   {E{"Target", {{"ID", "ID_WALL"}, {"Count", "4"}}, "", {}}}));
    // Eleven rewards over two objectives: the eleventh and what follows it in its objective are dropped.
    std::vector<E> rewards;
    // The six rewards are used twice, twelve in all. Gather, at position 3, takes six and Open, at
    // position 4, the remaining four, so aRewards[9] belongs to objective 4. Reading stops at the
    // eleventh, hence a single message.
    for (int i = 0; i < 6; ++i)
        rewards.push_back(E{"Reward", {{"ResourceID", "ID_NOTHING"}, {"Number", "2"}}, "", {}});
    objectives.push_back(Objective("Gather", 10, {}, rewards));
    objectives.push_back(Objective("Open", 11, {}, rewards));
    objectives.push_back(E{"Video", {{"ID", "12"}}, "QUEST_ID_VIDEO_END", {}});
    // Six objectives precede these five, so IDs 20 to 23 fill positions 6 to 9 and ID 24 is the
    // eleventh.
    for (int i = 0; i < 5; ++i)
        objectives.push_back(Objective("Open", 20 + i));
    objectives.push_back(E{"Conditions", {}, "", {}});
    ASSERT_TRUE(Load({{"NPC_CHIEF", {Quest("QUEST_ID_BIG", objectives)}}}));
    ASSERT_EQ(m_data.GetQuestCount(), 1);
    const SQuestRecord& quest = *m_data.GetQuest(0);

    EXPECT_EQ(quest.nObjectiveCount, kMaxQuestObjectives);
    EXPECT_EQ(Said("Too many objective for the quest QUEST_ID_BIG. (max : 10)"), 2)
        << "the eleventh objective and the Conditions after it";
    const SQuestObjective& trigger = quest.aObjectives[0];
    EXPECT_EQ(trigger.nKind, e_QuestTrigger);
    EXPECT_EQ(trigger.nTargetKind, 0);
    EXPECT_EQ(trigger.nTargetId, 0);
    EXPECT_EQ(trigger.nTriggerId, static_cast<int32_t>(HashStringId("TRIGGER_GATE")));
    EXPECT_FLOAT_EQ(trigger.fTimeLimit, 3723.0f);
    EXPECT_EQ(trigger.nExperience, 250);
    EXPECT_EQ(quest.aObjectives[1].nRequiredObjective, 0) << "an earlier objective: its position";
    EXPECT_EQ(quest.aObjectives[1].nNpcCount, 2);
    EXPECT_EQ(quest.aObjectives[1].aNpcs[1].nNumber, 3);
    EXPECT_EQ(quest.aObjectives[2].nRequiredObjective, 12) << "a later objective: the raw ID";
    EXPECT_EQ(quest.aObjectives[2].nCount, 4);
    EXPECT_EQ(quest.nVideoKind, 7);
    // The quest was written with RAID_FOREST; the video objective overrides it.
    EXPECT_EQ(quest.nLevelId, -1) << "a video quest plays in no raid";

    EXPECT_EQ(quest.nRewardCount, kMaxQuestRewards);
    EXPECT_EQ(quest.aRewards[9].nObjective, 4);
    // An unknown item does not remove the reward: it keeps its place with index -1 and counts
    // towards the limit.
    EXPECT_EQ(quest.aRewards[9].nItemIndex, -1);
    EXPECT_EQ(Said("Too many items as reward for the quest QUEST_ID_BIG. (max : 10)"), 1);
    EXPECT_GE(Said("Cannot find item 'ID_NOTHING' for quest 'QUEST_ID_BIG'."), 1);
}

TEST_F(QuestsListTest, QuestsOfUnknownRaidsAndMissingFiles)
{
    SetQuestRaidCheck([](int32_t nRaidId) { return nRaidId == static_cast<int32_t>(HashStringId("RAID_FOREST")); });
    // The first quest fails the raid check and the third has no QuestID, so the middle one alone
    // is kept.
    ASSERT_TRUE(Load({{"NPC_CHIEF", {Quest("QUEST_ID_LOST", {}, "RAID_NOWHERE"), Quest("QUEST_ID_KEPT"),
                                      E{"Quests", {{"RaidID", "RAID_FOREST"}}, "", {}}}}}));
    ASSERT_EQ(m_data.GetQuestCount(), 1);
    EXPECT_STREQ(m_data.GetQuest(0)->szQuestId, "QUEST_ID_KEPT");
    EXPECT_EQ(Said("The raid ID used in quest 'QUEST_ID_LOST' is invalid."), 1);
    SQuestRange range;
    m_data.GetGiverQuests(range, static_cast<uint32_t>(m_data.GetQuest(0)->nGiverNpcId));
    // Dropped quests take no index, so the chief's range starts at 0 although his first quest in
    // the file was refused.
    EXPECT_EQ(range.nFirst, 0);
    EXPECT_EQ(range.nCount, 1);

    EXPECT_FALSE(m_data.LoadQuests(m_folder.File("absent.xml").c_str()));
    EXPECT_EQ(m_data.GetQuestCount(), 1) << "the tables stay as they were";
}
} // namespace

namespace
{
// The quest's flags, each only when present: a missing or unreadable one keeps its default.
TEST_F(QuestsListTest, TheQuestFlagsAreReadWhenPresent)
{
    E holding = Quest("QUEST_ID_HOLD");
    // Both "1" and "true" read as set. AutoEnd is left out on purpose, to show its default of
    // false.
    holding.attributes.insert(holding.attributes.end(), {{"AutoStart", "1"}, {"Elite", "true"}, {"BlocksRespawn", "1"}});
    E plain = Quest("QUEST_ID_PLAIN");
    plain.attributes.push_back({"BlocksRespawn", "maybe"});
    ASSERT_TRUE(Load({{"NPC_CHIEF", {holding, plain}}}));
    ASSERT_EQ(m_data.GetQuestCount(), 2);
    const SQuestRecord& a = *m_data.GetQuest(0);
    EXPECT_TRUE(a.bAutoStart);
    EXPECT_TRUE(a.bElite);
    EXPECT_FALSE(a.bAutoEnd);
    EXPECT_TRUE(a.bBlocksRespawn);
    EXPECT_FALSE(m_data.GetQuest(1)->bBlocksRespawn) << "an unreadable flag keeps its default";
}
} // namespace
