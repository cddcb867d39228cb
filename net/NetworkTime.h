#pragma once
// The network's clock: the platform server's time while signed in, otherwise the system clock, and the
// position of a time within its own year (the yearly windows of the game's date conditions).
#include <cstdint>

// Seconds since 1970; *pServer (when given) tells whether the platform server gave it. Without a signed-in
// platform user, the system clock.
int64_t GetServerTime(bool* pServer = nullptr);
// The time minus the local start of its year: midnight of January 1st, or of January 2nd in the years
// whose number minus 1900 is a multiple of 4, so that the dates after February line up with the other
// years. The time itself when it cannot be broken down.
int64_t SecondsSinceYearStart(int64_t nTime);
