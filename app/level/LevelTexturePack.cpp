/*
 * Reads a level's texture pack into memory, checks it and turns its entries into loaded textures;
 * it can also build such a pack in memory. Parsing copies no texture data: an entry holds an
 * offset and size into the caller's bytes, so that buffer must outlive the texture creation.
 * Loading starts only after the whole table has passed its checks, and from then on an entry that
 * fails is logged and skipped while the rest go on.
 */
#include "app/level/LevelTexturePack.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/scene/texture/TextureLoad.h"

#include <cstring>
#include <fstream>
#include <iterator>

bool ParseTexturePack(const uint8_t* pBytes, size_t nSize, const char* pName, std::vector<STexturePackEntry>& out)
{
    out.clear();
    if (!pName)
        pName = "";
    if (!pBytes || nSize < 8)
    {
        LogPrintf("Texture pack %s: %u bytes, too short for its header\n", pName, static_cast<unsigned>(nSize));
        return false;
    }
    const uint32_t count = LittleEndian::LoadU32(pBytes + 4);
    const size_t tableEnd = 8 + static_cast<size_t>(count) * kTexturePackEntryBytes;
    // Dividing the bytes left avoids trusting a product that could overflow for a huge count. A
    // file of 2,064 bytes holds at most (2064 - 8) / 1028 = 2 entries, and then tableEnd is 2064
    // with no room for data.
    if (count > (nSize - 8) / kTexturePackEntryBytes)
    {
        LogPrintf("Texture pack %s: %u entries do not fit in %u bytes\n", pName, count, static_cast<unsigned>(nSize));
        return false;
    }
    size_t offset = tableEnd;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* pEntry = pBytes + 8 + static_cast<size_t>(i) * kTexturePackEntryBytes;
        const void* pEnd = std::memchr(pEntry, 0, kTexturePackNameBytes);
        if (!pEnd)
        {
            LogPrintf("Texture pack %s: entry %u has no terminated name\n", pName, i);
            // Entries parsed before the bad one are dropped, so a failure leaves out empty.
            out.clear();
            return false;
        }
        const int32_t size = static_cast<int32_t>(LittleEndian::LoadU32(pEntry + kTexturePackNameBytes));
        // offset cannot exceed nSize here: it starts at the checked table end and grows only by
        // sizes that passed, so the subtraction does not wrap.
        if (size < 0 || static_cast<size_t>(size) > nSize - offset)
        {
            LogPrintf("Texture pack %s: entry %u of %d bytes runs past the file\n", pName, i, size);
            out.clear();
            return false;
        }
        STexturePackEntry e;
        e.sName.assign(reinterpret_cast<const char*>(pEntry), static_cast<const uint8_t*>(pEnd) - pEntry);
        const size_t cut = e.sName.find_last_of("\\/");
        e.sBase = cut == std::string::npos ? e.sName : e.sName.substr(cut + 1);
        e.nOffset = offset;
        e.nSize = static_cast<size_t>(size);
        offset += e.nSize;
        out.push_back(std::move(e));
    }
    return true;
}

std::vector<uint8_t> WriteTexturePack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<uint8_t> out;
    LittleEndian::PutU32(out, 0);
    LittleEndian::PutU32(out, static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries)
    {
        uint8_t name[kTexturePackNameBytes] = {};
        // At most 1,023 bytes go into the zeroed field, which leaves the terminator that
        // ParseTexturePack searches for.
        std::memcpy(name, e.first.data(), e.first.size() < kTexturePackNameBytes ? e.first.size() : kTexturePackNameBytes - 1);
        out.insert(out.end(), name, name + kTexturePackNameBytes);
        LittleEndian::PutU32(out, static_cast<uint32_t>(e.second.size()));
    }
    // The data follows in table order without padding, because the reader finds each block by
    // adding up the sizes before it.
    for (const auto& e : entries)
        out.insert(out.end(), e.second.begin(), e.second.end());
    return out;
}

int32_t LoadLevelTexturePack(const char* pPath)
{
    std::ifstream f(pPath ? pPath : "", std::ios::binary);
    if (!f)
        return 0; // a level without a pack
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<STexturePackEntry> entries;
    if (!ParseTexturePack(bytes.data(), bytes.size(), pPath, entries))
        return 0;
    int32_t loaded = 0;
    for (const STexturePackEntry& e : entries)
    {
        // The folder plays no part in the lookup: a/x.dds and b/x.dds both ask for x.dds.
        BitmapHandle h = BitmapFindByName(e.sBase.c_str());
        if (h < 0)
            h = BitmapCreate(e.sBase.c_str());
        if (h < 0)
        {
            LogPrintf("Texture pack %s: no bitmap for %s\n", pPath, e.sBase.c_str());
            continue;
        }
        if (TextureFromMemory(h, bytes.data() + e.nOffset, e.nSize, 0, e.sBase.c_str()) < 0)
        {
            LogPrintf("Texture pack %s: %s does not load\n", pPath, e.sBase.c_str());
            continue;
        }
        AllocTextureHandle(h);
        ++loaded;
    }
    return loaded;
}
