#pragma once
// How the character and camp menus open: the category bar with its tabs, and the tab screens filled for
// the player who asked (MenuPlayer) or the camp's stock (CampMenuPlayer). Main thread only.
#include <cstdint>

class CEIHM_MenuList;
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

// A camp building's screens for the player who used it: the bar at (1605, 60) with the building's
// information (screen 10), paid from the building's own stock, the camp's chests and the player's bag.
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
} // namespace CharacterScreens
