// The sample texts name the quest briefing's and results' header bars and the objectives box's headings, so
// those screens show "Description", "Objectives", "Main objectives", "Secondary objectives" and "Rewards"
// where the bars and the box's first line stood empty; the camp quest's summary ends its run.
#include "tools/resource_samples/ResourceSamples.h"
#include "tools/sample_data/CampChestSamples.h"
#include "ui/hud/MenuHud.h"
#include "ui/hud/MenuQuestSummary.h"
#include "ui/hud/QuestPanelDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

TEST(QuestPanelTextSamples, EveryHeadingOfTheQuestPanelsHasASampleText)
{
    using namespace QuestPanel;
    // The headings, the briefing's buttons and the HUD's key over the quick strip on a pad (the briefing's
    // back button once took that text, so the strip named its key "Back").
    for (int32_t nId : {kTextDescription, kTextObjectives, kTextMain, kTextSecondary, kTextRewards,
                        CMenuQuestSummary::kTextLaunch, CMenuQuestSummary::kTextBack, CMenuQuestSummary::kTextClose,
                        CMenu_HUD::kTextQuickKey})
    {
        const char* pFound = nullptr;
        for (const SSampleTextAt& t : kSampleScreenTexts)
            if (t.nId == uint32_t(nId))
                pFound = t.pText;
        ASSERT_NE(pFound, nullptr) << std::hex << "text 0x" << nId;
        EXPECT_GT(std::strlen(pFound), 0u) << std::hex << "text 0x" << nId;
    }
}

// The briefing's description box reads the quest's summary as a run that ends at "---": the sample camp
// quest's summary is one line, not followed by the bank's item names and hints.
TEST(QuestPanelTextSamples, TheCampQuestsSummaryRunEndsAfterItsLine)
{
    const SSampleText* pEnd = std::end(kSampleCommonTexts);
    const SSampleText* pSummary = std::find_if(std::begin(kSampleCommonTexts), pEnd, [](const SSampleText& t) {
        return std::strcmp(t.pName, "TXT_QUEST_CAMP_SUMMARY") == 0;
    });
    ASSERT_NE(pSummary, pEnd);
    ASSERT_NE(pSummary + 1, pEnd);
    EXPECT_STREQ(pSummary[1].pText, "---");
}

// The camp quest's secondary objective, the locked chest to open, names its line with a sample text: the
// briefing's objectives box showed an empty line under the "Secondary objectives" heading.
TEST(QuestPanelTextSamples, TheOpenChestObjectiveNamesItsLine)
{
    const SQuestElementData objective = SampleData::OpenCampChestObjective();
    ASSERT_EQ(objective.children.size(), 1u);
    std::string sText;
    for (const auto& [sName, sValue] : objective.children.front().attributes)
        if (sName == "ObjectiveTextID")
            sText = sValue;
    ASSERT_FALSE(sText.empty());
    const auto pFound = std::find_if(std::begin(kSampleCommonTexts), std::end(kSampleCommonTexts),
                                     [&](const SSampleText& t) { return sText == t.pName; });
    ASSERT_NE(pFound, std::end(kSampleCommonTexts)) << sText;
    EXPECT_GT(std::strlen(pFound->pText), 0u);
}
