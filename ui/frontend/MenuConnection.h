#pragma once
// The connection screen (screen 65), which joins a lobby: the session flow hands it the lobby of an
// accepted invitation before the screen opens. Main thread only.
#include <cstdint>

class CMenuConnection
{
public:
    static void SetLobbyToJoin(uint64_t nLobbyId);
    // The lobby handed over last; 0 none.
    static uint64_t GetLobbyToJoin();
};
