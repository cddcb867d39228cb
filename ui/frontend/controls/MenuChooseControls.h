#pragma once
// The controls hub (menu index 39): one row per local player showing the controller it plays with, then
// the keyboard bindings, the pad layout and the defaults. A player's row opens the controller choice for
// that player; defaults give player 1 pad 1, player 2 the keyboard, players 3 and 4 pads 2 and 3, applied
// and saved at once. Closing returns to the pause menu while a game level runs, else to the start screen.
// The controls come through the record the shell installs. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonMenu;
class CEIHM_MenuList;

// A keyboard binding: a key index of the keyboard device (type 0) or a button index of the mouse device
// (type 1); -1 and -1 when none.
struct SKeyBinding
{
    int32_t nKey = -1;
    int32_t nType = -1;
};

// The local players' controllers and the binding tables as the controls screens change them; the shell
// installs the controls'. Controllers: -1 none, 0..3 pads 1 to 4, 4 keyboard and mouse.
class IControlsScreenRecord
{
public:
    virtual ~IControlsScreenRecord() = default;
    virtual int32_t GetPlayerController(int32_t nPlayer) const = 0;
    virtual void SetPlayerController(int32_t nPlayer, int32_t nController) = 0;
    // The keyboard table of the goals 0..255 (none outside them).
    virtual SKeyBinding GetKeyBinding(int32_t nGoal) const = 0;
    virtual void ClearKeyBindings() = 0;
    virtual void SetKeyBinding(int32_t nGoal, const SKeyBinding& binding) = 0;
    // The pad table cleared and refilled from the default pad layout.
    virtual void ResetPadLayout() = 0;
    // The controls' layout flag: 0 once the keyboard bindings were chosen, 1 once the pad layout was reset.
    virtual void SetLayoutFlag(int32_t nFlag) = 0;
    // A copy of the whole controls record put aside, and put back.
    virtual void KeepCopy() = 0;
    virtual void RestoreCopy() = 0;
    // Applies the controls to the input, the players learning who plays with keyboard and mouse.
    virtual void Apply() = 0;
    // Writes the controls file; false when it could not be written.
    virtual bool Save() = 0;
};

class CMenuChooseControls final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuChooseControls>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuChooseControls* Get();
    CMenuChooseControls();
    ~CMenuChooseControls() override;
    static constexpr int32_t kMenuIndex = kMenuChooseControls;
    static constexpr int32_t kPlayers = 4;
    static constexpr int32_t kControllerNone = -1;
    static constexpr int32_t kControllerKeyboard = 4;

    enum ERow : int32_t
    {
        e_Row_Player1 = 0, // rows 0..3: the players
        e_Row_Keyboard = 4,
        e_Row_PadLayout = 5,
        e_Row_Defaults = 6,
        e_Row_Count = 7,
    };
    // Captions: the player's name (+ player), the controller's name, the three fixed rows.
    static constexpr int32_t kTextPlayer = 0x102324A;
    static constexpr int32_t kTextNoController = 0x1023251;
    static constexpr int32_t kTextKeyboard = 0x102324F;
    static constexpr int32_t kTextPad = 0x1023250; // followed by " %d", the pad number
    static constexpr int32_t kTextKeyboardRow = 0x102324E;
    static constexpr int32_t kTextPadLayoutRow = 0x1023253;
    static constexpr int32_t kTextDefaultsRow = 0x1023144;
    // The default controllers of players 1..4.
    static constexpr int32_t kDefaultControllers[kPlayers] = {0, kControllerKeyboard, 1, 2};

    // The rows' boxes in the 1920 x 1080 design space: 300 x 50 at (810, 300 + 75 row).
    static constexpr float kButtonX = 810.0f;
    static constexpr float kButtonY = 300.0f;
    static constexpr float kButtonStep = 75.0f;
    static constexpr float kButtonWidth = 300.0f;
    static constexpr float kButtonHeight = 50.0f;

    // A row's caption: a player's row names the player and its controller (the pad's number 1..4 after a
    // pad's text); the other rows hold one text.
    struct SCaption
    {
        int32_t nTextId = -1;
        int32_t nControllerTextId = -1; // -1: none
        int32_t nPadNumber = 0;         // 1..4 for a pad, else 0
    };

    struct SShellHooks
    {
        int32_t (*pfnGetLevelKind)() = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);
    // The controls both controller screens change (null: none); returns the previous record.
    static IControlsScreenRecord* SetRecord(IControlsScreenRecord* pRecord);
    static IControlsScreenRecord* GetRecord();

    // The hub was pushed: the captions from the controllers, the highlight on the first row.
    void Open() override;
    const SCaption& GetCaption(int32_t nRow) const;
    int32_t GetHighlight() const { return m_nHighlight; }
    // The row whose box holds the design point; -1 when none.
    static int32_t RowAt(float fX, float fY);
    // The transitions; while the hub is open and on top, the pad moves, confirms and backs out, and the
    // mouse highlights and clicks, read through the menus' input status.
    void Update(float dt) override;
    // A row's caption as it reads: a player's row is its name, a blank and its controller (a pad's number
    // after the pad's text); the text is cut to the capacity. Returns the number of glyph codes.
    static constexpr int32_t kCaptionCapacity = 256;
    int32_t ComposeCaption(int32_t nRow, GlyphCode* pOut, int32_t nCapacity) const;
    // Its seven menu buttons (a matrix of seven rows), the highlighted one lit, faded with the transitions.
    void DrawMain() override;
    // The menu button of a row (null outside the rows).
    const CButtonMenu* GetRowButton(int32_t nRow) const;

    // Row 6 sets the default controllers (applied, saved) and keeps the hub open; a row whose screen is
    // missing keeps it open too; any other code starts the closing, and once the hub has left the stack
    // the screen of the code opens. A second code while it closes is ignored.
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;

private:
    void RefreshCaptions();
    void UpdateScreen(float dt);
    // The buttons' captions composed again, the highlighted row's button lit.
    void SyncWidgets();

    SCaption m_aCaptions[e_Row_Count];
    CButtonMenu* m_apRows[e_Row_Count] = {};
    GlyphCode m_aRowTexts[e_Row_Count][kCaptionCapacity] = {};
    int32_t m_nHighlight = 0;
    int32_t m_nChoice = kMenuCodeNone;
};
