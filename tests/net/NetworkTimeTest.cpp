// The network clock's time of year: seconds from the local start of the year, with the years whose number
// minus 1900 is a multiple of 4 starting a day later so that their dates after February line up.
#include "net/NetworkTime.h"

#include <gtest/gtest.h>

#include <ctime>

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

TEST(NetworkTime, TheTimeOfYearLinesUpTheYears)
{
    EXPECT_EQ(SecondsSinceYearStart(Local(2027, 1, 1, 12)), 12 * 3600);
    EXPECT_EQ(SecondsSinceYearStart(Local(2028, 1, 2, 12)), 12 * 3600) << "2028 - 1900 is a multiple of 4";
    EXPECT_EQ(SecondsSinceYearStart(Local(2028, 3, 1, 12)), SecondsSinceYearStart(Local(2027, 3, 1, 12)));
    EXPECT_EQ(SecondsSinceYearStart(Local(2027, 10, 1, 12)) / 86400, 273);
    bool bServer = true;
    EXPECT_GT(GetServerTime(&bServer), Local(2020, 1, 1, 0));
    EXPECT_FALSE(bServer) << "nobody is signed in on the platform";
}
} // namespace
