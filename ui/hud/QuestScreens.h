#pragma once
// The quest screens of the HUD as the quest tracker reaches them: the HUD tracker (27), the camp's quest
// screen (28), the briefing (25) and the summary (26), and the level map's quest pins. The screens come with
// the HUD; until then this stand-in keeps which of them are open, the block the tracker shows, the pins (50
// at most) and the summaries asked for. A screen counts as open while it is open here or while any menu is
// on the menu stack. The main game installs it. Main thread.
#include "game/entities/quests/QuestTracker.h"

#include <cstdint>
#include <set>
#include <vector>

class CQuestScreens : public IQuestTrackerScreens
{
public:
    static constexpr int32_t kMaxPins = 50;

    struct SSummary
    {
        int32_t nScreen;
        int32_t nPlayerEntityId;
        int32_t nQuestIndex;
    };

    static CQuestScreens& Get();
    // The quest tracker's screens from here on; Uninstall takes them away again (and forgets everything).
    static void Install();
    static void Uninstall();

    // An Elite quest ended in failure: the first player's HUD counts down the return to the camp.
    void ShowEndResult(int32_t nResult) override;
    bool IsScreenOpen(int32_t nScreen) override;
    bool IsAnyScreenOpen() override;
    void OpenScreen(int32_t nScreen) override;
    void CloseScreen(int32_t nScreen) override;
    // The state the tracker screen (27) shows, handed to it when the registry holds it.
    void ShowTrackerState(const SQuestTrackerState& state) override;
    // A trigger already pinned, or a pin beyond the 50th, changes nothing.
    void AddMapPin(int32_t nTriggerId) override;
    void OpenQuestSummary(int32_t nScreen, int32_t nPlayerEntityId, const SQuestTrackerState& state,
                          int32_t nQuestIndex) override;

    const std::vector<int32_t>& GetPins() const { return m_Pins; }
    const std::vector<SSummary>& GetSummaries() const { return m_Summaries; }
    int32_t GetShownQuestId() const { return m_nShownQuestId; }
    // Everything back to its start: no screen open, no pin, no summary.
    void Clear();
    // The level map's pins belong to its level: a level close takes them all away.
    void ClearMapPins() { m_Pins.clear(); }

private:
    std::set<int32_t> m_Open;
    std::vector<int32_t> m_Pins;
    std::vector<SSummary> m_Summaries;
    int32_t m_nShownQuestId = 0;
};
