// The settings file "general.cfg": bad and edge files, the display part checked from the block, and what
// the writer writes read back field by field.
#include "engine/foundation/settings/GeneralConfig.h"

#include "tests/engine/foundation/FoundationTestFolder.h"
#include "support/LogCapture.h"
#include "support/Mutation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The magic, then nBlockBytes bytes each holding its offset in the block (mod 256).
std::vector<uint8_t> ConfigBytes(uint32_t nMagic, size_t nBlockBytes)
{
    // The magic goes out low byte first, so the bytes in the file do not depend on the machine
    // that runs the test.
    std::vector<uint8_t> bytes = {uint8_t(nMagic), uint8_t(nMagic >> 8), uint8_t(nMagic >> 16), uint8_t(nMagic >> 24)};
    for (size_t i = 0; i < nBlockBytes; ++i)
        bytes.push_back(uint8_t(i & 0xFF));
    return bytes;
}

// Entry n of a block made by ConfigBytes.
int32_t PatternEntry(int n)
{
    // Works out what four pattern bytes make as a low-byte-first integer, without using the reader
    // under test. Entry 43 starts at offset 172 and is 0xAFAEADAC, a negative number; entry 64
    // starts at offset 256, where the pattern wraps, so it equals entry 0, 0x03020100.
    const uint32_t b = uint32_t(n * 4);
    return int32_t((b & 0xFF) | ((b + 1) & 0xFF) << 8 | ((b + 2) & 0xFF) << 16 | ((b + 3) & 0xFF) << 24);
}

SGeneralSettings StartValues()
{
    SGeneralSettings s;
    s.SetStartValues();
    return s;
}

std::string ReadAll(const char* pPath)
{
    std::ifstream in(pPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(GeneralConfigFile, BadAndEdgeFilesReadAsTheyShould)
{
    CTestFolder folder;
    struct SCase
    {
        const char* pName;
        std::vector<uint8_t> bytes;
        bool bWrite; // false: no file at all
        EGeneralConfigRead eResult;
        int nDelivered; // entries [0, n) come from the file; the others keep the start values
    };
    // A block is 344 bytes, 86 entries of 4. Half of it, 172 bytes, delivers 43 entries, and of
    // 1000 bytes only the first 344 count. A file with just the right magic is still accepted,
    // although it delivers nothing, whereas an incomplete magic is treated like a wrong one.
    const SCase cases[] = {
        {"no file", {}, false, e_GeneralConfigMissing, 0},
        {"empty", {}, true, e_GeneralConfigObsolete, 0},
        {"magic cut short", {0x09, 0x10}, true, e_GeneralConfigObsolete, 0},
        {"magic one less", ConfigBytes(kGeneralConfigMagic - 1, 344), true, e_GeneralConfigObsolete, 0},
        {"magic alone", ConfigBytes(kGeneralConfigMagic, 0), true, e_GeneralConfigRead, 0},
        {"half a block", ConfigBytes(kGeneralConfigMagic, 172), true, e_GeneralConfigRead, 43},
        {"whole block", ConfigBytes(kGeneralConfigMagic, 344), true, e_GeneralConfigRead, 86},
        {"longer than the block", ConfigBytes(kGeneralConfigMagic, 1000), true, e_GeneralConfigRead, 86},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // Clears the file of the previous row, so that the row without a file does not depend on
        // its place in the table.
        std::remove("general.cfg");
        if (c.bWrite)
            WriteBytes("general.cfg", c.bytes);
        SGeneralSettings s = StartValues();
        ASSERT_EQ(ReadGeneralConfigFile("general.cfg", s), c.eResult);
        const SGeneralSettings start = StartValues();
        for (int i = 0; i < kGeneralSettingsEntries; ++i)
            ASSERT_EQ(s.GetEntry(i), i < c.nDelivered ? PatternEntry(i) : start.GetEntry(i)) << "entry " << i;
    }
}

// The reader works in bytes, not whole entries. Six block bytes fill entry 0 and the two low bytes
// of entry 1; the two high bytes stay as they were.
TEST(GeneralConfigFile, CutEntryTakesTheBytesDeliveredOverItsValue)
{
    CTestFolder folder;
    WriteBytes("general.cfg", ConfigBytes(kGeneralConfigMagic, 6));
    SGeneralSettings s = StartValues();
    ASSERT_EQ(ReadGeneralConfigFile("general.cfg", s), e_GeneralConfigRead);
    EXPECT_EQ(s.GetEntry(0), 0x03020100);
    // The start value 1 is held as 01 00 00 00; the file bytes replace the first two, giving 04 05
    // 00 00, which is 0x0504.
    EXPECT_EQ(s.GetEntry(1), 0x0504) << "the low bytes 04 05 over the start value 1";
    EXPECT_EQ(s.GetEntry(2), 0);
}

// Checks the writer against fixed byte offsets, which catches a field that moved in writer and
// reader alike, and then by a read back that must restore the whole block.
TEST(GeneralConfigFile, WrittenBlockReadsBackFieldByFieldAtItsOffsets)
{
    CTestFolder folder;
    SGeneralSettings written;
    written.SetToolDefaults();
    written.m_nWidth = 1920;
    written.m_nHeight = 1080;
    written.m_nShadowQuality = 2;
    written.m_nVideoSoundOn = 0;
    written.m_nSoundDevice40 = 7;
    written.m_nSoundOutput83 = 1;
    written.SetEntry(85, -7); // an entry of the configuration tool's, carried
    ASSERT_TRUE(WriteGeneralConfig("general.cfg", written));

    const std::string bytes = ReadAll("general.cfg");
    ASSERT_EQ(bytes.size(), 348u);
    // Takes an offset inside the block and skips the 4 magic bytes. Entry n lies at offset 4n, so
    // 64 is entry 16 and 340 is entry 85, the last one. memcpy avoids a misaligned read.
    auto at = [&bytes](size_t nOffset) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + 4 + nOffset, 4);
        return int32_t(v);
    };
    EXPECT_EQ(at(64), 1920);
    EXPECT_EQ(at(68), 1080);
    EXPECT_EQ(at(88), 2);
    EXPECT_EQ(at(120), 0);
    EXPECT_EQ(at(160), 7);
    EXPECT_EQ(at(332), 1);
    EXPECT_EQ(at(340), -7);

    SGeneralSettings read = StartValues();
    ASSERT_EQ(ReadGeneralConfigFile("general.cfg", read), e_GeneralConfigRead);
    EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);
    EXPECT_EQ(read.GetSoundOutputMode(), 0);

    // A write that cannot be made keeps the file as it was.
    written.m_nWidth = 640;
    // The width was changed first, so that a write landing in the existing file would show as a
    // difference from the saved bytes.
    EXPECT_FALSE(WriteGeneralConfigFile("no_such_folder/general.cfg", written));
    EXPECT_EQ(ReadAll("general.cfg"), bytes);
}

// A side is accepted from 1 to 16384. One bad side replaces both: 800 x 20000 becomes 1280 x 720,
// not 800 x 720. CheckDisplaySettings returns the corrected values separately, so the block still
// holds what was read.
TEST(GeneralConfigFile, DisplayPartIsCheckedAndTheBlockKeepsWhatTheFileHolds)
{
    struct SCase
    {
        int32_t nWidth, nHeight;
        int32_t nExpectedWidth, nExpectedHeight;
    } cases[] = {
        {1920, 1080, 1920, 1080}, {1, 1, 1, 1},       {16384, 16384, 16384, 16384},
        {0, 720, 1280, 720},      {1280, 0, 1280, 720}, {-5, 600, 1280, 720},
        {16385, 720, 1280, 720},  {800, 20000, 1280, 720}, {INT32_MIN, INT32_MAX, 1280, 720},
    };
    CTestFolder folder;
    for (const SCase& c : cases)
    {
        SGeneralSettings written = StartValues();
        written.m_nWidth = c.nWidth;
        written.m_nHeight = c.nHeight;
        // A value other than 0 and 1, to show that the window flag is not compared with 1.
        written.m_nWindowed = 5;
        ASSERT_TRUE(WriteGeneralConfigFile("general.cfg", written));
        SGeneralSettings read = StartValues();
        ASSERT_EQ(ReadGeneralConfigFile("general.cfg", read), e_GeneralConfigRead);
        const SDisplaySettings display = CheckDisplaySettings(read);
        EXPECT_EQ(display.m_nWidth, c.nExpectedWidth) << c.nWidth << " x " << c.nHeight;
        EXPECT_EQ(display.m_nHeight, c.nExpectedHeight) << c.nWidth << " x " << c.nHeight;
        EXPECT_TRUE(display.m_bWindowed);
        EXPECT_FALSE(display.m_bVerticalSync);
        EXPECT_EQ(read.m_nWidth, c.nWidth) << "carried unchanged, to be written back as read";
        EXPECT_EQ(read.m_nHeight, c.nHeight);
    }
}

// The second entry decides first: 1 gives mode 0 whatever the other holds, as in {5, 1}. Otherwise
// a non-zero first entry gives mode 1, as in {-1, 2}, and zero gives mode 2, as in {0, 2}.
TEST(GeneralConfigFile, SoundOutputModeFromItsTwoEntries)
{
    struct SCase
    {
        int32_t n82, n83, nMode;
    } cases[] = {{0, 1, 0}, {5, 1, 0}, {3, 0, 1}, {-1, 2, 1}, {0, 0, 2}, {0, 2, 2}};
    for (const SCase& c : cases)
    {
        SGeneralSettings s = StartValues();
        s.m_nSoundOutput82 = c.n82;
        s.m_nSoundOutput83 = c.n83;
        EXPECT_EQ(s.GetSoundOutputMode(), c.nMode) << c.n82 << ", " << c.n83;
    }
}

// Mutated settings files (bytes changed, words replaced by extreme values, cut short, runs repeated, noise
// inserted): each is refused as obsolete with a log line and leaves the block as it was, or is read; a block
// read from a short file says so in the log. Whatever was read gives a usable window and a sound output mode,
// and writes back byte for byte as the block holds it.
TEST(GeneralConfigFile, MutatedFilesAreRefusedOrGiveUsableSettingsThatWriteBackAsRead)
{
    testsupport::CTempRunFolder folder;
    const std::string sPath = folder.File("general.cfg");
    const std::string sBack = folder.File("back.cfg");
    SGeneralSettings tool;
    tool.SetToolDefaults();
    tool.m_nShadowQuality = 2;
    tool.m_nSoundOutput82 = 1;
    ASSERT_TRUE(WriteGeneralConfigFile(sPath.c_str(), tool));
    const std::string sGood = ReadAll(sPath.c_str());
    testsupport::CByteMutator mutator(0x6E7Cu);
    int nRead = 0, nObsolete = 0;
    for (int nCase = 0; nCase < 240; ++nCase)
    {
        const std::string sBytes = mutator.Mutate(sGood, nCase);
        SCOPED_TRACE("case " + std::to_string(nCase) + " (" + testsupport::CByteMutator::KindName(nCase) + ")");
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the reader opens it.
        std::ofstream(sPath, std::ios::binary | std::ios::trunc) << sBytes;
        SGeneralSettings s = StartValues();
        // Starts with a result that the checks below do not accept, so a read that failed to set
        // it would fail the case.
        EGeneralConfigRead eResult = e_GeneralConfigMissing;
        const std::string sLog = testsupport::CaptureLog([&] { eResult = ReadGeneralConfigFile(sPath.c_str(), s); });
        if (eResult == e_GeneralConfigObsolete)
        {
            ++nObsolete;
            EXPECT_NE(sLog.find("general.cfg: magic"), std::string::npos) << sLog;
            const SGeneralSettings start = StartValues();
            for (int i = 0; i < kGeneralSettingsEntries; ++i)
                ASSERT_EQ(s.GetEntry(i), start.GetEntry(i)) << "entry " << i;
            continue;
        }
        ASSERT_EQ(eResult, e_GeneralConfigRead);
        ++nRead;
        // The good file is exactly magic plus block, so a shorter file that was still accepted
        // must have delivered an incomplete block.
        if (sBytes.size() < sGood.size())
        {
            EXPECT_NE(sLog.find("settings bytes"), std::string::npos) << sLog;
        }
        const SDisplaySettings display = CheckDisplaySettings(s);
        EXPECT_TRUE(display.m_nWidth >= 1 && display.m_nWidth <= kMaxWindowSide) << display.m_nWidth;
        EXPECT_TRUE(display.m_nHeight >= 1 && display.m_nHeight <= kMaxWindowSide) << display.m_nHeight;
        const int32_t nMode = s.GetSoundOutputMode();
        EXPECT_TRUE(nMode >= 0 && nMode <= 2) << nMode;
        ASSERT_TRUE(WriteGeneralConfigFile(sBack.c_str(), s));
        const std::string sWritten = ReadAll(sBack.c_str());
        ASSERT_EQ(sWritten.size(), 4u + sizeof(SGeneralSettings));
        // Only the part that came from the file is compared. For a 100-byte file that is the magic
        // and 96 block bytes, the rest being start values; for a longer file the bytes past 348
        // are not kept.
        const size_t nDelivered = std::min(sBytes.size(), sWritten.size());
        EXPECT_EQ(sWritten.substr(0, nDelivered), sBytes.substr(0, nDelivered)) << "the bytes the file delivered";
    }
    // Both outcomes must occur, or one half of the checks in the loop would have passed without
    // running.
    EXPECT_GT(nRead, 0);
    EXPECT_GT(nObsolete, 0);
}
