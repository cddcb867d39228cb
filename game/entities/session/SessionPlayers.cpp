/*
 * Holds the two installed interface pointers without owning them; each setter hands back the
 * previous pointer so that the caller can restore it, and null means nothing is installed.
 */
#include "game/entities/session/SessionPlayers.h"

namespace
{
ISessionPlayers* s_pPlayers = nullptr; // main thread
ICampEntities* s_pCamp = nullptr;      // main thread
} // namespace

ISessionPlayers* SetSessionPlayers(ISessionPlayers* pPlayers)
{
    ISessionPlayers* pPrevious = s_pPlayers;
    s_pPlayers = pPlayers;
    return pPrevious;
}

ISessionPlayers* GetSessionPlayers()
{
    return s_pPlayers;
}

ICampEntities* SetCampEntities(ICampEntities* pCamp)
{
    ICampEntities* pPrevious = s_pCamp;
    s_pCamp = pCamp;
    return pPrevious;
}

ICampEntities* GetCampEntities()
{
    return s_pCamp;
}
