// The tuning values file and the text-id headers.
#include "../DataTestSupport.h"
#include "game/data/database/TextTable.h"
#include "game/data/config/TuningFile.h"
#include "game/data/database/GameDataWriter.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "support/Mutation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// Checks how tuning values and text ids are read from files, and that glyph texts stay unchanged
// in memory while others are read. The file tests write their input into a temporary folder, have
// CFileVar or CTextTable read it, then compare the values and the messages caught by CMessages.
// CFileVar is used through static calls, so its table outlives a test and is reset around each
// one. CTextTable has instances, yet GetTextId is static and depends on the table registered in
// ms_pTextHeaderParser. The last test builds a resource bank in memory instead and fetches its
// texts by id.
class TuningFileTest : public ::testing::Test
{
protected:
    void SetUp() override { CFileVar::ResetToDefaults(); }
    void TearDown() override { CFileVar::ResetToDefaults(); }
    // Rewrites the same file on each call. Nothing here resets the table in between, so a second
    // Load in one test starts from what the first one left.
    bool Load(const std::string& text) { return CFileVar::Load(m_folder.Write("GeneralVars2.dat", text).c_str()); }
    CTempFolder m_folder{"tuning_file"};
    CMessages m_messages;
};

TEST_F(TuningFileTest, DefaultsAndIndicesOutsideTheTable)
{
    // The indices sit at the ends of runs of equal defaults, so a shifted entry shows at a border:
    // 86 gives 100 and 87 gives 600. 157 is one past the last entry and -1 lies before the first;
    // both give 1.
    const struct
    {
        int nIndex;
        float fValue;
    } cases[] = {{0, 100.0f},  {86, 100.0f}, {87, 600.0f}, {103, 600.0f}, {104, 100.0f}, {134, 100.0f},
                 {135, 600.0f}, {137, 600.0f}, {138, 6.0f}, {141, 6.0f},   {142, 55.0f},  {143, 0.0f},
                 {144, 0.75f}, {145, 0.75f}, {146, 10.0f}, {156, 10.0f},  {157, 1.0f},   {-1, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CFileVar::GetValue(c.nIndex), c.fValue) << c.nIndex;
    EXPECT_STREQ(CFileVar::GetName(109), "Perso Stamina, sprint delay par sec recover apres jauge \xE0 0");
    EXPECT_EQ(CFileVar::GetName(157), nullptr);
}

TEST_F(TuningFileTest, KeysSetEveryNameTheyBegin)
{
    // A key matches each name that starts with it. The first line therefore sets the four entries
    // 18 to 21, and with "Minimap Sight" (143) and "Poids..." (156) six entries count as found.
    ASSERT_TRUE(Load("AUBE couleur lune :0.5\r\n"
                     "heure aube 7\n"               // no colon: ignored
                     "unknown key:3\n"              // no such name: ignored
                     "Minimap Sight:abc\n"          // no number: found, value kept
                     "Poids, chute limite d\xE9gats(%):25\n"
                     "heure crepuscule:19"));       // last line without a line feed: not parsed
    for (int i = 18; i <= 21; ++i)
        EXPECT_FLOAT_EQ(CFileVar::GetValue(i), 0.5f) << i;
    // Entry 22 is the neighbour just past the run and must not be caught by the key.
    EXPECT_FLOAT_EQ(CFileVar::GetValue(22), 100.0f);
    EXPECT_FLOAT_EQ(CFileVar::GetValue(0), 100.0f);
    EXPECT_FALSE(CFileVar::IsFound(0));
    // Found and set are separate: "abc" marks the entry as found, so it is not reported, while its
    // value stays at the default 0.
    EXPECT_TRUE(CFileVar::IsFound(143));
    EXPECT_FLOAT_EQ(CFileVar::GetValue(143), 0.0f);
    EXPECT_FLOAT_EQ(CFileVar::GetValue(156), 25.0f);
    EXPECT_FLOAT_EQ(CFileVar::GetValue(1), 100.0f);
    // Every entry never found is reported once, after the read.
    EXPECT_EQ(m_messages.Texts().size(), 157u - 6u);
    // The reports follow table order, so entry 0 comes first. Its line had no colon, which leaves
    // it unfound.
    EXPECT_EQ(m_messages.Texts().front(),
              "error reading File Var " + m_folder.File("GeneralVars2.dat") + ", Var \"heure aube\" not found");

    // A second read reports only the names never found.
    m_messages.Clear();
    // An empty key begins every name, so this one line sets all entries to 5 and marks them found,
    // which leaves nothing to report.
    ASSERT_TRUE(Load(":5\n"));
    for (int i = 0; i < CFileVar::kCount; ++i)
        ASSERT_FLOAT_EQ(CFileVar::GetValue(i), 5.0f) << i;
    EXPECT_TRUE(m_messages.Texts().empty());
}

TEST_F(TuningFileTest, ALineOf512CharactersEndsTheParse)
{
    // The 600-character line stands between two good ones: entry 0, set before it, takes 1, and
    // entry 1, set after it, keeps its default.
    ASSERT_TRUE(Load("heure aube:1\n" + std::string(600, 'x') + "\nheure crepuscule:2\n"));
    EXPECT_FLOAT_EQ(CFileVar::GetValue(0), 1.0f);
    EXPECT_FLOAT_EQ(CFileVar::GetValue(1), 100.0f) << "lines after the long one are not applied";
    ASSERT_TRUE(Load(std::string(511, 'y') + "\nheure crepuscule:2\n"));
    EXPECT_FLOAT_EQ(CFileVar::GetValue(1), 2.0f) << "511 characters are still a line";
    // The explicit length 18 is needed because the text holds a zero byte: "heure aube:9" and its
    // line feed take 13 bytes, and a string built without a length would end there.
    ASSERT_TRUE(Load(std::string("heure aube:9\n\0\x01\xFF:\n", 18) + "JOUR heure plein jour:12\n"));
    EXPECT_FLOAT_EQ(CFileVar::GetValue(0), 9.0f);
    EXPECT_FLOAT_EQ(CFileVar::GetValue(34), 12.0f) << "binary bytes on a line of their own change nothing else";
}

TEST_F(TuningFileTest, AMissingFileChangesNothing)
{
    // The failed open is told by the return value and a message; entry 142 still has its default
    // 55.
    EXPECT_FALSE(CFileVar::Load(m_folder.File("none.dat").c_str()));
    EXPECT_EQ(m_messages.Last(), "Can't open file : " + m_folder.File("none.dat"));
    EXPECT_FLOAT_EQ(CFileVar::GetValue(142), 55.0f);
}

class TextTableTest : public ::testing::Test
{
protected:
    CTempFolder m_folder{"text_table"};
    CMessages m_messages;
};

TEST_F(TextTableTest, HeaderDefinesNamesAndTheFirstHeaderWins)
{
    CTextTable table;
    // GetTextId below names no table, so the lookups depend on the constructor having registered
    // this one.
    ASSERT_EQ(CTextTable::ms_pTextHeaderParser, &table);
    // Covers a tab as separator, a carriage return before the line feed, a name without a value,
    // and a number without 0x, which is still read as hexadecimal: 1A2B gives 0x1A2B.
    ASSERT_TRUE(table.Parse(m_folder.Write("Common.h", "// texts\n#ifndef X\n#define TXT_HELLO 0x123\n"
                                                        "#define\tTXT_TAB 0x01025807\r\n"
                                                        "#define TXT_SHARED 0x10\n"
                                                        "#define TXT_NOVALUE\n"
                                                        "#define TXT_HEX 1A2B\n"
                                                        "#endif\n").c_str()));
    // TXT_SHARED comes again with 0x20, but the lookup must still give 0x10 from the header parsed
    // first.
    ASSERT_TRUE(table.Parse(m_folder.Write("Local.h", "#define TXT_SHARED 0x20\n#define TXT_LOCAL 0x7\n").c_str()));
    // Names are compared whole and with case: TXT_HELL does not match TXT_HELLO, nor does
    // txt_hello. Unknown, empty and null names all give -1.
    const struct
    {
        const char* pName;
        int32_t nId;
    } cases[] = {{"TXT_HELLO", 291},     {"TXT_HELL", -1},   {"TXT_TAB", 0x1025807}, {"TXT_SHARED", 0x10},
                 {"TXT_LOCAL", 7},       {"TXT_NOVALUE", -1}, {"TXT_HEX", 0x1A2B},   {"txt_hello", -1},
                 {"", -1},               {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CTextTable::GetTextId(c.pName), c.nId) << (c.pName ? c.pName : "null");
    EXPECT_EQ(table.GetTableCount(), 2);
}

TEST_F(TextTableTest, PrefixesMissingFilesAndTheSeventeenthTable)
{
    CTextTable table;
    EXPECT_FALSE(table.Parse(m_folder.File("none.h").c_str()));
    EXPECT_EQ(m_messages.Last(), "Le fichier '" + m_folder.File("none.h") + "' est introuvable");
    // The file exists, but no line passes the filter; that counts as a failure and has its own
    // message.
    EXPECT_FALSE(table.LoadTextIds(m_folder.Write("Other.h", "#define OTHER_A 1\n").c_str(), "SND_"));
    EXPECT_EQ(m_messages.Last(), "Aucune ligne de trouv\xEF\xBF\xBD avec le filtre 'SND_'");
    ASSERT_TRUE(table.LoadTextIds(m_folder.Write("Sounds.h", "#define SND_SHOT 0x30\n").c_str(), "SND_"));
    EXPECT_EQ(table.FindTextId("SND_SHOT"), 0x30);
    // The lookup skips as many characters as the prefix has, here four, and compares the rest:
    // "XXXXSHOT" and "SND_SHOT" both leave "SHOT".
    EXPECT_EQ(table.FindTextId("XXXXSHOT"), 0x30) << "the prefix itself is not compared";
    EXPECT_EQ(table.FindTextId("SND"), -1) << "shorter than the prefix";

    // A line longer than 256 characters ends the header's count.
    ASSERT_TRUE(table.Parse(m_folder.Write("Long.h", "#define LONG_A 1\n" + std::string(300, 'z') + "\n#define LONG_B 2\n").c_str()));
    EXPECT_EQ(CTextTable::GetTextId("LONG_A"), 1);
    EXPECT_EQ(CTextTable::GetTextId("LONG_B"), -1);
    // Sounds.h and Long.h each took a table; the missing file and the one without a match took
    // none.
    EXPECT_EQ(table.GetTableCount(), 2);
    CTextTable plain;
    // The limit is per object, as the two tables held above do not count here, and parsing the
    // same file again takes a new table each time.
    for (int i = 0; i < CTextTable::kMaxTables; ++i)
        ASSERT_TRUE(plain.Parse(m_folder.File("Long.h").c_str())) << i;
    EXPECT_FALSE(plain.Parse(m_folder.File("Long.h").c_str())) << "a seventeenth table";
    EXPECT_EQ(plain.GetTableCount(), CTextTable::kMaxTables);
}
// Mutated text-id headers (bytes changed, numbers replaced, cut short, lines repeated, noise inserted): each is
// refused with a message or read, and every "#define" line left whole still gives its name's id.
TEST_F(TextTableTest, MutatedHeadersKeepTheIdsOfTheirWholeLines)
{
    std::vector<std::pair<std::string, int32_t>> names;
    // 7919 and 1000 share no factor, so the 40 numbers differ (0, 919, 838, ...) and are out of
    // order; the ids rise in steps of 3.
    for (int i = 0; i < 40; ++i)
        names.emplace_back("TXT_NAME_" + std::to_string(i * 7919 % 1000), 0x1020000 + i * 3);
    const std::string sPath = m_folder.File("Common.h");
    ASSERT_TRUE(WriteTextHeader(sPath.c_str(), names));
    const std::string sGood = m_folder.Read("Common.h");
    testsupport::CByteMutator mutator(0x7E47u);
    for (int nCase = 0; nCase < 210; ++nCase)
    {
        SCOPED_TRACE("case " + std::to_string(nCase) + " (" + testsupport::CByteMutator::TextKindName(nCase) + ")");
        const std::string sText = mutator.MutateText(sGood, nCase);
        m_folder.Write("Common.h", sText);
        // Without this, a message from an earlier case could satisfy the check on a refused
        // header.
        m_messages.Clear();
        CTextTable table;
        if (!table.Parse(sPath.c_str()))
        {
            EXPECT_FALSE(m_messages.Texts().empty());
            continue;
        }
        // (A carriage return splits lines for the reading but not for the count: then the count decides
        // which lines are read, and names are not checked.)
        if (sText.find('\r') != std::string::npos)
            continue;
        for (const auto& [sName, nId] : names)
        {
            char line[96];
            // The line feeds at both ends make the search match whole lines, so an id with an
            // extra digit after it is not taken for the right one.
            std::snprintf(line, sizeof line, "\n#define %s 0x%x\n", sName.c_str(), unsigned(nId));
            // A whole line that is the first of its name.
            const std::string sFrom = "\n" + sText;
            const size_t nAt = sFrom.find(line);
            // nAt is the line feed before the line, so the line's own "#define" starts at nAt + 1.
            // With nAt 50 its own start gives 52 < 51, false, and the name is checked; an earlier
            // definition at 10 gives 11 < 51, and the name is skipped, since that other line may
            // decide the id.
            if (nAt == std::string::npos || sFrom.find("#define " + sName + " ") + 1 < nAt + 1)
                continue;
            EXPECT_EQ(CTextTable::GetTextId(sName.c_str()), nId) << sName;
        }
    }
}

} // namespace

namespace
{
// A bank whose texts 0x1020002 and 0x1020003 are "ABAB" and "AB" (0x1020001 is the code page).
bool LoadTwoTexts()
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w(1);
    // The lengths include the terminating zero, as in 5 for "ABAB". The order of the blocks
    // matters too, since the ids follow it.
    w.AddDataBlock("A", 2);
    std::vector<uint16_t> page(256);
    // Each byte becomes a glyph 100 higher, so 'A' (65) gives 165 and 'B' (66) gives 166.
    // Untranslated bytes would stand out at once.
    for (int b = 0; b < 256; ++b)
        page[size_t(b)] = uint16_t(b + 100);
    w.AddGlyphTable(page);
    w.AddDataBlock("ABAB", 5);
    w.AddDataBlock("AB", 3);
    const std::vector<uint8_t> bytes = w.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}

// Copies the codes up to the terminating zero; a null pointer gives an empty list.
std::vector<GlyphCode> Glyphs(const GlyphCode* p)
{
    std::vector<GlyphCode> glyphs;
    for (; p && *p; ++p)
        glyphs.push_back(*p);
    return glyphs;
}
} // namespace

// Screens keep the text a button was given and draw it every frame: a text read later must not change it.
TEST(TextTableTexts, EachTextKeepsItsOwnGlyphsWhileOthersAreRead)
{
    ASSERT_TRUE(LoadTwoTexts());
    // Both texts are fetched before either is compared: a buffer shared between them would show
    // the second text under the first pointer.
    const GlyphCode* pLong = CTextTable::GetText(0x1020002);
    const GlyphCode* pShort = CTextTable::GetText(0x1020003);
    ASSERT_NE(pLong, nullptr);
    ASSERT_NE(pShort, nullptr);
    const std::vector<GlyphCode> longGlyphs = {165, 166, 165, 166}, shortGlyphs = {165, 166};
    EXPECT_EQ(Glyphs(pLong), longGlyphs) << "the first text after the second was read";
    EXPECT_EQ(Glyphs(pShort), shortGlyphs);
    EXPECT_EQ(CTextTable::GetText(0x1020002), pLong) << "read again into its own glyphs";
    EXPECT_EQ(Glyphs(pShort), shortGlyphs);
    EXPECT_EQ(CTextTable::GetText(0x1020009), nullptr);
    // The banks are global, so they are cleared for the tests that follow.
    InitResourceBanks();
}
