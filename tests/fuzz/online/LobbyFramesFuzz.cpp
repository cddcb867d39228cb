// A lobby frame from the platform hub as the hub reader takes it (a lobby's state, a call's answer, a join
// request, a member's change, a list's result), then the lobby read back as the lobby screens read it.
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamPC_local.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstring>
#include <string>

namespace LobbyFrames
{
void PutU(std::vector<uint8_t>& out, uint64_t n, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        out.push_back(uint8_t(n >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const char* pText)
{
    out.insert(out.end(), pText, pText + std::strlen(pText) + 1);
}

bool IsLobbyFrame(uint8_t nKind)
{
    return (nKind >= e_HubLobbyCall && nKind <= e_HubLobbyListResult) || nKind == e_HubLobbyJoinRequested;
}
} // namespace LobbyFrames

ROOKFIELD_FUZZ_SEEDS(LobbyFrames)
{
    using namespace LobbyFrames;
    std::vector<uint8_t> state = {uint8_t(e_HubLobbyState)};
    PutU(state, 0x1860000000000001ull, 8); // the lobby
    PutU(state, 76561198000000001ull, 8);  // its owner
    PutU(state, 4, 4);
    state.push_back(0);
    PutU(state, 2, 2);
    PutU(state, 76561198000000001ull, 8);
    PutU(state, 76561198000000002ull, 8);
    PutU(state, 2, 2);
    PutText(state, "name");
    PutText(state, "Camp of the first player");
    PutText(state, "version");
    PutText(state, "1.0.3");
    std::vector<uint8_t> chat = {uint8_t(e_HubLobbyChat)};
    PutU(chat, 0x1860000000000001ull, 8);
    PutU(chat, 76561198000000002ull, 8);
    PutU(chat, 2, 4);
    std::vector<uint8_t> join = {uint8_t(e_HubLobbyJoinRequested)};
    PutU(join, 0x1860000000000001ull, 8);
    PutU(join, 76561198000000001ull, 8);
    std::vector<uint8_t> list = {uint8_t(e_HubLobbyListResult)};
    PutU(list, 3, 4);
    PutU(list, 1, 4);
    PutU(list, 0x1860000000000001ull, 8);
    return {state, chat, join, list};
}

ROOKFIELD_FUZZ_TARGET(LobbyFrames)
{
    using namespace LobbyFrames;
    if (nSize == 0 || !IsLobbyFrame(pData[0]))
        return 0; // the reader hands on lobby kinds only
    const std::vector<uint8_t> frame(pData, pData + nSize);
    if (SteamHubReadLobbyFrame(frame) && nSize >= 9)
    {
        uint64_t nLobby = 0;
        std::memcpy(&nLobby, pData + 1, 8);
        (void)SteamGetLobbyOwner(nLobby);
        (void)SteamGetLobbyMemberLimit(nLobby);
        const int32_t nMembers = SteamGetNumLobbyMembers(nLobby);
        for (int32_t i = 0; i <= nMembers; ++i)
            (void)SteamGetLobbyMemberByIndex(nLobby, i);
        char aValue[kSteamLobbyValueMax + 1];
        for (const char* pKey : {"name", "version", ""})
            (void)SteamGetLobbyData(nLobby, pKey, aValue, sizeof(aValue));
        (void)SteamGetLobbyDataCount(nLobby);
    }
    SteamHubForgetLobbies();
    return 0;
}
