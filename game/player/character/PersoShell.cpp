/*
 * Holds the one current shell behind a pointer that is never null: installing null selects the
 * built-in default, which is itself reported back as null.
 */
#include "game/player/character/PersoShell.h"
#include "game/player/character/ScreenlessPersoShell.h"

namespace
{

CScreenlessPersoShell s_DefaultShell;    // main thread
IPersoShell* s_pShell = &s_DefaultShell; // main thread
} // namespace

IPersoShell* SetPersoShell(IPersoShell* pShell)
{
    IPersoShell* pPrevious = s_pShell == &s_DefaultShell ? nullptr : s_pShell;
    s_pShell = pShell ? pShell : &s_DefaultShell;
    return pPrevious;
}

IPersoShell& GetPersoShell()
{
    return *s_pShell;
}
