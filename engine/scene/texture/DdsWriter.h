#pragma once
// Writes DDS images that the DDS reader (TextureLoad.h) takes: the tools' sample textures, the tests.
#include <cstdint>
#include <vector>

// An uncompressed DDS of one level: 32-bit texels B, G, R, A in memory order (0xAARRGGBB as uint32),
// rows from the top; read back as format 87. Empty when the texel count does not match the size.
std::vector<uint8_t> BuildDdsImage32(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& texels);
// A block-compressed DDS of one level ("DXT1", read back as format 71) whose 4 x 4 texel blocks are each one
// opaque colour: blockColours holds 0xRRGGBB a block, row by row from the top. Empty when the size is not a
// multiple of four or the colour count does not match the blocks.
std::vector<uint8_t> BuildDdsImageBc1(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& blockColours);
