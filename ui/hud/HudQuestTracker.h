#pragma once
// CHUDQuestTracker: the running quest's line at the top right of the screen, menu index 27. The quest
// tracker component hands it the quest state on every change (through CQuestScreens::ShowTrackerState);
// it flashes to full opacity for 2.5 s after a change and fades to its resting opacity over the next 2.5 s.
// It shows only in play (outside play it closes itself) and never blocks the game. It draws the title line
// (the running title, the success or the ending text), then the objectives that show (not hidden, their
// required objective done) with their progress: the main ones, then the secondary ones under a heading.
// Main thread only.
#include <cstdint>
#include <memory>

#include "game/entities/quests/QuestTracker.h"
#include "game/data/quests/QuestRecords.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CHUDQuestTracker final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuHudQuestTracker;
    static constexpr float kFlashSeconds = 5.0f;
    static constexpr float kFullFlashSeconds = 2.5f; // full opacity while more than this is left
    static constexpr uint32_t kRestingAlpha = 0x99;
    static constexpr uint32_t kLowestFlashAlpha = 152;
    static constexpr float kSuccessHintSeconds = 60.0f;
    static constexpr int32_t kSoundSuccess = 243;
    static constexpr int32_t kStateSucceeded = 2;
    static constexpr int32_t kStateEnded = 3;
    // Drawing: every line right-aligned at x 1881.6; the title at y 108 (324 with two local players or more).
    static constexpr float kRightX = 1881.6f;
    static constexpr float kTitleY = 108.0f;
    static constexpr float kTitleYSplit = 324.0f;
    static constexpr float kLineStep = 32.4f;
    static constexpr float kTitleSize = 25.0f;
    static constexpr int32_t kTextTitle = 0x102004A;
    static constexpr int32_t kTextSuccessDanger = 0x1024696;
    static constexpr int32_t kTextSuccessPad = 0x102318E;
    static constexpr int32_t kTextSuccessKeyboard = 0x102318F;
    static constexpr int32_t kTextEndings[2][2] = {{0x1022FC2, 0x1023190}, {0x1023FBE, 0x1023FBF}}; // [kind][keyboard]
    static constexpr uint32_t kDangerColour = 0xFFD55C07u;
    static constexpr uint32_t kSuccessColour = 0xFF208020u;
    static constexpr uint32_t kEndedColour = 0xFF800000u;
    // The objectives' lines: size 20, 21.6 apart; the secondary heading at size 25.
    static constexpr float kObjectiveSize = 20.0f;
    static constexpr float kObjectiveStep = 21.6f;
    static constexpr int32_t kMaxListed = 10; // objectives of each list
    static constexpr int32_t kTextSecondary = 0x1020049, kTextTime = 0x1022FC1;
    static constexpr int32_t kTextGather = 0x1020051, kTextTalk = 0x1020054, kTextKill = 0x1020050;
    static constexpr int32_t kTextProtect = 0x1020052;
    static constexpr uint32_t kDoneRgb = 0x208020u, kFailedRgb = 0x800000u;
    static constexpr int32_t kObjectiveDone = 2, kObjectiveFailed = 3;

    // What the tracker asks of the shell; a null hook answers false.
    struct SShellHooks
    {
        bool (*pfnIsFirstPlayerKeyboardMouse)() = nullptr;
        bool (*pfnIsDanger)() = nullptr; // an NPC near a local player targets that player
        int32_t (*pfnLocalPlayerCount)() = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    CHUDQuestTracker();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CHUDQuestTracker>(); }
    // The tracker in slot 27 of the process-wide registry; null without one.
    static CHUDQuestTracker* Get();

    // The component's state, copied whole; a change of the quest, its state or its objectives flashes.
    void SetState(const SQuestTrackerState& state);
    void Flash() { m_fFlashTime = kFlashSeconds; }
    void ClearData() override { Flash(); }
    // The line's opacity by the flash time: 255 for its first 2.5 s, then fading to 152; 0x99 after.
    static uint32_t FlashAlpha(float fFlashTime);
    float GetBottom() const { return m_fBottom; }
    float GetFlashTime() const { return m_fFlashTime; }
    const SQuestTrackerState& GetTrackerState() const { return m_State; }

    void Open() override;
    void OnClosed() override;
    void Update(float dt) override;
    void DrawMain() override;
    bool IsBlocking() const override { return false; }

private:
    // Objective n's lines from y in the colour; the y under them.
    float DrawObjective(const SQuestObjective& objective, int32_t n, float y, uint32_t nColour, uint32_t nShadow);

    bool m_bSuccessSoundPlayed = false;
    float m_fFlashTime = 0.0f;
    SQuestTrackerState m_State{};
    float m_fBottom = kTitleY;
    float m_fSuccessHintTime = kSuccessHintSeconds;
};
