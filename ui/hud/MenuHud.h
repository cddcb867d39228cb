#pragma once
// CMenu_HUD: the in-game head-up display of one local player, four screens at menu indices 19 to 22 (one per
// local index), stacked by the player character while its player exists. It never blocks the game. Of what
// it shows, this module holds the return-to-camp countdown: when an Elite quest ends in failure the first
// player's HUD counts 5 s of game time down in the middle of the screen, then brings the party back to the
// camp. What the HUD asks of the application shell goes through the hooks it installs. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"

class CEIHM_MenuList;

class CMenu_HUD final : public CGameMenu
{
public:
    static constexpr int32_t kFirstMenuIndex = 19;
    static constexpr int32_t kHudCount = 4;

    // The return countdown: its length (seconds of game time), its two results and their texts.
    static constexpr float kReturnSeconds = 5.0f;
    static constexpr int32_t kReturnFailed = 1;         // the quest failed
    static constexpr int32_t kReturnNpcDied = 2;        // the quest failed because a quest NPC died
    static constexpr int32_t kTextReturnTitleFailed = 0x1023886;
    static constexpr int32_t kTextReturnLineFailed = 0x1023887;
    static constexpr int32_t kTextReturnTitleNpcDied = 0x1023FC0;
    static constexpr int32_t kTextReturnLineNpcDied = 0x1023FC1;
    // Its drawing in the 1920 x 1080 design space: the title centred at (960, 490), the line with the
    // seconds left (" %0.0fs") centred at (960, 540); size 25, untinted, over a black shadow one unit lower
    // right.
    static constexpr float kReturnX = 960.0f;
    static constexpr float kReturnTitleY = 490.0f;
    static constexpr float kReturnLineY = 540.0f;
    static constexpr uint32_t kFont = 0x1030000u;
    static constexpr float kTextSize = 25.0f;
    static constexpr uint32_t kTextColour = 0xFF808080u;
    static constexpr uint32_t kShadowColour = 0xFF000000u;
    static constexpr float kShadowOffset = 1.0f;

    // The HUD registered at the menu index (19..22) of the process-wide registry; null for any other index
    // or without a registry.
    static CMenu_HUD* Get(int32_t nMenuIndex);
    // The screen the registry holds at one of the four indices.
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenu_HUD>(); }

    // The level steps: the main game takes them at each level load; counted until the timers come.
    static void OnLevelLoaded();
    static int32_t GetLevelSteps();

    // What the HUD asks of the application shell; a null hook is skipped.
    struct SShellHooks
    {
        // The default quest started for every player (the party back to the camp); false when refused.
        bool (*pfnStartDefaultQuest)() = nullptr;
        // The current raid's id, and the session connection screen opened with that target.
        int32_t (*pfnGetCurrentRaidId)() = nullptr;
        void (*pfnOpenConnection)(int32_t nTarget) = nullptr;
    };
    // Installs the hooks; returns the previous ones.
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    // The screen was pushed: the return countdown is cleared.
    void Open() override;
    // The HUD never blocks the game.
    bool IsBlocking() const override { return false; }
    // The registry's main draw: DrawMain below with the game's frame time.
    void DrawMain() override;
    // The countdown starts over at 5 s with the result it shows; results other than 1 and 2 are refused
    // with a log line.
    void StartReturnCountdown(int32_t nResult);
    bool IsReturnCountdownRunning() const { return m_nReturnMode != 0; }
    float GetReturnTime() const { return m_fReturnTime; }
    int32_t GetReturnMode() const { return m_nReturnMode; }

    // The screen's drawing of the frame: the countdown runs by the game's frame time (when it goes below 0
    // the default quest starts and, once started, the connection screen opens for the current raid), then,
    // unless the game view is covered (a front-end level, a state other than play, a blocking screen), the
    // countdown's texts.
    void DrawMain(const CEIHM_MenuList& menus, float fFrameTime);
    // The countdown cleared without opening the screen.
    void ClearReturnCountdown();

private:
    void ReturnCountdownTick(float fFrameTime);
    void DrawReturnCountdown() const;

    float m_fReturnTime = 0.0f; // seconds left of the return countdown
    int32_t m_nReturnMode = 0;  // 0 none, else the result shown (1 or 2)
};
