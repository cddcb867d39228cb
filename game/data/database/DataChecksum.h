#pragma once
// Checksums of the XML data files that peers compare. The game-data checksum condenses the data sets read
// at start-up; the total adds the files of the level a session is about to play and travels in the
// session record. A file's hash is DataHash of the compact print of the document parsed from it, so
// layout that parsing and compact printing remove does not change it. Main thread only.
#include <cstddef>
#include <cstdint>

// Every peer hashes with these values; changing any of them splits the game from older peers.
constexpr uint32_t kDataHashSeed = 0x5EED2C4Bu;
constexpr uint32_t kDataHashC1 = 0x9E3779B1u;
constexpr uint32_t kDataHashC2 = 0x85EBCA77u;
constexpr uint32_t kDataHashC3 = 0xC2B2AE3Du;

// A MurmurHash3-shaped 32-bit hash with the multipliers above; a tail of 1 to 3 bytes is taken as signed
// bytes.
uint32_t DataHash(const void* pBytes, size_t nLength, uint32_t nSeed);

class CDataChecksum
{
public:
    // Hashes the file into the game-data checksum (which first becomes 0 with bRestart) and returns it.
    // A file that cannot be loaded shows "Checksum file not found : %s" and leaves the checksum as it was.
    static uint32_t AddFile(const char* pPath, bool bRestart);
    // The same, once per process for each path: a data set that is built again at every level load adds
    // its file the first time only, so the checksum stays the same from one load to the next.
    static uint32_t AddFileOnce(const char* pPath);
    // Hashes the file into the total checksum (which first becomes the game-data checksum with bRestart)
    // and returns the total.
    static uint32_t AddFileToTotal(const char* pPath, bool bRestart);

    static uint32_t GetChecksum();
    static uint32_t GetTotal();
    // Both checksums back to 0 and no file added (tests).
    static void Reset();
};
