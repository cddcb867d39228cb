/*
 * Runs a pause menu in which choosing and acting are separate steps. Pad and mouse input reaches
 * SelectMenu as a button code, which is held in m_nChoice while the base class plays the closing;
 * OnClosed then takes that code and pushes the next screen or calls a shell hook. Return to camp
 * and quit take a detour: the code waits in m_nPendingCode until AnswerConfirmation receives the
 * player's reply. Visibility is set on the button widgets by SetOpenContext, and navigation, hit
 * testing and selection read it back through IsShown. Hooks have to be installed before a choice
 * needs them, and the context is applied again at each Open.
 */
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "ui/camp/craft/MenuRepair.h"
#include "ui/camp/character/MenuSkills.h"
#include "ui/camp/tabs/MenuTabCategory.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

#include <utility>

namespace
{
// Indexed directly by button code, so the rows must stay in the order of EButton. A row has either
// a text id or a fixed string; FillCaptions looks at pText first, so the -1 ids are never looked
// up.
constexpr CMenuUpgrade::SButton kButtons[CMenuUpgrade::e_Button_AllCount] = {
    {CMenuUpgrade::e_Button_Build, -1, "Build"},
    {CMenuUpgrade::e_Button_SpawnNpc, -1, "Spawn Npc"},
    {CMenuUpgrade::e_Button_LeaveCoop, 0x10231eb, nullptr},
    {CMenuUpgrade::e_Button_ComboList, 0x1023e8d, nullptr},
    {CMenuUpgrade::e_Button_Controls, 0x10200ce, nullptr},
    {CMenuUpgrade::e_Button_Options, 0x10200d2, nullptr},
    {CMenuUpgrade::e_Button_Twitch, 0x1023e55, nullptr},
    {CMenuUpgrade::e_Button_ReturnToCamp, 0x10200cf, nullptr},
    {CMenuUpgrade::e_Button_QuitGame, 0x10200bb, nullptr},
    {CMenuUpgrade::e_Button_Camp, -1, "Camp"},
    {CMenuUpgrade::e_Button_Character, -1, "Character"},
    {CMenuUpgrade::e_Button_RepairList, -1, "Repair list"},
    {CMenuUpgrade::e_Button_SkillsList, -1, "Skills list"},
};
// The screen each second-column button opens.
constexpr int32_t kSecondColumnScreens[] = {kMenuCampCategory, kMenuPersoCategory,
                                            kMenuRepair, kMenuSkills};
// The table is indexed by code minus e_Button_Count, so it needs 13 - 9 = 4 entries. This catches
// a missing or extra entry but not a wrong order, which has to follow the enum by hand.
static_assert(sizeof(kSecondColumnScreens) / sizeof(kSecondColumnScreens[0]) ==
              CMenuUpgrade::e_Button_AllCount - CMenuUpgrade::e_Button_Count);
// The hooks the shell installs (main thread).
CMenuUpgrade::SShellHooks s_PauseHooks;

bool IsValidCode(int32_t nCode)
{
    // Guards the arrays that have one entry per code. A highlight of -1 fails here, so IsShown can
    // be called with it without reading outside m_apButtons.
    return nCode >= 0 && nCode < CMenuUpgrade::e_Button_AllCount;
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

// A screen of the second column: it comes back to the pause menu when it closes, so the game stays paused
// under it (the camp's tab bar does so itself).
void PushSecondColumnScreen(CEIHM_MenuList& menus, int32_t nMenu)
{
    // The return menu is set before the push, so the screen already knows where to go back to when
    // it opens. The camp's tab bar matches none of the casts and is pushed as it is.
    CEIHM_Menu* pScreen = menus.GetMenu(nMenu);
    if (auto* pRepair = dynamic_cast<CMenuRepair*>(pScreen))
        pRepair->SetReturnMenu(CMenuUpgrade::kMenuIndex);
    else if (auto* pSkills = dynamic_cast<CMenuSkills*>(pScreen))
        pSkills->SetReturnMenu(CMenuUpgrade::kMenuIndex);
    else if (auto* pCharacter = dynamic_cast<CMenuPersoCategory*>(pScreen))
        pCharacter->SetReturnMenu(CMenuUpgrade::kMenuIndex);
    // The pause menu has already left the stack when this runs. If the wanted screen cannot be
    // pushed, the pause menu is put back so that the player still has a menu to act on.
    if (menus.PushMenu(nMenu, 1, 1) != CEIHM_MenuList::kPushDone)
    {
        LogPrintf("Pause menu: screen %d not opened\n", nMenu);
        menus.PushMenu(CMenuUpgrade::kMenuIndex, 1, 1);
    }
}
} // namespace

const CMenuUpgrade::SButton& CMenuUpgrade::GetButton(int32_t nCode)
{
    // An unknown code gets the quit button's entry, so the returned reference is valid for every
    // input.
    return kButtons[IsValidCode(nCode) ? nCode : e_Button_QuitGame];
}

CMenuUpgrade::SShellHooks CMenuUpgrade::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_PauseHooks, hooks);
}

CMenuUpgrade* CMenuUpgrade::Get()
{
    return FindMenu<CMenuUpgrade>(kMenuIndex);
}

void CMenuUpgrade::SetOpenContext(const SOpenContext& context)
{
    m_Context = context;
    // Everything starts shown and the context then takes buttons away. The combo list, controls,
    // options, Twitch and quit buttons have no condition, so the menu has something to highlight
    // in every context.
    bool abShown[e_Button_AllCount];
    for (bool& bShown : abShown)
        bShown = true;
    abShown[e_Button_Camp] = context.bCampStands;
    abShown[e_Button_Character] = context.bDeveloperCheats;
    abShown[e_Button_RepairList] = context.bDeveloperCheats;
    abShown[e_Button_SkillsList] = context.bDeveloperCheats;
    abShown[e_Button_Build] = context.bDeveloperCheats && !context.bOnlineGuest;
    abShown[e_Button_SpawnNpc] = context.bDeveloperCheats && !context.bOnlineGuest;
    abShown[e_Button_LeaveCoop] = context.nPlayer != 0;
    abShown[e_Button_ReturnToCamp] = !context.bLevelKind1;
    for (int32_t n = 0; n < e_Button_AllCount; ++n)
        if (m_apButtons[n])
            m_apButtons[n]->SetVisible(abShown[n]);
    // Must come after the SetVisible loop, because NextShown reads the widgets' visibility.
    // Starting at -1 with step 1 tries code 0 first: for the first player without cheats, codes 0
    // to 2 are hidden and the highlight lands on 3, the combo list.
    m_nHighlight = NextShown(-1, 1);
    SyncWidgets();
}

void CMenuUpgrade::FillCaptions()
{
    for (int32_t n = 0; n < e_Button_AllCount; ++n)
    {
        // A caption from the texts, or the developer buttons' fixed ones through the code page.
        if (kButtons[n].pText)
            CZorvFont::ToGlyphs(kButtons[n].pText, m_aCaptions[n], kCaptionCapacity);
        else
            CopyCaption(m_aCaptions[n], kCaptionCapacity, CTextTable::GetText(kButtons[n].nTextId));
    }
}

void CMenuUpgrade::SyncWidgets()
{
    for (int32_t n = 0; n < e_Button_AllCount; ++n)
    {
        CButtonMenu* pButton = m_apButtons[n];
        if (!pButton)
            continue;
        const int32_t eWant = m_nHighlight == n && pButton->IsVisible() ? e_ButtonState_Highlighted : e_ButtonState_Normal;
        // This runs every update, so SetState is called just for a button whose state differs from
        // the wanted one.
        if (pButton->GetState() != eWant)
            pButton->SetState(eWant);
    }
}

const CButtonMenu* CMenuUpgrade::GetButtonWidget(int32_t nCode) const
{
    return IsValidCode(nCode) ? m_apButtons[nCode] : nullptr;
}

void CMenuUpgrade::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuUpgrade");
    // The menu leads its buttons: the matrix takes no input of its own.
    SetMatricesDeviceMask(0);
    FillCaptions();
    // Applies the stored context again, which also moves the highlight back to the first shown
    // button on each opening.
    SetOpenContext(m_Context);
    // A code left here from an earlier opening would make SelectMenu ignore every choice, as would
    // a leftover m_nChoice.
    m_nPendingCode = -1;
    m_nChoice = kMenuCodeNone;
}

void CMenuUpgrade::OnOpenStart(float)
{
    PlayMenuSound(kInterfaceSoundClick);
}

void CMenuUpgrade::OnCloseStart(float)
{
    if (m_nChoice == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

bool CMenuUpgrade::IsShown(int32_t nCode) const
{
    return IsValidCode(nCode) && m_apButtons[nCode] && m_apButtons[nCode]->IsVisible();
}

// The next shown button from the highlight in the direction (+1 down, -1 up), wrapping round; the
// highlight itself when no other button shows.
int32_t CMenuUpgrade::NextShown(int32_t nFrom, int32_t nStep) const
{
    // The last argument is the result when nothing else can be chosen, so the highlight stays
    // where it was.
    return ListNavigation::NextChoosable(nFrom, nStep, e_Button_AllCount, [this](int32_t n) { return IsShown(n); },
                                         nFrom);
}

void CMenuUpgrade::ButtonBox(int32_t nCode, float* pX, float* pY)
{
    // Codes from 9 up restart at row 0 of the second column. Code 5 gives (810, 150 + 5 * 75 =
    // 525); code 11 is row 2 and gives (1150, 300).
    const bool bSecond = nCode >= e_Button_Count;
    const int32_t nRow = bSecond ? nCode - e_Button_Count : nCode;
    *pX = bSecond ? kSecondColumnX : kButtonX;
    *pY = kButtonY + kButtonStep * static_cast<float>(nRow);
}

int32_t CMenuUpgrade::ShownButtonAt(float fX, float fY) const
{
    for (int32_t n = 0; n < e_Button_AllCount; ++n)
    {
        float fLeft = 0.0f, fTop = 0.0f;
        ButtonBox(n, &fLeft, &fTop);
        // Left and top edges count as inside, right and bottom do not. Boxes are 50 high at a step
        // of 75 and the columns are 40 apart, so no two overlap and the search order does not
        // affect the result.
        if (IsShown(n) && fX >= fLeft && fX < fLeft + kButtonWidth && fY >= fTop && fY < fTop + kButtonHeight)
            return n;
    }
    return -1;
}

bool CMenuUpgrade::IsButtonShown(int32_t nCode)
{
    const CMenuUpgrade* pMenu = Get();
    return pMenu && pMenu->IsShown(nCode);
}

int32_t CMenuUpgrade::GetHighlight()
{
    const CMenuUpgrade* pMenu = Get();
    return pMenu ? pMenu->m_nHighlight : -1;
}

int32_t CMenuUpgrade::ButtonAt(float fX, float fY)
{
    const CMenuUpgrade* pMenu = Get();
    return pMenu ? pMenu->ShownButtonAt(fX, fY) : -1;
}

void CMenuUpgrade::Update(float dt)
{
    // The matrix's buttons run their own time (the leave button's pop-up fades in while it is lit); the
    // menu's input moves the highlight they follow.
    CGameMenu::Update(dt);
    UpdateInput();
    SyncWidgets();
}

void CMenuUpgrade::UpdateInput()
{
    if (!IsOpenOnTop(kMenuIndex))
        return;
    // Back is tested first and returns, so a confirm pressed in the same update is dropped.
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back) || IsGoalJustPressed(kGoalPause))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    // The move comes before the confirm test, so a confirm in the same update acts on the newly
    // reached button.
    ListNavigation::StepByPad(m_nHighlight, [this](int32_t nFrom, int32_t nStep) { return NextShown(nFrom, nStep); });
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm) && IsShown(m_nHighlight))
    {
        SelectMenu(m_nHighlight);
        return;
    }
    const int32_t nClicked =
        ListNavigation::PointAt(m_nHighlight, [this](float x, float y) { return ShownButtonAt(x, y); });
    if (nClicked >= 0)
        SelectMenu(nClicked);
}

void CMenuUpgrade::SelectMenu(int32_t nCode)
{
    // One choice per opening: once a code is held, a confirmation is pending or the closing has
    // begun, later codes are dropped.
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || m_nChoice != kMenuCodeNone ||
        m_nPendingCode >= 0 || GetState() == e_MenuState_Closing)
        return;
    if (nCode != kMenuCodeBack && !IsShown(nCode))
    {
        LogPrintf("Pause menu: button %d is not shown\n", nCode);
        return;
    }
    if (nCode == e_Button_ReturnToCamp || nCode == e_Button_QuitGame)
    {
        const int32_t nText = nCode == e_Button_QuitGame ? kTextConfirmQuit : kTextConfirmReturnToCamp;
        if (!s_PauseHooks.pfnAskConfirmation)
        {
            LogPrintf("Pause menu: no confirmation hook\n");
            return;
        }
        // Recorded before the hook is called, so an answer given from inside that call already
        // finds its code. Without the hook nothing becomes pending and the menu stays usable.
        m_nPendingCode = nCode;
        s_PauseHooks.pfnAskConfirmation(nText, &CMenuUpgrade::OnConfirmAnswer);
        return;
    }
    // Set before the base class starts closing, since OnCloseStart and OnClosed both read it.
    m_nChoice = nCode;
    CGameMenu::SelectMenu(nCode);
}

void CMenuUpgrade::AnswerConfirmation(int32_t nAnswer)
{
    const int32_t nCode = m_nPendingCode;
    // Cleared before the answer is handled, so a second answer to the same question finds -1 and
    // is just logged.
    m_nPendingCode = -1;
    if (nCode < 0)
    {
        LogPrintf("Pause menu: a confirmation answer (%d) nobody asked for\n", nAnswer);
        return;
    }
    if (nAnswer != 0)
    {
        // The menu stays open, its buttons reset under the highlight it kept.
        if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(0))
            pMatrix->ResetButtons();
        SyncWidgets();
        return;
    }
    const SShellHooks& hooks = s_PauseHooks;
    // Read before the default quest is started, so the connection screen gets the raid that was
    // current when the player confirmed. It is -1 without the hook.
    const int32_t nRaid = hooks.pfnGetCurrentRaidId ? hooks.pfnGetCurrentRaidId() : -1;
    if (nCode == e_Button_QuitGame)
    {
        if (hooks.pfnOpenConnection)
            hooks.pfnOpenConnection(kTargetQuit);
        else
            LogPrintf("Pause menu: no connection hook\n");
        SetActiveController(0);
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
    m_nChoice = nCode;
    // Calls the base version directly: this class's own SelectMenu would see a leave code and ask
    // for confirmation again. A refused return to the camp also reaches this point, so the menu
    // closes and play resumes.
    CGameMenu::SelectMenu(nCode);
    // Under the connection screen's layer the menu is no longer updated: its closing ends at once.
    if (!IsInTopLayer())
        OnClosed();
}

void CMenuUpgrade::OnConfirmAnswer(int32_t nAnswer)
{
    if (CMenuUpgrade* pMenu = Get())
        pMenu->AnswerConfirmation(nAnswer);
    else
        LogPrintf("Pause menu: a confirmation answer (%d) without the menu\n", nAnswer);
}

void CMenuUpgrade::OnClosed()
{
    CGameMenu::OnClosed();
    const int32_t nCode = m_nChoice;
    // The code is taken once. If OnClosed runs again for the same closing, it finds no code and
    // returns before repeating the action.
    m_nChoice = kMenuCodeNone;
    CEIHM_MenuList* pMenus = GetMenuList();
    if (!pMenus || nCode == kMenuCodeNone)
        return;
    LogPrintf("Pause menu closed (code %d)\n", nCode);
    const SShellHooks& hooks = s_PauseHooks;
    switch (nCode)
    {
    case e_Button_Build:
        PushScreen(*pMenus, kMenuBuilding);
        RunHook(hooks.pfnReturnToPlay, "return-to-play");
        break;
    case e_Button_SpawnNpc: PushScreen(*pMenus, kMenuSpawnNpc); break;
    case e_Button_LeaveCoop:
        if (hooks.pfnRemoveLocalPlayer)
            hooks.pfnRemoveLocalPlayer(m_Context.nPlayer);
        else
            LogPrintf("Pause menu: no hook to remove local player %d\n", m_Context.nPlayer);
        RunHook(hooks.pfnReturnToPlay, "return-to-play");
        break;
    case e_Button_ComboList: PushScreen(*pMenus, kMenuCombos); break;
    case e_Button_Controls: PushScreen(*pMenus, kMenuChooseControls); break;
    case e_Button_Options: PushScreen(*pMenus, kMenuOptions); break;
    case e_Button_Twitch: PushScreen(*pMenus, kMenuTwitch); break;
    case e_Button_QuitGame: break; // the connection screen takes over
    case e_Button_Camp:
    case e_Button_Character:
    case e_Button_RepairList:
    // Code 11, the repair list, becomes index 2 and opens kMenuRepair.
    case e_Button_SkillsList: PushSecondColumnScreen(*pMenus, kSecondColumnScreens[nCode - e_Button_Count]); break;
    // Backing out and the confirmed return to the camp both end here.
    default: RunHook(hooks.pfnReturnToPlay, "return-to-play"); break;
    }
}

CMenuUpgrade::CMenuUpgrade()
{
    SetMatrixCount(1);
    SetMatrix(new CGameButtonMatrix(kMatrixRows, kMatrixColumns), 0, true);
    for (int32_t n = 0; n < e_Button_AllCount; ++n)
    {
        float x = 0.0f, y = 0.0f;
        ButtonBox(n, &x, &y);
        const bool bSecond = n >= e_Button_Count;
        auto* pButton = new CButtonMenu(x, y, int32_t(kLargeFontId), m_aCaptions[n], kButtonWidth, kButtonHeight);
        // Hidden until SetOpenContext decides, so IsShown is false for every button of a menu that
        // has had no context yet.
        pButton->SetVisible(false);
        m_apButtons[n] = pButton;
        // The matrix knows the button by its code n, while its cell follows the column: code 10
        // sits at row 1, column 1.
        AddButton(pButton, 0, n, bSecond ? n - e_Button_Count : n, bSecond ? 1 : 0);
    }
    // Built after the loop because it needs the finished leave button as its anchor.
    m_pLeavePopUp = new CGamePopUp(kTextLeaveCoopPopUp, 0u, int32_t(kDefaultFontId), kLeavePopUpSize,
                                   m_apButtons[e_Button_LeaveCoop], 0xFF000000u, CEIHM_ButtonPopUp::e_PopUpSide_Right);
    m_apButtons[e_Button_LeaveCoop]->LinkPartner(m_pLeavePopUp);
    SetMatricesDeviceMask(0);
}

CMenuUpgrade::~CMenuUpgrade() = default;
