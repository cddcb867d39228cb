#pragma once
// Game conditions written in the data ("Conditions" children of recipes, skills, quests, NPCs and level
// items): one parsed test each. The holders keep fixed arrays and count the conditions they accepted.
#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}
class CPersonnage;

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
    // Answers the condition for that player, or without one for any active player of the session (the
    // player kinds then fail when there is none). The test reads the live game through the installed
    // world; without one every test fails. "reverse" negates it; the kind none never holds.
    bool Evaluate(const CPersonnage* pPlayer = nullptr) const;

private:
    bool Test(const CPersonnage* pPlayer) const;
    bool TestPlayer(const CPersonnage* pPlayer) const;
    bool InBounds(int32_t nLevel) const; // 0 is no bound
};

// The live game state the conditions read, installed by the game (main thread).
class IConditionWorld
{
public:
    static constexpr int32_t kObjectives = 10;
    virtual ~IConditionWorld() = default;
    // The session's players whose active flag is set, in slot order, at most nMax; the number written.
    virtual int32_t GetActivePlayers(const CPersonnage** ppOut, int32_t nMax) const = 0;
    // The quest tracker's current quest id and its objectives' states; false without a tracker.
    virtual bool GetTrackedQuest(int32_t* pQuestId, int32_t (&aStates)[kObjectives]) const = 0;
    virtual int32_t GetQuestState(const CPersonnage* pPlayer, uint32_t nQuestId) const = 0;
    // The building ids (HashStringId of the records' "ID") of the camp's buildings, at most nMax.
    virtual int32_t GetBuildingIds(uint32_t* pIds, int32_t nMax) const = 0;
    virtual int32_t GetPlayerLevel(const CPersonnage* pPlayer) const = 0;
    // Whether one of the player's 32 equipment slots holds an item of that definition id.
    virtual bool IsEquipped(const CPersonnage* pPlayer, uint32_t nDefinitionId) const = 0;
    // The items of that definition index the player carries: the low 16 bits of up to 16 stacks' counts,
    // added in 16 bits.
    virtual uint16_t CountObject(const CPersonnage* pPlayer, int32_t nDefinition) const = 0;
    virtual float GetHour() const = 0; // the day clock, 0..24
    virtual int64_t GetServerTime() const = 0;
    // Seconds since the start of the time's own year.
    virtual int64_t SecondsSinceYearStart(int64_t nTime) const = 0;
};
// Installs the world; returns the previous one (null: none).
IConditionWorld* SetConditionWorld(IConditionWorld* pWorld);
// The installed world (null: none).
IConditionWorld* GetConditionWorld();

// Parses the children of a "Conditions" element into the slots, in order; an element that is no condition
// takes no slot; after the last slot the rest are ignored. Returns the number of conditions kept.
uint16_t ReadConditions(CCondition* pSlots, int nSlots, const tinyxml2::XMLElement* pConditions);
// Every counted condition in order, stopping at the first that fails; true when there are none.
bool AllConditionsHold(const CCondition* pSlots, uint16_t nCount);
