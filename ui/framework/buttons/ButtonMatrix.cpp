/*
 * Keeps a grid of owned buttons and turns pad, shortcut, wheel and drag input into cursor moves,
 * button states and a scroll offset. Each update reads the pads first, then the shortcuts and the
 * scrolling, and only then updates the buttons, so these see the states just set. Cursor moves
 * search the grid for a cell that can be selected and then scroll it into the clip zone. Drawing
 * is split into separate passes for buttons, pop-ups and dragged icons, with the matrix's clip
 * zone set during each. The game's version adds scroll sounds, spaced by a cooldown, and its own
 * scroll bar.
 */
#include "ui/framework/buttons/ButtonMatrix.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/PaddleManager.h"
#include "ui/framework/buttons/Button.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/Menu.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/menus/MenuList.h"

#include <algorithm>
#include <cmath>
#include "engine/foundation/math/Random.h"

namespace
{
constexpr int32_t kMatrixScrollSound = 508; // or 509
constexpr uint32_t kMatrixBlankTexture = 0x10000u;
constexpr float kMatrixWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Keeps the drawing interface's clip zone for one pass and restores the previous one.
class CMatrixClipScope
{
public:
    // The previous zone is read in the initialiser, before the body replaces it. Scopes may nest,
    // as each one puts back what it found.
    explicit CMatrixClipScope(int32_t nZone) : m_nPrevious(GetDrawInterface().GetClipZone())
    {
        GetDrawInterface().SetClipZone(nZone);
    }
    ~CMatrixClipScope() { GetDrawInterface().SetClipZone(m_nPrevious); }
    CMatrixClipScope(const CMatrixClipScope&) = delete;
    CMatrixClipScope& operator=(const CMatrixClipScope&) = delete;

private:
    int32_t m_nPrevious;
};

// Fills a box with one colour by stretching the whole blank texture over it.
void DrawMatrixBox(float x, float y, float w, float h, uint32_t nColour)
{
    GetDrawInterface().DrawQuad(x, y, w, h, kMatrixWhole, kMatrixBlankTexture, nColour);
}
} // namespace

CEIHM_ButtonMatrix::CEIHM_ButtonMatrix(int32_t nRows, int32_t nColumns)
{
    Resize(nRows, nColumns);
}

CEIHM_ButtonMatrix::~CEIHM_ButtonMatrix() = default;

// Buttons whose row and column exist in both sizes keep their cell; the others are destroyed with
// the old grid. Negative sizes count as zero. Pointers to buttons that were cut off are no longer
// valid afterwards, and the cursor is not adjusted.
void CEIHM_ButtonMatrix::Resize(int32_t nRows, int32_t nColumns)
{
    nRows = std::max(nRows, 0);
    nColumns = std::max(nColumns, 0);
    std::vector<std::unique_ptr<CEIHM_Button>> grid(size_t(nRows) * size_t(nColumns));
    for (int32_t r = 0; r < std::min(nRows, m_nRows); ++r)
        for (int32_t c = 0; c < std::min(nColumns, m_nColumns); ++c)
            grid[size_t(r * nColumns + c)] = std::move(m_apGrid[size_t(r * m_nColumns + c)]);
    m_apGrid = std::move(grid);
    m_nRows = nRows;
    m_nColumns = nColumns;
}

// Returns null both for a cell outside the grid and for an empty one, which lets callers pass any
// cursor position.
CEIHM_Button* CEIHM_ButtonMatrix::GetButton(int32_t nRow, int32_t nColumn) const
{
    if (nRow < 0 || nRow >= m_nRows || nColumn < 0 || nColumn >= m_nColumns)
        return nullptr;
    return m_apGrid[size_t(nRow * m_nColumns + nColumn)].get();
}

// Takes ownership in every case. A refused button is destroyed before the return, so the caller
// must not use the pointer after a result of 1. A null button empties the cell, and a button
// already in the cell is destroyed.
int32_t CEIHM_ButtonMatrix::SetButton(CEIHM_Button* pButton, int32_t nCode, int32_t nRow, int32_t nColumn)
{
    std::unique_ptr<CEIHM_Button> owned(pButton);
    if (nRow < 0 || nRow >= m_nRows || nColumn < 0 || nColumn >= m_nColumns)
    {
        LogPrintf("CEIHM_ButtonMatrix: cell (%d, %d) outside the %d x %d grid, button %d refused\n", nRow, nColumn,
                  m_nRows, m_nColumns, nCode);
        return 1;
    }
    if (pButton)
    {
        pButton->code = nCode;
        pButton->SetOwner(this);
    }
    m_apGrid[size_t(nRow * m_nColumns + nColumn)] = std::move(owned);
    return 0;
}

CEIHM_Button* CEIHM_ButtonMatrix::GetCursorButton() const
{
    return GetButton(m_nCursorRow, m_nCursorColumn);
}

// Only stores the position: no state changes, no scrolling and no range check. A cursor outside
// the grid simply has no button, and a negative one makes PadInput ignore the pads.
void CEIHM_ButtonMatrix::SetCursor(int32_t nRow, int32_t nColumn)
{
    m_nCursorRow = nRow;
    m_nCursorColumn = nColumn;
}

bool CEIHM_ButtonMatrix::IsSelectable(int32_t nRow, int32_t nColumn) const
{
    const CEIHM_Button* p = GetButton(nRow, nColumn);
    // A button with code -1 can be drawn, but the cursor skips it.
    return p && p->code != -1 && p->IsVisible();
}

bool CEIHM_ButtonMatrix::IsDeviceAdmitted(int32_t nDevice) const
{
    // A mask of -1 admits every device; otherwise bit n stands for device n, so a mask of 5 admits
    // devices 0 and 2. The device number must stay within 0 to 31 for the shift.
    return m_nDeviceMask == -1 || (uint32_t(m_nDeviceMask) >> nDevice & 1u);
}

void CEIHM_ButtonMatrix::Update(float dt)
{
    if (!m_bVisible)
        return;
    // A pressed button stops pad navigation, but shortcuts and scrolling go on.
    if (m_bAcceptsFocus && !m_bPressed)
        PadInput();
    ShortcutInput();
    ScrollInput(dt);
    for (auto& p : m_apGrid)
        if (p)
            p->Update(dt);
    // The previous cell is where the last pad press left the cursor. If something else has moved
    // the cursor since, the button left behind is reset, and this repeats on every update until
    // another pad press or a pad in pointer mode renews the previous cell.
    if (m_nPreviousRow != -1 && (m_nPreviousRow != m_nCursorRow || m_nPreviousColumn != m_nCursorColumn))
        if (CEIHM_Button* p = GetButton(m_nPreviousRow, m_nPreviousColumn))
            p->Reset();
}

void CEIHM_ButtonMatrix::PadInput()
{
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pInput || m_nCursorRow < 0 || m_nCursorColumn < 0)
        return;
    // Shared by all pads, so each menu button acts once per update: if two pads press down in the
    // same frame, the cursor moves once.
    bool abUsed[CEIHM_InputStatus::kMenuButtons] = {};
    for (int32_t d = 0; d < CEIHM_InputStatus::kPadDevices; ++d)
    {
        if (!IsDeviceAdmitted(CEIHM_InputStatus::kFirstPadDevice + d))
            continue;
        const int32_t eMode = pInput->GetDeviceMode(d);
        if (eMode == e_DeviceMode_Pointer)
        {
            // A pad in pointer mode does not move the cursor, so the remembered cell is dropped
            // and of its menu buttons only Back is obeyed.
            m_nPreviousRow = m_nPreviousColumn = -1;
            if (pInput->GetButtonState(d, CEIHM_InputStatus::e_MenuButton_Back) == e_Edge_Pressed)
                Back();
            continue;
        }
        if (eMode != e_DeviceMode_Grid)
            continue;
        for (int32_t k = CEIHM_InputStatus::e_MenuButton_Up; k <= CEIHM_InputStatus::e_MenuButton_Confirm; ++k)
        {
            if (abUsed[k] || pInput->GetButtonState(d, k) != e_Edge_Pressed)
                continue;
            abUsed[k] = true;
            // Recorded before the action runs, so that whatever the action sets off already finds
            // the device that caused it.
            if (m_pScreen)
                m_pScreen->m_nLastDevice = CEIHM_InputStatus::kFirstPadDevice + d;
            switch (k)
            {
            case CEIHM_InputStatus::e_MenuButton_Up: MoveUp(); break;
            case CEIHM_InputStatus::e_MenuButton_Down: MoveDown(); break;
            case CEIHM_InputStatus::e_MenuButton_Left: MoveLeft(); break;
            case CEIHM_InputStatus::e_MenuButton_Right: MoveRight(); break;
            case CEIHM_InputStatus::e_MenuButton_Back: Back(); break;
            default: Activate(); break;
            }
            // Taken after the move, so that the comparison in Update sees only later changes of
            // the cursor and not this one.
            m_nPreviousRow = m_nCursorRow;
            m_nPreviousColumn = m_nCursorColumn;
        }
    }
}

void CEIHM_ButtonMatrix::ShortcutInput()
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    if (!pPads)
        return;
    for (auto& p : m_apGrid)
    {
        if (!p || !p->IsVisible() || p->shortcut == -1)
            continue;
        // A shortcut without a player is tried on the pads of up to seven players, filtered by the
        // device mask. One bound to a player listens to that pad alone, and the mask is not asked.
        const int32_t nFirst = p->shortcutPlayer == -1 ? 0 : p->shortcutPlayer;
        const int32_t nEnd = p->shortcutPlayer == -1 ? std::min(pPads->GetNumberOfPlayers(), 7) : nFirst + 1;
        for (int32_t k = nFirst; k < nEnd; ++k)
        {
            if (p->shortcutPlayer == -1 && !IsDeviceAdmitted(CEIHM_InputStatus::kFirstPadDevice + k))
                continue;
            if (pPads->IsJustPressed(k, p->shortcut))
            {
                if (m_pScreen)
                    m_pScreen->m_nLastDevice = k + CEIHM_InputStatus::kFirstPadDevice;
                // The loop does not stop here, so buttons that share a shortcut are all pressed by
                // it.
                p->SetStateFromMatrix(e_ButtonState_Pressed);
            }
        }
    }
}

// Gives the clip zone as four edges, unlike a button's rectangle, which holds a position and a
// size. Without such a zone it returns false and leaves out untouched; the scrolling code then
// does nothing and no scroll bar is drawn.
bool CEIHM_ButtonMatrix::GetZoneRect(SRect& out) const
{
    SClipZoneRect zone;
    SClipZoneRect::Clear(&zone);
    if (!CEIHM_ClipZone::GetZone(m_View.nZone, &zone))
        return false;
    out = {zone.m_fLeft, zone.m_fTop, zone.m_fRight, zone.m_fBottom};
    return true;
}

// Scrolls from the pads first, then from the mouse wheel, then from a mouse drag. It needs a clip
// zone and a screen with a menu index. Every path goes through ScrollBy, which applies the limits,
// and then reports to a hook that the game's version uses for sounds.
void CEIHM_ButtonMatrix::ScrollInput(float dt)
{
    SRect zone;
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pInput || !GetZoneRect(zone) || !m_pScreen || m_pScreen->GetMenuIndex() < 0)
        return;
    const CEIHM_MenuList* pList = m_pScreen->GetMenuList();
    // Matrices with a zone that admit the device, over the stacked screens of the top layer.
    auto countForDevice = [&](int32_t nDevice, int32_t nStart) {
        int32_t n = nStart;
        if (!pList)
            return n;
        const CEIHM_Menu* pTop = pList->GetMenu(pList->GetTopMenu());
        // Stops as soon as the count passes 1, since the pads' test only asks whether there is
        // more than one matrix to scroll.
        for (int32_t i = 0; pTop && i < pList->GetStackDepth() && n <= 1; ++i)
            if (const CEIHM_Menu* p = pList->GetMenu(pList->GetStackEntry(i)); p && p->GetLayer() == pTop->GetLayer())
                n += p->CountMatricesForDevice(CEIHM_InputStatus::kFirstPadDevice, nDevice);
        return n;
    };
    const int32_t nAlign = 0;
    auto inside = [&](float x, float y) {
        return x >= zone.fLeft && x <= zone.fRight && y >= zone.fTop && y <= zone.fBottom;
    };
    for (int32_t d = 0; d < CEIHM_InputStatus::kPadDevices; ++d)
    {
        if (!IsDeviceAdmitted(CEIHM_InputStatus::kFirstPadDevice + d))
            continue;
        const int32_t nCount = countForDevice(d, 0);
        const CEIHM_InputStatus::SPadDevice* pPad = pInput->GetPad(d);
        if (pPad->eMode == e_DeviceMode_Pointer)
        {
            float x = 0.0f, y = 0.0f;
            pInput->VirtualToDesign(pPad->fPointerX, pPad->fPointerY, nAlign, &x, &y);
            // With several matrices to scroll, a pointing pad scrolls only the one it points into;
            // with a single one it scrolls from anywhere.
            if (nCount > 1 && !inside(x, y))
                continue;
        }
        else if (pPad->eMode != e_DeviceMode_Grid || !m_bAcceptsFocus)
        {
            continue;
        }
        auto held = [&](int32_t k) {
            return pPad->aeState[k] == e_Edge_Pressed || pPad->aeState[k] == e_Edge_Held;
        };
        auto value = [&](int32_t k) {
            // Stretches the range beyond the dead zone back to 0 to 1: with a dead zone of 0.2, a
            // reading of 0.6 gives 0.5. A dead zone of 1 or more gives 0 and avoids a division by
            // zero.
            return pPad->fDeadzone < 1.0f ? (pPad->afAnalog[k] - pPad->fDeadzone) / (1.0f - pPad->fDeadzone) : 0.0f;
        };
        const float v = held(4) ? value(4) : held(5) ? -value(5) : 0.0f;
        const float h = held(6) ? value(6) : held(7) ? -value(7) : 0.0f;
        if (v == 0.0f && h == 0.0f)
            continue;
        ScrollBy(m_View.fStickSpeed * h * dt, m_View.fStickSpeed * v * dt);
        OnScroll(h, v, true);
    }
    if (!IsDeviceAdmitted(CEIHM_InputStatus::kMouseDevice))
        return;
    const CEIHM_InputStatus::SPointer& mouse = pInput->GetMouse();
    float mx = 0.0f, my = 0.0f;
    pInput->GetMouseDesign(nAlign, &mx, &my);
    const int32_t nMouseCount = countForDevice(0, m_pScreen->CountMatricesForDevice(CEIHM_InputStatus::kFirstPadDevice, 0));
    if (nMouseCount == 1 || inside(mx, my))
    {
        if (mouse.aeButtons[3] == e_Edge_Pressed)
        {
            ScrollBy(0.0f, dt * m_View.fWheelSpeed);
            OnWheelScroll();
        }
        else if (mouse.aeButtons[4] == e_Edge_Pressed)
        {
            ScrollBy(0.0f, -dt * m_View.fWheelSpeed);
            OnWheelScroll();
        }
    }
    const bool bHeld = mouse.aeButtons[1] == e_Edge_Pressed || mouse.aeButtons[1] == e_Edge_Held;
    // The zone being dragged is kept on the screen, which its matrices share. A matrix clears it
    // only if it is its own, so it cannot end a drag that belongs to another zone.
    if (!bHeld && m_pScreen->m_nDragZone == m_View.nZone)
        m_pScreen->m_nDragZone = -1;
    if (mouse.aeButtons[1] == e_Edge_Pressed)
    {
        // A drag must begin inside the zone. Once begun, it goes on while the button is held, even
        // if the pointer leaves the zone.
        if (!inside(mx, my))
            return;
        m_pScreen->m_nDragZone = m_View.nZone;
    }
    if (m_pScreen->m_nDragZone == m_View.nZone && bHeld)
    {
        ScrollBy(m_View.fDragSpeed * mouse.fMoveX * dt, m_View.fDragSpeed * mouse.fMoveY * dt);
        OnScroll(mouse.fMoveX, mouse.fMoveY, false);
    }
}

// Adds to the offset, which is itself added to the content's position, so a negative value shows
// what lies further down or to the right. The limits are applied after the addition, so callers
// may pass any distance.
void CEIHM_ButtonMatrix::ScrollBy(float dx, float dy)
{
    SRect zone;
    if (!GetZoneRect(zone))
        return;
    const SRect& content = m_View.content;
    m_fScrollX += dx;
    m_fScrollY += dy;
    if (zone.fRight > content.fRight + m_fScrollX)
        m_fScrollX = zone.fRight - content.fRight;
    else if (m_fScrollX + zone.fLeft > content.fLeft)
        m_fScrollX = content.fLeft - zone.fLeft;
    // Stops the content's lower edge at the zone's: with the zone ending at 500 and the content at
    // 900, the offset cannot go below -400.
    if (zone.fBottom > content.fBottom + m_fScrollY)
        m_fScrollY = zone.fBottom - content.fBottom;
    else if (m_fScrollY + zone.fTop > content.fTop)
        m_fScrollY = content.fTop - zone.fTop;
    // Content that ends above the zone's lower edge does not scroll. With the zone ending at 500
    // and the content at 400, the limit above has set the offset to 100, which would push the
    // content down, so this reset must come last.
    if (zone.fBottom > content.fBottom)
        m_fScrollY = 0.0f;
    if (zone.fRight > content.fRight)
        m_fScrollX = 0.0f;
}

// Scrolls just far enough to bring the cursor's button into the zone. The offset is read again for
// each edge because the step before may have changed it. For a button larger than the zone, the
// lower and right edges win, as they are handled last.
void CEIHM_ButtonMatrix::ScrollToCursor()
{
    SRect zone;
    const CEIHM_Button* pButton = GetCursorButton();
    if (!GetZoneRect(zone) || !m_pScreen || m_pScreen->GetMenuIndex() < 0 || !pButton)
        return;
    const CEIHM_Button::SRect r = pButton->GetRect();
    if (zone.fTop > m_fScrollY + r.fY)
        ScrollBy(0.0f, zone.fTop - (m_fScrollY + r.fY));
    if (zone.fBottom < m_fScrollY + r.fY + r.fHeight)
        ScrollBy(0.0f, zone.fBottom - (m_fScrollY + r.fY) - r.fHeight);
    if (zone.fLeft > m_fScrollX + r.fX)
        ScrollBy(zone.fLeft - (m_fScrollX + r.fX), 0.0f);
    if (zone.fRight < m_fScrollX + r.fX + r.fWidth)
        ScrollBy(zone.fRight - (m_fScrollX + r.fX) - r.fWidth, 0.0f);
}

void CEIHM_ButtonMatrix::MoveCursorTo(int32_t nRow, int32_t nColumn)
{
    if (nRow != m_nCursorRow || nColumn != m_nCursorColumn)
    {
        // The old button has to be fetched before the cursor members change, because
        // GetCursorButton reads them. Moving to the cell the cursor is already in touches no state
        // and only scrolls.
        if (CEIHM_Button* pOld = GetCursorButton())
            pOld->SetState(e_ButtonState_Normal);
        if (CEIHM_Button* pNew = GetButton(nRow, nColumn))
            pNew->SetStateFromMatrix(e_ButtonState_Highlighted);
        m_nCursorRow = nRow;
        m_nCursorColumn = nColumn;
    }
    ScrollToCursor();
}

// A move of the cursor: the search lists candidate cells in the move's order and stops at the first that
// can be selected, where the cursor goes; when none can, the cursor stays and the view follows it.
template <typename Search> void CEIHM_ButtonMatrix::MoveToFirstSelectable(Search&& search)
{
    // A grid of one cell or none has nowhere to go, so it returns before the pointer flag is
    // cleared.
    if (m_nRows * m_nColumns <= 1)
        return;
    if (CEIHM_InputStatus* p = CEIHM_InputStatus::Get())
        p->ClearPointerMoved();
    int32_t fr = -1, fc = -1;
    const auto take = [&](int32_t r, int32_t c) {
        // Only the first hit is kept. The true result tells the search to stop, but a call after a
        // hit would do no harm.
        if (fr < 0 && IsSelectable(r, c))
        {
            fr = r;
            fc = c;
        }
        return fr >= 0;
    };
    search(take);
    if (fr >= 0)
        MoveCursorTo(fr, fc);
    else
        ScrollToCursor();
}

// The order a move visits the cells in, along its axis (rows for up and down, columns for left and right):
// the next line's cell in the cursor's place, then that line from the cursor one way and the other, then the
// cursor's place on the lines further on, then the whole lines from the next one to the end, then those from
// the far end back to the cursor's own line.
struct CEIHM_ButtonMatrix::SCursorMove
{
    bool bAlongRows;           // the move steps rows (up, down) or columns (left, right)
    int32_t nStep;             // +1 down or right, -1 up or left
    bool bNextLineAscending;   // the next line is searched from the cursor upwards first
    bool bOnwardAscending;     // the lines from the next one to the end are each searched upwards
    bool bWrappedAscending;    // the lines from the far end back to the cursor's are each searched upwards
};

// One search serves all four directions by treating rows or columns as lines. It tries near cells
// first and wraps round at the ends. The passes overlap, so a cell may be tested more than once;
// this changes nothing, since an unselectable cell is refused again.
void CEIHM_ButtonMatrix::MoveAlong(const SCursorMove& move)
{
    const bool bRows = move.bAlongRows;
    const int32_t nLines = bRows ? m_nRows : m_nColumns, nCells = bRows ? m_nColumns : m_nRows;
    const int32_t line = bRows ? m_nCursorRow : m_nCursorColumn, cell = bRows ? m_nCursorColumn : m_nCursorRow;
    const bool bForward = move.nStep > 0;
    const int32_t next = bForward ? (line + 1 >= nLines ? 0 : line + 1) : (line - 1 < 0 ? nLines - 1 : line - 1);
    MoveToFirstSelectable([&](const auto& takeCell) {
        // Swaps line and cell back into row and column for moves along the columns, as the search
        // always names the line first.
        const auto take = [&](int32_t l, int32_t c) { return bRows ? takeCell(l, c) : takeCell(c, l); };
        const auto fromCursor = [&](int32_t l, bool bAscending) {
            if (bAscending)
            {
                for (int32_t c = cell; c < nCells; ++c)
                    if (take(l, c))
                        return true;
            }
            else
            {
                for (int32_t c = cell; c >= 0; --c)
                    if (take(l, c))
                        return true;
            }
            return false;
        };
        const auto wholeLine = [&](int32_t l, bool bAscending) {
            for (int32_t i = 0; i < nCells; ++i)
                if (take(l, bAscending ? i : nCells - 1 - i))
                    return true;
            return false;
        };
        const auto inside = [&](int32_t l) { return bForward ? l < nLines : l >= 0; };
        if (take(next, cell))
            return true;
        if (fromCursor(next, move.bNextLineAscending) || fromCursor(next, !move.bNextLineAscending))
            return true;
        // Stays in the cursor's place and looks past lines with a gap there. The test against the
        // cursor's line matters after a wrap, when the loop would otherwise run through it.
        for (int32_t l = next; inside(l) && l != line; l += move.nStep)
            if (take(l, cell))
                return true;
        for (int32_t l = next; inside(l); l += move.nStep)
            if (wholeLine(l, move.bOnwardAscending))
                return true;
        // Ends on the cursor's own line, so the cursor may finally land on another cell of it, or
        // on its own cell if nothing else can be selected.
        for (int32_t l = bForward ? 0 : nLines - 1; bForward ? l <= line : l >= line; l += move.nStep)
            if (wholeLine(l, move.bWrappedAscending))
                return true;
        return false;
    });
}

void CEIHM_ButtonMatrix::MoveDown()
{
    // From (0, 1) in a 3 x 3 grid this tries (1, 1), then (1, 2), then (1, 0), then (2, 1), and
    // after that whole rows from right to left, row 0 last.
    MoveAlong({true, +1, true, false, false});
}

void CEIHM_ButtonMatrix::MoveUp()
{
    MoveAlong({true, -1, false, false, true});
}

void CEIHM_ButtonMatrix::MoveRight()
{
    MoveAlong({false, +1, true, true, true});
}

void CEIHM_ButtonMatrix::MoveLeft()
{
    MoveAlong({false, -1, true, true, false});
}

void CEIHM_ButtonMatrix::Back()
{
    // Ignored while the screen is still opening, so a press cannot close it halfway.
    if (m_pScreen && !m_pScreen->IsOpening())
        m_pScreen->SelectMenu(CEIHM_Menu::kCodeBack);
}

void CEIHM_ButtonMatrix::Activate()
{
    CEIHM_Button* p = GetCursorButton();
    // Checks visibility only, so unlike a cursor move it also presses a visible button whose code
    // is -1.
    if (p && p->IsVisible())
        p->SetStateFromMatrix(e_ButtonState_Pressed);
}

// Also returns the cursor to the first cell if the screen asks for it; ResetButtons leaves the
// cursor where it is.
void CEIHM_ButtonMatrix::Reset()
{
    m_bPressed = false;
    if (m_pScreen && m_pScreen->IsResetCursorOnOpen())
        SetCursor(0, 0);
    ResetButtons();
}

void CEIHM_ButtonMatrix::ResetButtons()
{
    m_bPressed = false;
    for (auto& p : m_apGrid)
        if (p)
            p->Reset();
}

void CEIHM_ButtonMatrix::ResetButtonsExcept(int32_t nCode)
{
    m_bPressed = false;
    // Compares codes, so every button that shares the code keeps its state.
    for (auto& p : m_apGrid)
        if (p && p->code != nCode)
            p->Reset();
}

void CEIHM_ButtonMatrix::SetVisible(bool bVisible)
{
    m_bVisible = bVisible;
    if (bVisible && m_pScreen && m_pScreen->IsClearPointerOnShow())
        if (CEIHM_InputStatus* p = CEIHM_InputStatus::Get())
            p->ClearPointerMoved();
}

// Looks for the button's code and not for the pointer, so a button from elsewhere with the same
// code will do. The search does not stop at a match: with duplicates the last one in row order
// gets the cursor, and without a match the cursor stays.
void CEIHM_ButtonMatrix::SetCursorToButton(const CEIHM_Button* pButton)
{
    if (!pButton)
        return;
    for (int32_t r = 0; r < m_nRows; ++r)
        for (int32_t c = 0; c < m_nColumns; ++c)
            if (const CEIHM_Button* p = GetButton(r, c); p && p->code == pButton->code)
                SetCursor(r, c);
}

// Pressed buttons count as highlighted; hidden ones are left out whatever their state.
int32_t CEIHM_ButtonMatrix::CountHighlightedButtons() const
{
    int32_t n = 0;
    for (const auto& p : m_apGrid)
        if (p && p->IsVisible() &&
            (p->GetState() == e_ButtonState_Highlighted || p->GetState() == e_ButtonState_Pressed))
            ++n;
    return n;
}

void CEIHM_ButtonMatrix::DrawMain()
{
    if (!m_bVisible)
        return;
    CMatrixClipScope clip(m_View.nZone);
    for (auto& p : m_apGrid)
        if (p)
            p->Draw();
    if (m_bShowScrollBar)
        DrawScrollBar();
}

// A second pass over the grid, because a pop-up drawn together with its button would be covered by
// the buttons drawn after it.
void CEIHM_ButtonMatrix::DrawPopUps()
{
    if (!m_bVisible)
        return;
    CMatrixClipScope clip(m_View.nZone);
    for (auto& p : m_apGrid)
        if (p)
            if (CEIHM_ButtonPopUp* pPopUp = p->GetPopUp())
                pPopUp->Draw();
}

// Unlike the other two passes, this one does not ask whether the matrix is visible.
void CEIHM_ButtonMatrix::DrawOverlay()
{
    CMatrixClipScope clip(m_View.nZone);
    for (auto& p : m_apGrid)
        if (p)
            p->DrawDragged();
}

void CEIHM_ButtonMatrix::DrawScrollBar()
{
    SRect zone;
    if (!GetZoneRect(zone))
        return;
    const SRect& content = m_View.content;
    const float fZoneH = zone.fBottom - zone.fTop, fContentH = content.fBottom - content.fTop;
    // No bar when the content fits the zone; this also keeps the height used as divisor above
    // zero.
    if (fContentH <= fZoneH || fContentH <= 0.0f)
        return;
    const float x = m_View.bBarOnRight ? zone.fRight + 5.0f : zone.fLeft - 20.0f;
    const uint32_t kWhite = 0xFFFFFFFFu;
    DrawMatrixBox(x, zone.fTop, 15.0f, 3.0f, kWhite);
    DrawMatrixBox(x, zone.fTop, 3.0f, fZoneH, kWhite);
    DrawMatrixBox(x + 15.0f, zone.fTop, 3.0f, fZoneH, kWhite);
    // 18 wide, to reach under the right edge, which starts at 15 and is 3 wide.
    DrawMatrixBox(x, zone.fBottom, 18.0f, 3.0f, kWhite);
    // Offset and length share one factor: a zone of 400 over content of 1000, scrolled by -300,
    // puts the thumb 120 down with a length of 160. At the full -600 it ends exactly at 240 + 160
    // = 400.
    DrawMatrixBox(x, zone.fTop - m_fScrollY * fZoneH / fContentH, 15.0f, fZoneH * fZoneH / fContentH, kWhite);
}

void CGameButtonMatrix::Update(float dt)
{
    // The base runs first, because its scrolling may start the cooldown through OnScroll; the time
    // is then taken off in the same update.
    CEIHM_ButtonMatrix::Update(dt);
    if (m_fSoundCooldown > 0.0f)
        m_fSoundCooldown -= dt * m_fSoundRate;
}

void CGameButtonMatrix::Reset()
{
    CEIHM_ButtonMatrix::Reset();
    m_fSoundRate = 1.0f;
    m_fSoundCooldown = 0.0f;
    m_fLastScrollX = m_fLastScrollY = 0.0f;
}

bool CGameButtonMatrix::ContentBeyondZone() const
{
    SRect zone;
    if (!GetZoneRect(zone))
        return false;
    const SRect& content = m_View.content;
    return content.fTop > zone.fTop + m_fScrollY && content.fBottom > zone.fBottom - m_fScrollY;
}

// Spaces the scroll sounds by speed. The stick's deflection gives the speed directly; for a drag
// it is the change against the last movement, times 0.075, so a steady drag counts as slow.
void CGameButtonMatrix::OnScroll(float x, float y, bool bFromStick)
{
    float fSpeed = 0.0f;
    bool bAllowed = false;
    if (bFromStick)
    {
        fSpeed = std::fabs(y);
        bAllowed = fSpeed > 0.1f;
    }
    else
    {
        fSpeed = std::fabs(m_fLastScrollY - y) * 0.075f;
        bAllowed = std::fabs(m_fLastScrollY - y) > 0.2f;
    }
    // The rate drains the cooldown of 0.1 in Update: at rate 1 sounds are at least 0.1 seconds
    // apart, at 0.5 at least 0.2. The lower limit of 0.03 keeps the cooldown from standing still.
    m_fSoundRate = std::clamp(fSpeed, 0.03f, 1.0f);
    if (ContentBeyondZone() && bAllowed && m_fSoundCooldown <= 0.0f)
    {
        CGameMenu::PlayMenuSound(kMatrixScrollSound + RandomInt(2));
        m_fSoundCooldown = 0.1f;
    }
    // Stored even if no sound was played, because the next drag is compared with these values.
    m_fLastScrollX = x;
    m_fLastScrollY = y;
}

// Wheel steps play a sound without looking at the cooldown or starting it.
void CGameButtonMatrix::OnWheelScroll()
{
    if (ContentBeyondZone())
        CGameMenu::PlayMenuSound(kMatrixScrollSound + RandomInt(2));
}

void CGameButtonMatrix::DrawScrollBar()
{
    SRect zone;
    if (!GetZoneRect(zone))
        return;
    const SRect& content = m_View.content;
    const float fZoneH = zone.fBottom - zone.fTop, fContentH = content.fBottom - content.fTop;
    if (fContentH <= fZoneH || fContentH <= 0.0f)
        return;
    const float fAlpha = m_pScreen ? m_pScreen->GetTransitionRatio() : 1.0f;
    // The transition ratio is scaled and clamped before the shift, so that the bar fades with the
    // screen and the alpha byte cannot overflow.
    const uint32_t nAlpha = uint32_t(std::clamp(fAlpha * 255.0f, 0.0f, 255.0f)) << 24;
    const float x = m_View.bBarOnRight ? zone.fRight + 10.0f : zone.fLeft - 20.0f;
    const float k = fZoneH / fContentH;
    DrawMatrixBox(x, zone.fTop, 10.0f, fZoneH, nAlpha);
    // The thumb keeps 2 units clear of the track on all sides. With a zone of 400 over content of
    // 1000, k is 0.4 and the length 156; at the full scroll of -600 it ends at 2 + 240 + 156 =
    // 398.
    DrawMatrixBox(x + 2.0f, zone.fTop + 2.0f - k * m_fScrollY, 6.0f, k * fZoneH - 4.0f, nAlpha | 0xDDC445u);
}
