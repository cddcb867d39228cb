// The raid list and the raid records: the list's entries and their headers beside the level files, the
// base and menu raids, level paths made under the data folder, and lists that are missing or malformed.
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/level/RaidList.h"
#include "game/levels/LevelsTestSupport.h"
#include "platform/dialog/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace levelstest;

// The cast brings the hash to the int32_t that raid records are looked up by, so a test can name a
// raid by its text. The quest lookups further down pass quest names through it too, since quest
// ids are hashes of their text in the same way.
int32_t RaidId(const char* pText)
{
    return static_cast<int32_t>(HashStringId(pText));
}

// CRaidInfo::Get() hands out one object that outlives a single test, so it is reset before and
// after each one. Without that, the raids, base id or current raid left by one test would change
// the counts and ids the next one expects.
class RaidInfoTest : public CDataFolderTest
{
protected:
    RaidInfoTest() : CDataFolderTest("rookfield_raids_") {}
    void SetUp() override
    {
        CDataFolderTest::SetUp();
        CRaidInfo::Get().Reset();
    }
    void TearDown() override
    {
        CRaidInfo::Get().Reset();
        CDataFolderTest::TearDown();
    }
    // The folder is relative to the test's data folder and pExtra goes in unescaped as the
    // children of the Raid element. An empty pId still writes the attribute, with no text in it,
    // which is how a raid without an id is produced.
    void WriteRaid(const std::string& folder, const char* pId, const char* pExtra = "")
    {
        Write(folder + "/raidinfos.xml", std::string("<Raid RaidID=\"") + pId + "\">" + pExtra + "</Raid>");
    }
    std::string ListPath() const { return (m_folder / "Raids/RaidsList.xml").string(); }
};

TEST_F(RaidInfoTest, ListedRaidsAreKeptByIdWithTheirHeaderAndLevelPath)
{
    WriteRaid("Raids/Camp", "RAID_CAMP",
              "<TitleID TitleID=\"T_CAMP\"/><LevelInfo LevelMin=\"3\" LevelMax=\"12\"/><Npc/>");
    WriteRaid("Raids/wip/swamp", "RAID_SWAMP");
    WriteRaid("Raids/Menu", "RAID_MENU");
    Write("Raids/RaidsList.xml", "<Raids>"
                                 "<Raid base=\"true\">Raids/Camp/save.xml</Raid>"
                                 "<Other>Raids/wip/swamp/save.xml</Other>"
                                 "<Raid menu=\"true\">Raids/Menu/save.xml</Raid>"
                                 "</Raids>");
    // Building the list object is what fills the shared CRaidInfo: nothing is added to it by hand
    // here, yet the raids can be looked up right after.
    const CRaidList list(ListPath().c_str());
    CRaidInfo& raids = CRaidInfo::Get();
    EXPECT_TRUE(list.IsLoaded());
    EXPECT_TRUE(raids.IsListLoaded());
    // The swamp stands in an element called Other and carries no flag, yet it counts as the third
    // raid. Entries are taken by their text, not by the element's name.
    EXPECT_EQ(raids.GetRaidCount(), 3);
    EXPECT_EQ(raids.GetBaseRaidId(), RaidId("RAID_CAMP"));
    EXPECT_EQ(raids.GetMenuRaidId(), RaidId("RAID_MENU"));

    const SRaidRecord* pCamp = raids.FindRaid(RaidId("RAID_CAMP"));
    ASSERT_NE(pCamp, nullptr);
    // The record keeps the path as the list spells it. The data folder is put in front only when
    // GetRaidLevelPath builds a full path.
    EXPECT_EQ(pCamp->sLevelPath, "Raids/Camp/save.xml");
    EXPECT_EQ(pCamp->sTitleName, "T_CAMP");
    // The title name is kept even when no text table is there to resolve it. The id then stays -1,
    // while the name can still be written back.
    EXPECT_EQ(pCamp->nTitleId, -1) << "no header defines the title";
    EXPECT_EQ(pCamp->nLevelMin, 3);
    EXPECT_EQ(pCamp->nLevelMax, 12);

    char path[512];
    ASSERT_TRUE(raids.GetRaidLevelPath(path, sizeof(path), RaidId("RAID_SWAMP")));
    EXPECT_EQ(std::string(path), m_folder.string() + "/Raids/wip/swamp/save.xml") << "under the data folder";
    // Both an id of -1 and one that was not listed give false, so a caller has to check the result
    // before using the buffer.
    EXPECT_FALSE(raids.GetRaidLevelPath(path, sizeof(path), -1));
    EXPECT_FALSE(raids.GetRaidLevelPath(path, sizeof(path), RaidId("RAID_ABSENT")));
    // The relative path alone is 24 characters, so eight bytes cannot hold it whatever the data
    // folder is. The call reports failure instead of passing off a shortened path as a good one.
    char tiny[8];
    EXPECT_FALSE(raids.GetRaidLevelPath(tiny, sizeof(tiny), RaidId("RAID_SWAMP"))) << "a path that does not fit";
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(RaidInfoTest, WrittenListAndHeadersReadBack)
{
    SRaidRecord camp;
    camp.sRaidId = "RAID_CAMP";
    camp.sTitleName = "T_CAMP";
    camp.nLevelMin = 1;
    camp.nLevelMax = 100;
    SRaidRecord menu;
    menu.sRaidId = "RAID_MENU";
    // The folders are made first because writing into a folder that does not exist fails, as the
    // list written below "absent" shows.
    std::filesystem::create_directories(m_folder / "Raids/Camp");
    std::filesystem::create_directories(m_folder / "Raids/Menu");
    ASSERT_TRUE(WriteRaidHeader((m_folder / "Raids/Camp/raidinfos.xml").string().c_str(), camp));
    ASSERT_TRUE(WriteRaidHeader((m_folder / "Raids/Menu/raidinfos.xml").string().c_str(), menu));
    // The two flags of an entry are base and then menu, which is why the camp comes back as the
    // base raid and the menu as the menu raid.
    const SRaidListEntry entries[] = {{"Raids/Camp/save.xml", true, false}, {"Raids/Menu/save.xml", false, true}};
    ASSERT_TRUE(WriteRaidsList(ListPath().c_str(), entries, 2));
    EXPECT_FALSE(WriteRaidsList((m_folder / "absent/RaidsList.xml").string().c_str(), entries, 2));

    CRaidInfo& raids = CRaidInfo::Get();
    ASSERT_TRUE(raids.LoadRaidsList(ListPath().c_str()));
    EXPECT_EQ(raids.GetBaseRaidId(), RaidId("RAID_CAMP"));
    EXPECT_EQ(raids.GetMenuRaidId(), RaidId("RAID_MENU"));
    const SRaidRecord* pCamp = raids.FindRaid(RaidId("RAID_CAMP"));
    ASSERT_NE(pCamp, nullptr);
    // The camp record was written without a level path, so this value can only come from the list.
    // Title and levels come from the header beside the level file.
    EXPECT_EQ(pCamp->sLevelPath, "Raids/Camp/save.xml");
    EXPECT_EQ(pCamp->sTitleName, "T_CAMP");
    EXPECT_EQ(pCamp->nLevelMax, 100);
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(RaidInfoTest, LaterBaseWinsFirstOfTwinIdsStaysAndRaidsWithoutIdAreDropped)
{
    WriteRaid("Raids/A", "RAID_A");
    WriteRaid("Raids/B", "RAID_B");
    WriteRaid("Raids/Twin", "RAID_A");
    WriteRaid("Raids/NoId", "");
    Write("Raids/RaidsList.xml", "<Raids>"
                                 "<Raid base=\"true\">Raids/A/save.xml</Raid>"
                                 "<Raid base=\"true\">Raids/B/save.xml</Raid>"
                                 "<Raid>Raids/Twin/save.xml</Raid>"
                                 "<Raid>Raids/NoId/save.xml</Raid>"
                                 "<Raid>Raids/Missing/save.xml</Raid>"
                                 "</Raids>");
    CRaidInfo& raids = CRaidInfo::Get();
    ASSERT_TRUE(raids.LoadRaidsList(ListPath().c_str()));
    EXPECT_EQ(raids.GetBaseRaidId(), RaidId("RAID_B")) << "two raids flagged base: the later one";
    // Five entries leave two records: A and B stay, the twin repeats the id of A, NoId has an
    // empty id, and Missing has no description at all.
    EXPECT_EQ(raids.GetRaidCount(), 2);
    ASSERT_NE(raids.FindRaid(RaidId("RAID_A")), nullptr);
    EXPECT_EQ(raids.FindRaid(RaidId("RAID_A"))->sLevelPath, "Raids/A/save.xml") << "the first stays";
    // Messages come in list order. NoId gives one, Missing gives two (the file is absent, and so
    // no id was found), and the twin is dropped without a word.
    const std::vector<std::string> expected = {
        "The file '" + m_folder.string() + "/Raids/NoId/raidinfos.xml' doesn't contain any raid ID",
        "The file 'raidinfos.xml' can't be found in the save folder.",
        "The file '" + m_folder.string() + "/Raids/Missing/raidinfos.xml' doesn't contain any raid ID",
    };
    EXPECT_EQ(m_boxes.texts, expected);
}

TEST_F(RaidInfoTest, MissingOrMalformedListsLeaveTheRecordsAsTheyWere)
{
    CRaidInfo& raids = CRaidInfo::Get();
    SRaidRecord camp;
    camp.sRaidId = "RAID_CAMP";
    camp.sLevelPath = "Raids/Camp/save.xml";
    // One raid is added by hand and flagged as base, so that each failed load below has something
    // it could wrongly wipe. The count of 1 and the base id are checked again after every case.
    ASSERT_TRUE(raids.AddRaid(camp, true, false));
    EXPECT_FALSE(raids.AddRaid(camp, false, false)) << "an id already present";
    EXPECT_FALSE(raids.AddRaid(SRaidRecord{}, false, false)) << "no id text";

    const char* cases[] = {
        nullptr,                        // no list file at all
        "",                             // an empty file
        "not xml at all",               // text that is not XML
        "<Raids><Raid>Raids/x/save.xml", // cut short
        "\x01\xff<\x00>",               // binary noise
    };
    for (const char* pText : cases)
    {
        // The file of the previous case is removed first, otherwise the null case would read a
        // leftover list instead of finding none. Removing a file that is not there is no error.
        std::filesystem::remove(ListPath());
        if (pText)
            Write("Raids/RaidsList.xml", pText);
        // The boxes are emptied for each case because exactly one message is expected from each
        // load.
        m_boxes.texts.clear();
        EXPECT_FALSE(raids.LoadRaidsList(ListPath().c_str())) << (pText ? pText : "(none)");
        EXPECT_FALSE(raids.IsListLoaded());
        ASSERT_EQ(m_boxes.texts.size(), 1u) << "a list that cannot be read says so";
        EXPECT_EQ(m_boxes.texts[0], "The file 'raidinfos.xml' can't be found in the save folder.");
        EXPECT_EQ(raids.GetRaidCount(), 1);
        EXPECT_EQ(raids.GetBaseRaidId(), RaidId("RAID_CAMP"));
    }
    // Entries without text or with a path too long for the raid file's buffer are dropped.
    Write("Raids/RaidsList.xml", "<Raids><Raid/><Raid>" + std::string(600, 'a') + "/save.xml</Raid></Raids>");
    // Loading reports whether the list itself could be read, not whether it yielded raids. Here
    // both entries are dropped, the result is still true and the camp remains the one record.
    EXPECT_TRUE(raids.LoadRaidsList(ListPath().c_str())) << "a list whose raids are all dropped still loads";
    EXPECT_EQ(raids.GetRaidCount(), 1);
    EXPECT_FALSE(raids.LoadRaidsList(nullptr));
}

TEST_F(RaidInfoTest, ALoadLeavesTheCurrentRaidAndAMissingDescriptionSaysSo)
{
    CRaidInfo& raids = CRaidInfo::Get();
    WriteRaid("Raids/Forest", "RAID_FOREST");
    raids.SetCurrentRaidId(RaidId("RAID_CAMP"));
    // Neither heat maps nor a level are passed, and the load still succeeds. The current raid is
    // set to the camp beforehand to show that loading the forest does not switch to it.
    EXPECT_TRUE(raids.Load((m_folder / "Raids/Forest/raidinfos.xml").string().c_str(), nullptr, nullptr));
    EXPECT_EQ(raids.GetCurrentRaidId(), RaidId("RAID_CAMP"));
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_FALSE(raids.Load((m_folder / "Raids/None/raidinfos.xml").string().c_str(), nullptr, nullptr));
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "The file 'raidinfos.xml' can't be found in the save folder.");
}

// Three quest ids move up one place at each change of level: next becomes before, before becomes
// previous, and next falls back to the camp quest.
TEST_F(RaidInfoTest, LeavingALevelMovesTheQuestHistoryUp)
{
    CRaidInfo& raids = CRaidInfo::Get();
    const int32_t camp = static_cast<int32_t>(HashStringId("QUEST_ID_CAMP"));
    EXPECT_EQ(raids.GetCurrentRaidId(), -1);
    EXPECT_EQ(raids.GetQuestHistory().nPrevious, camp);
    EXPECT_EQ(raids.GetQuestHistory().nBefore, camp);
    EXPECT_EQ(raids.GetQuestHistory().nNext, camp);
    raids.SetNextQuest(11);
    // The history goes from camp, camp, 11 to camp, 11, camp (previous, before, next), and the
    // raid passed in becomes the current one.
    raids.MoveQuestHistory(RaidId("RAID_SWAMP"));
    EXPECT_EQ(raids.GetCurrentRaidId(), RaidId("RAID_SWAMP"));
    EXPECT_EQ(raids.GetQuestHistory().nBefore, 11);
    EXPECT_EQ(raids.GetQuestHistory().nNext, camp);
    raids.SetNextQuest(12);
    // With 12 set as next, the history goes from camp, 11, 12 to 11, 12, camp. Passing -1 leaves
    // no raid current, as at the start.
    raids.MoveQuestHistory(-1);
    EXPECT_EQ(raids.GetQuestHistory().nPrevious, 11);
    EXPECT_EQ(raids.GetQuestHistory().nBefore, 12);
    EXPECT_EQ(raids.GetCurrentRaidId(), -1);
}

TEST(DataFolders, PathsAreMadeFromTheFirstFolderAndTheTableHoldsEight)
{
    // The folder table is shared by the whole process, so it is emptied before the first check and
    // again at the end. A folder left by another test would otherwise end up in front of "a.xml".
    ClearDataFolders();
    char path[32];
    EXPECT_TRUE(MakeDataPath(path, sizeof(path), "a.xml"));
    EXPECT_STREQ(path, "a.xml") << "no folder: the name alone";
    // Only the first folder is "/data/", so the path built below shows that the later folders do
    // not take part in it.
    for (int i = 0; i < kDataFolderCapacity; ++i)
        EXPECT_TRUE(AddDataFolder(i == 0 ? "/data/" : "/other/"));
    EXPECT_FALSE(AddDataFolder("/ninth/"));
    EXPECT_EQ(GetDataFolderCount(), kDataFolderCapacity);
    EXPECT_TRUE(MakeDataPath(path, sizeof(path), "Raids/a.xml"));
    EXPECT_STREQ(path, "/data/Raids/a.xml");
    // Ten bytes hold nine characters and the closing zero: "/data/" takes six and "Rai" the other
    // three. The cut text is left in the buffer, so the false result is the one sign that it is
    // not the full path.
    EXPECT_FALSE(MakeDataPath(path, 10, "Raids/a.xml")) << "cut";
    EXPECT_STREQ(path, "/data/Rai");
    ClearDataFolders();
    EXPECT_TRUE(AddDataFolder(std::string(400, 'f').c_str()));
    char longPath[512];
    // With an empty name the result is the stored folder alone, so its length shows how much of
    // the 400 characters was kept.
    MakeDataPath(longPath, sizeof(longPath), "");
    EXPECT_EQ(std::string(longPath).size(), 255u) << "folders are cut to 255 characters";
    ClearDataFolders();
}
} // namespace

namespace
{
TEST_F(RaidInfoTest, CurrentRaidLoadsTheDescriptionBesideItsLevelFile)
{
    WriteRaid("Raids/Menu", "RAID_MENU");
    Write("Raids/RaidsList.xml", "<Raids><Raid menu=\"true\">Raids/Menu/save.xml</Raid></Raids>");
    CRaidInfo& raids = CRaidInfo::Get();
    ASSERT_TRUE(raids.LoadRaidsList(ListPath().c_str()));
    raids.SetCurrentRaidId(raids.GetMenuRaidId());
    EXPECT_TRUE(raids.LoadCurrentRaid(nullptr, nullptr));
    // Reading the headers for the list does not count as a load. The single one counted is the
    // LoadCurrentRaid call just made.
    EXPECT_EQ(raids.m_nLoads, 1);
    // The description's path is derived from the record's level path: the data folder goes in
    // front and save.xml gives way to raidinfos.xml in the same folder.
    EXPECT_EQ(raids.GetLastPath(), m_folder.string() + "/Raids/Menu/raidinfos.xml");
    EXPECT_EQ(raids.GetCurrentRaidId(), RaidId("RAID_MENU"));

    // The description gone: the load says so and fails, the raid stays current.
    std::filesystem::remove(m_folder / "Raids/Menu/raidinfos.ynm");
    EXPECT_FALSE(raids.LoadCurrentRaid(nullptr, nullptr));
    EXPECT_EQ(raids.GetCurrentRaidId(), RaidId("RAID_MENU"));
}
} // namespace

namespace
{
TEST_F(RaidInfoTest, QuestsLeadToTheirRaidsLevelAndTitlesToTheirTextIds)
{
    Write("Layer1/Common.h", "#define T_FOREST 0x01020304\n");
    CTextTable texts; // the process's table while it lives
    // The text table has to be parsed before the raid list is loaded, because the title name is
    // turned into its id while the raid headers are read.
    ASSERT_TRUE(texts.Parse((m_folder / "Layer1/Common.h").string().c_str()));
    WriteRaid("Raids/Camp", "RAID_CAMP");
    WriteRaid("Raids/Forest", "RAID_FOREST", "<TitleID TitleID=\"T_FOREST\"/>");
    Write("Raids/RaidsList.xml", "<Raids><Raid base=\"true\">Raids/Camp/save.xml</Raid>"
                                 "<Raid>Raids/Forest/save.xml</Raid></Raids>");
    CRaidInfo& raids = CRaidInfo::Get();
    ASSERT_TRUE(raids.LoadRaidsList(ListPath().c_str()));
    ASSERT_NE(raids.FindRaid(RaidId("RAID_FOREST")), nullptr);
    EXPECT_EQ(raids.FindRaid(RaidId("RAID_FOREST"))->nTitleId, 0x01020304);

    CGameDataXML data; // the process's game database while it lives
    // Each of the three quests stands for one outcome: a raid that is listed, no raid at all (-1),
    // and a raid id that the list does not hold.
    data.AddQuest(SQuestRecord{HashStringId("QUEST_ID_FOREST"), false, RaidId("RAID_FOREST")});
    data.AddQuest(SQuestRecord{HashStringId("QUEST_ID_VIDEO"), false, -1});
    data.AddQuest(SQuestRecord{HashStringId("QUEST_ID_LOST"), false, RaidId("RAID_LOST")});
    char path[512];
    // The camp quest was not added to the game data, so its path does not come from a quest
    // record. It leads to whichever raid is flagged as base.
    ASSERT_TRUE(raids.GetQuestLevelPath(path, sizeof(path), CRaidInfo::GetCampQuestId()));
    EXPECT_EQ(std::string(path), m_folder.string() + "/Raids/Camp/save.xml") << "the camp quest plays in the base";
    ASSERT_TRUE(raids.GetQuestLevelPath(path, sizeof(path), RaidId("QUEST_ID_FOREST")));
    EXPECT_EQ(std::string(path), m_folder.string() + "/Raids/Forest/save.xml");
    // The lookup fails at a different step for each name: VIDEO has no raid, LOST names an
    // unlisted one, and ABSENT is not in the game data.
    for (const char* pQuest : {"QUEST_ID_VIDEO", "QUEST_ID_LOST", "QUEST_ID_ABSENT"})
        EXPECT_FALSE(raids.GetQuestLevelPath(path, sizeof(path), RaidId(pQuest))) << pQuest;
}
} // namespace
