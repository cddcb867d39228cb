// The fonts' inline tags from the common resources: the escape code and the named rows, and text drawn
// with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "FontTestBank.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/text/InlineTagTable.h"
#include "engine/foundation/text/ZorvFont.h"

namespace
{
using namespace FontTestBank;

// Loads the test bank with the tag name blocks after its escape block (data blocks 10 on); bWithEscape
// false writes a bank that ends before the escape block.
bool LoadWithNames(const std::vector<std::vector<uint16_t>>& names, bool bWithEscape = true)
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w = bWithEscape ? MakeCommonWriter() : CResourceFileWriter(1);
    if (!bWithEscape)
        w.AddDataBlock("text", 5);
    for (const std::vector<uint16_t>& name : names)
    {
        if (name.empty())
            w.AddDataBlock("x", 1); // an odd-sized block is no glyph string
        else
            w.AddGlyphTable(name);
    }
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}

class InlineTagTableTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetFontDrawTarget(nullptr);
        SetInlineTagTable(nullptr);
        SetInlineTagEscape(-1);
        UnloadAll();
    }
};

TEST_F(InlineTagTableTest, TheBanksNamesMakeTheRowsOfTheirIndex)
{
    // Ten names: the two colours, four icons, four pad glyphs.
    std::vector<std::vector<uint16_t>> names;
    for (uint16_t i = 0; i < kInlineTagNameCount; ++i)
        names.push_back({uint16_t(20 + i), uint16_t(40 + i), 0});
    ASSERT_TRUE(LoadWithNames(names));
    ASSERT_EQ(FillInlineTagTable(), kInlineTagNameCount);
    EXPECT_EQ(GetInlineTagEscape(), kEscape);
    const STextTag* pRows = GetInlineTagTable();
    ASSERT_NE(pRows, nullptr);
    EXPECT_EQ(pRows[0].m_nKind, e_TagColour);
    EXPECT_EQ(pRows[0].m_nColour, 0xFF308030u);
    EXPECT_EQ(pRows[1].m_nColour, 0xFF008000u);
    EXPECT_EQ(pRows[1].m_pName[0], 21);
    EXPECT_EQ(pRows[1].m_pName[1], 41);
    EXPECT_EQ(pRows[1].m_pName[2], 0);
    for (int i = 2; i < kInlineTagNameCount; ++i)
    {
        const STextTag& row = pRows[i];
        EXPECT_EQ(row.m_nKind, e_TagIcon) << i;
        EXPECT_EQ(row.m_nIconTexture, kInlineTagIconTexture);
        EXPECT_FLOAT_EQ(row.m_fX0, 896.5f);
        EXPECT_FLOAT_EQ(row.m_fX1, 1023.5f);
        EXPECT_FLOAT_EQ(row.m_fY0, 128.0f * float(i - 2) + 0.5f) << i;
        EXPECT_FLOAT_EQ(row.m_fY1, 128.0f * float(i - 1) - 0.5f) << i;
        EXPECT_FLOAT_EQ(row.m_fScaleX, i < 6 ? 1.5f : 2.5f) << i;
    }
    EXPECT_EQ(pRows[kInlineTagNameCount].m_nKind, e_TagEnd);
}

TEST_F(InlineTagTableTest, MissingOrBrokenNamesLeaveTheirRowsOut)
{
    struct SCase
    {
        std::vector<std::vector<uint16_t>> names;
        int nRows;
        int nFirstKind; // of the first row
    };
    const SCase cases[] = {
        {{}, 0, e_TagEnd},                                 // no name block at all
        {{{}, {30, 0}}, 1, e_TagColour},                   // an odd-sized block, then the second colour
        {{{0}, {0}, {31, 0}}, 1, e_TagIcon},               // two empty names, then the first icon
        {{{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}}, 1, e_TagColour}, // cut to 15
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(LoadWithNames(c.names));
        EXPECT_EQ(FillInlineTagTable(), c.nRows) << c.names.size() << " blocks";
        EXPECT_EQ(GetInlineTagCount(), c.nRows);
        EXPECT_EQ(GetInlineTagTable()[0].m_nKind, c.nFirstKind);
        EXPECT_EQ(GetInlineTagTable()[c.nRows].m_nKind, e_TagEnd);
        EXPECT_EQ(GetInlineTagEscape(), kEscape);
        UnloadAll();
    }
    ASSERT_TRUE(LoadWithNames({{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}}));
    FillInlineTagTable();
    const GlyphCode* pName = GetInlineTagTable()[0].m_pName;
    int n = 0;
    while (pName[n])
        ++n;
    EXPECT_EQ(n, kMaxInlineTagNameLength);
}

TEST_F(InlineTagTableTest, WithoutTheEscapeBlockTheTagsStayOff)
{
    ASSERT_TRUE(LoadWithNames({}, false));
    EXPECT_EQ(FillInlineTagTable(), 0);
    EXPECT_EQ(GetInlineTagEscape(), -1);
}

TEST_F(InlineTagTableTest, AColourTagOfTheBankColoursTheTextAfterIt)
{
    const GlyphCode kGreen[] = {Glyph('g'), 0};
    ASSERT_TRUE(LoadWithNames({{kGreen[0], 0}}));
    ASSERT_EQ(FillInlineTagTable(), 1);
    CFontDrawRecorder recorder;
    recorder.SetDisplaySize(640, 480);
    SetFontDrawTarget(&recorder);
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    pFont->SetCoordinateFrame(3);
    pFont->m_nColour = 0x80FFFFFF;
    const GlyphCode text[] = {Glyph('A'), kEscape, kGreen[0], Glyph('B'), 0};
    float x = 0.0f, y = 0.0f;
    pFont->DrawText(&x, &y, text, false, 1, 0, true, true, false);
    ASSERT_EQ(recorder.Commands().size(), 2u) << "the tag itself draws nothing";
    EXPECT_EQ(recorder.Vertices(recorder.Commands()[0])->m_nColour, 0x80FFFFFFu);
    EXPECT_EQ(recorder.Vertices(recorder.Commands()[1])->m_nColour, 0x80308030u);
}

// What the caller-drawn rows' functions were asked.
struct SCalledBack
{
    std::vector<intptr_t> drawn, measured;
};
SCalledBack s_CalledBack;

void DrawCallbackRow(float* pX, float*, void* pContext, uint32_t, int)
{
    s_CalledBack.drawn.push_back(reinterpret_cast<intptr_t>(pContext));
    *pX += 30.0f;
}

void MeasureCallbackRow(float* pWidth, float* pHeight, void* pContext, uint32_t, int)
{
    s_CalledBack.measured.push_back(reinterpret_cast<intptr_t>(pContext));
    *pWidth = 30.0f;
    *pHeight = 10.0f;
}

// Caller-drawn rows follow the bank's ten rows when their names are in the banks (a missing one is left
// out), a registration refills a table already filled, and text with their tags reaches their functions
// with their contexts.
TEST_F(InlineTagTableTest, CallerDrawnRowsFollowWithTheirFunctionsAndContexts)
{
    std::vector<std::vector<uint16_t>> names;
    // Blocks 10 to 22: the ten rows, block 20 (no list of nested texts: two glyphs are no pair of ids),
    // then two callback names.
    for (uint16_t i = 0; i < kInlineTagNameCount + 3; ++i)
        names.push_back({uint16_t(20 + i), 0});
    ASSERT_TRUE(LoadWithNames(names));
    ASSERT_EQ(FillInlineTagTable(), kInlineTagNameCount);
    const SInlineTagCallbackRow rows[] = {
        {0x1020015, &DrawCallbackRow, &MeasureCallbackRow, reinterpret_cast<void*>(intptr_t(7))},
        {0x1020099, &DrawCallbackRow, &MeasureCallbackRow, reinterpret_cast<void*>(intptr_t(8))}, // no such block
        {0x1020016, &DrawCallbackRow, &MeasureCallbackRow, reinterpret_cast<void*>(intptr_t(9))},
    };
    EXPECT_EQ(SetInlineTagCallbackRows(rows, 3), 3);
    ASSERT_EQ(GetInlineTagCount(), kInlineTagNameCount + 2) << "refilled at the registration";
    const STextTag* pRows = GetInlineTagTable();
    EXPECT_EQ(pRows[kInlineTagNameCount].m_nKind, e_TagCallback);
    EXPECT_EQ(pRows[kInlineTagNameCount].m_pName[0], 31);
    EXPECT_EQ(pRows[kInlineTagNameCount].m_pContext, reinterpret_cast<void*>(intptr_t(7)));
    EXPECT_EQ(pRows[kInlineTagNameCount + 1].m_pName[0], 32);
    EXPECT_EQ(pRows[kInlineTagNameCount + 1].m_pContext, reinterpret_cast<void*>(intptr_t(9)));
    EXPECT_EQ(pRows[kInlineTagNameCount + 2].m_nKind, e_TagEnd);

    s_CalledBack = SCalledBack{};
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    const GlyphCode text[] = {Glyph('A'), kEscape, 32, Glyph('B'), 0};
    float w = 0.0f, h = 0.0f;
    CZorvFont::GetTextSize(pFont, text, &w, &h, false);
    EXPECT_EQ(s_CalledBack.measured, std::vector<intptr_t>{9});
    CFontDrawRecorder recorder;
    recorder.SetDisplaySize(640, 480);
    SetFontDrawTarget(&recorder);
    pFont->SetCoordinateFrame(3);
    pFont->DrawTextBatched(0.0f, 0.0f, text, 0.0f, 0u, 1.0f, 0, true, 0);
    EXPECT_EQ(s_CalledBack.drawn, std::vector<intptr_t>{9});

    // Without rows the table goes back to the bank's ten.
    EXPECT_EQ(SetInlineTagCallbackRows(nullptr, 0), 0);
    EXPECT_EQ(GetInlineTagCount(), kInlineTagNameCount);
}
// Loads the test bank with the ten tag names (blocks 10 to 19), the nested-text list (block 20) and
// the names and texts it points at.
struct SNestedBank
{
    std::vector<uint32_t> list;                      // ids, two a pair
    std::vector<std::pair<uint32_t, std::vector<uint16_t>>> names; // by increasing index, after 20
    std::vector<std::pair<uint32_t, const char*>> texts;            // by increasing index, after the names
};

bool LoadNestedBank(const SNestedBank& bank)
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w = MakeCommonWriter();
    for (uint16_t i = 0; i < kInlineTagNameCount; ++i)
        w.AddGlyphTable({uint16_t(20 + i), 0});
    std::vector<uint8_t> list;
    for (uint32_t nId : bank.list)
        for (int b = 0; b < 4; ++b)
            list.push_back(uint8_t(nId >> (8 * b)));
    if (!w.AddDataBlockAt(kInlineTagNestedList & 0xFFFF, list.data(), uint32_t(list.size())))
        return false;
    for (const auto& [nId, name] : bank.names)
        if (!w.AddGlyphTableAt(nId & 0xFFFF, name))
            return false;
    for (const auto& [nId, pText] : bank.texts)
        if (!w.AddDataBlockAt(nId & 0xFFFF, pText, uint32_t(std::strlen(pText) + 1)))
            return false;
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}

// Nested-text rows come from the bank's list after the ten rows: each tag stands for its text in the
// code page, measured and drawn as that text; pairs without a name or a text are left out, and a list
// that is not whole pairs adds nothing.
TEST_F(InlineTagTableTest, TheBanksNestedTextRowsStandForTheirTexts)
{
    SNestedBank bank;
    bank.list = {0x1020030, 0x1020040,  // "who" -> "xy"
                 0x1020031, 0x10200FF,  // no such text
                 0x1020099, 0x1020040,  // no such name
                 0x1020032, 0x1020041}; // "who2" -> "zz" (a later name that begins like an earlier one)
    bank.names = {{0x1020030, {Glyph('w'), Glyph('h'), Glyph('o'), 0}},
                  {0x1020031, {Glyph('n'), 0}},
                  {0x1020032, {Glyph('v'), Glyph('h'), Glyph('o'), Glyph('2'), 0}}};
    bank.texts = {{0x1020040, "xy"}, {0x1020041, "zz"}};
    ASSERT_TRUE(LoadNestedBank(bank));
    ASSERT_EQ(FillInlineTagTable(), kInlineTagNameCount + 2);
    const STextTag* pRows = GetInlineTagTable();
    const GlyphCode kXY[] = {Glyph('x'), Glyph('y'), 0};
    EXPECT_EQ(pRows[kInlineTagNameCount].m_nKind, e_TagNested);
    EXPECT_EQ(pRows[kInlineTagNameCount].m_pName[0], Glyph('w'));
    ASSERT_NE(pRows[kInlineTagNameCount].m_pNested, nullptr);
    EXPECT_TRUE(std::equal(kXY, kXY + 3, pRows[kInlineTagNameCount].m_pNested));
    EXPECT_EQ(pRows[kInlineTagNameCount + 1].m_pNested[0], Glyph('z'));
    EXPECT_EQ(pRows[kInlineTagNameCount + 2].m_nKind, e_TagEnd);

    // "A<who>B" measures as "AxyB".
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    const GlyphCode tagged[] = {Glyph('A'), kEscape, Glyph('w'), Glyph('h'), Glyph('o'), Glyph('B'), 0};
    const GlyphCode plain[] = {Glyph('A'), Glyph('x'), Glyph('y'), Glyph('B'), 0};
    float wTagged = 0.0f, hTagged = 0.0f, wPlain = 0.0f, hPlain = 0.0f;
    CZorvFont::GetTextSize(pFont, tagged, &wTagged, &hTagged, false);
    CZorvFont::GetTextSize(pFont, plain, &wPlain, &hPlain, false);
    EXPECT_FLOAT_EQ(wTagged, wPlain);
    // Drawn batched with nested texts on, it puts the same glyphs at the same places as "AxyB".
    auto Drawn = [pFont](const GlyphCode* pText) {
        CFontDrawRecorder recorder;
        recorder.SetDisplaySize(640, 480);
        SetFontDrawTarget(&recorder);
        pFont->SetCoordinateFrame(3);
        pFont->DrawTextBatched(0.0f, 0.0f, pText, 0.0f, 0u, 1.0f, 0, true, 0);
        SetFontDrawTarget(nullptr);
        std::vector<std::array<float, 4>> corners; // x, y, u, v of every vertex, in any batching order
        for (const SFontDrawCommand& command : recorder.Commands())
            for (int32_t i = 0; i < command.m_nVertexCount; ++i)
            {
                const SFontVertex& v = recorder.Vertices(command)[i];
                corners.push_back({v.m_fX, v.m_fY, v.m_fU, v.m_fV});
            }
        std::sort(corners.begin(), corners.end());
        return corners;
    };
    const auto plainCorners = Drawn(plain);
    EXPECT_FALSE(plainCorners.empty());
    EXPECT_EQ(Drawn(tagged), plainCorners);

    // Forged lists: one that is not whole pairs of ids adds no row; one longer than the rows kept for
    // nested texts is cut there, and the table still ends.
    struct SCase
    {
        size_t nPairs;
        bool bHalfPair;
        int nRows;
    };
    const SCase cases[] = {{4, true, kInlineTagNameCount},
                           {kMaxInlineTagNestedRows + 5, false, kInlineTagNameCount + kMaxInlineTagNestedRows}};
    for (const SCase& c : cases)
    {
        UnloadAll();
        bank.list.clear();
        for (size_t i = 0; i < c.nPairs; ++i)
            bank.list.insert(bank.list.end(), {0x1020030, 0x1020040});
        if (c.bHalfPair)
            bank.list.push_back(0x1020030);
        ASSERT_TRUE(LoadNestedBank(bank));
        EXPECT_EQ(FillInlineTagTable(), c.nRows) << c.nPairs;
        EXPECT_EQ(GetInlineTagTable()[c.nRows].m_nKind, e_TagEnd) << c.nPairs;
    }
}
// A nested text rewritten by its text id: the texts that name its tag measure as the new text from then
// on (each row standing for that text changes, the others keep theirs); an over-long text is cut to 127
// glyphs, a null one empties it, and a text no row stands for changes nothing.
TEST_F(InlineTagTableTest, ANestedTextRewrittenByItsTextIdIsWhatItsTagStandsFor)
{
    SNestedBank bank;
    bank.list = {0x1020030, 0x1020040,  // "who" -> "xy"
                 0x1020031, 0x1020041,  // "n" -> "zz"
                 0x1020032, 0x1020040}; // "v" -> "xy" as well
    bank.names = {{0x1020030, {Glyph('w'), Glyph('h'), Glyph('o'), 0}},
                  {0x1020031, {Glyph('n'), 0}},
                  {0x1020032, {Glyph('v'), 0}}};
    bank.texts = {{0x1020040, "xy"}, {0x1020041, "zz"}};
    ASSERT_TRUE(LoadNestedBank(bank));
    ASSERT_EQ(FillInlineTagTable(), kInlineTagNameCount + 3);
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    ASSERT_NE(pFont, nullptr);
    const auto Width = [pFont](std::vector<GlyphCode> text) {
        text.push_back(0);
        float w = 0.0f, h = 0.0f;
        CZorvFont::GetTextSize(pFont, text.data(), &w, &h, false);
        return w;
    };
    const std::vector<GlyphCode> who = {kEscape, Glyph('w'), Glyph('h'), Glyph('o')};
    const std::vector<GlyphCode> n = {kEscape, Glyph('n')};
    const std::vector<GlyphCode> v = {kEscape, Glyph('v')};

    const GlyphCode kBob[] = {Glyph('B'), Glyph('o'), Glyph('b'), 0};
    EXPECT_TRUE(SetInlineTagNestedText(0x1020040, kBob));
    const float fBob = Width({Glyph('B'), Glyph('o'), Glyph('b')});
    EXPECT_FLOAT_EQ(Width(who), fBob);
    EXPECT_FLOAT_EQ(Width(v), fBob) << "every row of that text";
    EXPECT_FLOAT_EQ(Width(n), Width({Glyph('z'), Glyph('z')})) << "another text's row keeps its text";

    std::vector<GlyphCode> longName(200, Glyph('m'));
    longName.push_back(0);
    EXPECT_TRUE(SetInlineTagNestedText(0x1020040, longName.data()));
    EXPECT_FLOAT_EQ(Width(who), Width(std::vector<GlyphCode>(kMaxInlineTagNestedLength, Glyph('m'))));
    EXPECT_TRUE(SetInlineTagNestedText(0x1020040, nullptr));
    EXPECT_FLOAT_EQ(Width(who), 0.0f);
    EXPECT_FALSE(SetInlineTagNestedText(0x1020042, kBob));
    EXPECT_FLOAT_EQ(Width(n), Width({Glyph('z'), Glyph('z')}));
}
} // namespace
