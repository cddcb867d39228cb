/*
 * Asks a two-button question on the notification's panel and turns the pressed button into an
 * answer for the caller. Open resets the state, SetData then supplies the text and the function,
 * and Update passes input to SelectMenu, which keeps the first code it accepts. OnClosed
 * translates that code and calls the function. Button codes and answers are numbered differently,
 * so a code has to go through AnswerOf before it leaves the class.
 */
#include "ui/framework/popups/MenuPopUpConfirmation.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/ListNavigation.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuPopUpNotification.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

namespace
{
// The numbers cross over: left is code 0 but answer 1, right is code 1 but answer 0. Any other
// code, such as the -1 of a closing without a choice, gives -1, and OnClosed then makes no call.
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

CMenuPopUpConfirmation* CMenuPopUpConfirmation::Get()
{
    return FindMenu<CMenuPopUpConfirmation>(kMenuIndex);
}

void CMenuPopUpConfirmation::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuPopUpConfirmation");
    m_pfnCallback = nullptr;
    // A confirm pressed without moving first therefore declines.
    m_nHighlight = kCodeLeft;
    m_nChoice = -1;
}

void CMenuPopUpConfirmation::SetData(int32_t nTextId, Callback pfnCallback)
{
    m_nTextId = nTextId;
    m_pfnCallback = pfnCallback;
}

int32_t CMenuPopUpConfirmation::ButtonAt(float fX, float fY)
{
    if (InBox(fX, fY, kLeftButtonX))
        return kCodeLeft;
    if (InBox(fX, fY, kRightButtonX))
        return kCodeRight;
    return -1;
}

void CMenuPopUpConfirmation::Update(float dt)
{
    CGameMenu::Update(dt);
    if (!IsOpenOnTop(kMenuIndex))
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    // Two buttons side by side: every move goes to the other one.
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Left) ||
        IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Right) ||
        IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up) ||
        IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down))
        m_nHighlight = m_nHighlight == kCodeLeft ? kCodeRight : kCodeLeft;
    // Read after the move above, so a confirm in the same frame applies to the new highlight.
    const int32_t nChosen = ListNavigation::ChosenEntry(m_nHighlight, ButtonAt);
    if (nChosen >= 0)
        SelectMenu(nChosen);
}

void CMenuPopUpConfirmation::SelectMenu(int32_t nCode)
{
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex))
    {
        LogPrintf("Confirmation pop-up: choice %d while it is not open\n", nCode);
        return;
    }
    // The -1 can mean no choice yet because neither the button codes nor back use it.
    if (m_nChoice != -1 || GetState() == e_MenuState_Closing)
        return; // answered already: the closing runs
    m_nChoice = nCode;
    if (nCode == kCodeLeft)
        PlayMenuSound(kInterfaceSoundCancel);
    else if (nCode == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
    CGameMenu::SelectMenu(nCode);
}

void CMenuPopUpConfirmation::OnClosed()
{
    CGameMenu::OnClosed();
    // The text and the function belong to this opening only: both are forgotten before the function runs,
    // so that it may open the pop-up again.
    const Callback pfnCallback = m_pfnCallback;
    // Translated before m_nChoice is reset; afterwards AnswerOf would see -1 and the function
    // would not be called.
    const int32_t nAnswer = AnswerOf(m_nChoice);
    m_pfnCallback = nullptr;
    m_nTextId = -1;
    m_nChoice = -1;
    if (pfnCallback && nAnswer >= 0)
        pfnCallback(nAnswer);
}

void CMenuPopUpConfirmation::DrawMain()
{
    CGameMenu::DrawMain();
    const float fAlpha = GetTransitionRatio();
    // The panel is placed by the notification's constants and the buttons by this class's own
    // copies, so the two sets have to change together. It is drawn first because the buttons lie
    // on it.
    CMenuPopUpNotification::DrawPanel(m_nTextId, fAlpha);
    DrawMenuButton(kLeftButtonX, kButtonY, kButtonWidth, kButtonHeight, CTextTable::GetText(kTextLeft),
                   kDefaultFontId, m_nHighlight == kCodeLeft, fAlpha);
    DrawMenuButton(kRightButtonX, kButtonY, kButtonWidth, kButtonHeight, CTextTable::GetText(kTextRight),
                   kDefaultFontId, m_nHighlight == kCodeRight, fAlpha);
}
