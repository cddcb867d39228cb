// The network clock: the time of year (seconds from the local start of the year plus the zone's daylight
// bias, the years divisible by 4 starting a day later so that their dates after February line up), in a
// zone without summer time and in one with it; and the server time, from the system clock without Steam
// and from the hub's clock with the loopback Steam user signed in.
#include "tests/net/HubProcess.h"
#include "net/connection/NetworkTime.h"
#include "net/lobby/SteamAuthenticate.h"
#include "platform/steam/SteamPC.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
int64_t Local(int nYear, int nMonth, int nDay, int nHour)
{
    std::tm when{};
    when.tm_year = nYear - 1900;
    when.tm_mon = nMonth - 1;
    when.tm_mday = nDay;
    when.tm_hour = nHour;
    when.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&when));
}

// The process's time zone for one test, put back afterwards.
class CTimeZone
{
public:
    explicit CTimeZone(const char* pZone)
    {
        const char* pOld = std::getenv("TZ");
        m_bHad = pOld != nullptr;
        if (pOld)
            m_sOld = pOld;
        setenv("TZ", pZone, 1);
        tzset();
    }
    ~CTimeZone()
    {
        if (m_bHad)
            setenv("TZ", m_sOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_bHad = false;
    std::string m_sOld;
};

TEST(NetworkTime, TheTimeOfYearLinesUpTheYearsInEveryZone)
{
    const struct
    {
        const char* pZone;
        int32_t nBias; // minutes
    } zones[] = {{"UTC0", 0}, {"CET-1CEST,M3.5.0,M10.5.0/3", -60}, {"EST5EDT,M3.2.0,M11.1.0", -60}};
    for (const auto& z : zones)
    {
        SCOPED_TRACE(z.pZone);
        const CTimeZone zone(z.pZone);
        EXPECT_EQ(DaylightBiasMinutes(), z.nBias);
        const int64_t nBias = int64_t(z.nBias) * 60;
        EXPECT_EQ(SecondsSinceYearStart(Local(2027, 1, 1, 12)), 12 * 3600 + nBias);
        EXPECT_EQ(SecondsSinceYearStart(Local(2028, 1, 2, 12)), 12 * 3600 + nBias) << "2028 is divisible by 4";
        // March 1 at noon: the same in a leap year and in the year after.
        EXPECT_EQ(SecondsSinceYearStart(Local(2028, 3, 1, 12)), SecondsSinceYearStart(Local(2029, 3, 1, 12)));
        EXPECT_EQ(SecondsSinceYearStart(Local(2024, 3, 1, 12)), 59 * 86400 + 12 * 3600 + nBias);
        EXPECT_EQ(SecondsSinceYearStart(Local(2025, 3, 1, 12)), 59 * 86400 + 12 * 3600 + nBias);
    }
}

TEST(NetworkTime, WithoutSteamTheServerTimeIsTheSystemClock)
{
    bool bServer = true;
    const int64_t nBefore = std::time(nullptr);
    const int64_t nTime = GetServerTime(&bServer);
    EXPECT_FALSE(bServer) << "nobody is signed in";
    EXPECT_GE(nTime, nBefore);
    EXPECT_LE(nTime, std::time(nullptr) + 1);
}

TEST(NetworkTime, WithTheLoopbackUserTheServerTimeFollowsTheHubsClock)
{
    const CTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const testsupport::CTempRunFolder folder;
    const nettest::CHubProcess hub(folder);
    ASSERT_NE(hub.GetPort(), 0);
    ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", hub.GetPort(), 4401));
    ASSERT_TRUE(SteamApiInit());
    // March 1 2028, 11:00 universal time: the hub's clock from now on.
    const int64_t nSet = 1835521200;
    ASSERT_TRUE(SteamSetHubClock(nSet));
    bool bServer = false;
    ASSERT_TRUE(testwait::WaitUntil([&] { return GetServerTime(&bServer) >= nSet + 3600; }));
    EXPECT_TRUE(bServer);
    // The server time moves on from the hub's (minus the zone's daylight bias of -60 minutes); a minute's
    // leeway covers a slow machine.
    EXPECT_LT(GetServerTime(), nSet + 3600 + 60);
    // Noon local time on March 1 of a leap year, less the bias: the year starts on January 2.
    EXPECT_NEAR(double(GetSecondsSinceYearStart()), double(59 * 86400 + 12 * 3600), 60.0);
    SteamApiShutdown();
}
} // namespace

namespace
{
// The ticket as text: two upper-case digits a byte, a leading 0 below 0x10; a failure leaves no text.
TEST(SteamAuthenticate, TheTicketIsUpperCaseHexAndAFailureLeavesNoText)
{
    const testsupport::CTempRunFolder folder;
    const nettest::CHubProcess hub(folder);
    ASSERT_NE(hub.GetPort(), 0);
    Network::CSteamAuthenticate ticket;
    EXPECT_FALSE(ticket.RequestTicket()) << "no Steam client yet";
    ASSERT_TRUE(SteamConfigureLoopback("127.0.0.1", hub.GetPort(), 0x0A0BC0FFEEull));
    ASSERT_TRUE(SteamApiInit());
    ASSERT_TRUE(ticket.RequestTicket());
    EXPECT_FALSE(ticket.IsReceived()) << "the answer comes with the callbacks";
    SteamApiRunCallbacks();
    ASSERT_TRUE(ticket.IsReceived());
    ASSERT_EQ(ticket.GetTicketSize(), 16u);
    EXPECT_EQ(ticket.GetTicketTextLength(), 32u);
    EXPECT_STREQ(ticket.GetTicketText(), "EEFFC00B0A0000000100000000000000");
    ticket.OnTicketResponse(5);
    EXPECT_TRUE(ticket.IsReceived());
    EXPECT_EQ(ticket.GetTicketTextLength(), 0u);
    EXPECT_STREQ(ticket.GetTicketText(), "");
    ticket.Clear();
    EXPECT_FALSE(ticket.IsReceived());
    EXPECT_EQ(ticket.GetTicketSize(), 0u);
    SteamApiShutdown();
}
} // namespace
