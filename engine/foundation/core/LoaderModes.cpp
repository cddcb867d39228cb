/*
 * Holds two independent atomic flags, stored with release and loaded with acquire, so a thread
 * that sees a new value also sees what its writer stored before it; GetResourceArena goes by the
 * flag's value at each call.
 */
#include "engine/foundation/core/LoaderModes.h"

#include "engine/foundation/memory/MixedAllocator.h"

#include <atomic>

namespace
{
std::atomic<bool> s_bLevelResourceMode{true};
std::atomic<bool> s_bThreadedLoading{false};
} // namespace

bool IsLevelResourceMode()
{
    return s_bLevelResourceMode.load(std::memory_order_acquire);
}

bool IsThreadedLoading()
{
    return s_bThreadedLoading.load(std::memory_order_acquire);
}

void SetLevelResourceFlag(bool bOn)
{
    s_bLevelResourceMode.store(bOn, std::memory_order_release);
}

void SetThreadedLoadingFlag(bool bOn)
{
    s_bThreadedLoading.store(bOn, std::memory_order_release);
}

MorvaEngine::CMixedAllocator* MorvaEngine::GetResourceArena()
{
    return IsLevelResourceMode() ? GetLevelArena() : GetMainArena();
}
