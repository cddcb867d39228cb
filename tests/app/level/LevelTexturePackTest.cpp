// The level texture pack's table checks and base names.
#include "app/level/LevelTexturePack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(LevelTexturePack, RoundTripAndBaseNames)
{
    const std::vector<uint8_t> a = {1, 2, 3};
    const std::vector<uint8_t> b = {4, 5};
    // The three names cover a backslash path, a bare name and a forward-slash path, and the last
    // one has no data.
    const std::vector<uint8_t> pack = WriteTexturePack({{"Levels\\tex\\rock.dds", a}, {"grass.dds", b}, {"x/y/z.dds", {}}});
    std::vector<STexturePackEntry> entries;
    ASSERT_TRUE(ParseTexturePack(pack.data(), pack.size(), "t", entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].sBase, "rock.dds");
    EXPECT_EQ(entries[1].sBase, "grass.dds") << "a name without a folder part is its own base";
    EXPECT_EQ(entries[2].sBase, "z.dds");
    EXPECT_EQ(entries[1].nSize, 2u);
    // The offset counts from the start of the pack, not of its data, so it indexes the pack
    // directly and finds the first byte of b.
    EXPECT_EQ(pack[entries[1].nOffset], 4);
    EXPECT_EQ(entries[2].nSize, 0u);
}

TEST(LevelTexturePack, CorruptPacksLoadNothing)
{
    const std::vector<uint8_t> good = WriteTexturePack({{"a.dds", {1, 2, 3, 4}}, {"b.dds", {5}}});
    struct SCase
    {
        const char* pWhat;
        std::vector<uint8_t> bytes;
    };
    std::vector<SCase> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header cut", {0, 0, 0, 0, 1}});
    cases.push_back({"data cut", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    // Keeps the 8-byte header, the whole first entry (a 1024-byte name and a 4-byte size) and 10
    // bytes of the second.
    cases.push_back({"table cut", std::vector<uint8_t>(good.begin(), good.begin() + 8 + 1028 + 10)});
    std::vector<uint8_t> huge = good;
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    cases.push_back({"count 0xFFFFFFFF", huge});
    std::vector<uint8_t> unterminated = good;
    // Overwrites the first entry's whole name field, so no terminating zero is left inside it.
    std::memset(unterminated.data() + 8, 'x', 1024);
    cases.push_back({"name without its end", unterminated});
    std::vector<uint8_t> negative = good;
    // The top byte of the first entry's little-endian size, which sets the sign bit.
    negative[8 + 1024 + 3] = 0x80;
    cases.push_back({"negative size", negative});
    std::vector<uint8_t> past = good;
    // The second size becomes 200 with one data byte left.
    past[8 + 1028 + 1024] = 200;
    cases.push_back({"second entry past the end", past});
    for (const SCase& c : cases)
    {
        std::vector<STexturePackEntry> entries;
        EXPECT_FALSE(ParseTexturePack(c.bytes.data(), c.bytes.size(), c.pWhat, entries)) << c.pWhat;
        // Even where the first entry is valid, as in the last case, none may be kept.
        EXPECT_TRUE(entries.empty()) << c.pWhat;
    }
    EXPECT_EQ(LoadLevelTexturePack("/nonexistent/.dds.mcc"), 0);
}
} // namespace
