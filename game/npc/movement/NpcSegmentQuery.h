#pragma once
// The segment query of the NPC behaviours that need more than a yes or no: where along the segment the
// world was met, the surface's normal, and the entity whose instance was met (null for the level's own
// geometry). Main thread; no allocation.
#include <cstdint>

class CGameEntity;

struct SNpcSegmentHit
{
    bool bHit = false;
    bool bInstance = false;         // an instance was met (pEntity may still be null)
    float fFraction = 1.0f;         // 0 the start .. 1 the end
    float aNormal[3] = {0, 1, 0};   // the surface's normal where met
    float aPoint[3] = {0, 0, 0};    // the point met (the end when nothing was)
    CGameEntity* pEntity = nullptr;
};

// Queries the level's world from pFrom3 to pTo3; false (and an empty hit) without a world.
bool QueryNpcSegment(const float* pFrom3, const float* pTo3, SNpcSegmentHit* pOut);
// The lowest point of the level's world (the bottom of its lowest sector); false without a world.
bool GetNpcWorldBottom(float* pOutY);
