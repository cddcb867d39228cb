#pragma once
// The tutorial pop-up (menu index 43): a panel at the lower right of the screen that explains one of the
// game's 25 tutorials in up to ten lines of text while a narrator reads them, over the running game. The
// player's controller dismisses it with its OK button (confirm) or by backing out. The tutorial component
// of the player character chooses the tutorial and pushes the screen through the application shell; what
// the screen asks of the shell (the main game's state, the narrator's voice, a sound, the input mode)
// goes through the hooks it installs. The screen keeps its tutorial; confirm and back are read through the
// menus' input status once it is open, and the game is given back once its closing transition has ended.
// Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuTutorial final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuTutorial>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuTutorial* Get();
    static constexpr int32_t kMenuIndex = kMenuTutorial;
    static constexpr int32_t kTutorialCount = 25;
    static constexpr int32_t kMaxLines = 10;
    static constexpr int32_t kCodeOk = 0;
    static constexpr int32_t kGoalConfirm = 12;
    static constexpr int32_t kGoalCancel = 13;

    // The layout in the 1920 x 1080 design space.
    static constexpr float kTextSize = 22.0f;
    static constexpr float kLineStep = 33.0f;
    static constexpr int32_t kButtonTextId = 0x1020079;
    static constexpr float kButtonTextSize = 30.0f;
    static constexpr float kButtonWidth = 150.0f;
    static constexpr float kButtonHeight = 50.0f;
    static constexpr float kPanelRight = 1920.0f;
    static constexpr float kPanelBottom = 1000.0f;
    static constexpr uint32_t kOuterTexture = 0x10430u;
    static constexpr uint32_t kInnerTexture = 0x1042Fu;
    static constexpr uint32_t kOuterBrightness = 178;
    static constexpr uint32_t kInnerBrightness = 255;

    // A tutorial's first text id (its lines are that id and the next ones) and the key of its voice file.
    struct SEntry
    {
        int32_t nFirstTextId;
        const char* pVoiceKey;
    };
    // The entry of the tutorial, null outside 0..24.
    static const SEntry* GetEntry(int32_t nTutorial);
    // The first text id the screen shows: four tutorials have other texts in keyboard-and-mouse play.
    // -1 outside 0..24.
    static int32_t GetFirstTextId(int32_t nTutorial, bool bKeyboardMouse);

    // The panel from its texts: the line count is the place of the last line that is not empty (of the
    // ten from the first text id), the width the widest line (or the button, when wider) + 40, the
    // height the lines at 1.5 times their size + 40, the button's height and 30; against the right edge,
    // its bottom at 1000; the OK button centred in its width, 10 above its bottom.
    struct SLayout
    {
        int32_t nLineCount = 0;
        float x = 0.0f, y = 0.0f, fWidth = 0.0f, fHeight = 0.0f;
        float fButtonX = 0.0f, fButtonY = 0.0f;
    };
    static SLayout Layout(int32_t nFirstTextId);

    // What the screen asks of the application shell; a null hook is skipped.
    struct SShellHooks
    {
        void (*pfnSetMainGameState)(int32_t nState) = nullptr;
        // The narrator's file ("Voices/" + the voice key + ".ogg") played in music slot 0, and stopped.
        void (*pfnPlayVoice)(const char* pPath) = nullptr;
        void (*pfnStopVoice)() = nullptr;
        void (*pfnPlaySound)(int32_t nSound) = nullptr;
        // The first local player plays with keyboard and mouse.
        bool (*pfnIsKeyboardMouse)() = nullptr;
    };
    // Installs the hooks; returns the previous ones.
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    // The tutorial handed to the screen before it is pushed.
    void SetTutorial(int32_t nTutorial) { m_nTutorial = nTutorial; }
    int32_t GetTutorial() const { return m_nTutorial; }
    // The screen was pushed: the main game shows it over the running game, the narrator starts on the
    // first update. A tutorial outside 0..24 takes the screen off the stack at once.
    void Open() override;
    // The transitions; while the screen is on top of the stack: the narrator's start, then, once it is
    // open, confirm (OK) or back closes the screen.
    void Update(float dt) override;
    // Starts the closing with the code (the back code plays its sound); a second code while it closes is
    // ignored. Nothing while the screen is not on the stack.
    void Close(int32_t nCode) { SelectMenu(nCode); }
    void SelectMenu(int32_t nCode) override;
    // Off the stack: the narrator stops and the main game goes back to play.
    void OnClosed() override;
    // The panels, the lines in black and the OK caption, faded with the transitions.
    void DrawMain() override;

private:
    int32_t m_nTutorial = -1;
    bool m_bPlayVoice = false;
};
