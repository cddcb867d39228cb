/*
 * Runs a notification page with one button and hands the answer to a callback. SetData stores the
 * text and the callback, Update turns a pad goal or a click into a choice, and SelectMenu closes
 * the page and calls back. The state is one record for the process, so there is one notification
 * at a time. Open clears the callback, so SetData has to be called after it.
 */
#include "ui/framework/MenuPopUpNotification.h"

#include "engine/foundation/debug/Log.h"
#include "ui/framework/MenuList.h"

namespace
{
// Main thread.
struct SNotificationState
{
    int32_t nTextId = -1;
    CMenuPopUpNotification::Callback pfnCallback = nullptr;
    bool bOpening = false; // opened this frame
    CGameMenu::CMouseFollower mouse;
};
SNotificationState s_Notification;

bool OnNotificationButton(float fX, float fY)
{
    // The left and top edges belong to the button, the right and bottom edges do not.
    return fX >= CMenuPopUpNotification::kButtonX &&
           fX < CMenuPopUpNotification::kButtonX + CMenuPopUpNotification::kButtonWidth &&
           fY >= CMenuPopUpNotification::kButtonY &&
           fY < CMenuPopUpNotification::kButtonY + CMenuPopUpNotification::kButtonHeight;
}
} // namespace

void CMenuPopUpNotification::Open()
{
    s_Notification.pfnCallback = nullptr;
    s_Notification.bOpening = true;
}

void CMenuPopUpNotification::SetData(int32_t nTextId, Callback pfnCallback)
{
    s_Notification.nTextId = nTextId;
    s_Notification.pfnCallback = pfnCallback;
}

int32_t CMenuPopUpNotification::GetTextId()
{
    return s_Notification.nTextId;
}

void CMenuPopUpNotification::Update(CEIHM_MenuList& menus)
{
    // Read before the flag is cleared below, so the press that opened the pop-up cannot answer it
    // in the same frame.
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_Notification.bOpening;
    s_Notification.bOpening = false;
    CGameMenu::SMouseRead mouse;
    const bool bMouse = s_Notification.mouse.Read(mouse);
    if (!bTakeInput)
        return;
    // One choice at most is made per frame, and back wins over confirm.
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
        SelectMenu(menus, kCodeBack);
    else if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalConfirm))
        SelectMenu(menus, kCodeButton);
    else if (bMouse && mouse.bClick && OnNotificationButton(mouse.fX, mouse.fY))
        SelectMenu(menus, kCodeButton);
}

void CMenuPopUpNotification::SelectMenu(CEIHM_MenuList& menus, int32_t nCode)
{
    // Taking the page off first lets the callback see the stack without it.
    if (!menus.RemoveFromStack(kMenuIndex))
    {
        LogPrintf("Notification pop-up: choice %d while it is not open\n", nCode);
        return;
    }
    // Forgotten before the function runs, so that it may open the pop-up again.
    const Callback pfnCallback = s_Notification.pfnCallback;
    s_Notification.pfnCallback = nullptr;
    s_Notification.nTextId = -1;
    if (pfnCallback)
        pfnCallback(kAnswer);
}
