// The sample texts name the quest briefing's and results' header bars and the objectives box's headings, so
// those screens show "Description", "Objectives", "Main objectives", "Secondary objectives" and "Rewards"
// where the bars and the box's first line stood empty.
#include "tools/resource_samples/ResourceSamples.h"
#include "ui/hud/QuestPanelDraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(QuestPanelTextSamples, EveryHeadingOfTheQuestPanelsHasASampleText)
{
    using namespace QuestPanel;
    for (int32_t nId : {kTextDescription, kTextObjectives, kTextMain, kTextSecondary, kTextRewards})
    {
        const char* pFound = nullptr;
        for (const SSampleTextAt& t : kSampleScreenTexts)
            if (t.nId == uint32_t(nId))
                pFound = t.pText;
        ASSERT_NE(pFound, nullptr) << std::hex << "text 0x" << nId;
        EXPECT_GT(std::strlen(pFound), 0u) << std::hex << "text 0x" << nId;
    }
}
