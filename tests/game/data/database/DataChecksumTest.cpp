// Data checksums, save-slot paths and the copy of a save slot.
#include "../DataTestSupport.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/SaveSlots.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// Checks the hash of game data, the checksums built from it, and the naming and copying of save
// slots. Finalise repeats the last mixing step of the hash, which gives an independent expected
// value for empty input. The checksum tests write small XML files in enciphered form through
// WriteXml, and CDataChecksum reads them back and combines their hashes by exclusive or. That
// state is static, so the fixture resets it around each test. The slot tests work on path buffers
// and on files in a temporary folder.
uint32_t Finalise(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Creates the folder first, since the enciphered writer fails when it is missing. A failed ASSERT
// leaves just this helper, not the calling test, though the test is still marked as failed.
void WriteXml(const std::string& path, const char* pText)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(WriteCipheredFile(path.c_str(), pText, std::strlen(pText)));
}

class DataChecksumTest : public ::testing::Test
{
protected:
    void SetUp() override { CDataChecksum::Reset(); }
    void TearDown() override { CDataChecksum::Reset(); }
    CTempFolder m_folder{"data_checksum"};
};

TEST(DataHash, EmptyInputIsTheFinalisedSeedAndTailBytesAreSigned)
{
    EXPECT_EQ(DataHash("", 0, kDataHashSeed), Finalise(kDataHashSeed));
    // With seed 0 each shift and multiplication keeps the value at 0, so the result is exactly 0.
    EXPECT_EQ(DataHash("", 0, 0), 0u);
    // A tail byte of 0x80 is taken as -128: it differs from the block-read value and from 0x7F.
    const uint8_t high[] = {0x80};
    const uint8_t low[] = {0x7F};
    EXPECT_NE(DataHash(high, 1, kDataHashSeed), DataHash(low, 1, kDataHashSeed));
    // Each length from 0 to 8 gives its own hash of the same bytes.
    const char* pBytes = "abcdefgh";
    // Compares each length with the one before it, beginning with one byte against the empty
    // input.
    for (size_t n = 1; n <= 8; ++n)
        EXPECT_NE(DataHash(pBytes, n, kDataHashSeed), DataHash(pBytes, n - 1, kDataHashSeed)) << n;
}

TEST_F(DataChecksumTest, FilesAreHashedByTheirCompactPrint)
{
    WriteXml(m_folder.File("a.xml"), "<Root>\n    <Item id=\"1\" />\n</Root>\n");
    WriteXml(m_folder.File("b.xml"), "<Root><Item id=\"1\"/></Root>");
    const uint32_t a = CDataChecksum::AddFile(m_folder.File("a.xml").c_str(), true);
    EXPECT_NE(a, 0u);
    // With true the call returns the hash of this file alone: combined with the previous one it
    // would be a ^ a, which is 0.
    EXPECT_EQ(CDataChecksum::AddFile(m_folder.File("b.xml").c_str(), true), a) << "layout does not count";
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(m_folder.File("b.xml").c_str(), doc), 0);
    // The second argument asks for compact output, without line breaks or indentation; that print,
    // less its terminating zero, is what gets hashed.
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    EXPECT_EQ(a, DataHash(printer.CStr(), std::strlen(printer.CStr()), kDataHashSeed));
}

TEST_F(DataChecksumTest, AddingAFileTwiceRestoresTheChecksumAndOnceAddsItOnce)
{
    WriteXml(m_folder.File("World.xml"), "<World/>");
    WriteXml(m_folder.File("Npc.xml"), "<Npc/>");
    const uint32_t world = CDataChecksum::AddFile(m_folder.File("World.xml").c_str(), false);
    const uint32_t both = CDataChecksum::AddFile(m_folder.File("Npc.xml").c_str(), false);
    EXPECT_NE(both, world);
    // With false the hash is combined by exclusive or, so a repeat cancels itself: W, then W ^ N,
    // then W ^ N ^ N = W.
    EXPECT_EQ(CDataChecksum::AddFile(m_folder.File("Npc.xml").c_str(), false), world);

    // A data set built at every level load adds its file the first time only.
    EXPECT_EQ(CDataChecksum::AddFileOnce(m_folder.File("Npc.xml").c_str()), both);
    EXPECT_EQ(CDataChecksum::AddFileOnce(m_folder.File("Npc.xml").c_str()), both);
    EXPECT_EQ(CDataChecksum::GetChecksum(), both);
}

TEST_F(DataChecksumTest, TotalWithAMissingRaidFile)
{
    WriteXml(m_folder.File("World.xml"), "<World/>");
    WriteXml(m_folder.File("Level/save.xml"), "<Level/>");
    // Each file is hashed by itself between resets, so that the expected total can be written as
    // data ^ level.
    const uint32_t data = CDataChecksum::AddFile(m_folder.File("World.xml").c_str(), true);
    CDataChecksum::Reset();
    const uint32_t level = CDataChecksum::AddFile(m_folder.File("Level/save.xml").c_str(), true);
    CDataChecksum::Reset();
    CDataChecksum::AddFile(m_folder.File("World.xml").c_str(), true);

    // Created just before the total is built, so the single message expected below belongs to the
    // raid file.
    CMessages messages;
    // With true the total starts again from the game-data checksum; the next call passes false and
    // continues from this total.
    EXPECT_EQ(CDataChecksum::AddFileToTotal(m_folder.File("Level/save.xml").c_str(), true), data ^ level);
    const uint32_t total = CDataChecksum::AddFileToTotal(m_folder.File("Level/raidinfos.xml").c_str(), false);
    EXPECT_EQ(total, data ^ level);
    EXPECT_EQ(CDataChecksum::GetTotal(), data ^ level);
    EXPECT_EQ(CDataChecksum::GetChecksum(), data) << "the total leaves the game-data checksum alone";
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Last(), "Checksum file not found : " + m_folder.File("Level/raidinfos.xml"));
}

TEST(SaveSlots, SlotPaths)
{
    // Slots of 0 and below leave the path as it is, and a name without an extension gains ".sav".
    // In the last case a size of 16 leaves room for 15 characters and the terminating zero, so the
    // path is cut to "Save/Public_slo" and the call returns false.
    const struct
    {
        const char* pPath;
        int nSlot;
        size_t nSize;
        const char* pExpected;
        bool bFits;
    } cases[] = {
        {"Save/Public.sav", 2, 64, "Save/Public_slot2.sav", true},
        {"Save/Public.sav", 0, 64, "Save/Public.sav", true},
        {"Save/Public.sav", -3, 64, "Save/Public.sav", true},
        {"Save/Public.sav", 12, 64, "Save/Public_slot12.sav", true},
        {"abc", 1, 64, "abc_slot1.sav", true},
        {"Save/Public.sav", 2, 16, "Save/Public_slo", false},
    };
    for (const auto& c : cases)
    {
        // The path is changed in place, so the buffer is filled afresh for each case. The size
        // passed on may be smaller than the real 64.
        char path[64];
        std::snprintf(path, sizeof(path), "%s", c.pPath);
        EXPECT_EQ(MakeSlotSavePath(path, c.nSize, c.nSlot), c.bFits) << c.pPath << " " << c.nSlot;
        EXPECT_STREQ(path, c.pExpected);
    }
}

TEST(SaveSlots, CopyReadsTheSourceSlotAndWritesTheDestinationEnciphered)
{
    CTempFolder folder("save_slots");
    const std::string saves = folder.File("Save/");
    WriteXml(saves + "Hero_slot1.sav", "<Character name=\"Ann\"/>");

    // Destination comes before source, in names and in slots: Hero.sav in slot 1 is read and
    // Copy.sav in slot 3 is written.
    EXPECT_TRUE(CopySaveSlot(saves.c_str(), "Copy.sav", "Hero.sav", 3, 1));
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML((saves + "Copy_slot3.sav").c_str(), doc), 0);
    EXPECT_STREQ(doc.FirstChildElement("Character")->Attribute("name"), "Ann");

    // An unreadable source writes nothing: the destination keeps what it held.
    WriteXml(saves + "Keep.sav", "<Kept/>");
    // Slot 2 of Hero.sav does not exist, and destination slot 0 means the plain name Keep.sav.
    EXPECT_FALSE(CopySaveSlot(saves.c_str(), "Keep.sav", "Hero.sav", 0, 2));
    ASSERT_EQ(LoadCipheredXML((saves + "Keep.sav").c_str(), doc), 0);
    EXPECT_NE(doc.FirstChildElement("Kept"), nullptr);
    // The file on disk has the extension ynm, so a leftover temporary file would bear this name.
    EXPECT_FALSE(folder.Exists("Save/Keep.ynm.tmp"));
}
} // namespace
