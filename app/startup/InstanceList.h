#pragma once
// The main game object's instance list: 2048 entries of 16 bytes (one 0x8000-byte buffer) made by the
// start-up's world warm-up and kept for the whole run, read and written as a ring. Each level close drops
// what was not read yet (the read position moves to the write position). Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

struct SInstanceList
{
    static constexpr int32_t kEntries = 2048;
    static constexpr size_t kBytes = 0x8000;

    std::unique_ptr<uint8_t[]> pBuffer;
    int32_t nRead = 0;  // entry index, 0..kEntries-1
    int32_t nWrite = 0; // entry index, 0..kEntries-1

    // Makes the buffer (zeroed) with both positions at 0; a list already made stays as it is.
    void Create()
    {
        if (pBuffer)
            return;
        pBuffer = std::make_unique<uint8_t[]>(kBytes);
        nRead = nWrite = 0;
    }
    bool IsCreated() const { return pBuffer != nullptr; }
    // What was not read is dropped.
    void DropUnread() { nRead = nWrite; }
};
