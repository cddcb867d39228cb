#pragma once
// 32-bit table-driven CRC (polynomial 0x04C11DB7, most significant bit first, no reflection and no
// final inversion). Each byte enters the register at its low end, so a zero seed returns the first four
// bytes unchanged. Keys made by HashName are stored in data files and checksums made by Crc32Update
// travel between peers: the arithmetic must never change.
#include <cstdint>

// Seed of HashName and Crc32File.
inline constexpr uint32_t kCrc32NameSeed = 0xCD16A0B9u;

// Fills the table. Optional: the tables are built at compile time; kept for callers that warm it up.
void Crc32BuildTable();

// CRC of nLength bytes continued from nSeed. Fewer than 4 bytes (including 0 or a negative length) leave
// the seed unchanged. A message split in parts of at least 4 bytes each gives the same result when each
// part's result seeds the next.
uint32_t Crc32Update(const void* pData, int32_t nLength, uint32_t nSeed);

// Crc32Update with the seed 0xCD16A0B9: the 32-bit key of a name or identifier.
uint32_t HashName(const void* pData, int32_t nLength);

// CRC of a whole file read in 16,384-byte chunks with the seed 0xCD16A0B9. A final chunk of 1 to 3 bytes
// does not change the result (the short-input rule applies to each chunk). Returns false and logs
// "Can't open file %s" when the file cannot be opened; nOut is then the seed.
bool Crc32File(const char* szFileName, uint32_t& nOut);
uint32_t Crc32File(const char* szFileName);
