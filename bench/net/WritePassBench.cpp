// The object table's write pass over a full table of registered, exchanged objects (every slot below the
// fixed slots of the process-wide objects: 8,180) of which none has anything to send, against a plain loop
// over as many slot states doing the same test per slot (state, owner, the object's wish to write, its
// session). The write pass should reach at least 20% of the plain loop's rate.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"

namespace
{
// The slots a registered object can take: those below the fixed slots.
constexpr int32_t kFreeSlots = Network::e_FirstFixedSlot;

// An object that never has anything to send.
class CQuietObject : public Network::NetworkObject
{
public:
    CQuietObject() : Network::NetworkObject(1, Network::kPeerNone) {}
    bool WantsWrite() const override { return m_bWants; }
    const char* GetName() const override { return "CQuietObject"; }
    bool m_bWants = false;
};

void WritePassNothingToSend(benchmark::State& state)
{
    ResetNetworkObjectTable();
    std::vector<std::unique_ptr<CQuietObject>> objects;
    objects.reserve(kFreeSlots);
    for (int32_t i = 0; i < kFreeSlots; ++i)
        objects.push_back(std::make_unique<CQuietObject>());
    if (objects.back()->GetSlot() < 0)
    {
        state.SkipWithError("the table did not take an object in each of its free slots");
        return;
    }
    ResetReplication(); // every slot exchanged, so the pass looks at each object
    SetDeltaBetweenUpdates(0.0f);
    SetMaxBytesPerSecond(0);
    for (auto _ : state)
    {
        WriteAllObjects(1.0f / 60.0f);
        benchmark::DoNotOptimize(GetWriteCursor());
    }
    state.SetItemsProcessed(state.iterations() * kFreeSlots);
    objects.clear();
    ResetNetworkObjectTable();
}
BENCHMARK(WritePassNothingToSend);

// Reference: the slot states in a plain array, the same test per slot.
struct SPlainSlot
{
    uint32_t nState = Network::e_SlotExchanged;
    uint8_t nOwner = Network::kPeerNone;
    Network::NetworkObject* pObject = nullptr;
};

void PlainSlotLoop(benchmark::State& state)
{
    ResetNetworkObjectTable();
    std::vector<std::unique_ptr<CQuietObject>> objects;
    static std::array<SPlainSlot, kFreeSlots> s_aSlots;
    for (SPlainSlot& slot : s_aSlots)
    {
        objects.push_back(std::make_unique<CQuietObject>());
        slot.pObject = objects.back().get();
    }
    const uint8_t nLocal = GetLocalPeerId();
    for (auto _ : state)
    {
        int32_t nWritable = 0;
        for (const SPlainSlot& slot : s_aSlots)
            nWritable += slot.nState == Network::e_SlotExchanged &&
                         (slot.nOwner == Network::kPeerNone || slot.nOwner == nLocal) && slot.pObject->WantsWrite() &&
                         slot.pObject->GetSessionNumber() != 0;
        benchmark::DoNotOptimize(nWritable);
    }
    state.SetItemsProcessed(state.iterations() * kFreeSlots);
    objects.clear();
    ResetNetworkObjectTable();
}
BENCHMARK(PlainSlotLoop);
} // namespace
