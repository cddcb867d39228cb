/*
 * Opens the tabbed menu bar for a character, the camp or a used building, and fills the screens
 * behind its tabs with that owner's data. An opener has PushBar put the shared CMenuCategory on
 * the stack, enters the tabs, lets Clear pick the starting one and gives the screens it finds in
 * the menu list their data. Several screen objects serve more than one bar, so an opener has to
 * refill what an earlier one left there. The players and the building bar are kept in file
 * statics, which RefreshBuildingScreens and the getters read later, until ClearMenuPlayers drops
 * them.
 */
#include "ui/camp/tabs/CharacterScreens.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/containers/Craft.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/actions/PersoPlacement.h"
#include "game/player/character/Personnage.h"
#include "game/player/save/PersoItemsLog.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "ui/camp/tabs/MenuCategory.h"
#include "ui/camp/craft/MenuCraft.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/MenuFilter.h"
#include "ui/camp/craft/MenuBuildingInfo.h"
#include "ui/camp/character/MenuCampLevelUp.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/camp/items/MenuItemsLog.h"
#include "ui/camp/character/MenuSkills2.h"
#include "ui/camp/character/MenuUpgradeLevelPerso.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"

#include <iterator>

namespace
{
// Set by OpenCharacterScreens and by OpenBuildingScreens, so it can be the user of a building as
// well. The pointer is borrowed: ClearMenuPlayers has to run before the player goes.
CPersonnage* s_pMenuPlayer = nullptr;     // main thread
CPersonnage* s_pCampMenuPlayer = nullptr; // main thread

// The tabs of a bar: sprite-table entry, screens (the first is the tab's main screen), text.
struct STab
{
    int32_t nSprite;
    int32_t anScreens[4];
    // How many of anScreens count; the rest of the array is filled with zeros and must not be read
    // as screens.
    int32_t nScreens;
    int32_t nTextId;
};
// Screen 16 is listed under four of these tabs; the bar closes it and opens it again on a change
// between them. nScreens must match what is listed: {14, 13, 16} with 3 gives main screen 14 and
// sub-screens 13 and 16.
constexpr STab kCharacterTabs[] = {
    {212, {32}, 1, 0x1023c82},
    {213, {30, 16}, 2, 0x1023c91},
    {214, {8, 16}, 2, 0x1023c8c},
    {215, {14, 13, 16}, 3, 0x1023c87},
    {216, {60, 16}, 2, 0x1023c7d},
};
// An index into kCharacterTabs, not a slot or a sprite: 3 is the row with sprite 215. It has to
// follow if rows are reordered or added before it.
constexpr int32_t kCharacterChosenTab = 3;
// The building bar has no table, so its text ids stand here; they repeat those of the first, third
// and fourth rows above.
constexpr int32_t kInfoTabText = 0x1023c82;
constexpr int32_t kCraftTabText = 0x1023c8c;
constexpr int32_t kInventoryTabText = 0x1023c87;

constexpr STab kCampTabs[] = {
    {212, {36}, 1, 0x1023c82},
    {213, {30, 16}, 2, 0x1023c91},
    {214, {8, 16}, 2, 0x1023c8c},
    {218, {14, 16}, 2, 0x1023c87},
};

// The building whose bar is open and what its tabs were made from (kept to give the tabs back).
struct SBuildingBar
{
    // Null when no building has filled the bar since it was last pushed.
    CGameEntity* pBuilding = nullptr;
    CGameEntity* pPlayer = nullptr;
    CGameComponent_Inventory* pBag = nullptr;
    CGameComponent_Inventory* pChest = nullptr;
    // A copy, but its ppCraftStock still points at the opener's array, which has to outlive the
    // bar because AddStandingTabs reads it again when the building stands again.
    CharacterScreens::SBuildingTabs tabs;
};
SBuildingBar s_BuildingBar; // main thread

// The camp's chest buildings, at most nMax.
int32_t CampChests(CGameEntity** ppOut, int32_t nMax)
{
    // Without a loader the count is 0 and ppOut is left untouched, so callers may read no further
    // than the returned count.
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    return pLoader ? pLoader->GetChestBuildings(ppOut, nMax) : 0;
}

// Pushes the bar and places it, or returns null with the building record untouched when the menu
// is missing or the push is refused. Tabs must be added after this call: Layout sets the origin
// SetEntry places them from and empties the entries.
CMenuCategory* PushBar(CEIHM_MenuList& menus, float x, float y)
{
    auto* pBar = dynamic_cast<CMenuCategory*>(menus.GetMenu(CMenuCategory::kMenuIndex));
    if (!pBar || menus.PushMenu(CMenuCategory::kMenuIndex, 1, 1) != CEIHM_MenuList::kDone)
        return nullptr;
    s_BuildingBar = SBuildingBar{}; // the bar is no building's until a building fills it
    pBar->Layout(x, y);
    return pBar;
}

// Fills the bar from a table and returns the slot of row nChosen, or -1 when no row matches or its
// entry was refused. The slot comes from the bar and need not equal the row, so it is remembered.
// If SetEntry returns -1, AddSubEntry rejects that slot, so a full bar just drops the remaining
// tabs.
int32_t AddTabs(CMenuCategory& bar, const STab* pTabs, int32_t nTabs, int32_t nChosen)
{
    int32_t nChosenSlot = -1;
    for (int32_t t = 0; t < nTabs; ++t)
    {
        const int32_t nSlot = bar.SetEntry(pTabs[t].nSprite, pTabs[t].anScreens[0], true, pTabs[t].nTextId);
        for (int32_t i = 1; i < pTabs[t].nScreens; ++i)
            bar.AddSubEntry(nSlot, pTabs[t].anScreens[i]);
        if (t == nChosen)
            nChosenSlot = nSlot;
    }
    return nChosenSlot;
}
// The tabs a building has only while it stands: its crafts and its stock.
void AddStandingTabs(CEIHM_MenuList& menus, CMenuCategory& bar, CGameEntity& player, CGameComponent_Inventory* pBag,
                     CGameEntity& building, CGameComponent_Inventory* pChest, const CharacterScreens::SBuildingTabs& tabs)
{
    CMenuCategory* pBar = &bar;
    // Shared by the crafting screen and the player's list, whereas the chest's list gets a filter
    // of its own below.
    auto* pFilter = dynamic_cast<CMenuFilter*>(menus.GetMenu(kMenuPlayerFilter));
    if (tabs.bCraft)
    {
        // The icon is a packed sprite id, hence false for the table. RefreshBuildingScreens later
        // finds this entry by the same icon.
        const int32_t nSlot = pBar->SetEntry(tabs.nCraftIcon, CMenuCraft::kMenuIndex, false, kCraftTabText);
        pBar->AddSubEntry(nSlot, kMenuPlayerFilter);
        if (auto* pCraft = dynamic_cast<CMenuCraft*>(menus.GetMenu(CMenuCraft::kMenuIndex)))
            pCraft->SetData(&building, tabs.ppCraftStock, tabs.nCraftStock, pFilter, tabs.nCraftKey);
    }
    // The tab lists both the bag and the chest, so with either inventory missing it is left out
    // even if bInventory is set.
    if (tabs.bInventory && pBag && pChest)
    {
        const int32_t nSlot =
            pBar->SetEntry(CharacterScreens::kInventoryTabSprite, kMenuPlayerInventory, true, kInventoryTabText);
        pBar->AddSubEntry(nSlot, kMenuPlayerFilter);
        pBar->AddSubEntry(nSlot, kMenuContainerInventory);
        pBar->AddSubEntry(nSlot, kMenuContainerFilter);
        const uint32_t nHash = HashStringId("ID_PLAYER");
        if (auto* pList = dynamic_cast<CMenuInventory*>(menus.GetMenu(kMenuPlayerInventory)))
            pList->SetData(player.GetNetworkId(), pBag, &player, pFilter, tabs.nPlayerFlags, nHash);
        auto* pChestFilter = dynamic_cast<CMenuFilter*>(menus.GetMenu(kMenuContainerFilter));
        if (auto* pList = dynamic_cast<CMenuInventory*>(menus.GetMenu(kMenuContainerInventory)))
            pList->SetData(building.GetNetworkId(), pChest, &building, pChestFilter, tabs.nChestFlags, nHash);
    }
}
} // namespace

namespace CharacterScreens
{
// s_pMenuPlayer changes only once the bar is on the stack, so a failed call keeps the earlier
// player. A screen missing from the menu list is skipped without failing the call: true means the
// bar opened, not that each screen was filled.
bool OpenCharacterScreens(CEIHM_MenuList& menus, CPersonnage* pPlayer)
{
    if (!pPlayer)
    {
        LogPrintf("CharacterScreens: the character menus asked for no player, not opened\n");
        return false;
    }
    CMenuCategory* pBar = PushBar(menus, 1445.0f, 60.0f);
    if (!pBar)
    {
        LogPrintf("CharacterScreens: the category bar could not be pushed\n");
        return false;
    }
    s_pMenuPlayer = pPlayer;
    // A negative pad index leaves the active controller as it was.
    if (pPlayer->GetPadIndex() >= 0)
        CGameMenu::SetActiveController(pPlayer->GetPadIndex());
    // Despite its name, GetEntry records a pad and goal that close the bar. CMenuCategory::Open
    // clears these pairs and the close sound, so both are set after the push.
    pBar->GetEntry(pPlayer->GetPadIndex(), kCharacterGoal);
    const int32_t nChosen = AddTabs(*pBar, kCharacterTabs, int32_t(std::size(kCharacterTabs)), kCharacterChosenTab);
    // Clear selects a tab and empties nothing. Passing true keeps the tab that was current until
    // now lit beside the chosen one.
    pBar->Clear(nChosen, true);
    pBar->SetSoundOnClose(true);
    // The equipment is passed by address, and RefreshEquipmentSlot compares addresses to tell
    // whose slot changed.
    if (auto* pSlots = dynamic_cast<CMenuCharacterSlots*>(menus.GetMenu(CMenuCharacterSlots::kMenuIndex)))
        pSlots->SetData(pPlayer, &pPlayer->GetEquipment());
    if (auto* pLevelUp = dynamic_cast<CMenuUpgradeLevelPerso*>(menus.GetMenu(CMenuUpgradeLevelPerso::kMenuIndex)))
        pLevelUp->SetPlayer(pPlayer);
    // The camp menus fill this same object with the camp entity as second argument, so it must be
    // set again on each opening.
    if (auto* pSkills = dynamic_cast<CMenuSkills2*>(menus.GetMenu(CMenuSkills2::kMenuIndex)))
        pSkills->SetData(pPlayer, pPlayer, CMenuSkills2::kSkillTypeCharacter);
    auto* pFilter = dynamic_cast<CMenuFilter*>(menus.GetMenu(kMenuPlayerFilter));
    if (auto* pList = dynamic_cast<CMenuInventory*>(menus.GetMenu(kMenuPlayerInventory)))
        pList->SetData(pPlayer->GetNetworkId(), pPlayer->GetInventory(), pPlayer, pFilter, kInventoryFlags,
                       HashStringId("ID_PLAYER"));
    if (auto* pLog = dynamic_cast<CMenuItemsLog*>(menus.GetMenu(CMenuItemsLog::kMenuIndex)))
    {
        // The items log component's rows (message 100); they stay where they are while the menus are open.
        static const SItemsLogRow* s_apRows[CMenuItemsLog::kRows]; // main thread
        // The list is request and answer in one: ppRows and nCapacity say where rows may be
        // written and how many, and nCount is read back as soon as the call returns.
        SItemsLogList list;
        list.ppRows = s_apRows;
        list.nCapacity = CMenuItemsLog::kRows;
        pPlayer->SendGameplayMessage(CPersoComponent_ItemsLog::kMessageList, &list, int32_t(sizeof(list)));
        pLog->SetData(s_apRows, list.nCount, pFilter);
    }
    if (auto* pCraft = dynamic_cast<CMenuCraft*>(menus.GetMenu(CMenuCraft::kMenuIndex)))
    {
        // The player's own recipes, with the camp's chests as extra stock.
        CGameEntity* apChests[CMenuCraft::kMaxInventories - 1];
        // The limit is the size of the array. The one inventory short of kMaxInventories is the
        // player, passed first to SetData.
        const int32_t nChests = CampChests(apChests, CMenuCraft::kMaxInventories - 1);
        pCraft->SetData(pPlayer, apChests, nChests, pFilter, HashStringId("ID_PLAYER"));
    }
    return true;
}

// Needs the camp entity as well as the player, because the skills, stock and recipes below are the
// camp's. The player goes into a static of its own, so GetMenuPlayer keeps its earlier answer.
bool OpenCampScreens(CEIHM_MenuList& menus, CPersonnage* pPlayer)
{
    CCampManager* pCamp = CCampManager::Get();
    CGameEntity* pCampEntity = pCamp ? pCamp->GetCampEntity() : nullptr;
    if (!pPlayer || !pCampEntity)
    {
        LogPrintf("CharacterScreens: the camp menus need a player and the camp, not opened\n");
        return false;
    }
    CMenuCategory* pBar = PushBar(menus, 1605.0f, 60.0f);
    if (!pBar)
        return false;
    s_pCampMenuPlayer = pPlayer;
    pBar->GetEntry(0, kCampGoal);
    if (auto* pLevelUp = dynamic_cast<CMenuCampLevelUp*>(menus.GetMenu(CMenuCampLevelUp::kMenuIndex)))
        pLevelUp->SetPlayer(pPlayer);
    if (auto* pSkills = dynamic_cast<CMenuSkills2*>(menus.GetMenu(CMenuSkills2::kMenuIndex)))
        pSkills->SetData(pPlayer, pCampEntity, CMenuSkills2::kSkillTypeCamp);
    pBar->Clear(AddTabs(*pBar, kCampTabs, int32_t(std::size(kCampTabs)), 0), false);
    const int32_t nComponent = pCampEntity->FindComponentIndex(e_ComponentKind_Inventory);
    // A negative index is turned into null, and casting null gives null, so one test of pStock
    // covers both a missing component and one of another type.
    auto* pStock = dynamic_cast<CGameComponent_Inventory*>(nComponent >= 0 ? pCampEntity->GetComponent(nComponent) : nullptr);
    auto* pFilter = dynamic_cast<CMenuFilter*>(menus.GetMenu(kMenuPlayerFilter));
    // Fills the list that shows the player's bag in the character menus, with flags 0 where those
    // pass kInventoryFlags.
    if (auto* pList = dynamic_cast<CMenuInventory*>(menus.GetMenu(kMenuPlayerInventory)); pList && pStock)
        pList->SetData(pCampEntity->GetNetworkId(), pStock, pCampEntity, pFilter, 0, HashStringId("ID_CAMP"));
    if (auto* pCraft = dynamic_cast<CMenuCraft*>(menus.GetMenu(CMenuCraft::kMenuIndex)))
    {
        // The camp's recipes: the chests, then the player, as stock.
        CGameEntity* apOthers[CMenuCraft::kMaxInventories - 1];
        // Asks for one chest fewer than OpenCharacterScreens to keep a place for the player. With
        // the chests at their limit of kMaxInventories - 2, the player lands on index
        // kMaxInventories - 2, the last of the array's kMaxInventories - 1 places.
        int32_t nOthers = CampChests(apOthers, CMenuCraft::kMaxInventories - 2);
        apOthers[nOthers++] = pPlayer;
        pCraft->SetData(pCampEntity, apOthers, nOthers, pFilter, HashStringId("ID_CAMP"));
    }
    return true;
}

// The ppCraftStock array must stay alive while the bar is open, as the tabs are kept for a later
// AddStandingTabs. The information tab is entered first and so takes slot 0, the slot RemoveEntry
// falls back to when the current tab goes.
bool OpenBuildingTabs(CEIHM_MenuList& menus, CGameEntity& player, CGameComponent_Inventory* pBag, int32_t nPad,
                      CGameEntity& building, CGameComponent_Inventory* pChest, const SBuildingTabs& tabs)
{
    if (menus.IsMenuInStack(CMenuCategory::kMenuIndex))
        return false;
    CMenuCategory* pBar = PushBar(menus, kBuildingBarX, kBuildingBarY);
    if (!pBar)
    {
        LogPrintf("CharacterScreens: the category bar could not be pushed for building %d\n", building.GetNetworkId());
        return false;
    }
    if (nPad >= 0)
        CGameMenu::SetActiveController(nPad);
    const int32_t nInfo = pBar->SetEntry(tabs.nBuildingIcon, CMenuBuildingInfo::kMenuIndex, false, kInfoTabText);
    AddStandingTabs(menus, *pBar, player, pBag, building, pChest, tabs);
    // Has to follow PushBar, which blanks this record. RefreshBuildingScreens recognises the
    // building by the address stored here.
    s_BuildingBar = {&building, &player, pBag, pChest, tabs};
    pBar->Clear(nInfo, false);
    LogPrintf("CharacterScreens: building %d's screens opened for player %d (%d tabs)\n", building.GetNetworkId(),
              player.GetNetworkId(), pBar->GetEntryCount());
    return true;
}

// Asks the building for its data through draw messages, works out which tabs it offers, and hands
// the result to OpenBuildingTabs.
bool OpenBuildingScreens(CEIHM_MenuList& menus, CPersonnage* pPlayer, CGameEntity& building)
{
    auto* pInfo = dynamic_cast<CMenuBuildingInfo*>(menus.GetMenu(CMenuBuildingInfo::kMenuIndex));
    // The stack test comes before the arrays are filled: an open building bar's tabs still point
    // at s_apStock, so filling it for a second building would swap the stock under the first.
    if (!pPlayer || !pInfo || menus.IsMenuInStack(CMenuCategory::kMenuIndex))
        return false;
    SBuildingInfo info;
    // Preset so that a building that does not answer the message reads as id 0 and level 0, not as
    // uninitialised memory.
    info.nBuildingId = 0;
    info.nLevel = 0;
    building.SendDrawMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
    const SBuildingRecord* pRecord = FindBuildingById(uint32_t(info.nBuildingId));

    // The building's own stock pays first, then the camp's chests, then the player's bag.
    const int32_t nComponent = building.FindComponentIndex(e_ComponentKind_Inventory);
    auto* pOwn = dynamic_cast<CGameComponent_Inventory*>(nComponent >= 0 ? building.GetComponent(nComponent) : nullptr);
    static CGameEntity* s_apChests[kMaxChestBuildings]; // main thread
    const int32_t nChests = CampChests(s_apChests, kMaxChestBuildings);
    CGameComponent_Inventory* apOthers[CMenuBuildingInfo::kMaxInventories - 1];
    int32_t nOthers = 0;
    bool bCampChest = false;
    for (int32_t i = 0; i < nChests; ++i)
    {
        // Noted for the inventory tab below. The loop runs over the whole list even after apOthers
        // is full, otherwise a chest late in the list would not be recognised as one of the
        // camp's.
        bCampChest = bCampChest || s_apChests[i] == &building;
        // This building's stock is already pOwn, so -1 keeps it from being counted twice.
        const int32_t n = s_apChests[i] == &building ? -1 : s_apChests[i]->FindComponentIndex(e_ComponentKind_Inventory);
        // Stops adding at kMaxInventories - 2 entries, so the bag below still has the last of the
        // kMaxInventories - 1 places.
        if (auto* p = dynamic_cast<CGameComponent_Inventory*>(n >= 0 ? s_apChests[i]->GetComponent(n) : nullptr);
            p && nOthers < CMenuBuildingInfo::kMaxInventories - 2)
            apOthers[nOthers++] = p;
    }
    if (CGameComponent_Inventory* pBag = pPlayer->GetInventory())
        apOthers[nOthers++] = pBag;
    const int32_t nType = building.GetEntityType();
    pInfo->SetData(&building, pOwn, apOthers, nOthers, nType == kEntityTypeCampBuilding || nType == kEntityTypeCampTrap);

    SBuildingTabs tabs;
    tabs.nBuildingIcon = pRecord ? pRecord->nBuildingIcon : -1;
    tabs.nCraftIcon = pRecord ? pRecord->nBuildingCraftIcon : -1;
    // Crafts while the building stands and knows at least one recipe.
    float aLife[2] = {1.0f, 0.0f};
    // aLife starts at 1, so a building that leaves the message unanswered counts as standing.
    building.SendDrawMessage(e_MsgBuildingLife, aLife, int32_t(sizeof(aLife)));
    CGameComponent_Craft::SView view;
    if (building.FindComponentIndex(e_ComponentKind_Craft) >= 0)
        building.SendDrawMessage(CGameComponent_Craft::kMessageView, &view, int32_t(sizeof(view)));
    // pRecipes is tested before its count is read, as a building without a crafting component is
    // never asked for a view.
    tabs.bCraft = aLife[0] > 0.0f && view.pRecipes && view.pRecipes->nCount > 0;
    // The station's crafts count the camp's chests and the player's bag as stock.
    static CGameEntity* s_apStock[CMenuCraft::kMaxInventories - 1]; // main thread
    int32_t nStock = 0;
    for (int32_t i = 0; i < nChests && nStock < CMenuCraft::kMaxInventories - 2; ++i)
        if (s_apChests[i] != &building)
            s_apStock[nStock++] = s_apChests[i];
    // The loop stops one short of the array, so the player has a place whatever the number of
    // chests.
    s_apStock[nStock++] = pPlayer;
    tabs.ppCraftStock = s_apStock;
    tabs.nCraftStock = nStock;
    tabs.nCraftKey = uint32_t(info.nBuildingId);
    // The stock beside the player's bag: the camp's chests and private chests only.
    const bool bPrivate = nType == kEntityTypePrivateChest;
    // Having an inventory is not enough: the building must be a private chest or have turned up in
    // the camp's list. Any other building can still pay from its stock above but gets no stock
    // tab.
    tabs.bInventory = pOwn && (bPrivate || bCampChest);
    // The right is looked up for the local peer, not for pPlayer.
    const bool bTakeRight = Network::CNetworkRights::Get().HasRight(GetLocalPeerId(), kTakeFromChestRight);
    // Read as a chain: a private chest gives -1, else a record that receives objects gives 5, else
    // 0. A camp chest that receives objects, opened without the right to take, gives 5 for the
    // player's list and 0 for the chest's.
    tabs.nPlayerFlags = bPrivate ? -1 : pRecord && pRecord->bCanReceiveObjects ? kChestListFlags : 0;
    tabs.nChestFlags = bPrivate ? -1 : bTakeRight ? kChestListFlags : 0;
    s_pMenuPlayer = pPlayer;
    return OpenBuildingTabs(menus, *pPlayer, pPlayer->GetInventory(), pPlayer->GetPadIndex(), building, pOwn, tabs);
}

bool IsBuildingBarOpen(const CEIHM_MenuList& menus)
{
    // Both tests matter: pBuilding is not reset when the bar closes, and the bar on the stack may
    // belong to the character or camp menus.
    return s_BuildingBar.pBuilding && menus.IsMenuInStack(CMenuCategory::kMenuIndex);
}

// Acts on life crossing zero between two frames, not on the life itself: 12 then 0 removes tabs, 0
// then 0 does nothing, 0 then 5 adds them back. Skipping the frame of the crossing would leave the
// tabs out of step. True means the open bar is this building's, even when nothing changed.
bool RefreshBuildingScreens(CEIHM_MenuList& menus, CGameEntity& building, float fLife, float fLastLife)
{
    auto* pBar = dynamic_cast<CMenuCategory*>(menus.GetMenu(CMenuCategory::kMenuIndex));
    if (!pBar || s_BuildingBar.pBuilding != &building || !menus.IsMenuInStack(CMenuCategory::kMenuIndex))
        return false;
    const SBuildingTabs& tabs = s_BuildingBar.tabs;
    if (fLastLife > 0.0f && fLife <= 0.0f)
    {
        if (building.GetEntityType() == kEntityTypeCampTrap)
        {
            // The back code starts closing the screens of the entries on the bar, so it runs
            // before the entry is taken out.
            pBar->SelectMenu(kMenuCodeBack);
            pBar->RemoveEntry(tabs.nBuildingIcon);
            LogPrintf("CharacterScreens: trap %d destroyed, its screens closed\n", building.GetNetworkId());
            return true;
        }
        // Entries are found by sprite, so the stored icons act as keys and must be the ones the
        // tabs were entered with. If the removed tab was current, the bar falls back to the
        // information tab in slot 0.
        if (tabs.bCraft)
            pBar->RemoveEntry(tabs.nCraftIcon);
        if (tabs.bInventory)
            pBar->RemoveEntry(kInventoryTabSprite);
    }
    else if (fLastLife <= 0.0f && fLife > 0.0f && s_BuildingBar.pPlayer)
    {
        // Standing again: its crafts and stock come back.
        AddStandingTabs(menus, *pBar, *s_BuildingBar.pPlayer, s_BuildingBar.pBag, building, s_BuildingBar.pChest, tabs);
    }
    return true;
}

void RefreshEquipmentSlot(CEIHM_MenuList& menus, const CPersoEquipment* pEquipment, int32_t nSlot)
{
    auto* pSlots = dynamic_cast<CMenuCharacterSlots*>(menus.GetMenu(CMenuCharacterSlots::kMenuIndex));
    // A change on another character's equipment leaves the screen alone. The slot number is tested
    // for a negative value and not used further, since the whole screen is refreshed.
    if (!pSlots || !pEquipment || pSlots->GetEquipment() != pEquipment || nSlot < 0)
        return;
    pSlots->Refresh();
}

void RefreshCharacterScreen(CEIHM_MenuList& menus)
{
    if (auto* pSlots = dynamic_cast<CMenuCharacterSlots*>(menus.GetMenu(CMenuCharacterSlots::kMenuIndex));
        pSlots && pSlots->GetEquipment())
        pSlots->Refresh();
    // This list may be holding the camp's stock or a bag; it is rebuilt from whichever inventory
    // it has.
    if (auto* pList = dynamic_cast<CMenuInventory*>(menus.GetMenu(kMenuPlayerInventory)); pList && pList->GetInventory())
        pList->RefreshList();
}

CPersonnage* GetMenuPlayer()
{
    return s_pMenuPlayer;
}

CPersonnage* GetCampMenuPlayer()
{
    return s_pCampMenuPlayer;
}

// Drops the borrowed pointers without closing a menu. With the building record blank,
// IsBuildingBarOpen answers false and RefreshBuildingScreens does nothing, even while the bar is
// still on the stack.
void ClearMenuPlayers()
{
    s_pMenuPlayer = nullptr;
    s_pCampMenuPlayer = nullptr;
    s_BuildingBar = SBuildingBar{};
}

bool PushReturnMenu(int32_t& nReturnMenu)
{
    const int32_t nReturn = nReturnMenu;
    // Cleared before the push, so a return is used once and code run by the push already finds -1.
    // It is cleared as well when there is no menu list.
    nReturnMenu = -1;
    CEIHM_MenuList* pMenus = nReturn >= 0 ? GetMenuList() : nullptr;
    if (pMenus)
        pMenus->PushMenu(nReturn, 1, 1);
    // True means a push was asked for, whatever PushMenu answered.
    return pMenus != nullptr;
}
} // namespace CharacterScreens
