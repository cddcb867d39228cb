/*
 * Checks how 8-bit and UTF-8 text turns into glyph codes, how UTF-8 folds to Latin-1, how numbers
 * become digit glyphs, and how the 16-bit string helpers behave. The fixture loads the common bank
 * before each of its tests, so expected codes follow from the offsets in FontTestBank. The current
 * code page and the banks are global state, and the fixture's teardown resets both. The string
 * helper test needs no bank, while the short-table test builds and unloads its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FontTestBank.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/text/String16.h"
#include "engine/foundation/text/ZorvFont.h"

namespace
{
using namespace FontTestBank;

class GlyphTextTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(LoadCommon()); }
    void TearDown() override
    {
        UnloadAll();
        SetCurrentCodePage(kCodePage8Bit);
    }
    // Converts into a buffer one entry larger than the capacity and filled with 0xBEEF, so the
    // check for 0 at the returned count proves that the converter wrote the terminator itself. The
    // result leaves the terminator out.
    static std::vector<GlyphCode> Utf8(const char* p, size_t nCapacity = 64)
    {
        std::vector<GlyphCode> out(nCapacity + 1, 0xBEEF);
        const int n = Utf8TextToGlyphs(out.data(), p, nCapacity);
        EXPECT_EQ(out[size_t(n)], 0);
        return std::vector<GlyphCode>(out.begin(), out.begin() + n);
    }
    // The returned count must equal the length up to the terminating 0. The capacity passed in
    // must not exceed the 128 bytes of the local buffer.
    static std::string Fold(const char* p, size_t nCapacity = 64)
    {
        char out[128];
        const int n = Utf8ToLatin1(p, out, nCapacity);
        EXPECT_EQ(size_t(n), std::strlen(out));
        return out;
    }
};
} // namespace

TEST_F(GlyphTextTest, EightBitTextGoesThroughTheCodePage)
{
    GlyphCode out[8];
    EXPECT_EQ(TextToGlyphs(out, "Ab", 8), 2);
    EXPECT_EQ(out[0], Glyph('A'));
    EXPECT_EQ(out[1], Glyph('b'));
    EXPECT_EQ(out[2], 0);
    // At most capacity - 1 codes; capacity 1 writes only the 0; capacity 0 writes nothing.
    EXPECT_EQ(TextToGlyphs(out, "abcdef", 3), 2);
    EXPECT_EQ(out[2], 0);
    // A marker other than 0 shows whether the call writes: capacity 1 replaces it by the
    // terminator, capacity 0 leaves it.
    out[0] = 0xBEEF;
    EXPECT_EQ(TextToGlyphs(out, "abc", 1), 0);
    EXPECT_EQ(out[0], 0);
    out[0] = 0xBEEF;
    EXPECT_EQ(TextToGlyphs(out, "abc", 0), 0);
    EXPECT_EQ(out[0], 0xBEEF);
    // The current code page serves ToGlyphs; an absent one converts nothing.
    EXPECT_EQ(CZorvFont::ToGlyphs("z", out, 8), 1);
    EXPECT_EQ(out[0], Glyph('z'));
    SetCurrentCodePage(kDebugCodePage);
    EXPECT_EQ(CZorvFont::ToGlyphs("z", out, 8), 0);
    EXPECT_EQ(out[0], 0);
}

TEST_F(GlyphTextTest, Utf8SequencesBecomeGlyphs)
{
    struct SCase
    {
        const char* m_pText;
        std::vector<GlyphCode> m_Expected;
    };
    // The bank has tables for leads 0xC2 to 0xC5 only, so 0xD0 gives the placeholder. C3 A9 gives
    // 1000 + 1 x 64 + 41 = 1105, and C5 BF gives 1000 + 3 x 64 + 63 = 1255, the last entry of the
    // last table.
    const SCase cases[] = {
        {"\xC3\xA9", {uint16_t(kUtf8Base + 64 + 0x29)}},                    // é: entry 0x29 of the 0xC3 table
        {"a\xC2\xA0z", {Glyph('a'), kUtf8Base + 0x20, Glyph('z')}},
        {"\xC5\xBF", {uint16_t(kUtf8Base + 3 * 64 + 0x3F)}},
        {"\xF0\x9F\x98\x80x", {kPlaceholder, Glyph('x')}},                    // four bytes, one placeholder
        {"\xE2\x82\xACx", {kPlaceholder, Glyph('x')}},
        {"\xD0\x96x", {kPlaceholder, Glyph('x')}},
        {"\x80x", {kPlaceholder, Glyph('x')}},                                // stray continuation byte
        {"\xC3", {}},                                                         // lead then the end: stops
        {"a\xF0\x9F", {Glyph('a'), kPlaceholder}},                            // cut sequence: stops at the end
        {"\xC3x", {kPlaceholder, Glyph('x')}},                                // lead without continuation
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Utf8(c.m_pText), c.m_Expected) << c.m_pText;
    // Capacity counts glyphs with the terminator, not bytes: 2 leaves room for one glyph, though
    // the text has two in four bytes.
    EXPECT_EQ(Utf8("\xC3\xA9\xC3\xA9", 2).size(), 1u);
    EXPECT_TRUE(Utf8("abc", 1).empty());
}

TEST_F(GlyphTextTest, Utf8FoldsToLatin1)
{
    EXPECT_EQ(Fold("\xC3\xA9"), "\xE9");
    EXPECT_EQ(Fold("\xC2\xA3 1"), "\xA3 1");
    // An accented C keeps its case and loses its accent, while C4 80 has no replacement here and
    // becomes an underscore.
    EXPECT_EQ(Fold("\xC4\x86\xC4\x8D\xC4\x80"), "Cc_");
    EXPECT_EQ(Fold("\xF0\x9F\x98\x80!"), "_!");
    EXPECT_EQ(Fold("ab\xC3"), "ab");
    EXPECT_EQ(Fold("abcdef", 4), "abc");
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(Utf8ToLatin1("abc", out, 0), 0);
    EXPECT_EQ(out[0], 'x');
}

TEST_F(GlyphTextTest, NumbersBecomeDigitGlyphs)
{
    CZorvFont* pFont = GetResourceFont(0x1030000);
    ASSERT_NE(pFont, nullptr);
    GlyphCode out[12];
    ASSERT_EQ(CZorvFont::NumberToGlyphs(pFont, 305, out), out);
    EXPECT_EQ(std::vector<GlyphCode>(out, out + 4), (std::vector<GlyphCode>{Glyph('3'), Glyph('0'), Glyph('5'), 0}));
    // A negative number is shown as a single 0, without a sign.
    CZorvFont::NumberToGlyphs(pFont, -7, out);
    EXPECT_EQ(std::vector<GlyphCode>(out, out + 2), (std::vector<GlyphCode>{Glyph('0'), 0}));
    // Ten digits and the terminator take 11 of the 12 entries; a caller's buffer needs at least 11
    // for the largest int.
    CZorvFont::NumberToGlyphs(pFont, 2147483647, out);
    EXPECT_EQ(WStrLen(out), 10u);
    // Once this unload has taken the digits away, the conversion returns null but still empties
    // the output.
    UnloadResourceTypes(1, 4);
    out[0] = 1;
    EXPECT_EQ(CZorvFont::NumberToGlyphs(pFont, 5, out), nullptr);
    EXPECT_EQ(out[0], 0);
}

TEST(String16, HelpersOnGlyphStrings)
{
    const uint16_t ab[] = {'a', 'b', 0}, abc[] = {'a', 'b', 'c', 0}, b[] = {'b', 0}, empty[] = {0};
    const uint16_t high[] = {0xF000, 0};
    // A string that is the beginning of another sorts before it.
    EXPECT_EQ(WStrCmp(ab, abc), -1);
    EXPECT_EQ(WStrCmp(b, abc), 1);
    EXPECT_EQ(WStrCmp(empty, empty), 0);
    EXPECT_EQ(WStrCmp(abc, abc), 0);
    EXPECT_EQ(WStrCmp(high, ab), 1); // unsigned comparison
    EXPECT_EQ(WStrLen(nullptr), 0u);
    uint16_t buf[16];
    EXPECT_EQ(WStrCopy(ab, buf), buf);
    WStrCat(abc, buf);
    WStrAppendChar('z', buf);
    const uint16_t expected[] = {'a', 'b', 'a', 'b', 'c', 'z', 0};
    EXPECT_EQ(WStrCmp(buf, expected), 0);
    EXPECT_EQ(WStrLen(buf), 6u);
}

TEST(GlyphTextShortTables, BytesPastAShortCodePageAreLeftOut)
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w(1);
    w.AddDataBlock("x", 1);
    // The order of the blocks matters: as in the common bank, the code page comes second and the
    // lead tables follow it.
    w.AddGlyphTable({1, 2, 3, 4});                    // 8-bit code page of four entries
    w.AddGlyphTable({7});                             // 0xC2 table of one entry
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    ASSERT_TRUE(LoadResourceStream(&stream, -1, -1));
    GlyphCode out[8];
    // Bytes index the table from 0: 2 gives entry 3, 0xFF lies past the four entries and is
    // dropped, 3 gives entry 4.
    EXPECT_EQ(TextToGlyphs(out, "\x02\xFF\x03", 8), 2);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
    // A two-byte sequence reads the lead's table, however short.
    EXPECT_EQ(Utf8TextToGlyphs(out, "\xC2\x80\x01", 8), 2);
    // Continuation 0x80 is entry 0 of the lead's table, and the plain byte 1 after it goes through
    // the code page to 2.
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 2);
    FontTestBank::UnloadAll();
}
