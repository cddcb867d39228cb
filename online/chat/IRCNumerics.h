#pragma once
// Names of the numeric replies of the IRC protocol (RFC 2812), as the session log writes them.
#include <cstdint>

namespace IRC
{
inline constexpr int kNumericNames = 135;
inline constexpr uint32_t kRplWelcome = 1;
inline constexpr uint32_t kErrNickNameInUse = 433;
inline constexpr uint32_t kFirstErrorNumeric = 400; // replies from here on are errors

// "LIBIRC_RFC_<name>" for a listed code, else "Unknown Error Code".
const char* GetNumericName(uint32_t nCode);
} // namespace IRC
