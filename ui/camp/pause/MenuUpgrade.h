#pragma once
// The in-game pause menu (menu index 7): a column of nine captioned buttons over a paused game, and beside
// it a second column with the camp's tab bar (where the camp stands) and the developer views of the
// character, repair and skills screens. The buttons are the standard menu buttons of one 9 x 2 matrix (the
// nine codes of the first column, then the second column's from its top); the menu leads them: the menus'
// controller moves its highlight up and down through the shown buttons of both columns (hidden buttons are
// skipped) and confirms it; the mouse highlights the button under the pointer and clicks it; backing out
// closes the menu back to play.
// Choosing a button starts the menu's closing transition, and the button's action runs once the menu has
// left the stack: the game stays paused until then. The two leave buttons first ask the player to confirm.
// What the menu asks of the application shell goes through the hooks it installs. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonMenu;
class CEIHM_MenuList;
class CGamePopUp;

class CMenuUpgrade final : public CGameMenu
{
public:
    // The registered screen of the menu index.
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuUpgrade>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuUpgrade* Get();
    static constexpr int32_t kMenuIndex = kMenuPause;
    // Paddle goals of the menus' pad table (up, down, confirm, back) and the pause goal.
    static constexpr int32_t kGoalUp = CGameMenu::kGoalUp;
    static constexpr int32_t kGoalDown = CGameMenu::kGoalDown;
    static constexpr int32_t kGoalConfirm = CGameMenu::kGoalConfirm;
    static constexpr int32_t kGoalCancel = CGameMenu::kGoalCancel;
    static constexpr int32_t kGoalPause = CGameMenu::kGoalPause;

    // Button codes, top to bottom.
    enum EButton : int32_t
    {
        e_Button_Build = 0,       // developer cheat mode only
        e_Button_SpawnNpc = 1,    // developer cheat mode only
        e_Button_LeaveCoop = 2,   // only for a player other than the first
        e_Button_ComboList = 3,
        e_Button_Controls = 4,
        e_Button_Options = 5,
        e_Button_Twitch = 6,
        e_Button_ReturnToCamp = 7, // hidden in the camp (level kind 1)
        e_Button_QuitGame = 8,
        e_Button_Count = 9,
        // The second column: the camp's screens where the camp stands, then three developer views.
        e_Button_Camp = 9,        // the camp's tab bar; only where the camp stands
        e_Button_Character = 10,  // developer cheat mode only
        e_Button_RepairList = 11, // developer cheat mode only
        e_Button_SkillsList = 12, // developer cheat mode only
        e_Button_AllCount = 13,
    };
    // The screens the buttons open.
    // The confirmation texts of the two leave buttons.
    static constexpr int32_t kTextConfirmReturnToCamp = 0x10231a2;
    static constexpr int32_t kTextConfirmQuit = 0x10231a5;
    // Target of the connection screen that leaves the online game.
    static constexpr int32_t kTargetQuit = -2;

    // The buttons' boxes in the 1920 x 1080 design space: 300 x 50 at (810, 150 + 75 k).
    static constexpr float kButtonX = 810.0f;
    static constexpr float kButtonY = 150.0f;
    static constexpr float kButtonStep = 75.0f;
    static constexpr float kButtonWidth = 300.0f;
    static constexpr float kButtonHeight = 50.0f;
    // The second column's boxes: the same size, 40 to the right of the first, rows from the same top.
    static constexpr float kSecondColumnX = kButtonX + kButtonWidth + 40.0f;
    // The buttons' matrix: a row for each code of the first column, the second column beside it.
    static constexpr int32_t kMatrixRows = e_Button_Count;
    static constexpr int32_t kMatrixColumns = 2;

    struct SButton
    {
        int32_t nCode;
        int32_t nTextId;   // caption; -1 for the two developer buttons, which have fixed captions
        const char* pText; // fixed caption, or null
    };
    static const SButton& GetButton(int32_t nCode);

    // What the menu asks of the application shell; a null hook is skipped with a log line.
    struct SShellHooks
    {
        void (*pfnReturnToPlay)() = nullptr;
        // Shows the confirmation pop-up with the text over the menu; the pop-up hands its answer to the
        // completion function once it has closed (the menu gives OnConfirmAnswer's).
        void (*pfnAskConfirmation)(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer)) = nullptr;
        // Opens the session connection screen with its target (a raid id, or kTargetQuit).
        void (*pfnOpenConnection)(int32_t nTarget) = nullptr;
        // Starts the default quest for every player; false when refused.
        bool (*pfnStartDefaultQuest)() = nullptr;
        int32_t (*pfnGetCurrentRaidId)() = nullptr;
        // The local player leaves the game.
        void (*pfnRemoveLocalPlayer)(int32_t nPlayer) = nullptr;
    };
    // Installs the hooks; returns the previous ones.
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    // What decides which buttons show, taken at every opening.
    struct SOpenContext
    {
        int32_t nPlayer = 0;            // the player whose pad opened the menu
        bool bDeveloperCheats = false;  // the developer cheat mode is unlocked
        bool bLevelKind1 = false;       // the running level is the camp
        // An online game on a peer that does not host it: the developer screens would place buildings and
        // spawn NPCs for everyone, so they show on the host's peer only.
        bool bOnlineGuest = false;
        // The camp stands in the running level: its tab bar can be opened.
        bool bCampStands = false;
    };
    // The context of the next opening (set before the menu is pushed); shown at once when it is stacked.
    void SetOpenContext(const SOpenContext& context);
    // The menu was pushed: the base opening, the buttons' visibility from the context and the highlight on
    // the first shown button.
    void Open() override;
    // Sound 693 as the menu opens; sound 694 as it starts closing after backing out.
    void OnOpenStart(float fTime) override;
    void OnCloseStart(float fTime) override;

    // The registered menu's buttons and highlight (nothing shown, -1, without it).
    static bool IsButtonShown(int32_t nCode);
    static int32_t GetHighlight();
    // The shown button whose box holds the design point; -1 when none.
    static int32_t ButtonAt(float fX, float fY);

    // The transitions and the buttons' own time; while the menu is open and on top, the controller's moves,
    // confirm and back (the pause goal backs out too), then the mouse's pointer and click, read through the
    // menus' input status; then the buttons take the highlight.
    void Update(float dt) override;
    // A button's box in the design space (either column).
    static void ButtonBox(int32_t nCode, float* pX, float* pY);
    // The button of the code in the menu's matrix; null for another code.
    const CButtonMenu* GetButtonWidget(int32_t nCode) const;

    // A button chosen (code 0..12) or back: the leave buttons ask their confirmation and keep the menu
    // open; any other code starts the closing with it. Hidden buttons cannot be chosen; a code while the
    // menu closes or waits for an answer is ignored.
    void SelectMenu(int32_t nCode) override;
    // The confirmation pop-up's answer (0 confirmed, 1 declined, 2 backed out): 0 runs the leave action of
    // the button that asked and starts the closing; any other answer leaves the menu open, its buttons reset.
    void AnswerConfirmation(int32_t nAnswer);
    // The same on the registered menu: the completion function handed to the pop-up.
    static void OnConfirmAnswer(int32_t nAnswer);
    // Off the stack: the action of the code (a screen opened, a player leaving, or back to play).
    void OnClosed() override;
    // The buttons' captions: the texts (or the developer buttons' fixed ones) copied at every opening, in the
    // second game font; the matrix draws them (the base drawing), the highlighted one lit.
    static constexpr int32_t kCaptionCapacity = 64;
    // The guest's leave button's pop-up (text 0x10231ec, the game font at size 22) beside it while it is lit.
    static constexpr int32_t kTextLeaveCoopPopUp = 0x10231ec;
    static constexpr float kLeavePopUpSize = 22.0f;
    const CGamePopUp* GetLeavePopUp() const { return m_pLeavePopUp; }

    CMenuUpgrade();
    ~CMenuUpgrade() override;

private:
    bool IsShown(int32_t nCode) const;
    int32_t NextShown(int32_t nFrom, int32_t nStep) const;
    int32_t ShownButtonAt(float fX, float fY) const;
    void FillCaptions();
    // The controller's moves, confirm and back, then the mouse, while the menu is open on top.
    void UpdateInput();
    // The buttons' states follow the menu's highlight.
    void SyncWidgets();

    SOpenContext m_Context;
    GlyphCode m_aCaptions[e_Button_AllCount][kCaptionCapacity] = {};
    CButtonMenu* m_apButtons[e_Button_AllCount] = {}; // owned by the matrix
    int32_t m_nHighlight = -1;
    int32_t m_nPendingCode = -1; // a leave button waiting for its confirmation
    int32_t m_nChoice = kMenuCodeNone; // the code the menu closes with
    CGamePopUp* m_pLeavePopUp = nullptr; // the leave button's partner, owned by it
};
