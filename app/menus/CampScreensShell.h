#pragma once
// The camp's screens as the application shell keeps them: where the camp stands (a camp load, or a level
// started directly that holds the camp's entity), the camp objectives stand over the game while it is
// played, and the pause menu offers the camp's tab bar. Main thread only.
class CMainGame;
class CEIHM_MenuList;

// The running level is the camp: a load of the camp level kind, or a direct start whose level holds the
// camp manager's entity.
bool IsCampStanding(const CMainGame& game);

// Each frame of a level: while the camp stands and the game is played with no blocking screen stacked,
// the camp objectives (menu index 28) are put on the stack when they are not on it.
void KeepCampObjectivesShown(const CMainGame& game, CEIHM_MenuList& menus);
