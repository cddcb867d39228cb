#include "ui/framework/popups/MenuChoiceList.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/MenuCodes.h"

namespace
{
constexpr int32_t kChoiceListButtons = CMenuChoiceList::kMaxChoices + 1; // the choices, then cancel
constexpr int32_t kChoiceListFrame = 163;
constexpr float kChoiceListFrameInset = 5.0f;

struct SChoiceButton
{
    CMenuChoiceList::SRect box;
    const GlyphCode* pCaption = nullptr;
    CGamePopUp* pPartner = nullptr;
    bool bShown = false;
};

// Main thread.
struct SChoiceListState
{
    CMenuChoiceList::SRect panel{CMenuChoiceList::kInitialX, CMenuChoiceList::kInitialY, CMenuChoiceList::kInitialWidth,
                                 CMenuChoiceList::kInitialHeight};
    SChoiceButton aButtons[kChoiceListButtons];
    int32_t nCount = 0;
    CMenuChoiceList::Callback pfnCallback = nullptr;
    int32_t nHighlight = 0;
    bool bOpening = false;
    CGameMenu::CMouseFollower mouse;

    SChoiceListState()
    {
        for (int32_t i = 0; i < kChoiceListButtons; ++i)
            aButtons[i].box = {panel.x + CMenuChoiceList::kButtonInset,
                               panel.y + CMenuChoiceList::kButtonInset + CMenuChoiceList::kButtonStep * float(i),
                               CMenuChoiceList::kInitialButtonWidth, CMenuChoiceList::kButtonHeight};
        aButtons[CMenuChoiceList::kCodeCancel].bShown = true;
    }
};
SChoiceListState s_Choices;

bool IsChoiceListButton(int32_t nCode)
{
    return nCode >= 0 && nCode < kChoiceListButtons;
}

// The shown buttons top to bottom: the choices, then cancel.
void MoveChoiceHighlight(int32_t nStep)
{
    const int32_t nShown = s_Choices.nCount + 1;
    int32_t nPlace = s_Choices.nHighlight == CMenuChoiceList::kCodeCancel ? s_Choices.nCount : s_Choices.nHighlight;
    nPlace = (nPlace + nStep + nShown) % nShown;
    s_Choices.nHighlight = nPlace == s_Choices.nCount ? CMenuChoiceList::kCodeCancel : nPlace;
}

void UpdateChoiceListPointer(CEIHM_MenuList& menus, bool bTakeInput)
{
    CGameMenu::SMouseRead mouse;
    if (!s_Choices.mouse.Read(mouse) || !bTakeInput)
        return;
    const int32_t nUnder = CMenuChoiceList::ButtonAt(mouse.fX, mouse.fY);
    if (mouse.bMoved && nUnder >= 0)
        s_Choices.nHighlight = nUnder;
    if (mouse.bClick && nUnder >= 0)
        CMenuChoiceList::SelectMenu(menus, nUnder);
}
} // namespace

void CMenuChoiceList::Open()
{
    s_Choices.nHighlight = s_Choices.nCount > 0 ? 0 : kCodeCancel;
    s_Choices.bOpening = true;
}

void CMenuChoiceList::Reset()
{
    s_Choices.nCount = 0;
    for (int32_t i = 0; i < kMaxChoices; ++i)
    {
        s_Choices.aButtons[i].bShown = false;
        s_Choices.aButtons[i].pPartner = nullptr;
    }
    const SRect& first = s_Choices.aButtons[0].box;
    s_Choices.aButtons[kCodeCancel].box.x = first.x;
    s_Choices.aButtons[kCodeCancel].box.y = first.y + kButtonStep;
    s_Choices.panel.fHeight = kResetHeight;
    s_Choices.nHighlight = kCodeCancel;
}

bool CMenuChoiceList::AddChoice(const GlyphCode* pText, CGamePopUp* pPopUp)
{
    if (s_Choices.nCount >= kMaxChoices)
    {
        LogPrintf("Choice list: an eleventh choice is ignored\n");
        return false;
    }
    if (s_Choices.nCount == 0)
        s_Choices.nHighlight = 0; // the first choice
    SChoiceButton& button = s_Choices.aButtons[s_Choices.nCount++];
    button.bShown = true;
    button.pCaption = pText;
    button.pPartner = pPopUp;
    return true;
}

void CMenuChoiceList::ShowAt(float x, float y, float fWidth, Callback pfnCallback)
{
    const int32_t n = s_Choices.nCount;
    s_Choices.pfnCallback = pfnCallback;
    s_Choices.panel.x = x;
    s_Choices.panel.fWidth = fWidth;
    s_Choices.panel.fHeight = float(n + 1) * kButtonHeight + float(n) * (kButtonStep - kButtonHeight) + 2.0f * kButtonInset;
    // The list ends at the screen's bottom at the lowest.
    const float fExcess = y + s_Choices.panel.fHeight - CGameMenu::kDesignHeight;
    s_Choices.panel.y = fExcess > 0.0f ? y - fExcess : y;
    for (int32_t i = 0; i < kMaxChoices; ++i)
        s_Choices.aButtons[i].box = {x + kButtonInset, s_Choices.panel.y + kButtonInset + kButtonStep * float(i),
                                     fWidth - 2.0f * kButtonInset, kButtonHeight};
    // Cancel 50 below the last shown choice; for an empty list in the first choice's place.
    SRect& cancel = s_Choices.aButtons[kCodeCancel].box;
    cancel = s_Choices.aButtons[0].box;
    if (n > 0)
        cancel.y = s_Choices.aButtons[n - 1].box.y + kButtonStep;
}

int32_t CMenuChoiceList::GetChoiceCount()
{
    return s_Choices.nCount;
}

CMenuChoiceList::SRect CMenuChoiceList::GetPanel()
{
    return s_Choices.panel;
}

CMenuChoiceList::SRect CMenuChoiceList::GetButton(int32_t nCode)
{
    return s_Choices.aButtons[IsChoiceListButton(nCode) ? nCode : kCodeCancel].box;
}

const GlyphCode* CMenuChoiceList::GetCaption(int32_t nChoice)
{
    if (nChoice == kCodeCancel)
        return CTextTable::GetText(kTextCancel);
    return nChoice >= 0 && nChoice < s_Choices.nCount ? s_Choices.aButtons[nChoice].pCaption : nullptr;
}

CGamePopUp* CMenuChoiceList::GetPartner(int32_t nChoice)
{
    return nChoice >= 0 && nChoice < s_Choices.nCount ? s_Choices.aButtons[nChoice].pPartner : nullptr;
}

bool CMenuChoiceList::IsButtonShown(int32_t nCode)
{
    return IsChoiceListButton(nCode) && s_Choices.aButtons[nCode].bShown;
}

int32_t CMenuChoiceList::GetHighlight()
{
    return s_Choices.nHighlight;
}

int32_t CMenuChoiceList::ButtonAt(float fX, float fY)
{
    for (int32_t i = 0; i < kChoiceListButtons; ++i)
    {
        const SChoiceButton& b = s_Choices.aButtons[i];
        if (b.bShown && fX >= b.box.x && fX < b.box.x + b.box.fWidth && fY >= b.box.y && fY < b.box.y + b.box.fHeight)
            return i;
    }
    return -1;
}

void CMenuChoiceList::Update(CEIHM_MenuList& menus)
{
    const bool bTakeInput = menus.GetTopMenu() == kMenuIndex && !s_Choices.bOpening;
    s_Choices.bOpening = false;
    if (!bTakeInput)
    {
        UpdateChoiceListPointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalCancel))
    {
        SelectMenu(menus, kMenuCodeBack);
        UpdateChoiceListPointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalUp))
        MoveChoiceHighlight(-1);
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalDown))
        MoveChoiceHighlight(1);
    if (CGameMenu::IsGoalJustPressed(CGameMenu::kGoalConfirm))
    {
        SelectMenu(menus, s_Choices.nHighlight);
        UpdateChoiceListPointer(menus, false);
        return;
    }
    UpdateChoiceListPointer(menus, true);
}

void CMenuChoiceList::SelectMenu(CEIHM_MenuList& menus, int32_t nCode)
{
    if (nCode != kMenuCodeBack && !IsButtonShown(nCode))
        return;
    if (!menus.TakeOffStack(kMenuIndex))
        return;
    Reset();
    // The function stays stored until the next placement.
    if (s_Choices.pfnCallback)
        s_Choices.pfnCallback(nCode);
}

void CMenuChoiceList::Draw(const CEIHM_MenuList& menus)
{
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    const SRect& panel = s_Choices.panel;
    CGameMenu::DrawSprite(panel.x, panel.y, CGameMenu::kPanelOuterTexture, panel.fWidth, panel.fHeight,
                          kChoiceListFrame, kChoiceListFrameInset, 1.0f, kPanelBrightness, false, 0xFF000000u);
    for (int32_t i = 0; i < kChoiceListButtons; ++i)
    {
        const SChoiceButton& b = s_Choices.aButtons[i];
        if (b.bShown)
            CGameMenu::DrawMenuButton(b.box.x, b.box.y, b.box.fWidth, b.box.fHeight, GetCaption(i), kButtonFont,
                                      s_Choices.nHighlight == i);
    }
}

std::unique_ptr<CGameMenu> CMenuChoiceList::CreateScreen()
{
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuChoiceList";
    f.pfnOpen = [](CEIHM_MenuList&) { CMenuChoiceList::Open(); };
    f.pfnUpdate = [](CEIHM_MenuList& menus, float) { CMenuChoiceList::Update(menus); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuChoiceList::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
