#pragma once
// CGameMenu: the base of every screen of the game. Over the widget layer's screen it lengthens the
// closing transition to 0.3 s, gives the screen to the active controller's input device when it opens,
// draws the black letterbox bands while it blocks the game, and offers the draw functions the screens use
// for their own art. It also keeps what the game's menus share: the controller whose pad drives them, each
// pad's pointer on the menus, the menus' pad goals and the mouse as the screens read it. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/Menu.h"

class CDevice;
class CEIHM_InputStatus;
struct SSpriteRecord;

class CGameMenu : public CEIHM_Menu
{
public:
    static constexpr float kGameCloseTime = 0.3f;
    CGameMenu();
    ~CGameMenu() override;

    // The base opening, then the screen given to the active controller: its device in pointer mode, the
    // six others off, the matrices' masks admitting the mouse and that device only; the pointer
    // suppressed when the installed hook says so; every matrix shows its scroll bar.
    void Open() override;
    // The letterbox while the screen blocks the game, then the matrices.
    void DrawMain() override;
    // Resets the data set from outside (screens filled by the game before they are pushed).
    virtual void ClearData() {}
    // The screen covers the game view: the players lose control while it is stacked.
    virtual bool IsBlocking() const { return true; }

    // Whether the mouse pointer is ignored while the active controller c drives the menus (a pad player
    // in a game session); installed by the shell. Returns the previous hook.
    using PointerSuppressHook = bool (*)(int32_t nController);
    static PointerSuppressHook SetPointerSuppressHook(PointerSuppressHook pfnHook);

    // The colour's red, green and blue with the alpha int(transition ratio x fAlpha x 255).
    uint32_t FadeColour(uint32_t nColour, float fAlpha) const;
    static constexpr uint32_t kFadeTextColour = 0xFF725604u;
    // The black bands above and below the scaled interface (none at GUI scale 1 on a 16:9 display).
    static void DrawLetterbox();
    // The letterbox bands' height in design units for the display and the GUI scale.
    static float GetLetterboxHeight();
    // The eight-piece frame of consecutive sprite-table entries nFirst..nFirst + 7 around the rectangle.
    static void DrawFrame(float x, float y, int32_t nFirst, float fWidth, float fHeight, float fInset, float fAlpha);
    // A sprite record as DrawSprite draws a texture: the blank texture scaled to the rectangle in the
    // colour, any other record at its own size untinted with the alpha brightness x fAlpha.
    static void DrawSpriteEx(float x, float y, const SSpriteRecord& sprite, float fWidth, float fHeight, int32_t nFrame,
                             float fFrameInset, float fAlpha, uint32_t nBrightness, uint32_t nColour);
    // The screens' developer log line of an opening: "<clock> open <class name>", the clock in seconds.
    static void LogOpen(const char* pClassName);
    // The screen is not in the top layer while the weapon modules screen is stacked.
    bool IsHiddenByModules() const;
    static constexpr int32_t kPadCount = 7;
    static constexpr float kCentreX = 960.0f; // the centre of the 1920 x 1080 design space
    static constexpr float kCentreY = 540.0f;
    static constexpr float kDesignWidth = 1920.0f;
    static constexpr float kDesignHeight = 1080.0f;

    // Paddle goals of the menus' fixed buttons (the menus' pad table): cursor moves, confirm and back, and
    // the pause goal, which backs out of the pause menu too.
    static constexpr int32_t kGoalUp = 8;
    static constexpr int32_t kGoalDown = 9;
    static constexpr int32_t kGoalLeft = 10;
    static constexpr int32_t kGoalRight = 11;
    static constexpr int32_t kGoalConfirm = 12;
    static constexpr int32_t kGoalCancel = 13;
    static constexpr int32_t kGoalPause = 16;
    // The goal was pressed this frame on the active controller's pad.
    static bool IsGoalJustPressed(int32_t nGoal);

    // The menus' pad table: menu button k of the input status reads paddle goal kMenuPadGoals[k] (the
    // pointer's stick, the scroll stick, the cursor moves, back and confirm, the shoulders).
    static constexpr int32_t kMenuPadGoals[16] = {0, 1, 3, 2, 4, 5, 7, 6, 8, 9, 10, 11, 13, 12, 10, 11};
    static void InstallMenuPadGoals(CEIHM_InputStatus& input);
    // The input status's menu button pressed this frame on the active controller's pad device (false
    // without an input status or an active controller).
    static bool IsMenuButtonPressed(int32_t nMenuButton);
    // The mouse as a screen reads it: its cursor in design units, whether it moved by more than one unit of
    // the 1000-unit screen since the last frame, and a fresh press of its first button.
    struct SMouseRead
    {
        float fX = 0.0f, fY = 0.0f; // design units
        bool bMoved = false;
        bool bClick = false;
    };
    // The mouse as the input status read it this frame: its position in design units (centred), a move
    // of more than one unit, a fresh press of its first button. False without an input status or before
    // the mouse's first reading.
    static bool ReadMenuMouse(SMouseRead& out);

    // The paddle manager's nIndex-th device of that type (CDevice::EType), in the manager's order; null
    // when it has none (or there is no manager).
    static CDevice* FindInputDevice(int32_t eType, int32_t nIndex);

    // --- Drawing, in design units through the process-wide drawing interface ---
    static constexpr uint32_t kBlankTexture = 0x10000u; // the plain white texture: a box of a colour
    static constexpr uint32_t kUntinted = 0x808080u;    // a texture's texels as they are
    static constexpr uint32_t kButtonBackColour = 0xE5000000u;
    static constexpr uint32_t kButtonCaptionColour = 0xFF79671Cu;
    static constexpr uint32_t kButtonHighlightCaptionColour = 0xFF000000u;
    static constexpr float kTitleSize = 25.0f;
    static constexpr uint32_t kTitleColour = 0xF2CF39u;
    static constexpr float kPromptSize = 38.0f;
    static constexpr uint32_t kPromptColour = 0xDDC445u;
    // The colour's red, green and blue with the alpha int(fAlpha x 255).
    static uint32_t ApplyFade(uint32_t nColour, float fAlpha);
    // A panel: the eight-piece frame of the sprite table when nFrame >= 0 (fFrameInset inside the
    // rectangle's corners), then the blank texture draws a box of the colour (its alpha times fAlpha); any
    // other texture shows the part of it under the rectangle (a texture of design size shows at its
    // place), untinted with the alpha brightness x fAlpha.
    static void DrawSprite(float x, float y, uint32_t nTexture, float fWidth, float fHeight, int32_t nFrame,
                           float fFrameInset, float fAlpha, uint32_t nBrightness, bool bHighlight, uint32_t nColour);
    // A screen's title or hint: the text (a text id) in the title font, its top 20 below the rectangle's
    // bottom; nAlign 1 starts it at x, 0 centres it in the width, any other value ends it at x + width.
    static void DrawTitle(float x, float y, float fWidth, float fHeight, int32_t nTextId, int32_t nAlign);
    // A title prompt laid out from its left edge x above y: the prompt bar (sprite-table entry 204, or
    // 205-207 stretched round the text with the bar), the icon centred 60 right of x, and the text (a
    // text id) 20 right of the icon (of x without one), centred on the bar. The icon is an entry of the
    // sprite table, or, past the table, a packed sprite id (an NPC's icon) drawn as its whole texture.
    static void DrawButtonPrompt(float x, float y, int32_t nTextId, bool bWithBar, int32_t nIcon);
    // A menu button: the game buttons' eight-piece frame (sprite-table entries 187-194, kButtonFrameInset
    // inside the corners), its panel (0xFF79671C while highlighted, else its back colour) and its caption
    // centred in it (colour 0xFF79671C, black and 5 larger while highlighted), made smaller when it would be
    // wider than the panel less kCaptionMargin at each side. A null caption draws the frame and the panel only.
    static constexpr float kButtonFrameInset = 5.0f;
    static constexpr float kCaptionMargin = 10.0f;
    static void DrawMenuButton(float x, float y, float fWidth, float fHeight, const GlyphCode* pCaption,
                               uint32_t nFont, bool bHighlighted, float fAlpha = 1.0f);
    // A screen's framed panel: the outer panel over the rectangle, the inner one 10 inside it (fInnerHeight
    // high), the title prompt at the panel's corner, and, for a player on a pad, the pad hint right-aligned
    // below the panel.
    static constexpr uint32_t kPanelOuterTexture = 0x10430u;
    static constexpr uint32_t kPanelInnerTexture = 0x1042Fu;
    static constexpr int32_t kTextPadHint = 0x10245E5;
    static void DrawTitledPanel(float x, float y, float fWidth, float fHeight, float fInnerHeight, int32_t nTitleTextId,
                                bool bPadHint);
    // The caption size of a menu button in that font: 35 in the buttons' font, 30 in any other.
    static float MenuButtonCaptionSize(uint32_t nFont);
    // The size at which the text, drawn in the font, is at most fWidth wide: fSize when it fits (or cannot
    // be measured), else fSize scaled down to that width.
    static float FitTextSize(const GlyphCode* pText, uint32_t nFont, float fSize, float fWidth);

    // The game moves the first mouse's pointer (640 x 480 units, kept inside the screen by the cursor),
    // the system pointer with it.
    static void PlaceMousePointer(float fX, float fY);
    // Where the pointer goes out of the way when a pad takes over in full screen (the right end of the
    // top edge once kept inside the screen).
    static constexpr float kMousePointerAwayX = 5000.0f;
    static constexpr float kMousePointerAwayY = 0.0f;

    // The menus' sounds (played at full volume); the shell installs the player. Returns the previous one.
    using SoundPlayer = void (*)(int32_t nSound);
    static SoundPlayer SetSoundPlayer(SoundPlayer pfnPlay);
    // Plays the sound through the installed player; nothing without one.
    static void PlayMenuSound(int32_t nSound);

    // The pad that drives the menus from now on (0 at start-up).
    static void SetActiveController(int32_t nPad);
    static int32_t GetActiveController();

    // The active controller's pointer, at a design position (1920 x 1080, kept on the screen).
    static void SetCursorPosition(float fX, float fY);
    static void CentreCursor() { SetCursorPosition(kCentreX, kCentreY); }
    // A pad's pointer in design units; false (nothing written) for a pad outside 0..6.
    static bool GetCursorPosition(int32_t nPad, float& fX, float& fY);
    // A pad's pointer parked off the screen at (kParkedCursor, kParkedCursor), where it points at nothing,
    // while its player plays with the keyboard and the mouse; reset, it is back at the centre. Pads outside
    // 0..6 are ignored.
    static constexpr float kParkedCursor = -10000.0f;
    static void ParkCursor(int32_t nPad);
    static void ResetCursor(int32_t nPad);
    static bool IsCursorParked(int32_t nPad);
    // Pad nTo's pointer takes pad nFrom's position (parked or not); pads outside 0..6 are ignored.
    static void CopyCursor(int32_t nFrom, int32_t nTo);
};
