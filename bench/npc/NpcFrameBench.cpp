// The NPCs' share of a frame as the NPC count grows (25 to 200): UpdateAll over described NPC characters
// (life, simple mesh, cone perception, two melee attacks and their random choice), active and simulated
// here, each building and queueing its state packet, against a plain loop calling the same components'
// halves and copying the same blocks into one buffer (the reference doing the same work without the entity
// manager). Both grow linearly with the count.
#include <benchmark/benchmark.h>

#include "bench/entities/EntityFrameReference.h"
#include "bench/npc/NpcBenchLevel.h"

namespace
{
using namespace benchsupport;

constexpr int32_t kMaxNpcs = 200;

SNpcDescriptionData WalkerDescription()
{
    SNpcDescriptionData walker("walker", kMaxNpcs);
    walker.components = {NpcElement("Component_Life", {{"startLife", "150"}})};
    for (SNpcComponentData& attack : NpcMeleePair())
        walker.components.push_back(std::move(attack));
    walker.components.push_back(NpcElement("Mesh_Simple", {{"rayCollide", "40"}, {"heightCollide", "170"}}));
    walker.components.push_back(NpcElement("Aggro_Cone", {{"angle", "60"}, {"radius", "800"}, {"radius360", "200"},
                                                          {"activateTime", "0.5"}, {"forgetTime", "8"}}));
    return walker;
}

// A level whose NPC description builds kMaxNpcs walkers into the pool; nNpcs of them are active, owned and
// simulated here, in a session with no other peer.
struct SNpcLevel : CNpcBenchLevel
{
    explicit SNpcLevel(int32_t nNpcs) : CNpcBenchLevel("npcbench", WalkerDescription()) { ActivateNpcs(nNpcs); }
    void Frame() { UpdateFrame(); }
};

void BM_NpcFrame(benchmark::State& state)
{
    SNpcLevel level(int32_t(state.range(0)));
    if (int64_t(level.npcs.size()) != state.range(0))
    {
        state.SkipWithError("the pool did not give every NPC");
        return;
    }
    for (auto _ : state)
        level.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NpcFrame)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// Reference: the same components' halves and blocks in a plain loop.
void BM_NpcPlainLoopReference(benchmark::State& state)
{
    SNpcLevel level(int32_t(state.range(0)));
    benchsupport::RunPlainEntityFrameLoop(state, level.npcs);
}
BENCHMARK(BM_NpcPlainLoopReference)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
} // namespace
