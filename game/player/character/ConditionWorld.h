#pragma once
// The live game the game conditions read (IConditionWorld): the session's active players with their quest
// states, levels, equipment and inventories, the quest tracker's current quest, the camp's buildings, the
// day clock and the network's date. Installed at start-up. Main thread.
#include "game/data/quests/Conditions.h"

class CConditionWorld : public IConditionWorld
{
public:
    // Installs the process-wide world for the conditions.
    static void Install();

    int32_t GetActivePlayers(const CPersonnage** ppOut, int32_t nMax) const override;
    bool GetTrackedQuest(int32_t* pQuestId, int32_t (&aStates)[kObjectives]) const override;
    int32_t GetQuestState(const CPersonnage* pPlayer, uint32_t nQuestId) const override;
    int32_t GetBuildingIds(uint32_t* pIds, int32_t nMax) const override;
    int32_t GetPlayerLevel(const CPersonnage* pPlayer) const override;
    bool IsEquipped(const CPersonnage* pPlayer, uint32_t nDefinitionId) const override;
    uint16_t CountObject(const CPersonnage* pPlayer, int32_t nDefinition) const override;
    float GetHour() const override;
    int64_t GetServerTime() const override;
    int64_t SecondsSinceYearStart(int64_t nTime) const override;
};
