// NameToId over 10,000 registered names against std::unordered_map<std::string, int> on the same names.
// Goal: NameToId's lookup rate at least 50% of the map's.
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kNames = 10000;

const std::vector<std::string>& Names()
{
    static const std::vector<std::string> s_names = [] {
        std::vector<std::string> v;
        v.reserve(kNames);
        // 7919 and 100003 share no factor and i stays below 100003, so no two names are equal: i =
        // 1 gives 7919 and i = 13 gives 102947 - 100003 = 2944. The largest product, 79,182,081,
        // fits an int.
        for (int i = 0; i < kNames; ++i)
            v.push_back("Bip01 Node " + std::to_string(i * 7919 % 100003));
        return v;
    }();
    return s_names;
}

void BM_NameToId(benchmark::State& state)
{
    const auto& names = Names();
    MorvaEngine::CreateMainArena(16u << 20);
    InitNameDictionary(16, kNames + 16);
    for (const auto& s : names)
        RegisterName(s.c_str());
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(NameToId(names[i].c_str()));
        // Wrapping with a compare spares the timed loop a division. Names are looked up in the
        // order they were registered, so no lookup asks for an unregistered name.
        if (++i == names.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapReference(benchmark::State& state)
{
    const auto& names = Names();
    std::unordered_map<std::string, int> map;
    for (int k = 0; k < kNames; ++k)
        map.emplace(names[k], k);
    size_t i = 0;
    for (auto _ : state)
    {
        // The key is already a std::string, so the lookup builds no temporary.
        benchmark::DoNotOptimize(map.find(names[i]));
        if (++i == names.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_NameToId);
BENCHMARK(BM_UnorderedMapReference);
