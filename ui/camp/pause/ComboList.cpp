/*
 * Expands a melee combo set into a flat list of press sequences by a depth-first walk. Build
 * starts one entry at each attack that follows nothing, and Extend copies an entry, appends a
 * follow-up and calls itself on the result. AddCombo is the gate for both: a refused entry is
 * neither logged nor extended, which prunes the walk.
 */
#include "ui/camp/pause/ComboList.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/combat/MeleeCombos.h"

#include <algorithm>

namespace
{
constexpr uint32_t kNoAttackType = 0xFFFFFFFFu;

// "<d dashes><name> (long|short)".
void LogCombo(const SComboEntry& entry, int32_t nDepth)
{
    char aDashes[CComboList::kMaxLogDepth + 1] = {};
    const int32_t nDashes = std::clamp<int32_t>(nDepth, 0, CComboList::kMaxLogDepth);
    std::fill(aDashes, aDashes + nDashes, '-');
    // The label describes the last press, not the whole sequence.
    const bool bLong = entry.nPressCount > 0 && entry.aPresses[entry.nPressCount - 1] == 1;
    LogPrintf("%s%s (%s)\n", aDashes, entry.pName ? entry.pName : "", bLong ? "long" : "short");
}

int32_t PressOf(const SComboAttack& attack) { return attack.nPressType == e_LongPress ? 1 : 0; }

bool IsFollowUp(const SComboAttack& attack) { return !attack.sFollowType.empty(); }
} // namespace

// An equal last animation is enough, whatever the presses; two entries that both hold -1 match as
// well.
bool SComboEntry::IsSameCombo(const SComboEntry& other) const
{
    if (nLastAttackAnim == other.nLastAttackAnim)
        return true;
    if (nPressCount != other.nPressCount || bRun != other.bRun || bRush != other.bRush)
        return false;
    // The counts are equal here, so one clamped length bounds the reads from both arrays.
    return std::equal(aPresses, aPresses + std::clamp<int32_t>(nPressCount, 0, kMaxPresses), other.aPresses);
}

bool CComboList::AddCombo(const SComboEntry& entry)
{
    if (m_nCount >= kMaxCombos)
        return false;
    for (int32_t i = 0; i < m_nCount; ++i)
        if (m_aCombos[i].IsSameCombo(entry))
            return false;
    m_aCombos[m_nCount++] = entry;
    return true;
}

void CComboList::Build(const CMeleeCombosXML& combos, int32_t nSet)
{
    LogPrintf("\n--- new combo list\n");
    // Reset before the set is checked, so an invalid set leaves an empty list rather than the
    // previous one.
    m_nCount = 0;
    if (nSet < 0 || nSet >= combos.GetComboSetCount())
        return;
    const int32_t nAttacks = combos.GetComboAttackCount(nSet);
    for (int32_t a = 0; a < nAttacks; ++a)
    {
        const SComboAttack& attack = combos.GetComboAttack(nSet, a);
        if (IsFollowUp(attack))
            continue;
        SComboEntry entry;
        entry.aPresses[0] = PressOf(attack);
        entry.nPressCount = 1;
        entry.nLastAttackId = int32_t(attack.nTypeId);
        entry.nLastAttackAnim = attack.nAnim;
        entry.pName = attack.sType.c_str();
        entry.bRush = attack.bRushAttack;
        entry.bRun = attack.bRunAttack;
        if (!AddCombo(entry))
            continue;
        LogCombo(entry, 0);
        Extend(combos, nSet, entry, attack.nTypeId, 1);
    }
}

void CComboList::Extend(const CMeleeCombosXML& combos, int32_t nSet, const SComboEntry& entry, uint32_t nPreviousId,
                        int32_t nDepth)
{
    // Without the id test, an attack with no type would be joined by follow-ups whose own follow
    // id is unset.
    if (entry.nPressCount >= SComboEntry::kMaxPresses || nPreviousId == kNoAttackType)
        return;
    const int32_t nAttacks = combos.GetComboAttackCount(nSet);
    for (int32_t b = 0; b < nAttacks && m_nCount < kMaxCombos; ++b)
    {
        const SComboAttack& attack = combos.GetComboAttack(nSet, b);
        // An attack that follows itself is left out, as it would repeat up to the press limit.
        // Longer loops end in AddCombo: after A and A-B, the sequence A-B-A ends on A's animation
        // and is refused.
        if (!IsFollowUp(attack) || attack.nFollowTypeId != nPreviousId || attack.nTypeId == nPreviousId ||
            attack.fAngleBase != 0.0f)
            continue;
        // Works on a copy, so sibling follow-ups all start from the same presses; the run and rush
        // flags of the first attack carry over.
        SComboEntry next = entry;
        next.aPresses[next.nPressCount++] = PressOf(attack);
        next.nLastAttackId = int32_t(attack.nTypeId);
        next.nLastAttackAnim = attack.nAnim;
        next.pName = attack.sType.c_str();
        if (!AddCombo(next))
            continue;
        LogCombo(next, nDepth);
        if (next.nPressCount < SComboEntry::kMaxPresses)
            Extend(combos, nSet, next, attack.nTypeId, nDepth + 1);
    }
}
