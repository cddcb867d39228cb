#pragma once
// The quest screens of the HUD as the quest tracker reaches them: the HUD tracker (27), the camp's quest
// screen (28), the briefing (25) in review and the results (26), and the level map's quest pins; and the
// screens of an NPC's conversation: the dialogue (24), the quest selection (23) and the briefing (25). It
// keeps which of the tracker's other screens are open, the block the tracker shows, the pins (50 at most)
// and the summaries asked for. A screen counts as open while it is open here or while any menu is on the
// menu stack. The main game installs it. Main thread.
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"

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

    // A visible objective progressed (event 321): the HUD tracker flashes again.
    void RefreshHud() override;
    // An Elite quest ended in failure: the first player's HUD counts down the return to the camp.
    void ShowEndResult(int32_t nResult) override;
    // A new objective of a party of three or more: its line in the notification feed (sound kind 1) once
    // the game session has run kNotifyAfterSeconds, while the feed is on the stack.
    static constexpr float kNotifyAfterSeconds = 2.0f;
    static constexpr int32_t kQuestNotifySoundKind = 1; // sound 351
    void Notify(uint32_t nPackedTextId) override;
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
    // The developer switch of the quest logs: the debug menu's kQuestLogsMenuLabel entry (off by default).
    static constexpr const char* kQuestLogsMenuLabel = "QUEST LOGS";
    bool AreQuestLogsOn() override { return m_nQuestLogs != 0; }

    // A conversation's screen: pushed on the menu stack and filled (the dialogue with its text, the
    // selection with the NPC's quests for the player, the briefing with the quest in mode 0). Without the
    // screen in the registry nothing opens.
    static void OpenConversationScreen(const SQuestScreenRequest& request);
    static bool IsConversationScreenOpen(int32_t nMenu);
    // The selection's chosen quest index (-1 none); the briefing's closing code (-2 back).
    static int32_t GetConversationResult(int32_t nMenu);
    static void CloseConversationScreen(int32_t nMenu);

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
    int32_t m_nQuestLogs = 0; // the debug menu keeps its address for the process
};
