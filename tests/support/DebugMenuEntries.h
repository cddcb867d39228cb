#pragma once
// Driving the debug menu's integer and float entries as the debug keys do: the menu in its entries mode, the
// selection moved onto the entry, its step added or taken away; the menu's mode is left as it was.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/foundation/debug/DebugMenu.h"

namespace debugmenutest
{
// Adds (bRaise) or takes away the step of the entry of that label (integer entries before float ones); false
// when no entry has it.
inline bool StepDebugMenuEntry(const char* pLabel, bool bRaise = true)
{
    CDebugMenu& menu = GetDebugMenu();
    const int32_t nMode = menu.GetMode();
    menu.SetMode(CDebugMenu::e_ModeMenu);
    std::vector<CDebugMenu::SLine> lines(2 * CDebugMenu::kMaxEntries);
    const int n = std::min(menu.BuildLines(lines.data(), int(lines.size())),
                           int(menu.GetIntegerCount() + menu.GetFloatCount()));
    const std::string prefix = std::string(pLabel) + " : ";
    int nRow = -1;
    for (int i = 0; i < n && nRow < 0; ++i)
        if (std::string(lines[size_t(i)].m_sText).rfind(prefix, 0) == 0)
            nRow = i;
    for (int k = 0; nRow >= 0 && menu.GetSelected() != nRow && k <= 2 * CDebugMenu::kMaxEntries; ++k)
        menu.SelectNext();
    const bool bFound = nRow >= 0 && menu.GetSelected() == nRow;
    if (bFound && bRaise)
        menu.Increase();
    else if (bFound)
        menu.Decrease();
    menu.SetMode(nMode);
    return bFound;
}
} // namespace debugmenutest
