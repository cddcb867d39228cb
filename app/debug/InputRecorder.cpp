/*
 * Keeps a level's input records in one fixed-size buffer and moves them to and from a file.
 * Recording starts with StartRecording and ends with WriteInputRecordFile; a replay is set up by
 * ReadInputRecordFile, and Reset frees the buffer after either. The mode and the two counts tell
 * which use the buffer is in.
 */
#include "app/debug/InputRecorder.h"

#include "engine/foundation/debug/Log.h"

#include <cstdio>
#include <string>

void SInputRecorder::StartRecording()
{
    nRecordCount = 0;
    nReplayCount = 0;
    nMode = e_Recording;
    // Allocated in full and zeroed up front, so storing a record never has to grow it.
    buffer.assign(static_cast<size_t>(kMaxRecords) * kRecordBytes, 0);
}

void SInputRecorder::Reset()
{
    buffer.clear();
    buffer.shrink_to_fit();
    nMode = e_Off;
    nReplayCount = 0;
    nRecordCount = 0;
}

bool WriteInputRecordFile(const char* pPath, const SInputRecorder& recorder)
{
    if (!pPath || !*pPath)
        return false;
    uint32_t n = recorder.nRecordCount;
    const uint32_t held = static_cast<uint32_t>(recorder.buffer.size() / SInputRecorder::kRecordBytes);
    // The count may exceed what the buffer holds: 60000 counted with 51200 held writes 51200, so
    // the write never reads past the end.
    if (n > held)
    {
        LogPrintf("Input records: %u recorded, %u held; %u written\n", n, held, held);
        n = held;
    }
    const std::string temporary = std::string(pPath) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
    {
        LogPrintf("Input records: %s cannot be written\n", pPath);
        return false;
    }
    // Built byte by byte, so the file does not depend on the machine's byte order: 300 is stored
    // as 2C 01 00 00.
    const uint8_t header[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 24)};
    bool ok = std::fwrite(header, 1, 4, f) == 4;
    const size_t bytes = static_cast<size_t>(n) * SInputRecorder::kRecordBytes;
    if (ok && bytes > 0)
        ok = std::fwrite(recorder.buffer.data(), 1, bytes, f) == bytes;
    // The call stands before the && so that it runs even after a failed write; the same goes for
    // fclose.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), pPath) != 0)
    {
        std::remove(temporary.c_str());
        LogPrintf("Input records: %s cannot be written\n", pPath);
        return false;
    }
    return true;
}

bool ReadInputRecordFile(const char* pPath, SInputRecorder& recorder)
{
    // Set before the file is opened, so a failed read still leaves replay mode, with no records
    // and a zeroed buffer.
    recorder.nMode = SInputRecorder::e_Replaying;
    recorder.nReplayCount = 0;
    recorder.buffer.assign(static_cast<size_t>(SInputRecorder::kMaxRecords) * SInputRecorder::kRecordBytes, 0);
    std::FILE* f = pPath && *pPath ? std::fopen(pPath, "rb") : nullptr;
    if (!f)
        return false;
    uint8_t header[4];
    if (std::fread(header, 1, 4, f) != 4)
    {
        LogPrintf("Input records: %s is too short for its count\n", pPath);
        std::fclose(f);
        return false;
    }
    uint32_t n = static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                 static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
    if (n > SInputRecorder::kMaxRecords)
    {
        LogPrintf("Input records: %s holds %u records, cut to %u\n", pPath, n, SInputRecorder::kMaxRecords);
        n = SInputRecorder::kMaxRecords;
    }
    // Reading in units of 16 bytes makes fread count whole records only: 100 bytes give 6.
    const size_t got = std::fread(recorder.buffer.data(), SInputRecorder::kRecordBytes, n, f);
    std::fclose(f);
    if (got < n)
        LogPrintf("Input records: %s holds %u whole records of %u\n", pPath, static_cast<unsigned>(got), n);
    recorder.nReplayCount = static_cast<uint32_t>(got);
    return true;
}
