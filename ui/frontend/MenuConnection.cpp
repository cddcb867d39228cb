/*
 * Holds one lobby id for the join; reading it does not clear it.
 */
#include "ui/frontend/MenuConnection.h"

namespace
{
uint64_t s_nLobbyToJoin = 0; // main thread
} // namespace

void CMenuConnection::SetLobbyToJoin(uint64_t nLobbyId)
{
    s_nLobbyToJoin = nLobbyId;
}

uint64_t CMenuConnection::GetLobbyToJoin()
{
    return s_nLobbyToJoin;
}
