/*
 * Turns animation keys into animation ids and decides how a new animation is blended in.
 * ResolvePersoAnimKey is the base: CPersonnage calls it with the set in its hands, and the
 * transition lookup resolves both sides of a table row with it, so a row written as a key follows
 * the weapon held. SGroundGait stands apart and keeps its state in the caller's byte.
 */
#include "game/player/presentation/PersoAnimKeys.h"

#include "game/data/combat/WeaponAnimSets.h"
#include "game/player/character/Personnage.h"

namespace
{
constexpr int32_t kAny = -1;

struct STransitionRow
{
    int32_t nFrom;
    int32_t nTo;
    bool bFirst;
    bool bSecond;
    float fTime;
};
// Tested in order; keys are resolved with the set in hand, -1 matches any animation.
constexpr STransitionRow kTransitions[] = {
    {e_PersoAnim_Fall, e_PersoAnim_Landing, false, false, 0.0f},
    {kAny, e_PersoAnim_HardLanding, true, false, 0.1f},
    {e_PersoAnim_HardLanding, kAny, true, false, 0.1f},
    {e_PersoAnim_Landing, kAny, true, false, 0.1f},
    {e_PersoAnim_Fall, kAny, true, false, 0.1f},
    {e_PersoAnim_Roll, kAny, true, false, 0.3f},
    {int32_t(e_AnimKey_Rush), kAny, true, false, 0.3f},
    {kAny, int32_t(e_AnimKey_Rush), true, false, 0.3f},
    {kAny, 13, true, false, 0.1f},
    {kAny, 14, true, false, 0.1f},
    {kAny, 15, true, false, 0.1f},
    {kAny, int32_t(e_AnimKey_AimMove) + 0, false, true, 0.2f},
    {kAny, int32_t(e_AnimKey_AimMove) + 1, false, true, 0.2f},
    {kAny, int32_t(e_AnimKey_AimMove) + 2, false, true, 0.2f},
    {kAny, int32_t(e_AnimKey_AimMove) + 3, false, true, 0.2f},
    {kAny, int32_t(e_AnimKey_AimMove) + 4, false, true, 0.2f},
    {kAny, int32_t(e_AnimKey_AimMove) + 5, false, true, 0.2f},
    {kAny, int32_t(e_AnimKey_AimMove) + 6, false, true, 0.2f},
    {kAny, int32_t(e_AnimKey_AimMove) + 7, false, true, 0.2f},
    {int32_t(e_AnimKey_AimTurn) + 0, int32_t(e_AnimKey_AimFrontUpDown), false, true, 0.15f},
    {int32_t(e_AnimKey_AimTurn) + 1, int32_t(e_AnimKey_AimFrontUpDown), false, true, 0.15f},
};
static_assert(sizeof(kTransitions) / sizeof(kTransitions[0]) == 21);
} // namespace

int32_t ResolvePersoAnimKey(uint32_t nKey, const SWeaponAnimSet* pSet, int32_t nLandingKey)
{
    // A default set stands in for a null one, so the cases below read its ids without testing the
    // pointer.
    const SWeaponAnimSet none;
    const SWeaponAnimSet& s = pSet ? *pSet : none;
    // Keeps the key's offset within its range: key 8021 in the range starting at 8019, with a base
    // id of 100, gives 102.
    const auto run = [nKey](uint32_t nFirst, int32_t nBase) { return nBase + int32_t(nKey - nFirst); };
    switch (nKey)
    {
    case e_AnimKey_Idle:
    case e_AnimKey_LongIdle:
        return s.nStatic;
    case e_AnimKey_Walk:
        return s.nWalk;
    case e_AnimKey_Run:
        return s.nRun;
    case e_AnimKey_Rush:
        return s.nRush;
    case e_AnimKey_Fall:
        return e_PersoAnim_Fall;
    case e_AnimKey_Landing:
        return nLandingKey;
    case e_AnimKey_HardLanding:
        return e_PersoAnim_HardLanding;
    case e_AnimKey_Reload:
        return s.nReload;
    default:
        break;
    }
    // Each range ends where the next key's range begins, so moving a key in the enum also moves
    // the end of the range before it.
    if (nKey >= e_AnimKey_AimFrontUpDown && nKey < e_AnimKey_AimMove)
        return run(e_AnimKey_AimFrontUpDown, s.nAimFrontUpDown);
    if (nKey >= e_AnimKey_AimMove && nKey < e_AnimKey_AimTurn)
        return run(e_AnimKey_AimMove, s.nAimMove);
    if (nKey >= e_AnimKey_AimTurn && nKey < e_AnimKey_ShootMiddle)
        return run(e_AnimKey_AimTurn, s.nAimTurnRightLeft);
    if (nKey >= e_AnimKey_ShootMiddle && nKey < e_AnimKey_ShootUp)
        return run(e_AnimKey_ShootMiddle, s.nShootMiddle);
    if (nKey >= e_AnimKey_ShootUp && nKey < e_AnimKey_ShootDown)
        return run(e_AnimKey_ShootUp, s.nShootUp);
    if (nKey >= e_AnimKey_ShootDown && nKey < e_AnimKey_Reload)
        return run(e_AnimKey_ShootDown, s.nShootDown);
    // Key 8038, between the last shoot range and this one, has already been answered by the
    // switch.
    if (nKey >= e_AnimKey_BowShootStart && nKey < e_AnimKey_BowShootLoop)
        return run(e_AnimKey_BowShootStart, s.nBowShootStart);
    if (nKey >= e_AnimKey_BowShootLoop && nKey < e_AnimKey_JavelinAimStart)
        return run(e_AnimKey_BowShootLoop, s.nBowShootLoop);
    // The last range has no following key to end it, so its end is inclusive.
    if (nKey >= e_AnimKey_JavelinAimStart && nKey <= e_AnimKey_Last)
        return run(e_AnimKey_JavelinAimStart, s.nJavelinAimStart);
    // Every other number (8005..8010, 8014 and 8015 among them) is the animation itself.
    return static_cast<int32_t>(nKey);
}

SAnimTransition GetPersoTransition(int32_t nOldAnim, int32_t nNewAnim, int32_t nKind, const SWeaponAnimSet* pSet,
                                   int32_t nLandingKey)
{
    SAnimTransition t;
    switch (nKind)
    {
    case 0:
        break;
    case 1:
        t.bFirst = true;
        t.fTime = 0.2f;
        return t;
    case 3:
    case 4:
    case 5:
        t.bSecond = true;
        t.fTime = 0.1f;
        return t;
    default:
        return t;
    }
    // Plain ids in the table, such as 13 or 16, pass through the resolver unchanged, so ids and
    // keys can share a column.
    const auto matches = [&](int32_t nEntry, int32_t nAnim) {
        return nEntry == kAny || ResolvePersoAnimKey(static_cast<uint32_t>(nEntry), pSet, nLandingKey) == nAnim;
    };
    // The first match wins, so narrow rows must stay above wide ones: 16 to 17 takes the first row
    // and does not blend, although the later row from 16 to any animation would give 0.1 s.
    for (const STransitionRow& row : kTransitions)
        if (matches(row.nFrom, nOldAnim) && matches(row.nTo, nNewAnim))
            return SAnimTransition{row.bFirst, row.bSecond, row.fTime};
    t.bFirst = true;
    t.fTime = 0.2f;
    return t;
}

// Two thresholds keep the choice from flickering: at speed 10 a standing player stays standing,
// while a moving one goes on moving. The byte carries that memory between calls, so the caller
// must pass the same one.
bool SGroundGait::IsMoving(float fSpeed, bool bAiming, uint8_t& bWasMoving)
{
    if (fSpeed < kStopSpeed)
    {
        bWasMoving = 0;
        return false;
    }
    if (!bWasMoving && fSpeed <= (bAiming ? kAimStartSpeed : kStartSpeed))
        return false;
    bWasMoving = 1;
    return true;
}

namespace
{
const SWeaponAnimSet* InHandsSet(const CPersoEquipment& equipment)
{
    // Null when the sets are not loaded; the resolver accepts that.
    const CWeaponAnimSetsXML* pSets = CWeaponAnimSetsXML::Get();
    return pSets ? pSets->GetAnimSet(equipment.GetInHandsAnimSet()) : nullptr;
}
} // namespace

int32_t CPersonnage::ResolveAnimKey(uint32_t nKey) const
{
    return ResolvePersoAnimKey(nKey, InHandsSet(m_Equipment), m_nLandingKey);
}

void CPersonnage::GetTransitionBlend(bool& bFirst, bool& bSecond, float& fTime, int32_t nOldAnim, int32_t nNewAnim,
                                     int32_t nKind) const
{
    // Returns with the caller's three values untouched, unlike the other kinds, which overwrite
    // them.
    if (nKind == 2 || nKind > 5)
        return;
    const SAnimTransition t = GetPersoTransition(nOldAnim, nNewAnim, nKind, InHandsSet(m_Equipment), m_nLandingKey);
    bFirst = t.bFirst;
    bSecond = t.bSecond;
    fTime = t.fTime;
}
