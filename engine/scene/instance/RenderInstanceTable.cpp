/*
 * Keeps a single array of render-instance entries; reserving drops the old array before the new
 * count is checked, so a refused count leaves no table and a capacity of 0.
 */
#include "engine/scene/instance/RenderInstanceTable.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/CallTrace.h"

#include <cstddef>
#include <vector>

static_assert(sizeof(SRenderInstanceEntry) == 16, "render-instance entries are 16 bytes");

namespace
{
std::vector<SRenderInstanceEntry> s_aEntries; // main thread
} // namespace

bool ReserveRenderInstances(int32_t nCount)
{
    TraceCall("ReserveRenderInstances");
    ReleaseRenderInstances();
    if (nCount < 1)
    {
        LogPrintf("ReserveRenderInstances: %d entries refused\n", nCount);
        return false;
    }
    s_aEntries.assign(static_cast<std::size_t>(nCount), SRenderInstanceEntry{});
    return true;
}

void ReleaseRenderInstances()
{
    TraceCall("ReleaseRenderInstances");
    // Swapping with an empty vector gives the memory back, where clear() would keep it.
    std::vector<SRenderInstanceEntry>().swap(s_aEntries);
}

int32_t GetRenderInstanceCapacity()
{
    return static_cast<int32_t>(s_aEntries.size());
}
