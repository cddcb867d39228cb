/*
 * Keeps the process's one set of shell hooks and wraps two of them, so that callers of those two
 * need not test for null.
 */
#include "ui/frontend/title/FrontDoorShell.h"

#include <utility>

namespace
{
SFrontDoorShell s_FrontDoor; // main thread
} // namespace

SFrontDoorShell SetFrontDoorShell(const SFrontDoorShell& shell)
{
    return std::exchange(s_FrontDoor, shell);
}

const SFrontDoorShell& GetFrontDoorShell()
{
    return s_FrontDoor;
}

bool FrontDoorCanSave()
{
    return !s_FrontDoor.pfnCanSave || s_FrontDoor.pfnCanSave();
}

void FrontDoorSetBusy(bool bBusy)
{
    if (s_FrontDoor.pfnSetBusy)
        s_FrontDoor.pfnSetBusy(bBusy);
}
