/*
 * Holds the waiting puddles packed at the front of a fixed array. SpawnDelayedPuddle appends one,
 * and UpdateDelayedPuddles counts them all down, closes the gaps and passes the due ones to the
 * installed spawner. Closing the gaps keeps the scheduling order.
 */
#include "game/fx/FxDelayedPuddles.h"

#include <cmath>

#include "engine/foundation/debug/Log.h"

namespace
{
struct SDelayedPuddle
{
    float afPosition[3];
    int32_t nItemIndex;
    float fDelay; // seconds left
};
SDelayedPuddle s_aPuddles[kMaxDelayedPuddles]; // main thread
int32_t s_nPuddles = 0;
FDelayedPuddleSpawner s_pfnSpawner = nullptr;
} // namespace

void SetDelayedPuddleSpawner(FDelayedPuddleSpawner pfnSpawner)
{
    s_pfnSpawner = pfnSpawner;
}

bool SpawnDelayedPuddle(const float* p, int32_t nItemIndex, float fDelay)
{
    // Checked here because a delay that is NaN would never compare as due and would hold its place
    // until the list is cleared.
    if (!p || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !std::isfinite(fDelay))
    {
        LogPrintf("Delayed puddle: a value that is not a number, the puddle is dropped\n");
        return false;
    }
    if (s_nPuddles >= kMaxDelayedPuddles)
    {
        LogPrintf("Delayed puddle: the list of %d is full, the puddle is dropped\n", kMaxDelayedPuddles);
        return false;
    }
    s_aPuddles[s_nPuddles++] = SDelayedPuddle{{p[0], p[1], p[2]}, nItemIndex, fDelay};
    return true;
}

void UpdateDelayedPuddles(float fSeconds)
{
    int32_t nKept = 0;
    // Due puddles are taken out first: the spawner may schedule again.
    SDelayedPuddle aDue[kMaxDelayedPuddles];
    int32_t nDue = 0;
    for (int32_t i = 0; i < s_nPuddles; ++i)
    {
        SDelayedPuddle& puddle = s_aPuddles[i];
        puddle.fDelay -= fSeconds;
        // A delay of 0 is accepted too and falls due at the next update. nKept never passes i, so
        // packing in place overwrites no entry still to be read.
        if (puddle.fDelay <= 0.0f)
            aDue[nDue++] = puddle;
        else
            s_aPuddles[nKept++] = puddle;
    }
    // The new count must stand before the spawner runs, so that a puddle it schedules lands after
    // the kept ones and first counts down next update.
    s_nPuddles = nKept;
    for (int32_t i = 0; i < nDue; ++i)
        if (s_pfnSpawner)
            s_pfnSpawner(aDue[i].afPosition, aDue[i].nItemIndex);
}

int32_t GetDelayedPuddleCount()
{
    return s_nPuddles;
}

float GetDelayedPuddleDelay(int32_t n)
{
    return n >= 0 && n < s_nPuddles ? s_aPuddles[n].fDelay : -1.0f;
}

void ClearDelayedPuddles()
{
    s_nPuddles = 0;
}
