#include "engine/scene/texture/DdsWriter.h"

#include "engine/foundation/io/LittleEndianWriter.h"

using LittleEndian::PutU32;

namespace
{
constexpr uint32_t kDdsMagic = 0x20534444;        // "DDS "
constexpr uint32_t kDdsHeaderSize = 124;
constexpr uint32_t kDdsPixelFormatSize = 32;
constexpr uint32_t kDdsFlagsPlain = 0x100F;       // caps, height, width, pitch, pixel format
constexpr uint32_t kDdsPixelRgbAlpha = 0x41;      // RGB with alpha
constexpr uint32_t kDdsCapsTexture = 0x1000;
constexpr uint32_t kDdsFlagsCompressed = 0x81007; // caps, height, width, pixel format, linear size
constexpr uint32_t kDdsPixelFourCC = 0x4;
constexpr uint32_t kFourCCDxt1 = 0x31545844;     // "DXT1"
constexpr uint32_t kBc1BlockBytes = 8;

// The DDS header after the magic: the size, the flags and the pitch or linear size given, one level.
void PutDdsHeader(std::vector<uint8_t>& out, uint32_t nFlags, uint32_t nWidth, uint32_t nHeight, uint32_t nPitch)
{
    PutU32(out, kDdsMagic);
    PutU32(out, kDdsHeaderSize);
    PutU32(out, nFlags);
    PutU32(out, nHeight);
    PutU32(out, nWidth);
    PutU32(out, nPitch);
    PutU32(out, 0); // depth
    PutU32(out, 1); // mip levels
    for (int i = 0; i < 11; ++i)
        PutU32(out, 0);
    PutU32(out, kDdsPixelFormatSize);
}

void PutDdsCaps(std::vector<uint8_t>& out)
{
    PutU32(out, kDdsCapsTexture);
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0); // caps 2-4, reserved
}

uint16_t Rgb565(uint32_t nRgb)
{
    const uint32_t r = (nRgb >> 16) & 0xFF, g = (nRgb >> 8) & 0xFF, b = nRgb & 0xFF;
    return uint16_t(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}
} // namespace

std::vector<uint8_t> BuildDdsImage32(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& texels)
{
    std::vector<uint8_t> out;
    if (nWidth == 0 || nHeight == 0 || texels.size() != size_t(nWidth) * nHeight)
        return out;
    out.reserve(128 + texels.size() * 4);
    PutDdsHeader(out, kDdsFlagsPlain, nWidth, nHeight, nWidth * 4);
    PutU32(out, kDdsPixelRgbAlpha);
    PutU32(out, 0); // four-character code
    PutU32(out, 32);
    PutU32(out, 0x00FF0000u); // red
    PutU32(out, 0x0000FF00u); // green
    PutU32(out, 0x000000FFu); // blue
    PutU32(out, 0xFF000000u); // alpha
    PutDdsCaps(out);
    for (uint32_t t : texels)
        PutU32(out, t);
    return out;
}

std::vector<uint8_t> BuildDdsImageBc1(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& blockColours)
{
    std::vector<uint8_t> out;
    if (nWidth == 0 || nHeight == 0 || nWidth % 4 != 0 || nHeight % 4 != 0 ||
        blockColours.size() != size_t(nWidth / 4) * (nHeight / 4))
        return out;
    out.reserve(128 + blockColours.size() * kBc1BlockBytes);
    PutDdsHeader(out, kDdsFlagsCompressed, nWidth, nHeight, uint32_t(blockColours.size()) * kBc1BlockBytes);
    PutU32(out, kDdsPixelFourCC);
    PutU32(out, kFourCCDxt1);
    for (int i = 0; i < 5; ++i)
        PutU32(out, 0); // bit count and masks: unused with a four-character code
    PutDdsCaps(out);
    for (uint32_t nRgb : blockColours)
    {
        // Both end points the block's colour and every index 0: four colours, all the first end point.
        const uint16_t c = Rgb565(nRgb);
        PutU32(out, uint32_t(c) | uint32_t(c) << 16);
        PutU32(out, 0);
    }
    return out;
}
