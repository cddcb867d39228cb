/*
 * Keeps one process-wide array of step records whose states decide whether a level object is
 * active. Create has to run before Get returns a table; until then IsObjectActive treats steps as
 * not done. ResetAll gives the records their indices and reset values, and ApplyDevelopmentStart
 * writes states over them, so a later reset wipes that start.
 */
#include "net/session/ProgressTable.h"

#include "engine/foundation/debug/Log.h"

#include <cstring>
#include <memory>

namespace
{
std::unique_ptr<CProgressTable> s_pTable; // main thread
} // namespace

void SProgressStepEntry::Reset()
{
    nCount = 1;
    nFlag = 0;
}

SProgressStep::SProgressStep()
{
    for (SProgressStepEntry& entry : aEntries)
        entry.Reset();
}

void SProgressStep::Reset(int32_t nNewIndex)
{
    nIndex = uint8_t(nNewIndex);
    nDetail0 = 0;
    nDetailId0 = -1;
    nDetail1 = 1;
    nDetail2 = 1;
    nDetailId1 = -1;
    std::memset(aDetailBlock, 0, sizeof(aDetailBlock));
    aDetailFlags[0] = aDetailFlags[1] = aDetailFlags[2] = 1;
    aDetailFlags[3] = 0;
    nDetailId2 = -1;
    nDetailId3 = -1;
    nDetail3 = 0;
    nDetail4 = 0;
    nState_ = kStateNone;
    nDetailByte = 255;
    for (SProgressStepEntry& entry : aEntries)
        entry.Reset();
}

CProgressTable::CProgressTable()
{
    ResetAll();
}

CProgressTable* CProgressTable::Get()
{
    return s_pTable.get();
}

CProgressTable& CProgressTable::Create()
{
    if (!s_pTable)
        s_pTable = std::make_unique<CProgressTable>();
    return *s_pTable;
}

void CProgressTable::Destroy()
{
    s_pTable.reset();
}

void CProgressTable::ResetAll()
{
    m_nCurrentStage = -1;
    for (int32_t i = 0; i < kSteps; ++i)
        m_aSteps[i].Reset(i);
}

void CProgressTable::ApplyDevelopmentStart(int32_t nDoneUpTo, int32_t nStarted)
{
    // A negative nDoneUpTo passes through unchanged and the loop below does not run.
    const int32_t nLast = nDoneUpTo > kSteps - 1 ? kSteps - 1 : nDoneUpTo;
    for (int32_t i = 0; i <= nLast; ++i)
        m_aSteps[i].SetState(SProgressStep::kStateDone);
    // Runs after the loop so that it wins: with (300, 5) steps 0 to 255 become done, then step 5
    // goes back to started.
    if (nStarted >= 0 && nStarted < kSteps)
        m_aSteps[nStarted].SetState(SProgressStep::kStateStarted);
    if (nDoneUpTo >= 0 || (nStarted >= 0 && nStarted < kSteps))
        LogPrintf("Progress: development start, steps 0-%d done, step %d started\n", nLast, nStarted);
}

const SProgressStep* CProgressTable::FindStep(int32_t nIndex) const
{
    // Unlike GetStep, which wraps the index to 8 bits, this rejects it: -1 gives null here but
    // record 255 there.
    return nIndex >= 0 && nIndex < kSteps ? &m_aSteps[nIndex] : nullptr;
}

bool CProgressTable::IsObjectActive(int32_t nFirstStep, int32_t nSecondStep)
{
    const CProgressTable* pTable = Get();
    const auto isDone = [pTable](int32_t nStep) {
        const SProgressStep* pStep = pTable ? pTable->FindStep(nStep) : nullptr;
        return pStep && pStep->GetState() == SProgressStep::kStateDone;
    };
    // With (3, 7) the object is active from step 3 done until step 7 done.
    return (nFirstStep == kNone || isDone(nFirstStep)) && (nSecondStep == kNone || !isDone(nSecondStep));
}
