/*
 * Keeps the list of instances the cursor can pick, the co-op choices of four player slots and the
 * clock readings. The list exists only between Create and Destroy, so callers of Get must expect
 * null. It stores borrowed pointers in no lasting order, and FindNearest scans them all, which is
 * why an instance has to be removed before it is destroyed.
 */
#include "game/levels/level/ClickableList.h"

#include "engine/foundation/debug/Log.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/GameObject.h"
#include "platform/process/CallTrace.h"

#include <chrono>
#include <memory>

namespace
{
std::unique_ptr<CPointerList> s_pList; // main thread
SCoopChoice s_aCoopChoices[4];
constexpr uint32_t kSelectableSubtype = 60;
} // namespace

void CPointerList::Add(CInstance_Game* pInstance)
{
    if (m_nCount >= kCapacity)
    {
        LogPrintf("Trop d'instances à cliquer\n");
        return;
    }
    m_apInstances[m_nCount++] = pInstance;
}

void CPointerList::Remove(const CInstance_Game* pInstance)
{
    // Removing A from A, B, A first pulls the last A into place 0, then B, leaving only B. The
    // changed order can decide which of two equally near instances FindNearest returns.
    for (int32_t i = 0; i < m_nCount;)
        if (m_apInstances[i] == pInstance)
            m_apInstances[i] = m_apInstances[--m_nCount]; // the moved entry is examined again
        else
            ++i;
}

CInstance_Game* CPointerList::FindNearest(float x, float y, float fRadius) const
{
    CInstance_Game* pBest = nullptr;
    float fBest = 0.0f;
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        CInstance_Game* p = m_apInstances[i];
        if (!p)
            continue;
        const uint32_t* pWord = p->GetTypeWord();
        // Reads the same six bits that SetGameTypeSubtype writes. An instance without a type word,
        // or one of this subtype that is not a character, skips the selectable test and stays a
        // candidate.
        if (pWord && ((*pWord >> 5) & 0x3F) == kSelectableSubtype)
        {
            auto* pCharacter = dynamic_cast<CCharacterMessage*>(p);
            if (pCharacter && !pCharacter->IsSelectable())
                continue;
        }
        const float d = p->GetScreenDistance2(x, y);
        // Both sides are squared, which saves a root: radius 10 accepts values below 100. A radius
        // of 0 finds nothing.
        if (d < fRadius * fRadius && (!pBest || d < fBest))
        {
            pBest = p;
            fBest = d;
        }
    }
    return pBest;
}

CPointerList* CPointerList::Get()
{
    return s_pList.get();
}

CPointerList* CPointerList::Create()
{
    TraceCall("CPointerList::Create");
    // Replaces and frees any earlier list, so pointers previously obtained from Get become invalid
    // and its entries are not carried over.
    s_pList = std::make_unique<CPointerList>();
    return s_pList.get();
}

void CPointerList::Destroy()
{
    TraceCall("CPointerList::Destroy");
    s_pList.reset();
}

SCoopChoice* IndexEightByteEntry(SCoopChoice* pChoices, int32_t nIndex)
{
    // Only the index is checked; the array passed in must hold at least four entries.
    return pChoices && nIndex >= 0 && nIndex < 4 ? &pChoices[nIndex] : nullptr;
}

SCoopChoice* GetCoopChoices()
{
    return s_aCoopChoices;
}

void ResetCoopChoice(SCoopChoice* pEntry)
{
    if (pEntry)
        *pEntry = SCoopChoice();
}

void ResetAllCoopChoices()
{
    for (SCoopChoice& c : s_aCoopChoices)
        ResetCoopChoice(&c);
}

void SetCoopChoice(int32_t nPlayerSlot, int32_t nCharacter)
{
    SCoopChoice* p = IndexEightByteEntry(s_aCoopChoices, nPlayerSlot);
    // A refused call leaves the slot's earlier choice in place.
    if (!p || nCharacter < 0 || nCharacter > 3)
        return;
    p->m_nChosen = 1;
    p->m_nCharacter = nCharacter;
}

double GetSystemTimeMilliseconds()
{
    using namespace std::chrono;
    // Counting microseconds before dividing keeps the fraction: 1,234,567 becomes 1234.567 ms.
    // This is wall-clock time, so it can jump when the system clock is adjusted.
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

namespace
{
FSystemTimeSource s_pfnSystemTime = nullptr; // main thread
} // namespace

FSystemTimeSource SetSystemTimeSource(FSystemTimeSource pfnSource)
{
    const FSystemTimeSource pfnPrevious = s_pfnSystemTime;
    s_pfnSystemTime = pfnSource;
    return pfnPrevious;
}

double GetSystemTimeSeconds()
{
    // A replacement source affects this reading only; GetSystemTimeMilliseconds still reads the
    // system clock.
    return s_pfnSystemTime ? s_pfnSystemTime() : GetSystemTimeMilliseconds() / 1000.0;
}
