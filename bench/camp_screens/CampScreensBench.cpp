// The camp screens' two costly refreshes against plain references in the same run:
// - the crafting screen's refresh of 350 known recipes (three ingredients and one product each) over 60
//   inventories of 1024 stacks, against one plain pass reading every stack count of those inventories; the
//   refresh should stay within 30 times the pass;
// - the inventory screen's rebuild of a 1024-stack list (every row named, weighed and given its tooltip),
//   against std::stable_sort of 1024 (name, index) pairs; the rebuild should stay within 10 times the sort.
#include "game/data/camp/RecipeRecords.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/items/InventoryComponent.h"
#include "ui/camp/craft/MenuCraft.h"
#include "ui/camp/items/MenuInventory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kRecipes = 350;
constexpr int32_t kInventories = 60;
constexpr int32_t kStacks = CGameComponent_Inventory::kCapacity;
constexpr int32_t kObjects = 1024;
constexpr int32_t kIngredients = 3;

// Serves only as an identity: the world finds an entity by its address, and GetPosition leaves the
// output untouched.
class CBenchEntity : public CGameEntity
{
public:
    void GetPosition(SEntityPosition* /*pOut*/) override {}
};

// 60 holders of 1024 stacks each (every object once), the first the crafting owner, and 350 recipes.
struct SCraftWorld
{
    // entities[i] and inventories[i] belong together by index, and the source callbacks rely on
    // that to go from one to the other.
    SCraftWorld()
    {
        for (int32_t i = 0; i < kInventories; ++i)
        {
            entities.push_back(std::make_unique<CBenchEntity>());
            inventories.push_back(std::make_unique<CGameComponent_Inventory>(CGameComponent_Inventory::kCapacity, false));
            SInventory& inventory = inventories.back()->GetInventory();
            inventory.Reset();
            inventory.SetSynchronised(true);
            // Counts run from 1 to 7 and shift with the inventory: stack 10 of inventory 3 holds 1
            // + 13 % 7 = 7.
            for (int32_t s = 0; s < kStacks; ++s)
                inventory.Add(MakeItemStack(s % kObjects, uint32_t(1 + (s + i) % 7)), true);
        }
        recipes.resize(kRecipes);
        for (int32_t r = 0; r < kRecipes; ++r)
        {
            // Recipe 2 needs objects 14, 145 and 276 in counts of 1, 2 and 3. The steps of 131
            // keep the three ingredients of a recipe distinct, even when the index wraps at 1024.
            for (int32_t k = 0; k < kIngredients; ++k)
            {
                SRecipeIngredient ingredient;
                ingredient.nObjectIndex = (r * 7 + k * 131) % kObjects;
                ingredient.nCount = 1 + k;
                ingredient.bConsumed = true;
                recipes[size_t(r)].ingredients.push_back(ingredient);
            }
            SRecipeResult product;
            // Recipe 200 makes object 1100 % 1024 = 76.
            product.nObjectIndex = (r * 3 + 500) % kObjects;
            product.nCount = 1;
            recipes[size_t(r)].results.push_back(product);
        }
    }
    // Compares addresses one by one and returns -1 for an entity this world does not hold; callers
    // must check for that before indexing.
    int32_t IndexOf(const CGameEntity* p) const
    {
        for (size_t i = 0; i < entities.size(); ++i)
            if (entities[i].get() == p)
                return int32_t(i);
        return -1;
    }
    std::vector<std::unique_ptr<CBenchEntity>> entities;
    std::vector<std::unique_ptr<CGameComponent_Inventory>> inventories;
    std::vector<SRecipeRecord> recipes;
};
// The callbacks below capture nothing, so they reach the world through this pointer. It must be
// set before any of them runs.
SCraftWorld* s_pWorld = nullptr; // the benchmark's thread

// Starts from the game's sources and replaces only the fields assigned here, so the remaining ones
// keep the game's behaviour.
CMenuCraft::SSources BenchSources()
{
    CMenuCraft::SSources s = CMenuCraft::GameSources(); // the game's own stock reading
    s.pfnLevel = [](CGameEntity*) { return 100; };
    // Fills in recipe numbers 0 upwards, stopping at the caller's room: with n = 200 it writes 0
    // to 199 and returns 200.
    s.pfnKnownRecipes = [](CGameEntity*, int32_t* p, int32_t n) {
        const int32_t c = std::min(n, kRecipes);
        for (int32_t i = 0; i < c; ++i)
            p[i] = i;
        return c;
    };
    s.pfnRecipe = [](int32_t n) -> const SRecipeRecord* {
        return n >= 0 && n < kRecipes ? &s_pWorld->recipes[size_t(n)] : nullptr;
    };
    // The inverse of pfnInventoryOf: the position of the inventory gives its entity, or null when
    // it is not one of this world's.
    s.pfnOwnerOf = [](const CGameComponent_Inventory* p) -> CGameEntity* {
        for (size_t i = 0; i < s_pWorld->inventories.size(); ++i)
            if (s_pWorld->inventories[i].get() == p)
                return s_pWorld->entities[i].get();
        return nullptr;
    };
    // Only the first entity, the crafting owner, gets type 0; any other pointer, even one the
    // world does not hold, gets 2010.
    s.pfnEntityType = [](const CGameEntity* p) { return s_pWorld->IndexOf(p) == 0 ? 0 : 2010; };
    s.pfnInventoryOf = [](CGameEntity* p) -> CGameComponent_Inventory* {
        const int32_t n = s_pWorld->IndexOf(p);
        return n >= 0 ? s_pWorld->inventories[size_t(n)].get() : nullptr;
    };
    s.pfnHasRight = [](int32_t) { return true; };
    s.pfnWaitingCrafts = [](CGameEntity*, int32_t*, int32_t) { return 0; };
    // A fixed clock gives every refresh the same time, so iterations do not differ through it.
    s.pfnClock = [] { return 0.0; };
    return s;
}

// The world pointer and the sources are in place before the menu is created, because the menu's
// calls can reach them; the teardown runs in the opposite order.
void BM_CraftRefresh(benchmark::State& state)
{
    SCraftWorld world;
    s_pWorld = &world;
    const CMenuCraft::SSources previous = CMenuCraft::SetSources(BenchSources());
    auto pCraft = std::make_unique<CMenuCraft>();
    std::vector<CGameEntity*> others;
    // Starts at 1 because entity 0 is passed separately as the crafting owner, which leaves 59
    // others.
    for (int32_t i = 1; i < kInventories; ++i)
        others.push_back(world.entities[size_t(i)].get());
    pCraft->SetData(world.entities[0].get(), others.data(), int32_t(others.size()), nullptr, 0);
    for (auto _ : state)
    {
        pCraft->Refresh();
        benchmark::DoNotOptimize(pCraft->GetRowCount());
    }
    // The row and inventory counts are reported beside the time so a reader can confirm the
    // refresh covered the intended load.
    state.counters["rows"] = double(pCraft->GetRowCount());
    state.counters["inventories"] = double(pCraft->GetInventoryCount());
    // The menu goes while its sources and world still exist; only then are the previous sources
    // restored and the pointer cleared.
    pCraft.reset();
    CMenuCraft::SetSources(previous);
    s_pWorld = nullptr;
}
BENCHMARK(BM_CraftRefresh)->Unit(benchmark::kMicrosecond);

// The reference: every stack count of the 60 inventories read once.
void BM_CraftReferenceCountPass(benchmark::State& state)
{
    SCraftWorld world;
    for (auto _ : state)
    {
        // The sum is handed to DoNotOptimize below; without a use, the compiler could drop the
        // reads being measured.
        uint64_t nSum = 0;
        for (const auto& pInventory : world.inventories)
        {
            const SInventory& inventory = pInventory->GetInventory();
            for (int32_t i = 0; i < inventory.GetHighWater(); ++i)
                nSum += inventory.Slot(i).GetCount();
        }
        benchmark::DoNotOptimize(nSum);
    }
}
BENCHMARK(BM_CraftReferenceCountPass)->Unit(benchmark::kMicrosecond);

// 389 is odd and so shares no factor with 1024, which makes the mapping a permutation: every n
// below 1024 gets its own name, in scrambled order (0, 389, 778, 143, ...). Four padded digits
// make text order equal number order.
std::string ObjectName(int32_t n)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "ID_BENCH_%04d", (n * 389) % kObjects);
    return sz;
}

// Writes a world description of 1024 named items, loads it back as the game data, and fills one
// bag with stacks. All of this happens before the loop, so only RefreshList and the count read are
// timed.
void BM_InventoryListRebuild(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "rookfield_bench_inventory_list";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "WDM2_Bench.xml").string();
    SWorldDescriptionData world;
    for (int32_t n = 0; n < kObjects; ++n)
        world.items.push_back(SItemData{ObjectName(n)});
    if (!WriteWorldDescription(path.c_str(), world))
    {
        state.SkipWithError("the world description could not be written");
        return;
    }
    auto pData = std::make_unique<CGameDataXML>();
    if (!pData->LoadWorldDescription(path.c_str()))
    {
        state.SkipWithError("the world description could not be read");
        return;
    }
    CGameComponent_Inventory bag(CGameComponent_Inventory::kCapacity, false);
    bag.GetInventory().Reset();
    bag.GetInventory().SetSynchronised(true);
    // Counts cycle from 1 to 9; stack 10 holds 1 + 10 % 9 = 2.
    for (int32_t s = 0; s < kStacks; ++s)
        bag.GetInventory().Add(MakeItemStack(s % kObjects, uint32_t(1 + s % 9)), true);
    auto pList = std::make_unique<CMenuInventory>(0);
    pList->SetData(-1, &bag, nullptr, nullptr, -1, 0);
    for (auto _ : state)
    {
        pList->RefreshList();
        benchmark::DoNotOptimize(pList->GetShownCount());
    }
    state.counters["rows"] = double(pList->GetShownCount());
    // The list was given the bag's address and is released first, while the bag and the game data
    // are still alive.
    pList.reset();
    pData.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_InventoryListRebuild)->Unit(benchmark::kMicrosecond);

// The reference: 1024 (name, index) pairs sorted by name (each pass sorts a fresh copy).
void BM_InventoryReferenceStableSort(benchmark::State& state)
{
    // Uses the same scrambled names as the list's items. They are unique while kStacks does not
    // exceed kObjects, so the index never decides a comparison.
    std::vector<std::pair<std::string, int32_t>> unsorted;
    for (int32_t n = 0; n < kStacks; ++n)
        unsorted.emplace_back(ObjectName(n), n);
    std::vector<std::pair<std::string, int32_t>> pairs;
    for (auto _ : state)
    {
        // The copy is part of the timed work. Without it, every pass after the first would sort
        // input already in order.
        pairs = unsorted;
        std::stable_sort(pairs.begin(), pairs.end());
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_InventoryReferenceStableSort)->Unit(benchmark::kMicrosecond);
} // namespace
