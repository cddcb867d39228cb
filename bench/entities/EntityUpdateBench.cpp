// The per-frame entity step: UpdateAll over 300 to 3,000 active entities of 8 trivial components each,
// every entity building and queueing its state packet, against a plain loop that calls the same virtual
// halves and copies the same blocks into one buffer. Both grow linearly with the entity count.
#include "engine/foundation/core/PerfTime.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "net/object/NetworkLayer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kComponents = 8;
constexpr int kBlock = 8; // bytes of each half's network block

template <class Base> class CTrivialHalf : public Base
{
public:
    CTrivialHalf() { this->SetNetworkData(m_aBlock, kBlock); }
    void Update() override { ++m_aBlock[0]; }
    void HandleMessage(int32_t nId, void*, int32_t, bool*) override { m_aBlock[1] = uint8_t(nId); }
    uint8_t m_aBlock[kBlock] = {};
};

class CBenchEntity : public CGameEntity
{
public:
    CBenchEntity()
    {
        SetEntityType(2001);
        for (int i = 0; i < kComponents; ++i)
            AddComponent(new CGameComponent(21, new CTrivialHalf<CGC_GameplayInterface>, new CTrivialHalf<CGC_DrawInterface>));
    }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{}; }
    bool IsNetworkSynchronised() override { return true; }
};

// A level with the entities active and owned here, in a session with no other peer: every frame each
// entity builds its packet, which loops back locally.
struct SLevel
{
    explicit SLevel(int nEntities)
    {
        SetGameFrameTime(0.2f); // every frame exceeds the periodic send time
        Network::CNetworkSessions::Get().SetLocalSessionNumber(1);
        pool.SetLoadTimeIds(0);
        for (int i = 0; i < nEntities; ++i)
        {
            entities.push_back(std::make_unique<CBenchEntity>());
            pool.AddEntity(entities.back().get());
            dispatcher.RegisterOwner(GetLocalPeerId(), i, 2001);
            pool.GetOrCreateForNetworkId(2001, i);
        }
        for (int i = 0; i < 10; ++i) // past the activation events
            manager.UpdateAll();
    }
    CEntityPool pool;
    CGameEntityManager manager;
    CGameEntity_Dispatcher dispatcher;
    CGameEntity_Owner owner;
    std::vector<std::unique_ptr<CBenchEntity>> entities;
};

void BM_UpdateAllWithPackets(benchmark::State& state)
{
    const int nEntities = int(state.range(0));
    SLevel level(nEntities);
    for (auto _ : state)
    {
        level.manager.UpdateAll();
        CEntityLoopback::Get().Clear();
        CEntity_NetworkUnreliable::Get().ClearQueue();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nEntities);
    state.SetComplexityN(nEntities);
}
BENCHMARK(BM_UpdateAllWithPackets)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

void BM_PlainLoopReference(benchmark::State& state)
{
    const int nEntities = int(state.range(0));
    SLevel level(nEntities);
    std::vector<uint8_t> buffer(size_t(nEntities) * kComponents * kBlock);
    for (auto _ : state)
    {
        uint8_t* pOut = buffer.data();
        for (const auto& pEntity : level.entities)
        {
            bool bContinue = true;
            for (int i = 1; i <= kComponents; ++i)
                pEntity->GetComponent(i)->GetGameplay()->Update();
            for (int i = 1; i <= kComponents; ++i)
                pEntity->GetComponent(i)->GetGameplay()->HandleMessage(139, nullptr, 0, &bContinue);
            for (int i = 1; i <= kComponents; ++i)
                pEntity->GetComponent(i)->GetDraw()->Update();
            for (int i = 1; i <= kComponents; ++i)
                pEntity->GetComponent(i)->GetDraw()->HandleMessage(140, nullptr, 0, &bContinue);
            for (int i = 1; i <= kComponents; ++i)
            {
                std::memcpy(pOut, pEntity->GetComponent(i)->GetGameplay()->GetNetworkData(), kBlock);
                pOut += kBlock;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nEntities);
    state.SetComplexityN(nEntities);
}
BENCHMARK(BM_PlainLoopReference)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
} // namespace
