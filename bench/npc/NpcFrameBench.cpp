// The NPCs' share of a frame as the NPC count grows (25 to 200): UpdateAll over described NPC characters
// (life, simple mesh, cone perception, two melee attacks and their random choice), active and simulated
// here, each building and queueing its state packet, against a plain loop calling the same components'
// halves and copying the same blocks into one buffer (the reference doing the same work without the entity
// manager). Both grow linearly with the count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "bench/entities/EntityFrameReference.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "net/NetworkLayer.h"

namespace
{
constexpr int32_t kMaxNpcs = 200;

SNpcComponentData Element(const char* pName, std::vector<std::pair<std::string, std::string>> attributes = {},
                          std::vector<SNpcComponentData> children = {})
{
    SNpcComponentData element;
    element.sElement = pName;
    element.attributes = std::move(attributes);
    element.children = std::move(children);
    return element;
}

// A level whose NPC description builds kMaxNpcs walkers into the pool; nNpcs of them are active, owned and
// simulated here, in a session with no other peer.
struct SNpcLevel
{
    explicit SNpcLevel(int32_t nNpcs)
    {
        SetGameFrameTime(0.2f); // every frame exceeds the periodic send time
        SetMessageBoxesEnabled(false);
        Network::CNetworkSessions::Get().SetLocalSessionNumber(1);
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        folder = std::filesystem::temp_directory_path() / ("npcbench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string sPath = (folder / CNpcDescriptionTable::kFileName).string();
        SNpcDescriptionData walker("walker", kMaxNpcs);
        const SNpcComponentData melee = Element("Behavior_Attack_Melee", {{"distAttack", "90"}, {"anim", "3"}, {"animMover", "4"}});
        const SNpcComponentData choice = Element("Behavior_Attack_Melee", {{"weight", "1"}});
        walker.components = {Element("Component_Life", {{"startLife", "150"}}),
                             Element("Attack_Choice_Random", {}, {choice, choice}),
                             melee,
                             melee,
                             Element("Mesh_Simple", {{"rayCollide", "40"}, {"heightCollide", "170"}}),
                             Element("Aggro_Cone", {{"angle", "60"}, {"radius", "800"}, {"radius360", "200"},
                                                    {"activateTime", "0.5"}, {"forgetTime", "8"}})};
        WriteNpcDescriptions(sPath.c_str(), {walker}, {}, {});
        pTable = std::make_unique<CNpcDescriptionTable>(sPath.c_str());
        pool.SetLoadTimeIds(0);
        for (int32_t i = 0; i < nNpcs; ++i)
        {
            dispatcher.RegisterOwner(GetLocalPeerId(), i, kNpcEntityTypeBase);
            if (CGameEntity* pNpc = pool.GetOrCreateForNetworkId(kNpcEntityTypeBase, i))
            {
                const float aAt[3] = {float(i % 20) * 150.0f, 0.0f, float(i / 20) * 150.0f};
                static_cast<CGameEntity_Character*>(pNpc)->SetPosition(aAt, true);
                npcs.push_back(pNpc);
            }
        }
        for (int i = 0; i < 10; ++i) // past the activation events
            Frame();
    }
    ~SNpcLevel()
    {
        pTable.reset();
        CCharacterMessage::ResetCharacterLists();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void Frame()
    {
        CCharacterMessage::SwapFrameLists();
        manager.UpdateAll();
        CEntityLoopback::Get().Clear();
        CEntity_NetworkUnreliable::Get().ClearQueue();
    }
    std::filesystem::path folder;
    CEntityPool pool;
    CGameEntityManager manager;
    CGameEntity_Dispatcher dispatcher;
    CGameEntity_Owner owner;
    std::unique_ptr<CNpcDescriptionTable> pTable;
    std::vector<CGameEntity*> npcs;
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
