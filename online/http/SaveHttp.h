#pragma once
// SaveHTTP: keeps one online camp in step with the cloud-save service. The host holds the service's lock
// on the camp; while it does, SaveHTTP downloads the camp when asked, uploads every new camp save as a
// VCDIFF delta against a reference save, uploads the camp's metadata when it changes (and every 20 s),
// downloads it every 30 s, refreshes the lock and the bearer token before they expire, and hands the lock
// to the next host when the local player stops hosting. A player who only joins keeps a fresh token (the
// short states). One request at a time; answers are polled, never waited for in a frame.
//
// One process-wide object. Threads: the main thread each frame, or the loading thread while a level loads
// (the two never run it together); WaitIdle runs on the main thread.
#include "online/http/HttpHelper.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A buffer of one camp text or delta.
struct SCloudSaveInfo
{
    uint8_t data[kCloudSaveBytes] = {};
    uint64_t length = 0;
    void Clear()
    {
        std::fill(data, data + kCloudSaveBytes, uint8_t{0});
        length = 0;
    }
};

class SaveHTTP
{
public:
    enum EState : int32_t
    {
        e_State_None = 0,
        e_State_IdleShort = 1,
        e_State_WaitingTokenShort = 2,
        e_State_Idle = 3,
        e_State_WaitingToken = 4,
        e_State_WaitingLock = 5,
        e_State_WaitingAuthenticate = 6,
        e_State_WaitingAuthenticateShort = 7,
        e_State_Downloading = 8,
        e_State_Uncompressing = 9,
        e_State_Compressing = 10,
        e_State_Uploading = 11,
        e_State_DownloadingInfo = 12,
        e_State_UploadingInfo = 13,
        e_State_GivingUpLock = 14,
        e_State_Nb = 15,
        e_Invalid = 16,
    };
    enum EJob : int32_t
    {
        e_JobNone = 0,
        e_JobDownload = 1,
        e_JobUpload = 2,
    };

    // Start-menu error text ids.
    static constexpr int32_t kTextRetryReset = 0x102300D;
    static constexpr int32_t kTextUploadFailed = 0x102316B;
    static constexpr int32_t kTextDownloadFailed = 0x102316C;
    static constexpr int32_t kTextLockLost = 0x102316D;
    static constexpr int32_t kTextTokenFailed = 0x1023173;

    static constexpr int32_t kMaxRetries = 11;       // the eleventh failure in a row ends the attempt
    static constexpr double kRetryPause = 1.5;       // seconds
    static constexpr double kRequestPause = 1.5;     // seconds after each request started from Idle
    static constexpr double kRefreshShare = 0.4;     // of a token's or lock's time
    static constexpr double kMetaDataPeriod = 20.0;  // seconds between metadata uploads
    static constexpr double kInfoPeriod = 30.0;      // seconds between metadata downloads
    static constexpr double kNoLockLimit = 20.0;     // seconds a host may go without the lock
    static constexpr uint32_t kReferenceVersion = 1; // uploads are deltas against reference 1

    struct SRetry
    {
        int32_t count = 0;
        int32_t handled = 0;
        int32_t target = 0;
        double timer = 0.0; // seconds
        int32_t textId = kTextRetryReset;
    };

    // What the update needs of the game and the shell (installed at start-up; tests install their own).
    // Unset hooks answer: no error shown, no camp loaded, no level, camp level 0, one player, host, owner 0.
    struct SHooks
    {
        std::function<void(int32_t nTextId)> showStartMenuError;
        std::function<bool()> isLevelChanging;
        std::function<bool()> isCampLevel;
        std::function<void()> loadBase; // the save manager loads the camp from GetCloudSaveData
        std::function<bool()> hasEntityManager;
        std::function<uint32_t()> getCampLevel;
        std::function<uint32_t()> getOwnerCount;
        std::function<void(uint32_t)> setMaxPlayers;
        std::function<bool()> isLocalHost;       // the local peer holds the HOST role (true offline)
        std::function<int32_t()> getHostOwner;   // the owner id holding the HOST role
        std::function<int32_t()> getLocalOwner;
        std::function<int32_t(uint8_t)> getWebId; // -1 when the owner has none
        std::function<float()> getFrameSeconds;
        // Deciphers a data file read from that path in place (none: the file is plain).
        std::function<void(void* pData, size_t nLength, const char* pPath)> decipher;
    };
    static void SetHooks(const SHooks& hooks);

    static void Begin(uint64_t nOwnPlatformId, const SCloudToken& token, const SCloudSaveMeta& meta);
    static void StartHosting(const SCloudLock& lock);
    static void Download();
    // The camp text (nLength may count a terminating zero, which is not kept) and its increment.
    static void Upload(const char* pText, size_t nLength, uint32_t nIncrement);
    static void Stop();
    static bool IsIdle();
    static void WaitIdle();
    // The last camp text uploaded or decoded (empty: none).
    static std::string GetCloudSaveData();
    // The hosted camp came down from the service without a save (a camp nobody has saved yet), and nothing
    // was uploaded since: the camp starts new.
    static bool IsHostedCampNew();
    static void Update();
    static void Step(float fSeconds);
    static void Reset();
    static void ReleaseRequest();

    static int32_t GetState();
    // A request has been sent and its answer is not in yet.
    static bool IsRequestPending();
    // The folder Begin reads the reference saves from (the data folder; empty: Begin keeps the current ones).
    static void SetReferenceFolder(const char* pFolder);
    static const char* GetStateName(int32_t nState);
    static bool IsShortState(int32_t nState);
    static const SRetry& GetRetry();
    static const SCloudToken& GetToken();
    static const SCloudLock& GetLock();
    static const SCloudSaveMeta& GetMeta();
    static const SCloudSaveData& GetSaveData();
    static bool IsStopped();
    // Reads "SaveReference.ynm" and "SaveReference2.ynm" from the folder (deciphered); false when one is
    // missing or larger than 102,400 bytes (it then counts as empty).
    static bool LoadReferences(const char* pFolder);
    // The references by number (tests and tools).
    static void SetReference(int nIndex, const uint8_t* pData, size_t nLength);

    // What the save manager handed over last (text without its zero, and its increment).
    static const std::string& GetLastUpload() { return s_sLastUpload; }
    static uint32_t GetLastUploadId() { return s_nLastUploadId; }

    // Calls of the shell's hooks (main thread, or the loading-screen thread under the network step lock).
    static int s_nUpdateCalls;
    static int s_nResetCalls;
    static int s_nStopCalls;

private:
    static std::string s_sLastUpload;
    static uint32_t s_nLastUploadId;
};

// The reference files of the cloud deltas, in the data folder.
constexpr const char* kSaveReferenceName0 = "SaveReference.ynm";
constexpr const char* kSaveReferenceName1 = "SaveReference2.ynm";
