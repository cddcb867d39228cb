/*
 * Keeps an atomic count of holds that a lower can never take below zero.
 */
#include "net/NetworkHold.h"

#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

#include <atomic>

namespace
{
std::atomic<int32_t> s_nHold{0}; // written by the main thread
} // namespace

void NetworkRaiseHold()
{
    TraceCall("NetworkRaiseHold");
    s_nHold.fetch_add(1);
}

void NetworkLowerHold()
{
    TraceCall("NetworkLowerHold");
    int32_t n = s_nHold.load();
    // A failed exchange reloads n, so the test against 0 always uses a fresh count. On success n
    // keeps the old value, which skips the log line.
    while (n > 0 && !s_nHold.compare_exchange_weak(n, n - 1))
    {
    }
    if (n <= 0)
        LogPrintf("Network hold lowered without a raise\n");
}

int32_t GetNetworkHoldCount()
{
    return s_nHold.load();
}
