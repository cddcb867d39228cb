// NPC groups and waves of the NPC description file: entries bound to descriptions, wave infos with their
// defaults, name lookups by HashName, and the records skipped for a missing required value.
#include "game/data/DataTestSupport.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// Runs descriptions, groups and waves through a round trip. Write puts them into a file in the
// temporary folder, CNpcDescriptionTable reads that file, and the tests look at the table and at
// the messages collected while it loaded. The folder and the message collector are members, so a
// test starts with its own pair, and m_messages is in place before the table is constructed.
class NpcGroupsTest : public ::testing::Test
{
protected:
    // A failed write is reported with EXPECT, which does not stop the test, so the path is
    // returned either way and the table is then built from whatever is on disk.
    std::string Write(const std::vector<SNpcDescriptionData>& npcs, const std::vector<SNpcGroupData>& groups,
                      const std::vector<SNpcWaveData>& waves)
    {
        const std::string path = m_folder.File(CNpcDescriptionTable::kFileName);
        EXPECT_TRUE(WriteNpcDescriptions(path.c_str(), npcs, groups, waves));
        return path;
    }
    // Compares whole messages, not parts of them, so a change of wording, spacing or punctuation
    // in the loader makes these checks fail.
    bool Said(const std::string& text) const
    {
        const auto& texts = m_messages.Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    CTempFolder m_folder{"npc_groups"};
    CMessages m_messages;
};

TEST_F(NpcGroupsTest, GroupsBindDescriptionsAndWavesBindGroups)
{
    // The input mixes good and bad references: "ghost" has no description, GROUP_EMPTY has no
    // entries, the second wave info has an empty group name, and the third names a group that does
    // not exist and leaves its two flags to the defaults.
    const std::string path =
        Write({{"walker", 0}, {"runner", 0}},
              {{"GROUP_STREET", {{"walker", 2, 5, 0}, {"runner", 0, 1, 3}, {"ghost", 1, 1, 0}}}, {"GROUP_EMPTY", {}}},
              {{"WAVE_NIGHT", {{5.0f, "GROUP_STREET", true, false}, {30.0f, "", false, true}, {12.0f, "GROUP_NONE"}}},
               {"WAVE_FIRST", {}}});
    const CNpcDescriptionTable table(path.c_str());
    ASSERT_EQ(table.GetDescriptionCount(), 2);
    ASSERT_EQ(table.GetGroupCount(), 2);
    const SNpcGroup* pStreet = table.GetGroup(table.FindGroupIndexByName("GROUP_STREET"));
    ASSERT_NE(pStreet, nullptr);
    ASSERT_EQ(pStreet->entries.size(), 3u);
    // Descriptions are numbered in file order, so walker is 0 and runner is 1.
    EXPECT_EQ(pStreet->entries[0].nDescriptionIndex, 0);
    EXPECT_EQ(pStreet->entries[0].nMin, 2);
    EXPECT_EQ(pStreet->entries[0].nMax, 5);
    EXPECT_EQ(pStreet->entries[1].nDescriptionIndex, 1);
    EXPECT_EQ(pStreet->entries[1].nCampLevelAppear, 3);
    EXPECT_EQ(pStreet->entries[2].nDescriptionIndex, -1) << "an unknown NPC stays in the group";
    // The id is kept even when the index is -1, so the entry can still be identified by its name
    // hash.
    EXPECT_EQ(pStreet->entries[2].nNpcId, NpcNameId("ghost"));
    EXPECT_TRUE(Said("Type Npc dans Group invalide. Groupe=GROUP_STREET, type non valide=ghost"));
    EXPECT_TRUE(Said("NpcDescription.xml : NpcGroup GROUP_EMPTY, pas de type de npc dans le groupe"));
    EXPECT_TRUE(table.GetGroup(1)->entries.empty());

    ASSERT_EQ(table.GetWaveCount(), 2);
    const int32_t nNight = table.FindWaveIndexByName("WAVE_NIGHT");
    ASSERT_EQ(nNight, 0);
    EXPECT_EQ(table.FindWaveIndex(NpcNameId("WAVE_FIRST")), 1);
    const SNpcWave* pNight = table.GetWave(nNight);
    ASSERT_EQ(pNight->infos.size(), 3u);
    EXPECT_EQ(pNight->infos[0].nGroupIndex, 0);
    EXPECT_EQ(pNight->infos[0].bScalePlayers, 1);
    EXPECT_EQ(pNight->infos[0].bSpawnDay, 0);
    EXPECT_EQ(pNight->infos[1].nGroupIndex, -1) << "no group";
    EXPECT_EQ(pNight->infos[2].nGroupIndex, -1) << "an unknown group";
    EXPECT_TRUE(Said("WaveNpc WAVE_NIGHT -> Npcgroup inconnu : GROUP_NONE"));
    // The duration is the largest time of the infos. The times 5, 30 and 12 give 30, which rules
    // out both the last one (12) and the sum (47).
    EXPECT_FLOAT_EQ(CNpcDescriptionTable::GetWaveDuration(pNight), 30.0f);
    EXPECT_FLOAT_EQ(CNpcDescriptionTable::GetWaveDuration(table.GetWave(1)), 0.0f);
    EXPECT_FLOAT_EQ(CNpcDescriptionTable::GetWaveDuration(nullptr), 0.0f);

    // Two groups and two waves exist, so 2 is the first index past the end for both, next to a
    // negative and a very large one. They must give null, not an out-of-range read.
    for (int32_t index : {-1, 2, 1 << 30})
    {
        EXPECT_EQ(table.GetGroup(index), nullptr) << index;
        EXPECT_EQ(table.GetWave(index), nullptr) << index;
    }
    EXPECT_EQ(table.FindGroupIndexByName("group_street"), -1) << "names are case-sensitive";
    EXPECT_EQ(table.FindWaveIndexByName(nullptr), -1);
}

TEST_F(NpcGroupsTest, FileWithoutGroupsSaysSoOnceAndFindsNothing)
{
    // The string returned by Write is a temporary that lives until the end of this declaration,
    // long enough for the constructor to use its c_str().
    const CNpcDescriptionTable table(Write({{"walker", 0}}, {}, {{"WAVE", {{1.0f, "GROUP_A"}}}}).c_str());
    // The wave also names a group that cannot be found, but the message about the lack of groups
    // must still come exactly once.
    EXPECT_EQ(std::count(m_messages.Texts().begin(), m_messages.Texts().end(),
                         std::string("Pas de groupes definis dans NpcDescription.xml !")),
              1);
    EXPECT_EQ(table.GetGroupCount(), 0);
    EXPECT_EQ(table.FindGroupIndexByName("GROUP_A"), -1);
    EXPECT_EQ(table.GetWave(0)->infos[0].nGroupIndex, -1);
}

TEST_F(NpcGroupsTest, ShortNamesShareOneIdAndTheFirstIsFound)
{
    // The second group and the second wave are looked up by name, yet index 0 comes back:
    // two-letter names get the same id, the lookup compares ids, and the first match wins. Data
    // with such short names cannot reach its later records by name.
    const CNpcDescriptionTable table(
        Write({{"dog", 0}}, {{"AB", {{"dog", 1, 1, 0}}}, {"XY", {{"dog", 2, 2, 0}}}}, {{"W1", {}}, {"W2", {}}}).c_str());
    EXPECT_EQ(NpcNameId("AB"), NpcNameId("XY"));
    EXPECT_EQ(table.FindGroupIndexByName("XY"), 0);
    EXPECT_EQ(table.FindWaveIndexByName("W2"), 0);
}

// Records lacking a required value are left out with a message; what follows them is still read.
TEST_F(NpcGroupsTest, RecordsWithoutRequiredValuesAreSkipped)
{
    const std::string path = m_folder.File(CNpcDescriptionTable::kFileName);
    // The XML is written by hand so that attributes and elements can be left out or malformed.
    // WriteCipheredFile then stores it in the enciphered form that the table reads.
    const std::string xml = R"(<NpcDescription>
  <Npc name="walker" dynamic_instances="0"/>
  <NpcGroup><NpcTypeList><NpcID>walker</NpcID><NpcMin>1</NpcMin><NpcMax>1</NpcMax><CampLvlAppear>0</CampLvlAppear></NpcTypeList></NpcGroup>
  <NpcGroup GroupID="G_PART">
    <NpcTypeList><NpcID>walker</NpcID><NpcMin>1</NpcMin><NpcMax>2</NpcMax></NpcTypeList>
    <NpcTypeList><NpcID>walker</NpcID><NpcMin>3x</NpcMin><NpcMax>four</NpcMax><CampLvlAppear>2</CampLvlAppear></NpcTypeList>
  </NpcGroup>
  <NpcWave><WaveInfo time="1"/></NpcWave>
  <NpcWave WaveID="W_TWO"><WaveInfo group="G_PART"/><WaveInfo time="4"/></NpcWave>
  <NpcWave WaveID="W_THREE"><WaveInfo time="7" group="G_PART"/></NpcWave>
</NpcDescription>)";
    ASSERT_TRUE(WriteCipheredFile(path.c_str(), xml.data(), xml.size()));
    const CNpcDescriptionTable table(path.c_str());
    ASSERT_EQ(table.GetGroupCount(), 1) << "the group without GroupID is left out";
    // A skipped record takes up no index: G_PART is the second group in the file but is number 0
    // in the table.
    const SNpcGroup* pGroup = table.GetGroup(0);
    ASSERT_EQ(pGroup->entries.size(), 1u) << "the entry without CampLvlAppear is left out";
    // Numbers are read up to the first character that is not a digit, so "3x" gives 3 and "four"
    // gives 0. A malformed number does not drop the entry, while a missing element does.
    EXPECT_EQ(pGroup->entries[0].nMin, 3) << "leading digits";
    EXPECT_EQ(pGroup->entries[0].nMax, 0) << "no digits";
    ASSERT_EQ(table.GetWaveCount(), 2) << "the wave without WaveID is left out";
    const SNpcWave* pTwo = table.GetWave(0);
    EXPECT_EQ(pTwo->sName, "W_TWO");
    ASSERT_EQ(pTwo->infos.size(), 1u) << "the info without time is left out";
    EXPECT_FLOAT_EQ(pTwo->infos[0].fTime, 4.0f);
    // This info has just a time, so the next three checks show the defaults: no group, no scaling
    // by players, and spawning by day.
    EXPECT_EQ(pTwo->infos[0].nGroupIndex, -1);
    EXPECT_EQ(pTwo->infos[0].bScalePlayers, 0);
    EXPECT_EQ(pTwo->infos[0].bSpawnDay, 1);
    EXPECT_EQ(table.GetWave(1)->infos[0].nGroupIndex, 0) << "a later wave is still read";
    EXPECT_TRUE(Said("NpcDescription.xml : NpcWave W_TWO, WaveInfo without a valid time skipped"));
}
} // namespace
