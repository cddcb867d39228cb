#pragma once
// The settings file "general.cfg": little-endian, the magic 0x20131009 then the 344-byte settings block
// (86 signed 32-bit entries). Written by the configuration tool and by the game when it quits from within.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kGeneralConfigMagic = 0x20131009;
constexpr int kGeneralSettingsEntries = 86;
constexpr const char* kGeneralConfigName = "general.cfg";

// The window size used when the settings' one is not usable.
constexpr int32_t kDefaultWindowWidth = 1280;
constexpr int32_t kDefaultWindowHeight = 720;
constexpr int32_t kMaxWindowSide = 16384; // pixels

// The settings block, field by field in the file's order. The program reads the named fields; the
// others belong to the configuration tool and are carried unchanged from read to write.
struct SGeneralSettings
{
    int32_t m_aToolEntries0[16];  // entries 0-15 (start values: 0 and 1 are 1)
    int32_t m_nWidth;             // 16: back buffer and client area, pixels (CheckDisplaySettings)
    int32_t m_nHeight;            // 17: pixels
    int32_t m_aToolEntries18[2];  // 18-19
    int32_t m_nVerticalSync;      // 20: non-zero presents with a sync interval of 1
    int32_t m_nToolEntry21;       // 21
    int32_t m_nShadowQuality;     // 22: 0: 1600, 1: 2800, 2: 4096, 3: 4 (shadows off); others keep 2800
    int32_t m_nWindowed;          // 23: non-zero runs in a window, zero in full screen
    int32_t m_aToolEntries24[4];  // 24-27
    int32_t m_nSfxOn;             // 28: sound effects on (non-zero)
    int32_t m_nMusicOn;           // 29: music on (non-zero)
    int32_t m_nVideoSoundOn;      // 30: video sound on (non-zero); also handed to the video player
    int32_t m_nSoundDevice31;     // 31: a fourth sound-device setting
    int32_t m_aToolEntries32[8];  // 32-39
    int32_t m_nSoundDevice40;     // 40: a fifth sound-device setting
    int32_t m_aToolEntries41[41]; // 41-81
    int32_t m_nSoundOutput82;     // 82, 83: the sound output mode (GetSoundOutputMode)
    int32_t m_nSoundOutput83;
    int32_t m_aToolEntries84[2]; // 84-85

    // Start values: entries 0 and 1 are 1, all others 0.
    void SetStartValues();
    // The values the configuration tool writes by default.
    void SetToolDefaults();

    // 0 when entry 83 equals 1, else 1 when entry 82 is non-zero, else 2.
    int32_t GetSoundOutputMode() const;
    // Non-zero when sound effects or music are on.
    int32_t GetSoundOn() const { return m_nSfxOn | m_nMusicOn; }

    // The entries by their number in the file (0 to 85): the file's reader and writer and the
    // configuration tool. GetEntry answers 0 outside the range; SetEntry ignores it.
    int32_t GetEntry(int nEntry) const;
    void SetEntry(int nEntry, int32_t nValue);
};
static_assert(sizeof(SGeneralSettings) == 344, "the settings block is 344 bytes on disk");
static_assert(offsetof(SGeneralSettings, m_nWidth) == 64 && offsetof(SGeneralSettings, m_nVerticalSync) == 80 &&
                  offsetof(SGeneralSettings, m_nShadowQuality) == 88 && offsetof(SGeneralSettings, m_nWindowed) == 92 &&
                  offsetof(SGeneralSettings, m_nSfxOn) == 112 && offsetof(SGeneralSettings, m_nSoundDevice40) == 160 &&
                  offsetof(SGeneralSettings, m_nSoundOutput82) == 328,
              "the named entries keep their offsets in the block");

// The block of the run: read once at start-up, before the window exists, and written back when the game
// quits from within (main thread; the window thread reads it while the main thread waits for it).
SGeneralSettings& GetGeneralSettings();

// What the window and the display are made with.
struct SDisplaySettings
{
    int32_t m_nWidth = kDefaultWindowWidth;   // back buffer and client area, pixels, 1 to 16384
    int32_t m_nHeight = kDefaultWindowHeight; // pixels, 1 to 16384
    bool m_bWindowed = true;
    bool m_bVerticalSync = false;
};

// The display part of the block, checked once when the file has been read: a window size outside 1 to
// 16384 in either side becomes 1280 x 720, with a log line. The block itself keeps what the file holds.
SDisplaySettings CheckDisplaySettings(const SGeneralSettings& settings);

enum EGeneralConfigRead
{
    e_GeneralConfigRead,      // magic matched; the block holds what the file delivered
    e_GeneralConfigObsolete,  // another magic (or fewer than 4 bytes): "Configuration file is Obsolete..."
    e_GeneralConfigMissing,   // the file cannot be opened
    e_GeneralConfigReplaced,  // start-up only: a damaged file was kept as "general.cfg.bad" and the defaults used
};

// What a damaged settings file is renamed to (its name followed by this) before the defaults replace it.
constexpr const char* kDamagedSettingsSuffix = ".bad";

// Reads the file over settings: the bytes the file delivers replace settings' (a short file leaves the
// rest as it was, a long one is read up to the end of the block). Logs what it finds wrong; shows no
// message.
EGeneralConfigRead ReadGeneralConfigFile(const char* pPath, SGeneralSettings& settings);

// Start-up's read of the file over settings. When it cannot be opened, runs the configuration tool at
// pToolPath (a full path, no shell) with "-createCFG", waits for it and tries once more; still missing:
// "Cfg not found !!!". A whole file of another version (another date stamp as its magic): "Configuration
// file is Obsolete...". Any other file without the magic (empty, cut, random bytes) is damaged: it is
// renamed with kDamagedSettingsSuffix, the tool's defaults replace settings and are written (logged), and the
// answer is e_GeneralConfigReplaced.
EGeneralConfigRead ReadGeneralConfig(const char* pPath, const char* pToolPath, SGeneralSettings& settings);

// Writes the magic and the block (through a temporary file renamed over the old one, so a failed write
// keeps the previous settings). False with "Can't save %s." when the file cannot be written.
bool WriteGeneralConfig(const char* pPath, const SGeneralSettings& settings);
// The same without any message (the configuration tool).
bool WriteGeneralConfigFile(const char* pPath, const SGeneralSettings& settings);
