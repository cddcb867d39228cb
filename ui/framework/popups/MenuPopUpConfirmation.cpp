#include "ui/framework/popups/MenuPopUpConfirmation.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpNotification.h"
#include "ui/framework/menus/MenuCodes.h"

namespace
{
// Main thread.
struct SConfirmationState
{
    int32_t nTextId = -1;
    CMenuPopUpConfirmation::Callback pfnCallback = nullptr;
    int32_t nHighlight = CMenuPopUpConfirmation::kCodeLeft;
    bool bOpening = false; // opened this frame
    CGameMenu::CMouseFollower mouse;
};
SConfirmationState s_PopUp;

int32_t AnswerOf(int32_t nCode)
{
    switch (nCode)
    {
    case CMenuPopUpConfirmation::kCodeLeft: return CMenuPopUpConfirmation::kAnswerDeclined;
    case CMenuPopUpConfirmation::kCodeRight: return CMenuPopUpConfirmation::kAnswerConfirmed;
    case kMenuCodeBack: return CMenuPopUpConfirmation::kAnswerBack;
    default: return -1;
    }
}

bool InBox(float fX, float fY, float fLeft)
{
    return fX >= fLeft && fX < fLeft + CMenuPopUpConfirmation::kButtonWidth &&
           fY >= CMenuPopUpConfirmation::kButtonY &&
           fY < CMenuPopUpConfirmation::kButtonY + CMenuPopUpConfirmation::kButtonHeight;
}
} // namespace

void CMenuPopUpConfirmation::Open()
{
    s_PopUp.pfnCallback = nullptr;
    s_PopUp.nHighlight = kCodeLeft;
    s_PopUp.bOpening = true;
}

void CMenuPopUpConfirmation::SetData(int32_t nTextId, Callback pfnCallback)
{
    s_PopUp.nTextId = nTextId;
    s_PopUp.pfnCallback = pfnCallback;
}

int32_t CMenuPopUpConfirmation::GetTextId()
{
    return s_PopUp.nTextId;
}

int32_t CMenuPopUpConfirmation::GetHighlight()
{
    return s_PopUp.nHighlight;
}

int32_t CMenuPopUpConfirmation::ButtonAt(float fX, float fY)
{
    if (InBox(fX, fY, kLeftButtonX))
        return kCodeLeft;
    if (InBox(fX, fY, kRightButtonX))
        return kCodeRight;
    return -1;
}

void CMenuPopUpConfirmation::Update(CEIHM_MenuList& menus)
{
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_PopUp.bOpening;
    s_PopUp.bOpening = false;
    CGameMenu::SMouseRead mouse;
    const bool bMouse = s_PopUp.mouse.Read(mouse);
    if (!bTakeInput)
        return;
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
    {
        SelectMenu(menus, kMenuCodeBack);
        return;
    }
    // Two buttons side by side: every move goes to the other one.
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalLeft) || CGameMenu::IsGoalJustPressed(CGameMenu::kGoalRight) ||
        CGameMenu::IsGoalJustPressed(CGameMenu::kGoalUp) || CGameMenu::IsGoalJustPressed(CGameMenu::kGoalDown))
        s_PopUp.nHighlight = s_PopUp.nHighlight == kCodeLeft ? kCodeRight : kCodeLeft;
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalConfirm))
    {
        SelectMenu(menus, s_PopUp.nHighlight);
        return;
    }
    if (!bMouse)
        return;
    const int32_t nUnder = ButtonAt(mouse.fX, mouse.fY);
    if (mouse.bMoved && nUnder >= 0)
        s_PopUp.nHighlight = nUnder;
    if (mouse.bClick && nUnder >= 0)
        SelectMenu(menus, nUnder);
}

void CMenuPopUpConfirmation::SelectMenu(CEIHM_MenuList& menus, int32_t nCode)
{
    if (!menus.TakeOffStack(kMenuIndex))
    {
        LogPrintf("Confirmation pop-up: choice %d while it is not open\n", nCode);
        return;
    }
    if (nCode == kCodeLeft)
        CGameMenu::PlayMenuSound(kSoundLeftClick);
    else if (nCode == kMenuCodeBack)
        CGameMenu::PlayMenuSound(kSoundBack);
    // The text and the function belong to this opening only: both are forgotten before the function runs,
    // so that it may open the pop-up again.
    const Callback pfnCallback = s_PopUp.pfnCallback;
    s_PopUp.pfnCallback = nullptr;
    s_PopUp.nTextId = -1;
    const int32_t nAnswer = AnswerOf(nCode);
    if (pfnCallback && nAnswer >= 0)
        pfnCallback(nAnswer);
}

void CMenuPopUpConfirmation::Draw(const CEIHM_MenuList& menus)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    CMenuPopUpNotification::DrawPanel(s_PopUp.nTextId);
    CGameMenu::DrawMenuButton(kLeftButtonX, kButtonY, kButtonWidth, kButtonHeight, CTextTable::GetText(kTextLeft),
                              CMenuPopUpNotification::kButtonFont, s_PopUp.nHighlight == kCodeLeft);
    CGameMenu::DrawMenuButton(kRightButtonX, kButtonY, kButtonWidth, kButtonHeight, CTextTable::GetText(kTextRight),
                              CMenuPopUpNotification::kButtonFont, s_PopUp.nHighlight == kCodeRight);
}

std::unique_ptr<CGameMenu> CMenuPopUpConfirmation::CreateScreen()
{
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuPopUpConfirmation";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuPopUpConfirmation::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float) { CMenuPopUpConfirmation::Update(menus); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuPopUpConfirmation::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
