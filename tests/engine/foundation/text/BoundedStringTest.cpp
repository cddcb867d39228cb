/*
 * Checks the helpers that format, copy and append text in buffers of limited size, and the writer
 * of 24-bit BMP images. Several tests fill a buffer with a marker character first, so that a write
 * outside the permitted range shows. Bad arguments are reported through the global assert
 * callback; SCountFailures swaps in one that counts into s_nReported and puts the old one back
 * when the test ends. The image test compares the bytes of a small written picture.
 */
#include "engine/foundation/debug/Assert.h"
#include "engine/foundation/io/Bmp24.h"
#include "engine/foundation/text/BoundedString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
int s_nReported = 0;
void CountingCallback(bool bCondition, const char*, int, const char*)
{
    // The callback receives the condition itself, so one that holds must not be counted.
    if (!bCondition)
        ++s_nReported;
}

// Swaps in a counting assert callback for the scope of a test.
struct SCountFailures
{
    AssertCallback m_pPrevious;
    // The old callback is saved in the initialiser, before the body replaces it.
    SCountFailures() : m_pPrevious(GetAssertCallback())
    {
        s_nReported = 0;
        SetAssertCallback(&CountingCallback);
    }
    // Runs even when an ASSERT leaves the test early, so later tests do not inherit the counter.
    ~SCountFailures() { SetAssertCallback(m_pPrevious); }
};
} // namespace

TEST(BoundedString, FixedCapacityFormatsTruncateAndTerminate)
{
    const std::string sLong(3000, 'q');
    struct Case
    {
        int (*pfn)(char*, const char*, ...);
        size_t nCapacity;
    };
    const Case cases[] = {{&FormatString255, 255},   {&FormatString512, 512},   {&FormatString1024, 1024},
                          {&FormatString2048, 2048}, {&FormatString4096, 4096}, {&sprintf128, 128},
                          {&FormatString10, 10}};
    for (const Case& c : cases)
    {
        // The 16 marker bytes behind the capacity catch a small overrun while it is still inside
        // the vector.
        std::vector<char> buf(c.nCapacity + 16, '#');
        const int n = c.pfn(buf.data(), "%s", sLong.c_str());
        const size_t nWritten = std::min<size_t>(sLong.size(), c.nCapacity - 1);
        // The result is the untruncated length, 3000 in each case, while capacity 255 stores 254
        // characters and the terminator; with 4096 the whole text fits.
        EXPECT_EQ(n, static_cast<int>(std::min<size_t>(sLong.size(), 3000))) << c.nCapacity;
        EXPECT_EQ(std::strlen(buf.data()), nWritten) << c.nCapacity;
        for (size_t i = c.nCapacity; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], '#') << "wrote past capacity " << c.nCapacity;
    }
    char aShort[512];
    EXPECT_EQ(FormatString512(aShort, "%d-%s", 42, "x"), 4);
    EXPECT_STREQ(aShort, "42-x");
}

TEST(BoundedString, LimitedAndBoundedCapAtTheLimit)
{
    char buf[64];
    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(FormatStringLimited(buf, 5, "%s", "abcdefghijkl"), 5);
    EXPECT_STREQ(buf, "abcde");
    // The limit 40 caps the result, min(12, 40) = 12, but the capacity of 10 cuts the text to 9
    // characters, so the result can exceed the stored length.
    EXPECT_EQ(FormatStringLimited(buf, 40, "%s", "abcdefghijkl"), 12); // capacity stays 10
    EXPECT_STREQ(buf, "abcdefghi");
    EXPECT_EQ(FormatStringLimited(buf, 40, "%s", "abc"), 3);

    std::memset(buf, '#', sizeof(buf));
    EXPECT_EQ(FormatStringBounded(buf, 8, 100, "%s", "abcdefghijkl"), 12);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(buf[8], '#');
    // Here the limit 3 is the smaller bound and cuts both the text and the result.
    EXPECT_EQ(FormatStringBounded(buf, 64, 3, "%s", "abcdefghijkl"), 3);
    EXPECT_STREQ(buf, "abc");
}

TEST(BoundedString, BadArgumentsAreReportedNotWritten)
{
    SCountFailures count;
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(FormatStringBounded(buf, 0, 10, "%s", "abc"), 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(FormatStringLimited(buf, -1, "%s", "abc"), 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(FormatString10(nullptr, "x"), 0);
    EXPECT_FALSE(StringCopyBounded(buf, 0, "abc"));
    // One report for each of the four bad calls above.
    EXPECT_EQ(s_nReported, 4);
}

TEST(BoundedString, CopyAndAppend)
{
    char buf[6];
    EXPECT_TRUE(StringCopyBounded(buf, sizeof(buf), "ab"));
    EXPECT_TRUE(StringAppendBounded(buf, sizeof(buf), "cd"));
    EXPECT_STREQ(buf, "abcd");
    // Four characters and a terminator are in use, so only the e fits. The cut text stays
    // terminated and false reports the loss.
    EXPECT_FALSE(StringAppendBounded(buf, sizeof(buf), "efg"));
    EXPECT_STREQ(buf, "abcde");
    std::memset(buf, 'z', sizeof(buf)); // no terminator at all
    // The call fails, yet leaves a terminator in the last byte, so the buffer can be read as a
    // string again.
    EXPECT_FALSE(StringAppendBounded(buf, sizeof(buf), "x"));
    EXPECT_EQ(buf[5], '\0');
}

TEST(BoundedString, SelfTestPassesAndRestoresTheCallback)
{
    SCountFailures count;
    EXPECT_EQ(SelfTestStringHelpers(), 0);
    EXPECT_EQ(GetAssertCallback(), &CountingCallback);
    EXPECT_EQ(s_nReported, 0);
}

TEST(Bmp24, ThreeByTwoLayout)
{
    const auto path = std::filesystem::temp_directory_path() / ("bmp24_" + std::to_string(::getpid()) + ".bmp");
    // Pixel (x, y) = bytes {0, x, y, 0x80 + x}.
    std::vector<uint8_t> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            px.insert(px.end(), {0, uint8_t(x), uint8_t(y), uint8_t(0x80 + x)});
    ASSERT_TRUE(WriteBmp24(path.c_str(), px.data(), 3, 2));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    // 54 header bytes and two rows. A row is 3 x 3 = 9 bytes, padded to 12 because BMP rows end on
    // a multiple of 4: 54 + 24 = 78. The checks below read just the low byte of each header
    // number, enough for values under 256.
    ASSERT_EQ(file.size(), 78u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[2], 78);
    EXPECT_EQ(file[10], 54);
    EXPECT_EQ(file[14], 40);
    EXPECT_EQ(file[18], 3);
    EXPECT_EQ(file[22], 2);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(file[34], 24); // image size: 2 rows of 12 bytes
    // First file row is the source's bottom row (y = 1): b3 b2 b1 per pixel, then 3 zero bytes.
    const std::vector<uint8_t> row0(file.begin() + 54, file.begin() + 66);
    EXPECT_EQ(row0, (std::vector<uint8_t>{0x80, 1, 0, 0x81, 1, 1, 0x82, 1, 2, 0, 0, 0}));
    EXPECT_EQ(file[66 + 1], 0); // top row: y = 0

    EXPECT_FALSE(WriteBmp24("/nonexistent-dir/x.bmp", px.data(), 3, 2));
    EXPECT_FALSE(WriteBmp24(path.c_str(), px.data(), 0, 2));
}
