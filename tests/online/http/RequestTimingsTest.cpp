/*
 * Checks the list of recent request timings and the case-blind substring search that goes with it.
 * Records go in through RecordRequestTiming, and Draw collects what DrawRequestTimings hands to
 * its callback, so text, height, size and colour are compared without a screen. The records
 * outlive a test, so the drawing test clears them before and after its run.
 */
#include "online/http/RequestTimings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct SLine
{
    float y;
    std::string sText;
    float fSize;
    uint32_t nColour;
};

std::vector<SLine> Draw(float fFrameTime)
{
    std::vector<SLine> lines;
    DrawRequestTimings(fFrameTime, [&](float x, float y, const char* pText, uint32_t, float fSize, uint32_t nColour,
                                       uint32_t) {
        EXPECT_EQ(x, 1500.0f);
        lines.push_back({y, pText, fSize, nColour});
    });
    return lines;
}
} // namespace

TEST(RequestTimings, FourNewestRecordsAreDrawnForEightSecondsWithSlowEntriesInRed)
{
    ClearRequestTimings();
    for (int i = 0; i < 5; ++i)
    {
        SRequestTiming& timing = RecordRequestTiming(i == 4 ? 12 : 1, ("req" + std::to_string(i)).c_str(), 10.0f * i);
        timing.aEntries[0] = {"db", i == 4 ? 900.0f : 5.0f};
    }
    EXPECT_STREQ(GetRequestTiming(0).sLabel, "req4");
    EXPECT_STREQ(GetRequestTiming(3).sLabel, "req1") << "the oldest is dropped";
    EXPECT_EQ(GetRequestTiming(0).nCount, 10) << "at most ten entries";

    const std::vector<SLine> lines = Draw(1.0f);
    // Four label lines, ten entries for req4 (12 asked for, cut to 10) and one entry each for
    // req3, req2 and req1.
    ASSERT_EQ(lines.size(), 4u + 10u + 3u);
    EXPECT_EQ(lines[0].y, 630.0f);
    EXPECT_EQ(lines[0].sText, std::string("req4") + std::string(42, ' ') + ": 40 ms");
    EXPECT_EQ(lines[1].y, 653.0f) << "a slow entry moves 18 down";
    EXPECT_EQ(lines[1].nColour, 0xFF801010u);
    EXPECT_EQ(lines[1].fSize, 22.0f);
    EXPECT_EQ(lines[2].nColour, 0xFF808080u) << "empty entries are not slow";

    // Drawing also ages the records by the frame time: 1.0 + 6.9 = 7.9 s still shows all 17 lines,
    // and 0.2 more makes 8.1 s.
    EXPECT_EQ(Draw(6.9f).size(), lines.size());
    EXPECT_TRUE(Draw(0.2f).empty()) << "older than 8 s";
    ClearRequestTimings();
}

TEST(RequestTimings, SubstringSearchIgnoresCase)
{
    const char* pText = "Application/JSON; charset=utf-8";
    EXPECT_EQ(StrFindNoCase(pText, "json"), pText + 12);
    EXPECT_EQ(StrFindNoCase(pText, ""), pText);
    EXPECT_EQ(StrFindNoCase(pText, "utf-8x"), nullptr);
    EXPECT_EQ(StrFindNoCase(pText, "xml"), nullptr);
    EXPECT_EQ(StrFindNoCase(nullptr, "a"), nullptr);
}
