#include "app/menus/GameMenuList.h"

#include "app/debug/CheatKeys.h"
#include "app/session/PlayerControls.h"
#include "engine/foundation/debug/Log.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "online/account/LevelKinds.h"
#include "ui/camp/character/MenuCampLevelUp.h"
#include "ui/camp/pause/MenuCampObjectives.h"
#include "ui/camp/tabs/MenuCategory.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/camp/craft/MenuCraft.h"
#include "ui/camp/items/MenuItemsLog.h"
#include "ui/camp/pause/MenuBuilding.h"
#include "ui/camp/craft/MenuBuildingInfo.h"
#include "ui/camp/pause/MenuSpawnNpc.h"
#include "ui/camp/items/MenuManageObject.h"
#include "ui/camp/items/MenuModules.h"
#include "ui/camp/craft/MenuRepair.h"
#include "ui/camp/character/MenuSkills.h"
#include "ui/camp/character/MenuSkills2.h"
#include "ui/camp/items/MenuStacksSelection.h"
#include "ui/camp/tabs/MenuTabCategory.h"
#include "ui/camp/pause/MenuUpgrade.h"
#include "ui/camp/character/MenuUpgradeLevelPerso.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/framework/popups/MenuPopUpConfirmation.h"
#include "ui/framework/popups/MenuPopUpNotification.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/StandInMenu.h"
#include "ui/hud/MenuQuestResults.h"
#include "ui/hud/MenuQuestSelection.h"
#include "ui/hud/MenuQuestSpeech.h"
#include "ui/hud/MenuQuestSummary.h"
#include "ui/frontend/controls/MenuChooseController.h"
#include "ui/frontend/controls/MenuChooseControls.h"
#include "ui/frontend/online/MenuConnectSession.h"
#include "ui/frontend/coop/MenuCoopChoosePlayer.h"
#include "ui/frontend/coop/MenuCopyOldSave.h"
#include "ui/frontend/title/MenuCredits.h"
#include "ui/frontend/title/MenuPressStart.h"
#include "ui/frontend/title/MenuWarningEarlyAccess.h"
#include "ui/frontend/title/MenuLocal.h"
#include "ui/frontend/title/MenuStartGame.h"
#include "ui/frontend/title/MenuError.h"
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"
#include "ui/frontend/controls/MenuControlsXOne.h"
#include "ui/frontend/online/MenuGamesList.h"
#include "ui/frontend/online/MenuJoinRaid.h"
#include "ui/frontend/online/MenuManageAllMember.h"
#include "ui/frontend/online/MenuManageCamp.h"
#include "ui/frontend/controls/MenuOptions.h"
#include "ui/hud/HudCampAttack.h"
#include "ui/hud/HudLevelSteps.h"
#include "ui/hud/HudQuestTracker.h"
#include "ui/hud/HudRadialChat.h"
#include "ui/hud/MenuHud.h"
#include "ui/camp/pause/MenuCombos.h"
#include "ui/frontend/coop/MenuPlayerCustomization.h"
#include "ui/frontend/twitch/MenuTwitch.h"
#include "ui/frontend/twitch/MenuTwitchAccount.h"
#include "ui/hud/MenuGameOver.h"
#include "ui/hud/MenuTutorial.h"
#include "game/entities/session/MenuIds.h"

#include <memory>

namespace
{
CGameMenuList::InterfaceVisibleHook s_pfnInterfaceVisible = nullptr; // main thread

// The screen class of every slot (null: an empty slot) and whether it blocks the game.
struct SGameMenuSlot
{
    const char* pClassName;
    bool bBlocking;
};
// The position in the table is the menu index, so rows must not be reordered or removed. Counting
// from 0, CMenu_HUD fills 19 to 22, matching the cases in CreateGameScreen, and 5, 6 and 62 are
// empty. Rows left off at the end would turn into null names and silently count as empty slots.
constexpr SGameMenuSlot kGameMenuSlots[CGameMenuList::kMenuCount] = {
    {"CMenuStartGame", true},           {"CMenuPressStart", true},         {"CMenuWarningEarlyAccess", true},
    {"CMenuCredits", true},             {"CMenuLocal", true},              {nullptr, true},
    {nullptr, true},                    {"CMenuUpgrade", true},            {"CMenuCraft", true},
    {"CMenuCategory", true},            {"CMenuBuildingInfo", true},       {"CMenuRepair", true},
    {"CMenuSkills", true},              {"CMenuCharacterSlots", true},     {"CMenuInventory", true},
    {"CMenuInventory", true},           {"CMenuFilter", true},             {"CMenuFilter", true},
    {"CMenuCopyOldSave", true},         {"CMenu_HUD", false},              {"CMenu_HUD", false},
    {"CMenu_HUD", false},               {"CMenu_HUD", false},              {"CMenuQuestSelection", true},
    {"CMenuQuestSpeech", true},         {"CMenuQuestSummary", true},       {"CMenuQuestResults", true},
    {"CHUDQuestTracker", false},        {"CMenuCampObjectives", false},    {"CMenuLevelMap", false},
    {"CMenuSkills2", true},             {"CMenuPersoCategory", true},      {"CMenuUpgradeLevelPerso", true},
    {"CMenuManageObject", true},        {"CMenuModules", true},            {"CMenuCampCategory", true},
    {"CMenuCampLevelUp", true},         {"CMenuOptions", true},            {"CMenuPlayerCustomization", true},
    {"CMenuChooseControls", true},      {"CMenuControls_XOne", true},      {"CMenuControls_KeyboardConfig", true},
    {"CMenuChooseController", true},    {"CMenuTutorial", true},           {"CMenuGameOver", true},
    {"CHUDNotifications", false},       {"CMenuJoinRaid", true},           {"CMenuManageAllMember", true},
    {"CMenuManageCamp", true},          {"CMenuError", true},              {"CMenuPopUpConfirmation", true},
    {"CMenuPopUpNotification", true},   {"CMenuConnectSession", true},     {"CMenuStacksSelection", true},
    {"CMenuCoopChoosePlayer", true},    {"CMenuChoiceList", true},         {"CHUDCampAttack", false},
    {"CHUDRadialChat", false},          {"CMenuTwitch", true},             {"CMenuTwitchAccount", true},
    {"CMenuItemsLog", true},            {"CMenuCombos", true},             {nullptr, true},
    {"CMenuSpawnNpc", true},            {"CMenuBuilding", true},           {"CMenuGamesList", true},
};

// The screen built for the slot: the screen's own class where it exists, else its stand-in.
std::unique_ptr<CGameMenu> CreateGameScreen(int32_t nIndex)
{
    // Each label is the index under which the screen is registered. Two classes with the same
    // index would be duplicate case labels, which C++ rejects, so a clash shows up at build time.
    switch (nIndex)
    {
    case CMenuStartGame::kMenuIndex: return CMenuStartGame::CreateScreen();
    case CMenuLocal::kMenuIndex: return CMenuLocal::CreateScreen();
    case CMenuCoopChoosePlayer::kMenuIndex: return CMenuCoopChoosePlayer::CreateScreen();
    case CMenuCopyOldSave::kMenuIndex: return CMenuCopyOldSave::CreateScreen();
    case CMenuPressStart::kMenuIndex: return CMenuPressStart::CreateScreen();
    case CMenuWarningEarlyAccess::kMenuIndex: return CMenuWarningEarlyAccess::CreateScreen();
    case CMenuCredits::kMenuIndex: return CMenuCredits::CreateScreen();
    case CMenuUpgrade::kMenuIndex: return CMenuUpgrade::CreateScreen();
    case CMenuCategory::kMenuIndex: return CMenuCategory::CreateScreen();
    case CMenuCharacterSlots::kMenuIndex: return CMenuCharacterSlots::CreateScreen();
    // One class serves both inventories; the argument, 0 for the player's and 1 for the
    // container's, is all that tells the two screens apart at creation.
    case kMenuPlayerInventory: return CMenuInventory::CreateScreen(0);
    case kMenuContainerInventory: return CMenuInventory::CreateScreen(1);
    case kMenuPlayerFilter:
    case kMenuContainerFilter: return CMenuFilter::CreateScreen();
    case CMenuStacksSelection::kMenuIndex: return CMenuStacksSelection::CreateScreen();
    // Four slots share the HUD class. The constructor comes through here once per registered slot,
    // so each slot gets an object of its own.
    case 19:
    case 20:
    case 21:
    case 22: return CMenu_HUD::CreateScreen();
    case CHUDQuestTracker::kMenuIndex: return CHUDQuestTracker::CreateScreen();
    case CMenuQuestSelection::kMenuIndex: return CMenuQuestSelection::CreateScreen();
    case CMenuQuestSpeech::kMenuIndex: return CMenuQuestSpeech::CreateScreen();
    case CMenuQuestSummary::kMenuIndex: return CMenuQuestSummary::CreateScreen();
    case CMenuQuestResults::kMenuIndex: return CMenuQuestResults::CreateScreen();
    case CMenuLevelMap::kMenuIndex: return CMenuLevelMap::CreateScreen();
    case CMenuOptions::kMenuIndex: return CMenuOptions::CreateScreen();
    case CMenuChooseControls::kMenuIndex: return CMenuChooseControls::CreateScreen();
    case CMenuControls_XOne::kMenuIndex: return CMenuControls_XOne::CreateScreen();
    case CMenuControls_KeyboardConfig::kMenuIndex: return CMenuControls_KeyboardConfig::CreateScreen();
    case CMenuChooseController::kMenuIndex: return CMenuChooseController::CreateScreen();
    case CMenuTutorial::kMenuIndex: return CMenuTutorial::CreateScreen();
    case CMenuGameOver::kMenuIndex: return CMenuGameOver::CreateScreen();
    case CMenuCombos::kMenuIndex: return CMenuCombos::CreateScreen();
    case CMenuPlayerCustomization::kMenuIndex: return CMenuPlayerCustomization::CreateScreen();
    case CMenuTwitch::kMenuIndex: return CMenuTwitch::CreateScreen();
    case CMenuTwitchAccount::kMenuIndex: return CMenuTwitchAccount::CreateScreen();
    case CHUDNotifications::kScreen: return CHUDNotifications::CreateScreen();
    case CMenuPopUpConfirmation::kMenuIndex: return CMenuPopUpConfirmation::CreateScreen();
    case CMenuPopUpNotification::kMenuIndex: return CMenuPopUpNotification::CreateScreen();
    case CMenuConnectSession::kMenuIndex: return CMenuConnectSession::CreateScreen();
    case CMenuError::kMenuIndex: return CMenuError::CreateScreen();
    case CMenuChoiceList::kMenuIndex: return CMenuChoiceList::CreateScreen();
    case CHUDCampAttack::kMenuIndex: return CHUDCampAttack::CreateScreen();
    case CHUDRadialChat::kMenuIndex: return CHUDRadialChat::CreateScreen();
    case CMenuBuildingInfo::kMenuIndex: return CMenuBuildingInfo::CreateScreen();
    case CMenuCampLevelUp::kMenuIndex: return CMenuCampLevelUp::CreateScreen();
    case CMenuUpgradeLevelPerso::kMenuIndex: return CMenuUpgradeLevelPerso::CreateScreen();
    case CMenuSpawnNpc::kMenuIndex: return CMenuSpawnNpc::CreateScreen();
    case CMenuBuilding::kMenuIndex: return CMenuBuilding::CreateScreen();
    case CMenuItemsLog::kMenuIndex: return CMenuItemsLog::CreateScreen();
    case CMenuCraft::kMenuIndex: return CMenuCraft::CreateScreen();
    case CMenuRepair::kMenuIndex: return CMenuRepair::CreateScreen();
    case CMenuSkills::kMenuIndex: return CMenuSkills::CreateScreen();
    case CMenuManageObject::kMenuIndex: return CMenuManageObject::CreateScreen();
    case CMenuModules::kMenuIndex: return CMenuModules::CreateScreen();
    case CMenuCampObjectives::kMenuIndex: return CMenuCampObjectives::CreateScreen();
    case CMenuPersoCategory::kMenuIndex: return CMenuPersoCategory::CreateScreen();
    case CMenuCampCategory::kMenuIndex: return CMenuCampCategory::CreateScreen();
    case CMenuSkills2::kMenuIndex: return CMenuSkills2::CreateScreen();
    case CMenuGamesList::kMenuIndex: return CMenuGamesList::CreateScreen();
    case CMenuManageCamp::kMenuIndex: return CMenuManageCamp::CreateScreen();
    case CMenuJoinRaid::kMenuIndex: return CMenuJoinRaid::CreateScreen();
    case CMenuManageAllMember::kMenuIndex: return CMenuManageAllMember::CreateScreen();
    default: break;
    }
    const SGameMenuSlot& slot = kGameMenuSlots[nIndex];
    return std::make_unique<CStandInMenu>(slot.pClassName, slot.bBlocking);
}
} // namespace

CGameMenuList::CGameMenuList()
{
    // Init gives the list its slot count, stack capacity and design size, so it has to precede the
    // SetMenu calls.
    Init(kMenuCount, kStackCapacity, kDesignWidth, kDesignHeight);
    if (CEIHM_InputStatus* pInput = GetInputStatus())
        CGameMenu::InstallMenuPadGoals(*pInput);
    // kRegisterOrder decides which slots are filled and in what sequence: an index left out of it
    // is never created here, even if its row has a name. The name test also keeps a null class
    // name from reaching CStandInMenu.
    for (const int32_t nIndex : kRegisterOrder)
        if (kGameMenuSlots[nIndex].pClassName)
            SetMenu(CreateGameScreen(nIndex), nIndex);
}

CGameMenuList::~CGameMenuList() = default;

void CGameMenuList::Draw()
{
    // A hidden interface only skips the drawing; the stack is left alone, so open screens stay
    // open and keep blocking.
    if (s_pfnInterfaceVisible && !s_pfnInterfaceVisible())
        return;
    CEIHM_MenuList::Draw();
}

bool CGameMenuList::IsConnectingOrHUDBlocked() const
{
    // Only the first HUD slot is asked about the countdown. The cast gives null for an empty slot
    // or for another class, and the answer then rests on the connect screen alone.
    const CMenu_HUD* pFirstHud = dynamic_cast<const CMenu_HUD*>(GetMenu(CMenu_HUD::kFirstMenuIndex));
    return (pFirstHud && pFirstHud->IsReturnCountdownRunning()) || IsMenuInStack(CMenuConnectSession::kMenuIndex);
}

const char* CGameMenuList::GetScreenClassName(int32_t nIndex) const
{
    // The range test comes first because it protects both the GetMenu call and the table access. A
    // slot without a registered screen gives null, even where the table holds a name.
    return nIndex >= 0 && nIndex < kMenuCount && GetMenu(nIndex) ? kGameMenuSlots[nIndex].pClassName : nullptr;
}

CGameMenuList::InterfaceVisibleHook CGameMenuList::SetInterfaceVisibleHook(InterfaceVisibleHook pfnHook)
{
    const InterfaceVisibleHook pPrevious = s_pfnInterfaceVisible;
    s_pfnInterfaceVisible = pfnHook;
    return pPrevious;
}

namespace
{
const SSpriteRecord* MenuPointerSprite(int32_t n)
{
    // An index outside 0 to kCount - 1 gives null instead of reading past the table, and so does a
    // record whose resource id is negative; resource 0 is valid.
    if (n < 0 || n >= MenuSprites::kCount)
        return nullptr;
    const SSpriteRecord& r = GetMenuSprite(n);
    return r.m_nResourceId >= 0 ? &r : nullptr;
}

// The pointers while a screen covers the game: the mouse's while it was used last and is not suppressed,
// the active pad's while its pointer moved in pointer mode.
bool MenuPointerView(SOverlayPointerView& view)
{
    const CEIHM_MenuList* pMenus = GetMenuList();
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    // On false the view is left untouched, so these checks must stay ahead of the first
    // assignment. With no blocking screen open the overlay gets no pointer from here.
    if (!pMenus || !pInput || !pMenus->IsAnyOpenMenuBlocking())
        return false;
    view.bDisplayOn = true;
    view.bSessionReady = true;
    const CEIHM_InputStatus::SPointer& mouse = pInput->GetMouse();
    // Coordinate 0 still counts as a position; a negative one on either axis turns the mouse
    // pointer off. fCommonX and fCommonY are filled in regardless, so the flag decides whether
    // they count.
    view.bTouchOrMousePlayer = !pInput->IsPointerSuppressed() && mouse.fX >= 0.0f && mouse.fY >= 0.0f;
    view.bLayoutPointerHidden = true; // the menus draw no pointer of their own
    view.fCommonX = mouse.fX;
    view.fCommonY = mouse.fY;
    const int32_t nActive = CGameMenu::GetActiveController();
    const CEIHM_InputStatus::SPadDevice* pPad = pInput->GetPad(nActive);
    // If this test fails, nActivePlayer and the player coordinates keep the values the caller's
    // view came with.
    if (pPad && pPad->eMode == e_DeviceMode_Pointer && pPad->bPadUsed)
    {
        view.nActivePlayer = nActive;
        // Pad pointers are kept in units of kVirtualSize and become fractions here: half of
        // kVirtualSize gives 0.5. The mouse values above are passed on without such a division.
        view.fPlayerX = pPad->fPointerX / CEIHM_InputStatus::kVirtualSize;
        view.fPlayerY = pPad->fPointerY / CEIHM_InputStatus::kVirtualSize;
    }
    return true;
}
} // namespace

namespace
{
// The interface shows unless the debug key hid it.
bool MenuInterfaceVisible()
{
    return GetDebugKeyState().bHud;
}

// The front end's input: the menu level runs (the title, the start screens, the co-op player choice).
bool IsFrontEndInput()
{
    return MainGameGetLevelKind() == e_LevelKind_Menu;
}

bool IsDrivenBy(const CPersonnage* pPlayer, int32_t nController)
{
    // The null test must come first, as GetPlayerAt's result is passed in unchecked.
    // MenuPointerSuppressed relies on this too: it calls IsKeyboardMouseMode only after this
    // returned true.
    return pPlayer && pPlayer->IsActivePlayer() && pPlayer->GetPadIndex() == nController;
}

// In a game session, a screen given to pad player c ignores the mouse: unless c plays with the keyboard and
// the mouse, outside the front end, and no active player of c's double controls is in keyboard-and-mouse
// mode; and whenever c's double controls drive the first player in pad mode.
bool MenuPointerSuppressed(int32_t nController)
{
    if (!CGameSession::Get())
        return false;
    const CControls& controls = GetControls();
    const bool bDouble = controls.GetPlayerFlag(nController);
    bool bSuppress = false;
    // A pad controller during play starts out suppressed, and one keyboard-and-mouse player lifts
    // it. Say controller 1 has double controls and player 0 is active on pad index 1 in that mode:
    // bKeyboardPlayer becomes true and the mouse stays. With bDouble false the loop never runs and
    // the mouse is ignored.
    if (controls.GetPlayerController(nController) != kControllerKeyboard && !IsFrontEndInput())
    {
        bool bKeyboardPlayer = false;
        for (int32_t n = 0; bDouble && n < CPersonnage::GetPlayerCount(); ++n)
        {
            const CPersonnage* pPlayer = CPersonnage::GetPlayerAt(n);
            bKeyboardPlayer |= IsDrivenBy(pPlayer, nController) && pPlayer->IsKeyboardMouseMode();
        }
        bSuppress = !bKeyboardPlayer;
    }
    const CPersonnage* pFirst = CPersonnage::GetPlayerAt(0);
    // This rule can only add suppression, and it also holds in the front end and for the keyboard
    // controller, which the block above passes over.
    if (bDouble && IsDrivenBy(pFirst, nController) && !pFirst->IsKeyboardMouseMode())
        bSuppress = true;
    return bSuppress;
}
} // namespace

void InstallMenuPointerHooks()
{
    // Replaces the earlier hooks outright and does not keep them. Until this has run, Draw does
    // not consult the debug key. The callbacks cope with a missing menu list or session, so they
    // may be installed before either exists.
    SScreenOverlayHooks hooks;
    hooks.pfnGetMenuSprite = &MenuPointerSprite;
    hooks.pfnGetPointerView = &MenuPointerView;
    SetScreenOverlayHooks(hooks);
    CGameMenuList::SetInterfaceVisibleHook(&MenuInterfaceVisible);
    CGameMenu::SetPointerSuppressHook(&MenuPointerSuppressed);
}
