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

// The persona name of that user; never null.
const char* GetFriendName(uint64_t nSteamId);
// Names a user (a name over 64 characters is cut; null or empty forgets the user).
void SetFriendName(uint64_t nSteamId, const char* pName);
// Forgets every named user.
void ClearFriendNames();
} // namespace FriendHelper
