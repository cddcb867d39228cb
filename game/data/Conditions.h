#pragma once
// Game conditions written in the data ("Conditions" children of recipes, skills, quests, NPCs and level
// items): one parsed test each. The holders keep fixed arrays and count the conditions they accepted.
#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}

enum EConditionKind : int32_t
{
    e_ConditionNone = 0,
    e_ConditionQuestOngoing,
    e_ConditionQuestOver,
    e_ConditionBuildingExists,
    e_ConditionPlayerLevel,
    e_ConditionCampLevel,
    e_ConditionTimeOfDay,
    e_ConditionIsEquipped,
    e_ConditionHasObject,
    e_ConditionDate,
};

class CCondition
{
public:
    int32_t m_nKind = e_ConditionNone;
    uint32_t m_nId = 0;      // quest, building or object id
    int32_t m_nValue = 0;    // objective unique id (QuestOngoing, -1 none) or count
    uint16_t m_nMin = 0;     // level or hour bounds, 0 = none for the levels
    uint16_t m_nMax = 0;
    int64_t m_nMinTime = 0;  // Date bounds in seconds, 0 = none
    int64_t m_nMaxTime = 0;
    bool m_bReverse = false;

    // Fills the condition from one element named after its kind; false for any other element name.
    bool Parse(const tinyxml2::XMLElement* pElement);
    // Answers the condition for no particular player. The session, camp and quest state that the kinds
    // test come with the game session; until then every kind's test fails (so only reversed conditions
    // hold), and the kind none never holds.
    bool Evaluate() const;
};

// Parses the children of a "Conditions" element into the slots, in order; an element that is no condition
// takes no slot; after the last slot the rest are ignored. Returns the number of conditions kept.
uint16_t ReadConditions(CCondition* pSlots, int nSlots, const tinyxml2::XMLElement* pConditions);
// Every counted condition in order, stopping at the first that fails; true when there are none.
bool AllConditionsHold(const CCondition* pSlots, uint16_t nCount);
