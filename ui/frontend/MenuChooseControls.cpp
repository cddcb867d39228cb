#include "ui/frontend/MenuChooseControls.h"

#include "engine/foundation/debug/Log.h"
#include "ui/framework/MenuList.h"
#include "ui/frontend/MenuChooseController.h"

namespace
{
// Main thread.
struct SControlsHubState
{
    CMenuChooseControls::SShellHooks hooks;
    IControlsScreenRecord* pRecord = nullptr;
    CMenuChooseControls::SCaption aCaptions[CMenuChooseControls::e_Row_Count];
    int32_t nHighlight = 0;
    bool bOpening = false;
    CGameMenu::CMouseFollower mouse;
};
SControlsHubState s_Hub;

bool IsHubRow(int32_t nRow)
{
    return nRow >= 0 && nRow < CMenuChooseControls::e_Row_Count;
}

void RefreshHubCaptions()
{
    for (int32_t p = 0; p < CMenuChooseControls::kPlayers; ++p)
    {
        CMenuChooseControls::SCaption& caption = s_Hub.aCaptions[p];
        caption.nTextId = CMenuChooseControls::kTextPlayer + p;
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
    s_Hub.aCaptions[CMenuChooseControls::e_Row_Keyboard] = {CMenuChooseControls::kTextKeyboardRow, -1, 0};
    s_Hub.aCaptions[CMenuChooseControls::e_Row_PadLayout] = {CMenuChooseControls::kTextPadLayoutRow, -1, 0};
    s_Hub.aCaptions[CMenuChooseControls::e_Row_Defaults] = {CMenuChooseControls::kTextDefaultsRow, -1, 0};
}

// Opens a screen of the hub's; a screen that is not there leaves the hub open rather than stacking a page
// nothing answers.
bool PushHubScreen(CEIHM_MenuList& menus, int32_t nPage)
{
    if (!CEIHM_MenuList::HasPageOpener(nPage))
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
    if ((nCode == CMenuChooseControls::e_Row_Keyboard && !CEIHM_MenuList::HasPageOpener(CMenuChooseControls::kMenuKeyboard)) ||
        (nCode == CMenuChooseControls::e_Row_PadLayout && !CEIHM_MenuList::HasPageOpener(CMenuChooseControls::kMenuPadLayout)) ||
        (nCode >= 0 && nCode < CMenuChooseControls::kPlayers &&
         !CEIHM_MenuList::HasPageOpener(CMenuChooseControls::kMenuChooseController)))
    {
        LogPrintf("Controls: row %d has no screen to open\n", nCode);
        return;
    }
    if (!menus.RemoveFromStack(CMenuChooseControls::kMenuIndex))
        return;
    LogPrintf("Controls hub closed (code %d)\n", nCode);
    if (nCode >= 0 && nCode < CMenuChooseControls::kPlayers)
    {
        CMenuChooseController::SetPlayer(nCode);
        PushHubScreen(menus, CMenuChooseControls::kMenuChooseController);
    }
    else if (nCode == CMenuChooseControls::e_Row_Keyboard)
        PushHubScreen(menus, CMenuChooseControls::kMenuKeyboard);
    else if (nCode == CMenuChooseControls::e_Row_PadLayout)
        PushHubScreen(menus, CMenuChooseControls::kMenuPadLayout);
    else
    {
        const int32_t nKind = s_Hub.hooks.pfnGetLevelKind ? s_Hub.hooks.pfnGetLevelKind() : 0;
        CGameMenu::CentreCursor();
        menus.PushMenu(nKind != 0 ? CMenuChooseControls::kMenuPause : CMenuChooseControls::kMenuStart, 1,
                       nKind != 0 ? 1 : 0);
    }
}

void UpdateHubPointer(CEIHM_MenuList& menus, bool bTakeInput)
{
    CGameMenu::SMouseRead mouse;
    if (!s_Hub.mouse.Read(mouse) || !bTakeInput)
        return;
    const int32_t nUnder = CMenuChooseControls::RowAt(mouse.fX, mouse.fY);
    if (mouse.bMoved && nUnder >= 0)
        s_Hub.nHighlight = nUnder;
    if (mouse.bClick && nUnder >= 0)
        CMenuChooseControls::SelectMenu(menus, nUnder);
}
} // namespace

CMenuChooseControls::SShellHooks CMenuChooseControls::SetShellHooks(const SShellHooks& hooks)
{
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
        if (fY >= fTop && fY < fTop + kButtonHeight)
            return n;
    }
    return -1;
}

void CMenuChooseControls::Update(CEIHM_MenuList& menus)
{
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_Hub.bOpening;
    s_Hub.bOpening = false;
    if (!bTakeInput)
    {
        UpdateHubPointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
    {
        SelectMenu(menus, kCodeBack);
        UpdateHubPointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalUp))
        s_Hub.nHighlight = (s_Hub.nHighlight + e_Row_Count - 1) % e_Row_Count;
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalDown))
        s_Hub.nHighlight = (s_Hub.nHighlight + 1) % e_Row_Count;
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalConfirm))
    {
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
    if (nCode != e_Row_Defaults)
    {
        CloseHub(menus, nCode);
        return;
    }
    if (!s_Hub.pRecord)
        return;
    for (int32_t p = 0; p < kPlayers; ++p)
        s_Hub.pRecord->SetPlayerController(p, kDefaultControllers[p]);
    RefreshHubCaptions();
    s_Hub.pRecord->Apply();
    if (!s_Hub.pRecord->Save())
        LogPrintf("Controls: the default controllers could not be saved\n");
}
