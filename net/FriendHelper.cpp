/*
 * Looks up a user's name in a map keyed by platform id and falls back to the signed-in persona's
 * name when the id has no entry.
 */
#include "net/FriendHelper.h"

#include "platform/SteamPC.h"

#include <array>
#include <map>

namespace
{
using TPersonaName = std::array<char, FriendHelper::kMaxPersonaChars + 1>;

std::map<uint64_t, TPersonaName>& FriendNames()
{
    static std::map<uint64_t, TPersonaName> s_names; // main thread
    return s_names;
}

// A terminated copy of at most kMaxPersonaChars characters.
TPersonaName CopyPersonaName(const char* pName)
{
    // Zero-filled with one element to spare, so even a name cut at the limit stays terminated.
    TPersonaName name{};
    for (size_t i = 0; pName && pName[i] && i < FriendHelper::kMaxPersonaChars; ++i)
        name[i] = pName[i];
    return name;
}
} // namespace

namespace FriendHelper
{
const char* GetFriendName(uint64_t nSteamId)
{
    const auto it = FriendNames().find(nSteamId);
    if (it != FriendNames().end())
        return it->second.data();
    // Unnamed users share this buffer: the next fallback call rewrites the text behind a pointer
    // returned earlier.
    static TPersonaName s_local; // main thread
    s_local = CopyPersonaName(SteamPersonaName());
    return s_local.data();
}

void SetFriendName(uint64_t nSteamId, const char* pName)
{
    if (!pName || !pName[0])
        FriendNames().erase(nSteamId);
    else
        FriendNames()[nSteamId] = CopyPersonaName(pName);
}

void ClearFriendNames()
{
    FriendNames().clear();
}
} // namespace FriendHelper
