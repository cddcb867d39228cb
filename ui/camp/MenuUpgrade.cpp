/*
 * Runs the pause menu as static functions over one shared state, s_Menu. Open chooses which
 * buttons show and must come first, as none show before it. Update turns key goals and the pointer
 * into a button code for SelectMenu. The two codes that leave the game or the level wait for
 * OnConfirmAnswer, while the others go straight to Close, which takes the menu off the stack and
 * lets OnClosed push the next screen or call the shell's hooks.
 */
#include "ui/camp/MenuUpgrade.h"

#include "ui/framework/menus/ForwardingMenu.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/MenuCodes.h"

namespace
{
// Indexed by button code, so the rows must keep the enum's order. A row with fixed text has no
// text id; the others leave the text null and are looked up by id.
constexpr CMenuUpgrade::SButton kButtons[CMenuUpgrade::e_Button_Count] = {
    {CMenuUpgrade::e_Button_Build, -1, "Build"},
    {CMenuUpgrade::e_Button_SpawnNpc, -1, "Spawn Npc"},
    {CMenuUpgrade::e_Button_LeaveCoop, 0x10231eb, nullptr},
    {CMenuUpgrade::e_Button_ComboList, 0x1023e8d, nullptr},
    {CMenuUpgrade::e_Button_Controls, 0x10200ce, nullptr},
    {CMenuUpgrade::e_Button_Options, 0x10200d2, nullptr},
    {CMenuUpgrade::e_Button_Twitch, 0x1023e55, nullptr},
    {CMenuUpgrade::e_Button_ReturnToCamp, 0x10200cf, nullptr},
    {CMenuUpgrade::e_Button_QuitGame, 0x10200bb, nullptr},
};
// Main thread.
struct SPauseMenuState
{
    CMenuUpgrade::SShellHooks hooks;
    bool abShown[CMenuUpgrade::e_Button_Count] = {};
    int32_t nPlayer = 0;
    int32_t nHighlight = -1;
    int32_t nPendingCode = -1; // a leave button waiting for its confirmation
    bool bOpening = false;     // opened this frame
    CGameMenu::CMouseFollower mouse;
};
SPauseMenuState s_Menu;

bool IsValidCode(int32_t nCode)
{
    return nCode >= 0 && nCode < CMenuUpgrade::e_Button_Count;
}

// The next shown button from the highlight in the direction (+1 down, -1 up), wrapping round; the
// highlight itself when no other button shows.
int32_t NextShown(int32_t nFrom, int32_t nStep)
{
    // The remainder is taken twice because it keeps its sign in C++: with nine buttons, going up
    // from 0 gives -1, then -1 + 9 = 8. The last step comes back to the start itself, so the
    // search ends even when no button shows.
    for (int32_t i = 1; i <= CMenuUpgrade::e_Button_Count; ++i)
    {
        const int32_t n = ((nFrom + nStep * i) % CMenuUpgrade::e_Button_Count + CMenuUpgrade::e_Button_Count) %
                          CMenuUpgrade::e_Button_Count;
        if (s_Menu.abShown[n])
            return n;
    }
    return nFrom;
}

void RunHook(void (*pfn)(), const char* pName)
{
    if (pfn)
        pfn();
    else
        LogPrintf("Pause menu: no %s hook\n", pName);
}

void PushScreen(CEIHM_MenuList& menus, int32_t nMenu)
{
    menus.PushMenu(nMenu, 1, 1);
}

// The mouse: the button under a moving pointer takes the highlight; a fresh click chooses the button
// under the pointer.
void UpdatePointer(CEIHM_MenuList& menus, bool bTakeInput)
{
    CGameMenu::SMouseRead mouse;
    if (!s_Menu.mouse.Read(mouse))
        return;
    if (!bTakeInput)
        return;
    const int32_t nUnder = CMenuUpgrade::ButtonAt(mouse.fX, mouse.fY);
    // Only a moving pointer takes the highlight; otherwise a resting one would undo each step made
    // with the up and down goals.
    if (mouse.bMoved && nUnder >= 0)
        s_Menu.nHighlight = nUnder;
    if (mouse.bClick && nUnder >= 0)
        CMenuUpgrade::SelectMenu(menus, nUnder);
}
} // namespace

// An invalid code yields the quit button's entry, so the returned reference is within the table.
const CMenuUpgrade::SButton& CMenuUpgrade::GetButton(int32_t nCode)
{
    return kButtons[IsValidCode(nCode) ? nCode : e_Button_QuitGame];
}

CMenuUpgrade::SShellHooks CMenuUpgrade::SetShellHooks(const SShellHooks& hooks)
{
    const SShellHooks previous = s_Menu.hooks;
    s_Menu.hooks = hooks;
    return previous;
}

// Shows every button, then hides by context: the developer pair without cheats, leaving co-op for
// player 0, and the return to camp on a level of kind 1.
void CMenuUpgrade::Open(const SOpenContext& context)
{
    s_Menu.nPlayer = context.nPlayer;
    for (int32_t n = 0; n < e_Button_Count; ++n)
        s_Menu.abShown[n] = true;
    s_Menu.abShown[e_Button_Build] = context.bDeveloperCheats;
    s_Menu.abShown[e_Button_SpawnNpc] = context.bDeveloperCheats;
    s_Menu.abShown[e_Button_LeaveCoop] = context.nPlayer != 0;
    s_Menu.abShown[e_Button_ReturnToCamp] = !context.bLevelKind1;
    // Starting from -1 makes 0 the first candidate. For player 0 without cheats the first three
    // rows are hidden, and the highlight falls on the combo list.
    s_Menu.nHighlight = NextShown(-1, 1);
    s_Menu.nPendingCode = -1;
    s_Menu.bOpening = true;
}

bool CMenuUpgrade::IsButtonShown(int32_t nCode)
{
    return IsValidCode(nCode) && s_Menu.abShown[nCode];
}

int32_t CMenuUpgrade::GetHighlight()
{
    return s_Menu.nHighlight;
}

// Rows are placed by code, so a hidden button leaves a gap and the ones below do not move up. Draw
// uses the same formula and has to stay in step with it.
int32_t CMenuUpgrade::ButtonAt(float fX, float fY)
{
    if (fX < kButtonX || fX >= kButtonX + kButtonWidth)
        return -1;
    for (int32_t n = 0; n < e_Button_Count; ++n)
    {
        const float fTop = kButtonY + kButtonStep * static_cast<float>(n);
        if (s_Menu.abShown[n] && fY >= fTop && fY < fTop + kButtonHeight)
            return n;
    }
    return -1;
}

void CMenuUpgrade::Update(CEIHM_MenuList& menus)
{
    const bool bOnTop = menus.GetTopMenu() == kMenuIndex;
    // The pointer is followed every frame so that a press or move made under another screen is not taken
    // as a fresh one once the menu is on top again.
    const bool bTakeInput = bOnTop && !s_Menu.bOpening;
    // Cleared after it was read above, so exactly one update ignores input and the press that
    // opened the menu cannot also act in it.
    s_Menu.bOpening = false;
    if (!bTakeInput)
    {
        UpdatePointer(menus, false);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(kGoalCancel) || CGameMenu::IsGoalJustPressed(kGoalPause))
    {
        SelectMenu(menus, kMenuCodeBack);
        return;
    }
    if (CGameMenu::IsGoalJustPressed(kGoalUp))
        s_Menu.nHighlight = NextShown(s_Menu.nHighlight, -1);
    if (CGameMenu::IsGoalJustPressed(kGoalDown))
        s_Menu.nHighlight = NextShown(s_Menu.nHighlight, 1);
    if (CGameMenu::IsGoalJustPressed(kGoalConfirm) && IsButtonShown(s_Menu.nHighlight))
    {
        SelectMenu(menus, s_Menu.nHighlight);
        // The mouse is still read but not acted on, so a click in the same frame cannot choose a
        // second button.
        UpdatePointer(menus, false);
        return;
    }
    UpdatePointer(menus, true);
}

// The back code skips the shown test because it belongs to no button. For the two confirmed codes
// the menu stays open until the answer comes.
void CMenuUpgrade::SelectMenu(CEIHM_MenuList& menus, int32_t nCode)
{
    if (nCode != kMenuCodeBack && !IsButtonShown(nCode))
    {
        LogPrintf("Pause menu: button %d is not shown\n", nCode);
        return;
    }
    if (nCode == e_Button_ReturnToCamp || nCode == e_Button_QuitGame)
    {
        // Stored before the hook runs, so an answer given from inside the hook already finds its
        // code.
        s_Menu.nPendingCode = nCode;
        const int32_t nText = nCode == e_Button_QuitGame ? kTextConfirmQuit : kTextConfirmReturnToCamp;
        if (s_Menu.hooks.pfnAskConfirmation)
            s_Menu.hooks.pfnAskConfirmation(nText, &CMenuUpgrade::OnConfirmAnswer);
        else
            LogPrintf("Pause menu: no confirmation hook\n");
        return;
    }
    Close(menus, nCode);
}

// An answer of 0 means yes. The pending code is taken and cleared first, so one question is acted
// on once and a repeated answer is just logged.
void CMenuUpgrade::OnConfirmAnswer(CEIHM_MenuList& menus, int32_t nAnswer)
{
    const int32_t nCode = s_Menu.nPendingCode;
    s_Menu.nPendingCode = -1;
    if (nCode < 0)
    {
        LogPrintf("Pause menu: a confirmation answer (%d) nobody asked for\n", nAnswer);
        return;
    }
    if (nAnswer != 0)
        return; // the menu stays open with its buttons as they were
    const SShellHooks& hooks = s_Menu.hooks;
    // Read before the default quest starts, so the connection gets the raid that was current when
    // the player agreed.
    const int32_t nRaid = hooks.pfnGetCurrentRaidId ? hooks.pfnGetCurrentRaidId() : -1;
    if (nCode == e_Button_QuitGame)
    {
        if (hooks.pfnOpenConnection)
            hooks.pfnOpenConnection(kTargetQuit);
        else
            LogPrintf("Pause menu: no connection hook\n");
        CGameMenu::SetActiveController(0);
    }
    else if (hooks.pfnStartDefaultQuest && hooks.pfnStartDefaultQuest())
    {
        if (hooks.pfnOpenConnection)
            hooks.pfnOpenConnection(nRaid);
    }
    else
    {
        LogPrintf("Pause menu: the return to the camp was refused\n");
    }
    // Reached after a refused return as well: the menu closes and play resumes.
    Close(menus, nCode);
}

// For callers that have no menu list at hand; it finds the list and passes the answer on.
void CMenuUpgrade::OnConfirmAnswer(int32_t nAnswer)
{
    if (CEIHM_MenuList* pMenus = GetMenuList())
        OnConfirmAnswer(*pMenus, nAnswer);
    else
        LogPrintf("Pause menu: a confirmation answer (%d) without menus\n", nAnswer);
}

void CMenuUpgrade::Close(CEIHM_MenuList& menus, int32_t nCode)
{
    // If the menu was not on the stack, OnClosed must not run, or its hooks would fire for a menu
    // already gone.
    if (!menus.TakeOffStack(kMenuIndex))
        return;
    LogPrintf("Pause menu closed (code %d)\n", nCode);
    OnClosed(menus, nCode);
}

// Runs once the menu is off the stack, so a pushed screen takes its place. The combo list,
// controls, options and Twitch screens do not call the return-to-play hook; building does, on top
// of pushing its screen. Back and the return to camp fall to the default case.
void CMenuUpgrade::OnClosed(CEIHM_MenuList& menus, int32_t nCode)
{
    const SShellHooks& hooks = s_Menu.hooks;
    switch (nCode)
    {
    case e_Button_Build:
        PushScreen(menus, kMenuBuilding);
        RunHook(hooks.pfnReturnToPlay, "return-to-play");
        break;
    case e_Button_SpawnNpc: PushScreen(menus, kMenuSpawnNpc); break;
    case e_Button_LeaveCoop:
        if (hooks.pfnRemoveLocalPlayer)
            hooks.pfnRemoveLocalPlayer(s_Menu.nPlayer);
        else
            LogPrintf("Pause menu: no hook to remove local player %d\n", s_Menu.nPlayer);
        RunHook(hooks.pfnReturnToPlay, "return-to-play");
        break;
    case e_Button_ComboList: PushScreen(menus, kMenuComboList); break;
    case e_Button_Controls: PushScreen(menus, kMenuControls); break;
    case e_Button_Options: PushScreen(menus, kMenuOptions); break;
    case e_Button_Twitch: PushScreen(menus, kMenuTwitch); break;
    case e_Button_QuitGame: break; // the connection screen takes over
    default: RunHook(hooks.pfnReturnToPlay, "return-to-play"); break;
    }
}

void CMenuUpgrade::Draw(const CEIHM_MenuList& menus)
{
    // Being in the stack is enough, so the menu is still drawn beneath a screen on top of it.
    if (!menus.IsMenuInStack(kMenuIndex))
        return;
    for (int32_t n = 0; n < e_Button_Count; ++n)
    {
        if (!s_Menu.abShown[n])
            continue;
        // A caption from the texts, or the developer buttons' fixed ones through the code page.
        GlyphCode aCaption[kCaptionCapacity] = {};
        const GlyphCode* pCaption = aCaption;
        if (kButtons[n].pText)
            CZorvFont::ToGlyphs(kButtons[n].pText, aCaption, kCaptionCapacity);
        else
            pCaption = CTextTable::GetText(kButtons[n].nTextId);
        CGameMenu::DrawMenuButton(kButtonX, kButtonY + kButtonStep * static_cast<float>(n), kButtonWidth, kButtonHeight,
                                  pCaption, kButtonFont, s_Menu.nHighlight == n);
    }
}

// The class is not itself a CGameMenu, so a forwarding menu calls its static functions. Only
// update and draw are handed over: Open needs its context and must be called separately.
std::unique_ptr<CGameMenu> CMenuUpgrade::CreateScreen()
{
    CForwardingMenu::SFunctions f;
    f.pClassName = "CMenuUpgrade";
    f.pfnUpdate = [](CEIHM_MenuList& menus, float) { CMenuUpgrade::Update(menus); };
    f.pfnDraw = [](const CEIHM_MenuList& menus) { CMenuUpgrade::Draw(menus); };
    f.bBlocking = true;
    return CForwardingMenu::Make(f);
}
