#pragma once
// Writes DDS images that the DDS reader (TextureLoad.h) takes: the tools' sample textures, the tests.
#include <cstdint>
#include <vector>

// An uncompressed DDS of one level: 32-bit texels B, G, R, A in memory order (0xAARRGGBB as uint32),
// rows from the top; read back as format 87. Empty when the texel count does not match the size.
std::vector<uint8_t> BuildDdsImage32(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& texels);
