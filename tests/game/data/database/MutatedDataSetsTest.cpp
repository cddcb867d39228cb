// The enciphered XML data sets of the sample data fed to their readers with their text mutated (bytes
// changed, numbers replaced by extreme or non-numeric ones, cut short, runs repeated, noise inserted) and
// enciphered again: each reader refuses the file with a log line or loads what it can, and every query of
// the loaded table then answers within the table.
#include "../DataTestSupport.h"
#include "game/data/quests/AchievementsInfo.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/combat/FinishMoves.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/combat/MeleeCombos.h"
#include "game/data/characters/PersoApparence.h"
#include "game/data/combat/WeaponAnimSets.h"
#include "support/LogCapture.h"
#include "support/Mutation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The sample data's documents folder, empty when the tests run without the sample data.
std::string SampleDocuments()
{
    // An unset variable gives null, and a std::string may not be built from null, hence the test
    // before the path is put together. The folder ends in a slash, so a bare file name can be
    // appended to it directly.
    const char* pData = std::getenv("ROOKFIELD_TEST_DATA");
    return pData ? std::string(pData) + "/XML/WDM2/Documents/" : std::string();
}

// Keeps one run folder per test and the plain text to enciphered file round trip. A sample is
// deciphered before it is mutated and enciphered afterwards, so the damage reaches the XML readers
// and not the cipher. RunMutations drives the cases; a test supplies only the step that loads and
// queries.
class MutatedDataSetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sSample = SampleDocuments();
        // One file stands for the whole sample folder. The empty test comes first, since otherwise
        // the bare name would be sought in the working directory. The skip returns from SetUp at
        // once, so the run folder and the messages stay unset, and the reset in TearDown then acts
        // on an empty optional, which does nothing.
        if (m_sSample.empty() || !std::filesystem::exists(m_sSample + "WDM2_Test.ynm"))
            GTEST_SKIP() << "no sample data (ROOKFIELD_TEST_DATA)";
        m_sFolder = m_Folder.Path().string() + "/";
        m_Messages.emplace();
    }
    void TearDown() override { m_Messages.reset(); }

    // The plain text of a sample data set (by the file name of the path).
    std::string SampleText(const char* pXmlName)
    {
        size_t nLength = 0;
        // Only the last part of the path counts here:
        // "XML/WDM2/Documents/PersoApparence_Survivor.xml" is read as
        // "PersoApparence_Survivor.xml" straight from the sample folder. Place, in contrast, keeps
        // the folders of the name.
        const std::string sName = std::filesystem::path(pXmlName).filename().string();
        const auto pText = ReadCipheredFile((m_sSample + sName).c_str(), &nLength);
        EXPECT_NE(pText, nullptr) << pXmlName;
        // The length is passed along so that a zero byte in the text does not cut it short. A
        // failed read is recorded above and answers an empty string, on which RunMutations stops.
        return pText ? std::string(pText.get(), nLength) : std::string();
    }
    // Writes the text enciphered as the file of that name in the run folder; its ".xml" path.
    std::string Place(const char* pXmlName, const std::string& sText)
    {
        const std::string sPath = m_sFolder + pXmlName;
        // The same name gives the same path, so a new copy replaces the one before. A test that
        // mutates two files in turn must therefore put the good copy of the first one back.
        EXPECT_TRUE(WriteCipheredFile(sPath.c_str(), sText.data(), sText.size()));
        return sPath;
    }

    // Each data set in turn gets the mutated copies of its text; run(path) loads the file and queries the
    // table, and answers whether the file was loaded. A file not loaded must say so in the log.
    void RunMutations(const char* pXmlName, uint32_t nSeed, int nCases,
                      const std::function<bool(const std::string&)>& run)
    {
        const std::string sGood = SampleText(pXmlName);
        // A failing ASSERT leaves only RunMutations, not the test that called it; a second run in
        // the same test still takes place.
        ASSERT_FALSE(sGood.empty());
        {
            // The unchanged text goes through the same steps first. Without this control, a
            // refusal further down could come from the setup and not from the mutation.
            bool bLoaded = false;
            testsupport::CaptureLog([&] { bLoaded = run(Place(pXmlName, sGood)); });
            ASSERT_TRUE(bLoaded) << pXmlName << ": the sample itself loads";
        }
        // A fixed seed per data set keeps the cases repeatable, and one mutator serves all of them
        // in order.
        testsupport::CByteMutator mutator(nSeed);
        int nLoaded = 0, nRefused = 0;
        for (int nCase = 0; nCase < nCases; ++nCase)
        {
            // The trace also covers expectations that fail inside run, which know nothing of the
            // case number or the kind of mutation.
            SCOPED_TRACE(std::string(pXmlName) + ", case " + std::to_string(nCase) + " (" +
                         testsupport::CByteMutator::TextKindName(nCase) + ")");
            const std::string sPath = Place(pXmlName, mutator.MutateText(sGood, nCase));
            bool bLoaded = false;
            const std::string sLog = testsupport::CaptureLog([&] { bLoaded = run(sPath); });
            if (bLoaded)
                ++nLoaded;
            else
            {
                ++nRefused;
                EXPECT_FALSE(sLog.empty()) << "refused without a word";
            }
        }
        // Both outcomes must occur, or the cases would exercise only one path of the reader. A
        // changed seed or case count can upset this with no change to the reader.
        EXPECT_GT(nLoaded, 0) << pXmlName;
        EXPECT_GT(nRefused, 0) << pXmlName;
    }

    testsupport::CTempRunFolder m_Folder;
    std::string m_sSample;
    std::string m_sFolder;
    std::optional<datatest::CMessages> m_Messages;
};

TEST_F(MutatedDataSetsTest, FinishMovesPickOnlyMovesOfTheTable)
{
    RunMutations(CFinishMovesXML::kFileName, 0xF1u, 105, [](const std::string& sPath) {
        CFinishMovesXML moves;
        const bool bLoaded = moves.Load(sPath.c_str());
        // The picks run after a refused load too, so whatever the table holds then is queried as
        // well. Four sides by four combo sets give 16 picks a case; the -1 as last argument means
        // no finish-move set is asked for.
        for (int32_t nSide = 0; nSide <= 3; ++nSide)
            for (int32_t nSet : {-1, 0, 1, 7})
            {
                const int32_t n = moves.PickFinishMove(nSide, nSet, -1);
                EXPECT_TRUE(n == -1 || (n >= 0 && n < moves.GetCount())) << n;
                if (n >= 0)
                {
                    EXPECT_NE(moves.GetFinishMove(n), nullptr);
                }
            }
        // The count is the first index past the table, where a lookup wrong by one would show.
        EXPECT_EQ(moves.GetFinishMove(moves.GetCount()), nullptr);
        return bLoaded;
    });
}

TEST_F(MutatedDataSetsTest, MeleeCombosAnswerEveryQueryWithAttacksOfTheSet)
{
    RunMutations("MeleeCombos.xml", 0xC0u, 105, [](const std::string& sPath) {
        CMeleeCombosXML combos;
        const bool bLoaded = combos.Load(sPath.c_str());
        for (int32_t nSet = 0; nSet < combos.GetComboSetCount(); ++nSet)
        {
            const int32_t nAttacks = combos.GetComboAttackCount(nSet);
            EXPECT_EQ(size_t(nAttacks), combos.GetComboSet(nSet).attacks.size());
            // The query is given no buffer size, so the buffer has one slot more than the set has
            // attacks, filled with -7, which can be no attack index. With 3 attacks there are 4
            // slots, and results[3] must still be -7 after the call.
            std::vector<int32_t> results(size_t(nAttacks) + 1, -7);
            // Starts at -1 so that a first query which leaves the count unwritten fails the range
            // test below.
            int32_t nFound = -1;
            for (int32_t nPress : {e_ShortPress, e_LongPress, e_ShortLongPress})
                for (int32_t nKind : {e_FollowAnimation, e_FollowAttackType})
                {
                    SComboQuery query;
                    query.nComboSet = nSet;
                    query.pResults = results.data();
                    query.pResultCount = &nFound;
                    query.nPressType = nPress;
                    query.nFollowKind = nKind;
                    // An emptied set has no attack 0 to ask for, so -1 stands for no current
                    // animation.
                    query.nCurrentAnim = nAttacks > 0 ? combos.GetComboAttack(nSet, 0).nAnim : -1;
                    query.fCurrentAnimTime = 0.5f;
                    combos.FindMatchingAttacks(query);
                    EXPECT_TRUE(nFound >= 0 && nFound <= nAttacks) << nFound;
                    // The expectation above does not stop the test, so the second bound keeps this
                    // loop inside the buffer even when the count found is too large.
                    for (int32_t i = 0; i < nFound && i <= nAttacks; ++i)
                        EXPECT_TRUE(results[size_t(i)] >= 0 && results[size_t(i)] < nAttacks) << results[size_t(i)];
                    EXPECT_EQ(results[size_t(nAttacks)], -7) << "written past the set's attack count";
                }
        }
        // The answer is not looked at: a name that matches no set must merely bring the search
        // through the mutated table to an end.
        combos.FindComboSetIndex("NO_SUCH_SET");
        return bLoaded;
    });
}

TEST_F(MutatedDataSetsTest, WeaponAnimSetsFindOnlySetsOfTheTable)
{
    RunMutations("WeaponAnimSets.xml", 0xA5u, 105, [](const std::string& sPath) {
        CWeaponAnimSetsXML sets;
        const bool bLoaded = sets.Load(sPath.c_str());
        for (int32_t i = 0; i < sets.GetCount(); ++i)
        {
            const SWeaponAnimSet* pSet = sets.GetAnimSet(i);
            EXPECT_NE(pSet, nullptr);
            if (pSet && pSet->bNamed)
            {
                const int32_t n = sets.FindAnimSetIndex(pSet->sName.c_str());
                // A mutation can give two sets the same name, so the search may answer an earlier
                // one: if sets 2 and 5 share a name, asking with that of set 5 may give 2. An
                // index above i would mean that set i itself was passed over.
                EXPECT_TRUE(n >= 0 && n <= i) << n;
            }
        }
        EXPECT_EQ(sets.GetAnimSet(sets.GetCount()), nullptr);
        return bLoaded;
    });
}

TEST_F(MutatedDataSetsTest, AchievementsKeepTheirFortyNineRecords)
{
    RunMutations(CAchievementsInfoXML::kFileName, 0xAC4u, 105, [](const std::string& sPath) {
        CAchievementsInfoXML achievements;
        const bool bLoaded = achievements.Load(sPath.c_str());
        // The number of records does not depend on the file, so this holds after a refused load
        // too.
        for (int32_t n = 0; n < CAchievementsInfoXML::kCount; ++n)
            EXPECT_NE(achievements.GetAchievementInfo(n), nullptr);
        EXPECT_EQ(achievements.GetAchievementInfo(CAchievementsInfoXML::kCount), nullptr);
        // The result depends on what the mutation left of the requirements, so it is not compared;
        // the check only has to run through them.
        achievements.CheckRequirements();
        return bLoaded;
    });
}

TEST_F(MutatedDataSetsTest, CharacterAppearancesCountOnlyWhatTheyHold)
{
    // The customisation list names the character file, which lies beside it.
    const std::string sCharacter = SampleText("PersoApparence_Survivor.xml");
    // The reader finds the character file by the path written in the list, taken from the run
    // folder. If the sample list named another path, the copy placed below would not be reached.
    ASSERT_NE(SampleText(CPersoApparenceXML::kFileName).find("XML/WDM2/Documents/PersoApparence_Survivor.xml"),
              std::string::npos);
    const std::string sFolder = m_sFolder;
    // Serves both runs: it takes the path of the list, from which the reader goes on to the
    // character files.
    const auto query = [&sFolder](const std::string& sCustoPath) {
        CPersoApparenceXML appearances;
        const bool bLoaded = appearances.Load(sCustoPath.c_str(), sFolder.c_str());
        EXPECT_LE(appearances.GetCharacterCount(), CPersoApparenceXML::kMaxCharacters);
        // The loop takes in the index one past the last character, and the sub-indices -1 and 100
        // are meant to fall outside the lists.
        for (int32_t c = 0; c <= appearances.GetCharacterCount(); ++c)
            for (int32_t nKind = 0; nKind <= 10; ++nKind)
                for (int32_t nSub : {-1, 0, 1, 100})
                    EXPECT_GE(appearances.GetCount(c, nKind, nSub, nSub), -1); // -1: a list never given
        EXPECT_EQ(appearances.GetApparence(appearances.GetCharacterCount()), nullptr);
        // A list that parses but yields no character counts as refused, so RunMutations then
        // demands a log line for it.
        return bLoaded && appearances.GetCharacterCount() > 0;
    };
    // The character file lies in a subfolder, which has to exist before Place writes into it.
    std::filesystem::create_directories(m_sFolder + "XML/WDM2/Documents");
    Place("XML/WDM2/Documents/PersoApparence_Survivor.xml", sCharacter);
    RunMutations(CPersoApparenceXML::kFileName, 0xC5u, 70, query);
    // Then the character file itself mutated under a good list.
    const std::string sCusto = Place(CPersoApparenceXML::kFileName, SampleText(CPersoApparenceXML::kFileName));
    // The path handed over is ignored: RunMutations overwrites the character file, and the reader
    // comes to it through the good list.
    RunMutations("XML/WDM2/Documents/PersoApparence_Survivor.xml", 0x5Eu, 105,
                 [&](const std::string&) { return query(sCusto); });
}

TEST_F(MutatedDataSetsTest, TheGameDatabaseAnswersWithRecordsOfItsTables)
{
    const std::string sQuests = Place(CGameDataXML::kQuestsFile, SampleText(CGameDataXML::kQuestsFile));
    // Returns nothing because ASSERT needs a void function; the callers answer the load result
    // themselves. A failing ASSERT leaves only this check.
    const auto check = [](CGameDataXML& data) {
        data.CheckBuildingItems();
        for (int32_t i = 0; i < data.GetObjectCount(); ++i)
            ASSERT_NE(data.GetObjectRecord(i), nullptr);
        EXPECT_EQ(data.GetObjectRecord(data.GetObjectCount()), nullptr);
        for (int32_t i = 0; i < data.GetBuildingCount(); ++i)
        {
            std::vector<int32_t> recipes;
            // A building that is not found is asked for as id 0, so the recipe search gets a query
            // either way.
            data.GetWorkshopRecipes(data.GetBuilding(i) ? data.GetBuilding(i)->nId : 0u, recipes);
            for (int32_t r : recipes)
                EXPECT_TRUE(r >= 0 && r < data.GetRecipeCount()) << r;
        }
        for (int32_t i = 0; i < data.GetLootListCount(); ++i)
            ASSERT_NE(data.GetLootList(i), nullptr);
        for (int32_t i = 0; i < data.GetAttackWaveCount(); ++i)
            ASSERT_NE(data.GetAttackWave(i), nullptr);
        for (uint32_t nNpc : {0u, 1u, 0xFFFFFFFFu})
        {
            SQuestRange range;
            data.GetGiverQuests(range, nNpc);
            if (range.nCount > 0)
            {
                // The sum is the index after the last quest of the range: first 3 and count 2 need
                // at least 5 quests. An empty range is not tested, as its first index points at
                // nothing.
                EXPECT_LE(int32_t(range.nFirst) + int32_t(range.nCount), data.GetQuestCount());
            }
        }
        for (int32_t i = 0; i < data.GetIntraCampQuestCount(); ++i)
            EXPECT_NE(data.GetIntraCampQuest(i), nullptr);
    };
    RunMutations(CGameDataXML::kWorldDescriptionFile, 0xD8u, 105, [&](const std::string& sPath) {
        CGameDataXML data;
        // Only this result counts for the case. The quests are good, but they are read on top of a
        // world that may be damaged or missing, so their own result is left aside.
        const bool bLoaded = data.LoadWorldDescription(sPath.c_str());
        data.LoadQuests(sQuests.c_str());
        check(data);
        return bLoaded;
    });
    // Puts the good world back over the last mutated copy, since the second run changes only the
    // quests.
    const std::string sWorld =
        Place(CGameDataXML::kWorldDescriptionFile, SampleText(CGameDataXML::kWorldDescriptionFile));
    RunMutations(CGameDataXML::kQuestsFile, 0x9Eu, 105, [&](const std::string& sPath) {
        CGameDataXML data;
        data.LoadWorldDescription(sWorld.c_str());
        const bool bLoaded = data.LoadQuests(sPath.c_str());
        check(data);
        return bLoaded;
    });
}
} // namespace
