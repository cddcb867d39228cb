#pragma once
// The test shells' common base: every hook of the player characters' shell answered as a game without
// screens would (requests dropped, questions answered neutrally); a test overrides only what it checks.
#include "game/player/character/ScreenlessPersoShell.h"

class CTestPersoShell : public CScreenlessPersoShell
{
};
