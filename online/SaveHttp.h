#pragma once
// The cloud-save state machine: one step per main-loop iteration, a reset at exit and when leaving a game.
// Until cloud saves are built the service is always idle, holds no cloud camp and keeps the last camp text
// handed to it (with its save id) without sending it anywhere.
#include <cstddef>
#include <cstdint>
#include <string>

class SaveHTTP
{
public:
    static void Update();
    static void Reset();
    // Stops the service, giving up the camp's lock (the host's quit).
    static void Stop();

    // No request in flight; WaitIdle returns once it is.
    static bool IsIdle();
    static void WaitIdle();
    // The camp text written by the save manager (length with its zero) and its save id.
    static void Upload(const char* pText, size_t nLength, uint32_t nSaveId);
    // The last downloaded cloud camp text (empty: none).
    static const std::string& GetCloudSaveData();
    static const std::string& GetLastUpload() { return s_sLastUpload; }
    static uint32_t GetLastUploadId() { return s_nLastUploadId; }

    // The main thread, or the loading-screen thread while a load runs (under the network step lock).
    static int s_nUpdateCalls;
    static int s_nResetCalls;
    static int s_nStopCalls;

private:
    static std::string s_sLastUpload;
    static uint32_t s_nLastUploadId;
};
