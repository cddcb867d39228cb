#pragma once
// How the character and camp menus open: the category bar with its tabs, and the tab screens filled for
// the player who asked (MenuPlayer) or the camp's stock (CampMenuPlayer). Main thread only.
#include <cstdint>

class CEIHM_MenuList;
class CGameComponent_Inventory;
class CGameEntity;
class CPersonnage;
class CPersoEquipment;

namespace CharacterScreens
{
constexpr int32_t kCharacterGoal = 30; // the pad goal that closes the character menus
constexpr int32_t kCampGoal = 41;      // the pad goal that closes the camp's menus
constexpr int32_t kInventoryFlags = 3; // the player's rows: draggable, event items too

// The character menus for the player: the bar at (1445, 60) with its five tabs, the inventory tab
// (equipment 13, inventory 14, filter 16) chosen. False (nothing opened, logged) without a player or when
// the registry refuses the bar.
bool OpenCharacterScreens(CEIHM_MenuList& menus, CPersonnage* pPlayer);
// The camp's menus for the player: the bar at (1605, 60) with four tabs (level-up, the camp's skills, craft,
// stock), the camp's stock in 14.
bool OpenCampScreens(CEIHM_MenuList& menus, CPersonnage* pPlayer);

constexpr float kBuildingBarX = 700.0f, kBuildingBarY = 60.0f;
constexpr int32_t kInventoryTabSprite = 218;    // sprite-table entry of a chest's inventory tab
constexpr int32_t kTakeFromChestRight = 7;      // the chest side's rows may be taken
constexpr int32_t kChestListFlags = 5;          // draggable, items above the level too
constexpr int32_t kMaxChestBuildings = 128;

// What a building's bar offers, read from the building by OpenBuildingScreens.
struct SBuildingTabs
{
    int32_t nBuildingIcon = -1;  // packed sprite id of the information tab (screen 10)
    int32_t nCraftIcon = -1;     // packed sprite id of the crafting tab (screens 8 and 16)
    bool bCraft = false;         // standing, with at least one known recipe
    bool bInventory = false;     // a chest of the camp's chest list, or a private chest (14, 16, 15, 17)
    int32_t nPlayerFlags = 0;    // the player's list (14): -1 private chest, 5 a chest that receives objects
    int32_t nChestFlags = 0;     // the chest's list (15): -1 private chest, 5 with the right to take
    uint32_t nCraftKey = 0;      // the key of the station's filters
    CGameEntity* const* ppCraftStock = nullptr; // extra stock of the station's crafts
    int32_t nCraftStock = 0;
};
// The building's bar at (700, 60) for the player, the information tab chosen: its entries as the tabs
// say, the crafting screen filled for the station, the player's bag in 14 and the chest in 15. False
// (nothing opened) when the bar is already open or cannot be pushed.
bool OpenBuildingTabs(CEIHM_MenuList& menus, CGameEntity& player, CGameComponent_Inventory* pBag, int32_t nPad,
                      CGameEntity& building, CGameComponent_Inventory* pChest, const SBuildingTabs& tabs);
// Each frame while a building's bar is open, its life (and the life of the frame before): once the building
// falls to 0, a trap closes the bar and any other building loses its crafting and stock tabs; a building
// standing again gets them back. False when no bar of that building is open (nothing done).
bool RefreshBuildingScreens(CEIHM_MenuList& menus, CGameEntity& building, float fLife, float fLastLife);
// Whether a building's bar is open.
bool IsBuildingBarOpen(const CEIHM_MenuList& menus);
// A camp building's screens for the player who used it: its information (screen 10), paid from the
// building's own stock, the camp's chests and the player's bag, its crafts while it stands and knows
// recipes, and its stock beside the player's bag when it is one of the camp's chests or a private chest.
bool OpenBuildingScreens(CEIHM_MenuList& menus, CPersonnage* pPlayer, CGameEntity& building);

// A slot of that equipment changed outside the screens (an item equipped by a message): the equipment
// screen shows it again when it shows that equipment; nothing otherwise.
void RefreshEquipmentSlot(CEIHM_MenuList& menus, const CPersoEquipment* pEquipment, int32_t nSlot);
// The player's things changed: the equipment screen's buttons and the player's list are built again from
// what they show (a screen without its data is left alone).
void RefreshCharacterScreen(CEIHM_MenuList& menus);

// The players on whose behalf the character and camp menus were last opened (null before).
CPersonnage* GetMenuPlayer();
CPersonnage* GetCampMenuPlayer();
// Forgets both (a level closes, the players go).
void ClearMenuPlayers();
// The screen a menu opened from elsewhere (the pause menu's second column) goes back to when it closes:
// pushes nReturnMenu when one is set, then clears it. False when there was none.
bool PushReturnMenu(int32_t& nReturnMenu);
} // namespace CharacterScreens
