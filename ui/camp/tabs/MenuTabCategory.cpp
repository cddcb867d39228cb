/*
 * Runs a bar of tabs whose contents are separate screens on the menu stack. Opening the bar picks
 * the first tab and lets the derived class fill the screens with data before any is pushed.
 * Choosing a tab only changes the current index; the update then compares that index with the
 * stack, frame by frame, until just the chosen tab's screens are there. The two derived bars
 * supply a tab table, the data and what follows the closing.
 */
#include "ui/camp/tabs/MenuTabCategory.h"

#include "engine/foundation/input/PaddleManager.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/StringId.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/camp/character/MenuCampLevelUp.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/camp/character/MenuSkills2.h"
#include "ui/camp/character/MenuUpgradeLevelPerso.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"

namespace
{
constexpr int32_t kStateMenu = 0;
constexpr int32_t kStatePlay = 1;

// A tab's position here is the code that chooses it. "Craft" names no screens, so choosing it
// closes the other tabs' screens and leaves the bar standing alone.
constexpr CMenuTabCategory::STab kPersoTabs[] = {
    {"Infos", {32}, 1},
    {"Inventory", {14, 13, 16}, 3},
    {"Skills", {30}, 1},
    {"Craft", {}, 0},
};
constexpr CMenuTabCategory::STab kCampCategoryTabs[] = {
    {"Infos", {36}, 1},
    {"Skills", {30}, 1},
};
} // namespace

// The table is kept by pointer, not copied, so it must outlive the bar; the two tables above are
// constants and do.
CMenuTabCategory::CMenuTabCategory(const STab* pTabs, int32_t nTabs, int32_t nFirstTab, float fNextX)
    : m_pTabs(pTabs), m_nTabs(nTabs), m_nFirstTab(nFirstTab), m_fNextX(fNextX)
{
}

// Null stands for a missing menu list, a tab out of range or a position past the tab's count, so
// callers test the result before using it.
CEIHM_Menu* CMenuTabCategory::Screen(int32_t nTab, int32_t i) const
{
    CEIHM_MenuList* pMenus = GetMenuList();
    return pMenus && nTab >= 0 && nTab < m_nTabs && i < m_pTabs[nTab].nScreens
               ? pMenus->GetMenu(m_pTabs[nTab].anScreens[i])
               : nullptr;
}

void CMenuTabCategory::Open()
{
    CGameMenu::Open();
    m_nCurrentTab = m_nFirstTab;
    FillScreens();
}

void CMenuTabCategory::Update(float dt)
{
    CGameMenu::Update(dt);
    CEIHM_MenuList* pMenus = GetMenuList();
    // An opening bar passes too, so that the first tab's screens come in along with it. A closing
    // bar must stop here, or the pass below would push again the screens that are leaving.
    if ((GetState() != e_MenuState_Open && GetState() != e_MenuState_Opening) || !pMenus)
        return;
    // Input is handled before the stack is looked at, so a tab chosen now starts closing the old
    // screens in this same frame.
    if (GetState() == e_MenuState_Open && IsInTopLayer())
    {
        if (IsGoalJustPressed(kPreviousGoal))
            SelectMenu(PreviousCode());
        else if (IsGoalJustPressed(kNextGoal))
            SelectMenu(NextCode());
        SMouseRead mouse;
        if (ReadMenuMouse(mouse) && mouse.bClick)
            for (int32_t t = 0; t < m_nTabs; ++t)
            {
                // Tab 1 starts at 1178 + 105 = 1283 and ends before 1383; a click in the 5 units
                // before tab 2 at 1388 chooses nothing.
                const float x = kTabX + kTabStep * float(t);
                if (mouse.fX >= x && mouse.fX < x + kTabSize && mouse.fY >= kTabY && mouse.fY < kTabY + kTabSize)
                    SelectMenu(t);
            }
    }
    // The other tabs' screens close first; the current tab's open once none is left on the stack.
    bool bAnyStacked = false;
    for (int32_t t = 0; t < m_nTabs; ++t)
        for (int32_t i = 0; i < m_pTabs[t].nScreens; ++i)
        {
            CEIHM_Menu* pScreen = Screen(t, i);
            if (!pScreen || !pMenus->IsMenuInStack(pScreen->GetMenuIndex()))
                continue;
            // A screen of another tab holds back the push in whatever state it is. One of the
            // current tab does so only while closing, as after a quick step away and back: it has
            // to leave the stack before it can be pushed again.
            if (t != m_nCurrentTab)
            {
                bAnyStacked = true;
                // A screen that is still opening is not told to close yet; it keeps the push
                // waiting and is closed on a later frame, once it is open.
                if (pScreen->GetState() == e_MenuState_Open)
                    pScreen->StartClosing();
            }
            else if (pScreen->GetState() == e_MenuState_Closing)
                bAnyStacked = true;
        }
    if (bAnyStacked)
        return;
    for (int32_t i = 0; i < m_pTabs[m_nCurrentTab].nScreens; ++i)
    {
        CEIHM_Menu* pScreen = Screen(m_nCurrentTab, i);
        if (!pScreen || pMenus->IsMenuInStack(pScreen->GetMenuIndex()))
            continue;
        // This pass runs every frame. Screens already on the stack were skipped above, so a push
        // that was not done is simply tried again on the next frame.
        if (pMenus->PushMenu(pScreen->GetMenuIndex(), 1, 1) == CEIHM_MenuList::kDone)
            pScreen->SetLayer(GetLayer());
    }
}

void CMenuTabCategory::SelectMenu(int32_t nCode)
{
    // A bar on its way out takes no more codes, so a second back press does not start the closing
    // again.
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (nCode == kMenuCodeBack)
    {
        // The base class handles the bar's own closing, and the loop sends the fully open tab
        // screens away with it. Those still opening are left to OnClosed.
        CGameMenu::SelectMenu(nCode);
        CEIHM_MenuList* pMenus = GetMenuList();
        for (int32_t t = 0; t < m_nTabs; ++t)
            for (int32_t i = 0; i < m_pTabs[t].nScreens; ++i)
                if (CEIHM_Menu* p = Screen(t, i); p && pMenus && pMenus->IsMenuInStack(p->GetMenuIndex()) &&
                                                  p->GetState() == e_MenuState_Open)
                    p->StartClosing();
        return;
    }
    // With four tabs, codes 0 to 3 choose a tab, 4 steps back and 5 forward; 5 on tab 3 wraps to
    // tab 0. Any other code leaves the tab as it is.
    if (nCode >= 0 && nCode < m_nTabs)
        m_nCurrentTab = nCode;
    else if (nCode == PreviousCode())
        m_nCurrentTab = ListNavigation::Wrap(m_nCurrentTab, -1, m_nTabs);
    else if (nCode == NextCode())
        m_nCurrentTab = ListNavigation::Wrap(m_nCurrentTab, 1, m_nTabs);
    ResetMatrices();
}

void CMenuTabCategory::OnClosed()
{
    // Screens that SelectMenu could not start closing may still be on the stack, and they are
    // closed here directly. AfterClose comes last, so that a menu it pushes opens after the tab
    // screens and the bar have been dealt with.
    CEIHM_MenuList* pMenus = GetMenuList();
    for (int32_t t = 0; t < m_nTabs; ++t)
        for (int32_t i = 0; i < m_pTabs[t].nScreens; ++i)
            if (CEIHM_Menu* p = Screen(t, i); p && pMenus && pMenus->IsMenuInStack(p->GetMenuIndex()))
                p->OnClosed();
    CGameMenu::OnClosed();
    AfterClose();
}

void CMenuTabCategory::DrawMain()
{
    CGameMenu::DrawMain();
    const float fAlpha = GetTransitionRatio();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t t = 0; t < m_nTabs; ++t)
    {
        const float x = kTabX + kTabStep * float(t);
        DrawSprite(x, kTabY, kBlankTexture, kTabSize, 45.0f, -1, 0.0f, fAlpha, 255, false,
                   t == m_nCurrentTab ? 0xFF79671Cu : 0xE5000000u);
        draw.DrawString(x + kTabSize / 2.0f, kTabY + 8.0f, 0, m_pTabs[t].pCaption, kDefaultFontId, 22.0f,
                        FadeColour(t == m_nCurrentTab ? 0x000000u : 0xC2B030u, 1.0f));
    }
    // The shoulder prompts stand on the tabs' row, left and right of the tabs: lower, they ran into the
    // title of the tab's screen beneath the bar.
    draw.DrawString(kPreviousPromptX, kPromptY, 0, "L1", kDefaultFontId, kPromptSize, FadeColour(0x808080u, 1.0f));
    draw.DrawString(m_fNextX, kPromptY, 0, "R1", kDefaultFontId, kPromptSize, FadeColour(0x808080u, 1.0f));
}

// Opens on tab 1, "Inventory". The fourth tab ends at 1178 + 3 * 105 + 100 = 1593, and the R1
// prompt is centred 57.5 beyond it; a change in the number of tabs has to move the prompt too.
CMenuPersoCategory::CMenuPersoCategory() : CMenuTabCategory(kPersoTabs, 4, 1, 1650.5f)
{
}

void CMenuPersoCategory::FillScreens()
{
    // Set before the player is looked up, so the state changes even when there is no player to
    // fill the screens from. AfterClose relies on it.
    GetPersoShell().SetMainGameState(kStateMenu);
    CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pPlayer || !pMenus)
        return;
    // The camp's bar fills this same skills screen with its own data, so it must be set again at
    // each opening or it would keep what the other bar gave it.
    if (auto* pSkills = dynamic_cast<CMenuSkills2*>(pMenus->GetMenu(CMenuSkills2::kMenuIndex)))
        pSkills->SetData(nullptr, pPlayer, CMenuSkills2::kSkillTypeCharacter);
    if (auto* pLevelUp = dynamic_cast<CMenuUpgradeLevelPerso*>(pMenus->GetMenu(CMenuUpgradeLevelPerso::kMenuIndex)))
        pLevelUp->SetPlayer(pPlayer);
    auto* pFilter = dynamic_cast<CMenuFilter*>(pMenus->GetMenu(kMenuPlayerFilter));
    if (auto* pList = dynamic_cast<CMenuInventory*>(pMenus->GetMenu(kMenuPlayerInventory)))
        pList->SetData(pPlayer->GetNetworkId(), pPlayer->GetInventory(), pPlayer, pFilter,
                       CharacterScreens::kInventoryFlags, HashStringId("ID_PLAYER"));
    if (auto* pSlots = dynamic_cast<CMenuCharacterSlots*>(pMenus->GetMenu(CMenuCharacterSlots::kMenuIndex)))
        pSlots->SetData(pPlayer, &pPlayer->GetEquipment());
}

void CMenuPersoCategory::Update(float dt)
{
    // Read ahead of the tab goals, so a frame in which both are pressed closes the bar and steps
    // no tab.
    if (GetState() == e_MenuState_Open && IsGoalJustPressed(kCloseGoal))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    CMenuTabCategory::Update(dt);
}

void CMenuPersoCategory::AfterClose()
{
    // When a return screen is pushed, the game stays in the menu state set by FillScreens;
    // otherwise play has to be resumed here.
    if (!CharacterScreens::PushReturnMenu(m_nReturnMenu))
        GetPersoShell().SetMainGameState(kStatePlay);
}

// Opens on tab 0. Its second tab ends at 1178 + 105 + 100 = 1383, which puts the R1 prompt the
// same 57.5 beyond it.
CMenuCampCategory::CMenuCampCategory() : CMenuTabCategory(kCampCategoryTabs, 2, 0, 1440.5f)
{
}

void CMenuCampCategory::FillScreens()
{
    GetPersoShell().SetMainGameState(kStateMenu);
    CCampManager* pCamp = CCampManager::Get();
    CEIHM_MenuList* pMenus = GetMenuList();
    // The first local player pays (a player kept from an earlier opening may have left with its level).
    CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
    // There is no early return without a player: the null is passed on and takes the place of a
    // player given at an earlier opening.
    if (auto* pSkills = dynamic_cast<CMenuSkills2*>(pMenus ? pMenus->GetMenu(CMenuSkills2::kMenuIndex) : nullptr))
        pSkills->SetData(pPlayer, pCamp ? pCamp->GetCampEntity() : nullptr, CMenuSkills2::kSkillTypeCamp);
    if (auto* pLevelUp = dynamic_cast<CMenuCampLevelUp*>(pMenus ? pMenus->GetMenu(CMenuCampLevelUp::kMenuIndex) : nullptr))
        pLevelUp->SetPlayer(pPlayer);
}

void CMenuCampCategory::AfterClose()
{
    // The menu state is left set, since the pause menu takes over from the bar.
    if (CEIHM_MenuList* pMenus = GetMenuList())
        pMenus->PushMenu(kMenuPause, 1, 1);
}
