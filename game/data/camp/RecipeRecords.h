#pragma once
// Recipes: what a workshop makes, from what, in how long, from which workshop level, with which skills and
// under which conditions. One SRecipeRecord per "Recipe" element; the world description adds each recipe
// to the recipe list of every workshop it names.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/quests/Conditions.h"
#include "game/data/items/Filters.h"
#include "game/data/items/ItemRecords.h"

namespace tinyxml2
{
class XMLElement;
}

struct SRecipeResult
{
    int32_t nObjectIndex = -1;
    int32_t nSpriteId = 0x10000;
    int32_t nTextId = -1;
    int32_t nCount = 0;
    uint32_t nObjectId = 0;
    std::string sObjectName;
};

struct SRecipeIngredient
{
    int32_t nObjectIndex = -1;
    int32_t nSpriteId = 0x10000;
    int32_t nTextId = -1;
    int32_t nCount = 0;
    bool bConsumed = false;
    uint32_t nObjectId = 0;
    std::string sObjectName;
};

struct SRecipeWorkshop
{
    int32_t nBuildingIndex = -1;
    uint32_t nBuildingId = 0;
};

struct SRecipeRecord
{
    static constexpr int kMaxConditions = 3;

    std::vector<SRecipeResult> results;
    std::vector<SRecipeWorkshop> workshops;
    int32_t nIcon = -1;
    int32_t nTextId = -1;
    std::vector<SRecipeIngredient> ingredients;
    int32_t nWorkshopLevelNeeded = 0;
    std::vector<SSkillRequirement> requiredSkills;
    float fTimeToBuild = 0.0f;
    int32_t nIndex = -1;
    std::string sId;
    uint32_t nId = 0;
    SItemFilterList filters;
    CCondition aConditions[kMaxConditions];
    uint16_t nConditionCount = 0;

    bool AllConditionsHold() const { return ::AllConditionsHold(aConditions, nConditionCount); }
};

// Fills a default record from one "Recipe" element; false (with a message) when a required value is
// missing or unreadable, which ends the world description.
bool ReadRecipeRecord(SRecipeRecord& record, const tinyxml2::XMLElement* pElement);
// True when recipe a needs a lower workshop level than recipe b (indices into the database's recipes).
bool CompareRecipesByWorkshopLevel(int32_t nRecipeA, int32_t nRecipeB);
// The sprite and text of an object as entries show it: 65536 and -1 for an unknown object or one without
// icon or text.
void GetObjectSpriteAndText(int32_t nObjectIndex, int32_t& nSpriteId, int32_t& nTextId);
