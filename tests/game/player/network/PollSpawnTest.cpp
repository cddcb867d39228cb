// A chat poll's spawn that names no NPC kind takes its NPCs from the kinds the NPC descriptions mark for
// random spawns ("RandomSpawn"), and spawns nothing when no description carries the mark.
#include "game/data/DataTestSupport.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "game/player/network/PollEffects.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kInstances = 4;

// The entities of each description still in the pool (taken out to count them).
std::vector<int32_t> LeftInPool(CEntityPool& pool, int32_t nKinds)
{
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < nKinds; ++i)
    {
        int32_t n = 0;
        while (n <= kInstances && pool.TakeEntity(kEntityTypeNpcFirst + i))
            ++n;
        counts.push_back(n);
    }
    return counts;
}
} // namespace

TEST(PollSpawn, WithoutKindsItTakesTheKindsMarkedForRandomSpawns)
{
    const struct
    {
        std::vector<bool> marks;
        int32_t nCount;
        std::vector<int32_t> minLeft, maxLeft; // per kind, after the spawn
    } cases[] = {
        {{false, true, false}, 3, {4, 1, 4}, {4, 1, 4}},
        {{true, false, true}, 4, {0, 4, 0}, {4, 4, 4}}, // four out of the first and third kinds
        {{false, false}, 2, {4, 4}, {4, 4}},            // no kind marked: nothing spawns
        {{true, true}, 0, {4, 4}, {4, 4}},              // count 0: nothing spawns
        {{true, true}, -1, {4, 4}, {4, 4}},             // no "count": nothing spawns
    };
    datatest::CTempFolder folder("poll_spawn");
    for (const auto& c : cases)
    {
        std::vector<SNpcDescriptionData> npcs;
        for (size_t i = 0; i < c.marks.size(); ++i)
        {
            npcs.emplace_back("kind" + std::to_string(i), kInstances);
            npcs.back().bRandomSpawn = c.marks[i];
        }
        const std::string path = folder.File(CNpcDescriptionTable::kFileName);
        ASSERT_TRUE(WriteNpcDescriptions(path.c_str(), npcs, {}, {}));
        {
            CEntityPool pool;
            pool.SetLoadTimeIds(1); // taken entities wait for their ids: no dispatcher needed
            const CNpcDescriptionTable table(path.c_str());
            ASSERT_EQ(table.GetDescriptionCount(), int32_t(c.marks.size()));
            EXPECT_EQ(table.GetDescription(1)->bRandomSpawn, c.marks[1] ? 1 : 0);
            tinyxml2::XMLDocument doc;
            const std::string count = c.nCount >= 0 ? " count=\"" + std::to_string(c.nCount) + "\"" : "";
            ASSERT_EQ(doc.Parse(("<Spawn" + count + " distance=\"0\"/>").c_str()), tinyxml2::XML_SUCCESS);
            CSpawnEffect spawn(*doc.RootElement());
            spawn.Apply(nullptr, 0);
            const int32_t nAwaiting = pool.GetAwaitingCount();
            const std::vector<int32_t> left = LeftInPool(pool, int32_t(c.marks.size()));
            int32_t nTaken = 0;
            for (size_t i = 0; i < left.size(); ++i)
            {
                EXPECT_GE(left[i], c.minLeft[i]) << "kind " << i;
                EXPECT_LE(left[i], c.maxLeft[i]) << "kind " << i;
                nTaken += kInstances - left[i];
            }
            const bool bAnyMarked = c.marks[0] || c.marks[1] || (c.marks.size() > 2 && c.marks[2]);
            EXPECT_EQ(nTaken, bAnyMarked ? std::max(c.nCount, 0) : 0);
            EXPECT_EQ(nAwaiting, nTaken);
        }
    }
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity::GetRegistered(i))
            return;
    CGameEntity::DestroyRegistry();
}
