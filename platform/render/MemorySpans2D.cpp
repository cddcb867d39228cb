// The integer span path of the memory device's 2D quads (see MemorySpans2D_local.h).
//
// [SECTION] the draw's plan: program, target, blend and texture
// [SECTION] a triangle's constants
// [SECTION] the spans
#include "platform/render/MemorySpans2D_local.h"

#include "platform/render/GpuFormats_local.h"
#include "platform/render/MemoryDevice_local.h"
#include "platform/render/SoftwarePrograms_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Gpu
{
namespace
{

// The pixel program the integer path stands in for.
constexpr const char* kInteger2DProgram = "2DShader";
// A texture of at most this many texels is looked at whole for one texel value (the plain white and the
// default textures are 2 x 2).
constexpr uint32_t kConstantTexelScan = 64;
// Texture coordinates beyond this size stay on the float path (their arithmetic may overflow there).
constexpr float kLargestTexCoord = 1.0e6f;

// Where the channels of an 8-bit RGBA or BGRA format lie: the byte of red, green, blue and alpha.
bool ByteOrderOf(uint32_t nFormat, int aByteOf[4])
{
    switch (nFormat)
    {
    case e_FormatR8G8B8A8Typeless:
    case e_FormatR8G8B8A8Unorm:
        for (int c = 0; c < 4; ++c)
            aByteOf[c] = c;
        return true;
    case e_FormatB8G8R8A8Unorm:
        aByteOf[0] = 2, aByteOf[1] = 1, aByteOf[2] = 0, aByteOf[3] = 3;
        return true;
    default: return false;
    }
}

// A blend factor made of the source colour and the blend factor alone (the integer path reads the target
// only to blend it).
bool IsSourceFactor(uint32_t nFactor)
{
    switch (nFactor)
    {
    case e_BlendZero:
    case e_BlendOne:
    case e_BlendSrcColor:
    case e_BlendInvSrcColor:
    case e_BlendSrcAlpha:
    case e_BlendInvSrcAlpha:
    case e_BlendFactor:
    case e_BlendInvFactor: return true;
    default: return false;
    }
}

// Channel c of a source factor, in floats as the float path computes it.
float SourceFactor(uint32_t nFactor, int c, const float src[4], const float bf[4])
{
    switch (nFactor)
    {
    case e_BlendOne: return 1.0f;
    case e_BlendSrcColor: return src[c];
    case e_BlendInvSrcColor: return 1.0f - src[c];
    case e_BlendSrcAlpha: return src[3];
    case e_BlendInvSrcAlpha: return 1.0f - src[3];
    case e_BlendFactor: return bf[c];
    case e_BlendInvFactor: return 1.0f - bf[c];
    default: return 0.0f;
    }
}

// The same on bytes (0..255 for 0..1).
uint32_t SourceFactor8(uint32_t nFactor, int c, const uint32_t src[4], const uint32_t bf[4])
{
    switch (nFactor)
    {
    case e_BlendOne: return 255;
    case e_BlendSrcColor: return src[c];
    case e_BlendInvSrcColor: return 255 - src[c];
    case e_BlendSrcAlpha: return src[3];
    case e_BlendInvSrcAlpha: return 255 - src[3];
    case e_BlendFactor: return bf[c];
    case e_BlendInvFactor: return 255 - bf[c];
    default: return 0;
    }
}

// A value of 0..1 as a byte, rounded as the float path's writes round.
uint32_t ToByte(float v)
{
    return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

bool InUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f; // false for NaN
}

} // namespace

// ---- [SECTION] the draw's plan: program, target, blend and texture ---------------------------------------

SInt2DDraw PlanConstantSource(uint32_t nTargetFormat, uint32_t nTargetBytes, const SRenderTargetBlendDesc& blend,
                              const float aBlendFactor[4])
{
    SInt2DDraw plan;
    int aTargetBytes[4];
    if (nTargetBytes != 4 || !ByteOrderOf(nTargetFormat, aTargetBytes) || blend.m_nWriteMask != e_WriteAll)
        return plan;
    if (blend.m_bEnable)
    {
        if (blend.m_nOp != e_BlendOpAdd || blend.m_nOpAlpha != e_BlendOpAdd || !IsSourceFactor(blend.m_nSrc) ||
            !IsSourceFactor(blend.m_nDest) || !IsSourceFactor(blend.m_nSrcAlpha) || !IsSourceFactor(blend.m_nDestAlpha))
            return plan;
        for (int c = 0; c < 4; ++c)
            if (!InUnitRange(aBlendFactor[c]))
                return plan;
        plan.m_bBlend = true;
        plan.m_nSrc = blend.m_nSrc, plan.m_nDest = blend.m_nDest;
        plan.m_nSrcAlpha = blend.m_nSrcAlpha, plan.m_nDestAlpha = blend.m_nDestAlpha;
        std::memcpy(plan.m_aBlendFactor, aBlendFactor, sizeof plan.m_aBlendFactor);
    }
    plan.m_nTargetFormat = nTargetFormat;
    plan.m_nMode = SInt2DDraw::e_ConstantTexel;
    return plan;
}

SInt2DDraw PlanInteger2D(const SSoftwareProgram* pPixel, uint32_t nTargetFormat, uint32_t nTargetBytes,
                         const SRenderTargetBlendDesc& blend, const float aBlendFactor[4], bool bDepthOrStencil,
                         bool bSolidFill, const CTextureMem* pTexture, uint32_t nViewFormat,
                         const SSamplerDesc& sampler)
{
    if (!pPixel || pPixel->m_bVertex || std::strcmp(pPixel->m_sName, kInteger2DProgram) != 0 || bDepthOrStencil ||
        !bSolidFill)
        return SInt2DDraw{};
    SInt2DDraw plan = PlanConstantSource(nTargetFormat, nTargetBytes, blend, aBlendFactor);
    if (plan.m_nMode == SInt2DDraw::e_Float)
        return plan;
    plan.m_nMode = SInt2DDraw::e_Float; // until the texture is known

    // The texture of slot 0: none (or never written) samples as zero everywhere.
    const uint8_t* pTexels = pTexture ? pTexture->TexelsIfMade(0) : nullptr;
    if (!pTexels)
    {
        plan.m_nMode = SInt2DDraw::e_ConstantTexel;
        return plan;
    }
    if (pTexture->m_nBlockBytes || FormatBytes(nViewFormat) != pTexture->m_nTexelBytes ||
        sampler.m_nAddressU == e_AddressBorder || sampler.m_nAddressV == e_AddressBorder)
        return plan;
    const uint32_t w = pTexture->MipWidth(0), h = pTexture->MipHeight(0), bytes = pTexture->m_nTexelBytes;
    const uint32_t pitch = pTexture->RowPitch(0);
    if (w * h <= kConstantTexelScan)
    {
        bool bSame = true;
        for (uint32_t y = 0; y < h && bSame; ++y)
            for (uint32_t x = 0; x < w && bSame; ++x)
                bSame = std::memcmp(pTexels + size_t(y) * pitch + size_t(x) * bytes, pTexels, bytes) == 0;
        if (bSame)
        {
            DecodeTexel(nViewFormat, pTexels, plan.m_aTexel);
            plan.m_nMode = SInt2DDraw::e_ConstantTexel;
            return plan;
        }
    }
    if ((sampler.m_nFilter & 0x4) || bytes != 4 || !ByteOrderOf(nViewFormat, plan.m_aTexelByte))
        return plan; // filtered, or not 8-bit RGBA: the float path samples it
    plan.m_pTexels = pTexels;
    plan.m_nPitch = pitch;
    plan.m_nWidth = int(w);
    plan.m_nHeight = int(h);
    plan.m_nAddressU = sampler.m_nAddressU;
    plan.m_nAddressV = sampler.m_nAddressV;
    plan.m_nMode = SInt2DDraw::e_PointTexture;
    return plan;
}

// ---- [SECTION] a triangle's constants -----------------------------------------------------------------------

bool PrepareInteger2DTriangle(const SInt2DDraw& draw, const float* const aColour[3], const float aQ[3],
                              const float* const aUv[3], SInt2DTriangle* pOut)
{
    if (draw.m_nMode == SInt2DDraw::e_Float || !(aQ[0] > 0.0f) || aQ[1] != aQ[0] || aQ[2] != aQ[0])
        return false;
    for (int i = 1; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            if (aColour[i][c] != aColour[0][c])
                return false; // the colour varies over the triangle
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c)
            if (!(std::fabs(aUv[i][c]) <= kLargestTexCoord)) // NaN samples the border: the float path
                return false;
    SInt2DTriangle& t = *pOut;
    float colour[4];
    const float fInvQ = 1.0f / aQ[0];
    for (int c = 0; c < 4; ++c)
        colour[c] = aColour[0][c] * fInvQ;

    if (draw.m_nMode == SInt2DDraw::e_PointTexture)
    {
        // The colour as bytes: only a colour that bytes hold exactly (a vertex colour stream's).
        for (int c = 0; c < 4; ++c)
        {
            if (!InUnitRange(colour[c]))
                return false;
            const uint32_t b = ToByte(colour[c]);
            if (std::fabs(float(b) / 255.0f - colour[c]) > 1.0e-6f)
                return false;
            t.m_aColour[c] = c < 3 ? b * 2 : b;
        }
        for (int i = 0; i < 3; ++i)
        {
            t.m_aU[i] = aUv[i][0];
            t.m_aV[i] = aUv[i][1];
            t.m_aQ[i] = aQ[i];
        }
        t.m_nWrite = SInt2DTriangle::e_Texels;
        return true;
    }

    // One texel everywhere: the source colour is the same at every pixel ("2DShader": the texel times the
    // colour, red, green and blue twice and at most 1).
    float src[4];
    for (int c = 0; c < 3; ++c)
        src[c] = std::min(draw.m_aTexel[c] * colour[c] * 2.0f, 1.0f);
    src[3] = draw.m_aTexel[3] * colour[3];
    return PrepareConstantSource(draw, src, pOut);
}

bool PrepareConstantSource(const SInt2DDraw& draw, const float src[4], SInt2DTriangle* pOut)
{
    if (draw.m_nMode == SInt2DDraw::e_Float)
        return false;
    for (int c = 0; c < 4; ++c)
        if (src[c] != src[c])
            return false;
    SInt2DTriangle& t = *pOut;
    int aByteOf[4];
    ByteOrderOf(draw.m_nTargetFormat, aByteOf);
    if (!draw.m_bBlend)
    {
        uint8_t texel[16];
        EncodeTexel(draw.m_nTargetFormat, src, texel);
        std::memcpy(&t.m_nFill, texel, 4);
        t.m_nWrite = SInt2DTriangle::e_Fill;
        return true;
    }
    // Each byte of the result: (K + d * F + 127) / 255, K the source's part in 1/65025, F the target's factor.
    bool bNoTarget = true, bNoSource = true, bOneFactor = true;
    uint32_t nWidest = 0;
    for (int c = 0; c < 4; ++c)
    {
        const float fs = SourceFactor(c < 3 ? draw.m_nSrc : draw.m_nSrcAlpha, c, src, draw.m_aBlendFactor);
        const float fd = SourceFactor(c < 3 ? draw.m_nDest : draw.m_nDestAlpha, c, src, draw.m_aBlendFactor);
        const float k = src[c] * fs;
        if (!(src[c] >= 0.0f) || !InUnitRange(fs) || !InUnitRange(fd) || !(k <= 1.0f))
            return false;
        const int b = aByteOf[c];
        t.m_aK[b] = uint32_t(k * 65025.0f + 0.5f);
        t.m_aF[b] = ToByte(fd);
        bNoTarget &= t.m_aF[b] == 0;
        bNoSource &= t.m_aK[b] == 0 && t.m_aF[b] == 255;
        nWidest = std::max(nWidest, t.m_aK[b] + 255 * t.m_aF[b]);
    }
    for (int b = 1; b < 4; ++b)
        bOneFactor &= t.m_aF[b] == t.m_aF[0];
    if (bNoTarget)
    {
        // The target's colour takes no part (an opaque fade): a fill.
        uint8_t bytes[4];
        for (int b = 0; b < 4; ++b)
            bytes[b] = uint8_t(std::min<uint32_t>(255, (t.m_aK[b] + 127) / 255));
        std::memcpy(&t.m_nFill, bytes, 4);
        t.m_nWrite = SInt2DTriangle::e_Fill;
    }
    else if (bNoSource)
        t.m_nWrite = SInt2DTriangle::e_Keep;
    else if (bOneFactor && nWidest <= 255u * 255u)
        t.m_nWrite = SInt2DTriangle::e_Blend4;
    else
        t.m_nWrite = SInt2DTriangle::e_Blend;
    return true;
}

// ---- [SECTION] the spans ----------------------------------------------------------------------------------

namespace
{

// One destination factor for all four bytes, no saturation: bytes 0 and 2, then 1 and 3, in 16-bit lanes of
// one word. Each lane holds at most 65025 + 127 before the division by 255, which (x + 1 + (x >> 8)) >> 8
// gives exactly below 65535.
void BlendFourBytes(uint8_t* p, int n, const SInt2DTriangle& t)
{
    constexpr uint32_t kLanes = 0x00FF00FFu, kOnes = 0x00010001u;
    const uint32_t f = t.m_aF[0];
    const uint32_t kEven = (t.m_aK[0] + 127) | (t.m_aK[2] + 127) << 16;
    const uint32_t kOdd = (t.m_aK[1] + 127) | (t.m_aK[3] + 127) << 16;
    for (int i = 0; i < n; ++i, p += 4)
    {
        uint32_t d;
        std::memcpy(&d, p, 4);
        uint32_t even = (d & kLanes) * f + kEven;
        uint32_t odd = (d >> 8 & kLanes) * f + kOdd;
        even = (even + kOnes + (even >> 8 & kLanes)) >> 8 & kLanes;
        odd = (odd + kOnes + (odd >> 8 & kLanes)) >> 8 & kLanes;
        d = even | odd << 8;
        std::memcpy(p, &d, 4);
    }
}

void BlendBytes(uint8_t* p, int n, const SInt2DTriangle& t)
{
    for (int i = 0; i < n; ++i, p += 4)
        for (int b = 0; b < 4; ++b)
            p[b] = uint8_t(std::min<uint32_t>(255, (t.m_aK[b] + p[b] * t.m_aF[b] + 127) / 255));
}

void ShadeTexels(const SInt2DDraw& draw, const SInt2DTriangle& t, uint8_t* p, int n, const float w0[3],
                 const float dw[3])
{
    int aByteOf[4];
    ByteOrderOf(draw.m_nTargetFormat, aByteOf);
    uint32_t bf[4];
    for (int c = 0; c < 4; ++c)
        bf[c] = ToByte(draw.m_aBlendFactor[c]);
    const int w = draw.m_nWidth, h = draw.m_nHeight;
    for (int k = 0; k < n; ++k, p += 4)
    {
        // The texture coordinate exactly as the float path interpolates and addresses it.
        const float i = float(k);
        const float la = w0[0] + dw[0] * i, lb = w0[1] + dw[1] * i, lc = w0[2] + dw[2] * i;
        const float q = la * t.m_aQ[0] + lb * t.m_aQ[1] + lc * t.m_aQ[2];
        const float inv = q != 0.0f ? 1.0f / q : 0.0f;
        float u = (la * t.m_aU[0] + lb * t.m_aU[1] + lc * t.m_aU[2]) * inv;
        float v = (la * t.m_aV[0] + lb * t.m_aV[1] + lc * t.m_aV[2]) * inv;
        bool border = false;
        u = AddressTexCoord(u, draw.m_nAddressU, &border);
        v = AddressTexCoord(v, draw.m_nAddressV, &border);
        uint32_t texel[4] = {0, 0, 0, 0};
        if (u == u && v == v)
        {
            const int x = std::clamp(std::min(int(u * float(w)), w - 1), 0, w - 1);
            const int y = std::clamp(std::min(int(v * float(h)), h - 1), 0, h - 1);
            const uint8_t* pTexel = draw.m_pTexels + size_t(y) * draw.m_nPitch + size_t(x) * 4;
            for (int c = 0; c < 4; ++c)
                texel[c] = pTexel[draw.m_aTexelByte[c]];
        }
        uint32_t src[4];
        for (int c = 0; c < 4; ++c)
            src[c] = std::min<uint32_t>(255, (texel[c] * t.m_aColour[c] + 127) / 255);
        if (!draw.m_bBlend)
        {
            for (int c = 0; c < 4; ++c)
                p[aByteOf[c]] = uint8_t(src[c]);
            continue;
        }
        for (int c = 0; c < 4; ++c)
        {
            const uint32_t fs = SourceFactor8(c < 3 ? draw.m_nSrc : draw.m_nSrcAlpha, c, src, bf);
            const uint32_t fd = SourceFactor8(c < 3 ? draw.m_nDest : draw.m_nDestAlpha, c, src, bf);
            uint8_t& d = p[aByteOf[c]];
            d = uint8_t(std::min<uint32_t>(255, (src[c] * fs + d * fd + 127) / 255));
        }
    }
}

} // namespace

void ShadeInteger2DSpan(const SInt2DDraw& draw, const SInt2DTriangle& tri, uint8_t* pRow, int xs, int n,
                        const float w0[3], const float dw[3])
{
    uint8_t* p = pRow + size_t(xs) * 4;
    switch (tri.m_nWrite)
    {
    case SInt2DTriangle::e_Fill: {
        uint32_t* pWords = reinterpret_cast<uint32_t*>(p);
        std::fill(pWords, pWords + n, tri.m_nFill);
        break;
    }
    case SInt2DTriangle::e_Keep: break;
    case SInt2DTriangle::e_Blend4: BlendFourBytes(p, n, tri); break;
    case SInt2DTriangle::e_Blend: BlendBytes(p, n, tri); break;
    case SInt2DTriangle::e_Texels: ShadeTexels(draw, tri, p, n, w0, dw); break;
    }
}

} // namespace Gpu
