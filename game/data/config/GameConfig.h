#pragma once
// The game's fixed configuration: where the data lies, the sound output chosen by the settings file,
// and developer switches that stay off in the shipped game. Beside it: the platform index and the
// per-platform text ids.
#include <cstddef>
#include <cstdint>

#include "game/data/config/CheatSequence.h"

struct SGeneralSettings;

class CGameConfig
{
public:
    static constexpr int kPathCapacity = 1024;
    static constexpr int kHostAddressCapacity = 128;

    // Clears the names, publishes the process-wide pointer, then SetDefaults with the settings block.
    explicit CGameConfig(const SGeneralSettings& settings);
    ~CGameConfig();
    CGameConfig(const CGameConfig&) = delete;
    CGameConfig& operator=(const CGameConfig&) = delete;

    // The shipped values, then the sound output mode and sound-on flag from the settings block.
    void SetDefaults(const SGeneralSettings& settings);

    // Bounded copies of the folder names (truncated to nSize - 1 characters).
    static void GetDataFolder(char* pOut, size_t nSize);
    static void GetDocumentsFolder(char* pOut, size_t nSize);
    static void GetCommonLayer(char* pOut, size_t nSize);
    static void GetLocalLayer(char* pOut, size_t nSize);
    // The export folder followed by the name (1,023 characters at most), in one buffer shared by all
    // callers: each call overwrites the previous result. Main thread.
    const char* MakeExportPath(const char* pName);

    int32_t m_nVersionStamp = 0x150923;
    char m_sExportFolder[kPathCapacity] = {};  // base of the resource banks, text headers and videos
    int32_t m_nSoundOutputMode = 2;            // 0, 1 or 2 from the settings
    char m_sSecondPath[kPathCapacity] = {};
    int32_t m_aSettingsA[3] = {0, 25, 0};
    char m_sInputRecordingFile[kPathCapacity] = {}; // empty: recording off
    int32_t m_nSoundOn = 0;                    // 0: no sound is played
    int32_t m_nDeveloperMode = 0;
    int32_t m_nDeveloperDamageSetting = 0;     // not 0: explosions deal 15 times their damage
    int32_t m_nTextureStepSwitch = 0;
    int32_t m_nGameMode = 0;                   // copied into the main game at start-up
    int32_t m_nGameModeGlobal = 0;             // copied into a process-wide value at start-up
    int32_t m_nNoEncumbrance = 0;
    int32_t m_nAllAggroOff = 0;                // not 0: the NPCs take no aggro and report no target
    uint8_t m_bDebugLines = 0;
    uint8_t m_bLargeMemory = 0;
    uint8_t m_bDebugKeys = 0;                  // off: the debug function keys do nothing
    float m_fFreeCameraSpeed = 500.0f;         // world units per frame of the debug free camera at factor 1
    uint8_t m_bInvertY = 0;                    // the debug camera's look up and down swapped
    uint8_t m_bDebugDisplaySwitch = 0;         // a display switch the debug key 6 toggles
    // The key sequence that unlocks the debug keys on the title screen, ended by -1.
    int32_t m_aCheatSequence[kCheatSequenceMax + 1] = {};
    int32_t m_nTestProfileLevel = 1;

    // Developer start options (off in the shipped game).
    uint8_t m_bDirectConnection = 0;           // start straight into a level, host or client
    int32_t m_nDirectRole = 0;                 // 0 host, 1 client
    char m_sDirectHostAddress[kHostAddressCapacity] = "127.0.0.1"; // the host a direct client connects to
    uint8_t m_bLargeFrameArena = 0;            // with a direct connection: 64 MB frame sub-buffers
    int32_t m_nReplayMode = 0;                 // 2: input replay at a fixed rate
    int32_t m_nReplayRate = 0;                 // frames per second of the replay
    uint8_t m_bLevelEditor = 0;                // on: the level load hands the level to the level editor
    int32_t m_nDevelopmentDoneSteps = -1;      // a direct start marks progress steps 0..n done (-1 none)
    int32_t m_nDevelopmentStartedStep = -1;    // ... and step m started (-1 none)

private:
    char m_sExportPath[kPathCapacity] = {};    // MakeExportPath's shared result
};

// The configuration, null until the main game object makes it. Main thread.
CGameConfig* GetGameConfig();

// Platform index: 0 PC, 1 and 2 the console kinds.
void InitPlatformIndex(int32_t nIndex);
int32_t GetPlatformIndex();
int32_t* GetPlatformIndexPointer();

// Per-platform text ids: 40 rows of three packed text ids (bank << 24 | type << 16 | index).
constexpr int kPlatformTextRows = 40;
constexpr uint32_t kEmptyTextId = 0x01020000; // bank 1, type 2, index 0
// The row's id in the current platform's column; the empty text id for a row out of range.
uint32_t GetPlatformTextId(int nRow);
