/*
 * Records the composer count and byte size last accepted at initialisation and returns them on
 * request; it allocates nothing.
 */
#include "engine/scene/AnimationComposerPools.h"

#include "engine/foundation/Log.h"

namespace
{
// Main thread, during engine-module initialisation.
int s_nInitCount = 0;
int s_nComposers = 0;
int s_nPoolBytes = 0;
} // namespace

bool InitAnimationComposerPools(int nComposers, int nPoolBytes)
{
    // Counted before the check, so refused calls are included.
    ++s_nInitCount;
    // Zero is accepted; a refusal leaves the earlier sizes in place.
    if (nComposers < 0 || nPoolBytes < 0)
    {
        LogPrintf("InitAnimationComposerPools: %d composers, %d bytes refused\n", nComposers, nPoolBytes);
        return false;
    }
    s_nComposers = nComposers;
    s_nPoolBytes = nPoolBytes;
    return true;
}

int GetAnimationComposerPoolInitCount()
{
    return s_nInitCount;
}

int GetAnimationComposerCapacity()
{
    return s_nComposers;
}

int GetAnimationComposerPoolBytes()
{
    return s_nPoolBytes;
}
