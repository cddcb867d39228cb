/*
 * Finds a place for a character to appear: it copies the listed characters' positions, shifts a
 * random candidate clear of them and projects the result onto the navigation mesh.
 * FindFreeSpawnPosition notes its arguments in a record shared by the whole file and passes them
 * to TryFindFreeSpawnPosition, which looks in the same record for an installed answer before it
 * searches. Direct calls of TryFindFreeSpawnPosition are therefore not counted, yet they do obey
 * an installed answer.
 */
#include "game/npc/character/SpawnPosition.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/npc/navigation/NpcNavPath.h"

#include <recastnavigation/DetourNavMeshQuery.h>

namespace
{
SFreeSpawnRecord s_record; // main thread
// Detour takes half extents: the search box reaches 700 units to each side of the candidate and
// 300 up and down.
constexpr float kFreeSpawnNavExtents[3] = {700.0f, 300.0f, 700.0f};

// Whether the character's cylinder overlaps the candidate's; the push moves the candidate out of it.
bool OverlapsCharacter(const SVec3& vCharacter, const SVec3& vCandidate, SVec3* pPush)
{
    const SVec3 d = vCandidate - vCharacter;
    // Compares squares to spare the root. Radii of 45 and 35 can only overlap within 80 units on
    // the ground, so the range of 150 is ample for characters at a similar height.
    if (d.x * d.x + d.y * d.y + d.z * d.z > kFreeSpawnNearRange * kFreeSpawnNearRange)
        return false;
    return CylinderOverlap(vCharacter, kFreeSpawnCharacterRadius, kFreeSpawnHeight, vCandidate,
                           kFreeSpawnCandidateRadius, kFreeSpawnHeight, pPush) != 0;
}
} // namespace

bool TryFindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float fRadius, const SNavQueryFilter* pFilter)
{
    if (!pOut)
        return false;
    // An installed answer replaces the whole search; giving it the height kNoSpawnHeight makes the
    // call report a failure.
    if (s_record.m_bAnswerSet)
    {
        *pOut = s_record.m_vAnswer;
        return s_record.m_vAnswer.y != kNoSpawnHeight;
    }
    // 1: the characters standing in the level.
    SVec3 aCharacters[kFreeSpawnMaxCharacters];
    int32_t nCharacters = 0;
    // Null entries use up no slot in the array, and characters after the first 200 found are
    // ignored.
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount() && nCharacters < kFreeSpawnMaxCharacters; ++i)
        if (CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i))
        {
            float a[3];
            p->GetPosition(a);
            aCharacters[nCharacters++] = SVec3(a[0], a[1], a[2]);
        }
    // 2: candidates pushed out of the characters near them.
    SVec3 vCandidate = vCentre;
    for (int32_t nAttempt = 0; nAttempt < kFreeSpawnAttempts; ++nAttempt)
    {
        // Each attempt starts again from the centre, so pushes from a failed one do not add up.
        // With a radius of 300, random values of 0.75 and 0.5 give offsets of 150 and 0.
        vCandidate = vCentre;
        vCandidate.x += (RandomFloat() * 2.0f - 1.0f) * fRadius;
        vCandidate.z += (RandomFloat() * 2.0f - 1.0f) * fRadius;
        for (int32_t i = 0; i < nCharacters; ++i)
        {
            SVec3 vPush;
            if (OverlapsCharacter(aCharacters[i], vCandidate, &vPush))
            {
                vCandidate.x += vPush.x;
                vCandidate.z += vPush.z;
            }
        }
        // A push away from one character can move the candidate into another already handled, so
        // all of them are tested again before the place counts as free.
        bool bFree = true;
        for (int32_t i = 0; i < nCharacters && bFree; ++i)
            bFree = !OverlapsCharacter(aCharacters[i], vCandidate, nullptr);
        if (bFree)
            break;
    }
    // 3: onto the navigation mesh, when the level has one.
    CNavMeshManager* pNavigation = GetLevelNavigation();
    // Without a mesh the height is still the centre's, since only x and z were changed.
    if (!pNavigation)
    {
        *pOut = vCandidate;
        return true;
    }
    dtQueryFilter filter;
    if (pFilter)
    {
        // Only the flags are taken over; the area costs keep Detour's defaults.
        filter.setIncludeFlags(pFilter->m_nIncludeFlags);
        filter.setExcludeFlags(pFilter->m_nExcludeFlags);
    }
    else
        SetQueryFilterNpcCosts(filter);
    const float afCandidate[3] = {vCandidate.x, vCandidate.y, vCandidate.z};
    // Starts at 0, the invalid reference, so it also tells of a failed search without a look at
    // the returned status.
    dtPolyRef nRef = 0;
    float afNearest[3];
    pNavigation->GetQuery()->findNearestPoly(afCandidate, kFreeSpawnNavExtents, &filter, &nRef, afNearest);
    if (!nRef)
    {
        LogPrintf("FindFreeSpawnPosition: no walkable polygon near (%.0f, %.0f, %.0f), nothing free\n", vCandidate.x,
                  vCandidate.y, vCandidate.z);
        return false;
    }
    *pOut = SVec3(afNearest[0], afNearest[1], afNearest[2]);
    return true;
}

void FindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float fRadius, int32_t nFlag,
                           const SNavQueryFilter* pFilter)
{
    ++s_record.m_nCalls;
    s_record.m_vLastCentre = vCentre;
    s_record.m_fLastRadius = fRadius;
    s_record.m_nLastFlag = nFlag;
    s_record.m_LastFilter = pFilter ? *pFilter : SNavQueryFilter();
    // The result is dropped: callers of this form recognise a failure by the output they preset.
    TryFindFreeSpawnPosition(pOut, vCentre, fRadius, pFilter);
}

SFreeSpawnRecord& GetFreeSpawnRecord()
{
    return s_record;
}

void ResetFreeSpawnRecord()
{
    // Also removes an installed answer, so searches run again.
    s_record = SFreeSpawnRecord();
}
