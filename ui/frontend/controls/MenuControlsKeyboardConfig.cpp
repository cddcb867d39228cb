/*
 * Runs the screen on which the player gives actions other keys or mouse buttons, and names and
 * draws the keys that game texts embed as inline prompts. Open copies the bindings from the
 * controls record into the rows, a chosen row captures a new one, and validating writes the rows
 * back, while cancelling restores the copy Open had the record keep. Update first changes the
 * screen's own state (highlight, pressed row, scroll) and then pushes it onto the widgets, so that
 * state and not the widgets' decides. The prompts work without the screen being open:
 * RefreshKeyPrompts caches their names from the record, and the tag callbacks lay out and draw
 * from that cache.
 */
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/InputDevice.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "platform/window/InputPC.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/frontend/controls/ButtonKeyboardConfig.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/KeyPromptText.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/ListNavigation.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/framework/menus/MenuCodes.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

// A row's index here is also its button code, its place in the widget arrays, its prompt number
// and its offset from kTagRowKeyFirst, so inserting or reordering rows shifts all of these and
// kHiddenRow with them. The first goal of a row must be a real one, because bindings are read back
// through anGoals[0] without a test for -1.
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

constexpr float kKeyboardConfigInnerHeight = 750.0f;

// Keys named by a text of the game, and their texts.
struct SNamedKey
{
    int32_t nKey;
    int32_t nTextId;
};
// GetKeyName searches this list before it asks the system, so an entry here overrides the system's
// name. The search does not stop at a match: were a key listed twice, the later entry would win.
constexpr SNamedKey kNamedKeys[] = {
    {40, 0x1023148},  {105, 0x1023149}, {106, 0x1023154}, {115, 0x1023157}, {117, 0x1023155}, {119, 0x1023150},
    {120, 0x102314D}, {121, 0x1023151}, {122, 0x102314A}, {123, 0x102314B}, {124, 0x1023153}, {125, 0x102314C},
    {126, 0x1023152}, {127, 0x102314F}, {128, 0x102314E}, {131, 0x1023156}, {221, 0x1023158},
};

// The bottom row left to right.
constexpr int32_t kBottomCodes[3] = {KeyboardConfig::kCodeDefault, KeyboardConfig::kCodeCancel,
                                     KeyboardConfig::kCodeValidate};
// The three bottom arrays and m_apBottom share one index, so a change of order has to be made in
// all of them together.
constexpr float kBottomXs[3] = {KeyboardConfig::kDefaultX, KeyboardConfig::kCancelX, KeyboardConfig::kValidateX};
constexpr int32_t kBottomTexts[3] = {KeyboardConfig::kTextDefault, KeyboardConfig::kTextCancel,
                                     KeyboardConfig::kTextValidate};

// What the shell installs (main thread).
KeyboardConfig::SShellHooks s_KeyboardHooks;

// The inline key prompts' names, made outside the drawing. Main thread.
struct SKeyPrompt
{
    // The binding aName was made from; RefreshKeyPrompts compares it with the current one to
    // decide whether the name is stale.
    SKeyBinding binding;
    bool bMade = false;
    GlyphCode aName[KeyboardConfig::kKeyNameCapacity] = {};
};
// Indexed by prompt number: 0..22 follow the binding rows, then kPromptEnter (23) and
// kPromptEscape (24).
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
    // Stays the end code for a keyboard key or a missing frame text. The put helper drops end
    // codes, so the frame loops below then add nothing and need no test of their own.
    GlyphCode nFrame = kGlyphEnd;
    // The test of the first character is what makes reading the second one valid: in a text of one
    // character, pFrame[1] is the end code and the name simply gets no frame.
    if (prompt.binding.nType == 1 && nLength > 0)
        if (const GlyphCode* pFrame = CTextTable::GetText(KeyboardConfig::kTextMouseFrame); pFrame && pFrame[0] != kGlyphEnd)
            nFrame = pFrame[1];
    const int32_t nEscape = GetInlineTagEscape();
    int32_t n = 0;
    // Appends one code unless it is the end code, the tag escape or would take the last place. A
    // button name of 5 codes becomes 3 + 5 + 3 = 11; a name too long for the buffer loses its
    // tail, closing frame first.
    const auto put = [&](GlyphCode c) {
        if (c != kGlyphEnd && static_cast<int32_t>(c) != nEscape && n < KeyboardConfig::kKeyNameCapacity - 1)
            prompt.aName[n++] = c;
    };
    for (int32_t i = 0; i < KeyboardConfig::kMouseFrameCopies; ++i)
        put(nFrame);
    for (int32_t i = 0; i < nLength; ++i)
        put(aName[i]);
    for (int32_t i = 0; i < KeyboardConfig::kMouseFrameCopies; ++i)
        put(nFrame);
    // There is room for the end code in any case, since put stops at kKeyNameCapacity - 1.
    prompt.aName[n] = kGlyphEnd;
    prompt.bMade = true;
}

void DrawKeyPromptTag(float* pX, float* pY, void* pContext, uint32_t nFlags, int)
{
    // The fonts' batched drawing asks with the tags flag alone.
    constexpr uint32_t kBatchedTags = 2u;
    // The context is not an address: InstallKeyPrompts stored the prompt number itself in the
    // pointer, and it is cast back here. The flags must equal the tags flag exactly; with other
    // bits set the prompt still advances the position but is not drawn.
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

// The test to use wherever the player can reach a row. Row 15 fails it but passes
// IsKeyboardConfigRow, since its binding is still loaded and saved.
bool IsShownRow(int32_t nRow)
{
    return IsKeyboardConfigRow(nRow) && nRow != KeyboardConfig::kHiddenRow;
}

int32_t BottomIndex(int32_t nCode)
{
    for (int32_t i = 0; i < 3; ++i)
        if (kBottomCodes[i] == nCode)
            return i;
    return -1;
}

// The first key (1..144) held down, then the first mouse button (0..3, 8..17), which wins.
bool ScanForBinding(SKeyBinding& out)
{
    // out is written only when something is held, so a false result leaves the caller's value as
    // it was. The mouse is scanned second and overwrites a key found before it.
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

bool KeyboardConfigClipEquals(const SClipZoneRect& z)
{
    // Exact float comparison works here because GetRowsClipZone sets the zone from these same
    // constants, with no arithmetic in between.
    return z.m_fLeft == KeyboardConfig::kClipLeft && z.m_fTop == KeyboardConfig::kClipTop &&
           z.m_fRight == KeyboardConfig::kClipRight && z.m_fBottom == KeyboardConfig::kClipBottom &&
           z.m_nAlignment == e_ClipAlignCentre;
}

// The rows' clip zone of the table (main thread): found again after the table was cleared.
int32_t s_nKeyboardConfigClip = -1;
} // namespace

KeyboardConfig::SShellHooks CMenuControls_KeyboardConfig::SetShellHooks(const SShellHooks& hooks)
{
    // Hands back the hooks that were installed before, so a caller can put them back later.
    return std::exchange(s_KeyboardHooks, hooks);
}

void CMenuControls_KeyboardConfig::FillDefaults(IControlsScreenRecord& record)
{
    // Cleared first so that a goal no row names keeps no earlier key. A row with two goals writes
    // its default to both: row 5 gives mouse button 10 to goals 23 and 24.
    record.ClearKeyBindings();
    for (const SKeyboardBindingRow& row : kKeyboardBindingRows)
        for (const int32_t nGoal : row.anGoals)
            if (nGoal >= 0)
                record.SetKeyBinding(nGoal, SKeyBinding{row.nKey, row.nType});
    record.SetLayoutFlag(0);
}

CMenuControls_KeyboardConfig::CMenuControls_KeyboardConfig()
{
    m_fOpenTime = kTransitionTime;
    m_fCloseTime = kTransitionTime;
    SetMatrixCount(2);
    // Matrix 0 holds caption and key button side by side, one line per binding row; matrix 1 is
    // the single line of three bottom buttons.
    SetMatrix(new CGameButtonMatrix(kRowCount, 2), 0, true);
    SetMatrix(new CGameButtonMatrix(1, 3), 1, false);
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        const float y = RowTop(r);
        // The action's caption: a disabled button on the plain box.
        auto* pCaption = new CGameButton(kCaptionX, y, int32_t(kDefaultFontId), nullptr, 0, kCaptionWidth, kRowHeight);
        pCaption->m_nPanelFrame = -1;
        pCaption->m_PanelRegion = {int32_t(MenuSprites::kBlankTexture), 0.0f, 0.0f, 1.0f, 1.0f};
        // No text yet: screens are built before the resource banks are loaded, so Open fills the
        // captions in.
        pCaption->SetText(nullptr, kRowTextSize, false, true, int32_t(kDefaultFontId), kCaptionColour, 0);
        m_apCaptions[r] = pCaption;
        AddButton(pCaption, 0, r, r, 0);
        auto* pKey = new CButtonKeyboardConfig(kKeyX, y, kKeyWidth, kRowHeight, int32_t(kDefaultFontId), kRowTextSize, kKeyColour);
        m_apKeys[r] = pKey;
        AddButton(pKey, 0, r, r, 1);
        // The hidden row gets its widgets too, so m_apCaptions and m_apKeys have no null entries
        // and the loops over the rows can use them unchecked.
        if (!IsShownRow(r))
        {
            pCaption->SetVisible(false);
            pKey->SetVisible(false);
        }
    }
    for (int32_t i = 0; i < 3; ++i)
    {
        m_apBottom[i] = new CButtonMenu(kBottomXs[i], kBottomY, int32_t(kLargeFontId), nullptr, kBottomWidth, kRowHeight);
        AddButton(m_apBottom[i], 1, kBottomCodes[i], 0, i);
    }
    // The screen leads the widgets: its matrices take no input of their own.
    for (int32_t n = 0; n < 2; ++n)
        if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(n))
            pMatrix->SetDeviceMask(0);
}

CMenuControls_KeyboardConfig::~CMenuControls_KeyboardConfig() = default;

const CButtonKeyboardConfig* CMenuControls_KeyboardConfig::GetKeyButton(int32_t nRow) const
{
    return IsKeyboardConfigRow(nRow) ? m_apKeys[nRow] : nullptr;
}

void CMenuControls_KeyboardConfig::SyncWidgets()
{
    CEIHM_ButtonMatrix* pRows = GetMatrix(0);
    // ScrollBy takes a difference, so the matrix's present offset is taken off the wanted one.
    // With m_fScroll at 70 and the matrix at 0 it moves by -70; on the next call the difference is
    // 0 and nothing moves.
    if (pRows)
        pRows->ScrollBy(0.0f, -m_fScroll - pRows->GetScrollY());
    // The state is set only when it differs, because this runs on every update and would otherwise
    // set the same state again each time.
    const auto lit = [](CEIHM_Button* pButton, bool bLit) {
        const int32_t eWant = bLit ? e_ButtonState_Highlighted : e_ButtonState_Normal;
        if (pButton->GetState() != eWant)
            pButton->SetState(eWant);
    };
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        CButtonKeyboardConfig* pKey = m_apKeys[r];
        // Driven by m_nPressed and not by m_bListening, which turns on only after the listen
        // delay: the button shows its prompt from the moment it is chosen.
        pKey->SetListening(m_nPressed == r);
        pKey->SetBlinkClock(m_fClock);
        // A listening row gives up its highlight until the capture ends, even though m_nHighlight
        // may still name it.
        lit(pKey, m_nHighlight == r && m_nPressed != r);
        // A row shows while its line crosses the clip zone.
        const float fTop = RowTop(r) - m_fScroll;
        const bool bShown = IsShownRow(r) && fTop + kRowHeight > kClipTop && fTop < kClipBottom;
        pKey->SetVisible(bShown);
        m_apCaptions[r]->SetVisible(bShown);
    }
    for (int32_t i = 0; i < 3; ++i)
        lit(m_apBottom[i], m_nHighlight == kBottomCodes[i]);
}

CMenuControls_KeyboardConfig* CMenuControls_KeyboardConfig::Get()
{
    return FindMenu<CMenuControls_KeyboardConfig>(kMenuIndex);
}

void CMenuControls_KeyboardConfig::RefreshRowName(int32_t nRow)
{
    // nRow is used unchecked and must be 0..22. A binding without a name gives the button an empty
    // text.
    const SKeyBinding& b = m_aBindings[nRow];
    GlyphCode aName[kKeyNameCapacity];
    GetKeyName(b.nKey, b.nType, aName, kKeyNameCapacity);
    m_apKeys[nRow]->SetBinding(b.nKey, b.nType, aName);
}

// Each key button takes the binding of its row's first goal from the keyboard table.
void CMenuControls_KeyboardConfig::LoadKeyButtons()
{
    IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        // Only the first goal is read. If the record held different keys for the two goals of a
        // row, the second would be replaced by the first when the table is written. Without a
        // record the rows take default-constructed bindings.
        m_aBindings[r] = pRecord ? pRecord->GetKeyBinding(kKeyboardBindingRows[r].anGoals[0]) : SKeyBinding{};
        RefreshRowName(r);
    }
}

void CMenuControls_KeyboardConfig::ReleasePressedButton()
{
    // Drops a capture in progress without touching the row's binding. The times and m_Captured may
    // stay stale: ActivateButton resets the pressed time and the capture, and m_fCaptureTime is
    // read only after a new capture has set it.
    m_nPressed = -1;
    m_bInputHeld = false;
    m_bCapturePending = false;
    m_bListening = false;
}

// The highlighted row's line inside the clip zone.
void CMenuControls_KeyboardConfig::ScrollToRow(int32_t nRow)
{
    // Bottom button codes and the hidden row leave the scroll as it is, so callers can pass any
    // highlight code.
    if (!IsShownRow(nRow))
        return;
    const float fTop = RowTop(nRow);
    // Scrolling up puts the row at kFirstRowY, 10 units below the clip edge, so row 0 brings the
    // scroll back to exactly 0. Scrolling down goes just far enough to show the whole row: row 10
    // has its top at 855, which gives 855 + 60 - 837.5 = 77.5.
    if (fTop - m_fScroll < kClipTop)
        m_fScroll = fTop - kFirstRowY;
    else if (fTop + kRowHeight - m_fScroll > kClipBottom)
        m_fScroll = fTop + kRowHeight - kClipBottom;
    if (m_fScroll < 0.0f)
        m_fScroll = 0.0f;
}

void CMenuControls_KeyboardConfig::MoveHighlight(int32_t nStep)
{
    int32_t n = m_nHighlight;
    // The bottom line counts as one stop in the vertical cycle, whichever of its buttons is lit:
    // down leads to row 0, up to row 22.
    if (BottomIndex(n) >= 0)
        n = nStep > 0 ? 0 : kRowCount - 1;
    else
    {
        n += nStep;
        // Steps over the hidden row in the direction of travel: 14 goes to 16 and 16 goes to 14.
        // This relies on steps of 1 or -1.
        if (n == kHiddenRow)
            n += nStep;
        // Leaving the rows at either end lands on the default button: up from row 0 gives -1 and
        // down from row 22 gives 23, and both become kCodeDefault.
        if (n < 0 || n >= kRowCount)
            n = kCodeDefault;
    }
    m_nHighlight = n;
    ScrollToRow(n);
}

void CMenuControls_KeyboardConfig::MoveAlongBottom(int32_t nStep)
{
    // With a row highlighted the index is -1, so left and right do nothing there.
    const int32_t i = BottomIndex(m_nHighlight);
    if (i >= 0)
        m_nHighlight = kBottomCodes[ListNavigation::Wrap(i, nStep, 3)];
}

// A button chosen by the pad or the mouse: a key button starts listening, the others select their code.
void CMenuControls_KeyboardConfig::ActivateButton(int32_t nCode)
{
    if (IsShownRow(nCode))
    {
        PlayMenuSound(kInterfaceSoundClick);
        m_nPressed = nCode;
        m_fPressedTime = 0.0f;
        // Clearing the hold flag makes UpdateCapture wait out kListenDelay again, so the key or
        // button that chose this row is not taken as its new binding at once.
        m_bInputHeld = false;
        m_bCapturePending = false;
        m_Captured = SKeyBinding{};
    }
    // For a row this only marks the screen as changed. The mark is thus set when listening starts,
    // and stays even if the same key is chosen again.
    SelectMenu(nCode);
}

// The listening key button's step: the matrix's input is held after the listen delay, every key seen
// held restarts the release count, and the binding completes once the key has been released long enough.
void CMenuControls_KeyboardConfig::UpdateCapture(float dt)
{
    // Needs m_nPressed to be a valid row, as it indexes m_aBindings below. Example: a row is
    // chosen at 0 s, scanning starts at 0.2 s, a key is last seen held at 0.6 s, and the binding
    // completes on the first update past 0.7 s.
    m_fPressedTime += dt;
    if (!m_bInputHeld && m_fPressedTime >= kListenDelay)
    {
        m_bInputHeld = true;
        m_bListening = true;
    }
    if (!m_bInputHeld)
        return;
    SKeyBinding seen;
    if (ScanForBinding(seen))
    {
        // Overwritten on each step that finds something held, so with several keys pressed in turn
        // the last one seen before the release wins.
        m_Captured = seen;
        m_bListening = false;
        m_bCapturePending = true;
        m_fCaptureTime = m_fPressedTime;
    }
    // No other row is compared, so the same key can end up on several rows.
    if (m_bCapturePending && m_fPressedTime - m_fCaptureTime > kReleaseDelay)
    {
        // Copied because ReleasePressedButton sets m_nPressed to -1 before the log line uses the
        // row.
        const int32_t nRow = m_nPressed;
        m_aBindings[nRow] = m_Captured;
        RefreshRowName(nRow);
        m_nHighlight = nRow;
        ReleasePressedButton();
        LogPrintf("Keyboard bindings: row %d takes %s %d\n", nRow, m_Captured.nType == 1 ? "mouse button" : "key",
                  m_Captured.nKey);
    }
}

// The rows' bindings written to the keyboard table, saved and applied.
void CMenuControls_KeyboardConfig::WriteKeyboardTable(IControlsScreenRecord& record) const
{
    record.ClearKeyBindings();
    // The loop includes the hidden row: the table has just been cleared, and skipping row 15 would
    // leave its goal without a key.
    for (int32_t r = 0; r < kRowCount; ++r)
        for (const int32_t nGoal : kKeyboardBindingRows[r].anGoals)
            if (nGoal >= 0)
                record.SetKeyBinding(nGoal, m_aBindings[r]);
    record.SetLayoutFlag(0);
    // A failed save is only logged. The bindings are applied all the same and hold for the running
    // game.
    if (!record.Save())
        LogPrintf("Keyboard bindings: the controls could not be saved\n");
    record.Apply();
}

void CMenuControls_KeyboardConfig::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuControls_KeyboardConfig");
    m_bChanged = false;
    m_bAsking = false;
    m_nChoice = kMenuCodeNone;
    // Clears whatever an earlier showing left behind, so the screen cannot open with a row still
    // listening.
    ReleasePressedButton();
    LoadKeyButtons();
    m_nHighlight = 0;
    m_fScroll = 0.0f;
    // Looked up at each opening and not once, so the captions follow the texts loaded at that
    // time.
    for (int32_t r = 0; r < kRowCount; ++r)
        m_apCaptions[r]->SetText(CTextTable::GetText(kKeyboardBindingRows[r].nCaptionId), kRowTextSize, false, true,
                                 int32_t(kDefaultFontId), kCaptionColour, 0);
    for (int32_t i = 0; i < 3; ++i)
        m_apBottom[i]->SetText(CTextTable::GetText(kBottomTexts[i]), CButtonMenu::CaptionSize(int32_t(kLargeFontId)), true,
                               false, int32_t(kLargeFontId), 0x79671Cu, CButtonMenu::kHighlightCaptionColour);
    if (CEIHM_ButtonMatrix* pRows = GetMatrix(0))
    {
        CEIHM_ButtonMatrix::SScrollView view = pRows->GetScrollView();
        // Asked for again at each opening because the clip table may have been cleared since,
        // which would make an old zone number meaningless.
        view.nZone = GetRowsClipZone();
        view.content = {kClipLeft, kClipTop, kClipRight, kFirstRowY + kRowStep * float(kRowCount - 1)};
        pRows->SetScrollView(view);
    }
    // The widgets are brought in line here so that a frame drawn before the first Update already
    // shows the reset state.
    SyncWidgets();
    CentreCursor();
    // The copy is what cancel restores, so it must be taken before anything on this screen, such
    // as the default button, writes to the record.
    if (IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord())
        pRecord->KeepCopy();
}

void CMenuControls_KeyboardConfig::Update(float dt)
{
    // UpdateScreen returns early in several places; keeping it a separate method guarantees that
    // SyncWidgets still runs after each of them.
    UpdateScreen(dt);
    SyncWidgets();
}

void CMenuControls_KeyboardConfig::UpdateScreen(float dt)
{
    CGameMenu::Update(dt);
    m_fClock += dt;
    if (GetState() == e_MenuState_Closed)
        return;
    // Tested before the navigation, and returning from it, so a key pressed for a binding does not
    // also move the highlight or back out of the screen.
    if (m_nPressed >= 0)
    {
        UpdateCapture(dt);
        return;
    }
    if (!IsOpenOnTop(kMenuIndex))
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up))
        MoveHighlight(-1);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down))
        MoveHighlight(1);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Left))
        MoveAlongBottom(-1);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Right))
        MoveAlongBottom(1);
    // The highlight and the hit test go in together, so one call covers the pad's confirm and the
    // mouse. A negative result means nothing was chosen in this update.
    const int32_t nChosen = ListNavigation::ChosenEntry(m_nHighlight, [this](float x, float y) { return ButtonAt(x, y); });
    if (nChosen >= 0)
        ActivateButton(nChosen);
}

void CMenuControls_KeyboardConfig::Close(int32_t nCode)
{
    // Only the first choice counts. m_nChoice keeps it through the closing transition until
    // OnClosed reads it.
    if (m_nChoice != kMenuCodeNone || GetState() == e_MenuState_Closing)
        return;
    ReleasePressedButton();
    m_nChoice = nCode;
    // The base method is called by name: this class's SelectMenu would return at once, as
    // m_nChoice has just been set.
    CGameMenu::SelectMenu(nCode);
}

void CMenuControls_KeyboardConfig::SelectMenu(int32_t nCode)
{
    // Choices are ignored while the screen is not on the stack or has already taken one, which
    // also covers a late answer from the confirmation.
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || m_nChoice != kMenuCodeNone ||
        GetState() == e_MenuState_Closing)
        return;
    IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    if (IsKeyboardConfigRow(nCode))
    {
        m_bChanged = true;
        return;
    }
    switch (nCode)
    {
    case kCodeDefault:
        // The defaults go straight into the record but are neither saved nor applied here.
        // Validate does that, and cancel undoes them through the copy. Reloading the buttons also
        // drops bindings captured since the opening.
        if (pRecord)
        {
            FillDefaults(*pRecord);
            LoadKeyButtons();
        }
        return;
    case kCodeValidate:
        // Refused while a row waits for its key, so the table is not written in the middle of a
        // capture.
        if (m_bListening)
            return;
        if (pRecord)
            WriteKeyboardTable(*pRecord);
        Close(kCodeValidate);
        return;
    case kCodeCancel:
        if (pRecord)
            pRecord->RestoreCopy();
        if (!m_bListening)
            Close(kCodeCancel);
        return;
    case kMenuCodeBack:
        // m_bChanged reflects rows that were set listening, not the default button. Using default
        // alone therefore lets back leave without a question, and the cancel path restores the
        // record.
        if (!m_bChanged)
        {
            // Without changes back is a cancel: the defaults button too changed the table only until then.
            SelectMenu(kCodeCancel);
            return;
        }
        // One question at a time: pressing back again while the pop-up waits does not open a
        // second one.
        if (m_bAsking)
            return;
        if (!s_KeyboardHooks.pfnAskConfirmation)
        {
            LogPrintf("Keyboard bindings: no confirmation to ask, the screen stays open\n");
            return;
        }
        // Set before the call because AnswerConfirmation ignores answers while it is false; an
        // answer given from within the hook would otherwise be lost.
        m_bAsking = true;
        s_KeyboardHooks.pfnAskConfirmation(kTextConfirmLeave, &OnConfirmAnswer);
        return;
    default:
        return;
    }
}

void CMenuControls_KeyboardConfig::AnswerConfirmation(int32_t nAnswer)
{
    // An answer nobody is waiting for, such as a second one, is dropped. An answer other than
    // confirmed just ends the question and leaves the screen open with its changes.
    if (!m_bAsking)
        return;
    m_bAsking = false;
    if (nAnswer == CMenuPopUpConfirmation::kAnswerConfirmed)
        SelectMenu(kCodeCancel);
}

void CMenuControls_KeyboardConfig::OnConfirmAnswer(int32_t nAnswer)
{
    // The callback carries no screen pointer, so the screen is looked up when the answer arrives,
    // and nothing happens if it is not registered then.
    if (CMenuControls_KeyboardConfig* pScreen = Get())
        pScreen->AnswerConfirmation(nAnswer);
}

void CMenuControls_KeyboardConfig::OnClosed()
{
    CGameMenu::OnClosed();
    // Copied and then reset, since SelectMenu refuses choices while m_nChoice is set. A screen
    // that closed without a choice does not bring up the hub.
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    ReleasePressedButton();
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus || nCode == kMenuCodeNone)
        return;
    LogPrintf("Keyboard bindings closed (code %d)\n", nCode);
    // Back to the hub, the pointer at the centre.
    CentreCursor();
    pMenus->PushMenu(CMenuChooseControls::kMenuIndex, 1, 1);
}

SKeyBinding CMenuControls_KeyboardConfig::GetRowBinding(int32_t nRow) const
{
    return IsKeyboardConfigRow(nRow) ? m_aBindings[nRow] : SKeyBinding{};
}

const GlyphCode* CMenuControls_KeyboardConfig::GetRowCaption(int32_t nRow) const
{
    if (!IsKeyboardConfigRow(nRow))
        return nullptr;
    return m_apKeys[nRow]->GetShownCaption();
}

float CMenuControls_KeyboardConfig::RowTop(int32_t nRow)
{
    // The row after the hidden one takes over its line: rows 15 and 16 both give 155 + 70 * 15 =
    // 1205, and row 14 gives 1135.
    const int32_t nLine = nRow <= kHiddenRow ? nRow : nRow - 1;
    return kFirstRowY + kRowStep * static_cast<float>(nLine);
}

int32_t CMenuControls_KeyboardConfig::ButtonAt(float fX, float fY) const
{
    for (const CButtonMenu* pButton : m_apBottom)
        if (pButton->HitTest(fX, fY))
            return pButton->code;
    // Only key buttons are tested, so a click on a caption chooses nothing. The hidden row has to
    // be skipped because it lies on the same line as row 16.
    for (int32_t r = 0; r < kRowCount; ++r)
        if (IsShownRow(r) && m_apKeys[r]->HitTest(fX, fY))
            return r;
    return -1;
}

int32_t CMenuControls_KeyboardConfig::GetKeyName(int32_t nKey, int32_t nType, GlyphCode* pOut, int32_t nCapacity)
{
    if (!pOut || nCapacity <= 0)
        return 0;
    // The text is ended before the checks below, so an early return of 0 leaves an empty string
    // and not stale codes.
    pOut[0] = kGlyphEnd;
    if (nKey < 0 || nType < 0)
        return 0;
    int32_t nTextId = -1;
    if (nType == 1)
    {
        // A mouse binding read from a controls file may hold any number: only the mouse's buttons are named.
        if (nKey > kLastMouseButton)
            return 0;
        // The mouse texts are consecutive: button 11 gives 0x1023159 + 11 = 0x1023164.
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
        // A missing text falls through the loop and yields an empty name with length 0; the
        // system's name is not tried in its place.
        for (; pText && pText[n] != kGlyphEnd && n < nCapacity - 1; ++n)
            pOut[n] = pText[n];
        pOut[n] = kGlyphEnd;
        return n;
    }
    // The system's name of the key, at most 127 characters.
    constexpr int32_t kSystemNameCapacity = 512;
    constexpr int32_t kSystemNameGlyphs = 128;
    char aName[kSystemNameCapacity];
    // The range test comes first so that ScanCodeOfKey is not called for kKeyNone or anything
    // above it.
    if (nKey >= kKeyNone || GetKeyNamePC(ScanCodeOfKey(nKey), aName, kSystemNameCapacity) <= 0)
        return 0;
    return CZorvFont::ToGlyphs(aName, pOut, static_cast<size_t>(std::min(nCapacity, kSystemNameGlyphs)));
}

int32_t CMenuControls_KeyboardConfig::GetRowsClipZone()
{
    SClipZoneRect zone;
    SClipZoneRect::Clear(&zone);
    // The remembered number is not enough: after a clear the same slot may hold another menu's
    // zone, so its contents are compared before it is reused.
    if (CEIHM_ClipZone::GetZone(s_nKeyboardConfigClip, &zone) && KeyboardConfigClipEquals(zone))
        return s_nKeyboardConfigClip;
    SClipZoneRect::Set(&zone, kClipLeft, kClipTop, kClipRight, kClipBottom, 0.0f, 0.0f, e_ClipAlignCentre);
    s_nKeyboardConfigClip = CEIHM_ClipZone::AddZone(zone);
    return s_nKeyboardConfigClip;
}

void CMenuControls_KeyboardConfig::DrawMain()
{
    // Without the hook the player counts as not using keyboard and mouse.
    const bool bKeyboardMouse = s_KeyboardHooks.pfnIsKeyboardMouse && s_KeyboardHooks.pfnIsKeyboardMouse();
    DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kKeyboardConfigInnerHeight, kTextTitle,
                    !bKeyboardMouse);
    // The widgets: the rows in their clip zone, moved up by the scroll, and the bottom row.
    CGameMenu::DrawMain();
}

void CMenuControls_KeyboardConfig::InstallKeyPrompts()
{
    SInlineTagCallbackRow aRows[kKeyPromptCount];
    for (int32_t i = 0; i < kKeyPromptCount; ++i)
    {
        // Row prompts count up from kTagRowKeyFirst, so row 3 answers to 0x10258C6; Enter and
        // Escape have tag names outside that run.
        aRows[i].nNameId = i == kPromptEnter ? kTagEnter : i == kPromptEscape ? kTagEscape : kTagRowKeyFirst + uint32_t(i);
        aRows[i].pfnDraw = &DrawKeyPromptTag;
        aRows[i].pfnMeasure = &MeasureKeyPromptTag;
        aRows[i].pContext = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    }
    // The old names are emptied and remade before the callbacks are registered, so a tag drawn
    // from then on finds either a current name or an empty one, which draws nothing.
    for (SKeyPrompt& prompt : s_aKeyPrompts)
    {
        prompt.bMade = false;
        prompt.aName[0] = kGlyphEnd;
    }
    RefreshKeyPrompts();
    SetInlineTagCallbackRows(aRows, kKeyPromptCount);
}

void CMenuControls_KeyboardConfig::RemoveKeyPrompts()
{
    SetInlineTagCallbackRows(nullptr, 0);
}

void CMenuControls_KeyboardConfig::RefreshKeyPrompts()
{
    // The names are glyph strings of the banks' texts and code page: before the language resources are
    // loaded none can be made, and none is marked made, so the first refresh after loading makes them all.
    if (!GetResourceData(GetCurrentCodePage(), nullptr))
        return;
    const IControlsScreenRecord* pRecord = CMenuChooseControls::GetRecord();
    // A new fill follows loaded language resources: every name is made again.
    const bool bNewTexts = s_nKeyPromptsFill != GetInlineTagFillCount();
    // Stored only after the code page test above has passed, so a fill that happens before the
    // language is loaded is still seen as new on a later call.
    s_nKeyPromptsFill = GetInlineTagFillCount();
    for (int32_t i = 0; i < kKeyPromptCount; ++i)
    {
        // A row prompt without a controls record keeps this default-constructed binding; Enter and
        // Escape do not depend on the record.
        SKeyBinding binding;
        if (i == kPromptEnter)
            binding = SKeyBinding{kKeyEnter, 0};
        else if (i == kPromptEscape)
            binding = SKeyBinding{kKeyEscape, 0};
        else if (pRecord)
            binding = pRecord->GetKeyBinding(kKeyboardBindingRows[i].anGoals[0]);
        SKeyPrompt& prompt = s_aKeyPrompts[i];
        // Called every frame, so a name is rebuilt only when its binding or the texts changed.
        if (!bNewTexts && prompt.bMade && prompt.binding.nKey == binding.nKey && prompt.binding.nType == binding.nType)
            continue;
        prompt.binding = binding;
        MakeKeyPromptName(prompt);
    }
}

const GlyphCode* CMenuControls_KeyboardConfig::GetKeyPromptName(int32_t nPrompt)
{
    return IsKeyPrompt(nPrompt) ? s_aKeyPrompts[nPrompt].aName : nullptr;
}

void CMenuControls_KeyboardConfig::SetKeyPromptHighlight(bool bOn)
{
    KeyPromptText::SetHighlight(bOn);
}

bool CMenuControls_KeyboardConfig::IsKeyPromptHighlight()
{
    return KeyPromptText::IsHighlight();
}

CMenuControls_KeyboardConfig::SKeyCapLayout CMenuControls_KeyboardConfig::LayOutKeyPrompt(int32_t nPrompt)
{
    SKeyCapLayout layout;
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    // An unavailable font, a number out of range or an empty name returns the default layout. Its
    // cap of -1 tells the callers to draw nothing, and its advance is 0.
    if (!pFont || !IsKeyPrompt(nPrompt) || s_aKeyPrompts[nPrompt].aName[0] == kGlyphEnd)
        return layout;
    const GlyphCode* pName = s_aKeyPrompts[nPrompt].aName;
    const float fSize = pFont->m_fSize;
    layout.fTextSize = fSize;
    CZorvFont::GetTextSize(pFont, pName, &layout.fTextWidth, &layout.fTextHeight, false);
    if (s_aKeyPrompts[nPrompt].binding.nType == 1)
    {
        // A mouse button: its framed name over the mouse cap, which is scaled to the font's size.
        const MenuSprites::SAtlasCell mouse = MenuSprites::GetAtlasCell(kMouseCapSprite);
        layout.nCap = kMouseCapSprite;
        layout.fCapScale = float(mouse.nHeight) * 3.0f * fSize / 12000.0f / 2.0f;
        layout.fAdvance = layout.fTextWidth;
        return layout;
    }
    // A key: the smallest cap whose width (with a fifth to spare) holds the name; the largest cap when none
    // does, the name's size lowered until it fits (never below kKeyPromptMinSize).
    const float g = float(MenuSprites::GetAtlasCell(MenuSprites::kKeyCapFirst).nHeight) * 6.0f * fSize / 12000.0f * 0.75f;
    layout.fCapScale = g;
    // Preset to the largest cap, which remains if the loop finds none wide enough. At a scale of
    // 0.9 a cell 100 wide offers 100 * 0.9 * 0.8 = 72 units, and the name must be narrower than
    // that.
    layout.nCap = MenuSprites::kKeyCapFirst + kKeyCapSizes - 1;
    for (int32_t i = 0; i < kKeyCapSizes; ++i)
        if (float(MenuSprites::GetAtlasCell(MenuSprites::kKeyCapFirst + i).nWidth) * g * 0.8f > layout.fTextWidth)
        {
            layout.nCap = MenuSprites::kKeyCapFirst + i;
            break;
        }
    const float fLargest = float(MenuSprites::GetAtlasCell(layout.nCap).nWidth) * g * 0.8f;
    float fText = fSize;
    // Does not run when a cap was found, as that cap is already wider than the name. The second
    // test looks one step ahead so the size never drops below the minimum, and a very long name
    // may still be wider than its cap.
    while (fLargest <= layout.fTextWidth && fText - kKeyPromptSizeStep >= kKeyPromptMinSize)
    {
        fText -= kKeyPromptSizeStep;
        pFont->SetSize(fText);
        CZorvFont::GetTextSize(pFont, pName, &layout.fTextWidth, &layout.fTextHeight, false);
    }
    // The font is shared with the text being laid out, so the size changed for measuring must be
    // put back before returning.
    if (fText != fSize)
        pFont->SetSize(fSize);
    layout.fTextSize = fText;
    // Uses the cap's full width, not the four fifths used for fitting: a cell 100 wide at 0.9
    // advances 90 + 3 = 93.
    layout.fAdvance = float(MenuSprites::GetAtlasCell(layout.nCap).nWidth) * g + kKeyPromptMargin;
    return layout;
}

void CMenuControls_KeyboardConfig::MeasureKeyPrompt(int32_t nPrompt, float* pWidth, float* pHeight)
{
    // Measuring and drawing share LayOutKeyPrompt, so the room reserved in a line matches what
    // DrawKeyPrompt advances by.
    const SKeyCapLayout layout = LayOutKeyPrompt(nPrompt);
    *pWidth = layout.fAdvance;
    *pHeight = layout.nCap < 0 ? 0.0f
                               : std::max(layout.fTextHeight,
                                          float(MenuSprites::GetAtlasCell(layout.nCap).nHeight) * layout.fCapScale);
}

void CMenuControls_KeyboardConfig::DrawKeyPrompt(int32_t nPrompt, float* pX, float* pY, bool bDraw)
{
    const SKeyCapLayout layout = LayOutKeyPrompt(nPrompt);
    // A prompt without a name leaves the position untouched. Otherwise x moves on even when bDraw
    // is false, and y is never changed.
    if (layout.nCap < 0)
        return;
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    if (bDraw && pFont)
    {
        const MenuSprites::SAtlasCell cell = MenuSprites::GetAtlasCell(layout.nCap);
        const bool bMouse = layout.nCap == kMouseCapSprite;
        const float fCapWidth = float(cell.nWidth) * layout.fCapScale;
        // The cap's centre in the font's units: after the margin for a key, on the name for a mouse button.
        const float fCentreX = bMouse ? *pX + layout.fTextWidth * 0.5f : *pX + kKeyPromptMargin + fCapWidth * 0.5f;
        const float fCentreY = *pY + layout.fTextHeight * 0.5f;
        // The font's units to the design space of the sprites.
        float sx = fCentreX, sy = fCentreY;
        pFont->TransformPoint(&sx, &sy, true);
        // The lower bound of 1 keeps the division valid when the font has no screen size yet; the
        // absolute values here and in the scales keep a negative height or scale from mirroring
        // the sprite.
        const float fToDesignX = CEIHM_DrawInterface::kDesignWidth / std::max(1.0f, pFont->m_fScreenWidth);
        const float fToDesignY = CEIHM_DrawInterface::kDesignHeight / std::max(1.0f, std::fabs(pFont->m_fScreenHeight));
        const float fScaleX = layout.fCapScale * std::fabs(pFont->m_fScaleX) * fToDesignX;
        const float fScaleY = layout.fCapScale * std::fabs(pFont->m_fScaleY) * fToDesignY;
        CEIHM_DrawInterface& draw = GetDrawInterface();
        draw.DrawMenuSprite(layout.nCap, true, sx * fToDesignX, sy * fToDesignY, fScaleX, fScaleY, 0xFF808080u, true);
        // The glows are stored in the same order as the caps, with the mouse cap right after the
        // three key caps, so one offset serves both: cap 140 is 3 past the first and takes glow
        // 162.
        if (KeyPromptText::IsHighlight())
            draw.DrawMenuSprite(MenuSprites::kGlowFirst + (layout.nCap - MenuSprites::kKeyCapFirst), true, sx * fToDesignX,
                                sy * fToDesignY, fScaleX, fScaleY, 0xFF808080u, true);
        // The name centred on its cap in the font's colour (kept as it was).
        const uint32_t nColour = pFont->m_nColour;
        const float fSize = pFont->m_fSize;
        // The name was measured at the layout's size, so it has to be drawn at that size for the
        // centring to hold.
        if (layout.fTextSize != fSize)
            pFont->SetSize(layout.fTextSize);
        pFont->DrawTextBatched(fCentreX - layout.fTextWidth * 0.5f, *pY, s_aKeyPrompts[nPrompt].aName, 0.0f, 0xFF000000u,
                               1.0f, 0, false, 0);
        if (layout.fTextSize != fSize)
            pFont->SetSize(fSize);
        // Put back, like the size, so the text that follows the prompt in the same line continues
        // in its own colour.
        pFont->m_nColour = nColour;
    }
    *pX += layout.fAdvance;
}
