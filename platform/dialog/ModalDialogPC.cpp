// Developer dialogs in an SDL window of their own.
//
// [SECTION] layout
// [SECTION] drawing
// [SECTION] events
// [SECTION] back-end
#include "platform/dialog/ModalDialogPC.h"

#include "platform/process/CallTrace.h"
#include "platform/dialog/DialogFontPC.h"
#include "platform/dialog/MessageBoxPC.h"
#include "platform/window/WindowPC.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Shows a developer dialog in a modal SDL window and turns SDL input into calls to the dialog's
// procedure. Run lays the template out, opens the window and loops until the dialog has ended:
// draw if something changed, wait for events, handle them. An event watch copies the window's
// events into a locked queue on whichever thread pumps SDL, and the dialog's thread empties that
// queue, so drawing and procedure calls stay on the calling thread. The running state sits on
// Run's stack and is reached through m_pShown, which the query methods read and which is null
// between dialogs.
constexpr int32_t kMargin = 10;
constexpr int32_t kLineHeight = 20;     // one check box, number box or label
constexpr int32_t kBoxSize = 11;        // a check box's square
constexpr int32_t kBoxGap = 6;          // between a check box and its text, a label and its number box
constexpr int32_t kNumberChars = 11;    // "-2147483648"
constexpr int32_t kNumberBoxHeight = 15;
constexpr int32_t kNumberBoxPadding = 3;
constexpr int32_t kTextBoxChars = 48;   // the characters a text box shows; a longer text shows its end
constexpr int32_t kButtonHeight = 20;
constexpr int32_t kButtonMinWidth = 56;
constexpr int32_t kButtonPadding = 8;   // each side of a button's text
constexpr int32_t kButtonGap = 6;
// Taken off each side of the 11-pixel square, so the mark is 11 - 2 * 3 = 5 pixels wide and high.
constexpr int32_t kCheckInset = 3;      // the mark inside a checked box
// Lines are 20 pixels apart and their controls 15 high, so a ring reaching 2 pixels above and
// below takes 19 and stays clear of the next line's control.
constexpr int32_t kFocusOutset = 2;
constexpr uint32_t kWaitSliceMs = 50;   // how often a wait looks whether video still runs

// Colours are 0xRRGGBB, the form SetColour splits and ReadPixel returns.
constexpr uint32_t kColourFace = 0xD4D0C8;
constexpr uint32_t kColourPressed = 0xA8A49C;
constexpr uint32_t kColourText = 0x000000;
constexpr uint32_t kColourField = 0xFFFFFF;
constexpr uint32_t kColourFrame = 0x404040;
constexpr uint32_t kColourFocus = 0x0050C0;

// The open dialog's window: set and cleared by the dialog's thread, read by event watches on any thread.
std::atomic<uint32_t> s_nOpenDialogWindow{0};
} // namespace

// Lives on Run's stack for the length of one dialog. The event watch and m_pShown hold its
// address, so both must let go of it before Run returns.
struct CWindowDialogBackendPC::SShown
{
    struct SControl
    {
        int32_t nId = 0;
        int32_t nKind = e_DialogButton;
        std::string sText;
        SDialogRect rect;  // where a click lands
        SDialogRect field; // a check box's square, a number box's field
    };

    CModalDialog* pDialog = nullptr;
    // In the template's order, buttons included. nFocus and nPressed are indices into it, so it
    // must not be reordered or shrunk once LayOut has filled it.
    std::vector<SControl> controls;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    SDL_Window* pWindow = nullptr;
    SDL_Surface* pSurface = nullptr; // the frame, drawn by pRenderer and copied to the window
    SDL_Renderer* pRenderer = nullptr;
    // Set before the event watch is added and left alone afterwards, which is why the watch can
    // read it without the lock.
    uint32_t nWindowId = 0;
    int nFocus = -1;   // index in controls
    int nPressed = -1; // the control the left button went down on

    // Events for the window (and quit), collected by the event watch on whichever thread pumps SDL's
    // events; the lock guards the queue, the dialog's thread takes them.
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<SDL_Event> events;
};

namespace
{
using SShownControl = CWindowDialogBackendPC::SShown::SControl;
using SShownDialog = CWindowDialogBackendPC::SShown;

// [SECTION] layout
bool IsEditField(int32_t nKind)
{
    return nKind == e_DialogNumberBox || nKind == e_DialogTextBox;
}

// Anything that fails this test, such as a label, is passed over by Tab, the initial focus and
// mouse clicks alike.
bool IsFocusable(int32_t nKind)
{
    return nKind == e_DialogButton || nKind == e_DialogCheckBox || IsEditField(nKind);
}

// Focusable and shown now.
bool IsUsable(const SShownDialog& shown, size_t i)
{
    return IsFocusable(shown.controls[i].nKind) && shown.pDialog->IsVisible(shown.controls[i].nId);
}

// Lines for everything but the buttons, in the template's order; the buttons in centred rows at the
// bottom. The window keeps the template's size unless the controls need more.
void LayOut(SShownDialog& shown, const SDialogTemplate& dialog)
{
    // The top of the next line. Buttons do not advance it: the loop notes their indices and sizes,
    // and they get their positions once the window's width and height are known.
    int32_t y = kMargin;
    int32_t nRight = 0;
    std::vector<size_t> buttons;
    for (const SDialogControl& control : dialog.controls)
    {
        SShownControl laid;
        laid.nId = control.nId;
        laid.nKind = control.nKind;
        laid.sText = control.sText;
        const int32_t nTextWidth = GetDialogTextWidth(control.sText.c_str());
        switch (control.nKind)
        {
        case e_DialogButton:
            buttons.push_back(shown.controls.size());
            laid.rect.w = std::max(kButtonMinWidth, nTextWidth + 2 * kButtonPadding);
            laid.rect.h = kButtonHeight;
            break;
        case e_DialogCheckBox:
            laid.rect = {kMargin, y, kBoxSize + kBoxGap + nTextWidth, kNumberBoxHeight};
            // Centres the 11-pixel square in the 15-pixel row: (15 - 11) / 2 puts it 2 pixels
            // below y. The click area in rect also covers the text.
            laid.field = {kMargin, y + (kNumberBoxHeight - kBoxSize) / 2, kBoxSize, kBoxSize};
            y += kLineHeight;
            break;
        case e_DialogNumberBox:
        case e_DialogTextBox:
        {
            // Without a label the field starts at the margin, with no gap left for the missing
            // text.
            const int32_t nFieldX = kMargin + (nTextWidth > 0 ? nTextWidth + kBoxGap : 0);
            const int32_t nChars = control.nKind == e_DialogTextBox ? kTextBoxChars : kNumberChars;
            laid.field = {nFieldX, y, nChars * kDialogGlyphAdvance + 2 * kNumberBoxPadding, kNumberBoxHeight};
            // Spans label and field together, so a click on the label puts the focus in the field
            // too.
            laid.rect = {kMargin, y, laid.field.x + laid.field.w - kMargin, kNumberBoxHeight};
            y += kLineHeight;
            break;
        }
        default:
            laid.rect = {kMargin, y, nTextWidth, kNumberBoxHeight};
            y += kLineHeight;
            break;
        }
        // A button's rect.x is still 0 here, so it adds its bare width; the row loop below makes
        // room for the margins.
        nRight = std::max(nRight, laid.rect.x + laid.rect.w);
        shown.controls.push_back(std::move(laid));
    }

    // Rows of buttons as wide as the window allows (a button wider than that gets a row of its own).
    int32_t nWidth = std::max({dialog.nWidth, nRight + kMargin, 2 * kMargin});
    std::vector<std::vector<size_t>> rows;
    int32_t nRowWidth = 0;
    for (size_t i : buttons)
    {
        const int32_t w = shown.controls[i].rect.w;
        // Template width 200 leaves 180 between the margins. Three buttons of 56 take 56, 118,
        // then exactly 180 and share a row; a fourth would need 242 and opens a new one.
        if (rows.empty() || nRowWidth + kButtonGap + w > nWidth - 2 * kMargin)
        {
            rows.emplace_back();
            nRowWidth = w;
        }
        else
            nRowWidth += kButtonGap + w;
        rows.back().push_back(i);
        // Grows the window for a lone button wider than the space. Later rows may then use the new
        // width, and earlier ones are centred in it, because x is worked out after this loop.
        nWidth = std::max(nWidth, nRowWidth + 2 * kMargin);
    }
    // One row gives 1 * 26 - 6 + 10 = 30: the button's 20 plus a margin that separates it from the
    // lines above. With one check box y is 30, so the height is at least 30 + 30 + 10 = 70.
    const int32_t nButtonsHeight =
        rows.empty() ? 0 : static_cast<int32_t>(rows.size()) * (kButtonHeight + kButtonGap) - kButtonGap + kMargin;
    const int32_t nHeight = std::max(dialog.nHeight, y + nButtonsHeight + kMargin);
    // Takes the separating margin back out to find the top of the first row: in a window 70 high,
    // 70 - 10 - 20 = 40, so the button ends at 60, one margin above the bottom edge. In a taller
    // template the rows stay at the bottom.
    int32_t nRowY = nHeight - kMargin - (nButtonsHeight > 0 ? nButtonsHeight - kMargin : 0);
    for (const std::vector<size_t>& row : rows)
    {
        // Starts one gap below zero because the loop adds a gap before each button, the first
        // included.
        int32_t w = -kButtonGap;
        for (size_t i : row)
            w += kButtonGap + shown.controls[i].rect.w;
        int32_t x = (nWidth - w) / 2;
        for (size_t i : row)
        {
            shown.controls[i].rect.x = x;
            shown.controls[i].rect.y = nRowY;
            x += shown.controls[i].rect.w + kButtonGap;
        }
        nRowY += kButtonHeight + kButtonGap;
    }
    shown.nWidth = nWidth;
    shown.nHeight = nHeight;
    // The keyboard focus starts on the first usable control in template order. With none, nFocus
    // stays -1 and Tab does nothing.
    for (size_t i = 0; i < shown.controls.size(); ++i)
        if (IsUsable(shown, i))
        {
            shown.nFocus = static_cast<int>(i);
            break;
        }
}

int HitTest(const SShownDialog& shown, int32_t x, int32_t y)
{
    // On overlapping controls the earlier one in the template wins. Hidden controls and labels are
    // passed over, so -1 also means a click on one of those.
    for (size_t i = 0; i < shown.controls.size(); ++i)
        if (IsUsable(shown, i) && shown.controls[i].rect.Contains(x, y))
            return static_cast<int>(i);
    return -1;
}

// [SECTION] drawing
void SetColour(SDL_Renderer* pRenderer, uint32_t colour)
{
    // The casts keep the low byte of each shift: 0xD4D0C8 gives D4, D0 and C8.
    SDL_SetRenderDrawColor(pRenderer, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                           static_cast<uint8_t>(colour), 0xFF);
}

void FillRect(SDL_Renderer* pRenderer, const SDialogRect& r, uint32_t colour)
{
    const SDL_Rect rect{r.x, r.y, r.w, r.h};
    SetColour(pRenderer, colour);
    SDL_RenderFillRect(pRenderer, &rect);
}

void FrameRect(SDL_Renderer* pRenderer, const SDialogRect& r, uint32_t colour)
{
    const SDL_Rect rect{r.x, r.y, r.w, r.h};
    SetColour(pRenderer, colour);
    SDL_RenderDrawRect(pRenderer, &rect);
}

void DrawText(SDL_Renderer* pRenderer, const std::string& text, int32_t x, int32_t y, uint32_t colour)
{
    std::vector<SDL_Point> points;
    for (char c : text)
    {
        const uint8_t* pRows = GetDialogGlyph(c);
        // Bit 4 of a glyph row is its leftmost column, so the mask moves right as col grows. The
        // lit pixels of the whole text are gathered first and go to SDL in one call.
        for (int32_t row = 0; row < kDialogGlyphHeight; ++row)
            for (int32_t col = 0; col < kDialogGlyphWidth; ++col)
                if (pRows[row] & (0x10 >> col))
                    points.push_back({x + col, y + row});
        x += kDialogGlyphAdvance;
    }
    SetColour(pRenderer, colour);
    if (!points.empty())
        SDL_RenderDrawPoints(pRenderer, points.data(), static_cast<int>(points.size()));
}

int32_t TextTop(const SDialogRect& r)
{
    return r.y + (r.h - kDialogGlyphHeight) / 2;
}

void Draw(SShownDialog& shown)
{
    SDL_Renderer* pRenderer = shown.pRenderer;
    const CModalDialog& dialog = *shown.pDialog;
    SetColour(pRenderer, kColourFace);
    SDL_RenderClear(pRenderer);
    for (size_t i = 0; i < shown.controls.size(); ++i)
    {
        // Positions come from LayOut and do not change while the dialog runs; visibility, check
        // marks and texts are read from the dialog on each draw, so what the procedure changes
        // shows up in the next frame.
        const SShownControl& control = shown.controls[i];
        if (!dialog.IsVisible(control.nId))
            continue;
        switch (control.nKind)
        {
        case e_DialogButton:
            FillRect(pRenderer, control.rect, shown.nPressed == static_cast<int>(i) ? kColourPressed : kColourFace);
            FrameRect(pRenderer, control.rect, kColourFrame);
            DrawText(pRenderer, control.sText,
                     control.rect.x + (control.rect.w - GetDialogTextWidth(control.sText.c_str())) / 2,
                     TextTop(control.rect), kColourText);
            break;
        case e_DialogCheckBox:
            FillRect(pRenderer, control.field, kColourField);
            FrameRect(pRenderer, control.field, kColourFrame);
            if (dialog.IsChecked(control.nId))
                FillRect(pRenderer,
                         {control.field.x + kCheckInset, control.field.y + kCheckInset,
                          control.field.w - 2 * kCheckInset, control.field.h - 2 * kCheckInset},
                         kColourText);
            DrawText(pRenderer, control.sText, control.field.x + control.field.w + kBoxGap, TextTop(control.rect),
                     kColourText);
            break;
        case e_DialogNumberBox:
        case e_DialogTextBox:
        {
            DrawText(pRenderer, control.sText, control.rect.x, TextTop(control.rect), kColourText);
            FillRect(pRenderer, control.field, kColourField);
            FrameRect(pRenderer, control.field, kColourFrame);
            // A text longer than the field shows its end, where the typing goes.
            const std::string& text = dialog.GetText(control.nId);
            // Undoes the width sum in LayOut, giving back 48 for a text box and 11 for a number
            // box. A text of 50 characters in a text box is drawn from its third one on.
            const size_t nShown = size_t((control.field.w - 2 * kNumberBoxPadding) / kDialogGlyphAdvance);
            const std::string value = text.size() > nShown ? text.substr(text.size() - nShown) : text;
            const int32_t x = control.field.x + kNumberBoxPadding;
            // A longer text than typing allows (the procedure's own) stays inside the field.
            const SDL_Rect clip{control.field.x, control.field.y, control.field.w, control.field.h};
            SDL_RenderSetClipRect(pRenderer, &clip);
            DrawText(pRenderer, value, x, TextTop(control.field), kColourText);
            SDL_RenderSetClipRect(pRenderer, nullptr);
            if (shown.nFocus == static_cast<int>(i))
            {
                // Characters are counted in bytes here, as DrawText moves one advance per byte. A
                // full field puts the caret at the start of the right padding, still inside the
                // frame.
                const int32_t nCaretX = x + static_cast<int32_t>(value.size()) * kDialogGlyphAdvance;
                FillRect(pRenderer, {nCaretX, control.field.y + 2, 1, control.field.h - 4}, kColourText);
            }
            break;
        }
        default:
            // A label is drawn with the dialog's current text, unlike the captions above, which
            // keep the text copied at layout. Its rect is not measured again when the text
            // changes.
            DrawText(pRenderer, dialog.GetText(control.nId), control.rect.x, TextTop(control.rect), kColourText);
            break;
        }
        if (shown.nFocus == static_cast<int>(i))
            FrameRect(pRenderer,
                      {control.rect.x - kFocusOutset, control.rect.y - kFocusOutset,
                       control.rect.w + 2 * kFocusOutset, control.rect.h + 2 * kFocusOutset},
                      kColourFocus);
    }
    SDL_RenderPresent(pRenderer); // a renderer on a surface: draws what is queued into it
    // Asked for again on each draw because SDL invalidates a window's surface when the window
    // changes size. SDL owns it, so it is not freed here.
    if (SDL_Surface* pWindowSurface = SDL_GetWindowSurface(shown.pWindow))
    {
        SDL_BlitSurface(shown.pSurface, nullptr, pWindowSurface, nullptr);
        SDL_UpdateWindowSurface(shown.pWindow);
    }
}

// [SECTION] events
// The event watch: runs on the thread that pumps or pushes the event.
int SDLCALL CollectDialogEvent(void* pUser, SDL_Event* pEvent)
{
    SShownDialog* pShown = static_cast<SShownDialog*>(pUser);
    // Quit belongs to no window and is let through whatever its id. SDL ignores what a watch
    // returns, so events of other windows still reach their own readers.
    if (pEvent->type != SDL_QUIT && PlatformEventWindowId(*pEvent) != pShown->nWindowId)
        return 1;
    {
        // Held just for the copy. The dialog's thread may itself be the one pumping or pushing, so
        // it must not hold this lock while it calls SDL, the procedure or the frame hook.
        std::lock_guard<std::mutex> guard(pShown->lock);
        pShown->events.push_back(*pEvent);
    }
    pShown->arrived.notify_one();
    return 1;
}

// Escape, closing and quitting: the procedure hears Cancel; a dialog it leaves open ends with Cancel.
void Cancel(SShownDialog& shown, const FDialogProcedure& procedure)
{
    procedure(*shown.pDialog, e_DialogCommand, kDialogCancel);
    // The procedure may already have ended the dialog with a result of its own, which must not be
    // overwritten.
    if (!shown.pDialog->HasEnded())
        shown.pDialog->End(kDialogCancel);
}

void Use(SShownDialog& shown, const FDialogProcedure& procedure, int nIndex)
{
    const SShownControl& control = shown.controls[static_cast<size_t>(nIndex)];
    CModalDialog& dialog = *shown.pDialog;
    // Toggled before the procedure is called, so that the procedure reads the new state. Edit
    // fields match neither test, and using one does nothing.
    if (control.nKind == e_DialogCheckBox)
        dialog.SetChecked(control.nId, !dialog.IsChecked(control.nId));
    if (control.nKind == e_DialogButton || control.nKind == e_DialogCheckBox)
        procedure(dialog, e_DialogCommand, control.nId);
}

void MoveFocus(SShownDialog& shown, int nStep)
{
    const int n = static_cast<int>(shown.controls.size());
    if (shown.nFocus < 0)
        return;
    int i = shown.nFocus;
    // Adding n keeps the index from going negative: with 4 controls, stepping back from 0 gives (0
    // - 1 + 4) % 4 = 3. The loop also stops on its starting point, so it ends even when nothing
    // else is usable.
    do
        i = (i + nStep + n) % n;
    while (!IsUsable(shown, static_cast<size_t>(i)) && i != shown.nFocus);
    shown.nFocus = i;
}

const SShownControl* FocusedEditField(const SShownDialog& shown)
{
    if (shown.nFocus < 0 || !IsEditField(shown.controls[static_cast<size_t>(shown.nFocus)].nKind))
        return nullptr;
    return &shown.controls[static_cast<size_t>(shown.nFocus)];
}

// One event for the window; true when the window must be drawn again.
bool Handle(SShownDialog& shown, const FDialogProcedure& procedure, const SDL_Event& e)
{
    CModalDialog& dialog = *shown.pDialog;
    switch (e.type)
    {
    case SDL_QUIT:
        Cancel(shown, procedure);
        return false;
    case SDL_WINDOWEVENT:
        // The return value below is false for a close, as the dialog has ended by then and needs
        // no further frame.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            Cancel(shown, procedure);
        return e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
               e.window.event == SDL_WINDOWEVENT_RESTORED;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT)
            return false;
        // A click on empty space leaves nPressed at -1 and keeps the focus where it was.
        shown.nPressed = HitTest(shown, e.button.x, e.button.y);
        if (shown.nPressed >= 0)
            shown.nFocus = shown.nPressed;
        return true;
    case SDL_MOUSEBUTTONUP:
    {
        if (e.button.button != SDL_BUTTON_LEFT)
            return false;
        const int nPressed = shown.nPressed;
        // Cleared before Use, so the button is no longer pressed by the time the procedure runs.
        // Releasing over a different control, or over none, drops the click.
        shown.nPressed = -1;
        if (nPressed >= 0 && HitTest(shown, e.button.x, e.button.y) == nPressed)
            Use(shown, procedure, nPressed);
        return true;
    }
    case SDL_KEYDOWN:
        switch (e.key.keysym.sym)
        {
        case SDLK_TAB: MoveFocus(shown, (e.key.keysym.mod & KMOD_SHIFT) ? -1 : 1); return true;
        case SDLK_RETURN:
        // Goes to the procedure whichever control has the focus. The dialog closes just if the
        // procedure ends it.
        case SDLK_KP_ENTER: procedure(dialog, e_DialogCommand, kDialogOk); return true;
        case SDLK_ESCAPE: Cancel(shown, procedure); return false;
        case SDLK_SPACE:
            // In an edit field the key does nothing here, since the typed space arrives separately
            // as SDL_TEXTINPUT.
            if (shown.nFocus >= 0 && !FocusedEditField(shown))
                Use(shown, procedure, shown.nFocus);
            return true;
        case SDLK_BACKSPACE:
            if (const SShownControl* pBox = FocusedEditField(shown))
            {
                std::string text = dialog.GetText(pBox->nId);
                if (!text.empty())
                    text.pop_back();
                dialog.SetText(pBox->nId, text);
            }
            return true;
        default: return false;
        }
    case SDL_TEXTINPUT:
        if (const SShownControl* pBox = FocusedEditField(shown))
        {
            std::string text = dialog.GetText(pBox->nId);
            for (const char* p = e.text.text; *p && p < e.text.text + sizeof(e.text.text); ++p)
            {
                if (pBox->nKind == e_DialogTextBox)
                {
                    // Printable characters only (the bytes of a UTF-8 sequence are kept as typed).
                    if (static_cast<unsigned char>(*p) >= 0x20 && text.size() < static_cast<size_t>(kDialogTextChars))
                        text.push_back(*p);
                    continue;
                }
                // Characters that do not fit are dropped one by one and the rest are kept: typing
                // "1-2" into an empty number box leaves "12", because '-' counts just as the first
                // character.
                const bool bDigit = *p >= '0' && *p <= '9';
                if ((bDigit || (*p == '-' && text.empty())) && text.size() < static_cast<size_t>(kNumberChars))
                    text.push_back(*p);
            }
            dialog.SetText(pBox->nId, text);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void Release(SShownDialog& shown)
{
    // The renderer draws into the surface, so it goes first. The null checks let this clean up
    // after a creation that stopped halfway.
    if (shown.pRenderer)
        SDL_DestroyRenderer(shown.pRenderer);
    if (shown.pSurface)
        SDL_FreeSurface(shown.pSurface);
    if (shown.pWindow)
        SDL_DestroyWindow(shown.pWindow);
    shown.pRenderer = nullptr;
    shown.pSurface = nullptr;
    shown.pWindow = nullptr;
}
} // namespace

// [SECTION] back-end
CWindowDialogBackendPC::CWindowDialogBackendPC() = default;
CWindowDialogBackendPC::~CWindowDialogBackendPC() = default;

void CWindowDialogBackendPC::Run(CModalDialog& dialog, const FDialogProcedure& procedure)
{
    TraceCall("CWindowDialogBackendPC::Run");
    // Reached when a procedure or the frame hook opens a second dialog while the first is still
    // running: the new one is cancelled and the first carries on.
    if (m_pShown)
    {
        CancelDialogWithoutDisplay(dialog, procedure, "over another dialog");
        return;
    }
    // The dialog holds its own reference on SDL video: the game's window thread may stop its own meanwhile.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "SDL video could not start: %s\n", SDL_GetError());
        CancelDialogWithoutDisplay(dialog, procedure, "without a display");
        return;
    }
    SShown shown;
    shown.pDialog = &dialog;
    const SDialogTemplate& t = dialog.GetTemplate();
    LayOut(shown, t);
    // Position (0, 0) stands for centred. One coordinate other than 0 is enough to use both as
    // given: (0, 40) opens at the left edge.
    const bool bPlaced = dialog.GetX() != 0 || dialog.GetY() != 0;
    shown.pWindow = SDL_CreateWindow(t.sCaption.c_str(), bPlaced ? dialog.GetX() : SDL_WINDOWPOS_CENTERED,
                                     bPlaced ? dialog.GetY() : SDL_WINDOWPOS_CENTERED, shown.nWidth, shown.nHeight,
                                     SDL_WINDOW_ALWAYS_ON_TOP);
    // Each step runs if the one before it worked, so the single test of pRenderer below covers
    // window, surface and renderer.
    if (shown.pWindow)
        shown.pSurface = SDL_CreateRGBSurfaceWithFormat(0, shown.nWidth, shown.nHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (shown.pSurface)
        shown.pRenderer = SDL_CreateSoftwareRenderer(shown.pSurface);
    if (!shown.pRenderer)
    {
        // Printed before the cleanup, whose SDL calls could replace the error text.
        std::fprintf(stderr, "The dialog window could not be made: %s\n", SDL_GetError());
        Release(shown);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        CancelDialogWithoutDisplay(dialog, procedure, "without a window");
        return;
    }
    shown.nWindowId = SDL_GetWindowID(shown.pWindow);
    SDL_RaiseWindow(shown.pWindow);
    // Typed characters arrive as SDL_TEXTINPUT just while text input is on. If it was already on,
    // it is left on at the end.
    const bool bStartedTextInput = !SDL_IsTextInputActive();
    if (bStartedTextInput)
        SDL_StartTextInput();
    // Set before the loop, so that the frame hook can use the query methods from the first frame.
    m_pShown = &shown;
    s_nOpenDialogWindow.store(shown.nWindowId);
    SDL_AddEventWatch(CollectDialogEvent, &shown);

    // The first frame does not wait for an expose event, which may have come before the watch was
    // added.
    bool bDraw = true;
    while (!dialog.HasEnded())
    {
        // The game's window thread pumps SDL's events while its window exists (the watch sees them there);
        // otherwise (or once that window is gone) the dialog pumps them itself, and no one else wants them.
        const bool bPump = PlatformCurrentNativeWindow() == nullptr;
        if (bDraw)
        {
            Draw(shown);
            bDraw = false;
            if (m_FrameHook)
                m_FrameHook(*this);
        }
        if (bPump)
        {
            SDL_Event e;
            // The events read here are thrown away on purpose: the watch has already copied the
            // ones that matter into shown.events.
            if (SDL_WaitEventTimeout(&e, static_cast<int>(kWaitSliceMs)) == 1)
                while (SDL_PollEvent(&e) == 1)
                {
                }
        }
        std::deque<SDL_Event> events;
        {
            std::unique_lock<std::mutex> guard(shown.lock);
            // The predicate covers events that came in before the wait began and wake-ups without
            // an event. A timeout leaves the queue empty and the pass handles nothing.
            if (!bPump)
                shown.arrived.wait_for(guard, std::chrono::milliseconds(kWaitSliceMs),
                                       [&shown] { return !shown.events.empty(); });
            // Takes the whole batch at once, so the events are handled without the lock and the
            // watch can go on adding new ones.
            events.swap(shown.events);
        }
        for (const SDL_Event& e : events)
        {
            // Once an event ends the dialog, the rest of its batch is dropped and the procedure
            // hears no more.
            if (dialog.HasEnded())
                break;
            // Handle stands first so that it runs even when a redraw is already due; the other way
            // round, || would skip it and lose the event.
            bDraw = Handle(shown, procedure, e) || bDraw;
        }
    }

    // Must come before the function returns: the watch was given the address of shown, which is a
    // local here.
    SDL_DelEventWatch(CollectDialogEvent, &shown);
    s_nOpenDialogWindow.store(0);
    m_pShown = nullptr;
    if (bStartedTextInput)
        SDL_StopTextInput();
    Release(shown);
    // With a game window open, its thread still reads the queue, and flushing would take its
    // events away.
    if (PlatformCurrentNativeWindow() == nullptr)
    {
        // The closed window's last events: no one is left to read them.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Balances the SDL_InitSubSystem above. SDL counts these references, so video stays up while
    // the game holds its own.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t CWindowDialogBackendPC::GetWindowId() const
{
    return m_pShown ? m_pShown->nWindowId : 0;
}

bool CWindowDialogBackendPC::GetControlRect(int32_t nId, SDialogRect* pRect) const
{
    // Ids are searched in template order and the first match wins. Hidden controls are found as
    // well, and *pRect is left untouched when there is no match.
    if (m_pShown)
        for (const SShown::SControl& control : m_pShown->controls)
            if (control.nId == nId)
            {
                *pRect = control.rect;
                return true;
            }
    return false;
}

int32_t CWindowDialogBackendPC::GetFocus() const
{
    if (!m_pShown || m_pShown->nFocus < 0)
        return 0;
    return m_pShown->controls[static_cast<size_t>(m_pShown->nFocus)].nId;
}

uint32_t CWindowDialogBackendPC::ReadPixel(int32_t x, int32_t y) const
{
    // 0 is also what a black pixel gives, so a caller cannot tell black from a point outside the
    // window or from no open dialog.
    if (!m_pShown || x < 0 || y < 0 || x >= m_pShown->nWidth || y >= m_pShown->nHeight)
        return 0;
    const SDL_Surface* pSurface = m_pShown->pSurface;
    // Rows are stepped by pitch, which may be larger than the width times 4. The 4 bytes per pixel
    // and the 0xRRGGBB value rely on the surface being made as SDL_PIXELFORMAT_RGB888, whose top
    // byte is unused and masked off below.
    const uint8_t* pRow = static_cast<const uint8_t*>(pSurface->pixels) + static_cast<ptrdiff_t>(y) * pSurface->pitch;
    uint32_t pixel = 0;
    std::memcpy(&pixel, pRow + static_cast<ptrdiff_t>(x) * 4, sizeof(pixel));
    return pixel & 0xFFFFFF;
}

uint32_t GetOpenDialogWindowId()
{
    return s_nOpenDialogWindow.load();
}

CWindowDialogBackendPC& CWindowDialogBackendPC::Get()
{
    // Never destroyed: a dialog may still be asked for while the process ends.
    static CWindowDialogBackendPC* s_pBackend = new CWindowDialogBackendPC();
    return *s_pBackend;
}

void InstallWindowDialogs()
{
    // A headless run leaves the current back-end in place. The pointer handed over stays valid
    // because Get's object is not destroyed.
    if (!PlatformIsHeadless())
        SetDialogBackend(&CWindowDialogBackendPC::Get());
}
