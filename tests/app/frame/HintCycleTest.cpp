// The shell's hint texts: the hints of the current stage in turn, each for its time, round and round; a
// changed stage starts again at its first hint; a stage without hints shows none.
#include "app/frame/HintCycle.h"

#include <gtest/gtest.h>

namespace
{
TEST(HintCycle, TheCurrentStagesHintsShowInTurnAndAChangedStageStartsAgain)
{
    CHintCycle cycle;
    cycle.SetHints({{-1, "TXT_A"}, {2, "TXT_B"}, {-1, "TXT_C"}, {2, "TXT_D"}, {-1, "TXT_E"}});
    const float T = CHintCycle::kShowSeconds;
    const struct
    {
        float dt;
        int32_t nStage;
        int32_t nShown;
    } steps[] = {
        {0.5f, -1, 0},          // the stage's first hint at once
        {T - 1.0f, -1, 0},      // not yet its time
        {1.0f, -1, 2},          // the next hint of the stage, past the other stage's
        {T, -1, 4},
        {T, -1, 0},             // round again
        {T + 0.5f, -1, 2},
        {T * 0.5f, 2, 1},       // a new stage: its first hint, the time not counted
        {T - 0.1f, 2, 1},
        {0.2f, 2, 3},
        {0.1f, -1, 0},          // back: the first hint again
        {0.1f, 7, -1},          // no hint of that stage
        {T * 3.0f, 7, -1},
    };
    for (const auto& s : steps)
        EXPECT_EQ(cycle.Update(s.dt, s.nStage), s.nShown) << "stage " << s.nStage << " after " << s.dt;

    // New hints start the cycle afresh.
    cycle.Update(T, -1);
    cycle.SetHints({{-1, "TXT_X"}, {-1, "TXT_Y"}});
    EXPECT_EQ(cycle.Update(T * 0.5f, -1), 0);
    EXPECT_EQ(cycle.Update(T, -1), 1);
}
} // namespace
