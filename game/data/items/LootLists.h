#pragma once
// Loot lists: what a dead NPC, a destructible or a container may drop, by level range. Levels run from 0
// to 100, and every level from 1 to 100 is expected in exactly one loot level of a list.
#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

struct SLootCount
{
    int32_t nObjects = 0;
    float fDropRate = 0.0f;
};

struct SLootObject
{
    std::string sName;
    int32_t nObjectIndex = -1;
    float fDropRate = 0.0f;
    int32_t nStackMin = 1;
    int32_t nStackMax = 1;
};

struct SLootLevel
{
    int32_t nMin = 0;
    int32_t nMax = 0;
    std::vector<SLootCount> counts;
    std::vector<SLootObject> objects;
};

class CLootList
{
public:
    static constexpr int32_t kMaxLevel = 100;

    std::string sName;
    uint32_t nId = 0;
    std::vector<SLootLevel> levels;

    // The first loot level whose range holds the level, -1 when none.
    int32_t FindLootLevel(int32_t nLevel) const;
    // Reports each level 0 to 100 given by more than one loot level, each level 1 to 100 given by none,
    // and each loot level reaching past 100 or below 0; false when anything was reported.
    bool CheckLevels() const;
};

// Fills the list from one "loot_list" element; false when a required value is missing, an object is
// unknown or a level's max is below its min (the world description then skips the list).
bool ReadLootList(CLootList& list, const tinyxml2::XMLElement* pElement);
