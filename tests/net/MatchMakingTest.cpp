// The lobby data's text forms: base64 of the binary properties, property keys and decimal Steam ids.
#include "net/MatchMaking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(MatchMakingText, Base64HasNoPaddingAndItsDecoderSkipsWhatIsNotInTheAlphabet)
{
    char sText[16];
    // The 24 bits split into the six-bit groups 0, 1, 2 and 3, which are the letters A, B, C and
    // D. The first two bytes alone give 0, 1 and a last group of four zero bits filled up with
    // zeros, hence "ABA".
    const uint8_t aThree[] = {0x00, 0x10, 0x83};
    EXPECT_EQ(MatchMaking::Base64Encode(aThree, 3, sText, sizeof(sText)), 4u);
    EXPECT_STREQ(sText, "ABCD");
    EXPECT_EQ(MatchMaking::Base64Encode(aThree, 2, sText, sizeof(sText)), 3u);
    EXPECT_STREQ(sText, "ABA");
    EXPECT_EQ(MatchMaking::Base64Encode(aThree, 3, sText, 3), 0u) << "no room";

    uint8_t aOut[8] = {};
    // The space and both equals signs are passed over, so four letters remain: 24 bits, three
    // bytes.
    EXPECT_EQ(MatchMaking::Base64Decode("AB CD==", aOut, sizeof(aOut)), 3u);
    EXPECT_EQ(std::memcmp(aOut, aThree, 3), 0);
    // Three letters carry 18 bits: two whole bytes, and the two bits left over give no byte.
    EXPECT_EQ(MatchMaking::Base64Decode("ABA", aOut, sizeof(aOut)), 2u);
    EXPECT_EQ(std::memcmp(aOut, aThree, 2), 0);

    // Every byte value goes there and back; a longer text than the buffer is cut and says so.
    uint8_t aAll[256];
    for (int i = 0; i < 256; ++i)
        aAll[i] = uint8_t(i);
    char sLong[400];
    // 255 of the bytes form 85 groups of three, 340 letters, and the last byte takes two more.
    ASSERT_EQ(MatchMaking::Base64Encode(aAll, 256, sLong, sizeof(sLong)), 342u);
    uint8_t aBack[MatchMaking::kBinPropertyMax] = {};
    bool bCut = false;
    // The cut is only seen while kBinPropertyMax is below 256; the return value is then the full
    // capacity, and the bytes before the cut must still be right.
    EXPECT_EQ(MatchMaking::Base64Decode(sLong, aBack, MatchMaking::kBinPropertyMax, &bCut), MatchMaking::kBinPropertyMax);
    EXPECT_TRUE(bCut);
    EXPECT_EQ(std::memcmp(aBack, aAll, MatchMaking::kBinPropertyMax), 0);
}

TEST(MatchMakingText, SteamIdTextsAreDigitsOnlyAndNeverOverflow)
{
    struct SCase
    {
        const char* pText;
        bool bOk;
        uint64_t nValue;
    };
    // The second entry is the largest 64-bit value and the third is one more, which would wrap to
    // 0 if the overflow went unnoticed. Signs, leading spaces and empty text are refused as well.
    const SCase aCases[] = {
        {"76561197960287930", true, 76561197960287930ull},
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"99999999999999999999999", false, 0},
        {"12a4", false, 0},
        {"-5", false, 0},
        {" 7", false, 0},
        {"", false, 0},
    };
    for (const SCase& c : aCases)
    {
        uint64_t nValue = 0;
        EXPECT_EQ(MatchMaking::Int64FromText(c.pText, uint32_t(std::strlen(c.pText)), &nValue), c.bOk) << c.pText;
        // After a refusal the output is not compared, so the test does not fix what it holds then.
        if (c.bOk)
        {
            EXPECT_EQ(nValue, c.nValue) << c.pText;
        }
    }
    const std::string sTooLong(1024, '1');
    uint64_t nValue = 0;
    EXPECT_FALSE(MatchMaking::Int64FromText(sTooLong.c_str(), uint32_t(sTooLong.size()), &nValue));
    char sKey[16];
    MatchMaking::FormatLobbyKey(sKey, sizeof(sKey), "Int_", 12);
    EXPECT_STREQ(sKey, "Int_12");
}
} // namespace
