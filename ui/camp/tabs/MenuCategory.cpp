/*
 * Runs a bar of tabs, each listing a group of screens, and swaps these groups on the menu stack.
 * Two numberings run through it: a slot is a fixed place in m_aEntries and m_apTabs, while a
 * position is an index into m_anOrder, which lists the slots in use; m_nCurrent and m_nPrevious
 * are positions. SetEntry and AddSubEntry fill the bar after Open and Layout, and SelectMenu,
 * Clear and RemoveEntry change the current position. The screens follow later: Update closes the
 * old group, then pushes the new one once none of the tabs' screens is stacked.
 */
#include "ui/camp/tabs/MenuCategory.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/math/Random.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>

namespace
{
constexpr int32_t kArrowPreviousKeyboard = MenuSprites::kArrowPreviousKeys, kArrowNextKeyboard = MenuSprites::kArrowNextKeys;
constexpr int32_t kArrowPreviousPad = MenuSprites::kArrowPreviousPad, kArrowNextPad = MenuSprites::kArrowNextPad;

// The game's first player plays on a pad (not in keyboard-and-mouse mode); no player: the keys.
bool IsFirstPlayerOnPad()
{
    const CGameSession* pSession = CGameSession::Get();
    const CPersonnage* pFirst = pSession ? pSession->GetPlayer(0) : nullptr;
    return pFirst && !pFirst->IsKeyboardMouseMode();
}
constexpr int32_t kDefaultTabText = 0x1020007;
constexpr int32_t kGoalPreviousTab = 14, kGoalNextTab = 15;
} // namespace

// A tab or an arrow: one sprite over its square, in its colour.
class CMenuCategory::CTabButton final : public CGameButton
{
public:
    CTabButton(float fSize) { m_Rect = {0.0f, 0.0f, fSize, fSize}; m_nPlacement = 0; }
    void SetSprite(int32_t nSprite, bool bFromTable)
    {
        // Empties each state first, so a tab reused for another entry shows one sprite and not
        // two.
        for (int32_t s = 0; s < kStates; ++s)
            GetIcons(s).clear();
        SIcon icon;
        icon.nSprite = nSprite;
        icon.bFromTable = bFromTable;
        icon.nCentred = 0;
        icon.fX = m_Rect.fX;
        icon.fY = m_Rect.fY;
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(nSprite, bFromTable, &w, &h);
        // Fits the sprite to the button's width and uses the same factor for the height, keeping
        // its proportions: a 100 wide sprite on a 50 wide arrow gets 0.5. A width of 0 falls back
        // to 1 instead of dividing by zero.
        icon.fScaleX = icon.fScaleY = w > 0.0f ? m_Rect.fWidth / w : 1.0f;
        AddIcon(e_ButtonState_All, icon);
        // The icon just added carries no tint yet, so the stored colour is applied again.
        SetColour(m_nColour);
    }
    void SetColour(uint32_t nColour)
    {
        m_nColour = nColour;
        // The stored colour serves as a state; the sprite itself gets one of two tints, full white
        // when chosen and grey otherwise.
        for (int32_t s = 0; s < kStates; ++s)
            for (SIcon& icon : GetIcons(s))
                icon.nColour = nColour == kChosenColour ? 0xFFFFFFFFu : 0xFF808080u;
    }
    uint32_t GetColour() const { return m_nColour; }

private:
    uint32_t m_nColour = kGreyColour;
};

// Builds one row of kSlots tabs plus the two arrows. A button's index doubles as the code
// SelectMenu receives, and kPreviousCode and kNextCode index the arrows in the same array.
CMenuCategory::CMenuCategory()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(1, kSlots + 2), 0, true);
    for (int32_t n = 0; n < kSlots + 2; ++n)
    {
        m_apTabs[n] = new CTabButton(n < kSlots ? kTabWidth : 50.0f);
        // A default text, until SetEntry links a pop-up with the entry's own.
        if (n < kSlots)
            m_apTabs[n]->LinkPartner(
                new CGamePopUp(kDefaultTabText, 0, kDefaultFontId, 22.0f, m_apTabs[n], 0xFF000000u, CEIHM_ButtonPopUp::e_PopUpSide_Below));
        m_apTabs[n]->SetVisible(false);
        AddButton(m_apTabs[n], 0, n, 0, n);
    }
    m_apTabs[kPreviousCode]->shortcut = kGoalPreviousTab;
    m_apTabs[kNextCode]->shortcut = kGoalNextTab;
}

CMenuCategory::~CMenuCategory() = default;

// Resets the bar, so entries, close inputs and the close sound must be set after it. m_nCurrent
// starts at 0 with no entries, which GetCurrentSlot reports as -1 until the first SetEntry.
void CMenuCategory::Open()
{
    CGameMenu::Open();
    CentreCursor();
    for (SEntry& e : m_aEntries)
        e = SEntry{};
    for (int32_t n = 0; n < kSlots + 2; ++n)
    {
        m_apTabs[n]->SetVisible(false);
        m_apTabs[n]->SetColour(n == 0 ? kChosenColour : kGreyColour);
    }
    m_nEntries = 0;
    m_nNextFree = 0;
    m_nCurrent = 0;
    m_nPrevious = -1;
    m_nCloseInputs = 0;
    m_bCloseSound = false;
    // A full-screen menu over the running game while the bar stands.
    MainGameSetState(IMainGameValues::e_StateMenu);
}

// Belongs between Open and the first SetEntry: it sets the origin for later tabs and empties the
// entries by zeroing nCount, but leaves m_nEntries and m_anOrder alone, relying on Open for those.
void CMenuCategory::Layout(float x, float y)
{
    m_fX = x;
    m_fY = y;
    for (int32_t n = 0; n < kSlots; ++n)
    {
        m_apTabs[n]->SetVisible(false);
        m_apTabs[n]->MoveTo(x + kTabWidth * float(n), y);
        m_aEntries[n].nCount = 0;
        if (CEIHM_ButtonPopUp* pPopUp = m_apTabs[n]->GetPopUp())
            pPopUp->Layout();
    }
    m_apTabs[kPreviousCode]->MoveTo(x - 50.0f, y + 15.0f);
    m_apTabs[kNextCode]->MoveTo(x + kTabWidth * float(m_nEntries), y + 15.0f);
    SetArrowSprites(IsFirstPlayerOnPad());
}

void CMenuCategory::SetArrowSprites(bool bPad)
{
    // Remembered so that Update swaps the sprites only when the input mode changes.
    m_bPadArrows = bPad;
    m_apTabs[kPreviousCode]->SetSprite(bPad ? kArrowPreviousPad : kArrowPreviousKeyboard, true);
    m_apTabs[kNextCode]->SetSprite(bPad ? kArrowNextPad : kArrowNextKeyboard, true);
}

int32_t CMenuCategory::GetArrowSprite(int32_t nCode) const
{
    if (nCode != kPreviousCode && nCode != kNextCode)
        return -1;
    const std::vector<CEIHM_Button::SIcon>& icons = m_apTabs[nCode]->GetIcons(e_ButtonState_Normal);
    return icons.empty() ? -1 : icons.front().nSprite;
}

// Adds a pad and goal pair that Update watches to close the bar. Pairs past kCloseInputs are
// dropped silently.
void CMenuCategory::GetEntry(int32_t nPad, int32_t nGoal)
{
    if (m_nCloseInputs >= kCloseInputs)
        return;
    m_anCloseInputs[m_nCloseInputs][0] = nPad;
    m_anCloseInputs[m_nCloseInputs][1] = nGoal;
    ++m_nCloseInputs;
}

// A single tab has nothing to step to, so the arrows need two. The next arrow is placed as many
// tab widths along as there are entries.
void CMenuCategory::ShowArrows()
{
    const bool bShow = m_nEntries >= 2;
    m_apTabs[kPreviousCode]->SetVisible(bShow);
    m_apTabs[kNextCode]->SetVisible(bShow);
    m_apTabs[kNextCode]->MoveTo(m_fX + kTabWidth * float(m_nEntries), m_fY + 15.0f);
}

// Puts an entry in the lowest free slot and at the end of the order, returning the slot, or -1
// when the bar is full. The two can differ: with slots 0, 1 and 2 filled and 1 removed, the order
// is {0, 2}; a new entry takes slot 1 and makes it {0, 2, 1}, so it comes after slot 2 when
// stepping.
int32_t CMenuCategory::SetEntry(int32_t nSprite, int32_t nMenuIndex, bool bFromTable, int32_t nTextId)
{
    if (m_nNextFree >= kSlots || m_nEntries >= kSlots)
        return -1;
    const int32_t nSlot = m_nNextFree;
    SEntry& e = m_aEntries[nSlot];
    e = SEntry{};
    e.apScreens[0] = m_pMenuList ? m_pMenuList->GetMenu(nMenuIndex) : nullptr;
    // A count above zero marks the slot as taken, even if the screen pointer is null; the search
    // for the next free slot below relies on it.
    e.nCount = 1;
    e.nSprite = nSprite;
    CTabButton& tab = *m_apTabs[nSlot];
    tab.MoveTo(m_fX + kTabWidth * float(nSlot), m_fY);
    tab.SetSprite(nSprite, bFromTable);
    tab.SetVisible(true);
    // With -1 the tab keeps the pop-up it already has.
    if (nTextId != -1)
        tab.LinkPartner(new CGamePopUp(nTextId, 0, kDefaultFontId, 22.0f, &tab, 0xFF000000u, CEIHM_ButtonPopUp::e_PopUpSide_Below));
    m_anOrder[m_nEntries++] = nSlot;
    ShowArrows();
    // kSlots stands for no free slot, which the first test refuses on the next call.
    m_nNextFree = kSlots;
    for (int32_t n = 0; n < kSlots; ++n)
        if (m_aEntries[n].nCount == 0)
        {
            m_nNextFree = n;
            break;
        }
    return nSlot;
}

// Returns the screen's place within the entry. The range test also absorbs the -1 of a refused
// SetEntry. A screen stored as null still takes a place; the loops over screens skip it.
int32_t CMenuCategory::AddSubEntry(int32_t nSlot, int32_t nMenuIndex)
{
    if (nSlot < 0 || nSlot >= kSlots || m_aEntries[nSlot].nCount == 0 || m_aEntries[nSlot].nCount >= kScreensPerEntry)
        return -1;
    SEntry& e = m_aEntries[nSlot];
    e.apScreens[e.nCount] = m_pMenuList ? m_pMenuList->GetMenu(nMenuIndex) : nullptr;
    return e.nCount++;
}

int32_t CMenuCategory::PositionOfSlot(int32_t nSlot) const
{
    for (int32_t p = 0; p < m_nEntries; ++p)
        if (m_anOrder[p] == nSlot)
            return p;
    return -1;
}

int32_t CMenuCategory::GetCurrentSlot() const
{
    return m_nCurrent >= 0 && m_nCurrent < m_nEntries ? m_anOrder[m_nCurrent] : -1;
}

void CMenuCategory::PaintTabs()
{
    for (int32_t p = 0; p < m_nEntries; ++p)
    {
        const bool bCurrent = p == m_nCurrent;
        // The tab that was current before stays lit when Clear asked for it; choosing a tab
        // through SelectMenu switches this off.
        const bool bKept = p == m_nPrevious && m_bKeepPrevious;
        m_apTabs[m_anOrder[p]]->SetColour(bCurrent || bKept ? kChosenColour : kGreyColour);
    }
}

// Records the change and no more: the caller paints, and Update moves the screens. Picking the
// current position again must return early, or m_nPrevious would name the current tab and Update
// would close its screens.
void CMenuCategory::Choose(int32_t nPosition)
{
    if (nPosition < 0 || nPosition >= m_nEntries || nPosition == m_nCurrent)
        return;
    m_nPrevious = m_nCurrent;
    m_nCurrent = nPosition;
}

// Makes the slot's tab current; nothing is emptied. After Open and five entries, Clear(3, true)
// makes position 0 the previous one and 3 the current one, and PaintTabs lights both; with false
// it lights 3 alone. An unused slot changes nothing.
void CMenuCategory::Clear(int32_t nSlot, bool bKeepPrevious)
{
    const int32_t p = PositionOfSlot(nSlot);
    if (p < 0)
        return;
    m_bKeepPrevious = bKeepPrevious;
    m_nPrevious = m_nCurrent == p ? m_nPrevious : m_nCurrent;
    m_nCurrent = p;
    PaintTabs();
}

// Takes out the entry with that sprite and keeps the current tab when another one goes. With order
// {0, 1, 2}, current 2 and previous 0, removing slot 1 gives order {0, 2} and current 1, which is
// still slot 2. If two entries share a sprite, the higher slot goes.
bool CMenuCategory::RemoveEntry(int32_t nSprite)
{
    int32_t nSlot = -1;
    for (int32_t n = 0; n < kSlots; ++n)
        if (m_aEntries[n].nCount > 0 && m_aEntries[n].nSprite == nSprite)
            nSlot = n;
    if (nSlot < 0)
        return false;
    const int32_t p = PositionOfSlot(nSlot);
    const bool bWasCurrent = p == m_nCurrent;
    SEntry& e = m_aEntries[nSlot];
    // The screens have to be told to close before the entry is blanked, as its pointers are lost
    // afterwards.
    if (bWasCurrent)
        for (int32_t i = 0; i < e.nCount; ++i)
            if (e.apScreens[i] && e.apScreens[i]->GetState() == e_MenuState_Open)
                e.apScreens[i]->StartClosing();
    e = SEntry{};
    // Keeps m_nNextFree at the lowest free slot, and turns the full mark kSlots back into a real
    // slot.
    m_nNextFree = std::min(m_nNextFree, nSlot);
    for (int32_t q = p; q + 1 < m_nEntries; ++q)
        m_anOrder[q] = m_anOrder[q + 1];
    --m_nEntries;
    // Positions above p moved down by one in the order, so the previous position follows, or is
    // forgotten if it was p itself.
    if (m_nPrevious == p)
        m_nPrevious = -1;
    else if (m_nPrevious > p)
        --m_nPrevious;
    if (!bWasCurrent && m_nCurrent > p)
        --m_nCurrent;
    m_apTabs[nSlot]->Reset();
    m_apTabs[nSlot]->SetVisible(false);
    ShowArrows();
    if (!bWasCurrent)
        return true;
    // A bar left without tabs closes itself through the back code.
    if (m_nEntries == 0)
    {
        m_nCurrent = -1;
        SelectMenu(kMenuCodeBack);
        return true;
    }
    // The entry of slot 0 takes over; when slot 0 is free, the first entry in the order does.
    const int32_t nSlot0 = PositionOfSlot(0);
    // Set to -1 first so that Clear records no previous tab; the old number now names another
    // entry or lies past the end.
    m_nCurrent = -1;
    Clear(nSlot0 >= 0 ? 0 : m_anOrder[0], false);
    return true;
}

bool CMenuCategory::AreArrowsShown() const
{
    return m_apTabs[kPreviousCode]->IsVisible() && m_apTabs[kNextCode]->IsVisible();
}

bool CMenuCategory::IsTabShown(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < kSlots && m_apTabs[nSlot]->IsVisible();
}

int32_t CMenuCategory::GetEntrySprite(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < kSlots && m_aEntries[nSlot].nCount > 0 ? m_aEntries[nSlot].nSprite : -1;
}

int32_t CMenuCategory::GetEntryScreen(int32_t nSlot, int32_t i) const
{
    if (nSlot < 0 || nSlot >= kSlots || i < 0 || i >= m_aEntries[nSlot].nCount || !m_aEntries[nSlot].apScreens[i])
        return -1;
    return m_aEntries[nSlot].apScreens[i]->GetMenuIndex();
}

// nCode is a tab's slot, an arrow's code or the back code. Choosing a tab changes positions here,
// and the screens change in a later Update.
void CMenuCategory::SelectMenu(int32_t nCode)
{
    if (nCode == kMenuCodeBack)
    {
        if (m_bCloseSound)
            PlayMenuSound(kCloseSound);
        CGameMenu::SelectMenu(nCode);
        // The screens are menus of their own on the stack, so closing the bar has to start closing
        // them too.
        for (int32_t n = 0; n < kSlots; ++n)
            for (int32_t i = 0; i < m_aEntries[n].nCount; ++i)
                if (CEIHM_Menu* p = m_aEntries[n].apScreens[i]; p && m_pMenuList && m_pMenuList->IsMenuInStack(p->GetMenuIndex()))
                    p->StartClosing();
        return;
    }
    if (m_nEntries == 0)
        return;
    const int32_t nSound = kTabSounds[RandomInt(2) != 0 ? 1 : 0];
    if (nCode >= 0 && nCode < kSlots && PositionOfSlot(nCode) >= 0)
    {
        m_bKeepPrevious = false;
        Choose(PositionOfSlot(nCode));
        PlayMenuSound(nSound);
    }
    else if (nCode == kPreviousCode || nCode == kNextCode)
    {
        m_bKeepPrevious = false;
        // Steps through positions, not slots, so gaps left by removed entries are passed over. The
        // max turns a current position of -1 into 0 before the step.
        Choose(ListNavigation::Wrap(std::max(m_nCurrent, 0), nCode == kNextCode ? 1 : -1, m_nEntries));
        PlayMenuSound(nSound);
    }
    ResetMatrices();
    PaintTabs();
}

void CMenuCategory::Update(float dt)
{
    CGameMenu::Update(dt);
    // Close inputs count once the bar is fully open; a press while it is still opening is ignored.
    if (GetState() == e_MenuState_Open)
        if (const CPaddleManager* pPads = CPaddleManager::Get())
            for (int32_t n = 0; n < m_nCloseInputs; ++n)
                if (pPads->IsJustPressed(m_anCloseInputs[n][0], m_anCloseInputs[n][1]))
                {
                    SelectMenu(kMenuCodeBack);
                    return;
                }
    // The arrows follow the first player's input: the keys' pair in keyboard-and-mouse mode, the pad's else.
    if (const bool bPad = IsFirstPlayerOnPad(); bPad != m_bPadArrows)
        SetArrowSprites(bPad);
    // A bar that is closing must not push its screens again.
    if ((GetState() != e_MenuState_Open && GetState() != e_MenuState_Opening) || !m_pMenuList)
        return;
    // A tab change closes the previous tab's screens first, and opens the current tab's once no screen
    // of any tab is left on the stack (a screen shared by both tabs closes and opens again).
    bool bAnyStacked = false;
    // From a tab with screens 14, 13 and 16 to one with 8 and 16, the first three start closing,
    // nothing is pushed while one of them is stacked, and then 8 and 16 open in the same update.
    for (int32_t p = 0; p < m_nEntries; ++p)
    {
        const SEntry& e = m_aEntries[m_anOrder[p]];
        for (int32_t i = 0; i < e.nCount; ++i)
        {
            CEIHM_Menu* pScreen = e.apScreens[i];
            if (!pScreen || !m_pMenuList->IsMenuInStack(pScreen->GetMenuIndex()))
                continue;
            bAnyStacked = true;
            // A screen still opening is left until it is open, and one already closing is not told
            // again.
            if (p == m_nPrevious && pScreen->GetState() == e_MenuState_Open)
                pScreen->StartClosing();
        }
    }
    // In the settled state the current tab's own screens keep bAnyStacked true and end the update
    // here. Should they all leave the stack by themselves, the code below opens them again.
    if (bAnyStacked || m_nCurrent < 0 || m_nCurrent >= m_nEntries)
        return;
    m_nPrevious = -1;
    const SEntry& e = m_aEntries[m_anOrder[m_nCurrent]];
    for (int32_t i = 0; i < e.nCount; ++i)
    {
        CEIHM_Menu* pScreen = e.apScreens[i];
        if (!pScreen || m_pMenuList->IsMenuInStack(pScreen->GetMenuIndex()))
            continue;
        if (m_pMenuList->PushMenu(pScreen->GetMenuIndex(), 1, 1) == CEIHM_MenuList::kDone)
            pScreen->SetLayer(GetLayer());
    }
}

// Ends the screens with the bar: each game menu drops its data, and a screen still on the stack
// gets OnClosed directly. The entries stay in place until the next Open or Layout. The menu state
// set in Open goes back to play last.
void CMenuCategory::OnClosed()
{
    for (int32_t n = 0; n < kSlots; ++n)
        for (int32_t i = 0; i < m_aEntries[n].nCount; ++i)
            if (CEIHM_Menu* p = m_aEntries[n].apScreens[i])
            {
                if (auto* pGame = dynamic_cast<CGameMenu*>(p))
                    pGame->ClearData();
                if (m_pMenuList && m_pMenuList->IsMenuInStack(p->GetMenuIndex()))
                    p->OnClosed();
            }
    CGameMenu::OnClosed();
    MainGameSetState(IMainGameValues::e_StatePlay);
}

void CMenuCategory::DrawMain()
{
    CGameMenu::DrawMain();
    const int32_t nSlot = GetCurrentSlot();
    if (nSlot < 0)
        return;
    // Placed from the slot, as SetEntry places the tab, so the two line up even when the order
    // differs.
    const float x = m_fX + kTabWidth * float(nSlot);
    // The quad shows part of the sprite, so its size is cut by the same range: 0.5459 - 0.3877 =
    // 0.1582 of each side, about 81 for a 512 wide sprite.
    const float aUv[4] = {0.3877f, 0.3877f, 0.5459f, 0.5459f};
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::GetMenuSpriteSize(0x1043e, false, &w, &h);
    // Fades with the bar's transition: a ratio of 0.5 gives 127 after truncation, shifted into the
    // top byte as alpha. The clamp comes before the cast because converting an out-of-range float
    // to unsigned is undefined.
    const uint32_t a = uint32_t(std::clamp(GetTransitionRatio() * 255.0f, 0.0f, 255.0f));
    GetDrawInterface().DrawQuad(x, m_fY, (aUv[2] - aUv[0]) * w, (aUv[3] - aUv[1]) * h, aUv, 0x1043eu, 0x808080u | (a << 24));
}
