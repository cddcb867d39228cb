#pragma once
// The keyboard bindings (menu index 41): a table of 23 actions, each with the key or mouse button that
// drives it. The controls hub opens it. A key button pressed listens, and the next key (or mouse button)
// held and then released for 0.1 s becomes the row's binding; the bindings live on the buttons until
// validate writes them to the controls' keyboard table, saves and applies it. Default fills the table
// with the default keys at once; cancel puts back the controls as they were at the opening. Backing out
// with changes asks first. The screen opens and closes in 0.1 s; the hub opens once it has left the stack.
// The rows are widgets in two matrices (captions and key buttons in the rows' clip zone, scrolled; the
// bottom row's buttons), which draw them. The screen leads their highlight, runs the capture for the
// listening key button and reads the pad and the mouse through the menus' input status once it is open
// and on top (the matrices take no input of their own).
//
// The screen also names keys (the key-name routine) and draws the three inline key prompts that texts
// embed: the key of a binding row, and the key caps of Enter and Escape. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/foundation/text/GlyphText.h"
#include "ui/frontend/controls/MenuChooseControls.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonKeyboardConfig;
class CButtonMenu;
class CGameButton;

// One binding row: its action caption, the goals that receive the same key (-1: none) and the default
// key (type 0) or mouse button (type 1).
struct SKeyboardBindingRow
{
    int32_t nCaptionId;
    int32_t anGoals[2];
    int32_t nKey;
    int32_t nType;
};
constexpr int kKeyboardBindingRowCount = 23;
extern const SKeyboardBindingRow kKeyboardBindingRows[kKeyboardBindingRowCount];

class CMenuControls_KeyboardConfig final : public CGameMenu
{
public:
    CMenuControls_KeyboardConfig();
    ~CMenuControls_KeyboardConfig() override;
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuControls_KeyboardConfig>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuControls_KeyboardConfig* Get();
    static constexpr int32_t kMenuIndex = kMenuControlsKeyboardConfig;
    static constexpr float kTransitionTime = 0.1f;
    static constexpr int32_t kRowCount = kKeyboardBindingRowCount;
    static constexpr int32_t kHiddenRow = 15; // built, never shown; row 16 takes its line
    // Codes: 0..22 the key buttons, then the bottom row's buttons, and back.
    static constexpr int32_t kCodeDefault = 24;
    static constexpr int32_t kCodeValidate = 25;
    static constexpr int32_t kCodeCancel = 26;

    // The panel and its two matrices in the 1920 x 1080 design space.
    static constexpr float kPanelX = 310.0f;
    static constexpr float kPanelY = 115.0f;
    static constexpr float kPanelWidth = 1300.0f;
    static constexpr float kPanelHeight = 850.0f;
    static constexpr float kCaptionX = 330.0f;
    static constexpr float kCaptionWidth = 0.75f * kPanelWidth - 40.0f; // 935
    static constexpr float kKeyX = 1285.0f;
    static constexpr float kKeyWidth = 0.25f * kPanelWidth - 40.0f;     // 285
    static constexpr float kRowHeight = 60.0f;
    static constexpr float kFirstRowY = 155.0f;
    static constexpr float kRowStep = 70.0f;
    static constexpr float kClipLeft = 330.0f;
    static constexpr float kClipTop = 145.0f;
    static constexpr float kClipRight = 1570.0f;
    static constexpr float kClipBottom = 837.5f;
    static constexpr float kBottomY = 885.0f;
    static constexpr float kBottomWidth = 200.0f;
    static constexpr float kDefaultX = 330.0f;
    static constexpr float kCancelX = 1170.0f;
    static constexpr float kValidateX = 1390.0f;
    static constexpr float kRowTextSize = 30.0f;
    static constexpr uint32_t kCaptionColour = 0xFFF2CF39u;
    static constexpr uint32_t kKeyColour = 0xFF7F4A05u;
    static constexpr uint32_t kPromptColour = 0xFFFF940Au;

    // Texts.
    static constexpr int32_t kTextPressAKey = 0x1023112;    // shown on a listening key button
    static constexpr int32_t kTextKeyCaptionFirst = 0x102312A; // + row: a key button's caption buffer
    static constexpr int32_t kTextTitle = 0x1023141;
    static constexpr int32_t kTextValidate = 0x1023142;
    static constexpr int32_t kTextCancel = 0x1023143;
    static constexpr int32_t kTextDefault = 0x1023144;
    static constexpr int32_t kTextConfirmLeave = 0x1023199;
    static constexpr int32_t kTextPadHint = 0x10245E5;
    static constexpr int32_t kTextMouseButtonFirst = 0x1023159; // + button
    // Inline key prompts' tag names: + row for a row's key; Enter's and Escape's caps.
    static constexpr uint32_t kTagRowKeyFirst = 0x10258C3u;
    static constexpr uint32_t kTagEnter = 0x1020015u;
    static constexpr uint32_t kTagEscape = 0x10259FFu;
    static constexpr int32_t kKeyEnter = 27;
    static constexpr int32_t kKeyEscape = 0;

    // Capture: the press that opened the listening is left alone this long; a capture completes this
    // long after the key was last seen held (seconds); keys 1..144 and mouse buttons 0..3 and 8..17 are
    // scanned, one counting as pressed from 500 of 1000.
    static constexpr float kListenDelay = 0.2f;
    static constexpr float kReleaseDelay = 0.1f;
    static constexpr int32_t kFirstKey = 1;
    static constexpr int32_t kLastKey = 144;
    static constexpr float kPressed = 500.0f;
    static constexpr int32_t kLastMouseButton = 17;
    static constexpr int32_t kKeyNameCapacity = 128; // glyph codes, the end included

    struct SShellHooks
    {
        // Shows the confirmation pop-up; its answer (0 confirmed) reaches the completion function.
        void (*pfnAskConfirmation)(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer)) = nullptr;
        // The menus' active player plays with keyboard and mouse.
        bool (*pfnIsKeyboardMouse)() = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    // The keyboard table cleared and filled from the default column, the layout flag 0 (what the screen's
    // construction does before the controls file is read over it).
    static void FillDefaults(IControlsScreenRecord& record);

    // The screen was pushed: no change yet, the key buttons from the keyboard table, the controls put
    // aside for cancel, the highlight on the first key button.
    void Open() override;
    // The transitions; the listening key button's capture; then, while the screen is open, on top and no
    // button listens, the pad's moves, confirm and back, and the mouse.
    void Update(float dt) override;
    // A row's key button starts listening (changed); default, validate, cancel and back as the screen's
    // header says. Validate and cancel start the closing; a second choice while it closes is ignored.
    void SelectMenu(int32_t nCode) override;
    // The hub opens, the pointer at the centre.
    void OnClosed() override;
    // The completion function of the leave confirmation (0: confirmed, the screen cancels).
    static void OnConfirmAnswer(int32_t nAnswer);
    void AnswerConfirmation(int32_t nAnswer);

    // What a key button holds and shows.
    SKeyBinding GetRowBinding(int32_t nRow) const;
    // The row's key name (empty without a binding), or the press-a-key text while it listens.
    const GlyphCode* GetRowCaption(int32_t nRow) const;
    bool IsChanged() const { return m_bChanged; }
    bool IsListening() const { return m_bListening; }
    // The highlighted code (a key button's row or a bottom button's code).
    int32_t GetHighlight() const { return m_nHighlight; }
    // The matrix's scroll (design units the rows are moved up by).
    float GetScroll() const { return m_fScroll; }
    // The widget under the design point (the widgets' own hit test, the rows' clip zone and scroll): a
    // shown row's key button (its row), a bottom button (its code), -1 when none.
    int32_t ButtonAt(float fX, float fY) const;
    // The design top of a row's line before scrolling; rows after the hidden one move up a line.
    static float RowTop(int32_t nRow);

    // The key-name routine: the name of a keyboard key (type 0: the game's text for the keys that have
    // one, else the system's name) or of a mouse button (type 1), written as glyphs into pOut (cut to
    // nCapacity - 1 codes). Returns the number of codes; 0 (an empty text) for no binding or no name.
    static int32_t GetKeyName(int32_t nKey, int32_t nType, GlyphCode* pOut, int32_t nCapacity);

    // The inline key prompts, the fonts' caller-drawn tags: the key of each binding row's first goal
    // (prompts 0..22, tag names kTagRowKeyFirst + row), the Enter cap (23) and the Escape cap (24).
    static constexpr int32_t kPromptEnter = kRowCount;
    static constexpr int32_t kPromptEscape = kRowCount + 1;
    static constexpr int32_t kKeyPromptCount = kRowCount + 2;
    static constexpr float kKeyPromptMargin = 3.0f;             // font units before a key's cap
    static constexpr int32_t kTextMouseFrame = 0x1020007;       // its second character frames a mouse button
    static constexpr int32_t kMouseFrameCopies = 3;
    // Start-up: the prompts' rows join the fonts' tag table; and they leave it.
    static void InstallKeyPrompts();
    static void RemoveKeyPrompts();
    // The prompts' names from the keyboard table as it stands; run every frame before the drawing (the
    // texts they are made of share one buffer with the texts being drawn, so the drawing only reads them).
    // Nothing is made while the current code page is not loaded (the screens are built before the banks).
    static void RefreshKeyPrompts();
    // The prompt's name: a key's name, or a mouse button's between its frames; empty when none.
    static const GlyphCode* GetKeyPromptName(int32_t nPrompt);
    // The prompt at the font position (font 0x1030000 at its current size), the position advanced past it,
    // drawn only with bDraw (the batched drawing of the fonts). A key: its name centred on the smallest of
    // the three key caps (sprite-table entries 137-139, scaled to the font's size) whose width holds it
    // with a fifth to spare; on the largest cap, with the name's size lowered in steps of 0.2 (not below
    // kKeyPromptMinSize) when none does; the advance is the cap's width and the margin. A mouse button: its
    // framed name over the mouse cap (140), advancing by the name. With the highlight flag set the cap's
    // glow (159-162) is drawn over it. The font's size and colour are left as they were.
    static constexpr int32_t kKeyCapSizes = 3;
    static constexpr int32_t kMouseCapSprite = 140;
    static constexpr float kKeyPromptSizeStep = 0.2f;
    static constexpr float kKeyPromptMinSize = 4.0f;
    static void DrawKeyPrompt(int32_t nPrompt, float* pX, float* pY, bool bDraw);
    static void SetKeyPromptHighlight(bool bOn);
    static bool IsKeyPromptHighlight();
    // A prompt's layout at the font's current size: the cap (-1 without a name), its scale, the name's size
    // and measure, and the advance.
    struct SKeyCapLayout
    {
        int32_t nCap = -1;
        float fCapScale = 0.0f;
        float fTextSize = 0.0f;
        float fTextWidth = 0.0f, fTextHeight = 0.0f;
        float fAdvance = 0.0f;
    };
    static SKeyCapLayout LayOutKeyPrompt(int32_t nPrompt);
    static void MeasureKeyPrompt(int32_t nPrompt, float* pWidth, float* pHeight);

    // The key button of a row (null outside the table).
    const CButtonKeyboardConfig* GetKeyButton(int32_t nRow) const;

    // The panels, the title, then the matrices: the rows (the ones crossing the clip zone's edges clipped
    // by it) and the bottom row, faded with the transitions.
    void DrawMain() override;
    // The menu clip zone the rows draw in (made on first use); -1 when the table is full.
    static int32_t GetRowsClipZone();

private:
    void LoadKeyButtons();
    void RefreshRowName(int32_t nRow);
    void ReleasePressedButton();
    void ScrollToRow(int32_t nRow);
    void MoveHighlight(int32_t nStep);
    void MoveAlongBottom(int32_t nStep);
    void ActivateButton(int32_t nCode);
    void UpdateCapture(float dt);
    void WriteKeyboardTable(IControlsScreenRecord& record) const;
    void Close(int32_t nCode);
    // The widgets follow the screen: highlight, listening prompt, the scroll, rows shown while they cross
    // the clip zone.
    void SyncWidgets();
    // The capture, the pad and the mouse (Update's work before the widgets follow).
    void UpdateScreen(float dt);

    CGameButton* m_apCaptions[kRowCount] = {};
    CButtonKeyboardConfig* m_apKeys[kRowCount] = {};
    CButtonMenu* m_apBottom[3] = {}; // default, cancel, validate
    SKeyBinding m_aBindings[kRowCount];
    bool m_bChanged = false;
    bool m_bListening = false;
    bool m_bAsking = false; // the leave question waits for its answer
    int32_t m_nHighlight = 0;
    float m_fScroll = 0.0f;
    float m_fClock = 0.0f; // seconds of updates, for the listening prompt's blink
    // The key button pressed and listening (-1 none), its time in that state, whether the matrix's input
    // is held for it, and the capture waiting for the key's release.
    int32_t m_nPressed = -1;
    float m_fPressedTime = 0.0f;
    bool m_bInputHeld = false;
    bool m_bCapturePending = false;
    float m_fCaptureTime = 0.0f;
    SKeyBinding m_Captured;
    int32_t m_nChoice = kMenuCodeNone; // the code the closing answers
};
