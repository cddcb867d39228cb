// The wandering of an NPC group's position between its interest points (CNpcGroupWander).
#include "game/npc/groups/NpcGroup.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/npc/behaviours/GotoActivity.h"

#include <algorithm>
#include <cmath>

namespace
{
// Squared distance, so callers compare it with squared limits and need no root.
float WanderDistance2(const SVec3& a, const SVec3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// An idle member is near the group's target within 500 units, or where its own walk to the target ended: a
// member takes itself for arrived with its x alone within 200 units of the target's and within 700 units of
// it, and each repeated order then ends at once where it stands. Without the second rule a member that
// stopped between 500 and 700 units from the target would hold the group at that target for ever.
bool IsMemberNearTarget(const SVec3& vMember, const SVec3& vTarget)
{
    const float d2 = WanderDistance2(vMember, vTarget);
    if (d2 < CNpcGroupWander::kNearTargetDistance * CNpcGroupWander::kNearTargetDistance)
        return true;
    return std::fabs(vMember.x - vTarget.x) < CGameComponent_GotoActivity::kNearX &&
           d2 < CGameComponent_GotoActivity::kNearDistance * CGameComponent_GotoActivity::kNearDistance;
}
} // namespace

// Tells whether an hour lies in a window, both ends included. A window whose start is not below
// its end runs over midnight: 22 to 6 holds 23 and 3 but not 12. Equal ends hold every hour.
bool IsHourInWindow(float fHour, float fMin, float fMax)
{
    if (fMin < fMax)
        return fMin <= fHour && fHour <= fMax;
    return fHour >= fMin || fHour <= fMax;
}

// Sizes the point table on the first call that has points; later calls change only the distances.
// It has to run before AddInterestPoint, which fills the slots made here, and before
// SetInterestPositions, which reads the spawn distance. A distance that is not finite becomes 0: a
// spawn distance of 0 keeps no position, and a next-leg maximum of 0 leaves no candidate, so any
// stored position may be chosen.
void CNpcGroupWander::SetParameters(int32_t nInterestPoints, float fMaxDistanceFromSpawn, float fNextMin, float fNextMax)
{
    if (m_Points.empty() && nInterestPoints > 0)
    {
        if (nInterestPoints > kMaxInterestPoints)
        {
            LogPrintf("NPC group: %d interest points, the first %d are kept\n", nInterestPoints, kMaxInterestPoints);
            nInterestPoints = kMaxInterestPoints;
        }
        m_Points.resize(size_t(nInterestPoints));
        m_nPoints = nInterestPoints;
    }
    m_fMaxDistanceFromSpawn = std::isfinite(fMaxDistanceFromSpawn) ? fMaxDistanceFromSpawn : 0.0f;
    m_fNextMin = std::isfinite(fNextMin) ? fNextMin : 0.0f;
    m_fNextMax = std::isfinite(fNextMax) ? fNextMax : 0.0f;
}

// Fills the slots in call order, and that order is the index SetInterestPositions expects. False
// once all the slots are taken.
bool CNpcGroupWander::AddInterestPoint(uint32_t nNameId, float fHourMin, float fHourMax, float fDurationMin,
                                       float fDurationMax)
{
    if (m_nAdded >= m_nPoints)
        return false;
    SNpcInterestPoint& point = m_Points[size_t(m_nAdded++)];
    point.nNameId = nNameId;
    point.fHourMin = fHourMin;
    point.fHourMax = fHourMax;
    point.fDurationMin = fDurationMin;
    point.fDurationMax = fDurationMax;
    return true;
}

// Replaces the point's positions with those nearer to the spawn than the maximum distance. The cut
// to kMaxPositions comes before the distance test, so positions too far away also use up the
// limit.
void CNpcGroupWander::SetInterestPositions(int32_t nPoint, const SVec3& vSpawn, const SVec3* pPositions, int32_t nCount)
{
    if (nPoint < 0 || nPoint >= m_nPoints || (!pPositions && nCount > 0))
        return;
    if (nCount < 0)
        nCount = 0;
    SNpcInterestPoint& point = m_Points[size_t(nPoint)];
    if (nCount > SNpcInterestPoint::kMaxPositions)
    {
        LogPrintf("NPC group: interest point %u has %d positions, the first %d are kept\n", point.nNameId, nCount,
                  SNpcInterestPoint::kMaxPositions);
        nCount = SNpcInterestPoint::kMaxPositions;
    }
    const float fMax2 = m_fMaxDistanceFromSpawn * m_fMaxDistanceFromSpawn;
    point.positions.clear();
    for (int32_t i = 0; i < nCount; ++i)
        if (WanderDistance2(pPositions[i], vSpawn) < fMax2)
            point.positions.push_back(pPositions[i]);
    point.positions.shrink_to_fit();
}

// Shifts the start by up to kSpawnJitter either way along x and z, leaving the height alone, then
// picks the first target from that shifted position. The points and their positions must be set by
// now: with none stored the choice switches the wandering off.
void CNpcGroupWander::Start(const SVec3& vSpawn, float fHour)
{
    m_vPosition = vSpawn;
    m_vPosition.x += (RandomFloat() * 2.0f - 1.0f) * kSpawnJitter;
    m_vPosition.z += (RandomFloat() * 2.0f - 1.0f) * kSpawnJitter;
    if (m_nPoints >= 1)
        StartNextLeg(fHour);
}

// Chooses evenly among the positions of open interest points whose distance from the group is at
// least the next minimum and below the next maximum. One pass counts them, a second walks to the
// drawn one. Without a candidate the draw covers every stored position, whatever its hour or
// distance, so the group still gets a target.
void CNpcGroupWander::ChooseNextInterestPosition(float fHour)
{
    const float fMin2 = m_fNextMin * m_fNextMin;
    const float fMax2 = m_fNextMax * m_fNextMax;
    int32_t nCandidates = 0;
    int32_t nTotal = 0;
    for (int32_t j = 0; j < m_nPoints; ++j)
    {
        const SNpcInterestPoint& point = m_Points[size_t(j)];
        nTotal += int32_t(point.positions.size());
        if (!IsHourInWindow(fHour, point.fHourMin, point.fHourMax))
            continue;
        for (const SVec3& v : point.positions)
        {
            const float d2 = WanderDistance2(v, m_vPosition);
            if (fMin2 <= d2 && d2 < fMax2)
                ++nCandidates;
        }
    }
    if (nTotal == 0)
    {
        // Update returns at once from now on.
        m_nPoints = 0; // nowhere to go: the group stays where it is
        return;
    }
    // The n-th candidate (or of all positions without one), in the same order as counted.
    int32_t n = RandomInt(nCandidates > 0 ? nCandidates : nTotal);
    for (int32_t j = 0; j < m_nPoints; ++j)
    {
        const SNpcInterestPoint& point = m_Points[size_t(j)];
        const bool bOpen = IsHourInWindow(fHour, point.fHourMin, point.fHourMax);
        for (const SVec3& v : point.positions)
        {
            if (nCandidates > 0)
            {
                const float d2 = WanderDistance2(v, m_vPosition);
                // Must reject exactly what the counting pass left out, or the drawn number could
                // run past the last candidate and leave the old target in place.
                if (!bOpen || d2 < fMin2 || !(d2 < fMax2))
                    continue;
            }
            // With three candidates and n = 1, the first one lowers n to 0 and the second is
            // taken.
            if (n-- == 0)
            {
                m_nCurrent = j;
                m_vTarget = v;
                return;
            }
        }
    }
}

void CNpcGroupWander::StartNextLeg(float fHour)
{
    m_nState = e_Moving;
    ChooseNextInterestPosition(fHour);
    // From 5 to 10, in the time unit of Update. It is how long an idle member must be near the
    // target while the group follows its members; a group that arrives by itself replaces it with
    // the point's own duration.
    m_fWait = 5.0f + 5.0f * RandomFloat();
    m_fNearTarget = 0.0f;
}

void CNpcGroupWander::ArriveAtInterestPoint(float fNow)
{
    m_nState = e_Waiting;
    m_fArrival = fNow;
    const SNpcInterestPoint& point = m_Points[size_t(std::clamp(m_nCurrent, 0, std::max(0, m_nPoints - 1)))];
    // Durations of 20 to 60 with a draw of 0.5 give a wait of 40.
    m_fWait = point.fDurationMin + (point.fDurationMax - point.fDurationMin) * RandomFloat();
}

// Runs one step of the wandering. Without spawned members the group alternates between moving to a
// target and waiting there; once a member is spawned it follows, sending the target to the members
// and taking its position from an idle one.
void CNpcGroupWander::Update(IOwner& owner, float fNow)
{
    if (m_nPoints < 1)
        return;
    if (m_fLastUpdate == kNotUpdated)
        m_fLastUpdate = fNow;
    // The first call gives 0, and a clock that went back counts as 0 too, so the group never moves
    // backwards.
    const float t = std::max(0.0f, fNow - m_fLastUpdate);
    switch (m_nState)
    {
    case e_Waiting:
        if (owner.HasSpawnedMember())
        {
            // The target and the drawn wait stay, so the members first spend that time near the
            // point the group was waiting at.
            m_nState = e_Following;
            m_fNearTarget = 0.0f;
        }
        else if (fNow - m_fArrival > m_fWait)
            StartNextLeg(owner.GetHour());
        break;
    case e_Moving:
        if (owner.HasSpawnedMember())
        {
            m_nState = e_Following;
            m_fNearTarget = 0.0f;
            break;
        }
        {
            // At most one path point is reached per update; the rest of a longer step is dropped.
            // Arrival is measured to the target itself, so reaching a point on the way does not
            // end the leg.
            const SVec3 vNext = owner.NextPathPoint(m_vPosition, m_vTarget);
            const SVec3 d = vNext - m_vPosition;
            const float fLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float fStep = kMoveSpeed * t;
            if (fLength <= fStep || fLength <= 0.0f)
                m_vPosition = vNext;
            else
                m_vPosition = m_vPosition + SVec3(d.x * fStep / fLength, d.y * fStep / fLength, d.z * fStep / fLength);
            if (WanderDistance2(m_vPosition, m_vTarget) < kArriveDistance * kArriveDistance)
            {
                m_vPosition = m_vTarget;
                ArriveAtInterestPoint(fNow);
            }
        }
        break;
    case e_Following:
        if (!owner.HasSpawnedMember())
        {
            // The group walks on to the same target from the last position it took from a member.
            m_nState = e_Moving;
            break;
        }
        // The interval also runs across a change of target, so a new target is sent when the next
        // broadcast falls due.
        if (m_fLastBroadcast == kNotUpdated || fNow - m_fLastBroadcast >= kBroadcastInterval)
        {
            owner.SendGroupTarget(m_vTarget);
            m_fLastBroadcast = fNow;
        }
        if (SVec3 vIdle; owner.GetIdleMemberPosition(&vIdle))
        {
            m_vPosition = vIdle;
            if (IsMemberNearTarget(m_vPosition, m_vTarget))
            {
                // Adds up over the whole leg: moving away or having no idle member pauses the
                // count without clearing it.
                m_fNearTarget += t;
                if (m_fNearTarget > m_fWait)
                {
                    StartNextLeg(owner.GetHour());
                    // StartNextLeg sets the moving state, but members are still spawned and must
                    // go on leading the position.
                    m_nState = e_Following;
                }
            }
        }
        break;
    default:
        break;
    }
    m_fLastUpdate = fNow;
}

// Removes from the list the ids of this group's points that are closed at the hour; ids the group
// does not know stay. The last id fills the gap, so the order is not kept.
void CNpcGroupWander::FilterOpenInterestPoints(SOpenInterestPoints& list, float fHour) const
{
    list.nCount = std::clamp(list.nCount, 0, SOpenInterestPoints::kMaxIds);
    for (int32_t i = 0; i < list.nCount;)
    {
        bool bClosed = false;
        for (int32_t j = 0; j < m_nPoints && !bClosed; ++j)
        {
            const SNpcInterestPoint& point = m_Points[size_t(j)];
            bClosed = int32_t(point.nNameId) == list.anIds[i] && !IsHourInWindow(fHour, point.fHourMin, point.fHourMax);
        }
        // The index stays put because the id moved in is untested: with the first of A, B, C
        // closed the list becomes C, B and C is looked at next.
        if (bClosed)
            list.anIds[i] = list.anIds[--list.nCount];
        else
            ++i;
    }
}
