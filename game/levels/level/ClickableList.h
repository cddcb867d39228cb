#pragma once
// Small process-wide services of the game code:
//   - CPointerList, the clickable-instance list: the placed objects and characters a player can point at
//     with the cursor (1,024 at most). The level load creates it and the level close destroys it; objects
//     add themselves when they become pickable and remove themselves before they go.
//   - the co-op character choices of the four local players (chosen, character index), reset at each
//     level load and leave;
//   - two readings of the system clock.
// Main thread only.
#include <cstdint>

class CInstance_Game;

class CPointerList
{
public:
    static constexpr int32_t kCapacity = 1024;

    // Appends; a full list logs "Trop d'instances à cliquer" and adds nothing. The same instance may be
    // added more than once.
    void Add(CInstance_Game* pInstance);
    // Removes every occurrence; each removed place takes the list's last entry.
    void Remove(const CInstance_Game* pInstance);
    // The nearest instance on the 640 x 480 virtual screen within the radius (squared screen distance
    // strictly below radius²; the earlier of equals). Instances of subtype 60 count only while their
    // character answers that it is selectable.
    CInstance_Game* FindNearest(float x, float y, float fRadius) const;
    int32_t GetCount() const { return m_nCount; }
    CInstance_Game* GetAt(int32_t i) const { return i >= 0 && i < m_nCount ? m_apInstances[i] : nullptr; }

    // The current list: null while no level is loaded.
    static CPointerList* Get();
    static CPointerList* Create();
    static void Destroy();

private:
    CInstance_Game* m_apInstances[kCapacity] = {};
    int32_t m_nCount = 0;
};

struct SCoopChoice
{
    int32_t m_nChosen = 0;    // 0 or 1
    int32_t m_nCharacter = 0; // 0 to 3
};

// The entry of a local player slot (0 to 3); null outside them.
SCoopChoice* IndexEightByteEntry(SCoopChoice* pChoices, int32_t nIndex);
SCoopChoice* GetCoopChoices(); // the four entries
void ResetCoopChoice(SCoopChoice* pEntry);
void ResetAllCoopChoices();
// The choose-player screen and the session: chosen, with that character (slot or index outside 0..3 ignored).
void SetCoopChoice(int32_t nPlayerSlot, int32_t nCharacter);

// The system clock in milliseconds and in seconds.
double GetSystemTimeMilliseconds();
double GetSystemTimeSeconds();
// Replaces the clock GetSystemTimeSeconds reads (null: the system clock again), so that a test steps the
// wall clock; returns the previous source. Main thread.
using FSystemTimeSource = double (*)();
FSystemTimeSource SetSystemTimeSource(FSystemTimeSource pfnSource);
