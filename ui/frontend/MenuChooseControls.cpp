/*
 * Runs the controls hub, a column of buttons with a row per player followed by keyboard, pad
 * layout and defaults. Input from the menu goals and the mouse ends in SelectMenu, which either
 * resets the controllers in place or closes the hub and opens the next screen. Captions are cached
 * in one file-wide state, together with the highlight, the shell's hooks and the controls record,
 * so they must be rebuilt whenever the record changes while the hub is open.
 */
#include "ui/frontend/MenuChooseControls.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/MenuChooseController.h"
#include "ui/framework/menus/MenuCodes.h"

#include <cstdio>

namespace
{
// Main thread.
struct SControlsHubState
{
    CMenuChooseControls::SShellHooks hooks;
    // Borrowed, not owned: it must stay alive until SetRecord replaces it. Null is allowed; the
    // players then show no controller and the defaults row does nothing.
    IControlsScreenRecord* pRecord = nullptr;
    CMenuChooseControls::SCaption aCaptions[CMenuChooseControls::e_Row_Count];
    int32_t nHighlight = 0;
    // Set by Open and cleared by the next Update, which therefore takes no input.
    bool bOpening = false;
    CGameMenu::CMouseFollower mouse;
};
SControlsHubState s_Hub;

bool IsHubRow(int32_t nRow)
{
    return nRow >= 0 && nRow < CMenuChooseControls::e_Row_Count;
}

// Rebuilds the cached captions from the record. Player rows have the same numbers as the players,
// so one index serves for both.
void RefreshHubCaptions()
{
    for (int32_t p = 0; p < CMenuChooseControls::kPlayers; ++p)
    {
        CMenuChooseControls::SCaption& caption = s_Hub.aCaptions[p];
        // The players' names must have consecutive text ids, in player order.
        caption.nTextId = CMenuChooseControls::kTextPlayer + p;
        const int32_t nController = s_Hub.pRecord ? s_Hub.pRecord->GetPlayerController(p)
                                                  : CMenuChooseControls::kControllerNone;
        caption.nPadNumber = 0;
        if (nController == CMenuChooseControls::kControllerKeyboard)
            caption.nControllerTextId = CMenuChooseControls::kTextKeyboard;
        else if (nController >= 0 && nController < CMenuChooseControls::kPlayers)
        {
            caption.nControllerTextId = CMenuChooseControls::kTextPad;
            // Pads are counted from 0 in the record and from 1 on screen: pad 2 is shown as 3. A
            // pad number of 0 means that no number is shown.
            caption.nPadNumber = nController + 1;
        }
        else
            caption.nControllerTextId = CMenuChooseControls::kTextNoController;
    }
    // The -1 tells ComposeCaption to stop after the row's own text.
    s_Hub.aCaptions[CMenuChooseControls::e_Row_Keyboard] = {CMenuChooseControls::kTextKeyboardRow, -1, 0};
    s_Hub.aCaptions[CMenuChooseControls::e_Row_PadLayout] = {CMenuChooseControls::kTextPadLayoutRow, -1, 0};
    s_Hub.aCaptions[CMenuChooseControls::e_Row_Defaults] = {CMenuChooseControls::kTextDefaultsRow, -1, 0};
}

// Opens a screen of the hub's; a screen that is not there leaves the hub open rather than stacking a page
// nothing answers.
bool PushHubScreen(CEIHM_MenuList& menus, int32_t nPage)
{
    if (!menus.GetMenu(nPage))
    {
        LogPrintf("Controls: screen %d is not available\n", nPage);
        return false;
    }
    CGameMenu::CentreCursor();
    menus.PushMenu(nPage, 1, 1);
    return true;
}

void CloseHub(CEIHM_MenuList& menus, int32_t nCode)
{
    // Rows whose screen is missing keep the hub open.
    if ((nCode == CMenuChooseControls::e_Row_Keyboard && !menus.GetMenu(CMenuChooseControls::kMenuKeyboard)) ||
        (nCode == CMenuChooseControls::e_Row_PadLayout && !menus.GetMenu(CMenuChooseControls::kMenuPadLayout)) ||
        (nCode >= 0 && nCode < CMenuChooseControls::kPlayers &&
         !menus.GetMenu(CMenuChooseControls::kMenuChooseController)))
    {
        LogPrintf("Controls: row %d has no screen to open\n", nCode);
        return;
    }
    if (!menus.TakeOffStack(CMenuChooseControls::kMenuIndex))
        return;
    LogPrintf("Controls hub closed (code %d)\n", nCode);
    if (nCode >= 0 && nCode < CMenuChooseControls::kPlayers)
    {
        if (CMenuChooseController* pChoice = CMenuChooseController::Get())
            pChoice->SetPlayer(nCode);
        PushHubScreen(menus, CMenuChooseControls::kMenuChooseController);
    }
    else if (nCode == CMenuChooseControls::e_Row_Keyboard)
        PushHubScreen(menus, CMenuChooseControls::kMenuKeyboard);
    else if (nCode == CMenuChooseControls::e_Row_PadLayout)
        PushHubScreen(menus, CMenuChooseControls::kMenuPadLayout);
    else
    {
        // Reached by any code that is not a player, keyboard or pad layout row, the back code
        // included. The level kind picks the menu to return to: pause when it is not 0, start when
        // it is 0 or no hook is set.
        const int32_t nKind = s_Hub.hooks.pfnGetLevelKind ? s_Hub.hooks.pfnGetLevelKind() : 0;
        CGameMenu::CentreCursor();
        menus.PushMenu(nKind != 0 ? CMenuChooseControls::kMenuPause : CMenuChooseControls::kMenuStart, 1,
                       nKind != 0 ? 1 : 0);
    }
}

// Appends the glyphs of the text to the caption at n, keeping room for the end; the new length.
int32_t AppendHubGlyphs(GlyphCode* pOut, int32_t n, int32_t nCapacity, const GlyphCode* pText)
{
    // One place is kept for the end mark: with a capacity of 8, at most 7 glyphs fit and the rest
    // is dropped. The caller must pass n below the capacity. A null text only rewrites the end
    // mark, so calls can be chained.
    for (; pText && *pText != kGlyphEnd && n < nCapacity - 1; ++pText)
        pOut[n++] = *pText;
    pOut[n] = kGlyphEnd;
    return n;
}

void UpdateHubPointer(CEIHM_MenuList& menus, bool bTakeInput)
{
    CGameMenu::SMouseRead mouse;
    // The mouse is read before the input test, so the follower is also read in frames whose input
    // is ignored.
    if (!s_Hub.mouse.Read(mouse) || !bTakeInput)
        return;
    const int32_t nUnder = CMenuChooseControls::RowAt(mouse.fX, mouse.fY);
    // Only a moving mouse takes the highlight; one resting on a row leaves it to the up and down
    // goals.
    if (mouse.bMoved && nUnder >= 0)
        s_Hub.nHighlight = nUnder;
    // A click selects the row under the pointer, even if the highlight is on another one.
    if (mouse.bClick && nUnder >= 0)
        CMenuChooseControls::SelectMenu(menus, nUnder);
}
} // namespace

CMenuChooseControls::SShellHooks CMenuChooseControls::SetShellHooks(const SShellHooks& hooks)
{
    // The old hooks are returned so that a caller can put them back later.
    const SShellHooks previous = s_Hub.hooks;
    s_Hub.hooks = hooks;
    return previous;
}

IControlsScreenRecord* CMenuChooseControls::SetRecord(IControlsScreenRecord* pRecord)
{
    IControlsScreenRecord* pPrevious = s_Hub.pRecord;
    s_Hub.pRecord = pRecord;
    return pPrevious;
}

IControlsScreenRecord* CMenuChooseControls::GetRecord()
{
    return s_Hub.pRecord;
}

void CMenuChooseControls::Open()
{
    RefreshHubCaptions();
    s_Hub.nHighlight = 0;
    s_Hub.bOpening = true;
}

const CMenuChooseControls::SCaption& CMenuChooseControls::GetCaption(int32_t nRow)
{
    // An index out of range gives the defaults row. The reference is to the cache, so its content
    // changes with the next rebuild.
    return s_Hub.aCaptions[IsHubRow(nRow) ? nRow : e_Row_Defaults];
}

int32_t CMenuChooseControls::GetHighlight()
{
    return s_Hub.nHighlight;
}

int32_t CMenuChooseControls::RowAt(float fX, float fY)
{
    if (fX < kButtonX || fX >= kButtonX + kButtonWidth)
        return -1;
    for (int32_t n = 0; n < e_Row_Count; ++n)
    {
        const float fTop = kButtonY + kButtonStep * static_cast<float>(n);
        // The left and top edges belong to a button, the right and bottom ones do not. A point
        // between two buttons gives -1.
        if (fY >= fTop && fY < fTop + kButtonHeight)
            return n;
    }
    return -1;
}

void CMenuChooseControls::Update(CEIHM_MenuList& menus)
{
    // Worked out before bOpening is cleared on the next line; the other way round, the first
    // update would take input.
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_Hub.bOpening;
    s_Hub.bOpening = false;
    if (!bTakeInput)
    {
        UpdateHubPointer(menus, false);
        return;
    }
    // Cancel is tested first, so it wins over any other goal pressed in the same frame.
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
    {
        SelectMenu(menus, kMenuCodeBack);
        // Passing false keeps a click in this frame from selecting a second row after the hub has
        // acted.
        UpdateHubPointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalUp))
        s_Hub.nHighlight = (s_Hub.nHighlight + e_Row_Count - 1) % e_Row_Count;
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalDown))
        s_Hub.nHighlight = (s_Hub.nHighlight + 1) % e_Row_Count;
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalConfirm))
    {
        // Uses the highlight after up and down have moved it in this frame.
        SelectMenu(menus, s_Hub.nHighlight);
        UpdateHubPointer(menus, false);
        return;
    }
    UpdateHubPointer(menus, true);
}

void CMenuChooseControls::SelectMenu(CEIHM_MenuList& menus, int32_t nCode)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    // The defaults row is the one choice that leaves the hub open; other codes go to CloseHub.
    if (nCode != e_Row_Defaults)
    {
        CloseHub(menus, nCode);
        return;
    }
    if (!s_Hub.pRecord)
        return;
    for (int32_t p = 0; p < kPlayers; ++p)
        s_Hub.pRecord->SetPlayerController(p, kDefaultControllers[p]);
    // The hub is not opened again here, so without this the rows would go on showing the old
    // controllers.
    RefreshHubCaptions();
    s_Hub.pRecord->Apply();
    // A failed save is only logged; the defaults stay applied for now.
    if (!s_Hub.pRecord->Save())
        LogPrintf("Controls: the default controllers could not be saved\n");
}

// Joins the row's text, a blank, the controller's text and, for a pad, its number. Returns the
// length without the end mark, and 0 with an empty caption for an unknown row. A caption too long
// for the buffer is cut.
int32_t CMenuChooseControls::ComposeCaption(int32_t nRow, GlyphCode* pOut, int32_t nCapacity)
{
    if (!pOut || nCapacity <= 0)
        return 0;
    // Ends the caption first, so the early return below leaves an empty text and not the buffer's
    // old content.
    pOut[0] = kGlyphEnd;
    if (!IsHubRow(nRow))
        return 0;
    const SCaption& caption = s_Hub.aCaptions[nRow];
    int32_t n = AppendHubGlyphs(pOut, 0, nCapacity, CTextTable::GetText(caption.nTextId));
    if (caption.nControllerTextId < 0)
        return n;
    GlyphCode aNumber[16] = {};
    CZorvFont::ToGlyphs(" ", aNumber, 2);
    n = AppendHubGlyphs(pOut, n, nCapacity, aNumber);
    n = AppendHubGlyphs(pOut, n, nCapacity, CTextTable::GetText(caption.nControllerTextId));
    if (caption.nPadNumber > 0)
    {
        char szNumber[16];
        std::snprintf(szNumber, sizeof(szNumber), " %d", caption.nPadNumber);
        CZorvFont::ToGlyphs(szNumber, aNumber, sizeof(aNumber) / sizeof(aNumber[0]));
        n = AppendHubGlyphs(pOut, n, nCapacity, aNumber);
    }
    return n;
}

void CMenuChooseControls::Draw(const CEIHM_MenuList& menus)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    GlyphCode aCaption[kCaptionCapacity];
    for (int32_t nRow = 0; nRow < e_Row_Count; ++nRow)
    {
        ComposeCaption(nRow, aCaption, kCaptionCapacity);
        // The row's position uses the same formula as RowAt; change both together, or clicks will
        // miss the buttons drawn.
        CGameMenu::DrawMenuButton(kButtonX, kButtonY + kButtonStep * static_cast<float>(nRow), kButtonWidth, kButtonHeight,
                                  aCaption, kButtonFont, s_Hub.nHighlight == nRow);
    }
}

std::unique_ptr<CGameMenu> CMenuChooseControls::CreateScreen()
{
    // The update function drops the time step, since the hub waits by updates and not by seconds.
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuChooseControls";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuChooseControls::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float) { CMenuChooseControls::Update(menus); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuChooseControls::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
