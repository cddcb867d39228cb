#pragma once
// The combo list's content: every attack sequence a melee combo set allows, written as a row of short and
// long presses of the attack control with the first attack's run or rush badge. A sequence starts at an
// attack that follows nothing and grows by the attacks that follow the last one (straight ahead only: a
// follow-up with a non-zero base angle needs the stick and is left out), up to 10 presses; at most 50 are
// kept, in the order found, and a sequence ending on an animation already listed is left out. Derived
// each time a weapon is chosen; nothing is stored. Main thread.
#include <cstdint>

class CMeleeCombosXML;

struct SComboEntry
{
    static constexpr int32_t kMaxPresses = 10;
    int32_t aPresses[kMaxPresses] = {}; // 1 long press, 0 short, in order
    int32_t nPressCount = 0;
    int32_t nLastAttackId = -1;
    int32_t nLastAttackAnim = -1;
    const char* pName = nullptr;        // the last attack's type name (the combo table's, not owned)
    bool bRush = false;
    bool bRun = false;

    // Same last animation, or else the same presses, run and rush flags.
    bool IsSameCombo(const SComboEntry& other) const;
};

class CComboList
{
public:
    static constexpr int32_t kMaxCombos = 50;
    static constexpr int32_t kMaxLogDepth = 10;

    // The combos of the set (none for a negative set or one outside the table); logs each one added.
    void Build(const CMeleeCombosXML& combos, int32_t nSet);
    void Clear() { m_nCount = 0; }
    // False when 50 combos exist or the same combo is listed.
    bool AddCombo(const SComboEntry& entry);
    int32_t GetCount() const { return m_nCount; }
    const SComboEntry& GetCombo(int32_t n) const { return m_aCombos[n]; }

private:
    void Extend(const CMeleeCombosXML& combos, int32_t nSet, const SComboEntry& entry, uint32_t nPreviousId,
                int32_t nDepth);

    SComboEntry m_aCombos[kMaxCombos];
    int32_t m_nCount = 0;
};
