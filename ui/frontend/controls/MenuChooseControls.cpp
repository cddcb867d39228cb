/*
 * Runs a seven-row menu whose rows double as the codes it closes with. Open and the defaults row
 * read the controllers from the installed record into cached captions, and SyncWidgets turns those
 * captions and the highlight into button texts and states. Update moves the highlight and passes a
 * chosen row to SelectMenu, which either handles it in place or stores it in m_nChoice and starts
 * the closing. OnClosed picks up that stored code and pushes the next screen. The record and hooks
 * live in one file-wide object, so they outlast the screen and are shared with the controller
 * choice.
 */
#include "ui/frontend/controls/MenuChooseControls.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/menus/ListNavigation.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/controls/MenuChooseController.h"
#include "ui/framework/menus/MenuCodes.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"

#include <cstdio>
#include <utility>

namespace
{
// What the shell installs (main thread).
struct SControlsHubShell
{
    CMenuChooseControls::SShellHooks hooks;
    // Borrowed, not owned: nothing here deletes it, so whoever installs a record must replace it
    // through SetRecord before destroying it.
    IControlsScreenRecord* pRecord = nullptr;
};
SControlsHubShell s_Hub;

bool IsHubRow(int32_t nRow)
{
    return nRow >= 0 && nRow < CMenuChooseControls::e_Row_Count;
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

// The row's screen is missing: the row keeps the hub open.
bool IsRowScreenMissing(const CEIHM_MenuList& menus, int32_t nCode)
{
    // Codes that match no case give false, so the back code passes through and can close the hub.
    return (nCode == CMenuChooseControls::e_Row_Keyboard && !menus.GetMenu(kMenuControlsKeyboardConfig)) ||
           (nCode == CMenuChooseControls::e_Row_PadLayout && !menus.GetMenu(kMenuControlsXOne)) ||
           (nCode >= 0 && nCode < CMenuChooseControls::kPlayers &&
            !menus.GetMenu(kMenuChooseController));
}

// Appends the glyphs of the text to the caption at n, keeping room for the end; the new length.
int32_t AppendHubGlyphs(GlyphCode* pOut, int32_t n, int32_t nCapacity, const GlyphCode* pText)
{
    // Stops one short of the capacity so that the end mark still fits: with capacity 4 and five
    // glyphs, three are kept and the mark goes to index 3. The caller must pass n below the
    // capacity; a null text adds nothing.
    for (; pText && *pText != kGlyphEnd && n < nCapacity - 1; ++pText)
        pOut[n++] = *pText;
    pOut[n] = kGlyphEnd;
    return n;
}

} // namespace

CMenuChooseControls::SShellHooks CMenuChooseControls::SetShellHooks(const SShellHooks& hooks)
{
    // The old hooks are returned so that a caller can put them back later.
    return std::exchange(s_Hub.hooks, hooks);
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

CMenuChooseControls::CMenuChooseControls()
{
    SetMatrixCount(1);
    SetMatrix(new CEIHM_ButtonMatrix(e_Row_Count, 1), 0, true);
    for (int32_t nRow = 0; nRow < e_Row_Count; ++nRow)
    {
        // The button is built on its row's member buffer. SyncWidgets later rewrites that buffer
        // in place without handing the button a new text, so buffer and button must stay paired by
        // row.
        m_apRows[nRow] = new CButtonMenu(kButtonX, kButtonY + kButtonStep * static_cast<float>(nRow), int32_t(kLargeFontId),
                                         m_aRowTexts[nRow], kButtonWidth, kButtonHeight);
        AddButton(m_apRows[nRow], 0, nRow, nRow, 0);
    }
    // The screen leads the widgets: its matrix takes no input of its own.
    if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(0))
        pMatrix->SetDeviceMask(0);
}

CMenuChooseControls::~CMenuChooseControls() = default;

const CButtonMenu* CMenuChooseControls::GetRowButton(int32_t nRow) const
{
    return IsHubRow(nRow) ? m_apRows[nRow] : nullptr;
}

void CMenuChooseControls::SyncWidgets()
{
    for (int32_t nRow = 0; nRow < e_Row_Count; ++nRow)
    {
        ComposeCaption(nRow, m_aRowTexts[nRow], kCaptionCapacity);
        CButtonMenu* pButton = m_apRows[nRow];
        const int32_t eWant = m_nHighlight == nRow ? e_ButtonState_Highlighted : e_ButtonState_Normal;
        // The state is set only when it differs, since this runs on each update and would
        // otherwise set the same state again every frame.
        if (pButton->GetState() != eWant)
            pButton->SetState(eWant);
    }
}

CMenuChooseControls* CMenuChooseControls::Get()
{
    return FindMenu<CMenuChooseControls>(kMenuIndex);
}

void CMenuChooseControls::RefreshCaptions()
{
    for (int32_t p = 0; p < CMenuChooseControls::kPlayers; ++p)
    {
        SCaption& caption = m_aCaptions[p];
        // The players' text ids must stay consecutive: player 3 reads 0x102324A + 3 = 0x102324D,
        // just before the keyboard row's id.
        caption.nTextId = CMenuChooseControls::kTextPlayer + p;
        // Without a record the players show as having no controller. With one, controller 2 gives
        // the pad text and number 3, as pads count from 0 in the record and from 1 on screen.
        const int32_t nController = s_Hub.pRecord ? s_Hub.pRecord->GetPlayerController(p)
                                                  : CMenuChooseControls::kControllerNone;
        caption.nPadNumber = 0;
        if (nController == CMenuChooseControls::kControllerKeyboard)
            caption.nControllerTextId = CMenuChooseControls::kTextKeyboard;
        else if (nController >= 0 && nController < CMenuChooseControls::kPlayers)
        {
            caption.nControllerTextId = CMenuChooseControls::kTextPad;
            caption.nPadNumber = nController + 1;
        }
        else
            caption.nControllerTextId = CMenuChooseControls::kTextNoController;
    }
    // The -1 in place of a controller text makes ComposeCaption stop after the row's own text.
    m_aCaptions[CMenuChooseControls::e_Row_Keyboard] = {CMenuChooseControls::kTextKeyboardRow, -1, 0};
    m_aCaptions[CMenuChooseControls::e_Row_PadLayout] = {CMenuChooseControls::kTextPadLayoutRow, -1, 0};
    m_aCaptions[CMenuChooseControls::e_Row_Defaults] = {CMenuChooseControls::kTextDefaultsRow, -1, 0};
}

void CMenuChooseControls::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuChooseControls");
    // Must come before SyncWidgets, which composes the button texts from these cached captions.
    RefreshCaptions();
    m_nHighlight = 0;
    // A choice left over here would make SelectMenu refuse every later one.
    m_nChoice = kMenuCodeNone;
    if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(0))
        pMatrix->SetDeviceMask(0);
    SyncWidgets();
}

const CMenuChooseControls::SCaption& CMenuChooseControls::GetCaption(int32_t nRow) const
{
    // A row outside the menu reads the defaults row's caption instead of running past the array.
    return m_aCaptions[IsHubRow(nRow) ? nRow : e_Row_Defaults];
}

int32_t CMenuChooseControls::RowAt(float fX, float fY)
{
    if (fX < kButtonX || fX >= kButtonX + kButtonWidth)
        return -1;
    for (int32_t n = 0; n < e_Row_Count; ++n)
    {
        // Top edge included, bottom edge not. Row 0 covers 300 up to 350 and row 1 starts at 375,
        // so y = 360 falls in the gap and hits no row.
        const float fTop = kButtonY + kButtonStep * static_cast<float>(n);
        if (fY >= fTop && fY < fTop + kButtonHeight)
            return n;
    }
    return -1;
}

void CMenuChooseControls::Update(float dt)
{
    UpdateScreen(dt);
    // Runs after the input, so a highlight moved in this update is already lit when the frame is
    // drawn.
    SyncWidgets();
}

void CMenuChooseControls::UpdateScreen(float dt)
{
    CGameMenu::Update(dt);
    if (!IsOpenOnTop(kMenuIndex))
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        // Back is handled first and returns, so a confirm in the same frame cannot choose a row as
        // well.
        SelectMenu(kMenuCodeBack);
        return;
    }
    ListNavigation::WrapByPad(m_nHighlight, e_Row_Count);
    const int32_t nChosen = ListNavigation::ChosenEntry(m_nHighlight, RowAt);
    if (nChosen >= 0)
        SelectMenu(nChosen);
}

void CMenuChooseControls::SelectMenu(int32_t nCode)
{
    // Accepts one choice per opening: nothing is taken while the hub is off the stack, already
    // holds a choice or is closing.
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || m_nChoice != kMenuCodeNone ||
        GetState() == e_MenuState_Closing)
        return;
    if (nCode == e_Row_Defaults)
    {
        if (!s_Hub.pRecord)
            return;
        for (int32_t p = 0; p < kPlayers; ++p)
            s_Hub.pRecord->SetPlayerController(p, kDefaultControllers[p]);
        // The captions are cached, so they must be read again after the record changes or the rows
        // would keep showing the old controllers.
        RefreshCaptions();
        SyncWidgets();
        s_Hub.pRecord->Apply();
        if (!s_Hub.pRecord->Save())
            LogPrintf("Controls: the default controllers could not be saved\n");
        return;
    }
    if (IsRowScreenMissing(*m_pMenuList, nCode))
    {
        LogPrintf("Controls: row %d has no screen to open\n", nCode);
        return;
    }
    // Stored before the base call so that OnClosed finds the code when the closing ends.
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuChooseControls::OnClosed()
{
    CGameMenu::OnClosed();
    // Taken out and cleared before anything is pushed, so the hub can accept a new choice the next
    // time it opens.
    const int32_t nCode = m_nChoice;
    m_nChoice = kMenuCodeNone;
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus || nCode == kMenuCodeNone)
        return;
    LogPrintf("Controls hub closed (code %d)\n", nCode);
    if (nCode >= 0 && nCode < kPlayers)
    {
        // The player is set before the push, so the choice screen already knows whom it serves
        // when it opens.
        if (CMenuChooseController* pChoice = CMenuChooseController::Get())
            pChoice->SetPlayer(nCode);
        PushHubScreen(*pMenus, kMenuChooseController);
    }
    else if (nCode == e_Row_Keyboard)
        PushHubScreen(*pMenus, kMenuControlsKeyboardConfig);
    else if (nCode == e_Row_PadLayout)
        PushHubScreen(*pMenus, kMenuControlsXOne);
    else
    {
        // The codes not handled above, back among them, end up here. Without a hook the kind is 0,
        // which leads to the start screen; any other kind leads to the pause menu.
        const int32_t nKind = s_Hub.hooks.pfnGetLevelKind ? s_Hub.hooks.pfnGetLevelKind() : 0;
        CentreCursor();
        pMenus->PushMenu(nKind != 0 ? kMenuPause : kMenuStartGame, 1, nKind != 0 ? 1 : 0);
    }
}

int32_t CMenuChooseControls::ComposeCaption(int32_t nRow, GlyphCode* pOut, int32_t nCapacity) const
{
    // With no buffer or no room not even the end mark is written; past this point the output is
    // ended even when the row is invalid.
    if (!pOut || nCapacity <= 0)
        return 0;
    pOut[0] = kGlyphEnd;
    if (!IsHubRow(nRow))
        return 0;
    const SCaption& caption = m_aCaptions[nRow];
    int32_t n = AppendHubGlyphs(pOut, 0, nCapacity, CTextTable::GetText(caption.nTextId));
    if (caption.nControllerTextId < 0)
        return n;
    GlyphCode aNumber[16] = {};
    // Capacity 2 holds the blank and its end mark.
    CZorvFont::ToGlyphs(" ", aNumber, 2);
    n = AppendHubGlyphs(pOut, n, nCapacity, aNumber);
    n = AppendHubGlyphs(pOut, n, nCapacity, CTextTable::GetText(caption.nControllerTextId));
    if (caption.nPadNumber > 0)
    {
        char szNumber[16];
        // The number brings its own leading blank, so pad 3 reads as the player's name, a blank,
        // the pad's text and " 3".
        std::snprintf(szNumber, sizeof(szNumber), " %d", caption.nPadNumber);
        CZorvFont::ToGlyphs(szNumber, aNumber, sizeof(aNumber) / sizeof(aNumber[0]));
        n = AppendHubGlyphs(pOut, n, nCapacity, aNumber);
    }
    return n;
}

void CMenuChooseControls::DrawMain()
{
    // The letterbox, then the seven menu buttons of the matrix.
    CGameMenu::DrawMain();
}
