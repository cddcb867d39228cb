#pragma once
// Free spawn positions near a point, for players, NPCs and camp items that appear in a level.
//
// FindFreeSpawnPosition tries up to five random candidates within the radius around the centre (a square
// of independent x and z offsets), pushes each out of the characters standing near it and keeps the first
// that overlaps nobody (the fifth otherwise); on a level with a navigation mesh the answer is the nearest
// point of the mesh. When the mesh has no polygon within reach of the candidate, nothing is found: the
// output is left as the caller passed it (callers preset its height to kNoSpawnHeight and skip that spawn).
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/levels/navigation/NavQueryFilter.h"

// False, *pOut untouched, when the navigation mesh has no polygon within reach.
bool TryFindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float fRadius, const SNavQueryFilter* pFilter);
// The same for the callers that test the output (nFlag, the character to place, is not used).
void FindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float fRadius, int32_t nFlag,
                           const SNavQueryFilter* pFilter);

constexpr int32_t kFreeSpawnMaxCharacters = 200;
constexpr int32_t kFreeSpawnAttempts = 5;
constexpr float kFreeSpawnNearRange = 150.0f;      // characters farther from a candidate are not tested
constexpr float kFreeSpawnCharacterRadius = 45.0f; // the standing characters' cylinders
constexpr float kFreeSpawnCandidateRadius = 35.0f; // the candidate's cylinder
constexpr float kFreeSpawnHeight = 180.0f;         // both cylinders' height

// Test hook: what FindFreeSpawnPosition was asked last (main thread), and an answer a test installs in
// place of the search.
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
