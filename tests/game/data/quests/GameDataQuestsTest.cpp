// The game database's object lookups over its quest records.
#include "game/data/database/StringId.h"
#include "game/data/database/XmlDataSets.h"

#include <gtest/gtest.h>

TEST(GameDataQuests, LookupsByIdAndNameAndRefusedRecords)
{
    CGameDataXML data;
    EXPECT_EQ(data.FindObjectIndexByName("QUEST_ID_CAMP"), -1) << "empty database";
    // AddQuest returns the new record's index, counted from 0 in the order added.
    ASSERT_EQ(data.AddQuest(SQuestRecord{HashStringId("QUEST_ID_CAMP"), false, 1}), 0);
    ASSERT_EQ(data.AddQuest(SQuestRecord{HashStringId("QUEST_ID_RAID"), true, 2}), 1);
    // A refused record leaves the first one untouched: index 1 still has bOneTime set and level 2
    // below.
    EXPECT_EQ(data.AddQuest(SQuestRecord{HashStringId("QUEST_ID_RAID"), false, 3}), -1) << "id taken";
    EXPECT_EQ(data.FindObjectIndexByName("QUEST_ID_RAID"), 1);
    EXPECT_EQ(data.FindObjectIndexById(HashStringId("QUEST_ID_CAMP")), 0);
    EXPECT_EQ(data.FindObjectIndexByName(nullptr), -1);
    EXPECT_EQ(data.FindObjectIndexByName("quest_id_raid"), -1);
    ASSERT_NE(data.GetQuest(1), nullptr);
    EXPECT_TRUE(data.GetQuest(1)->bOneTime);
    EXPECT_EQ(data.GetQuest(1)->nLevelId, 2);
    // With two records, 2 is the first index past the end.
    for (int32_t index : {-1, 2, 1 << 30})
        EXPECT_EQ(data.GetQuest(index), nullptr) << index;
    EXPECT_FALSE(data.IsLoaded());
    // Adding records does not mark the database as loaded; ResetData does, and counts its calls.
    data.ResetData();
    EXPECT_TRUE(data.IsLoaded());
    EXPECT_EQ(data.m_nResetDataCalls, 1);
}
