#pragma once
// The session connection screen (menu index 52): the waiting screen shown while the party moves to another
// session (a raid joined, the return to the camp, the quit of an online game). It follows the session
// manager and, once the move is settled, asks the application shell to close the level and load the
// target, or closes itself and, once its closing transition has ended, shows the failure. The player cannot
// close it. What it asks of the shell goes through the hooks the shell installs; its state is the
// screen's. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuConnectSession final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuConnectSession>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuConnectSession* Get();
    static constexpr int32_t kMenuIndex = kMenuConnectSession;
    // Targets: a raid id to load once the session is ready, or one of these.
    static constexpr int32_t kTargetNone = -1;
    static constexpr int32_t kTargetQuit = -2; // leave the online game
    static constexpr float kQuitDelay = 0.5f;       // seconds between leaving the session and the game
    static constexpr float kLevelFadeSeconds = 0.5f;
    static constexpr float kSpinnerPeriod = 30.0f;  // seconds; the spinner's timer starts again after it
    // Texts: the waiting line, a refused move (one line), a failed move (two lines).
    static constexpr int32_t kTextWaiting = 0x10231E0;
    static constexpr int32_t kTextRefused = 0x1023835;
    static constexpr int32_t kTextFailed = 0x1023182;

    // The connection status, shared with the games list.
    enum EStatus : int32_t
    {
        e_Status_Pending = 0,
        e_Status_LevelChange = 1, // the level change has been asked for
        e_Status_Refused = 3,     // the session refused the move
        e_Status_Failed = 4,      // the move failed
    };
    int32_t GetStatus() const { return m_nStatus; }

    using Callback = void (*)();

    // What the screen asks of the application shell; a null hook is skipped with a log line.
    struct SShellHooks
    {
        void (*pfnSetState)(int32_t nState) = nullptr;
        int32_t (*pfnGetLevelKind)() = nullptr;
        // The game's local-player table is complete (a camp save may be asked).
        bool (*pfnIsPlayerTableComplete)() = nullptr;
        void (*pfnLeaveGame)(bool bGiveUpLock) = nullptr;
        void (*pfnLeaveLevel)(float fFadeSeconds, int32_t nTarget, bool bSave) = nullptr;
        void (*pfnShowError)(int32_t nTextId, int32_t nLines) = nullptr;
    };
    // Installs the hooks; returns the previous ones.
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    // The screen was pushed: the game shows the menu state, the target and callback are forgotten, the
    // status is pending; the host asks a save of the camp (in the camp, with its player table complete)
    // and the platform statistics are stored.
    void Open() override;
    // The target of this opening and, when given, the function run once when the level change is asked.
    void SetTarget(int32_t nTarget, Callback pfnCallback);
    int32_t GetTarget() const { return m_nTarget; }
    float GetTimer() const { return m_fTimer; }

    // The waiting box: a black box round the spinner (the busy icon of the sprite table, scale 0.85) and the
    // waiting line (font 0x1030000, size 30), centred on the design centre; the spinner 15 in from the box's
    // left, the text 25 right of the spinner at y 525, in the fade text colour with the transition alpha.
    static constexpr float kTextSize = 30.0f;
    static constexpr float kSpinnerScale = 0.85f;
    static constexpr float kBoxMarginX = 80.0f;
    static constexpr float kBoxMarginY = 50.0f;
    static constexpr float kSpinnerInset = 15.0f;
    static constexpr float kTextGap = 25.0f;
    static constexpr float kTextY = 525.0f;
    static constexpr float kSpinnerStep = 0.5233334f; // radians: the spinner turns in 30-degree steps
    struct SWaitBox
    {
        float x = 0.0f, y = 0.0f, fWidth = 0.0f, fHeight = 0.0f;
        float fSpinnerX = 0.0f, fSpinnerY = 0.0f, fTextX = 0.0f;
    };
    // Where the box, the spinner's centre and the text lie for the waiting line's size (w x h).
    static SWaitBox LayoutWaitBox(float fTextWidth, float fTextHeight);
    // The spinner's turn at the timer: -floor(6 x timer / step) x step.
    static float SpinnerAngle(float fTimer);
    // The box, the spinner and the waiting line, faded with the transitions.
    void DrawMain() override;

    // The transitions, then the session's move, in every state of the screen.
    void Update(float dt) override;
    // Id 0 starts the closing; every other id, back included, is ignored.
    void SelectMenu(int32_t nId) override;
    // Off the stack, then the failure of a refused or failed move is shown.
    void OnClosed() override;

private:
    // The quit of an online game: the session is left at once (the host gives up the camp's lock), the game
    // after the quit delay. True while the delay runs.
    bool StepQuit(float fSeconds);

    float m_fTimer = 0.0f;
    int32_t m_nTarget = kTargetNone;
    bool m_bLeaveSent = false;
    bool m_bLockGivenUp = false;
    bool m_bGameLeft = false;
    float m_fQuitDelay = kQuitDelay;
    Callback m_pfnCallback = nullptr;
    int32_t m_nStatus = e_Status_Pending;
};
