// The game database: the world description's reading order and failures, the id map, the records of its
// modifiers, sound environments and filters.
#include "../DataTestSupport.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// A small world in which every reference resolves and every required value is present. A test
// expects loading it to give no message at all, so additions have to keep it that way.
SWorldDescriptionData SampleWorld()
{
    SWorldDescriptionData data;
    // The first value is the curve's own number, which lets a test see which curve it got. With
    // exponent 2 and factor 0.5, curve i gives i + 0.5 * x squared.
    for (int i = 0; i < e_CurveCount; ++i)
        data.aCurves[i] = GlobalCurve{float(i), 2.0f, 0.5f};
    data.difficulties.resize(2);
    data.difficulties[1].fXPMultiplier = 2.0f;
    data.workshops = {SBuildingData{"ID_WORKSHOP"}};
    data.defenses = {SBuildingData{"ID_WALL"}};
    // The second member names the building that the item places. ID_WALL must be among the
    // workshops or defenses, or the item is removed on loading.
    data.items = {{"ID_AXE", ""}, {"ID_WALL_PIECE", "ID_WALL"}, {"ID_PLANK", ""}};
    data.lootLists = {CLootList{"LOOT_A", 0, {{1, 100, {}, {}}}}};
    data.soundEnvironments = {{"SOUND_ENVIRONMENT_CAMP", "", "", 0.5f, 1, 2, {}}};
    return data;
}

class GameDataTest : public ::testing::Test
{
protected:
    void TearDown() override { CDataChecksum::Reset(); }
    std::string WorldPath() const { return m_folder.File("WDM2_Test.xml"); }
    // Writes the world description with one change made to its document.
    void WriteEdited(const SWorldDescriptionData& data, void (*edit)(tinyxml2::XMLElement* pRoot))
    {
        // Written, deciphered, edited and saved again to the same path, so the caller loads the
        // changed file afterwards. The edit is a plain function pointer, which a lambda converts
        // to only if it captures nothing.
        ASSERT_TRUE(WriteWorldDescription(WorldPath().c_str(), data));
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(LoadCipheredXML(WorldPath().c_str(), doc), 0);
        edit(doc.RootElement());
        ASSERT_TRUE(SaveCipheredXML(WorldPath().c_str(), doc));
    }
    CTempFolder m_folder{"game_data"};
    CMessages m_messages;
};

TEST_F(GameDataTest, WorldDescriptionFillsTheTablesAndTheIdMap)
{
    ASSERT_TRUE(WriteWorldDescription(WorldPath().c_str(), SampleWorld()));
    ASSERT_TRUE(WriteQuestsList(m_folder.File("QuestsList.xml").c_str()));
    const CGameDataXML data((m_folder.File("") ).c_str());
    // Constructing a database makes it the one that Get() returns; no separate call is needed.
    EXPECT_EQ(CGameDataXML::Get(), &data);
    EXPECT_TRUE(m_messages.Texts().empty()) << m_messages.Last();
    // This curve was written with the added value 6, so at 3 it gives 6 + 0.5 * 9 = 10.5.
    EXPECT_FLOAT_EQ(data.GetCurve(e_CurveRaidRewardFactorXP).Evaluate(3), 6.0f + 0.5f * 9.0f);
    ASSERT_EQ(data.GetDifficultyCount(), 2);
    EXPECT_FLOAT_EQ(data.GetDifficulty(1)->fXPMultiplier, 2.0f);
    EXPECT_EQ(data.GetObjectCount(), 3);
    EXPECT_EQ(data.FindObjectIndexByName("ID_PLANK"), 2);
    EXPECT_EQ(data.FindObjectIndexByName("ID_WALL"), 1) << "buildings: workshops, then defences";
    EXPECT_TRUE(data.GetBuilding(1)->bDefense);
    EXPECT_EQ(data.GetBuilding(1)->nIndex, 1);
    // Indices count within each kind of record. LOOT_A is 0 in the loot lists just as ID_AXE is 0
    // among the items, so an index means nothing without its table.
    EXPECT_EQ(data.FindObjectIndexByName("LOOT_A"), 0);
    EXPECT_EQ(data.FindSoundEnvironmentIndex("SOUND_ENVIRONMENT_CAMP"), 0);
    EXPECT_EQ(data.GetSoundEnvironment(0)->night.nMusic, 2);
    EXPECT_EQ(data.FindObjectIndexByName("ID_NONE"), -1);
    EXPECT_EQ(data.FindObjectIndexByName(nullptr), -1);
    // The two values just outside the valid range of 0 to 2. Both give null and not a neighbouring
    // record.
    for (int32_t n : {-1, 3})
        EXPECT_EQ(data.GetObjectRecord(n), nullptr) << n;
    EXPECT_EQ(data.GetBuilding(2), nullptr);
    SQuestRange range;
    // No quest belongs to this giver. The range then has a count of 0 and a first index of 0xFFFF,
    // so the count must be checked before the index is used.
    data.GetGiverQuests(range, 1234);
    EXPECT_EQ(range.nFirst, 0xFFFF);
    EXPECT_EQ(range.nCount, 0);
    EXPECT_NE(CDataChecksum::GetChecksum(), 0u) << "both files are hashed";
}

TEST_F(GameDataTest, AnIncompleteCurveStopsTheReading)
{
    // One curve is cut out of an otherwise valid file, so nothing else can be the cause of the
    // failure.
    WriteEdited(SampleWorld(), [](tinyxml2::XMLElement* pRoot) {
        pRoot->FirstChildElement("GlobalCurves")->DeleteChild(
            pRoot->FirstChildElement("GlobalCurves")->FirstChildElement("RaidRewardFactorXP"));
    });
    CGameDataXML data;
    EXPECT_FALSE(data.LoadWorldDescription(WorldPath().c_str()));
    // The value 5 is the number SampleWorld gave this curve, so curves read before the missing one
    // keep their values. The tables below are still empty because they are read after the curves.
    EXPECT_FLOAT_EQ(data.GetCurve(e_CurveNpcXPFactor).fAddValue, 5.0f) << "six curves are read";
    EXPECT_EQ(data.GetObjectCount(), 0);
    EXPECT_EQ(data.GetBuildingCount(), 0);
    EXPECT_EQ(data.GetDifficultyCount(), 0);

    // The constructor reports the file and goes on.
    m_messages.Clear();
    const CGameDataXML built(m_folder.File("").c_str());
    // Only the first message is compared. This test writes no quests list, so others may follow
    // it.
    EXPECT_EQ(m_messages.Texts().front(), "ERROR READING " + WorldPath() + " file");
}

TEST_F(GameDataTest, ABrokenLootListIsSkippedAndARemovedItemsIdsFollow)
{
    SWorldDescriptionData world = SampleWorld();
    // The broken list has its levels reversed, 5 to 2, and stands first, so LOOT_OK moves to index
    // 0.
    world.lootLists = {CLootList{"LOOT_BROKEN", 0, {{5, 2, {}, {}}}}, CLootList{"LOOT_OK", 0, {{1, 100, {}, {}}}}};
    // The two items with unknown buildings are neighbours. A removal that stepped on after taking
    // out the first would pass over the second, which has moved into its place.
    world.items = {{"ID_AXE", ""}, {"ID_GATE_A", "ID_NOWHERE"}, {"ID_GATE_B", "ID_NOWHERE_2"},
                   {"ID_PLANK", ""}, {"ID_WALL_PIECE", "ID_WALL"}};
    ASSERT_TRUE(WriteWorldDescription(WorldPath().c_str(), world));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(WorldPath().c_str()));
    EXPECT_EQ(data.GetLootListCount(), 1);
    EXPECT_EQ(data.GetLootList(0)->sName, "LOOT_OK");
    EXPECT_EQ(data.FindObjectIndexByName("LOOT_BROKEN"), -1);

    // The whole list is compared, so order matters: the loot list is reported before the items are
    // checked against the buildings.
    const std::vector<std::string> expected = {
        "Error reading loot_list",
        "WARNING : the building's name associated to the item 'ID_GATE_A' is invalid !",
        "WARNING : the building's name associated to the item 'ID_GATE_B' is invalid !"};
    EXPECT_EQ(m_messages.Texts(), expected);
    // Two of five items are gone. ID_PLANK moves from 3 to 1 and ID_WALL_PIECE from 4 to 2, and
    // the id map has to give these new positions.
    ASSERT_EQ(data.GetObjectCount(), 3);
    EXPECT_EQ(data.GetObjectRecord(1)->sId, "ID_PLANK");
    EXPECT_TRUE(data.GetObjectRecord(1)->bReferencesResolved);
    EXPECT_EQ(data.FindObjectIndexByName("ID_PLANK"), 1) << "the id map follows the moved items";
    EXPECT_EQ(data.FindObjectIndexByName("ID_WALL_PIECE"), 2);
    EXPECT_EQ(data.FindObjectIndexByName("ID_GATE_A"), -1);
}

TEST_F(GameDataTest, TheFirstRecordOfAnIdKeepsTheMap)
{
    SWorldDescriptionData world = SampleWorld();
    world.items = {{"ID_WORKSHOP", ""}}; // an item and a building share the id
    ASSERT_TRUE(WriteWorldDescription(WorldPath().c_str(), world));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(WorldPath().c_str()));
    EXPECT_EQ(data.FindObjectIndexByName("ID_WORKSHOP"), 0);
    EXPECT_EQ(data.FindObjectIndexByName("ID_WALL"), 1);
    EXPECT_EQ(data.GetBuilding(0)->sId, "ID_WORKSHOP") << "still reachable by index";
    // The id map is shared by all kinds of records, so a quest cannot take an id that a building
    // already holds. It is refused with -1.
    EXPECT_EQ(data.AddQuest(SQuestRecord{HashStringId("ID_WALL"), false, 1}), -1) << "a quest id that is taken";
}

TEST_F(GameDataTest, ModifiersSoundEnvironmentsAndFilters)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(R"(<r>
        <DifficultyModifiers NpcLifePercentPerAdditionalPlayer="10" LifepercentPlayerAfterRevivedByAnotherPlayer="20"
                             NpcResistanceMultiplier="3" HUD_onPickableObjects="0"/>
        <Item><GameplayModifier Heal="5" SprintSpeed="1.5" DamageReduction="0.25" LootBonus="x">
            <WeaponModifierValues FireRateMultiplier="2" MagazineCapacityAddition="4" AutoFire="true">
                <AccurateShootValues RecoilTimeMultiplier="0.5"/></WeaponModifierValues></GameplayModifier>
            <filter name="OWN_A"/><filter name="OWN_B"/></Item>
        <sound_environment name="S"><day><sound_loop volume="1.7"/><sound_random timeMin="2"/></day>
            <night><sound_loop volume="-0.2"/></night></sound_environment>
        <sound_environment name="NoNight"><day/></sound_environment>
        <Filters><filter name="F1"/><filter name="F2" sharedFilter="1" menuName="M"/><filter name="F3"/></Filters>
    </r>)"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* pRoot = doc.RootElement();

    SDifficultyModifiers difficulty;
    // Fields are read in a fixed order and reading stops at the first missing one. The revive
    // percentage before it keeps its 20, while the resistance of 3 and the HUD flag of 0 are in
    // the text but never reach the record.
    EXPECT_FALSE(ReadDifficultyModifiers(difficulty, pRoot->FirstChildElement("DifficultyModifiers")));
    EXPECT_EQ(m_messages.Last(), "error reading xml : not found XPMultiplier");
    EXPECT_FLOAT_EQ(difficulty.fLifePercentAfterRevive, 20.0f);
    EXPECT_FLOAT_EQ(difficulty.fXPMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(difficulty.fNpcResistanceMultiplier, 1.0f) << "fields after the missing one keep defaults";
    EXPECT_TRUE(difficulty.bHudOnPickableObjects);

    SGameplayModifier modifier;
    // The reader is given the Item and finds the GameplayModifier child itself.
    ReadGameplayModifier(modifier, pRoot->FirstChildElement("Item"));
    EXPECT_FLOAT_EQ(modifier.fHeal, 5.0f);
    EXPECT_FLOAT_EQ(modifier.fStoppingPower, 1.0f);
    ASSERT_EQ(modifier.statBonuses.size(), 2u) << "LootBonus does not parse";
    // The bonuses do not follow the order of the attributes: SprintSpeed comes first in the text,
    // but its 1.5 is stored second, under stat 6. Heal is a field of its own and no stat bonus.
    EXPECT_EQ(modifier.statBonuses[0].nStat, 0);
    EXPECT_EQ(modifier.statBonuses[1].nStat, 6);
    float fValue = 0.0f;
    EXPECT_TRUE(modifier.FindStatBonus(6, fValue));
    EXPECT_FLOAT_EQ(fValue, 1.5f);
    EXPECT_FALSE(modifier.FindStatBonus(21, fValue));
    EXPECT_FLOAT_EQ(modifier.weaponModifiers.fFireRateMultiplier, 2.0f);
    EXPECT_EQ(modifier.weaponModifiers.nMagazineCapacityAddition, 4);
    EXPECT_TRUE(modifier.weaponModifiers.bAutoFire);
    // The nested AccurateShootValues element fills the same weaponModifiers record as its parent.
    // A multiplier that is not given stays at 1.
    EXPECT_FLOAT_EQ(modifier.weaponModifiers.fRecoilTimeMultiplier, 0.5f);
    EXPECT_FLOAT_EQ(modifier.weaponModifiers.fNoiseMultiplier, 1.0f);

    SSoundEnvironmentRecord environment;
    const tinyxml2::XMLElement* pSound = pRoot->FirstChildElement("sound_environment");
    ASSERT_TRUE(ReadSoundEnvironment(environment, pSound));
    // Volumes are limited to the range 0 to 1, so 1.7 becomes 1 and -0.2 below becomes 0.
    EXPECT_FLOAT_EQ(environment.day.fLoopVolume, 1.0f);
    EXPECT_FLOAT_EQ(environment.night.fLoopVolume, 0.0f);
    ASSERT_EQ(environment.day.randomSounds.size(), 1u);
    EXPECT_FLOAT_EQ(environment.day.randomSounds[0].fTimeMin, 2.0f);
    // No timeMax is given, so the default of 30 applies.
    EXPECT_FLOAT_EQ(environment.day.randomSounds[0].fTimeMax, 30.0f);
    EXPECT_EQ(environment.nId, HashStringId("S"));
    SSoundEnvironmentRecord noNight;
    // The night element is required, although the day element may be empty.
    EXPECT_FALSE(ReadSoundEnvironment(noNight, pSound->NextSiblingElement("sound_environment")));

    SFilterTable filters;
    ReadFilterTable(filters, pRoot->FirstChildElement("Filters"));
    SItemFilterList list;
    // Of the table's three filters only F2 is shared, so it opens the list, and the item's own two
    // follow in file order.
    BuildItemFilterList(list, pRoot->FirstChildElement("Item"), filters);
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].sName, "F2");
    EXPECT_EQ(list.entries[1].sName, "OWN_A");
    EXPECT_EQ(list.entries[2].sName, "OWN_B");
    EXPECT_TRUE(list.Contains(HashStringId("OWN_B")));
    EXPECT_FALSE(list.Contains(HashStringId("F1")));
    int32_t nIndex = 0;
    // A filter is found only if both its name and its menu name match. The index is its position
    // in the whole table, shared or not.
    EXPECT_NE(filters.Find(HashStringId("F2"), HashStringId("M"), &nIndex), nullptr);
    EXPECT_EQ(nIndex, 1);
    // The right name with another menu finds nothing. nIndex is then overwritten with -1, so it
    // does not keep the 1 from the call before.
    EXPECT_EQ(filters.Find(HashStringId("F2"), 0, &nIndex), nullptr);
    EXPECT_EQ(nIndex, -1);
}
} // namespace
