#pragma once
// FriendHelper: the persona names of platform users. The platform's friend list names the users it
// knows (SetFriendName); the signed-in user is the local persona. A user nobody named answers the local
// persona, as the platform does for an unknown user. Names are terminated copies of at most 64 characters.
// Main thread only.
#include <cstddef>
#include <cstdint>

namespace FriendHelper
{
constexpr size_t kMaxPersonaChars = 64;

// The persona name of that user; never null. The friend list's name, else the Steam client's (the hub
// tells every user's), else the local persona.
const char* GetFriendName(uint64_t nSteamId);
// The user's name into 8-bit text and 16-bit glyph codes (each when given; at most 64 characters, a larger
// size is logged and becomes 64). False for an id that names no user and while the client still fetches
// the name.
bool GetFriendName(uint64_t nSteamId, uint16_t* pGlyphs, int32_t nSize, char* pText);
// True for an id that can name a user: not 0, and a Steam id by its universe, account type and instance
// (the loopback hub's plain user numbers, below 2^32, count as users).
bool IsValidSteamId(uint64_t nSteamId);
// Opens the overlay on the user's profile (logged: this platform has no overlay).
void OpenSteamProfile(uint64_t nSteamId);
// Names a user (a name over 64 characters is cut; null or empty forgets the user).
void SetFriendName(uint64_t nSteamId, const char* pName);
// Forgets every named user.
void ClearFriendNames();
} // namespace FriendHelper
