/*
 * Keeps two running checksums of XML data files, the second of which can start from the first.
 * HashFile deciphers and parses a file, prints the document compactly and hashes that print; the
 * Add functions XOR the hash into one of the sums. XOR makes the order of files irrelevant, but a
 * restarted total copies the game-data checksum of that moment, so the data files have to be added
 * before the level's files.
 */
#include "game/data/database/DataChecksum.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/EncipheredFiles.h"

#include <tinyxml2.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
uint32_t s_nChecksum = 0; // main thread
uint32_t s_nTotal = 0;
std::set<std::string> s_AddedOnce;

constexpr uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

constexpr uint32_t MixBlock(uint32_t k)
{
    return RotateLeft(k * kDataHashC1, 14) * kDataHashC2;
}

// The hash of the file's compact print; false (with the message) when it cannot be loaded.
bool HashFile(const char* pPath, uint32_t& nHash)
{
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pPath, doc) != e_CipheredXmlLoaded)
    {
        DataMessage("Checksum file not found : %s", pPath ? pPath : "(null)");
        return false;
    }
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    // CStrSize counts the terminating zero, which is not part of the hashed text.
    nHash = DataHash(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1), kDataHashSeed);
    return true;
}
} // namespace

uint32_t DataHash(const void* pBytes, size_t nLength, uint32_t nSeed)
{
    const uint8_t* p = static_cast<const uint8_t*>(pBytes);
    uint32_t h = nSeed;
    const size_t nBlocks = nLength / 4;
    for (size_t i = 0; i < nBlocks; ++i, p += 4)
    {
        // Putting the block together byte by byte gives the same value on every byte order and
        // alignment.
        const uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        h = RotateLeft(h ^ MixBlock(k), 23) * kDataHashC3;
    }
    const size_t nTail = nLength & 3;
    if (nTail)
    {
        // Sign extension is part of the hash: a tail byte 0x80 becomes 0xFFFFFF80 and also flips
        // the bits above its own place.
        auto byteAt = [p](size_t i) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[i]))); };
        uint32_t k = 0;
        if (nTail == 3)
            k ^= byteAt(2) << 16;
        if (nTail >= 2)
            k ^= byteAt(1) << 8;
        k ^= byteAt(0);
        h ^= MixBlock(k);
    }
    h ^= static_cast<uint32_t>(nLength);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint32_t CDataChecksum::AddFile(const char* pPath, bool bRestart)
{
    uint32_t nHash = 0;
    if (!HashFile(pPath, nHash))
        return s_nChecksum;
    // Only reached once the file is hashed, so a failed load does not clear the sum even with
    // bRestart.
    if (bRestart)
        s_nChecksum = 0;
    // Adding the same file a second time without a restart takes it out again, because equal
    // hashes cancel under XOR.
    s_nChecksum ^= nHash;
    return s_nChecksum;
}

uint32_t CDataChecksum::AddFileOnce(const char* pPath)
{
    uint32_t nHash = 0;
    if (!pPath || s_AddedOnce.count(pPath) || !HashFile(pPath, nHash))
        return s_nChecksum;
    // Remembered only after a successful hash, so a file that failed to load is tried again at the
    // next call.
    s_AddedOnce.insert(pPath);
    s_nChecksum ^= nHash;
    return s_nChecksum;
}

uint32_t CDataChecksum::AddFileToTotal(const char* pPath, bool bRestart)
{
    uint32_t nHash = 0;
    if (!HashFile(pPath, nHash))
        return s_nTotal;
    if (bRestart)
        s_nTotal = s_nChecksum;
    s_nTotal ^= nHash;
    return s_nTotal;
}

uint32_t CDataChecksum::GetChecksum()
{
    return s_nChecksum;
}

uint32_t CDataChecksum::GetTotal()
{
    return s_nTotal;
}

void CDataChecksum::Reset()
{
    s_nChecksum = 0;
    s_nTotal = 0;
    s_AddedOnce.clear();
}
