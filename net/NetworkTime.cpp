/*
 * Reads the system clock and measures a time from the local start of its year, returning the input
 * unchanged if a conversion fails.
 */
#include "net/NetworkTime.h"

#include <chrono>
#include <ctime>

int64_t GetServerTime(bool* pServer)
{
    // The platform stand-in never signs a user in: the system clock, rounded to the second.
    if (pServer)
        *pServer = false;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::round<std::chrono::seconds>(now).count();
}

int64_t SecondsSinceYearStart(int64_t nTime)
{
    const std::time_t t = static_cast<std::time_t>(nTime);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return nTime;
    std::tm start{};
    start.tm_year = local.tm_year;
    start.tm_mon = 0;
    // tm_year counts from 1900: 2024 is 124, so counting starts on January 2nd and March 1st is 59
    // days in, as in 2023.
    start.tm_mday = local.tm_year % 4 == 0 ? 2 : 1;
    // A negative value lets mktime work out daylight saving itself.
    start.tm_isdst = -1;
    const std::time_t nStart = std::mktime(&start);
    return nStart == static_cast<std::time_t>(-1) ? nTime : nTime - static_cast<int64_t>(nStart);
}
