/*
 * Reads seconds since 1970 from Steam or the system clock and turns them into an offset within the
 * year; both steps apply the same daylight bias with opposite signs, so for a Steam time it
 * cancels out.
 */
#include "net/connection/NetworkTime.h"

#include "platform/steam/SteamPC.h"

#include <chrono>
#include <ctime>

int32_t DaylightBiasMinutes()
{
    // The zone's offsets in winter and in summer of this year: summer time shows as a larger offset.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    if (!localtime_r(&now, &today))
        return 0;
    long nStandard = 0, nDaylight = 0;
    bool bDaylight = false, bStandard = false;
    // Noon on 1 January and on 1 July are probed, so one of them falls in summer time in either
    // hemisphere; tm_isdst tells which. Offsets of 3,600 and 7,200 s give -60.
    for (int nMonth : {0, 6})
    {
        std::tm probe{};
        probe.tm_year = today.tm_year;
        probe.tm_mon = nMonth;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        // mktime itself decides whether summer time holds on that date.
        probe.tm_isdst = -1;
        const std::time_t t = std::mktime(&probe);
        std::tm local{};
        if (t == static_cast<std::time_t>(-1) || !localtime_r(&t, &local))
            continue;
        if (local.tm_isdst > 0)
        {
            nDaylight = local.tm_gmtoff;
            bDaylight = true;
        }
        else
        {
            nStandard = local.tm_gmtoff;
            bStandard = true;
        }
    }
    return bDaylight && bStandard ? -static_cast<int32_t>((nDaylight - nStandard) / 60) : 0;
}

int64_t GetServerTime(bool* pServer)
{
    const bool bSteam = SteamApiIsRunning() && SteamIsLoggedOn();
    if (pServer)
        *pServer = bSteam;
    // A bias of -60 adds 3,600 s here.
    if (bSteam)
        return SteamGetServerRealTime() - int64_t(DaylightBiasMinutes()) * 60;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::round<std::chrono::seconds>(now).count();
}

int64_t SecondsSinceYearStart(int64_t nTime)
{
    const std::time_t t = static_cast<std::time_t>(nTime);
    std::tm universal{};
    if (!gmtime_r(&t, &universal))
        return nTime;
    const int nYear = universal.tm_year + 1900;
    std::tm start{};
    start.tm_year = universal.tm_year;
    start.tm_mon = 0;
    // 2024 divides by 4, so it counts from 2 January; 2025 counts from 1 January.
    start.tm_mday = nYear % 4 == 0 ? 2 : 1;
    start.tm_isdst = -1;
    const std::time_t nStart = std::mktime(&start);
    if (nStart == static_cast<std::time_t>(-1))
        return nTime;
    return nTime + int64_t(DaylightBiasMinutes()) * 60 - static_cast<int64_t>(nStart);
}

int64_t GetSecondsSinceYearStart(bool* pServer)
{
    return SecondsSinceYearStart(GetServerTime(pServer));
}
