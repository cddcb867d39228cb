// Texel formats of the memory device.
#include "platform/render/GpuFormats_local.h"

#include "platform/render/GpuTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Gpu
{

// Answers questions about texel formats by their number and converts single texels between stored
// bytes and four floats. The size functions, predicates and family lookup are plain tables, and
// IsSampleableFormat is built from the others. DecodeTexel and EncodeTexel work on the one texel
// at the pointer they get, while DecodeBlockTexel first finds the 4 x 4 block that holds the texel
// and then hands it to a colour or channel decoder. No state is kept, so calls may come in any
// order. Pointers and bounds are not checked: the caller must supply enough bytes for the format.
uint32_t FormatBytes(uint32_t format)
{
    switch (format)
    {
    case e_FormatR32G32B32A32Float: return 16;
    case e_FormatR32G32B32Float: return 12;
    case e_FormatR16G16B16A16Float:
    case e_FormatR16G16B16A16Unorm:
    case e_FormatR16G16B16A16Snorm:
    case e_FormatR16G16B16A16Sint:
    case e_FormatR32G32Float: return 8;
    case e_FormatR8G8B8A8Typeless:
    case e_FormatR8G8B8A8Unorm:
    case e_FormatR8G8B8A8Uint:
    case e_FormatR16G16Float:
    case e_FormatR16G16Unorm:
    case e_FormatR16G16Snorm:
    case e_FormatR16G16Sint:
    case e_FormatR32Typeless:
    case e_FormatD32Float:
    case e_FormatR32Float:
    case e_FormatR24G8Typeless:
    case e_FormatD24UnormS8Uint:
    case e_FormatR24UnormX8Typeless:
    case e_FormatX24TypelessG8Uint:
    case e_FormatB8G8R8A8Unorm: return 4;
    case e_FormatR8G8Unorm:
    case e_FormatR16Float:
    case e_FormatR16Uint:
    case e_FormatR8G8B8G8Unorm: return 2; // two texels share four bytes
    case e_FormatR8Unorm: return 1;
    default: return 0;
    }
}

// No format is non-zero both here and in FormatBytes, so a non-zero result also serves as the test
// for block compression. A row of 64 BC1 texels is 16 blocks of 8 bytes, 128 bytes in all.
uint32_t FormatBlockBytes(uint32_t format)
{
    switch (format)
    {
    case e_FormatBC1Unorm:
    case e_FormatBC4Unorm:
    case e_FormatBC4Snorm: return 8;
    case e_FormatBC2Unorm:
    case e_FormatBC3Unorm:
    case e_FormatBC5Unorm:
    case e_FormatBC5Snorm: return 16;
    default: return 0;
    }
}

// The two formats that expose one half of a depth-stencil texel, R24UnormX8Typeless and
// X24TypelessG8Uint, are left out in spite of their names, which lets IsSampleableFormat accept
// them.
bool IsTypelessFormat(uint32_t f)
{
    return f == e_FormatR8G8B8A8Typeless || f == e_FormatR32Typeless || f == e_FormatR24G8Typeless;
}
bool IsDepthFormat(uint32_t f) { return f == e_FormatD32Float || f == e_FormatD24UnormS8Uint; }
// Adds the typeless parents of the two depth formats, as FormatFamily pairs them. R32Float shares
// a family with D32Float but is still refused.
bool IsDepthTextureFormat(uint32_t f)
{
    return IsDepthFormat(f) || f == e_FormatR32Typeless || f == e_FormatR24G8Typeless;
}
// Each format listed has a case in EncodeTexel. One added here without a case there would have its
// writes dropped silently.
bool IsRenderableFormat(uint32_t f)
{
    switch (f)
    {
    case e_FormatR32G32B32A32Float:
    case e_FormatR16G16B16A16Float:
    case e_FormatR16G16B16A16Unorm:
    case e_FormatR32G32Float:
    case e_FormatR8G8B8A8Unorm:
    case e_FormatR16G16Float:
    case e_FormatR16G16Unorm:
    case e_FormatR32Float:
    case e_FormatR8G8Unorm:
    case e_FormatR16Float:
    case e_FormatR8Unorm:
    case e_FormatB8G8R8A8Unorm: return true;
    default: return false;
    }
}
// Each format listed has a case in DecodeTexel. Half-float formats are not accepted.
bool IsVertexFormat(uint32_t f)
{
    switch (f)
    {
    case e_FormatR32G32B32A32Float:
    case e_FormatR32G32B32Float:
    case e_FormatR32G32Float:
    case e_FormatR32Float:
    case e_FormatR8G8B8A8Unorm:
    case e_FormatR8G8B8A8Uint:
    case e_FormatR16G16Sint:
    case e_FormatR16G16B16A16Sint:
    case e_FormatR16G16Snorm:
    case e_FormatR16G16B16A16Snorm:
    case e_FormatR16G16Unorm:
    case e_FormatR16G16B16A16Unorm: return true;
    default: return false;
    }
}
// Block formats need the first test because FormatBytes gives 0 for them; an unknown format fails
// both tests.
bool IsSampleableFormat(uint32_t f)
{
    return FormatBlockBytes(f) != 0 ||
           (FormatBytes(f) != 0 && !IsTypelessFormat(f) && !IsDepthFormat(f) && f != e_FormatR16Uint);
}

// Two formats are compatible when their results match: D32Float and R32Float both give
// R32Typeless. A format outside the three groups is a family of its own.
uint32_t FormatFamily(uint32_t f)
{
    switch (f)
    {
    case e_FormatR8G8B8A8Typeless:
    case e_FormatR8G8B8A8Unorm:
    case e_FormatR8G8B8A8Uint: return e_FormatR8G8B8A8Typeless;
    case e_FormatR32Typeless:
    case e_FormatD32Float:
    case e_FormatR32Float: return e_FormatR32Typeless;
    case e_FormatR24G8Typeless:
    case e_FormatD24UnormS8Uint:
    case e_FormatR24UnormX8Typeless:
    case e_FormatX24TypelessG8Uint: return e_FormatR24G8Typeless;
    default: return f;
    }
}

namespace
{
// Texel i (row by row, 0..15) of a colour block: two RGB 5:6:5 end points and 2-bit codes. With fewer than
// four colours (BC1 whose first end point is not above the second), code 2 is the mid-point and code 3
// transparent black.
void DecodeColourBlock(const uint8_t* b, uint32_t i, bool bFourColours, float out[4])
{
    // End points are stored low byte first and kept as integers, since the choice of mode below
    // compares the packed values.
    const uint32_t c0 = uint32_t(b[0]) | uint32_t(b[1]) << 8, c1 = uint32_t(b[2]) | uint32_t(b[3]) << 8;
    float e[2][3];
    for (int k = 0; k < 2; ++k)
    {
        const uint32_t c = k ? c1 : c0;
        // Dividing by the largest code of each field (31 or 63) makes a full field exactly 1.0.
        e[k][0] = float((c >> 11) & 31) / 31.0f;
        e[k][1] = float((c >> 5) & 63) / 63.0f;
        e[k][2] = float(c & 31) / 31.0f;
    }
    // Each row of four texels has one byte, leftmost texel in the lowest bits: i = 6 reads b[5],
    // bits 4 and 5.
    const uint32_t code = (b[4 + i / 4] >> (2 * (i % 4))) & 3;
    const bool four = bFourColours || c0 > c1;
    out[3] = (!four && code == 3) ? 0.0f : 1.0f;
    for (int c = 0; c < 3; ++c)
        switch (code)
        {
        case 0: out[c] = e[0][c]; break;
        case 1: out[c] = e[1][c]; break;
        // With end-point values 1 and 0, code 2 gives 2/3 and code 3 gives 1/3 in four-colour
        // mode; with fewer colours they give 1/2 and 0.
        case 2: out[c] = four ? (2.0f * e[0][c] + e[1][c]) / 3.0f : (e[0][c] + e[1][c]) / 2.0f; break;
        default: out[c] = four ? (e[0][c] + 2.0f * e[1][c]) / 3.0f : 0.0f; break;
        }
}

// Texel i of a one-channel block: two 8-bit end points and 3-bit codes; eight values between them when the
// first is above the second, else six with the range's two ends as codes 6 and 7.
float DecodeChannelBlock(const uint8_t* b, uint32_t i, bool bSigned)
{
    // A signed -128 would give about -1.008, so it is clamped and means -1.0 just as -127 does.
    auto end = [&](int k) {
        return bSigned ? std::max(-1.0f, float(int8_t(b[k])) / 127.0f) : float(b[k]) / 255.0f;
    };
    const float e0 = end(0), e1 = end(1);
    // The sixteen 3-bit codes fill 48 bits and cross byte borders (texel 2 uses bits 6 to 8), so
    // all six bytes are joined before any code is cut out.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(b[2 + k]) << (8 * k);
    const uint32_t code = uint32_t(bits >> (3 * i)) & 7;
    if (code < 2)
        return code ? e1 : e0;
    // Compares the stored bytes, not e0 and e1: signed -127 and -128 both decode to -1.0, yet this
    // order still selects the eight-value mode.
    const bool eight = bSigned ? int8_t(b[0]) > int8_t(b[1]) : b[0] > b[1];
    // The weights add up to 7: code 2 gives 6/7 of e0 and 1/7 of e1, code 7 the reverse.
    if (eight)
        return (float(8 - code) * e0 + float(code - 1) * e1) / 7.0f;
    if (code >= 6)
        return code == 7 ? 1.0f : (bSigned ? -1.0f : 0.0f);
    // Only codes 2 to 5 get here, and their weights add up to 5: code 2 gives 4/5 of e0 and 1/5 of
    // e1.
    return (float(6 - code) * e0 + float(code - 1) * e1) / 5.0f;
}
} // namespace

void DecodeBlockTexel(uint32_t format, const uint8_t* pTexels, uint32_t rowPitch, uint32_t x, uint32_t y, float out[4])
{
    // The size_t casts keep the offset from wrapping at 32 bits. For BC1 with a pitch of 128,
    // texel (5, 6) lies in the block at 128 + 8 = 136, and i is 2 * 4 + 1 = 9.
    const uint8_t* b = pTexels + size_t(y / 4) * rowPitch + size_t(x / 4) * FormatBlockBytes(format);
    const uint32_t i = (y % 4) * 4 + x % 4;
    const bool bSigned = format == e_FormatBC4Snorm || format == e_FormatBC5Snorm;
    switch (format)
    {
    case e_FormatBC1Unorm: DecodeColourBlock(b, i, false, out); break;
    case e_FormatBC2Unorm:
        // Alpha takes the first 8 bytes and colour the last 8. The colour decoder also writes
        // out[3], so the real alpha must be stored after this call.
        DecodeColourBlock(b + 8, i, true, out);
        // Two texels share a byte, the even one in the low four bits; 15 maps to 1.0.
        out[3] = float((b[i / 2] >> (4 * (i % 2))) & 15) / 15.0f;
        break;
    case e_FormatBC3Unorm:
        DecodeColourBlock(b + 8, i, true, out);
        out[3] = DecodeChannelBlock(b, i, false);
        break;
    case e_FormatBC4Unorm:
    case e_FormatBC4Snorm:
        out[0] = DecodeChannelBlock(b, i, bSigned);
        out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        break;
    case e_FormatBC5Unorm:
    case e_FormatBC5Snorm:
        out[0] = DecodeChannelBlock(b, i, bSigned);
        // The second channel is a complete block of its own in bytes 8 to 15, with its own end
        // points and mode.
        out[1] = DecodeChannelBlock(b + 8, i, bSigned);
        out[2] = 0.0f;
        out[3] = 1.0f;
        break;
    default: out[0] = out[1] = out[2] = out[3] = 0.0f; break;
    }
}

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exp = (h >> 10) & 0x1F, man = h & 0x3FF, bits;
    if (exp == 0)
    {
        if (man == 0)
            bits = sign;
        else
        {
            // A subnormal half has no implied leading 1, so the mantissa is shifted up until bit
            // 10 is set and the exponent drops by one each time. For h = 1 that takes ten shifts,
            // 113 becomes 103, and the result is 2^-24.
            exp = 127 - 15 + 1;
            while (!(man & 0x400))
            {
                man <<= 1;
                --exp;
            }
            bits = sign | exp << 23 | (man & 0x3FF) << 13;
        }
    }
    else if (exp == 31)
        bits = sign | 0x7F800000 | man << 13;
    else
        bits = sign | (exp + 127 - 15) << 23 | man << 13;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t FloatToHalf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    // Moves the exponent from a bias of 127 to one of 15; it can leave the half range at either
    // end, which the tests below sort out.
    const int32_t exp = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t man = bits & 0x7FFFFF;
    // Infinity stays infinity, and any NaN becomes one fixed NaN pattern that keeps only its sign.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return uint16_t(sign | 0x7C00 | (man ? 0x200 : 0));
    // Magnitudes of 65536 and above become infinity.
    if (exp >= 31)
        return uint16_t(sign | 0x7C00);
    if (exp <= 0)
    {
        // Below 2^-25 the value is under half of the smallest subnormal, so only the signed zero
        // is left.
        if (exp < -10)
            return sign;
        man |= 0x800000;
        // Lines the mantissa up with steps of 2^-24: for 2^-15, exp is 0, the shift is 14 and the
        // result is 0x200.
        const uint32_t shift = uint32_t(14 - exp);
        uint32_t half = man >> shift;
        // The highest dropped bit decides the rounding. A carry out of 0x3FF gives 0x400, which is
        // the smallest normal half, so it needs no special case.
        if ((man >> (shift - 1)) & 1)
            ++half;
        return uint16_t(sign | half);
    }
    // Exponent and mantissa sit side by side so that a rounding carry runs into the exponent:
    // 65520 goes from 0x7BFF to 0x7C00, infinity.
    uint32_t half = uint32_t(exp) << 10 | man >> 13;
    if (man & 0x1000)
        ++half; // round half up
    return uint16_t(sign | half);
}

namespace
{
inline float Unorm8(uint8_t v) { return v * (1.0f / 255.0f); }
inline uint8_t ToUnorm8(float v)
{
    // NaN is tested first because std::clamp would pass it through, and converting it to an
    // integer is undefined.
    v = v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f); // NaN writes 0
    return uint8_t(v * 255.0f + 0.5f);
}
// A float holds 65535.5 exactly, so 1.0 truncates to 65535 and the double arithmetic of Unorm24 is
// not needed here.
inline uint16_t ToUnorm16(float v)
{
    v = v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return uint16_t(v * 65535.0f + 0.5f);
}
// The index counts elements of T, not bytes. Copying with memcpy lets p have any alignment.
template <class T> T Load(const uint8_t* p, int i)
{
    T v;
    std::memcpy(&v, p + i * sizeof(T), sizeof(T));
    return v;
}
template <class T> void Store(uint8_t* p, int i, T v) { std::memcpy(p + i * sizeof(T), &v, sizeof(T)); }
} // namespace

// The result fills the low 24 bits only, where DecodeTexel looks for depth, and leaves the top
// byte zero. An input of 0.5 gives 8388608.
uint32_t Unorm24(float z)
{
    // In double: in float 16777215 + 0.5 rounds up to 2^24 and would spill into the stencil bits.
    const double v = z != z ? 0.0 : std::clamp(double(z), 0.0, 1.0);
    return std::min<uint32_t>(uint32_t(v * 16777215.0 + 0.5), 0xFFFFFFu);
}

// Red goes in the lowest byte: (1, 0, 0, 1) packs to 0xFF0000FF.
uint32_t PackRgba8(const float c[4])
{
    return uint32_t(ToUnorm8(c[0])) | uint32_t(ToUnorm8(c[1])) << 8 | uint32_t(ToUnorm8(c[2])) << 16 |
           uint32_t(ToUnorm8(c[3])) << 24;
}

void DecodeTexel(uint32_t format, const uint8_t* p, float out[4])
{
    // Set before the switch so that channels a format lacks read as 0 and alpha as 1. An unlisted
    // format, block-compressed ones included, yields just these defaults.
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (format)
    {
    case e_FormatR32G32B32A32Float: std::memcpy(out, p, 16); break;
    case e_FormatR32G32B32Float: std::memcpy(out, p, 12); break;
    case e_FormatR32G32Float: std::memcpy(out, p, 8); break;
    case e_FormatR32Float:
    case e_FormatD32Float:
    case e_FormatR32Typeless: std::memcpy(out, p, 4); break;
    case e_FormatR16G16B16A16Float:
        for (int i = 0; i < 4; ++i) out[i] = HalfToFloat(Load<uint16_t>(p, i));
        break;
    case e_FormatR16G16Float:
        for (int i = 0; i < 2; ++i) out[i] = HalfToFloat(Load<uint16_t>(p, i));
        break;
    case e_FormatR16Float: out[0] = HalfToFloat(Load<uint16_t>(p, 0)); break;
    case e_FormatR16G16B16A16Unorm:
        for (int i = 0; i < 4; ++i) out[i] = Load<uint16_t>(p, i) / 65535.0f;
        break;
    case e_FormatR16G16Unorm:
        for (int i = 0; i < 2; ++i) out[i] = Load<uint16_t>(p, i) / 65535.0f;
        break;
    case e_FormatR16G16B16A16Snorm:
        // -32768 / 32767 falls just below -1, hence the clamp.
        for (int i = 0; i < 4; ++i) out[i] = std::max(-1.0f, Load<int16_t>(p, i) / 32767.0f);
        break;
    case e_FormatR16G16Snorm:
        for (int i = 0; i < 2; ++i) out[i] = std::max(-1.0f, Load<int16_t>(p, i) / 32767.0f);
        break;
    case e_FormatR16G16B16A16Sint:
        // Integer formats give the plain number, not a fraction: a stored 300 decodes to 300.0.
        for (int i = 0; i < 4; ++i) out[i] = float(Load<int16_t>(p, i));
        break;
    case e_FormatR16G16Sint:
        for (int i = 0; i < 2; ++i) out[i] = float(Load<int16_t>(p, i));
        break;
    case e_FormatR8G8B8A8Typeless:
    case e_FormatR8G8B8A8Unorm:
        for (int i = 0; i < 4; ++i) out[i] = Unorm8(p[i]);
        break;
    case e_FormatR8G8B8A8Uint:
        for (int i = 0; i < 4; ++i) out[i] = float(p[i]);
        break;
    case e_FormatB8G8R8A8Unorm:
        out[0] = Unorm8(p[2]); out[1] = Unorm8(p[1]); out[2] = Unorm8(p[0]); out[3] = Unorm8(p[3]);
        break;
    case e_FormatR8G8Unorm: out[0] = Unorm8(p[0]); out[1] = Unorm8(p[1]); break;
    case e_FormatR8G8B8G8Unorm: out[0] = Unorm8(p[0]); out[1] = Unorm8(p[1]); break;
    case e_FormatR8Unorm: out[0] = Unorm8(p[0]); break;
    case e_FormatR24G8Typeless:
    case e_FormatD24UnormS8Uint:
    case e_FormatR24UnormX8Typeless:
        // Depth is the low 24 bits; the mask drops the stencil byte above it.
        out[0] = (Load<uint32_t>(p, 0) & 0xFFFFFF) / 16777215.0f;
        break;
    // Stencil comes back in the second channel as a plain number from 0 to 255, while the first
    // stays 0.
    case e_FormatX24TypelessG8Uint: out[1] = float(Load<uint32_t>(p, 0) >> 24); break;
    case e_FormatR16Uint: out[0] = float(Load<uint16_t>(p, 0)); break;
    default: break;
    }
}

// Covers fewer formats than DecodeTexel: the signed, integer and 24-bit depth formats, among
// others, fall to the default and leave p untouched. 32-bit float channels are copied without
// clamping.
void EncodeTexel(uint32_t format, const float in[4], uint8_t* p)
{
    switch (format)
    {
    case e_FormatR32G32B32A32Float: std::memcpy(p, in, 16); break;
    case e_FormatR32G32B32Float: std::memcpy(p, in, 12); break;
    case e_FormatR32G32Float: std::memcpy(p, in, 8); break;
    case e_FormatR32Float:
    case e_FormatD32Float:
    case e_FormatR32Typeless: std::memcpy(p, in, 4); break;
    case e_FormatR16G16B16A16Float:
        for (int i = 0; i < 4; ++i) Store<uint16_t>(p, i, FloatToHalf(in[i]));
        break;
    case e_FormatR16G16Float:
        for (int i = 0; i < 2; ++i) Store<uint16_t>(p, i, FloatToHalf(in[i]));
        break;
    case e_FormatR16Float: Store<uint16_t>(p, 0, FloatToHalf(in[0])); break;
    case e_FormatR16G16B16A16Unorm:
        for (int i = 0; i < 4; ++i) Store<uint16_t>(p, i, ToUnorm16(in[i]));
        break;
    case e_FormatR16G16Unorm:
        for (int i = 0; i < 2; ++i) Store<uint16_t>(p, i, ToUnorm16(in[i]));
        break;
    case e_FormatR8G8B8A8Typeless:
    case e_FormatR8G8B8A8Unorm: {
        const uint32_t v = PackRgba8(in);
        std::memcpy(p, &v, 4);
        break;
    }
    case e_FormatB8G8R8A8Unorm:
        // Red and blue swap places in memory, mirroring the same case in DecodeTexel.
        p[0] = ToUnorm8(in[2]); p[1] = ToUnorm8(in[1]); p[2] = ToUnorm8(in[0]); p[3] = ToUnorm8(in[3]);
        break;
    case e_FormatR8G8Unorm: p[0] = ToUnorm8(in[0]); p[1] = ToUnorm8(in[1]); break;
    case e_FormatR8Unorm: p[0] = ToUnorm8(in[0]); break;
    default: break;
    }
}

} // namespace Gpu
