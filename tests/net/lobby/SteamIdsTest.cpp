// Steam ids read from decimal text: digits only, no overflow.
#include "net/lobby/SteamIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(SteamIds, DecimalTextIsReadWhenItIsDigitsOnlyAndFits)
{
    // The signs, blanks and the hex prefix are listed because strtoull would accept several of
    // them, for example " 5", "+5" and even "-5".
    const struct
    {
        const char* pText;
        bool bRead;
        uint64_t nValue;
    } cases[] = {
        {"76561197960287930", true, 76561197960287930ull},
        {"0", true, 0},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0}, // one past the largest
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases)
    {
        // The value starts at 123 so that the rows expecting 0 prove that a refused text sets the
        // result to 0 and does not leave it untouched.
        uint64_t nValue = 123;
        EXPECT_EQ(Network::Int64FromText(c.pText, &nValue), c.bRead) << c.pText;
        EXPECT_EQ(nValue, c.nValue) << c.pText;
    }
    uint64_t nValue = 0;
    EXPECT_TRUE(Network::Int64FromText("123456", 3, &nValue)) << "only the given length";
    EXPECT_EQ(nValue, 123u);
    const std::string sLong(1500, '1');
    EXPECT_FALSE(Network::Int64FromText(sLong.c_str(), &nValue)) << "1,023 digits overflow";
    EXPECT_FALSE(Network::Int64FromText(nullptr, &nValue));

    // Eight bytes hold seven digits and the terminator, so the ten-digit number is cut to its
    // leading digits and the text still ends properly.
    char sText[8];
    Network::UInt64ToString(sText, sizeof(sText), 1234567890u);
    EXPECT_STREQ(sText, "1234567");
}
} // namespace
