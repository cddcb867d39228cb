#include "ui/framework/popups/MenuPopUpNotification.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/MenuCodes.h"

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
    return fX >= CMenuPopUpNotification::kButtonX &&
           fX < CMenuPopUpNotification::kButtonX + CMenuPopUpNotification::kButtonWidth &&
           fY >= CMenuPopUpNotification::kButtonY &&
           fY < CMenuPopUpNotification::kButtonY + CMenuPopUpNotification::kButtonHeight;
}
// The panel's pieces: the outer frame, the inner panel 20 inside it and 0.6 of its height, each line's
// top at a fraction of the panel's y.
constexpr int32_t kPopUpOuterFrame = 163;
constexpr int32_t kPopUpInnerFrame = 171;
constexpr float kPopUpFrameInset = 5.0f;
constexpr uint32_t kPopUpOuterBrightness = 178;
constexpr uint32_t kPopUpInnerBrightness = 255;
constexpr float kPopUpInnerInset = 20.0f;
constexpr float kPopUpInnerHeight = 0.6f;
constexpr float kPopUpFirstLine = 1.075f;
constexpr float kPopUpLineStep = 0.05f;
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
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_Notification.bOpening;
    s_Notification.bOpening = false;
    CGameMenu::SMouseRead mouse;
    const bool bMouse = s_Notification.mouse.Read(mouse);
    if (!bTakeInput)
        return;
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
        SelectMenu(menus, kMenuCodeBack);
    else if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalConfirm))
        SelectMenu(menus, kCodeButton);
    else if (bMouse && mouse.bClick && OnNotificationButton(mouse.fX, mouse.fY))
        SelectMenu(menus, kCodeButton);
}

void CMenuPopUpNotification::SelectMenu(CEIHM_MenuList& menus, int32_t nCode)
{
    if (!menus.TakeOffStack(kMenuIndex))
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

void CMenuPopUpNotification::DrawPanel(int32_t nTextId)
{
    CGameMenu::DrawSprite(kPanelX, kPanelY, CGameMenu::kPanelOuterTexture, kPanelWidth, kPanelHeight, kPopUpOuterFrame,
                          kPopUpFrameInset, 1.0f, kPopUpOuterBrightness, false, 0xFF000000u);
    CGameMenu::DrawSprite(kPanelX + kPopUpInnerInset, kPanelY + kPopUpInnerInset, CGameMenu::kPanelInnerTexture,
                          kPanelWidth - 2.0f * kPopUpInnerInset, kPanelHeight * kPopUpInnerHeight, kPopUpInnerFrame,
                          kPopUpFrameInset, 1.0f, kPopUpInnerBrightness, false, 0xFF000000u);
    if (nTextId < 0)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t i = 0; i < kLineCount; ++i)
        draw.DrawTextAligned(kPanelX + kPanelWidth * 0.5f, kPanelY * (kPopUpFirstLine + kPopUpLineStep * float(i)),
                             e_TextAlignCentre, CTextTable::GetText(nTextId + i), kLineFont, kLineSize, 0xFF000000u);
}

void CMenuPopUpNotification::Draw(const CEIHM_MenuList& menus)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    DrawPanel(s_Notification.nTextId);
    CGameMenu::DrawMenuButton(kButtonX, kButtonY, kButtonWidth, kButtonHeight, CTextTable::GetText(kTextButton),
                              kButtonFont, true);
}

std::unique_ptr<CGameMenu> CMenuPopUpNotification::CreateScreen()
{
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuPopUpNotification";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuPopUpNotification::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float) { CMenuPopUpNotification::Update(menus); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuPopUpNotification::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
