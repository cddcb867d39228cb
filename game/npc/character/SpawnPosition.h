#pragma once
// Free spawn positions near a point, for players and NPCs that appear in a level.
//
// FindFreeSpawnPosition tries up to five random candidates around the centre, pushes them out of nearby
// characters and snaps them to the navigation mesh; when nothing is found the output's height is left at
// kNoSpawnHeight. Until the navigation mesh and the character lists exist, the service answers with the
// centre itself (or with the answer a test installs) and records its calls.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/navigation/NavQueryFilter.h"

void FindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float fRadius, int32_t nFlag,
                           const SNavQueryFilter* pFilter);

// What FindFreeSpawnPosition was asked (main thread), and an answer for tests.
struct SFreeSpawnRecord
{
    int m_nCalls = 0;
    SVec3 m_vLastCentre;
    float m_fLastRadius = 0.0f;
    int32_t m_nLastFlag = 0;
    SNavQueryFilter m_LastFilter;
    bool m_bAnswerSet = false; // when set, every call writes m_vAnswer
    SVec3 m_vAnswer;
};
SFreeSpawnRecord& GetFreeSpawnRecord();
void ResetFreeSpawnRecord();
