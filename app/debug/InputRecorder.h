#pragma once
// The input recorder of the main game object: a level's input records (16 bytes each, as the input layer
// stores them) are kept while recording and written at the level's close, or read at its load for a
// replay. File: record count n (u32, little-endian), then the n records.
#include <cstdint>
#include <vector>

struct SInputRecorder
{
    static constexpr uint32_t kRecordBytes = 16;
    static constexpr uint32_t kMaxRecords = 51200;            // 819,200 bytes
    enum EMode : int32_t
    {
        e_Off = 0,
        e_Replaying = 1,
        e_Recording = 2,
    };

    std::vector<uint8_t> buffer;  // kMaxRecords x kRecordBytes while recording or replaying
    int32_t nMode = e_Off;
    uint32_t nReplayCount = 0;
    uint32_t nRecordCount = 0;

    void StartRecording();
    void Reset();  // counts and mode 0, buffer freed
};

// Writes the recorded records (a temporary file renamed over the old one). False with a log line.
bool WriteInputRecordFile(const char* pPath, const SInputRecorder& recorder);
// Reads a record file for a replay: mode 1, the replay count and the buffer. A count above the buffer is
// cut to it, a file shorter than its count keeps the whole records it holds; each with a log line.
// A missing file leaves the counts at 0 (false).
bool ReadInputRecordFile(const char* pPath, SInputRecorder& recorder);
