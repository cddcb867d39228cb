#pragma once
// The shell's on-screen hint texts. The hints of the progress table's current stage show one at a time,
// each for kShowSeconds, in the order of the hint file, round and round; when the current stage changes
// the cycle starts again at that stage's first hint. They are drawn over the game while a level plays
// and no blocking screen covers it.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/quests/HintTexts.h"

class CHintCycle
{
public:
    static constexpr float kShowSeconds = 8.0f;

    void SetHints(std::vector<SHintText> hints);
    const std::vector<SHintText>& GetHints() const { return m_Hints; }
    // Steps the cycle by dt seconds for that stage (a changed stage starts it again, dt not counted); the
    // index in the hints of the hint shown now, -1 when the stage has none.
    int32_t Update(float dt, int32_t nStage);

private:
    static constexpr int32_t kNoStage = INT32_MIN; // no stage seen yet

    std::vector<SHintText> m_Hints;
    int32_t m_nStage = kNoStage;
    int32_t m_nTurn = 0; // the position among the stage's hints
    float m_fShown = 0.0f;
};

// The process's hint cycle: its hints are read from the documents folder at start-up.
CHintCycle& GetHintCycle();
void LoadHintTexts(const char* pPath);

// The hint area: its text centred on x, its top at y, in the 1920 x 1080 design.
constexpr float kHintX = 960.0f, kHintY = 900.0f;
constexpr float kHintTextSize = 28.0f;
constexpr uint32_t kHintColour = 0xFFFFE070u;
// Steps the cycle by the frame time with the progress table's current stage (-1 without a table) and draws
// the hint shown; the text-id name drawn, null when none is.
const char* StepAndDrawHint(float dt);
// The text-id name of the hint drawn by the last frame that stepped the hints, empty when it drew none.
const std::string& GetLastDrawnHint();
// Called on the frames that show no hint.
void ClearLastDrawnHint();
