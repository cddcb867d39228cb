/*
 * Records attack presses and releases with engine clock times in a fixed array, then answers the
 * combo code's questions from that list. Each update appends at most one event, then refreshes the
 * weapon point of the newest press. The queries turn a press number into an event index and work
 * out durations on demand, so a button still held is measured against the current clock. Clearing
 * resets only the count.
 */
#include "game/player/weapons/AttackButtonHistory.h"

#include "engine/foundation/core/PerfTime.h"
#include "game/levels/level/DebugDraw.h"
#include "game/player/character/PadGoals.h"
#include "game/player/weapons/PersoWeaponTracker.h"

namespace
{
// Widens the tap limit in the press type and the time line, and shortens the wait in the pending
// check.
constexpr float kClockTolerance = 1e-4f; // seconds
} // namespace

// Until a pad of 0 or more is bound, Update does nothing. Events already recorded survive a new
// binding.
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
    // The slot may hold an event from before a clear, so its old reset mark and weapon point are
    // wiped.
    e = SEvent{};
    e.fTime = fNow;
    e.nKind = nKind;
    if (m_nCount == 1)
    {
        m_fStartTime = fNow;
        // The list therefore starts with a press whenever it is not empty, which HasPendingPress
        // relies on.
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
    // Runs after the events are added, so a new press gets its point in the same update.
    StoreWeaponPoint();
    if (s_bTimeline)
        DrawTimeline();
}

void CAttackButtonHistory::StoreWeaponPoint()
{
    if (m_nCount == 0 || !m_pWeapon)
        return;
    SVec3 vPoint;
    if (!m_pWeapon->GetPointAlong(kWeaponPointAlong, &vPoint))
        return;
    // The newest press is rewritten each update, even after its release, and its point freezes
    // once another press follows.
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
    // Only presses advance the counter: with press, release, press, number 1 gives index 2.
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
    // A held press reads as a tap until the limit passes, then as a hold.
    const float fEnd = PressEndTime(i);
    // The clock is a float: a press of exactly the tap time must not read as a hold by its rounding.
    return fEnd - m_aEvents[i].fTime <= kTapTime + kClockTolerance ? e_PressTap : e_PressHold;
}

float CAttackButtonHistory::PressEndTime(int32_t i) const
{
    for (int32_t j = i + 1; j < m_nCount; ++j)
        if (m_aEvents[j].nKind == e_Release)
            return m_aEvents[j].fTime;
    return GetEngineClockTime();
}

void CAttackButtonHistory::DrawTimeline() const
{
    // The debug lines take screen fractions; the time line is laid out in reference pixels.
    const auto line = [](float x0, float y0, float x1, float y1, uint32_t nColour) {
        DrawDebug2DLine(SVec3(x0 / kTimelineScreenWidth, y0 / kTimelineScreenHeight, 0.0f),
                        SVec3(x1 / kTimelineScreenWidth, y1 / kTimelineScreenHeight, 0.0f), nColour, nColour);
    };
    line(0.0f, kTimelineY, kTimelineScreenWidth, kTimelineY, kTimelineGrey);
    const float fHalfSecond = 0.5f * kTimelinePixelsPerSecond;
    // Ticks stand 240 pixels apart, so the screen spans four seconds; even ticks are whole
    // seconds.
    for (int32_t k = 0; float(k) * fHalfSecond <= kTimelineScreenWidth; ++k)
    {
        const float x = float(k) * fHalfSecond;
        const float fTall = k % 2 == 0 ? kTimelineSecondTick : kTimelineHalfSecondTick;
        line(x, kTimelineY, x, kTimelineY - fTall, kTimelineGrey);
    }
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        if (m_aEvents[i].nKind != e_Press)
            continue;
        const float fHold = PressEndTime(i) - m_aEvents[i].fTime;
        const float x0 = (m_aEvents[i].fTime - m_fStartTime) * kTimelinePixelsPerSecond;
        const float x1 = x0 + fHold * kTimelinePixelsPerSecond;
        const uint32_t nColour = fHold <= kTapTime + kClockTolerance ? kTimelineTapColour : kTimelineHoldColour;
        line(x0, kTimelineY, x0, kTimelineY - kTimelinePressMark, nColour);
        line(x1, kTimelineY, x1, kTimelineY - kTimelinePressMark, nColour);
        line(x0, kTimelineY - 0.5f * kTimelinePressMark, x1, kTimelineY - 0.5f * kTimelinePressMark, nColour);
    }
}

float CAttackButtonHistory::GetPressTime(int32_t nPress) const
{
    const int32_t i = FindPress(nPress);
    if (i < 0)
        return -1e10f;
    float fReference = m_fStartTime;
    // The latest mark before the press wins; its own mark does not count. With a start at 10.0 and
    // a marked press at 10.5, a press at 10.8 gives 0.3, while the marked one gives 0.5.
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
    // A lone press 0.1 seconds old gives false; a release or second press makes it true at once.
    return !(m_nCount == 1 && GetEngineClockTime() - m_aEvents[0].fTime < kTapTime - kClockTolerance);
}
