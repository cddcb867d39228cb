/*
 * Resolves a user's persona name and writes it out as 8-bit text or glyph codes. Names set by
 * SetFriendName sit in one map that the lookup reads first, and both fallbacks end in a static
 * buffer. The copying overload checks the id, waits for the client's data, then goes through the
 * pointer overload.
 */
#include "net/lobby/FriendHelper.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/GlyphText.h"
#include "platform/steam/SteamPC.h"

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
    // Returned pointers are borrowed: a later call may overwrite this buffer, and renaming or
    // forgetting a user changes or frees a map entry, so copy the name to keep it.
    static TPersonaName s_client; // main thread
    if (nSteamId != 0 && SteamGetFriendPersonaName(nSteamId, s_client.data(), uint32_t(s_client.size())))
        return s_client.data();
    static TPersonaName s_local; // main thread
    s_local = CopyPersonaName(SteamPersonaName());
    return s_local.data();
}

bool IsValidSteamId(uint64_t nSteamId)
{
    if (nSteamId == 0)
        return false;
    // Upper half zero: 7 passes here, before the universe test that would reject it.
    if ((nSteamId >> 32) == 0)
        return true; // a loopback hub user
    // From the top: 8 bits universe, 4 type, 20 instance, 32 account.
    const uint32_t nUniverse = uint32_t(nSteamId >> 56), nType = uint32_t(nSteamId >> 52) & 0xF;
    const uint32_t nInstance = uint32_t(nSteamId >> 32) & 0xFFFFF, nAccount = uint32_t(nSteamId);
    if (nUniverse < 1 || nUniverse > 4 || nType < 1 || nType > 10)
        return false;
    if (nType == 1) // an individual
        return nAccount != 0 && nInstance <= 4;
    return true;
}

bool GetFriendName(uint64_t nSteamId, uint16_t* pGlyphs, int32_t nSize, char* pText)
{
    if (nSize > int32_t(kMaxPersonaChars))
    {
        LogPrintf("FriendHelper : WARNING ! You have given a size larger than 64. The size will be set to 64.\n");
        nSize = int32_t(kMaxPersonaChars);
    }
    // True from the request means the client is still fetching, so the caller asks again later.
    if (nSize <= 0 || !IsValidSteamId(nSteamId) || SteamRequestUserInformation(nSteamId))
        return false;
    const char* pName = GetFriendName(nSteamId);
    if (pText)
        Utf8ToLatin1(pName, pText, size_t(nSize));
    if (pGlyphs)
        Utf8TextToGlyphs(pGlyphs, pName, size_t(nSize));
    return true;
}

void OpenSteamProfile(uint64_t nSteamId)
{
    LogPrintf("OpenSteamProfile steamid %llu\n", static_cast<unsigned long long>(nSteamId));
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
