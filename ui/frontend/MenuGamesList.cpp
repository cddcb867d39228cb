/*
 * Puts the games list tables into their starting state and counts how often that was asked for.
 * The screen created here gets only a name and a flag, not the tables.
 */
#include "ui/frontend/MenuGamesList.h"

#include "ui/framework/menus/StandInMenu.h"

#include "platform/CallTrace.h"

namespace
{
int s_nInitCalls = 0; // main thread
} // namespace

void CMenuGamesList::InitTables(SGamesListTables* pTables)
{
    TraceCall("CMenuGamesList::InitTables");
    // Counted before the null test, so a call without tables counts too.
    ++s_nInitCalls;
    if (!pTables)
        return;
    for (SGamesListLobby& lobby : pTables->m_aLobbies)
    {
        lobby.m_nValue = 0;
        lobby.m_nLobbyId = 0;
        lobby.m_nValueB = 0;
        lobby.m_nByte = 0;
        lobby.m_nValueC = 0;
        lobby.m_nValueD = 100;
    }
    for (SGamesListEntry& entry : pTables->m_aEntries)
    {
        entry.m_nValue = 0;
        // The three bit fields share 32 bits (20 + 4 + 8) and have no default in the struct, so
        // they hold no defined value until this runs.
        entry.m_nFieldA = 0;
        entry.m_nFieldB = 0;
        entry.m_nTop = 0;
        entry.m_aBytes[0] = entry.m_aBytes[1] = entry.m_aBytes[2] = 0;
        entry.m_nValueB = -1;
        entry.m_nValueC = 0;
    }
    pTables->m_nCount = 0;
}

int CMenuGamesList::GetInitCount()
{
    return s_nInitCalls;
}

std::unique_ptr<CGameMenu> CMenuGamesList::CreateScreen()
{
    return std::make_unique<CStandInMenu>("CMenuGamesList", true);
}
