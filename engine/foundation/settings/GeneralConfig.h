#pragma once
// The settings file "general.cfg": little-endian, the magic 0x20131009 then the 344-byte settings block
// (86 signed 32-bit entries). Written by the configuration tool and by the game when it quits from within.
#include <cstdint>

constexpr uint32_t kGeneralConfigMagic = 0x20131009;
constexpr int kGeneralSettingsEntries = 86;
constexpr const char* kGeneralConfigName = "general.cfg";

// Entries the program reads; every other entry is carried unchanged from read to write.
enum EGeneralSetting : int
{
    e_SettingWidth = 16,          // back buffer and client area, pixels
    e_SettingHeight = 17,         // pixels
    e_SettingVSync = 20,          // non-zero: present with a sync interval of 1
    e_SettingShadowQuality = 22,  // 0: 1600, 1: 2800, 2: 4096, 3: 4; others keep 2800
    e_SettingWindowed = 23,       // non-zero: windowed, zero: full screen
    e_SettingSound0 = 28,
    e_SettingSound1 = 29,
    e_SettingSound2 = 30,
    e_SettingSound3 = 31,
    e_SettingSound4 = 40,
    e_SettingMode82 = 82,
    e_SettingMode83 = 83,
};

struct SGeneralSettings
{
    int32_t m_aEntries[kGeneralSettingsEntries];

    // Start values: entries 0 and 1 are 1, all others 0.
    void SetStartValues();
    // The values the configuration tool writes by default.
    void SetToolDefaults();
};
static_assert(sizeof(SGeneralSettings) == 344, "the settings block is 344 bytes on disk");

// The block of the run (main thread; the window thread reads the size and windowed flag before the
// main thread goes on).
SGeneralSettings& GetGeneralSettings();

enum EGeneralConfigRead
{
    e_GeneralConfigRead,      // magic matched; the block holds what the file delivered
    e_GeneralConfigObsolete,  // another magic (or fewer than 4 bytes): "Configuration file is Obsolete..."
    e_GeneralConfigMissing,   // still missing after the configuration tool ran: "Cfg not found !!!"
};

// Reads the file into GetGeneralSettings(). When it cannot be opened, runs the configuration tool at
// pToolPath (a full path, no shell) with "-createCFG", waits for it and tries once more.
EGeneralConfigRead ReadGeneralConfig(const char* pPath, const char* pToolPath);

// Writes the magic and the block (through a temporary file renamed over the old one, so a failed write
// keeps the previous settings). False with "Can't save %s." when the file cannot be written.
bool WriteGeneralConfig(const char* pPath);
// Writes the given block to the path without any message (the configuration tool).
bool WriteGeneralConfigFile(const char* pPath, const SGeneralSettings& settings);
