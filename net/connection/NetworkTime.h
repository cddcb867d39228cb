#pragma once
// The network's clock: the Steam servers' time while the user is signed in, otherwise the system clock,
// and the position of a time within its own year (the yearly windows of the game's date conditions).
#include <cstdint>

// Seconds since 1970; *pServer (when given) tells whether the Steam servers gave it (then minus the time
// zone's daylight bias). Without a signed-in Steam user, the system clock rounded to the second.
int64_t GetServerTime(bool* pServer = nullptr);
// The time plus the time zone's daylight bias minus the local start of its year (the year of its calendar
// date in universal time): midnight of January 1st, or of January 2nd in the years divisible by 4, so that
// the dates after February line up with the other years. The time itself when it cannot be broken down.
int64_t SecondsSinceYearStart(int64_t nTime);
// SecondsSinceYearStart of GetServerTime.
int64_t GetSecondsSinceYearStart(bool* pServer = nullptr);
// The time zone's daylight bias in minutes: minus the shift of its summer time (-60 in most zones that
// have one), 0 in a zone without summer time.
int32_t DaylightBiasMinutes();
