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
} // namespace

std::vector<uint8_t> BuildDdsImage32(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& texels)
{
    std::vector<uint8_t> out;
    if (nWidth == 0 || nHeight == 0 || texels.size() != size_t(nWidth) * nHeight)
        return out;
    out.reserve(128 + texels.size() * 4);
    PutU32(out, kDdsMagic);
    PutU32(out, kDdsHeaderSize);
    PutU32(out, kDdsFlagsPlain);
    PutU32(out, nHeight);
    PutU32(out, nWidth);
    PutU32(out, nWidth * 4); // pitch
    PutU32(out, 0);          // depth
    PutU32(out, 1);          // mip levels
    for (int i = 0; i < 11; ++i)
        PutU32(out, 0);
    PutU32(out, kDdsPixelFormatSize);
    PutU32(out, kDdsPixelRgbAlpha);
    PutU32(out, 0); // four-character code
    PutU32(out, 32);
    PutU32(out, 0x00FF0000u); // red
    PutU32(out, 0x0000FF00u); // green
    PutU32(out, 0x000000FFu); // blue
    PutU32(out, 0xFF000000u); // alpha
    PutU32(out, kDdsCapsTexture);
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0); // caps 2-4, reserved
    for (uint32_t t : texels)
        PutU32(out, t);
    return out;
}
