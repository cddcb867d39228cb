#include "game/player/weapons/AttackButtonHistory.h"

#include "engine/foundation/core/PerfTime.h"
#include "game/player/character/PadGoals.h"
#include "game/player/weapons/PersoWeaponTracker.h"

namespace
{
constexpr float kClockTolerance = 1e-4f; // seconds
} // namespace

void CAttackButtonHistory::Bind(int32_t nPad, const CPersoWeaponTracker* pWeapon)
{
    m_nPad = nPad;
    m_pWeapon = pWeapon;
}

void CAttackButtonHistory::AddEvent(int32_t nKind)
{
    if (m_nCount >= kMaxEvents)
        return;
    const float fNow = GetEngineClockTime();
    SEvent& e = m_aEvents[m_nCount++];
    e = SEvent{};
    e.fTime = fNow;
    e.nKind = nKind;
    if (m_nCount == 1)
    {
        m_fStartTime = fNow;
        if (nKind == e_Release)
            Clear();
    }
}

void CAttackButtonHistory::Update()
{
    if (m_nPad < 0)
        return;
    const CPaddleManager* pPads = CPaddleManager::Get();
    if (PadGoalJustPressed(m_nPad, e_PadGoal_Attack))
        AddEvent(e_Press);
    else if (pPads && pPads->HasGoal(m_nPad, e_PadGoal_Attack) && pPads->IsJustReleased(m_nPad, e_PadGoal_Attack))
        AddEvent(e_Release);
    if (m_nCount == 0 || !m_pWeapon)
        return;
    SVec3 vPoint;
    if (!m_pWeapon->GetPointAlong(kWeaponPointAlong, &vPoint))
        return;
    for (int32_t i = m_nCount - 1; i >= 0; --i)
        if (m_aEvents[i].nKind == e_Press)
        {
            m_aEvents[i].vWeaponPoint = vPoint;
            break;
        }
}

int32_t CAttackButtonHistory::FindPress(int32_t nPress) const
{
    if (nPress < 0)
        return -1;
    int32_t nSeen = 0;
    for (int32_t i = 0; i < m_nCount; ++i)
        if (m_aEvents[i].nKind == e_Press && nSeen++ == nPress)
            return i;
    return -1;
}

int32_t CAttackButtonHistory::GetPressCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < m_nCount; ++i)
        n += m_aEvents[i].nKind == e_Press ? 1 : 0;
    return n;
}

int32_t CAttackButtonHistory::SetResetPoint(int32_t nPress)
{
    const int32_t i = FindPress(nPress);
    if (i < 0)
        return GetPressCount();
    m_aEvents[i].bResetPoint = 1;
    return i;
}

bool CAttackButtonHistory::GetPressPoint(int32_t nPress, SVec3* pOut) const
{
    const int32_t i = FindPress(nPress);
    if (i < 0)
        return false;
    *pOut = m_aEvents[i].vWeaponPoint;
    return true;
}

int32_t CAttackButtonHistory::GetPressType(int32_t nPress) const
{
    const int32_t i = FindPress(nPress);
    if (i < 0)
        return e_PressNone;
    float fEnd = GetEngineClockTime();
    for (int32_t j = i + 1; j < m_nCount; ++j)
        if (m_aEvents[j].nKind == e_Release)
        {
            fEnd = m_aEvents[j].fTime;
            break;
        }
    // The clock is a float: a press of exactly the tap time must not read as a hold by its rounding.
    return fEnd - m_aEvents[i].fTime <= kTapTime + kClockTolerance ? e_PressTap : e_PressHold;
}

float CAttackButtonHistory::GetPressTime(int32_t nPress) const
{
    const int32_t i = FindPress(nPress);
    if (i < 0)
        return -1e10f;
    float fReference = m_fStartTime;
    for (int32_t j = 0; j < i; ++j)
        if (m_aEvents[j].nKind == e_Press && m_aEvents[j].bResetPoint)
            fReference = m_aEvents[j].fTime;
    return m_aEvents[i].fTime - fReference;
}

float CAttackButtonHistory::GetLastEventTime() const
{
    return m_nCount > 0 ? m_aEvents[m_nCount - 1].fTime : -10000.0f;
}

bool CAttackButtonHistory::HasPendingPress() const
{
    if (m_nCount == 0)
        return false;
    return !(m_nCount == 1 && GetEngineClockTime() - m_aEvents[0].fTime < kTapTime - kClockTolerance);
}
