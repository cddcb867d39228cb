/*
 * Shows a message with a single button and tells the caller once it has been dismissed. Open
 * clears the earlier function and flag, SetData then supplies the text and function, and Update
 * sends confirm, back or a click to SelectMenu, which starts the closing. OnClosed resets the
 * state and makes the call. DrawPanel is static and takes its text as a parameter, so the
 * confirmation pop-up can draw the same panel without an object of this class.
 */
#include "ui/framework/popups/MenuPopUpNotification.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/MenuCodes.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
// Half-open box: x from 910 up to but not including 1010, y from 594 up to but not including 634.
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
// 0.6 of 216 is 129.6, so the inner panel runs from y 452 to 581.6 and ends above the button at
// 594.
constexpr float kPopUpInnerHeight = 0.6f;
// These scale the panel's y, not its height: 432 * 1.075 = 464.4, then steps of 21.6 to 486 and
// 507.6. Moving the panel therefore also changes the line spacing.
constexpr float kPopUpFirstLine = 1.075f;
constexpr float kPopUpLineStep = 0.05f;
} // namespace

CMenuPopUpNotification* CMenuPopUpNotification::Get()
{
    return FindMenu<CMenuPopUpNotification>(kMenuIndex);
}

void CMenuPopUpNotification::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuPopUpNotification");
    m_pfnCallback = nullptr;
    m_bChosen = false;
}

void CMenuPopUpNotification::SetData(int32_t nTextId, Callback pfnCallback)
{
    m_nTextId = nTextId;
    m_pfnCallback = pfnCallback;
}

void CMenuPopUpNotification::Update(float dt)
{
    CGameMenu::Update(dt);
    if (!IsOpenOnTop(kMenuIndex))
        return;
    // Filled by ReadMenuMouse, so its fields are tested only after that call succeeds. The chain
    // sends at most one code per frame, with the pad ahead of the mouse.
    SMouseRead mouse;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm))
        SelectMenu(kCodeButton);
    else if (ReadMenuMouse(mouse) && mouse.bClick && OnNotificationButton(mouse.fX, mouse.fY))
        SelectMenu(kCodeButton);
}

void CMenuPopUpNotification::SelectMenu(int32_t nCode)
{
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex))
    {
        LogPrintf("Notification pop-up: choice %d while it is not open\n", nCode);
        return;
    }
    if (m_bChosen || GetState() == e_MenuState_Closing)
        return; // answered already: the closing runs
    // A flag is enough here: the button and back lead to the same answer, so the code itself is
    // not kept.
    m_bChosen = true;
    CGameMenu::SelectMenu(nCode);
}

void CMenuPopUpNotification::OnClosed()
{
    CGameMenu::OnClosed();
    // Forgotten before the function runs, so that it may open the pop-up again.
    const Callback pfnCallback = m_pfnCallback;
    // Copied before the reset below. A closing that no choice started drops the function without
    // calling it.
    const bool bChosen = m_bChosen;
    m_pfnCallback = nullptr;
    m_nTextId = -1;
    m_bChosen = false;
    if (pfnCallback && bChosen)
        pfnCallback(kAnswer);
}

void CMenuPopUpNotification::DrawPanel(int32_t nTextId, float fAlpha)
{
    CGameMenu::DrawSprite(kPanelX, kPanelY, CGameMenu::kPanelOuterTexture, kPanelWidth, kPanelHeight, kPopUpOuterFrame,
                          kPopUpFrameInset, fAlpha, kPopUpOuterBrightness, false, 0xFF000000u);
    CGameMenu::DrawSprite(kPanelX + kPopUpInnerInset, kPanelY + kPopUpInnerInset, CGameMenu::kPanelInnerTexture,
                          kPanelWidth - 2.0f * kPopUpInnerInset, kPanelHeight * kPopUpInnerHeight, kPopUpInnerFrame,
                          kPopUpFrameInset, fAlpha, kPopUpInnerBrightness, false, 0xFF000000u);
    // Without a text the empty panel is still drawn.
    if (nTextId < 0)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t i = 0; i < kLineCount; ++i)
        draw.DrawTextAligned(kPanelX + kPanelWidth * 0.5f, kPanelY * (kPopUpFirstLine + kPopUpLineStep * float(i)),
                             e_TextAlignCentre, CTextTable::GetText(nTextId + i), kDefaultFontId, kLineSize,
                             CGameMenu::ApplyFade(0xFF000000u, fAlpha));
}

void CMenuPopUpNotification::DrawMain()
{
    CGameMenu::DrawMain();
    const float fAlpha = GetTransitionRatio();
    DrawPanel(m_nTextId, fAlpha);
    // The only button is drawn highlighted at all times, so no highlight has to be tracked.
    DrawMenuButton(kButtonX, kButtonY, kButtonWidth, kButtonHeight, CTextTable::GetText(kTextButton), kDefaultFontId,
                   true, fAlpha);
}
