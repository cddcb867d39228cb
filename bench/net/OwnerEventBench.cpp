// An owner event handed to 256 listeners (the event's own fan-out, without a session: the send tells this
// peer's listeners) against a plain loop of 256 virtual calls with the same arguments. Goal: the event at
// least half the plain loop's rate.
#include "net/object/NetworkOwnerEvent.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
using Network::CNetworkOwnerEvent;

// Its body is not inlined into the reference loop: both sides make real calls.
class CCountingListener : public CNetworkOwnerEvent::IListener
{
public:
    [[gnu::noinline]] void OnOwnerEvent(int32_t nEventId, const void* pData, int32_t nLength) override
    {
        m_nSum += nEventId + nLength + (pData ? 1 : 0);
    }
    int64_t m_nSum = 0;
};

void BM_OwnerEventFanOut256(benchmark::State& state)
{
    CNetworkOwnerEvent& event = CNetworkOwnerEvent::Get();
    std::array<CNetworkOwnerEvent::IListener*, CNetworkOwnerEvent::kMaxListeners> apSaved{};
    event.SaveListeners(apSaved.data());
    event.RestoreListeners(std::array<CNetworkOwnerEvent::IListener*, CNetworkOwnerEvent::kMaxListeners>{}.data());
    std::vector<CCountingListener> listeners(CNetworkOwnerEvent::kMaxListeners);
    for (CCountingListener& listener : listeners)
        event.AddListener(&listener);
    const uint8_t aPayload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state)
        benchmark::DoNotOptimize(event.Send(342, aPayload, 8));
    benchmark::DoNotOptimize(listeners[0].m_nSum);
    event.RestoreListeners(apSaved.data());
    state.SetItemsProcessed(state.iterations() * CNetworkOwnerEvent::kMaxListeners);
}
BENCHMARK(BM_OwnerEventFanOut256);

// The reference: the same 256 listeners called in a plain loop with the same arguments.
void BM_PlainVirtualCalls256(benchmark::State& state)
{
    std::vector<CCountingListener> listeners(CNetworkOwnerEvent::kMaxListeners);
    std::vector<CNetworkOwnerEvent::IListener*> apListeners;
    for (CCountingListener& listener : listeners)
        apListeners.push_back(&listener);
    const uint8_t aPayload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state)
    {
        for (CNetworkOwnerEvent::IListener* pListener : apListeners)
            pListener->OnOwnerEvent(342, aPayload, 8);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(listeners[0].m_nSum);
    state.SetItemsProcessed(state.iterations() * CNetworkOwnerEvent::kMaxListeners);
}
BENCHMARK(BM_PlainVirtualCalls256);
} // namespace
