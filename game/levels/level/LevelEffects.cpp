/*
 * Holds the current effects answers behind one pointer and keeps the points of heat-haze trails.
 * The pointer starts on a do-nothing object and falls back to it on null, so a caller can use the
 * reference unchecked. Adding a point changes just the trail it is given; drawing goes through
 * whatever answers are current.
 */
#include "game/levels/level/LevelEffects.h"

#include "engine/foundation/core/PerfTime.h"

#include <cmath>

namespace
{
CNoLevelEffects s_NoEffects;
ILevelEffects* s_pEffects = &s_NoEffects; // main thread
} // namespace

void SetLevelEffects(ILevelEffects* pEffects)
{
    s_pEffects = pEffects ? pEffects : &s_NoEffects;
}

ILevelEffects& GetLevelEffects()
{
    return *s_pEffects;
}

void ResetHeatHazeTrail(SFxHeatHazeTrail& trail)
{
    trail.nCount = 0;
    trail.nHead = -1;
    trail.fStamp = -1.0f;
}

void AddHeatHazeTrailPoint(SFxHeatHazeTrail& trail, const float* P)
{
    const float T = GetEngineClockTime();
    if (trail.fStamp > T)
    {
        ResetHeatHazeTrail(trail); // the clock ran back
        return;
    }
    // An empty trail's stamp of -1 makes this difference at least 1 s, so its first point is taken
    // at once.
    if (T - trail.fStamp < SFxHeatHazeTrail::kInterval)
        return;
    trail.fStamp = T;
    int32_t nSlot = 0;
    if (trail.nCount < SFxHeatHazeTrail::kPoints)
        nSlot = trail.nCount++;
    else
        for (int32_t i = 1; i < SFxHeatHazeTrail::kPoints; ++i)
            if (trail.aPoints[i].time < trail.aPoints[nSlot].time)
                nSlot = i;
    SFxHeatHazeTrail::SPoint& p = trail.aPoints[nSlot];
    float u = SFxHeatHazeTrail::kFirstU;
    if (trail.nHead >= 0)
    {
        const SFxHeatHazeTrail::SPoint& h = trail.aPoints[trail.nHead];
        const float dx = P[0] - h.x, dy = P[1] - h.y, dz = P[2] - h.z;
        // A head at u -4 and a move of 100 units give -4 + 100 / 200 = -3.5.
        u = h.u + std::sqrt(dx * dx + dy * dy + dz * dz) / SFxHeatHazeTrail::kUnitsPerU;
    }
    p.x = P[0], p.y = P[1], p.z = P[2];
    p.time = T;
    p.u = u;
    trail.nHead = nSlot;
}

void InitBoneSparkSlots(SFxBoneSparkSlots& slots)
{
    slots = SFxBoneSparkSlots();
}

void DrawHeatHazeTrail(SFxHeatHazeTrail& trail)
{
    GetLevelEffects().DrawHeatHazeTrail(trail);
}
