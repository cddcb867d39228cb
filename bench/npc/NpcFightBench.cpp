// The frame of a fight: 25, 100 or 200 described fighting NPCs (life, simple mesh, cone perception, two
// melee attacks and their random choice, the stopping-power reaction) among four players, each NPC hit by
// one of the players every frame, all simulated here and each building and queueing its state packet.
// The reference does the same hits, then calls the same components' halves and copies the same blocks in a
// plain loop (the same work without the entity manager). Both grow linearly with the count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/entities/EntityFrameReference.h"
#include "bench/npc/NpcBenchLevel.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"

namespace
{
using namespace benchsupport;

constexpr int32_t kMaxFighters = 200;
constexpr int32_t kPlayers = 4;
constexpr int32_t kFirstPlayerId = 5000;
constexpr float kStartLife = 1000000.0f;

SNpcDescriptionData FighterDescription()
{
    SNpcDescriptionData fighter("fighter", kMaxFighters);
    fighter.components = {NpcElement("Component_Life", {{"startLife", "1000000"}})};
    for (SNpcComponentData& attack : NpcMeleePair())
        fighter.components.push_back(std::move(attack));
    fighter.components.push_back(NpcElement("Mesh_Simple", {{"rayCollide", "40"}, {"heightCollide", "170"}}));
    fighter.components.push_back(NpcElement("Aggro_Cone", {{"angle", "60"}, {"radius", "800"}, {"radius360", "200"},
                                                           {"activateTime", "0.5"}, {"forgetTime", "8"}}));
    fighter.components.push_back(NpcElement("Behavior_HitStoppingPower", {{"minPenetrationPower", "1"},
                                                                          {"penetrationPower", "2"},
                                                                          {"stoppingPower", "3"},
                                                                          {"upperBodyBoneName", "spine"}}));
    return fighter;
}

// A level whose description builds kMaxFighters fighters into the pool; nNpcs of them are active around four
// players standing among them, every one owned and simulated here, in a session with no other peer.
struct SFightLevel : CNpcBenchLevel
{
    explicit SFightLevel(int32_t nNpcs) : CNpcBenchLevel("npcfightbench", FighterDescription())
    {
        for (int32_t p = 0; p < kPlayers; ++p)
        {
            players.push_back(std::make_unique<CGameEntity_Character>());
            players.back()->SetEntityType(0);
            players.back()->SetTeam(0);
            pool.AddEntity(players.back().get());
            dispatcher.RegisterOwner(GetLocalPeerId(), kFirstPlayerId + p, 0);
            if (CGameEntity* pPlayer = pool.GetOrCreateForNetworkId(0, kFirstPlayerId + p))
            {
                const float aAt[3] = {float(p) * 700.0f + 300.0f, 0.0f, 600.0f};
                static_cast<CGameEntity_Character*>(pPlayer)->SetPosition(aAt, true);
            }
        }
        ActivateNpcs(nNpcs);
        // The hit each NPC takes every frame, from one of the players.
        for (int32_t i = 0; i < int32_t(npcs.size()); ++i)
        {
            HitInfo hit;
            hit.m_nAttackerId = kFirstPlayerId + i % kPlayers;
            hit.m_fDamage = 1.0f;
            hit.m_nHitKind = e_HitKind_Melee;
            hit.m_nHitId = i;
            hits.emplace_back(kHitInfoPayloadBytes);
            hit.Pack(hits.back().data(), kHitInfoPayloadBytes);
        }
    }
    void Hits()
    {
        for (size_t i = 0; i < npcs.size(); ++i)
            npcs[i]->ProcessNetworkEvent(kNetEventHit, hits[i].data(), int32_t(kHitInfoPayloadBytes));
    }
    void Frame()
    {
        Hits();
        UpdateFrame();
    }
    std::vector<std::unique_ptr<CGameEntity_Character>> players;
    std::vector<std::vector<uint8_t>> hits;
};

void BM_NpcFightFrame(benchmark::State& state)
{
    SFightLevel level(int32_t(state.range(0)));
    if (int64_t(level.npcs.size()) != state.range(0))
    {
        state.SkipWithError("the pool did not give every NPC");
        return;
    }
    for (auto _ : state)
        level.Frame();
    // The life the first NPC lost shows that the hits landed (one point a frame).
    float aLife[2] = {0.0f, 0.0f};
    level.npcs[0]->SendGameplayMessage(e_MsgLifeGet, aLife, 8);
    state.counters["life_lost"] = double(kStartLife - aLife[0]);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NpcFightFrame)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// Reference: the same hits, then the same components' halves and blocks in a plain loop.
void BM_NpcFightPlainLoopReference(benchmark::State& state)
{
    SFightLevel level(int32_t(state.range(0)));
    benchsupport::RunPlainEntityFrameLoop(state, level.npcs, [&level] { level.Hits(); });
}
BENCHMARK(BM_NpcFightPlainLoopReference)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
} // namespace
