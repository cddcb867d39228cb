/*
 * Fills, places, drives and draws a pop-up column of choices with a cancel button at its end. The
 * choices take the first m_nCount slots of one array and cancel the last slot, so a button's index
 * is also the code passed through ButtonAt, SelectMenu and the completion function. Update turns
 * pad and mouse input into SelectMenu, which stores the answer and starts the closing; OnClosed
 * empties the list and then reports the answer. ShowAt has to follow the last AddChoice, because
 * it sizes the panel and places cancel from the count at that moment.
 */
#include "ui/framework/popups/MenuChoiceList.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/ListNavigation.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr int32_t kChoiceListFrame = 163;
constexpr float kChoiceListFrameInset = 5.0f;
} // namespace

CMenuChoiceList* CMenuChoiceList::Get()
{
    return FindMenu<CMenuChoiceList>(kMenuIndex);
}

CMenuChoiceList::CMenuChoiceList()
{
    // Cancel, slot 10, is laid out like the rest: y is 432 + 20 + 500 = 952, the lowest place in
    // the initial panel.
    for (int32_t i = 0; i < kButtons; ++i)
        m_aButtons[i].box = {m_Panel.x + kButtonInset, m_Panel.y + kButtonInset + kButtonStep * float(i),
                             kInitialButtonWidth, kButtonHeight};
    m_aButtons[kCodeCancel].bShown = true;
}

int32_t CMenuChoiceList::StepHighlight(int32_t nFrom, int32_t nStep) const
{
    // Cancel has the fixed code 10 but follows the last choice in the ring, so it is mapped to
    // place m_nCount and back. With three choices, a step of 1 from choice 2 reaches place 3,
    // returned as cancel.
    const int32_t nPlace = ListNavigation::Wrap(nFrom == kCodeCancel ? m_nCount : nFrom, nStep, m_nCount + 1);
    return nPlace == m_nCount ? kCodeCancel : nPlace;
}

void CMenuChoiceList::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuChoiceList");
    m_nHighlight = m_nCount > 0 ? 0 : kCodeCancel;
    m_nChoice = kMenuCodeNone;
}

void CMenuChoiceList::ClearChoices()
{
    // Captions stay in their slots; GetCaption checks the index against the count, so an old one
    // is not handed out.
    m_nCount = 0;
    for (int32_t i = 0; i < kMaxChoices; ++i)
    {
        m_aButtons[i].bShown = false;
        m_aButtons[i].pPartner = nullptr;
    }
    const SRect& first = m_aButtons[0].box;
    m_aButtons[kCodeCancel].box.x = first.x;
    m_aButtons[kCodeCancel].box.y = first.y + kButtonStep;
    m_Panel.fHeight = kResetHeight;
    m_nHighlight = kCodeCancel;
}

bool CMenuChoiceList::AddChoice(const GlyphCode* pText, CEIHM_ButtonPopUp* pPopUp)
{
    if (m_nCount >= kMaxChoices)
    {
        LogPrintf("Choice list: an eleventh choice is ignored\n");
        return false;
    }
    if (m_nCount == 0)
        m_nHighlight = 0; // the first choice
    SChoiceButton& button = m_aButtons[m_nCount++];
    button.bShown = true;
    button.pCaption = pText;
    button.pPartner = pPopUp;
    return true;
}

void CMenuChoiceList::ShowAt(float x, float y, float fWidth, Callback pfnCallback)
{
    const int32_t n = m_nCount;
    m_pfnCallback = pfnCallback;
    m_Panel.x = x;
    m_Panel.fWidth = fWidth;
    // Three choices give 4 * 40 + 3 * 10 + 40 = 230; an empty list gives 80, equal to
    // kResetHeight.
    m_Panel.fHeight = float(n + 1) * kButtonHeight + float(n) * (kButtonStep - kButtonHeight) + 2.0f * kButtonInset;
    // The list ends at the screen's bottom at the lowest.
    const float fExcess = y + m_Panel.fHeight - kDesignHeight;
    m_Panel.y = fExcess > 0.0f ? y - fExcess : y;
    for (int32_t i = 0; i < kMaxChoices; ++i)
        m_aButtons[i].box = {x + kButtonInset, m_Panel.y + kButtonInset + kButtonStep * float(i),
                             fWidth - 2.0f * kButtonInset, kButtonHeight};
    // Cancel 50 below the last shown choice; for an empty list in the first choice's place.
    SRect& cancel = m_aButtons[kCodeCancel].box;
    cancel = m_aButtons[0].box;
    if (n > 0)
        cancel.y = m_aButtons[n - 1].box.y + kButtonStep;
}

CMenuChoiceList::SRect CMenuChoiceList::GetButton(int32_t nCode) const
{
    return m_aButtons[nCode >= 0 && nCode < kButtons ? nCode : kCodeCancel].box;
}

const GlyphCode* CMenuChoiceList::GetCaption(int32_t nChoice) const
{
    if (nChoice == kCodeCancel)
        return CTextTable::GetText(kTextCancel);
    return nChoice >= 0 && nChoice < m_nCount ? m_aButtons[nChoice].pCaption : nullptr;
}

CEIHM_ButtonPopUp* CMenuChoiceList::GetPartner(int32_t nChoice) const
{
    return nChoice >= 0 && nChoice < m_nCount ? m_aButtons[nChoice].pPartner : nullptr;
}

bool CMenuChoiceList::IsButtonShown(int32_t nCode) const
{
    return nCode >= 0 && nCode < kButtons && m_aButtons[nCode].bShown;
}

int32_t CMenuChoiceList::ButtonAt(float fX, float fY) const
{
    for (int32_t i = 0; i < kButtons; ++i)
    {
        const SChoiceButton& b = m_aButtons[i];
        // The shown test matters because hidden slots keep their boxes: with three choices, slot 3
        // has the same box as cancel after ShowAt, and would be found first. Right and bottom
        // edges lie outside the box.
        if (b.bShown && fX >= b.box.x && fX < b.box.x + b.box.fWidth && fY >= b.box.y && fY < b.box.y + b.box.fHeight)
            return i;
    }
    return -1;
}

void CMenuChoiceList::Update(float dt)
{
    CGameMenu::Update(dt);
    if (!IsOpenOnTop(kMenuIndex))
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    ListNavigation::StepByPad(m_nHighlight, [this](int32_t nFrom, int32_t nStep) { return StepHighlight(nFrom, nStep); });
    const int32_t nChosen = ListNavigation::ChosenEntry(m_nHighlight, [this](float x, float y) { return ButtonAt(x, y); });
    if (nChosen >= 0)
        SelectMenu(nChosen);
}

void CMenuChoiceList::SelectMenu(int32_t nCode)
{
    // Back is not a button index, so it skips the shown test, which also drops codes out of range.
    if (nCode != kMenuCodeBack && !IsButtonShown(nCode))
        return;
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || m_nChoice != kMenuCodeNone ||
        GetState() == e_MenuState_Closing)
        return;
    // Stored before the closing starts, since OnClosed takes the answer from here and a set value
    // blocks a second one.
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuChoiceList::OnClosed()
{
    CGameMenu::OnClosed();
    // The answer is copied and the list emptied before the function runs, so choices the function
    // adds for a new list are not wiped afterwards.
    const int32_t nChoice = m_nChoice;
    m_nChoice = kMenuCodeNone;
    ClearChoices();
    // The function stays stored until the next placement.
    if (m_pfnCallback && nChoice != kMenuCodeNone)
        m_pfnCallback(nChoice);
}

void CMenuChoiceList::DrawMain()
{
    CGameMenu::DrawMain();
    const float fAlpha = GetTransitionRatio();
    DrawSprite(m_Panel.x, m_Panel.y, kPanelOuterTexture, m_Panel.fWidth, m_Panel.fHeight, kChoiceListFrame,
               kChoiceListFrameInset, fAlpha, kPanelBrightness, false, 0xFF000000u);
    for (int32_t i = 0; i < kButtons; ++i)
    {
        const SChoiceButton& b = m_aButtons[i];
        if (b.bShown)
            DrawMenuButton(b.box.x, b.box.y, b.box.fWidth, b.box.fHeight, GetCaption(i), kDefaultFontId, m_nHighlight == i,
                           fAlpha);
    }
}
