// The players' share of a frame as the player count grows (1 to 4): UpdateAll over player characters
// active and owned here, each building and queueing its state packet, against a plain loop calling the same
// components' halves and copying the same blocks into one buffer (the reference doing the same work without
// the entity manager). Both grow linearly with the count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/entities/EntityFrameReference.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkLayer.h"

namespace
{
// nPlayers players active under network ids 0.., owned and simulated here, in a session with no other peer.
struct SPlayerLevel
{
    explicit SPlayerLevel(int32_t nPlayers)
    {
        SetGameFrameTime(0.2f); // every frame exceeds the periodic send time
        Network::CNetworkSessions::Get().SetLocalSessionNumber(1);
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        pool.SetLoadTimeIds(0);
        for (int32_t i = 0; i < nPlayers; ++i)
        {
            owned.push_back(std::make_unique<CPersonnage>());
            pool.AddEntity(owned.back().get());
            dispatcher.RegisterOwner(GetLocalPeerId(), i, kEntityTypePlayer);
            if (CGameEntity* pPlayer = pool.GetOrCreateForNetworkId(kEntityTypePlayer, i))
            {
                static_cast<CPersonnage*>(pPlayer)->SetOwner(GetLocalPeerId());
                const float aAt[3] = {float(i) * 200.0f, 0.0f, 0.0f};
                static_cast<CPersonnage*>(pPlayer)->SetPosition(aAt, true);
                players.push_back(pPlayer);
            }
        }
        for (int i = 0; i < 10; ++i) // past the activation events
            Frame();
    }
    ~SPlayerLevel() { CCharacterMessage::ResetCharacterLists(); }
    void Frame()
    {
        CCharacterMessage::SwapFrameLists();
        manager.UpdateAll();
        CEntityLoopback::Get().Clear();
        CEntity_NetworkUnreliable::Get().ClearQueue();
    }
    CEntityPool pool;
    CGameEntityManager manager;
    CGameEntity_Dispatcher dispatcher;
    CGameEntity_Owner owner;
    std::vector<std::unique_ptr<CPersonnage>> owned;
    std::vector<CGameEntity*> players;
};

void BM_PlayerFrame(benchmark::State& state)
{
    SPlayerLevel level(int32_t(state.range(0)));
    if (int64_t(level.players.size()) != state.range(0))
    {
        state.SkipWithError("the pool did not give every player");
        return;
    }
    for (auto _ : state)
        level.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlayerFrame)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// Reference: the same components' halves and blocks in a plain loop.
void BM_PlayerPlainLoopReference(benchmark::State& state)
{
    SPlayerLevel level(int32_t(state.range(0)));
    benchsupport::RunPlainEntityFrameLoop(state, level.players);
}
BENCHMARK(BM_PlayerPlainLoopReference)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
} // namespace
