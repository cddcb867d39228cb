#pragma once
// CProgressTable: the process's 256 progress steps and the current stage. Level objects are gated by two
// step indices (active when the first is none or done, and the second none or not done); the on-screen
// hints show the entries of the current stage; a development start marks steps 0..n done and step m
// started. Created once at start-up (Create), then only SProgressStep::SetState changes it.
// Main thread (or the loading thread standing in for it).
#include <cstdint>

struct SProgressStepEntry
{
    int16_t nValue = 0; // kept by the reset
    int16_t nCount = 1;
    uint8_t nFlag = 0;

    void Reset();
};

struct SProgressStep
{
    static constexpr int32_t kEntries = 5;
    // States.
    static constexpr int32_t kStateNone = 0;
    static constexpr int32_t kStateStarted = 1;
    static constexpr int32_t kStateDone = 2;

    // Construction resets only the entries; the table's reset gives the other fields their values.
    SProgressStep();
    // Index := low 8 bits of nIndex, every field but the kept ones to its reset value, the entries reset.
    void Reset(int32_t nIndex);
    // Stores the state unchanged, whatever its value.
    void SetState(int32_t nState) { nState_ = nState; }
    int32_t GetState() const { return nState_; }

    uint8_t nIndex = 0;
    int32_t nDetail0 = 0;
    int16_t nDetailId0 = -1;
    int32_t nDetail1 = 1;
    int32_t nDetail2 = 1;
    int16_t nDetailId1 = -1;
    uint8_t aDetailBlock[12] = {};
    uint8_t aDetailFlags[4] = {1, 1, 1, 0};
    int16_t nDetailId2 = -1;
    int16_t nKeptDetail = 0; // kept by the reset
    int16_t nDetailId3 = -1;
    int16_t nDetail3 = 0;
    int16_t nDetail4 = 0;
    int32_t nState_ = kStateNone;
    uint8_t nDetailByte = 255;
    SProgressStepEntry aEntries[kEntries];
};

class CProgressTable
{
public:
    static constexpr int32_t kSteps = 256;
    static constexpr int32_t kNone = -1; // a step index that names no step

    // Builds every record in index order, then resets the table.
    CProgressTable();
    // The process's table: null until Create.
    static CProgressTable* Get();
    // Creates the table once (later calls return the same one).
    static CProgressTable& Create();
    // Forgets the process's table (tests).
    static void Destroy();

    // Current stage -1, record i reset with index i.
    void ResetAll();
    // The development start: records 0..n (n clipped to 255, none when negative) state done, then record m
    // started when m lies in 0..255.
    void ApplyDevelopmentStart(int32_t nDoneUpTo, int32_t nStarted);

    SProgressStep& GetStep(int32_t nIndex) { return m_aSteps[uint8_t(nIndex)]; }
    const SProgressStep* FindStep(int32_t nIndex) const;
    int32_t GetCurrentStage() const { return m_nCurrentStage; }

    // A level object gated by its two step indices: the first none or done, the second none or not done.
    // Without a table every step counts as never done.
    static bool IsObjectActive(int32_t nFirstStep, int32_t nSecondStep);

private:
    SProgressStep m_aSteps[kSteps];
    int32_t m_nCurrentStage = -1;
};
