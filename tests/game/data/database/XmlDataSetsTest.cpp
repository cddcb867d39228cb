// The smaller data sets read at start-up: finish moves, character customisation and achievements.
#include "../DataTestSupport.h"
#include "../GameDataFixture.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/StringId.h"
#include "game/data/database/XmlDataSets.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <set>
#include <string>
#include <vector>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// The tests write their files into the folder with the data writers, read them back through the
// readers and compare the tables and the messages. The messages gather from the start of a test,
// so they are cleared just before the load under test.
class XmlDataSetsTest : public ::testing::Test
{
protected:
    CTempFolder m_folder{"xml_data_sets"};
    CMessages m_messages;
};

TEST_F(XmlDataSetsTest, FinishMovesReadSidesAndSets)
{
    // The order of writing gives the indices used below: the fists are combo set 0, the club is 1.
    SComboSet fists;
    fists.sName = "COMBO_FISTS";
    SComboSet club;
    club.sName = "COMBO_CLUB";
    const std::string combos = m_folder.File("MeleeCombos.xml");
    ASSERT_TRUE(WriteMeleeCombos(combos.c_str(), {fists, club}));
    // Never handed to the finish-move reader, yet that reader resolves its combo names against
    // this table. It must be loaded first and outlive the load of the moves.
    const CMeleeCombosXML comboTable(combos.c_str());
    const std::string path = m_folder.File(CFinishMovesXML::kFileName);
    // The four moves cover a plain record, an unknown side, an unknown combo set, and a move that
    // has only a finish-move set.
    ASSERT_TRUE(WriteFinishMoves(path.c_str(), {SFinishMoveData{"back", "COMBO_CLUB", "", 1, 2, 120.0f, 80.0f},
                                                SFinishMoveData{"sideways", "COMBO_CLUB", "", 0, 0, 100.0f, 100.0f},
                                                SFinishMoveData{"left", "COMBO_NONE", "", 0, 0, 100.0f, 100.0f},
                                                SFinishMoveData{"back", "", "FINISH_AXE", 0, 0, 100.0f, 100.0f}}));
    m_messages.Clear();
    const CFinishMovesXML moves(path.c_str());
    EXPECT_EQ(CFinishMovesXML::Get(), &moves);
    ASSERT_EQ(moves.GetCount(), 4);
    EXPECT_EQ(moves.GetFinishMove(0)->nSide, e_FinishSideBack);
    EXPECT_EQ(moves.GetFinishMove(0)->nComboSet, 1);
    EXPECT_FLOAT_EQ(moves.GetFinishMove(0)->fEndDist, 80.0f);
    EXPECT_EQ(moves.GetFinishMove(0)->nAnimWeapon, -1);
    EXPECT_EQ(moves.GetFinishMove(1)->nSide, e_FinishSideOther);
    EXPECT_EQ(moves.GetFinishMove(2)->nComboSet, 0) << "an unknown combo set gives the first";
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"MeleeCombos : TypeCombo non reconnu COMBO_NONE"}));
    // No name at all gives -1 without a message, unlike the unknown name above, which gives 0 and
    // is reported.
    EXPECT_EQ(moves.GetFinishMove(3)->nComboSet, -1);
    EXPECT_EQ(moves.GetFinishMove(3)->nFinishMoveSet, static_cast<int32_t>(HashStringId("FINISH_AXE")));
    EXPECT_EQ(moves.GetFinishMove(4), nullptr);
    EXPECT_EQ(moves.GetFinishMove(-1), nullptr);

    // Moves 0 and 3 are both for the back, but move 3 has no combo set and does not qualify for
    // set 1. With a single candidate the random draw has one possible outcome.
    EXPECT_EQ(moves.PickFinishMove(e_FinishSideBack, 1, -1), 0);
    EXPECT_EQ(moves.PickFinishMove(e_FinishSideBack, 0, static_cast<int32_t>(HashStringId("FINISH_AXE"))), 3)
        << "a finish-move set decides over the combo set";
    EXPECT_EQ(moves.PickFinishMove(e_FinishSideBack, -1, -1), 3) << "the move without combo set";
    // The move with the unreadable side is kept under e_FinishSideOther and is not offered for the
    // right.
    EXPECT_EQ(moves.PickFinishMove(e_FinishSideRight, 1, -1), -1);
}

TEST_F(XmlDataSetsTest, APickDrawsAmongEveryCandidate)
{
    const std::string path = m_folder.File(CFinishMovesXML::kFileName);
    std::vector<SFinishMoveData> data(3, SFinishMoveData{"left", "", "FINISH_AXE", 0, 0, 100.0f, 100.0f});
    // Puts a move for the back at index 1, so the moves for the left are 0, 2 and 3. A pick that
    // ignored the side could answer 1.
    data.insert(data.begin() + 1, SFinishMoveData{"back", "", "FINISH_AXE", 0, 0, 100.0f, 100.0f});
    ASSERT_TRUE(WriteFinishMoves(path.c_str(), data));
    CFinishMovesXML moves(path.c_str());
    std::set<int32_t> picked;
    // Stops once three different moves were seen. With even chances, 200 draws miss one of three
    // moves with a probability of about 3 * (2/3)^200, which is negligible.
    for (int i = 0; i < 200 && picked.size() < 3; ++i)
        picked.insert(moves.PickFinishMove(e_FinishSideLeft, 0, static_cast<int32_t>(HashStringId("FINISH_AXE"))));
    EXPECT_EQ(picked, (std::set<int32_t>{0, 2, 3}));

    // The gathering holds 5000 candidates; the pick stays among them and says so.
    ASSERT_TRUE(WriteFinishMoves(path.c_str(), std::vector<SFinishMoveData>(5001, data[0])));
    ASSERT_TRUE(moves.Load(path.c_str()));
    m_messages.Clear();
    EXPECT_LT(moves.PickFinishMove(e_FinishSideLeft, 0, static_cast<int32_t>(HashStringId("FINISH_AXE"))), 5000);
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"FinishMoves : more than 5000 moves qualify, the others are left out"}));

    // A move without side is left out; a missing file leaves the table empty.
    ASSERT_TRUE(WriteFinishMoves(path.c_str(), {SFinishMoveData{"", "", "", 0, 0, 100.0f, 100.0f}}));
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(path.c_str(), doc), 0);
    // An empty side is not the same as a missing one, so the attribute is taken out of the
    // document itself and the file is enciphered again.
    doc.RootElement()->FirstChildElement()->DeleteAttribute("side");
    ASSERT_TRUE(SaveCipheredXML(path.c_str(), doc));
    // Leaving out a record is no failure of the load: the file is well formed, so the answer is
    // true with a count of 0. The 5001 moves loaded before are gone as well.
    EXPECT_TRUE(moves.Load(path.c_str()));
    EXPECT_EQ(moves.GetCount(), 0);
    EXPECT_FALSE(moves.Load(m_folder.File("none.xml").c_str()));
}

SPersoApparenceData Survivor()
{
    // The expected counts below rest on these lists: three head textures, one skin, one elbow, and
    // two hair accessories with one and two textures. THIN_WOMAN is read as character type 5.
    SPersoApparenceData data;
    data.sMesh = "/body.cmh";
    data.sAnim = "/body.anim";
    data.sMoverMesh = "/mover.cmh";
    data.sMoverAnim = "/mover.anim";
    data.sCharacterType = "THIN_WOMAN";
    data.textureLists = {{"HEAD", "head", {"/h1.tga", "/h2.tga", "/h3.tga"}},
                         {"SKIN", "skin", {"/s1.tga"}},
                         {"ELBOW", "elbow", {"/e1.tga"}}};
    data.accessoryLists = {{"HAIR", {{"/hair1.cmh", {"/t1.tga"}}, {"/hair2.cmh", {"/t2.tga", "/t3.tga"}}}}};
    return data;
}

TEST_F(XmlDataSetsTest, CustomisationCountsAndFailedFiles)
{
    SPersoApparenceData bare = Survivor();
    bare.textureLists.clear();
    // Longer than the reader keeps, to show below where the path is cut.
    bare.sMesh = std::string(300, 'm');
    ASSERT_TRUE(WritePersoApparence(m_folder.File("Survivor.xml").c_str(), Survivor()));
    ASSERT_TRUE(WritePersoApparence(m_folder.File("Bare.xml").c_str(), bare));
    const std::string custo = m_folder.File(CPersoApparenceXML::kFileName);
    // The missing file comes first, so an index wrongly taken by it would move the survivor from 0
    // to 1.
    ASSERT_TRUE(WriteCharactersCusto(custo.c_str(), {"Missing.xml", "Survivor.xml", "Bare.xml"}));
    m_messages.Clear();
    const CPersoApparenceXML custom(custo.c_str(), m_folder.File("").c_str());
    EXPECT_EQ(CPersoApparenceXML::Get(), &custom);
    ASSERT_EQ(custom.GetCharacterCount(), 2) << "the missing file takes no index";
    EXPECT_EQ(m_messages.Texts(), (std::vector<std::string>{"XML invalid (" + m_folder.File("Missing.xml") + ")",
                                                            "At least one texture is required by texture list"}));
    const SPersoApparence* pSurvivor = custom.GetApparence(0);
    ASSERT_NE(pSurvivor, nullptr);
    EXPECT_EQ(pSurvivor->sMoverAnim, "/mover.anim");
    EXPECT_EQ(pSurvivor->nCharacterType, 5);
    // Entry 0 of an accessory list is an empty one, for wearing nothing, so the second hair of the
    // file stands at index 2.
    EXPECT_EQ(pSurvivor->aAccessories[e_CustoHair].aAccessories[2].sFile, "/hair2.cmh");
    EXPECT_TRUE(pSurvivor->aAccessories[e_CustoHair].aAccessories[0].sFile.empty());
    struct SCase
    {
        int32_t nKind;
        int32_t nHair;
        int32_t nExpected;
    };
    // Kind 1 counts the 3 head textures. Kind 6 counts the hair accessories, the empty entry
    // included, hence 3 for two hairs. Kind 7 counts the textures of the chosen hair: 2 for hair
    // 2, 1 for hair 1, 0 for the empty entry. A texture list the file does not give answers -1, a
    // kind out of range 0.
    const SCase cases[] = {{0, 0, 1}, {1, 0, 3}, {2, 0, -1}, {5, 0, -1}, {6, 0, 3}, {7, 2, 2}, {7, 1, 1},
                           {7, 0, 0}, {8, 0, 0}, {9, 0, 0}, {10, 0, 0}, {-1, 0, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(custom.GetCount(0, c.nKind, c.nHair, 0), c.nExpected) << c.nKind << " " << c.nHair;
    const SPersoApparence* pBare = custom.GetApparence(1);
    // Of the 300 characters the first 255 are kept.
    EXPECT_EQ(pBare->sMesh, std::string(255, 'm'));
    for (int32_t nKind = 0; nKind < 6; ++nKind)
        EXPECT_EQ(custom.GetCount(1, nKind, 0, 0), -1);
    // A character that does not exist answers 0, unlike a missing list of an existing one, which
    // answers -1.
    EXPECT_EQ(custom.GetCount(40, 1, 0, 0), 0);
    EXPECT_EQ(custom.GetApparence(2), nullptr);
}

TEST_F(XmlDataSetsTest, CustomisationListsStayWithinTheirRecords)
{
    SPersoApparenceData many = Survivor();
    // The limit is 64 textures, so the last 6 of these are dropped.
    many.textureLists[0].textures.assign(70, "/h.tga");
    // With the empty entry in front these would take 36 places; 32 exist, so 31 of the 35
    // accessories are kept.
    many.accessoryLists[0].second.assign(35, SPersoApparenceData::SAccessory{"/a.cmh", {}});
    ASSERT_TRUE(WritePersoApparence(m_folder.File("Many.xml").c_str(), many));
    const std::string custo = m_folder.File(CPersoApparenceXML::kFileName);
    // Names the same file 34 times, two more than the table takes.
    ASSERT_TRUE(WriteCharactersCusto(custo.c_str(), std::vector<std::string>(34, "Many.xml")));
    m_messages.Clear();
    const CPersoApparenceXML custom(custo.c_str(), m_folder.File("").c_str());
    EXPECT_EQ(custom.GetCharacterCount(), 32);
    EXPECT_EQ(custom.GetCount(31, 1, 0, 0), 64);
    EXPECT_EQ(custom.GetCount(31, 6, 0, 0), 32) << "31 accessories after the empty entry";
    int nCharacterMessages = 0;
    for (const std::string& text : m_messages.Texts())
        nCharacterMessages += text.find("More than 32 characters") == 0;
    EXPECT_EQ(nCharacterMessages, 1);
}

TEST_F(XmlDataSetsTest, AchievementsReadValuesAndCheckTheirRequirements)
{
    const std::string world = m_folder.File("WDM2_Test.xml");
    ASSERT_TRUE(WriteWorldDescription(world.c_str(), datatest::FixtureWorld()));
    // Must be loaded before the achievements: their reader checks the requirements against the
    // recipes, items and quests held here, though it is not handed this object.
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(world.c_str()));
    ASSERT_EQ(data.AddQuest(SQuestRecord(HashStringId("QUEST_ID_CAMP"), false, -1)), 0);
    const std::string longId(200, 'r');
    const std::string path = m_folder.File(CAchievementsInfoXML::kFileName);
    // The achievement decides which table its requirements are sought in: recipes for cooking,
    // items for potions, quests for the NPC quests. ID_PLANK is therefore an error under the
    // first, although it is no recipe by kind only. The kill achievement comes twice, to show how
    // two records of one name are merged.
    ASSERT_TRUE(WriteAchievementsInfo(path.c_str(), {{"ACHIEV_ID_COOK_ALL_RECIPES", -1, {"RECIPE_GUN", "RECIPE_NONE", "ID_PLANK"}},
                                                     {"ACHIEV_ID_KILL_X_ENEMIES", 50, {"RECIPE_NONE", longId}},
                                                     {"ACHIEV_ID_NOT_ONE", 7, {}},
                                                     {"ACHIEV_ID_USE_X_POTIONS", 3, {"ID_POTION", "RECIPE_GUN"}},
                                                     {"ACHIEV_ID_FINISH_ALL_NPC_QUESTS", -1, {"QUEST_ID_CAMP", "ID_GUN", "QUEST_ID_NONE"}},
                                                     {"ACHIEV_ID_KILL_X_ENEMIES", 60, {"MORE"}}}));
    m_messages.Clear();
    const CAchievementsInfoXML achievements(path.c_str());
    EXPECT_EQ(CAchievementsInfoXML::Get(), &achievements);
    // The unknown name is reported first although a cooking record with errors stands before it in
    // the file: the requirements are checked once the whole file is read. They do not follow the
    // file order either, since the quest lines precede the item line.
    const std::vector<std::string> expected = {"XML achievement name unknown : ACHIEV_ID_NOT_ONE",
                                               "[Achievement.xml] Recipe doesn't exists: RECIPE_NONE",
                                               "[Achievement.xml] Recipe doesn't exists: ID_PLANK",
                                               "[Achievement.xml] Quest doesn't exists: ID_GUN",
                                               "[Achievement.xml] Quest doesn't exists: QUEST_ID_NONE",
                                               "[Achievement.xml] Item doesn't exists: RECIPE_GUN"};
    EXPECT_EQ(m_messages.Texts(), expected)
        << "records of another kind are reported even where their index lies within the expected table (the "
           "gun is item 0, the gun's recipe 1); the kill achievement is not checked";
    const SAchievementInfo* pCook = achievements.GetAchievementInfo(24);
    EXPECT_EQ(pCook->nValue, -1);
    EXPECT_EQ(pCook->nIndex, 24);
    EXPECT_EQ(pCook->nId, HashStringId("ACHIEV_ID_COOK_ALL_RECIPES"));
    const SAchievementInfo* pKill = achievements.GetAchievementInfo(8);
    ASSERT_EQ(pKill->requirements.size(), 3u) << "given twice: the requirements add up";
    // The requirements add up to 2 + 1, but the value is replaced: the later 60 stands, not 50.
    EXPECT_EQ(pKill->nValue, 60);
    EXPECT_EQ(pKill->requirements[1].sId, std::string(127, 'r'));
    // The text is cut to 127 characters, but the id is the hash of all 200. Hashing the stored
    // text again would give another id.
    EXPECT_EQ(pKill->requirements[1].nId, HashStringId(longId.c_str()));
    EXPECT_EQ(achievements.GetAchievementInfo(49), nullptr);
    // The check can be run again after the load and still fails, as the unknown requirements stay
    // in the records.
    EXPECT_FALSE(achievements.CheckRequirements());

    m_messages.Clear();
    // A missing file still leaves all records in place with value -1 and no requirements. Unlike
    // the missing character file above, it is passed over without a message.
    const CAchievementsInfoXML none(m_folder.File("none.xml").c_str());
    for (int32_t n = 0; n < CAchievementsInfoXML::kCount; ++n)
    {
        EXPECT_EQ(none.GetAchievementInfo(n)->nValue, -1);
        EXPECT_TRUE(none.GetAchievementInfo(n)->requirements.empty());
    }
    EXPECT_TRUE(m_messages.Texts().empty());
}
} // namespace
