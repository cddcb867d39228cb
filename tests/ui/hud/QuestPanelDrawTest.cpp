// The quest panel's objectives box: the main objectives under their heading, then the secondary ones under
// a heading of their own when one is listed; hidden objectives and those the screen does not list are left out.
#include "ui/hud/QuestPanelDraw.h"

#include "game/data/quests/QuestRecords.h"
#include "ui/RecordingDraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kTop = 100.0f, kLineStep = 40.0f;

struct SObjectivesCase
{
    const char* pszObjectives;          // one character an objective: 'm' main, 's' secondary, 'h' hidden, 'u' unlisted
    std::vector<int32_t> anLines;       // the objectives drawn, in order
    std::vector<float> afLineY;         // where each was drawn
    std::vector<float> afHeadingY;      // the headings' y: the main one, then the secondary one if any
};

TEST(QuestPanelDraw, ObjectivesListTheMainOnesThenTheSecondaryOnesUnderTheirHeading)
{
    const SObjectivesCase cases[] = {
        {"msm", {0, 2, 1}, {130.0f, 170.0f, 260.0f}, {100.0f, 230.0f}},
        {"mh", {0}, {130.0f}, {100.0f}},
        {"um", {1}, {130.0f}, {100.0f}},
        {"ss", {0, 1}, {180.0f, 220.0f}, {100.0f, 150.0f}},
        {"", {}, {}, {100.0f}},
    };
    for (const SObjectivesCase& c : cases)
    {
        SCOPED_TRACE(c.pszObjectives);
        const std::string kinds = c.pszObjectives;
        auto pQuest = std::make_unique<SQuestRecord>();
        for (size_t i = 0; i < kinds.size(); ++i)
        {
            pQuest->aObjectives[i].bSecondary = kinds[i] == 's';
            pQuest->aObjectives[i].bHidden = kinds[i] == 'h';
        }
        menutest::CRecordingDraw draw;
        menutest::CRecordingDrawScope scope(draw);
        std::vector<int32_t> lines;
        std::vector<float> lineY;
        QuestPanel::DrawObjectives(
            *pQuest, static_cast<int32_t>(kinds.size()), kTop, 1.0f,
            [&](int32_t i) { return kinds[size_t(i)] != 'u'; },
            [&](int32_t i, float y) {
                lines.push_back(i);
                lineY.push_back(y);
                return y + kLineStep;
            });
        EXPECT_EQ(lines, c.anLines);
        EXPECT_EQ(lineY, c.afLineY);
        std::vector<float> headingY;
        for (const auto& text : draw.texts)
            headingY.push_back(text.y);
        EXPECT_EQ(headingY, c.afHeadingY);
    }
}
} // namespace
