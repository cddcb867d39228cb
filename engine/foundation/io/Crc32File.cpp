#include "engine/foundation/io/Crc32.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"

#include <memory>

bool Crc32File(const char* szFileName, uint32_t& nOut)
{
    nOut = kCrc32NameSeed;
    if (szFileName == nullptr)
        return false;
    CZorvFile file;
    // A missing file is reported to the caller (the debugger line comes from Open); the program goes on.
    if (!file.Open(szFileName, e_ZorvRead, false))
    {
        LogPrintf("Can't open file %s\n", szFileName);
        return false;
    }
    constexpr uint32_t kChunk = 16384;
    std::unique_ptr<unsigned char[]> pChunk(new unsigned char[kChunk]);
    uint32_t crc = kCrc32NameSeed;
    for (;;)
    {
        const uint32_t nRead = file.Read(pChunk.get(), kChunk);
        if (nRead == 0 || nRead > kChunk)
            break;
        // Each chunk follows the short-input rule: a last chunk of 1 to 3 bytes leaves the CRC unchanged.
        crc = Crc32Update(pChunk.get(), static_cast<int32_t>(nRead), crc);
    }
    file.Close();
    nOut = crc;
    return true;
}

uint32_t Crc32File(const char* szFileName)
{
    uint32_t crc = kCrc32NameSeed;
    Crc32File(szFileName, crc);
    return crc;
}
