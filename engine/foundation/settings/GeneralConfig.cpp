/*
 * Keeps the run's settings block and moves it to and from disk. Both directions go through the
 * entry accessors and the little-endian helpers, so the file layout follows the entry numbers. The
 * start-up read tries the file, runs the configuration tool once if it cannot be opened, and then
 * sorts a wrong magic into another version, which is left alone, or damage, which is replaced by
 * defaults. Writing builds the whole image in memory and puts it in place by renaming a temporary
 * file. The display check works on a copy and leaves the block unchanged.
 */
#include "engine/foundation/settings/GeneralConfig.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/foundation/io/ZorvFile.h"
#include "platform/dialog/MessageBox.h"
#include "platform/process/ProcessPC.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The struct has no member initialisers, so the start values are set here and the block is usable
// before a file is read.
SGeneralSettings s_settings = [] {
    SGeneralSettings s;
    s.SetStartValues();
    return s;
}();

constexpr size_t kBlockBytes = sizeof(SGeneralSettings);

// The block as the file holds it.
std::vector<uint8_t> EncodeBlock(const SGeneralSettings& settings)
{
    std::vector<uint8_t> block;
    for (int i = 0; i < kGeneralSettingsEntries; ++i)
        LittleEndian::PutU32(block, static_cast<uint32_t>(settings.GetEntry(i)));
    return block;
}

// The caller must supply the full 344 bytes, because this has no length to check.
void DecodeBlock(const uint8_t* pBlock, SGeneralSettings& settings)
{
    for (int i = 0; i < kGeneralSettingsEntries; ++i)
        settings.SetEntry(i, LittleEndian::LoadI32(pBlock + 4 * i));
}
} // namespace

void SGeneralSettings::SetStartValues()
{
    *this = SGeneralSettings{};
    // The assignment above zeroes the block, so these two must come after it.
    m_aToolEntries0[0] = 1;
    m_aToolEntries0[1] = 1;
}

// The order matters: SetStartValues overwrites the whole block, so the tool's values go on top of
// it.
void SGeneralSettings::SetToolDefaults()
{
    SetStartValues();
    m_nWidth = kDefaultWindowWidth;
    m_nHeight = kDefaultWindowHeight;
    m_nVerticalSync = 1;
    m_nShadowQuality = 1;
    m_nWindowed = 1;
    m_nSfxOn = 1;
    m_nMusicOn = 1;
    m_nVideoSoundOn = 1;
}

// Entry 83 is tested first and wins when it is 1, whatever entry 82 holds. With 83 at 2 and 82 at
// 0 the answer is 2.
int32_t SGeneralSettings::GetSoundOutputMode() const
{
    if (m_nSoundOutput83 == 1)
        return 0;
    return m_nSoundOutput82 != 0 ? 1 : 2;
}

int32_t SGeneralSettings::GetEntry(int nEntry) const
{
    if (nEntry < 0 || nEntry >= kGeneralSettingsEntries)
        return 0;
    int32_t nValue = 0;
    // Entries are addressed by byte offset across named fields and arrays alike: entry 16 is at
    // byte 64, which is m_nWidth. This holds while the struct consists of 32-bit fields in file
    // order, so a field added or moved changes the file format.
    std::memcpy(&nValue, reinterpret_cast<const unsigned char*>(this) + 4 * nEntry, sizeof(nValue));
    return nValue;
}

void SGeneralSettings::SetEntry(int nEntry, int32_t nValue)
{
    if (nEntry >= 0 && nEntry < kGeneralSettingsEntries)
        std::memcpy(reinterpret_cast<unsigned char*>(this) + 4 * nEntry, &nValue, sizeof(nValue));
}

SGeneralSettings& GetGeneralSettings()
{
    return s_settings;
}

SDisplaySettings CheckDisplaySettings(const SGeneralSettings& settings)
{
    SDisplaySettings display;
    const int32_t w = settings.m_nWidth;
    const int32_t h = settings.m_nHeight;
    // The two sides are accepted or refused together: 1920 x 0 gives 1280 x 720, not 1920 x 720,
    // since display then keeps both of its initial values.
    if (w >= 1 && h >= 1 && w <= kMaxWindowSide && h <= kMaxWindowSide)
    {
        display.m_nWidth = w;
        display.m_nHeight = h;
    }
    else
        LogPrintf("Window size %d x %d from the settings is not usable, using %d x %d\n", w, h, kDefaultWindowWidth,
                  kDefaultWindowHeight);
    display.m_bWindowed = settings.m_nWindowed != 0;
    display.m_bVerticalSync = settings.m_nVerticalSync != 0;
    return display;
}

namespace
{
// Takes a file already open for reading and closes it on both paths, because the caller may reopen
// and rename the same path afterwards. On a magic mismatch settings is left as it was.
EGeneralConfigRead ReadOpenedFile(CZorvFile& file, const char* pPath, SGeneralSettings& settings)
{
    uint8_t magic[4] = {};
    const uint32_t got = file.Read(magic, sizeof(magic));
    if (got != sizeof(magic) || LittleEndian::LoadU32(magic) != kGeneralConfigMagic)
    {
        file.Close();
        LogPrintf("%s: magic %s\n", pPath, got == sizeof(magic) ? "does not match" : "is cut short");
        return e_GeneralConfigObsolete;
    }
    // The bytes delivered replace the block's, a cut entry's low bytes included; a long file is read
    // only up to the end of the block.
    std::vector<uint8_t> block = EncodeBlock(settings);
    // If 66 bytes follow the magic, entries 0 to 15 and the low two bytes of entry 16 come from
    // the file, while the rest keeps what EncodeBlock took from settings.
    uint8_t delivered[kBlockBytes];
    const uint32_t n = file.Read(delivered, sizeof(delivered));
    file.Close();
    std::memcpy(block.data(), delivered, n);
    DecodeBlock(block.data(), settings);
    if (n < kBlockBytes)
        LogPrintf("%s holds %u of %u settings bytes\n", pPath, n, static_cast<unsigned>(kBlockBytes));
    return e_GeneralConfigRead;
}
} // namespace

namespace
{
// A settings file of another version: the whole 348 bytes, its magic another date stamp 0x20YYMMDD.
bool IsOtherVersionSettingsFile(const char* pPath)
{
    CZorvFile file;
    if (!file.Open(pPath, e_ZorvRead, false))
        return false;
    // The one extra byte exposes a file that is too long: it delivers 349 bytes and fails the
    // exact length test.
    uint8_t bytes[4 + kBlockBytes + 1] = {};
    const uint32_t got = file.Read(bytes, sizeof(bytes));
    file.Close();
    if (got != 4 + kBlockBytes)
        return false;
    const uint32_t magic = LittleEndian::LoadU32(bytes);
    // Each hex digit must be a decimal digit, so the range tests below can compare month and day
    // as written: October is 0x10, and 0x13 is refused as a month.
    for (int shift = 0; shift < 32; shift += 4)
        if (((magic >> shift) & 0xF) > 9)
            return false;
    const uint32_t month = (magic >> 8) & 0xFF;
    const uint32_t day = magic & 0xFF;
    return (magic >> 24) == 0x20 && month >= 0x01 && month <= 0x12 && day >= 0x01 && day <= 0x31;
}
} // namespace

EGeneralConfigRead ReadGeneralConfigFile(const char* pPath, SGeneralSettings& settings)
{
    CZorvFile file;
    if (!file.Open(pPath, e_ZorvRead, false))
    {
        LogPrintf("%s cannot be opened\n", pPath);
        return e_GeneralConfigMissing;
    }
    return ReadOpenedFile(file, pPath, settings);
}

EGeneralConfigRead ReadGeneralConfig(const char* pPath, const char* pToolPath, SGeneralSettings& settings)
{
    CZorvFile file;
    int failures = 0;
    // The first failure runs the tool and the second gives up, so the tool is started at most
    // once.
    while (!file.Open(pPath, e_ZorvRead, false))
    {
        if (++failures == 2)
        {
            char text[1200];
            std::snprintf(text, sizeof(text), "file does not exist (%s)!!!", pPath);
            LogPrintf("%s\n", text);
            ShowMessageBox("Cfg not found !!!", text, e_MessageBoxOk | e_MessageBoxIconError);
            return e_GeneralConfigMissing;
        }
        const char* args[] = {"-createCFG"};
        // The tool is not told pPath, so it must create its file where pPath points. Its exit code
        // is just logged; the next Open decides.
        int code = RunProgramAndWait(pToolPath, args, 1);
        if (code != 0)
            LogPrintf("Configuration tool %s -createCFG ended with %d\n", pToolPath ? pToolPath : "(none)", code);
    }
    const EGeneralConfigRead result = ReadOpenedFile(file, pPath, settings);
    if (result != e_GeneralConfigObsolete)
        return result;
    // A complete file from another version is neither renamed nor overwritten, and settings keeps
    // its values.
    if (IsOtherVersionSettingsFile(pPath))
    {
        MessageBoxPrintf("Configuration file is Obsolete...");
        return result;
    }
    // Not a settings file of any version (empty, cut, random bytes): it is kept aside for a look and the
    // configuration tool's defaults take its place, so the game plays.
    char badPath[1100];
    std::snprintf(badPath, sizeof(badPath), "%s%s", pPath, kDamagedSettingsSuffix);
    // One damaged file is kept at a time: an earlier one under this name is deleted first.
    std::remove(badPath);
    const bool bKept = std::rename(pPath, badPath) == 0;
    settings.SetToolDefaults();
    // The defaults are already in settings, so the run continues with them even if this write
    // fails.
    const bool bWritten = WriteGeneralConfigFile(pPath, settings);
    // The temporary string behind c_str() lives until the end of this full statement, so it must
    // stay inside the call.
    LogPrintf("%s is damaged: %s, the default settings are used%s\n", pPath,
              bKept ? (std::string("kept as ") + badPath).c_str() : "it could not be kept aside",
              bWritten ? " and saved" : " (they could not be saved)");
    return e_GeneralConfigReplaced;
}

bool WriteGeneralConfigFile(const char* pPath, const SGeneralSettings& settings)
{
    std::vector<uint8_t> bytes;
    LittleEndian::PutU32(bytes, kGeneralConfigMagic);
    const std::vector<uint8_t> block = EncodeBlock(settings);
    LittleEndian::PutBytes(bytes, block.data(), block.size());

    char tmpPath[1100];
    // snprintf returns the length it needed, so a cut name is refused instead of writing to a
    // different file. A path of 1095 characters still fits with its suffix and terminator; 1096
    // does not.
    if (std::snprintf(tmpPath, sizeof(tmpPath), "%s.tmp", pPath) >= static_cast<int>(sizeof(tmpPath)))
        return false;
    std::FILE* f = std::fopen(tmpPath, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The calls stand before "&& ok" so that an earlier failure does not skip them; otherwise the
    // file could stay open.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    // The rename comes after a successful close, so an incomplete image does not replace the
    // settings in use.
    if (!ok || std::rename(tmpPath, pPath) != 0)
    {
        std::remove(tmpPath);
        return false;
    }
    return true;
}

bool WriteGeneralConfig(const char* pPath, const SGeneralSettings& settings)
{
    if (!WriteGeneralConfigFile(pPath, settings))
    {
        LogPrintf("Can't save %s.\n", pPath);
        MessageBoxPrintf("Can't save %s.", pPath);
        return false;
    }
    return true;
}
