// The achievement progress: its lists and their limits, the achievements they award, and their round trip
// through "achievementStats".
#include "online/stats/AchievementProgress.h"
#include "tests/online/stats/TestAchievementData.h"

#include "online/stats/Trophy.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// The fixture's string ids (FNV-1a).
uint32_t FixtureHash(const char* p)
{
    uint32_t n = 2166136261u;
    // The cast to uint8_t keeps a char with its high bit set from being sign-extended into the
    // upper bits of the hash. The multiplication wraps modulo 2^32, as unsigned arithmetic does.
    for (; *p; ++p)
        n = (n ^ uint8_t(*p)) * 16777619u;
    return n;
}

// A quest is known by its position in m_Quests, which AddCompletedQuest takes, and by the hash of
// its name, which infos and saves use.
struct SFixtureQuest
{
    std::string sName;
    bool bRaid = false;
};

// Game data that a test can change between two calls, as its members are public. Returned names
// point into the vectors, so they last until those strings are changed.
class CFixtureAchievementData final : public CTestAchievementDataBase
{
public:
    uint32_t HashId(const char* p) const override { return FixtureHash(p); }
    int32_t GetLevelKind() const override { return m_nLevelKind; }
    int32_t GetInfoEntryCount(int32_t n) const override
    {
        const auto it = m_Infos.find(n);
        // An info number without an entry counts as empty, which lets the tests leave most infos
        // undefined. GetInfoEntryId and GetInfoEntryName use at() instead and throw when asked
        // beyond this count.
        return it == m_Infos.end() ? 0 : int32_t(it->second.size());
    }
    uint32_t GetInfoEntryId(int32_t n, int32_t e) const override { return FixtureHash(m_Infos.at(n).at(size_t(e)).c_str()); }
    const char* GetInfoEntryName(int32_t n, int32_t e) const override { return m_Infos.at(n).at(size_t(e)).c_str(); }
    const char* GetRecipeName(uint32_t nId) const override { return Named(m_Recipes, nId); }
    const char* GetItemName(uint32_t nId) const override { return Named(m_Items, nId); }
    int32_t GetQuestCount() const override { return int32_t(m_Quests.size()); }
    // A negative index turns into a huge size_t, so at() throws and the test fails; GetQuestName
    // answers nullptr for the same index.
    uint32_t GetQuestId(int32_t i) const override { return FixtureHash(m_Quests.at(size_t(i)).sName.c_str()); }
    const char* GetQuestName(int32_t i) const override
    {
        return i >= 0 && i < GetQuestCount() ? m_Quests[size_t(i)].sName.c_str() : nullptr;
    }
    bool IsRaidQuest(int32_t i) const override { return m_Quests.at(size_t(i)).bRaid; }
    bool IsKnownNpc(const char* p) const override { return Named(m_Npcs, FixtureHash(p)) != nullptr; }
    int32_t GetMaxLevel() const override { return m_nMaxLevel; }

    // Finds the name behind an id by hashing each candidate, or gives nullptr for an id the list
    // does not hold. The progress keeps ids, so this is how a name returns for the save.
    static const char* Named(const std::vector<std::string>& names, uint32_t nId)
    {
        for (const std::string& s : names)
            if (FixtureHash(s.c_str()) == nId)
                return s.c_str();
        return nullptr;
    }

    // Any value but 0 lets the award tests run; 0 stands for the menu level. The tests use 0, 1
    // and 2.
    int32_t m_nLevelKind = 1;
    // 0 means there is no level table.
    int32_t m_nMaxLevel = 0;
    std::map<int32_t, std::vector<std::string>> m_Infos;
    std::vector<std::string> m_Recipes, m_Items, m_Npcs;
    std::vector<SFixtureQuest> m_Quests;
};

class AchievementProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VEST, STEW and TONIC are known recipes that belong to no info, so they can be listed and
        // saved without counting towards an award.
        m_Data.m_Recipes = {"RECIPE_KNIFE", "RECIPE_AXE", "RECIPE_VEST", "RECIPE_STEW", "RECIPE_TONIC"};
        m_Data.m_Items = {"ID_PLANT_MINT", "ID_PLANT_SAGE"};
        m_Data.m_Npcs = {"NPC_TRADER", "NPC_DOCTOR"};
        m_Data.m_Quests = {{"QUEST_FIRST", false}, {"QUEST_CAMP", false}, {"QUEST_RAID", true}};
        // An info's number is also the number of the achievement it awards. Infos 42, 40 and 7
        // fill the remaining lists of all, camp and raid quests, which therefore start at 3, 2 and
        // 1.
        m_Data.m_Infos[0] = {"QUEST_CAMP"};
        m_Data.m_Infos[1] = {"QUEST_RAID"};
        m_Data.m_Infos[7] = {"QUEST_RAID"};
        m_Data.m_Infos[27] = {"RECIPE_KNIFE", "RECIPE_AXE"};
        m_Data.m_Infos[36] = {"ID_PLANT_MINT", "ID_PLANT_SAGE"};
        m_Data.m_Infos[37] = {"NPC_TRADER", "NPC_DOCTOR"};
        m_Data.m_Infos[40] = {"QUEST_FIRST", "QUEST_CAMP"};
        m_Data.m_Infos[42] = {"QUEST_FIRST", "QUEST_CAMP", "QUEST_RAID"};
        m_pPrevious = CAchievementProgress::SetGameData(&m_Data);
        // Unlocked trophies are shared by the whole process, so what an earlier test awarded must
        // be cleared here.
        CTrophy::Clear();
        m_Progress.Reset();
    }
    void TearDown() override
    {
        // The game data pointer is shared too and refers to m_Data, a member of this fixture; it
        // must be put back before the fixture is destroyed.
        CAchievementProgress::SetGameData(m_pPrevious);
        CTrophy::Clear();
    }
    static uint32_t Id(const char* p) { return FixtureHash(p); }

    CFixtureAchievementData m_Data;
    IAchievementGameData* m_pPrevious = nullptr;
    CAchievementProgress m_Progress;
};

TEST_F(AchievementProgressTest, CraftListsAwardWhenEveryRecipeOfTheirInfoIsMade)
{
    m_Progress.AddListEntry(Id("RECIPE_KNIFE"), 0, true);
    m_Progress.AddListEntry(Id("RECIPE_KNIFE"), 0, true);
    EXPECT_EQ(m_Progress.GetCraftCount(0), 1) << "an id already listed is not added again";
    EXPECT_FALSE(CTrophy::IsUnlocked(27));
    // The list now holds both recipes of info 27, but nothing has looked at it yet.
    m_Progress.AddListEntry(Id("RECIPE_AXE"), 0, false);
    EXPECT_FALSE(CTrophy::IsUnlocked(27)) << "no test without the check flag";
    m_Data.m_nLevelKind = 0;
    m_Progress.AddListEntry(Id("RECIPE_AXE"), 0, true);
    EXPECT_FALSE(CTrophy::IsUnlocked(27)) << "the menu level never tests";
    m_Data.m_nLevelKind = 2;
    // The axe is already listed, so this call adds nothing and still awards: the test has to run
    // for a repeated id as well. Returning early on duplicates would break this.
    m_Progress.AddListEntry(Id("RECIPE_AXE"), 0, true);
    EXPECT_TRUE(CTrophy::IsUnlocked(27));
    // Infos 24 and 25 have no entries here, and "every entry is made" would hold trivially for
    // them, so an empty info has to be ruled out explicitly.
    EXPECT_FALSE(CTrophy::IsUnlocked(24)) << "an info without entries awards nothing";
    EXPECT_FALSE(CTrophy::IsUnlocked(25));
}

TEST_F(AchievementProgressTest, ListsRefuseBeyondTheirCapacity)
{
    // The numbers name no recipe and are still accepted, as ids are not looked up when they are
    // added.
    for (uint32_t n = 1; n <= 130; ++n)
        m_Progress.AddListEntry(n, 2, false);
    EXPECT_EQ(m_Progress.GetCraftCount(2), CAchievementProgress::kCraftCapacity);
    EXPECT_FALSE(m_Progress.HasCraftEntry(2, 129));
    m_Progress.AddListEntry(1, 4, false);
    m_Progress.AddListEntry(1, -1, false);
    m_Progress.AddListEntry(0, 1, false);
    EXPECT_EQ(m_Progress.GetCraftCount(1), 0) << "a 0 id or a list outside 0-3 adds nothing";

    for (uint32_t n = 1; n <= 40; ++n)
        m_Progress.AddNpcMet(n, false);
    EXPECT_EQ(m_Progress.GetMetCount(), CAchievementProgress::kMetCapacity);

    for (uint32_t n = 1; n <= 9; ++n)
        m_Progress.SetBestValue(n, 10, false);
    EXPECT_EQ(m_Progress.GetCampAttackCount(), CAchievementProgress::kCampAttackPairs);
    // 90 would beat the stored 10, but the full table is checked before the existing pair is
    // searched for, so the order of those two steps is visible here.
    m_Progress.SetBestValue(1, 90, false);
    EXPECT_EQ(m_Progress.GetBestValue(1), 10) << "eight pairs used: not even an existing pair changes";
}

TEST_F(AchievementProgressTest, CampAttacksAwardInOrderAndStopAtTheFirstFailure)
{
    // Info 1 asks for QUEST_RAID, which is now at 100, but info 0 asks for QUEST_CAMP, which has
    // no value yet.
    m_Progress.SetBestValue(Id("QUEST_RAID"), 100, true);
    EXPECT_FALSE(CTrophy::IsUnlocked(1)) << "info 0 fails first, so info 1 is not looked at";
    m_Progress.SetBestValue(Id("QUEST_CAMP"), 60, true);
    m_Progress.SetBestValue(Id("QUEST_CAMP"), 40, true);
    EXPECT_EQ(m_Progress.GetBestValue(Id("QUEST_CAMP")), 60) << "the larger value stays";
    EXPECT_FALSE(CTrophy::IsUnlocked(0));
    // 60 was not enough for info 0 and 100 is. The same call then goes on to info 1, which passes
    // with the 100 stored earlier, and ends at info 2, which has no entries.
    m_Progress.SetBestValue(Id("QUEST_CAMP"), 100, true);
    EXPECT_TRUE(CTrophy::IsUnlocked(0));
    EXPECT_TRUE(CTrophy::IsUnlocked(1));
    EXPECT_FALSE(CTrophy::IsUnlocked(2));
}

TEST_F(AchievementProgressTest, PlantsOutsideTheirInfoAreNotKept)
{
    m_Progress.AddObtainedItem(Id("ID_PLANT_MINT"), true);
    // The stew's id is valid but is not an entry of info 36, so it takes no place in the plant
    // list.
    m_Progress.AddObtainedItem(Id("RECIPE_STEW"), true);
    EXPECT_EQ(m_Progress.GetPlantCount(), 1);
    EXPECT_FALSE(CTrophy::IsUnlocked(36));
    m_Progress.AddObtainedItem(Id("ID_PLANT_SAGE"), true);
    EXPECT_TRUE(CTrophy::IsUnlocked(36));
}

TEST_F(AchievementProgressTest, CompletedQuestsEmptyTheirRemainingLists)
{
    // Load builds the remaining lists, so it has to come before any AddCompletedQuest; the empty
    // second argument marks no quest as completed.
    m_Progress.Load(nullptr, {});
    EXPECT_EQ(m_Progress.GetRemainingQuests(), 3) << "the lists come from the data even without a save";
    EXPECT_EQ(m_Progress.GetRemainingCampQuests(), 2);
    EXPECT_EQ(m_Progress.GetRemainingRaidQuests(), 1);
    // The argument is an index into m_Quests: 2 is QUEST_RAID, the single entry of info 7. A quest
    // leaves each list that holds it, so all, camp and raid go from 3, 2, 1 to 2, 2, 0.
    m_Progress.AddCompletedQuest(2, true);
    EXPECT_TRUE(CTrophy::IsUnlocked(7));
    m_Progress.AddCompletedQuest(1, true);
    m_Progress.AddCompletedQuest(1, true);
    EXPECT_EQ(m_Progress.GetRemainingCampQuests(), 1) << "a quest counts once";
    // Indices 5 and -1 lie outside the three quests and are ignored; QUEST_FIRST still keeps
    // achievement 40 locked.
    m_Progress.AddCompletedQuest(5, true);
    m_Progress.AddCompletedQuest(-1, true);
    EXPECT_FALSE(CTrophy::IsUnlocked(40));
    // QUEST_FIRST is the last entry in both the camp list and the full list, so one call empties
    // the two and awards 40 and 42 together.
    m_Progress.AddCompletedQuest(0, true);
    EXPECT_TRUE(CTrophy::IsUnlocked(40));
    EXPECT_TRUE(CTrophy::IsUnlocked(42));
}

TEST_F(AchievementProgressTest, TheListsRoundTripThroughTheSave)
{
    m_Progress.AddListEntry(Id("RECIPE_KNIFE"), 0, false);
    m_Progress.AddListEntry(Id("RECIPE_VEST"), 1, false);
    m_Progress.AddListEntry(Id("RECIPE_TONIC"), 2, false);
    m_Progress.AddListEntry(Id("RECIPE_STEW"), 3, false);
    m_Progress.AddListEntry(Id("RECIPE_GONE"), 3, false); // no longer in the data: not written
    m_Progress.SetBestValue(Id("QUEST_CAMP"), 75, false);
    m_Progress.AddNpcMet(Id("NPC_DOCTOR"), false);
    m_Progress.AddObtainedItem(Id("ID_PLANT_SAGE"), false);

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pStats = doc.NewElement(CAchievementProgress::kElement);
    doc.InsertEndChild(pStats);
    // The document owns pStats, so the element stays valid for the Load below, which reads it
    // directly and not the printed text.
    m_Progress.Save(doc, *pStats);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const std::string sText = printer.CStr();
    EXPECT_NE(sText.find("<weaponCraft>"), std::string::npos) << sText;
    EXPECT_NE(sText.find("<Recipe ID=\"RECIPE_STEW\"/>"), std::string::npos) << sText;
    EXPECT_EQ(sText.find("RECIPE_GONE"), std::string::npos) << sText;
    EXPECT_NE(sText.find("<Quest QuestID=\"QUEST_CAMP\" emitterHealth=\"75\"/>"), std::string::npos) << sText;
    EXPECT_NE(sText.find("<Npc ID=\"NPC_DOCTOR\"/>"), std::string::npos) << sText;
    EXPECT_NE(sText.find("<Plant ID=\"ID_PLANT_SAGE\"/>"), std::string::npos) << sText;

    CAchievementProgress loaded;
    // The pairs are quest id and state: 2 counts as completed, 1 does not. QUEST_FIRST leaves the
    // lists, so QUEST_CAMP and QUEST_RAID remain overall and QUEST_CAMP alone among the camp
    // quests.
    loaded.Load(pStats, {{Id("QUEST_FIRST"), 2}, {Id("QUEST_CAMP"), 1}});
    EXPECT_TRUE(loaded.HasCraftEntry(0, Id("RECIPE_KNIFE")));
    EXPECT_TRUE(loaded.HasCraftEntry(1, Id("RECIPE_VEST")));
    EXPECT_TRUE(loaded.HasCraftEntry(2, Id("RECIPE_TONIC")));
    EXPECT_TRUE(loaded.HasCraftEntry(3, Id("RECIPE_STEW")));
    // Two ids were added to list 3, but RECIPE_GONE had no name to be written under.
    EXPECT_EQ(loaded.GetCraftCount(3), 1);
    EXPECT_EQ(loaded.GetBestValue(Id("QUEST_CAMP")), 75);
    EXPECT_TRUE(loaded.HasMetNpc(Id("NPC_DOCTOR")));
    EXPECT_TRUE(loaded.HasPlant(Id("ID_PLANT_SAGE")));
    EXPECT_EQ(loaded.GetRemainingQuests(), 2) << "the first quest of the list, completed, is taken off too";
    EXPECT_EQ(loaded.GetRemainingCampQuests(), 1);
    EXPECT_FALSE(CTrophy::IsUnlocked(40)) << "a load tests nothing";
}

TEST_F(AchievementProgressTest, ForgedSaveEntriesAreSkipped)
{
    tinyxml2::XMLDocument doc;
    // Entries without an ID are dropped, even the quest that claims 500. QUEST_RAID without
    // emitterHealth is kept. RECIPE_AXE is a known recipe but no plant of info 36, and NPC_NOBODY
    // is not in the data.
    ASSERT_EQ(doc.Parse("<achievementStats><weaponCraft><Recipe/><Recipe ID=\"RECIPE_AXE\"/></weaponCraft>"
                        "<campAttacks><Quest emitterHealth=\"500\"/><Quest QuestID=\"QUEST_RAID\"/></campAttacks>"
                        "<NpcMet><Npc ID=\"NPC_NOBODY\"/><Npc/><Npc ID=\"NPC_TRADER\"/></NpcMet>"
                        "<Collectables><Plant ID=\"RECIPE_AXE\"/><Plant ID=\"ID_PLANT_MINT\"/></Collectables>"
                        "</achievementStats>"),
              tinyxml2::XML_SUCCESS);
    // QUEST_NOWHERE is marked completed but stands in no remaining list, so the count stays at 3.
    m_Progress.Load(doc.FirstChildElement(), {{Id("QUEST_NOWHERE"), 2}});
    EXPECT_EQ(m_Progress.GetCraftCount(0), 1);
    EXPECT_EQ(m_Progress.GetCampAttackCount(), 1);
    EXPECT_EQ(m_Progress.GetBestValue(Id("QUEST_RAID")), 0) << "a missing best value reads 0";
    EXPECT_EQ(m_Progress.GetMetCount(), 1) << "only NPCs the data describes";
    EXPECT_EQ(m_Progress.GetPlantCount(), 1) << "only the plants of info 36";
    EXPECT_EQ(m_Progress.GetRemainingQuests(), 3);
}

TEST_F(AchievementProgressTest, MaximumLevelsNeedALevelTable)
{
    // With a maximum of 0 a plain "level >= maximum" would hold for 50, so the missing table needs
    // its own check.
    m_Progress.CheckPlayerLevel(50);
    m_Progress.CheckCampLevel(50);
    EXPECT_FALSE(CTrophy::IsUnlocked(3)) << "an empty table awards nothing";
    m_Data.m_nMaxLevel = 20;
    // The player at 19 is one short of the maximum of 20, while the camp reaches it exactly; the
    // two levels award separate achievements, 3 and 23.
    m_Progress.CheckPlayerLevel(19);
    m_Progress.CheckCampLevel(20);
    EXPECT_FALSE(CTrophy::IsUnlocked(3));
    EXPECT_TRUE(CTrophy::IsUnlocked(23));
}
} // namespace
