/*
 * Lets the player rebind the keyboard and mouse controls, and supplies the key names shown inside
 * texts. Open copies the record's bindings into s_Keys and has the record keep a copy of itself. A
 * captured key changes s_Keys alone; validating writes the rows to the record, saves and applies
 * them, while cancelling restores the kept copy. Update refreshes the prompt names first, then
 * serves either the row waiting for a key or the navigation. The tag callbacks only read those
 * names, so Update must run even while the screen is closed.
 */
#include "ui/frontend/MenuControlsKeyboardConfig.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "platform/InputPC.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/framework/menus/MenuCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Each row holds a caption text, one or two goals (-1 for an unused place), and the default key
// with its type, 0 for keyboard and 1 for mouse. A row with two goals, such as {23, 24}, writes
// its binding to both but is read back from the first. The position in the table is also the row's
// menu code and its prompt number, so reordering rows changes those too.
const SKeyboardBindingRow kKeyboardBindingRows[kKeyboardBindingRowCount] = {
    {0x1023113, {0, -1}, 16, 0},  // W
    {0x1023114, {1, -1}, 30, 0},  // S
    {0x1023115, {3, -1}, 29, 0},  // A
    {0x1023116, {2, -1}, 31, 0},  // D
    {0x1023117, {36, -1}, 11, 1}, // mouse
    {0x1023118, {23, 24}, 10, 1}, // mouse
    {0x1023119, {26, -1}, 56, 0}, // Space
    {0x102311A, {30, -1}, 44, 0}, // X
    {0x102311B, {34, -1}, 32, 0}, // F
    {0x102311C, {37, -1}, 46, 0}, // V
    {0x102311D, {25, -1}, 18, 0}, // R
    {0x102311E, {18, -1}, 8, 1},  // mouse
    {0x102311F, {19, -1}, 9, 1},  // mouse
    {0x1023120, {20, -1}, 1, 0},  // 1
    {0x1023121, {21, -1}, 2, 0},  // 2
    {0x1023122, {22, -1}, 3, 0},  // 3
    {0x1023123, {44, -1}, 55, 0}, // left Alt
    {0x1023124, {31, 45}, 15, 0}, // Q
    {0x1023125, {32, 46}, 17, 0}, // E
    {0x1023126, {33, -1}, 28, 0}, // left Ctrl
    {0x1023127, {35, -1}, 14, 0}, // Tab
    {0x1023128, {40, -1}, 40, 0}, // the key left of 1
    {0x1023129, {41, -1}, 45, 0}, // C
};

namespace
{
using KeyboardConfig = CMenuControls_KeyboardConfig;

constexpr int32_t kKeyboardConfigClickSound = 693;
constexpr float kKeyboardConfigInnerHeight = 750.0f;
constexpr float kKeyboardConfigBlinkRate = 4.0f; // the listening prompt's halves a second

// Keys named by a text of the game, and their texts.
struct SNamedKey
{
    int32_t nKey;
    int32_t nTextId;
};
// A key found here takes the game's translated text; others fall back to the system's name in
// GetKeyName. The lookup does not stop at a match, so a duplicate entry would override the earlier
// one.
constexpr SNamedKey kNamedKeys[] = {
    {40, 0x1023148},  {105, 0x1023149}, {106, 0x1023154}, {115, 0x1023157}, {117, 0x1023155}, {119, 0x1023150},
    {120, 0x102314D}, {121, 0x1023151}, {122, 0x102314A}, {123, 0x102314B}, {124, 0x1023153}, {125, 0x102314C},
    {126, 0x1023152}, {127, 0x102314F}, {128, 0x102314E}, {131, 0x1023156}, {221, 0x1023158},
};

// The bottom row left to right.
constexpr int32_t kBottomCodes[3] = {KeyboardConfig::kCodeDefault, KeyboardConfig::kCodeCancel,
                                     KeyboardConfig::kCodeValidate};
// Positions and texts share their index with kBottomCodes, so the three arrays must keep the same
// order.
constexpr float kBottomXs[3] = {KeyboardConfig::kDefaultX, KeyboardConfig::kCancelX, KeyboardConfig::kValidateX};
constexpr int32_t kBottomTexts[3] = {KeyboardConfig::kTextDefault, KeyboardConfig::kTextCancel,
                                     KeyboardConfig::kTextValidate};

// Main thread.
struct SKeyboardConfigState
{
    KeyboardConfig::SShellHooks hooks;
    // The screen's working copy, one binding per row, including the hidden row. The record sees it
    // when the player validates.
    SKeyBinding aBindings[KeyboardConfig::kRowCount];
    // Names made from aBindings. Whoever changes a binding must call RefreshRowName, or the old
    // name stays on screen.
    GlyphCode aNames[KeyboardConfig::kRowCount][KeyboardConfig::kKeyNameCapacity] = {};
    // Set when a row is chosen, even before a key is captured, and left alone by the defaults
    // button. It decides whether going back asks for confirmation.
    bool bChanged = false;
    // True from the end of the listen delay until a key is first seen, which is shorter than the
    // time nPressed is set. Validating and closing are refused meanwhile.
    bool bListening = false;
    // Either a row index or one of kBottomCodes, so those codes must lie outside the row range.
    int32_t nHighlight = 0;
    float fScroll = 0.0f;
    // Makes the first Update after Open ignore input, so the press that opened the screen does not
    // act on it.
    bool bOpening = false;
    float fClock = 0.0f; // seconds since start-up, for the listening prompt's blink
    // The key button pressed and listening (-1 none), its time in that state, whether the matrix's input
    // is held for it, and the capture waiting for the key's release.
    int32_t nPressed = -1;
    float fPressedTime = 0.0f;
    bool bInputHeld = false;
    bool bCapturePending = false;
    float fCaptureTime = 0.0f;
    SKeyBinding captured;
    CGameMenu::CMouseFollower mouse;
};
SKeyboardConfigState s_Keys;

// The inline key prompts' names, made outside the drawing. Main thread.
struct SKeyPrompt
{
    // What aName was made from; RefreshKeyPrompts compares it to find out whether the name is
    // stale.
    SKeyBinding binding;
    bool bMade = false;
    GlyphCode aName[KeyboardConfig::kKeyNameCapacity] = {};
};
SKeyPrompt s_aKeyPrompts[KeyboardConfig::kKeyPromptCount];
int s_nKeyPromptsFill = -1; // the tag table's fill the names were made after

bool IsKeyPrompt(int32_t nPrompt)
{
    return nPrompt >= 0 && nPrompt < KeyboardConfig::kKeyPromptCount;
}

// The prompt's name from its binding: a mouse button's between kMouseFrameCopies copies of the frame
// character on each side; the tags' escape code never kept, so a name cannot open a tag of its own.
void MakeKeyPromptName(SKeyPrompt& prompt)
{
    GlyphCode aName[KeyboardConfig::kKeyNameCapacity];
    const int32_t nLength = KeyboardConfig::GetKeyName(prompt.binding.nKey, prompt.binding.nType, aName,
                                                       KeyboardConfig::kKeyNameCapacity);
    GlyphCode nFrame = kGlyphEnd;
    // The second glyph of the text is the frame character. It is read only once the first is known
    // not to be the end, so the index stays inside the string; a text of one glyph yields
    // kGlyphEnd, which put drops.
    if (prompt.binding.nType == 1 && nLength > 0)
        if (const GlyphCode* pFrame = CTextTable::GetText(KeyboardConfig::kTextMouseFrame); pFrame && pFrame[0] != kGlyphEnd)
            nFrame = pFrame[1];
    const int32_t nEscape = GetInlineTagEscape();
    int32_t n = 0;
    // Drops end marks and the escape code, and stops one short of the capacity to leave room for
    // the terminator. With two frame copies of '*', say, the name LMB becomes **LMB**.
    const auto put = [&](GlyphCode c) {
        if (c != kGlyphEnd && static_cast<int32_t>(c) != nEscape && n < KeyboardConfig::kKeyNameCapacity - 1)
            prompt.aName[n++] = c;
    };
    // For a keyboard key nFrame is still kGlyphEnd, so this loop and its twin below add nothing.
    for (int32_t i = 0; i < KeyboardConfig::kMouseFrameCopies; ++i)
        put(nFrame);
    for (int32_t i = 0; i < nLength; ++i)
        put(aName[i]);
    for (int32_t i = 0; i < KeyboardConfig::kMouseFrameCopies; ++i)
        put(nFrame);
    prompt.aName[n] = kGlyphEnd;
    prompt.bMade = true;
}

void DrawKeyPromptTag(float* pX, float* pY, void* pContext, uint32_t nFlags, int)
{
    // The fonts' batched drawing asks with the tags flag alone.
    constexpr uint32_t kBatchedTags = 2u;
    // The context is the prompt's number stored in a pointer, not an address, and must not be
    // dereferenced. With other flags the pen still moves on by the prompt's width, but nothing is
    // drawn.
    KeyboardConfig::DrawKeyPrompt(static_cast<int32_t>(reinterpret_cast<intptr_t>(pContext)), pX, pY,
                                  nFlags == kBatchedTags);
}

void MeasureKeyPromptTag(float* pWidth, float* pHeight, void* pContext, uint32_t, int)
{
    KeyboardConfig::MeasureKeyPrompt(static_cast<int32_t>(reinterpret_cast<intptr_t>(pContext)), pWidth, pHeight);
}

bool IsKeyboardConfigRow(int32_t nRow)
{
    return nRow >= 0 && nRow < KeyboardConfig::kRowCount;
}

// The hidden row is still loaded and written with the others; it just cannot be seen, highlighted
// or clicked.
bool IsShownRow(int32_t nRow)
{
    return IsKeyboardConfigRow(nRow) && nRow != KeyboardConfig::kHiddenRow;
}

// The result also serves as a test: -1 means the code is not a bottom button, so it may be a row.
int32_t BottomIndex(int32_t nCode)
{
    for (int32_t i = 0; i < 3; ++i)
        if (kBottomCodes[i] == nCode)
            return i;
    return -1;
}

void RefreshRowName(int32_t nRow)
{
    const SKeyBinding& b = s_Keys.aBindings[nRow];
    KeyboardConfig::GetKeyName(b.nKey, b.nType, s_Keys.aNames[nRow], KeyboardConfig::kKeyNameCapacity);
}

// Each key button takes the binding of its row's first goal from the keyboard table.
void LoadKeyButtons()
{
    IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    for (int32_t r = 0; r < KeyboardConfig::kRowCount; ++r)
    {
        // Without a record each row gets a default-constructed binding.
        s_Keys.aBindings[r] = pRecord ? pRecord->GetKeyBinding(kKeyboardBindingRows[r].anGoals[0]) : SKeyBinding{};
        RefreshRowName(r);
    }
}

// Ends a capture whether or not it got a key. It leaves captured as it is, which UpdateCapture
// relies on for its log line; ActivateButton clears it for the next one.
void ReleasePressedButton()
{
    s_Keys.nPressed = -1;
    s_Keys.bInputHeld = false;
    s_Keys.bCapturePending = false;
    s_Keys.bListening = false;
}

// The highlighted row's line inside the clip zone.
void ScrollToRow(int32_t nRow)
{
    if (!IsShownRow(nRow))
        return;
    // A row above the zone is scrolled to the first row's place, one below it until its bottom
    // edge meets the zone's. With a clip bottom of 800, a row height of 40 and a top of 900, the
    // scroll becomes 140 and the row ends at 800.
    const float fTop = KeyboardConfig::RowTop(nRow);
    if (fTop - s_Keys.fScroll < KeyboardConfig::kClipTop)
        s_Keys.fScroll = fTop - KeyboardConfig::kFirstRowY;
    else if (fTop + KeyboardConfig::kRowHeight - s_Keys.fScroll > KeyboardConfig::kClipBottom)
        s_Keys.fScroll = fTop + KeyboardConfig::kRowHeight - KeyboardConfig::kClipBottom;
    if (s_Keys.fScroll < 0.0f)
        s_Keys.fScroll = 0.0f;
}

// Goes through the rows and one stop at the bottom: stepping past either end lands on the defaults
// button, and from a bottom button down leads to row 0 and up to the last row. Those two ends are
// not checked against kHiddenRow, so the hidden row must not be first or last.
void MoveHighlight(int32_t nStep)
{
    int32_t n = s_Keys.nHighlight;
    if (BottomIndex(n) >= 0)
        n = nStep > 0 ? 0 : KeyboardConfig::kRowCount - 1;
    else
    {
        n += nStep;
        // The hidden row is skipped before the range test, so the second step is checked as well.
        if (n == KeyboardConfig::kHiddenRow)
            n += nStep;
        if (n < 0 || n >= KeyboardConfig::kRowCount)
            n = KeyboardConfig::kCodeDefault;
    }
    s_Keys.nHighlight = n;
    ScrollToRow(n);
}

void MoveAlongBottom(int32_t nStep)
{
    const int32_t i = BottomIndex(s_Keys.nHighlight);
    // Adding 3 keeps the remainder from going negative: from the first button, a step of -1 gives
    // (0 - 1 + 3) % 3 = 2, the last one. On a row, i is -1 and nothing moves.
    if (i >= 0)
        s_Keys.nHighlight = kBottomCodes[(i + nStep + 3) % 3];
}

// A button chosen by the pad or the mouse: a key button starts listening, the others select their code.
void ActivateButton(CEIHM_MenuList& menus, int32_t nCode)
{
    // The capture starts from a clean state here, and UpdateCapture takes over at the next Update
    // because nPressed is set.
    if (IsShownRow(nCode))
    {
        CGameMenu::PlayMenuSound(kKeyboardConfigClickSound);
        s_Keys.nPressed = nCode;
        s_Keys.fPressedTime = 0.0f;
        s_Keys.bInputHeld = false;
        s_Keys.bCapturePending = false;
        s_Keys.captured = SKeyBinding{};
    }
    // For a row this does no more than mark the bindings as changed.
    KeyboardConfig::SelectMenu(menus, nCode);
}

// The first key (1..144) held down, then the first mouse button (0..3, 8..17), which wins.
bool ScanForBinding(SKeyBinding& out)
{
    // A missing device is skipped, and out is left untouched when nothing is held. Among several
    // held keys the lowest number is taken.
    bool bFound = false;
    if (CDevice* pKeyboard = CGameMenu::FindInputDevice(CDevice::e_Type_Keyboard, 0))
        for (int32_t k = KeyboardConfig::kFirstKey; k <= KeyboardConfig::kLastKey; ++k)
            if (pKeyboard->GetPressure(k) >= KeyboardConfig::kPressed)
            {
                out = SKeyBinding{k, 0};
                bFound = true;
                break;
            }
    if (CDevice* pMouse = CGameMenu::FindInputDevice(CDevice::e_Type_Mouse, 0))
        for (int32_t b = 0; b <= KeyboardConfig::kLastMouseButton; ++b)
        {
            if (b >= 4 && b <= 7) // the first three buttons and the wheel's move are the menus'
                continue;
            if (pMouse->GetPressure(b) >= KeyboardConfig::kPressed)
            {
                out = SKeyBinding{b, 1};
                bFound = true;
                break;
            }
        }
    return bFound;
}

// The listening key button's step: the matrix's input is held after the listen delay, every key seen
// held restarts the release count, and the binding completes once the key has been released long enough.
void UpdateCapture(float fSeconds)
{
    s_Keys.fPressedTime += fSeconds;
    // The scan waits for this delay, so the click or confirm key that chose the row is not taken
    // as its new binding.
    if (!s_Keys.bInputHeld && s_Keys.fPressedTime >= KeyboardConfig::kListenDelay)
    {
        s_Keys.bInputHeld = true;
        s_Keys.bListening = true;
    }
    if (!s_Keys.bInputHeld)
        return;
    SKeyBinding seen;
    if (ScanForBinding(seen))
    {
        // While a key is held this runs on each frame and fCaptureTime keeps up with fPressedTime,
        // so the wait starts at the release. If the key was last seen at 2.0 s and the delay is
        // 0.2 s, the binding completes on the first frame after 2.2 s. A different key seen in the
        // meantime replaces the captured one.
        s_Keys.captured = seen;
        s_Keys.bListening = false;
        s_Keys.bCapturePending = true;
        s_Keys.fCaptureTime = s_Keys.fPressedTime;
    }
    if (s_Keys.bCapturePending && s_Keys.fPressedTime - s_Keys.fCaptureTime > KeyboardConfig::kReleaseDelay)
    {
        // Copied to a local because ReleasePressedButton sets nPressed to -1 before the log line
        // uses the row.
        const int32_t nRow = s_Keys.nPressed;
        // Another row with the same key keeps it; duplicates are not looked for.
        s_Keys.aBindings[nRow] = s_Keys.captured;
        RefreshRowName(nRow);
        s_Keys.nHighlight = nRow;
        ReleasePressedButton();
        LogPrintf("Keyboard bindings: row %d takes %s %d\n", nRow, s_Keys.captured.nType == 1 ? "mouse button" : "key",
                  s_Keys.captured.nKey);
    }
}

void UpdateKeyboardConfigPointer(CEIHM_MenuList& menus, bool bTakeInput)
{
    CGameMenu::SMouseRead mouse;
    // Read comes first in the condition so that the follower is served even when input is not
    // taken. That is why Update calls this function with false on its early exits.
    if (!s_Keys.mouse.Read(mouse) || !bTakeInput)
        return;
    const int32_t nUnder = KeyboardConfig::ButtonAt(mouse.fX, mouse.fY);
    // A resting pointer does not pull the highlight back from the pad or the keys; it takes over
    // when it moves. A click needs no movement.
    if (mouse.bMoved && nUnder >= 0)
        s_Keys.nHighlight = nUnder;
    if (mouse.bClick && nUnder >= 0)
        ActivateButton(menus, nUnder);
}

void CloseKeyboardConfig(CEIHM_MenuList& menus, int32_t nCode)
{
    // If the screen was not taken off the stack, the hub is not pushed a second time.
    if (!menus.TakeOffStack(KeyboardConfig::kMenuIndex))
        return;
    ReleasePressedButton();
    LogPrintf("Keyboard bindings closed (code %d)\n", nCode);
    // Back to the hub, the pointer at the centre.
    CGameMenu::CentreCursor();
    // The screen left without a closing transition: the one below may still be in its own.
    menus.PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
}

// The rows' bindings written to the keyboard table, saved and applied.
void WriteKeyboardTable(IControlsScreenRecord& record)
{
    // Clearing first keeps a goal that no row names from holding on to an earlier binding.
    record.ClearKeyBindings();
    for (int32_t r = 0; r < KeyboardConfig::kRowCount; ++r)
        for (const int32_t nGoal : kKeyboardBindingRows[r].anGoals)
            if (nGoal >= 0)
                record.SetKeyBinding(nGoal, s_Keys.aBindings[r]);
    record.SetLayoutFlag(0);
    // A failed save is logged and the bindings are applied all the same, so they hold for the
    // running game.
    if (!record.Save())
        LogPrintf("Keyboard bindings: the controls could not be saved\n");
    record.Apply();
}

// Draws the caption on the left and the key button on the right. fY is the row's place after
// scrolling, and the caller has already left out rows outside the clip zone.
void DrawKeyboardConfigRow(int32_t nRow, float fY)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const bool bHighlighted = s_Keys.nHighlight == nRow;
    CGameMenu::DrawSprite(KeyboardConfig::kCaptionX, fY, CGameMenu::kBlankTexture, KeyboardConfig::kCaptionWidth,
                          KeyboardConfig::kRowHeight, -1, 0.0f, 1.0f, 0, false, CGameMenu::kButtonBackColour);
    draw.DrawTextCentred(KeyboardConfig::kCaptionX + KeyboardConfig::kCaptionWidth * 0.5f,
                         fY + KeyboardConfig::kRowHeight * 0.5f, CTextTable::GetText(kKeyboardBindingRows[nRow].nCaptionId),
                         KeyboardConfig::kRowFont, KeyboardConfig::kRowTextSize, KeyboardConfig::kCaptionColour, 0.0f,
                         0xFF000000u);
    const uint32_t nPanel = bHighlighted ? CGameMenu::kButtonCaptionColour : CGameMenu::kButtonBackColour;
    CGameMenu::DrawSprite(KeyboardConfig::kKeyX, fY, CGameMenu::kBlankTexture, KeyboardConfig::kKeyWidth,
                          KeyboardConfig::kRowHeight, -1, 0.0f, 1.0f, 0, false, nPanel);
    const float fCentreX = KeyboardConfig::kKeyX + KeyboardConfig::kKeyWidth * 0.5f;
    const float fCentreY = fY + KeyboardConfig::kRowHeight * 0.5f;
    // This tests nPressed rather than bListening, so the prompt replaces the key name from the
    // press until the capture ends. At a rate of 4 it shows for clock times 0 to 0.25 s, hides
    // until 0.5 s, and so on.
    if (s_Keys.nPressed == nRow)
    {
        // The prompt blinks while the button waits for its key.
        if (static_cast<int64_t>(std::floor(s_Keys.fClock * kKeyboardConfigBlinkRate)) % 2 == 0)
            draw.DrawTextCentred(fCentreX, fCentreY, CTextTable::GetText(KeyboardConfig::kTextPressAKey),
                                 KeyboardConfig::kRowFont, KeyboardConfig::kRowTextSize, KeyboardConfig::kPromptColour,
                                 0.0f, 0xFF000000u);
        return;
    }
    draw.DrawTextCentred(fCentreX, fCentreY, s_Keys.aNames[nRow], KeyboardConfig::kRowFont,
                         KeyboardConfig::kRowTextSize, bHighlighted ? CGameMenu::kButtonHighlightCaptionColour
                                                                    : KeyboardConfig::kKeyColour,
                         0.0f, 0xFF000000u);
}
} // namespace

KeyboardConfig::SShellHooks CMenuControls_KeyboardConfig::SetShellHooks(const SShellHooks& hooks)
{
    const SShellHooks previous = s_Keys.hooks;
    s_Keys.hooks = hooks;
    return previous;
}

// Changes the record alone, without saving or applying it, and leaves s_Keys as it is. A caller
// showing the rows has to reload them.
void CMenuControls_KeyboardConfig::FillDefaults(IControlsScreenRecord& record)
{
    record.ClearKeyBindings();
    for (const SKeyboardBindingRow& row : kKeyboardBindingRows)
        for (const int32_t nGoal : row.anGoals)
            if (nGoal >= 0)
                record.SetKeyBinding(nGoal, SKeyBinding{row.nKey, row.nType});
    record.SetLayoutFlag(0);
}

void CMenuControls_KeyboardConfig::Open()
{
    s_Keys.bChanged = false;
    ReleasePressedButton();
    LoadKeyButtons();
    s_Keys.nHighlight = 0;
    s_Keys.fScroll = 0.0f;
    s_Keys.bOpening = true;
    CGameMenu::CentreCursor();
    // The copy is kept before the player can change anything, so cancelling can also undo the
    // defaults button, which writes straight to the record.
    if (IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord())
        pRecord->KeepCopy();
}

void CMenuControls_KeyboardConfig::Update(CEIHM_MenuList& menus, float fSeconds)
{
    // The clock and the prompt names are kept going even when the screen is not in the stack,
    // since texts elsewhere may show the prompts.
    s_Keys.fClock += fSeconds;
    RefreshKeyPrompts();
    if (!menus.IsMenuInStack(kMenuIndex))
    {
        // Leaving the stack in the middle of a capture drops it, so a later opening does not find
        // a row still waiting.
        ReleasePressedButton();
        UpdateKeyboardConfigPointer(menus, false);
        return;
    }
    // While a row waits for its key, the navigation below is not reached, so cancel, confirm and
    // the direction keys can be bound instead of acting on the menu.
    if (s_Keys.nPressed >= 0)
    {
        UpdateCapture(fSeconds);
        UpdateKeyboardConfigPointer(menus, false);
        return;
    }
    // The flag is read before it is cleared, so one Update goes by without input. A menu lying on
    // top also blocks it.
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_Keys.bOpening;
    s_Keys.bOpening = false;
    if (!bTakeInput)
    {
        UpdateKeyboardConfigPointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
    {
        // The screen may be closed after this call, so the rest of the navigation is skipped.
        SelectMenu(menus, kMenuCodeBack);
        UpdateKeyboardConfigPointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalUp))
        MoveHighlight(-1);
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalDown))
        MoveHighlight(1);
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalLeft))
        MoveAlongBottom(-1);
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalRight))
        MoveAlongBottom(1);
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalConfirm))
    {
        ActivateButton(menus, s_Keys.nHighlight);
        // Passing false keeps a click in the same frame from activating a second button.
        UpdateKeyboardConfigPointer(menus, false);
        return;
    }
    UpdateKeyboardConfigPointer(menus, true);
}

// Carries out a chosen code, whether it comes from a button, the cancel goal or the confirmation's
// answer. The stack test makes a code that arrives after closing do nothing.
void CMenuControls_KeyboardConfig::SelectMenu(CEIHM_MenuList& menus, int32_t nCode)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    if (IsKeyboardConfigRow(nCode))
    {
        s_Keys.bChanged = true;
        return;
    }
    switch (nCode)
    {
    case kCodeDefault:
        if (pRecord)
        {
            // The order matters: the defaults go to the record first, and the rows are then read
            // back from it.
            FillDefaults(*pRecord);
            LoadKeyButtons();
        }
        return;
    case kCodeValidate:
        if (s_Keys.bListening)
            return;
        // Closing first does not lose the edits, because ReleasePressedButton leaves aBindings
        // alone and the write below reads them from there.
        CloseKeyboardConfig(menus, kCodeValidate);
        if (pRecord)
            WriteKeyboardTable(*pRecord);
        return;
    case kCodeCancel:
        // Captured keys need no undoing here, as they live in aBindings until validated and the
        // next Open loads the rows again.
        if (pRecord)
            pRecord->RestoreCopy();
        if (!s_Keys.bListening)
            CloseKeyboardConfig(menus, kCodeCancel);
        return;
    case kMenuCodeBack:
        if (!s_Keys.bChanged)
        {
            // Without changes back is a cancel: the defaults button too changed the table only until then.
            SelectMenu(menus, kCodeCancel);
            return;
        }
        // The question is answered later through OnConfirmAnswer, so the screen stays in the stack
        // until then.
        if (s_Keys.hooks.pfnAskConfirmation)
            s_Keys.hooks.pfnAskConfirmation(kTextConfirmLeave, &OnConfirmAnswer);
        else
            LogPrintf("Keyboard bindings: no confirmation to ask, the screen stays open\n");
        return;
    default:
        return;
    }
}

// The callback brings nothing but the answer, so the menu list is looked up again. An answer other
// than confirmed leaves the screen and its edits as they are.
void CMenuControls_KeyboardConfig::OnConfirmAnswer(int32_t nAnswer)
{
    CEIHM_MenuList* pMenus = GetMenuList();
    if (pMenus && nAnswer == CMenuPopUpConfirmation::kAnswerConfirmed)
        SelectMenu(*pMenus, kCodeCancel);
}

SKeyBinding CMenuControls_KeyboardConfig::GetRowBinding(int32_t nRow)
{
    return IsKeyboardConfigRow(nRow) ? s_Keys.aBindings[nRow] : SKeyBinding{};
}

// The pressed row gives the prompt text steadily, without the blink of the drawing, and a row out
// of range gives null.
const GlyphCode* CMenuControls_KeyboardConfig::GetRowCaption(int32_t nRow)
{
    if (!IsKeyboardConfigRow(nRow))
        return nullptr;
    if (s_Keys.nPressed == nRow)
        return CTextTable::GetText(kTextPressAKey);
    return s_Keys.aNames[nRow];
}

bool CMenuControls_KeyboardConfig::IsChanged()
{
    return s_Keys.bChanged;
}

bool CMenuControls_KeyboardConfig::IsListening()
{
    return s_Keys.bListening;
}

int32_t CMenuControls_KeyboardConfig::GetHighlight()
{
    return s_Keys.nHighlight;
}

float CMenuControls_KeyboardConfig::GetScroll()
{
    return s_Keys.fScroll;
}

float CMenuControls_KeyboardConfig::RowTop(int32_t nRow)
{
    const int32_t nLine = nRow <= kHiddenRow ? nRow : nRow - 1;
    return kFirstRowY + kRowStep * static_cast<float>(nLine);
}

int32_t CMenuControls_KeyboardConfig::ButtonAt(float fX, float fY)
{
    // The bottom strip is decided first and on its own: a point between its buttons gives -1 and
    // is not tried against the rows. Edges are half-open, so touching rows cannot both claim a
    // point.
    if (fY >= kBottomY && fY < kBottomY + kRowHeight)
    {
        for (int32_t i = 0; i < 3; ++i)
            if (fX >= kBottomXs[i] && fX < kBottomXs[i] + kBottomWidth)
                return kBottomCodes[i];
        return -1;
    }
    if (fX < kKeyX || fX >= kKeyX + kKeyWidth || fY < kClipTop || fY >= kClipBottom)
        return -1;
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        if (!IsShownRow(r))
            continue;
        // The scroll is taken off just as in Draw, so the pointer meets the row where it is seen.
        const float fTop = RowTop(r) - s_Keys.fScroll;
        if (fY >= fTop && fY < fTop + kRowHeight)
            return r;
    }
    return -1;
}

// Tries the mouse button texts, then the named keys, then the system's name. It returns the number
// of glyphs without the terminator; 0 means there is no name.
int32_t CMenuControls_KeyboardConfig::GetKeyName(int32_t nKey, int32_t nType, GlyphCode* pOut, int32_t nCapacity)
{
    if (!pOut || nCapacity <= 0)
        return 0;
    // Terminating at once means that the early returns below leave an empty name rather than old
    // contents.
    pOut[0] = kGlyphEnd;
    if (nKey < 0 || nType < 0)
        return 0;
    int32_t nTextId = -1;
    if (nType == 1)
    {
        // A mouse binding read from a controls file may hold any number: only the mouse's buttons are named.
        if (nKey > kLastMouseButton)
            return 0;
        // The button texts must have consecutive ids: button 2 takes kTextMouseButtonFirst + 2.
        nTextId = kTextMouseButtonFirst + nKey;
    }
    else
        for (const SNamedKey& named : kNamedKeys)
            if (named.nKey == nKey)
                nTextId = named.nTextId;
    if (nTextId >= 0)
    {
        const GlyphCode* pText = CTextTable::GetText(nTextId);
        int32_t n = 0;
        // A longer text is cut at nCapacity - 1 glyphs, and a missing one gives an empty name.
        for (; pText && pText[n] != kGlyphEnd && n < nCapacity - 1; ++n)
            pOut[n] = pText[n];
        pOut[n] = kGlyphEnd;
        return n;
    }
    // The system's name of the key, at most 127 characters.
    constexpr int32_t kSystemNameCapacity = 512;
    constexpr int32_t kSystemNameGlyphs = 128;
    char aName[kSystemNameCapacity];
    // The kKeyNone bound stops an unbound row before its number is turned into a scan code.
    if (nKey >= kKeyNone || GetKeyNamePC(ScanCodeOfKey(nKey), aName, kSystemNameCapacity) <= 0)
        return 0;
    return CZorvFont::ToGlyphs(aName, pOut, static_cast<size_t>(std::min(nCapacity, kSystemNameGlyphs)));
}

void CMenuControls_KeyboardConfig::Draw(const CEIHM_MenuList& menus)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    // A missing hook counts as not playing with keyboard and mouse.
    const bool bKeyboardMouse = s_Keys.hooks.pfnIsKeyboardMouse && s_Keys.hooks.pfnIsKeyboardMouse();
    CGameMenu::DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kKeyboardConfigInnerHeight, kTextTitle,
                               !bKeyboardMouse);
    // The rows inside the clip zone, moved up by the scroll.
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        if (!IsShownRow(r))
            continue;
        const float fY = RowTop(r) - s_Keys.fScroll;
        // A row that crosses an edge of the zone is left out whole rather than cut.
        if (fY < kClipTop || fY + kRowHeight > kClipBottom)
            continue;
        DrawKeyboardConfigRow(r, fY);
    }
    for (int32_t i = 0; i < 3; ++i)
        CGameMenu::DrawMenuButton(kBottomXs[i], kBottomY, kBottomWidth, kRowHeight, CTextTable::GetText(kBottomTexts[i]),
                                  CGameMenu::kButtonMenuFont, s_Keys.nHighlight == kBottomCodes[i]);
}

void CMenuControls_KeyboardConfig::InstallKeyPrompts()
{
    SInlineTagCallbackRow aRows[kKeyPromptCount];
    for (int32_t i = 0; i < kKeyPromptCount; ++i)
    {
        // Enter and Escape have name ids of their own. For the other prompts the number is the
        // row's index, added to the first row tag.
        aRows[i].nNameId = i == kPromptEnter ? kTagEnter : i == kPromptEscape ? kTagEscape : kTagRowKeyFirst + uint32_t(i);
        aRows[i].pfnDraw = &DrawKeyPromptTag;
        aRows[i].pfnMeasure = &MeasureKeyPromptTag;
        aRows[i].pContext = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    }
    // Names are made anew before the callbacks are set, so the first text that uses a tag already
    // finds them.
    for (SKeyPrompt& prompt : s_aKeyPrompts)
        prompt.bMade = false;
    RefreshKeyPrompts();
    SetInlineTagCallbackRows(aRows, kKeyPromptCount);
}

void CMenuControls_KeyboardConfig::RemoveKeyPrompts()
{
    SetInlineTagCallbackRows(nullptr, 0);
}

void CMenuControls_KeyboardConfig::RefreshKeyPrompts()
{
    const IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    // A new fill follows loaded language resources: every name is made again.
    const bool bNewTexts = s_nKeyPromptsFill != GetInlineTagFillCount();
    s_nKeyPromptsFill = GetInlineTagFillCount();
    for (int32_t i = 0; i < kKeyPromptCount; ++i)
    {
        SKeyBinding binding;
        if (i == kPromptEnter)
            binding = SKeyBinding{kKeyEnter, 0};
        else if (i == kPromptEscape)
            binding = SKeyBinding{kKeyEscape, 0};
        else if (pRecord)
            binding = pRecord->GetKeyBinding(kKeyboardBindingRows[i].anGoals[0]);
        SKeyPrompt& prompt = s_aKeyPrompts[i];
        // Number and type are both compared because they overlap: key 1 and mouse button 1 share
        // the number and differ in type. Unchanged prompts are skipped, which keeps the call cheap
        // enough for each frame.
        if (!bNewTexts && prompt.bMade && prompt.binding.nKey == binding.nKey && prompt.binding.nType == binding.nType)
            continue;
        // Stored first, since MakeKeyPromptName reads the binding from the prompt.
        prompt.binding = binding;
        MakeKeyPromptName(prompt);
    }
}

const GlyphCode* CMenuControls_KeyboardConfig::GetKeyPromptName(int32_t nPrompt)
{
    return IsKeyPrompt(nPrompt) ? s_aKeyPrompts[nPrompt].aName : nullptr;
}

void CMenuControls_KeyboardConfig::MeasureKeyPrompt(int32_t nPrompt, float* pWidth, float* pHeight)
{
    *pWidth = *pHeight = 0.0f;
    // With no font, a wrong number or an empty name both sizes stay 0, which DrawKeyPrompt takes
    // as nothing to draw. Otherwise the margin counts on both sides: a name 30 wide with a margin
    // of 4 measures 38.
    CZorvFont* pFont = GetResourceFont(kRowFont);
    if (!pFont || !IsKeyPrompt(nPrompt) || s_aKeyPrompts[nPrompt].aName[0] == kGlyphEnd)
        return;
    CZorvFont::GetTextSize(pFont, s_aKeyPrompts[nPrompt].aName, pWidth, pHeight, false);
    *pWidth += 2.0f * kKeyPromptMargin;
}

void CMenuControls_KeyboardConfig::DrawKeyPrompt(int32_t nPrompt, float* pX, float* pY, bool bDraw)
{
    float w = 0.0f, h = 0.0f;
    MeasureKeyPrompt(nPrompt, &w, &h);
    if (w <= 0.0f)
        return;
    CZorvFont* pFont = GetResourceFont(kRowFont);
    // The name starts one margin in, and the pen then moves by the full measured width whether or
    // not it was drawn, so measuring and drawing passes lay out the text alike. The vertical
    // position is not changed.
    if (bDraw && pFont)
        pFont->DrawTextBatched(*pX + kKeyPromptMargin, *pY, s_aKeyPrompts[nPrompt].aName, 0.0f, 0xFF000000u, 1.0f, 0,
                               false, 0);
    *pX += w;
}

std::unique_ptr<CGameMenu> CMenuControls_KeyboardConfig::CreateScreen()
{
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuControls_KeyboardConfig";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuControls_KeyboardConfig::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float dt) { CMenuControls_KeyboardConfig::Update(menus, dt); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuControls_KeyboardConfig::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
