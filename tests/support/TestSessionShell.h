#pragma once
// CTestSessionShell: the game session's shell as the tests install it: every hook answers as a game without
// screens, menus, saves or network would (the level starts at once where the players stand, this process
// dispatches, nothing is shown or saved). A test derives from it and overrides only what it looks at.
#include "game/entities/session/NoSessionShell.h"

class CTestSessionShell : public CNoSessionShell
{
};
