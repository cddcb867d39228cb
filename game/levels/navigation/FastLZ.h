#pragma once
// Level-1 FastLZ block format, as the navigation's compressed tile layers store it.
//
// A block is a sequence of instructions; the first byte's top three bits carry the level (0 for level 1)
// and the first instruction is always a literal run. Instructions:
//   000nnnnn                 a literal run of n + 1 bytes (1..32) follows;
//   LLLhhhhh oooooooo        a match of L + 2 bytes (3..8, L 1..6) at distance (h << 8 | o) + 1 back;
//   111hhhhh eeeeeeee oooooooo  a match of e + 9 bytes (9..264) at distance (h << 8 | o) + 1 back.
// Distances reach 8,192 bytes; a match may overlap the bytes it produces.
#include <cstdint>

namespace FastLZ
{
// A capacity that holds the compression of any input of nSize bytes (at least nSize + nSize / 32 + 2).
int32_t MaxCompressedSize(int32_t nSize);

// Compresses nSize bytes into pOut of nCapacity bytes; the compressed size, or -1 when the capacity is too
// small (nothing is written past it). An empty input gives 0 bytes.
int32_t Compress(const uint8_t* pIn, int32_t nSize, uint8_t* pOut, int32_t nCapacity);

// Decompresses a block into pOut of nCapacity bytes; the produced size, or -1 for a corrupt block (a match
// reaching before the output's start, an output or input overrun, a block of another level). Nothing is
// read or written outside the two buffers.
int32_t Decompress(const uint8_t* pIn, int32_t nSize, uint8_t* pOut, int32_t nCapacity);
} // namespace FastLZ
