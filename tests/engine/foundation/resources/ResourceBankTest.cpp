/*
 * Builds resource files in memory with the writer, loads them through the bank loader and checks
 * what can be found afterwards by packed id. A file passes as a header followed by the sections of
 * types 0 to 3; handlers registered per bank and type turn each element into an item. Handlers
 * must be registered before a load, and unloading puts default ones back, so tests that load twice
 * register twice. Banks, handlers and the texture uploader are global, which is why the fixture
 * initialises the banks before each test and unloads them after it. Damaged and truncated files
 * are tried as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/engine/foundation/text/FontTestBank.h"
#include "tests/engine/foundation/FoundationTestFolder.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/foundation/text/ZorvFont.h"

namespace
{
class ResourceBankTest : public ::testing::Test
{
protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, so it is in place
    // for the whole of loading and unloading.
    FontTestBank::CQuietMessageBoxes m_Quiet;
    void SetUp() override { InitResourceBanks(); }
    void TearDown() override { FontTestBank::UnloadAll(); }

    // nMask has one bit per type, 0x2 for textures and 0x4 for data blocks, and -1 selects
    // everything. nBank replaces the bank named in the file unless it is -1. The stream only
    // borrows the bytes, which must outlive the call.
    static bool Load(const std::vector<uint8_t>& bytes, int32_t nMask, int nBank)
    {
        CMemoryResourceStream stream(bytes.data(), bytes.size());
        return LoadResourceStream(&stream, nMask, nBank);
    }
};

// Records what the handlers saw.
struct SCallLog
{
    int m_nBegins = 0, m_nLoads = 0, m_nFrees = 0, m_nEnds = 0;
    // -1 shows that no begin handler ran, since a logged count would replace it.
    int32_t m_nHeaderCount = -1;
    std::vector<uint32_t> m_aLengths;
};
void LogBegin(const SResourceFileHeader* h, void* c)
{
    auto* log = static_cast<SCallLog*>(c);
    ++log->m_nBegins;
    log->m_nHeaderCount = h->m_aCount[2];
}
void* LogLoad(CResourceStream* s, void* c)
{
    auto* log = static_cast<SCallLog*>(c);
    ++log->m_nLoads;
    // An element starts with 8 bytes, the first four of which hold the payload length.
    uint8_t head[8];
    if (!s->Read(head, 8, 1))
        return nullptr;
    uint32_t n;
    std::memcpy(&n, head, 4);
    log->m_aLengths.push_back(n);
    // The context doubles as the item: it is not null, so the element counts as loaded and is
    // later passed to the free handler.
    return c; // leaves the payload unread: the window skips it
}
void LogFree(void*, void* c) { ++static_cast<SCallLog*>(c)->m_nFrees; }
void LogEnd(void* c) { ++static_cast<SCallLog*>(c)->m_nEnds; }

// A device side that takes every final texture record.
int s_nUploads = 0, s_nWhitePages = 0, s_nReleases = 0;
bool CountUpload(SResourceTexture* pRecord)
{
    ++s_nUploads;
    uint32_t nTexel = 0;
    std::memcpy(&nTexel, pRecord->m_aTexels.data(), 4);
    // Looks only at the low 24 bits of the first texel, so white counts whatever its top byte is.
    s_nWhitePages += (nTexel & 0xFFFFFF) == 0xFFFFFF;
    pRecord->m_nTextureHandle = 100 + s_nUploads;
    return true;
}
void CountRelease(SResourceTexture* pRecord)
{
    ++s_nReleases;
    pRecord->m_nTextureHandle = -1;
}
} // namespace

TEST_F(ResourceBankTest, PackedIdsFindItemsAndNullOutsideTheSlot)
{
    ASSERT_TRUE(FontTestBank::LoadCommon());
    EXPECT_EQ(GetResourceCount(1, 2), 10);
    uint32_t nSize = 0;
    // An id packs the bank from bit 24 up, the type in the next 8 bits and the index in the low
    // 16: 0x1020000 is bank 1, type 2, index 0.
    const char* pText = static_cast<const char*>(GetResourceData(0x1020000, &nSize));
    ASSERT_NE(pText, nullptr);
    EXPECT_STREQ(pText, "text");
    // Four letters and the terminating zero.
    EXPECT_EQ(nSize, 5u);
    EXPECT_NE(GetResource(0x1020009), nullptr);
    EXPECT_EQ(GetResource(0x102000A), nullptr);  // index equal to the count
    EXPECT_EQ(GetResource(0x1040000), nullptr);  // type 4
    EXPECT_EQ(GetResource(0x10000000), nullptr); // bank 16
    EXPECT_EQ(GetResource(0x0020000), nullptr);  // bank 0 never loaded
    EXPECT_NE(GetResourceFont(kDefaultFontId), nullptr);
    EXPECT_TRUE(CheckDefaultFont());
    // Blocks share one allocation back to back, in file order.
    EXPECT_EQ(static_cast<const uint8_t*>(GetResource(0x1020001)), reinterpret_cast<const uint8_t*>(pText) + 5);
    // The sound slot had no handler: its element was skipped and its item is null.
    EXPECT_EQ(GetResourceCount(1, 0), 1);
    EXPECT_EQ(GetResource(0x1000000), nullptr);
    SResourceTexture* pTexture = GetResourceTextureRecord(0x1010000);
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(pTexture->m_nWidth, 4);
    EXPECT_EQ(pTexture->m_nFlag, 1u); // a zero flag word is passed on as 1
}

TEST_F(ResourceBankTest, TypeMaskOfTexturesSkipsSoundsAndStopsAfterTheTextureSection)
{
    RegisterStandardResourceHandlers(1);
    SCallLog sounds, data;
    // These registrations come after the standard ones and replace them for types 0 and 2, so any
    // call for a section that should be skipped would show up in the logs.
    RegisterResourceType(1, 0, LogLoad, &sounds, nullptr, nullptr, LogBegin, &sounds, nullptr, nullptr);
    RegisterResourceType(1, 2, LogLoad, &data, nullptr, nullptr, LogBegin, &data, nullptr, nullptr);
    const std::vector<uint8_t> bytes = FontTestBank::MakeCommonWriter().Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    EXPECT_TRUE(LoadResourceStream(&stream, 0x2, -1));
    EXPECT_NE(GetResourceTextureRecord(0x1010000), nullptr);
    EXPECT_EQ(sounds.m_nLoads + sounds.m_nBegins + data.m_nLoads + data.m_nBegins, 0);
    EXPECT_FALSE(IsResourceSlotLoaded(1, 0));
    EXPECT_FALSE(IsResourceSlotLoaded(1, 2));
    EXPECT_FALSE(IsResourceSlotLoaded(1, 3));
    // The stream stands right after the texture section: header, the 40-byte sound, the 4 x 4 texture.
    EXPECT_EQ(stream.Remaining(), bytes.size() - (56 + 48 + 8 + 8 + 64));
}

TEST_F(ResourceBankTest, BankFromTheCallOverridesTheFile)
{
    RegisterStandardResourceHandlers(4);
    // The file names bank 3 but the call says 4. Only bank 4 has handlers registered, and the ids
    // follow the call too.
    ASSERT_TRUE(Load(FontTestBank::MakeCommonWriter(3).Build(), -1, 4));
    EXPECT_NE(GetResourceFont(0x4030000), nullptr);
    EXPECT_FALSE(IsResourceSlotLoaded(3, 3));
}

TEST_F(ResourceBankTest, UnloadingBankFifteenTexturesRestoresDefaultHandlers)
{
    RegisterStandardResourceHandlers(15);
    const std::vector<uint8_t> bytes = FontTestBank::MakeCommonWriter(15).Build();
    ASSERT_TRUE(Load(bytes, -1, -1));
    ASSERT_NE(GetResource(0xF010000), nullptr);
    // The second argument is a mask, not a type: 2 is bit 1, the textures.
    UnloadResourceTypes(15, 2);
    EXPECT_EQ(GetResourceCount(15, 1), 0);
    EXPECT_EQ(GetResource(0xF010000), nullptr);
    EXPECT_NE(GetResourceFont(0xF030000), nullptr); // other types stay
    // Default handlers: loading the textures again without registering reads nothing.
    ASSERT_TRUE(Load(bytes, 0x2, -1));
    // The count comes from the file's header and is set even though the default handlers produce
    // no item.
    EXPECT_EQ(GetResourceCount(15, 1), 1);
    EXPECT_EQ(GetResource(0xF010000), nullptr);
}

TEST_F(ResourceBankTest, UnselectedDdsElementIsSkippedByItsInnerCount)
{
    CResourceFileWriter w(2);
    // The element header claims 4 bytes while the payload has 300. Skipping by the claimed length
    // would land inside the 0xDD bytes, and the block "after" would never be found.
    w.AddDdsTexture(8, 8, 1, std::vector<uint8_t>(300, 0xDD), 4); // header length says 4
    w.AddTexture(2, 2, 1, std::vector<uint32_t>(4, 7));
    w.AddDataBlock("after", 6);
    RegisterStandardResourceHandlers(2);
    // Only data blocks are selected, so the loader has to step over both textures to reach them.
    ASSERT_TRUE(Load(w.Build(), 0x4, -1));
    EXPECT_STREQ(static_cast<const char*>(GetResource(0x2020000)), "after");

    // Selected, the DDS texture keeps its bytes and the next texture follows it.
    UnloadResourceTypes(2, 0xF);
    RegisterStandardResourceHandlers(2);
    ASSERT_TRUE(Load(w.Build(), -1, -1));
    SResourceTexture* pDds = GetResourceTextureRecord(0x2010000);
    ASSERT_NE(pDds, nullptr);
    EXPECT_EQ(pDds->m_nFormat, kTextureFormatDds);
    EXPECT_EQ(pDds->m_aTexels.size(), 300u);
    EXPECT_EQ(pDds->m_nFlag, 0u);
    ASSERT_NE(GetResourceTextureRecord(0x2010001), nullptr);
    EXPECT_EQ(GetResourceTextureRecord(0x2010001)->m_nWidth, 2);
}

// Textures written at chosen indexes (the menus' textures lie near index 0x440) read back at their ids with
// their sizes; the empty elements between read as absent, and the data section after them is still found.
TEST_F(ResourceBankTest, TexturesWrittenAtSparseIndexesReadBackAtTheirIdsAndTheGapsAreAbsent)
{
    CResourceFileWriter w(0);
    w.AddTexture(2, 2, 0, std::vector<uint32_t>(4, 0xFFFFFFFFu));
    // Ids without a written texture up to 0x3BA are filled with empty elements, because an
    // element's index is simply its position in the section.
    ASSERT_TRUE(w.AddTextureAt(0x3BA, 4, 2, 0, std::vector<uint32_t>(8, 0xFF0000FFu)));
    ASSERT_TRUE(w.AddTextureAt(0x440, 8, 8, 0, std::vector<uint32_t>(64, 0xFF00FF00u)));
    EXPECT_FALSE(w.AddTextureAt(0x3BA, 2, 2, 0, std::vector<uint32_t>(4, 0))) << "taken";
    EXPECT_FALSE(w.AddTextureAt(0x10000, 2, 2, 0, std::vector<uint32_t>(4, 0))) << "beyond 16 bits";
    // The count is the highest index plus one, 0x440 + 1; the two refused calls added nothing.
    EXPECT_EQ(w.GetCount(e_ResourceTexture), 0x441);
    w.AddDataBlock("after", 6);
    RegisterStandardResourceHandlers(0);
    ASSERT_TRUE(Load(w.Build(), -1, -1));
    struct SCase
    {
        uint32_t nId;
        int32_t nWidth; // 0: absent
    };
    // Takes the neighbours of the written indexes as well, so a shift by one element would be
    // noticed.
    const SCase cases[] = {{0x10000, 2}, {0x10001, 0}, {0x103B9, 0}, {0x103BA, 4}, {0x103BB, 0}, {0x1043F, 0}, {0x10440, 8}};
    for (const SCase& c : cases)
    {
        const SResourceTexture* pTexture = GetResourceTextureRecord(c.nId);
        if (c.nWidth == 0)
        {
            EXPECT_EQ(pTexture, nullptr) << std::hex << c.nId;
            continue;
        }
        ASSERT_NE(pTexture, nullptr) << std::hex << c.nId;
        EXPECT_EQ(pTexture->m_nWidth, c.nWidth) << std::hex << c.nId;
    }
    EXPECT_STREQ(static_cast<const char*>(GetResource(0x0020000)), "after");
}

TEST_F(ResourceBankTest, HandlersSeeBeginLoadFreeEndAndStayInsideTheirElement)
{
    SCallLog log;
    // One log serves all four callbacks, so its counters show the whole life of the slot.
    RegisterResourceType(5, 2, LogLoad, &log, LogFree, &log, LogBegin, &log, LogEnd, &log);
    // The older form without a begin handler keeps the registered one.
    RegisterResourceType(5, 2, LogLoad, &log, LogFree, &log, LogEnd, &log);
    CResourceFileWriter w(5);
    w.AddDataBlock("abc", 3);
    w.AddDataBlock("defgh", 5);
    ASSERT_TRUE(Load(w.Build(), -1, -1));
    EXPECT_EQ(log.m_nBegins, 1);
    EXPECT_EQ(log.m_nHeaderCount, 2);
    // The load handler left "abc" unread. Reading 5 as the second length proves that the loader
    // moved to the next element by itself.
    EXPECT_EQ(log.m_aLengths, (std::vector<uint32_t>{3, 5}));
    UnloadResourceTypes(5, 4);
    // Free runs once per item, end once for the whole slot.
    EXPECT_EQ(log.m_nFrees, 2);
    EXPECT_EQ(log.m_nEnds, 1);
}

TEST_F(ResourceBankTest, HeaderFaultsAreReportedAndBadBanksRefused)
{
    RegisterStandardResourceHandlers(1);
    CResourceFileWriter w = FontTestBank::MakeCommonWriter();
    // Wrong magic and a newer version: reported, loading goes on.
    std::memcpy(w.Header().m_aMagic, "XXXX", 4);
    w.Header().m_nVersion = 3;
    EXPECT_TRUE(Load(w.Build(), -1, -1));
    EXPECT_NE(GetResourceFont(kDefaultFontId), nullptr);
    // Empties the banks first, so that the loop at the end can tell whether a refused load left
    // anything behind.
    FontTestBank::UnloadAll();

    CResourceFileWriter bad(16);
    bad.AddDataBlock("x", 1);
    EXPECT_FALSE(Load(bad.Build(), -1, -1));
    // A valid file is refused as well when the call asks for bank 16; the banks run from 0 to 15.
    EXPECT_FALSE(Load(FontTestBank::MakeCommonWriter().Build(), -1, 16));
    for (int b = 0; b < kResourceBankCount; ++b)
        EXPECT_FALSE(IsResourceSlotLoaded(b, 2));
}

TEST_F(ResourceBankTest, DataBlocksBeyondTheirPoolAreRefused)
{
    CResourceFileWriter w(1);
    w.AddDataBlock("1234", 4);
    w.AddDataBlock("5678", 4);
    // The header fields set below have to survive Build, which is what this switch is for.
    w.KeepHeaderCounts(true);
    w.Header().m_aCount[2] = 2;
    // Two element headers of 8 bytes and 6 bytes of pool make 22. The first block uses 4 of the 6;
    // the second needs 4 and finds 2, so its item is null while the load itself succeeds.
    w.Header().m_aSectionLength[2] = 8 * 2 + 6; // the pool holds 6 bytes: the second block does not fit
    RegisterStandardResourceHandlers(1);
    EXPECT_TRUE(Load(w.Build(), -1, -1));
    EXPECT_NE(GetResource(0x1020000), nullptr);
    EXPECT_EQ(GetResource(0x1020001), nullptr);
}

// Blocks written at chosen indexes far apart (the key names' texts lie near index 0x5A00) read back at
// their packed ids; the indexes between hold empty blocks of 8 bytes each, and the font section after
// them is still found.
TEST_F(ResourceBankTest, BlocksWrittenAtSparseIndexesReadBackAtTheirIds)
{
    CResourceFileWriter w(1);
    w.AddDataBlock("first", 6);
    struct SBlock
    {
        uint32_t nIndex;
        const char* pText;
    };
    const SBlock blocks[] = {{0x15, "enter"}, {0x58C3, "row 0"}, {0x58C4, "row 1"}, {0x58D9, "row 22"},
                             {0x59FF, "escape"}, {0xFFFF, "last"}};
    for (const SBlock& b : blocks)
        ASSERT_TRUE(w.AddDataBlockAt(b.nIndex, b.pText, uint32_t(std::strlen(b.pText) + 1))) << b.nIndex;
    // An index already taken, or one beyond 16 bits, adds nothing.
    EXPECT_FALSE(w.AddDataBlockAt(0x58C4, "again", 6));
    EXPECT_FALSE(w.AddGlyphTableAt(0x10000, {1, 0}));
    // The highest index 0xFFFF makes 65536 elements, the most that a 16-bit index can address.
    EXPECT_EQ(w.GetCount(e_ResourceData), 0x10000);
    w.AddFont(FontTestBank::MakeFont());
    const std::vector<uint8_t> bytes = w.Build();
    size_t nPayload = 6;
    for (const SBlock& b : blocks)
        nPayload += std::strlen(b.pText) + 1;
    // A file holding only the font gives the size of everything except the data section, so the
    // sum below can isolate the cost of the gaps.
    const std::vector<uint8_t> font = [] {
        CResourceFileWriter f(1);
        f.AddFont(FontTestBank::MakeFont());
        return f.Build();
    }();
    // Every index costs one element header, whether used or not; only the written blocks add
    // payload.
    EXPECT_EQ(bytes.size(), font.size() + 0x10000 * kResourceElementHeaderSize + nPayload);

    RegisterStandardResourceHandlers(1);
    ASSERT_TRUE(Load(bytes, -1, -1));
    for (const SBlock& b : blocks)
    {
        uint32_t nSize = 0;
        const char* pText = static_cast<const char*>(GetResourceData(PackResourceId(1, e_ResourceData, int(b.nIndex)), &nSize));
        ASSERT_NE(pText, nullptr) << b.nIndex;
        EXPECT_EQ(nSize, std::strlen(b.pText) + 1) << b.nIndex;
        EXPECT_STREQ(pText, b.pText);
    }
    // Mostly direct neighbours of written blocks, where an index off by one would return a text
    // instead of an empty block.
    for (uint32_t nGap : {0x1u, 0x14u, 0x16u, 0x58C2u, 0x58C5u, 0x59FEu, 0xFFFEu})
    {
        // Starts at 1 so that a size of 0 must have been written by the call.
        uint32_t nSize = 1;
        GetResourceData(PackResourceId(1, e_ResourceData, int(nGap)), &nSize);
        EXPECT_EQ(nSize, 0u) << nGap;
    }
    EXPECT_NE(GetResourceFont(kDefaultFontId), nullptr);
}

TEST_F(ResourceBankTest, CorruptFilesNeverReadPastTheirBytes)
{
    // The cuts go byte by byte up to 200, which covers the header, the sound and the texture in
    // the first 184 bytes, and then in steps of 37 through the font.
    const std::vector<uint8_t> good = FontTestBank::MakeCommonWriter().Build();
    // Every truncation.
    for (size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 37))
    {
        // Each round starts from fresh banks, so an item from an earlier file cannot hide a
        // failure.
        InitResourceBanks();
        RegisterStandardResourceHandlers(1);
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(Load(cut, -1, -1)) << n;
        FontTestBank::UnloadAll();
    }
    struct SCase
    {
        const char* m_pName;
        size_t m_nOffset;
        uint32_t m_nValue;
    };
    const size_t kFirstTexture = 56 + 48;       // after the 40-byte sound element and its header
    // The font is the last element, so its start is counted back from the end: 8 bytes of element
    // header, 28 of font header, 300 glyphs of 20 bytes and two 16 x 16 pages of 4-byte texels,
    // 8084 in all.
    const size_t kFont = good.size() - (8 + 28 + 300 * 20 + 2 * 16 * 16 * 4);
    // In the file header the element count of a type stands at 32 + 4 * type, so 40 is type 2 and
    // 44 is type 3. The last case writes the bit pattern of the float 10.0.
    const SCase cases[] = {
        {"count of type 2 negative", 40, 0xFFFFFFFFu},
        {"count of type 3 huge", 44, 0x7FFFFFFF},
        {"count of type 0 beyond the file", 32, 60000},
        {"section length of type 2 huge", 24, 0xFFFFFFF0u},
        {"sound element length huge", 56, 0xFFFFFF00u},
        {"texture element length huge", kFirstTexture, 0x7FFFFFFF},
        {"texture width beyond its payload", kFirstTexture + 8, 0x00400040},
        {"font glyph count beyond the element", kFont + 8, 100000},
        {"font page count huge", kFont + 12, 5000},
        {"font page size beyond the element", kFont + 16, 4096},
        {"font cell height equal to descent", kFont + 20, 0x41200000},
    };
    for (const SCase& c : cases)
    {
        InitResourceBanks();
        RegisterStandardResourceHandlers(1);
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[c.m_nOffset], &c.m_nValue, 4);
        Load(bad, -1, -1); // must not crash or read past the bytes
        // Damage inside the font must cost the font itself. For the earlier offsets the outcome is
        // left open, and only an orderly finish is asked for.
        if (c.m_nOffset >= kFont)
        {
            EXPECT_EQ(GetResourceFont(kDefaultFontId), nullptr) << c.m_pName;
            EXPECT_FALSE(CheckDefaultFont()) << c.m_pName;
        }
        FontTestBank::UnloadAll();
    }
}

TEST_F(ResourceBankTest, FilesLoadFromDiskAndMissingFilesReturnFalse)
{
    CTestFolder folder;
    const std::string base = (folder.Path() / "Layer1").string();
    std::filesystem::create_directories(base);
    ASSERT_TRUE(FontTestBank::MakeCommonWriter().WriteFile(base + "/Common_PC.rck"));
    CResourceFileWriter local(1);
    ASSERT_TRUE(local.WriteFile(base + "/Local_PC.eng"));
    RegisterCommonResourceHandlers();
    // The file name is the path and the suffix joined together, so ".rc" below names a file that
    // does not exist.
    EXPECT_TRUE(LoadResourceFile((base + "/Common_PC").c_str(), ".rck", -1, -1));
    EXPECT_TRUE(CheckDefaultFont());
    EXPECT_FALSE(LoadResourceFile((base + "/Nothing").c_str(), ".rck", -1, -1));
    EXPECT_FALSE(LoadResourceFile((base + "/Common_PC").c_str(), ".rc", -1, -1));
    // Unloads the font from the first half; otherwise the next CheckDefaultFont could pass without
    // the start-up step having loaded anything.
    FontTestBank::UnloadAll();

    // The start-up steps: common and language files, then the default font check.
    RegisterCommonResourceHandlers();
    // Takes the folder above Layer1 and finds both files written there.
    EXPECT_TRUE(LoadLanguageResourceFiles(folder.Path().c_str(), ".eng"));
    EXPECT_TRUE(CheckDefaultFont());
    // The folder holds no logo file, so this reports failure.
    EXPECT_FALSE(LoadLogoResources(folder.Path().c_str()));
}

TEST_F(ResourceBankTest, AMissingDefaultFontFailsTheCheck)
{
    EXPECT_FALSE(CheckDefaultFont());
}

TEST_F(ResourceBankTest, FinalTexturesAndFontPagesGoToTheUploader)
{
    // The counters are global and would otherwise carry over from earlier loads.
    s_nUploads = s_nWhitePages = s_nReleases = 0;
    SetResourceTextureUploader(CountUpload, CountRelease);
    ASSERT_TRUE(FontTestBank::LoadCommon());
    // The interface texture (green, kept) and both font pages after their colour fix.
    EXPECT_EQ(s_nUploads, 3);
    EXPECT_EQ(s_nWhitePages, 2);
    EXPECT_GE(GetResourceTextureRecord(0x1010000)->m_nTextureHandle, 101);
    // Unloading has to come before the uploader is cleared, or CountRelease would not be called
    // for the three textures.
    FontTestBank::UnloadAll();
    EXPECT_EQ(s_nReleases, 3);
    // Clears the global callbacks so that later tests load without them.
    SetResourceTextureUploader(nullptr, nullptr);
}
