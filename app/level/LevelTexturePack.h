#pragma once
// The level texture pack (".dds.mcc"): the level's textures in one file, read at the level load.
// Little-endian: u32 not read, u32 entry count n, n entries {name (1,024 bytes, zero-terminated path),
// data size (i32)}, then each entry's data in entry order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kTexturePackNameBytes = 1024;
constexpr size_t kTexturePackEntryBytes = kTexturePackNameBytes + 4;

struct STexturePackEntry
{
    std::string sName;   // the path as stored
    std::string sBase;   // after the last '\' or '/', or the whole name
    size_t nOffset = 0;  // of its data in the file
    size_t nSize = 0;
};

// Checks the whole table against the file (count, names terminated within their field, sizes within the
// bytes left) before anything is used. False with a log line naming the file and the entry.
bool ParseTexturePack(const uint8_t* pBytes, size_t nSize, const char* pName, std::vector<STexturePackEntry>& out);
// The pack of the entries (name, data) for fixtures and tools; names longer than 1,023 bytes are cut.
std::vector<uint8_t> WriteTexturePack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);
// Reads the pack file and gives each entry a bitmap of its base name with its texture and a texture
// handle. A missing file loads nothing; a bad one loads nothing and logs. Returns the textures loaded.
int32_t LoadLevelTexturePack(const char* pPath);
