// The sample data's named things: every item, recipe, quest, NPC kind and chat poll of the written data sets
// is named by a text the written text-id headers know, so no screen shows an item's count, a recipe, a quest,
// an NPC or a poll without its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "game/data/camp/RecipeRecords.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/quests/QuestRecords.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/network/PollEffects.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/ScreenlessTwitchShell.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "tools/resource_samples/ResourceSamples.h"
#include "tools/sample_data/SampleData.h"

namespace
{
namespace fs = std::filesystem;

// The game's poll shell as far as names go: a poll's text names resolve through the text tables.
class CTextNamesTwitchShell : public CScreenlessTwitchShell
{
public:
    int32_t FindTextId(const char* pName) const override { return CTextTable::GetTextId(pName); }
};

class SampleNamesTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        m_out = fs::temp_directory_path() / ("sample_names_" + std::to_string(::getpid()));
        std::error_code error;
        fs::remove_all(m_out, error);
        ASSERT_TRUE(SampleData::Write(m_out.string(), {}));
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_out, error);
        AssetTablesTest::TearDown();
    }
    std::string In(const char* szRelative) const { return (m_out / szRelative).string(); }

    fs::path m_out;
};
} // namespace

TEST_F(SampleNamesTest, EveryItemRecipeQuestNpcAndPollIsNamedByAKnownText)
{
    // The text-id headers first: the data sets resolve their text names as they load.
    CTextTable texts;
    ASSERT_TRUE(texts.Parse(In("Layer1/Common.h").c_str()));
    ASSERT_TRUE(texts.Parse(In("Layer1/Local.h").c_str()));
    const CGameDataXML data(In(SampleData::kDocumentsFolder).c_str());
    ASSERT_GT(data.GetObjectCount(), 0);
    // An item's tooltip reads the texts from its name on while they show something: the text after each
    // item's name is empty, so no tooltip lists the next texts of the bank as its description.
    const auto NextTextIsEmpty = [](int32_t nId) {
        for (size_t i = 0; i + 1 < std::size(kSampleCommonTexts); ++i)
            if (CTextTable::GetTextId(kSampleCommonTexts[i].pName) == nId)
                return kSampleCommonTexts[i + 1].pText[0] == '\0' &&
                       CTextTable::GetTextId(kSampleCommonTexts[i + 1].pName) == nId + 1;
        return false;
    };
    for (int32_t i = 0; i < data.GetObjectCount(); ++i)
    {
        const SObjectRecord* pObject = data.GetObjectRecord(i);
        ASSERT_NE(pObject, nullptr) << i;
        EXPECT_NE(pObject->GetFirstTextId(), -1) << "item " << pObject->sId << " has no name text";
        EXPECT_TRUE(NextTextIsEmpty(pObject->GetFirstTextId())) << "item " << pObject->sId << "'s name runs on";
    }
    ASSERT_GT(data.GetRecipeCount(), 0);
    for (int32_t i = 0; i < data.GetRecipeCount(); ++i)
    {
        const SRecipeRecord* pRecipe = data.GetRecipe(i);
        ASSERT_NE(pRecipe, nullptr) << i;
        EXPECT_NE(pRecipe->nTextId, -1) << "recipe " << i << " has no name text";
    }
    ASSERT_GT(data.GetQuestCount(), 0);
    for (int32_t i = 0; i < data.GetQuestCount(); ++i)
    {
        const SQuestRecord* pQuest = data.GetQuest(i);
        ASSERT_NE(pQuest, nullptr) << i;
        EXPECT_NE(pQuest->nTitleTextId, -1) << "quest " << i << " has no title text";
    }
    {
        const CNpcDescriptionTable npcs(In((std::string(SampleData::kDocumentsFolder) +
                                            CNpcDescriptionTable::kFileName).c_str()).c_str());
        ASSERT_GT(npcs.GetDescriptionCount(), 0);
        for (int32_t i = 0; i < npcs.GetDescriptionCount(); ++i)
            EXPECT_NE(npcs.GetDescription(i)->nNameTextId, -1) << "NPC kind " << i << " has no name text";
    }
    size_t nLength = 0;
    const std::unique_ptr<char[]> pPolls = ReadCipheredFile(
        In((std::string(SampleData::kDocumentsFolder) + CIRCActionPool::kFileName).c_str()).c_str(), &nLength);
    ASSERT_NE(pPolls, nullptr);
    const FPollEffectReader pOld = SetPollEffectReader(&ReadGamePollEffect);
    CTextNamesTwitchShell shell;
    ITwitchShell* const pOldShell = SetTwitchShell(&shell);
    {
        CIRCActionPool pool;
        EXPECT_TRUE(pool.Load(pPolls.get(), nLength));
        EXPECT_GT(pool.Count(), 0);
        for (int32_t i = 0; i < pool.Count(); ++i)
            EXPECT_NE(pool.Get(i)->GetTitle(), -1) << "poll " << i << " has no title";
    }
    SetTwitchShell(pOldShell);
    SetPollEffectReader(pOld);
}
