// The integer span path of the memory device's 2D quads: the "2DShader" pixel program (the texel times the
// colour, red, green and blue counting twice) and its write to an 8-bit RGBA or BGRA target, done on bytes
// instead of floats. It draws what the float path draws, each channel within 1 where the float path rounds.
//
// Chosen per draw by its state (PlanInteger2D), then per triangle by its vertices (PrepareInteger2DTriangle):
// - a constant texel (no texture, or a small texture of one texel value, any filter) under one colour: every
//   pixel gets the same source colour, written as a fill (no blending, or a blend whose result does not
//   depend on the target, as an opaque black fade) or blended on the bytes of the target;
// - a texture of 8-bit RGBA or BGRA texels sampled without filtering under one colour: each pixel's texel,
//   found with the float path's own texture coordinate arithmetic, modulated and blended on bytes.
// Anything else (another program, depth or stencil tests, blends reading the target's colour into the
// factors, write masks, colours varying over a triangle, filtered textures) stays on the float path.
#pragma once

#include <cstdint>

namespace Gpu
{

struct SSoftwareProgram;
struct SSamplerDesc;
struct SRenderTargetBlendDesc;
class CTextureMem;

// The texture coordinate of one axis after the sampler's addressing (the float path's own); border is set
// when the coordinate falls outside a border-addressed texture.
float AddressTexCoord(float c, uint32_t mode, bool* border);

struct SInt2DDraw
{
    enum EMode : uint8_t
    {
        e_Float,         // the float path draws
        e_ConstantTexel, // every sample gives m_aTexel
        e_PointTexture,  // 8-bit texels, no filtering
    };
    EMode m_nMode = e_Float;
    bool m_bBlend = false;
    uint32_t m_nTargetFormat = 0;
    // The blend of target 0 (additions only; factors of the source and the blend factor).
    uint32_t m_nSrc = 0, m_nDest = 0, m_nSrcAlpha = 0, m_nDestAlpha = 0;
    float m_aBlendFactor[4] = {};
    // e_ConstantTexel: the texel as the float path decodes it.
    float m_aTexel[4] = {};
    // e_PointTexture: mip 0 of the texture, its byte of red, green, blue and alpha, its addressing.
    const uint8_t* m_pTexels = nullptr;
    uint32_t m_nPitch = 0;
    int m_nWidth = 0, m_nHeight = 0;
    int m_aTexelByte[4] = {0, 1, 2, 3};
    uint32_t m_nAddressU = 0, m_nAddressV = 0;
};

// The write of one source colour over target 0 (any program whose pixels all get one colour): e_Float
// when the target or the blend is not one the integer path writes, else e_ConstantTexel.
SInt2DDraw PlanConstantSource(uint32_t nTargetFormat, uint32_t nTargetBytes, const SRenderTargetBlendDesc& blend,
                              const float aBlendFactor[4]);

// What the draw's state allows. depthOrStencil: a depth or stencil test is on. texture: the texture of slot
// 0 (null: none bound), viewFormat its view's format.
SInt2DDraw PlanInteger2D(const SSoftwareProgram* pPixel, uint32_t nTargetFormat, uint32_t nTargetBytes,
                         const SRenderTargetBlendDesc& blend, const float aBlendFactor[4], bool bDepthOrStencil,
                         bool bSolidFill, const CTextureMem* pTexture, uint32_t nViewFormat,
                         const SSamplerDesc& sampler);

// A triangle on the integer path: its constants, and the texture coordinates and 1/w of its vertices
// (divided by w, as the rasteriser keeps them).
struct SInt2DTriangle
{
    enum EWrite : uint8_t
    {
        e_Fill,   // every pixel takes m_nFill
        e_Keep,   // the blend leaves the target as it is
        e_Blend4, // one destination factor for the four bytes: two bytes at a time
        e_Blend,  // per byte, with saturation
        e_Texels, // per pixel from the texture
    };
    EWrite m_nWrite = e_Fill;
    uint32_t m_nFill = 0;
    // Per target byte: the source's part of the result in 1/65025 units, and the destination factor in 1/255.
    uint32_t m_aK[4] = {}, m_aF[4] = {};
    // e_Texels: the colour's bytes, red, green, blue and alpha (red, green and blue doubled).
    uint32_t m_aColour[4] = {};
    float m_aU[3] = {}, m_aV[3] = {}, m_aQ[3] = {};
};

// False when the triangle stays on the float path. colour: the colour varying of each vertex (divided by
// w), q: 1 / w of each vertex, uv: the texture coordinate varying of each vertex (divided by w).
bool PrepareInteger2DTriangle(const SInt2DDraw& draw, const float* const aColour[3], const float aQ[3],
                              const float* const aUv[3], SInt2DTriangle* pOut);

// The constants of a span whose pixels all get the colour src (floats, as the pixel program gives them);
// false when the colour is one the integer path does not write (beyond 0..1 where it counts, NaN).
bool PrepareConstantSource(const SInt2DDraw& draw, const float src[4], SInt2DTriangle* pOut);

// Writes the n pixels of a span from column xs of row (the target's row of texels): barycentric weights
// at the first pixel (w0) and their step a pixel (dw), as the float path interpolates them.
void ShadeInteger2DSpan(const SInt2DDraw& draw, const SInt2DTriangle& tri, uint8_t* pRow, int xs, int n,
                        const float w0[3], const float dw[3]);

} // namespace Gpu
