#pragma once
// ListNavigation: how the screens move a highlight through a list of entries. The index steps (wrapping
// round, held at the ends, passing over entries that cannot be chosen, a page at a time) are plain arithmetic
// on indices; StepByPad and PointAt read this frame's pad presses and mouse through CGameMenu, so a screen
// keeps only its own entries and what choosing one does. Main thread only (the input readers).
#include <cstdint>

#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"

namespace ListNavigation
{
// nFrom + nStep brought into 0..nCount-1 by wrapping round (any nFrom, any nStep); nFrom when nCount <= 0.
int32_t Wrap(int32_t nFrom, int32_t nStep, int32_t nCount);

// nFrom + nStep held within 0..nCount-1; nFrom when nCount <= 0.
int32_t Clamp(int32_t nFrom, int32_t nStep, int32_t nCount);

// The first index of the page before the one that starts at nStart (never below 0), and of the page after it.
int32_t PreviousPageStart(int32_t nStart, int32_t nPageSize);
int32_t NextPageStart(int32_t nStart, int32_t nPageSize);

// The next index from nFrom in the direction of nStep (+1 forward, -1 back) whose entry canChoose(index)
// admits, wrapping round and coming back to nFrom itself last; nNone when no entry of 0..nCount-1 can be
// chosen. nFrom may lie outside the list: -1 starts before the first entry, nCount after the last.
template <typename FCanChoose>
int32_t NextChoosable(int32_t nFrom, int32_t nStep, int32_t nCount, FCanChoose&& canChoose, int32_t nNone)
{
    for (int32_t i = 1; i <= nCount; ++i)
    {
        const int32_t n = ((nFrom + nStep * i) % nCount + nCount) % nCount;
        if (canChoose(n))
            return n;
    }
    return nNone;
}

// This frame's pad presses applied to nHighlight through move(from, step): Up steps back (-1), then Down
// forward (+1); with bSideways, Left and Right step back and forward as well.
template <typename FMove>
void StepByPad(int32_t& nHighlight, FMove&& move, bool bSideways = false)
{
    if (CGameMenu::IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up) ||
        (bSideways && CGameMenu::IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Left)))
        nHighlight = move(nHighlight, -1);
    if (CGameMenu::IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down) ||
        (bSideways && CGameMenu::IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Right)))
        nHighlight = move(nHighlight, 1);
}

// StepByPad through Wrap: this frame's Up and Down presses move nHighlight round a list of nCount entries.
inline void WrapByPad(int32_t& nHighlight, int32_t nCount)
{
    StepByPad(nHighlight, [nCount](int32_t nFrom, int32_t nStep) { return Wrap(nFrom, nStep, nCount); });
}

// The mouse over a list: entryAt(x, y) names the entry under a design point (nNone over none). Moving the
// mouse over an entry lights it in nHighlight; the entry clicked this frame is returned, nNone without one.
template <typename FEntryAt>
int32_t PointAt(int32_t& nHighlight, FEntryAt&& entryAt, int32_t nNone = -1)
{
    CGameMenu::SMouseRead mouse;
    if (!CGameMenu::ReadMenuMouse(mouse))
        return nNone;
    const int32_t nUnder = entryAt(mouse.fX, mouse.fY);
    if (nUnder == nNone)
        return nNone;
    if (mouse.bMoved)
        nHighlight = nUnder;
    return mouse.bClick ? nUnder : nNone;
}

// This frame's choice in a list: the highlight when Confirm is pressed (the mouse then not read), otherwise
// PointAt's click; nNone without one.
template <typename FEntryAt>
int32_t ChosenEntry(int32_t& nHighlight, FEntryAt&& entryAt, int32_t nNone = -1)
{
    if (CGameMenu::IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm))
        return nHighlight;
    return PointAt(nHighlight, entryAt, nNone);
}
} // namespace ListNavigation
