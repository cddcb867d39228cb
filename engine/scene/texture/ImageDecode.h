#pragma once
// Decoding of the common image formats into 32-bit RGBA texels (the imaging component of the texture
// loader): BMP by our own reader, PNG through libpng, JPEG and the other formats stb_image knows through
// stb. Every decoder works on bytes in memory and checks sizes against the data; failures return false with
// a reason.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SDecodedImage
{
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    std::vector<uint8_t> m_aRgba; // rows from the top, 4 bytes per texel (R, G, B, A)
};

// Images larger than this (in texels), or with a side longer than the device can hold, are refused before
// decoding; so are images declaring more texels than their file's bytes could describe in their format.
inline constexpr uint64_t kMaxDecodedTexels = uint64_t(1) << 28;
inline constexpr uint32_t kMaxImageSide = 16384;

bool DecodeImage(const uint8_t* pData, size_t nSize, SDecodedImage* pOut, const char** ppReason);
bool DecodeBmp(const uint8_t* pData, size_t nSize, SDecodedImage* pOut, const char** ppReason);
bool DecodePng(const uint8_t* pData, size_t nSize, SDecodedImage* pOut, const char** ppReason);

// The size an image of w x h takes under a maximum side (the longer side becomes the maximum, keeping the
// aspect ratio); unchanged when it fits.
void ScaledImageSize(uint32_t nWidth, uint32_t nHeight, uint32_t nMax, uint32_t* pWidth, uint32_t* pHeight);
// Area-averaging scale of RGBA texels.
void ScaleImage(const SDecodedImage& src, uint32_t nWidth, uint32_t nHeight, SDecodedImage* pOut);
