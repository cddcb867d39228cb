#pragma once
// The online games list screen. Its lobby tables start in the state InitTables gives them; the screen
// itself comes with the front end.
#include <cstdint>
#include <memory>

class CGameMenu;

struct SGamesListLobby
{
    uint32_t m_nValue = 0;
    char m_aText[1024];          // left as it is by InitTables
    uint64_t m_nLobbyId = 0;
    uint32_t m_nValueB = 0;
    uint8_t m_nByte = 0;
    uint32_t m_nValueC = 0;
    uint32_t m_nValueD = 100;
};

struct SGamesListEntry
{
    uint64_t m_nValue = 0;
    uint32_t m_nFieldA : 20;
    uint32_t m_nFieldB : 4;
    uint32_t m_nTop : 8;
    uint8_t m_aBytes[3];
    uint8_t m_nKept;             // left as it is by InitTables
    int32_t m_nValueB = -1;
    int32_t m_nValueC = 0;
};

constexpr int32_t kGamesListLobbies = 100;
constexpr int32_t kGamesListEntries = 100;

struct SGamesListTables
{
    SGamesListLobby m_aLobbies[kGamesListLobbies];
    SGamesListEntry m_aEntries[kGamesListEntries];
    uint64_t m_nCount = 0;
};

class CMenuGamesList
{
public:
    // Its registered screen: a stand-in that opens and closes and draws nothing yet.
    static std::unique_ptr<CGameMenu> CreateScreen();
    // Every lobby to 0 / 100 and every entry to 0 / -1 (texts and the kept byte untouched); count 0.
    static void InitTables(SGamesListTables* pTables);
    // Main thread: InitTables calls so far.
    static int GetInitCount();
};
