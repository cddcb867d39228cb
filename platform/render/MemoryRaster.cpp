// Drawing on the memory device: draw validation, vertex fetch, the vertex program, near clipping, the
// viewport transform, triangle setup with the top-left fill rule, depth and stencil, the pixel program,
// blending and the write to the targets.
//
// Triangle lists and strips are drawn; other topologies are validated and counted only. A draw whose
// shaders have no built-in program is validated, counted and traced but draws nothing.
#include "platform/render/MemoryDevice_local.h"

#include "platform/render/GpuFormats_local.h"
#include "platform/render/MemorySpans2D_local.h"
#include "platform/render/SoftwarePrograms_local.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <strings.h>

namespace Gpu
{

// ---- shading context --------------------------------------------------------------------------------

const float* SShadeContext::Constants(uint32_t slot, uint32_t nFloats) const
{
    // Gives null for a slot past the 14 constant buffer slots, for an unbound slot and for a
    // buffer shorter than nFloats, so a program has to test the result before reading through it.
    if (slot >= 14)
        return nullptr;
    // One context type serves both stages: m_bPixelStage picks which set of bound buffers is read.
    // DoDraw sets it on the context inside SDrawSetup and leaves the vertex context as
    // constructed.
    const TRef<CBufferMem>& cb = m_bPixelStage ? m_pState->m_aPsCb[slot] : m_pState->m_aVsCb[slot];
    if (!cb || cb->m_aData.size() < nFloats * sizeof(float))
        return nullptr;
    // The pointer goes straight into the buffer's own bytes; nothing is copied, so it holds only
    // as long as that storage does.
    return reinterpret_cast<const float*>(cb->m_aData.data());
}

// Folds one texture coordinate according to the address mode. Border is only ever set here, never
// cleared, so the caller can pass the same flag for u and v and test it once; it must start false.
float AddressTexCoord(float c, uint32_t mode, bool* border)
{
    switch (mode)
    {
    // Keeps the fraction, counted upwards from the whole number below, so -0.25 becomes 0.75 and
    // not 0.25.
    case e_AddressWrap: return c - std::floor(c);
    case e_AddressMirror: {
        // Mirroring repeats every 2 units: t lands in 0..2 and the upper half is folded back. For
        // c = 1.25, t is 1.25 and the result 0.75; for c = -0.25, t is 1.75 and the result 0.25.
        const float t = c - 2.0f * std::floor(c * 0.5f);
        return t > 1.0f ? 2.0f - t : t;
    }
    case e_AddressMirrorOnce: return std::clamp(std::fabs(c), 0.0f, 1.0f);
    case e_AddressBorder:
        if (c < 0.0f || c > 1.0f)
            *border = true;
        // The coordinate is returned unchanged; outside 0..1 the flag makes Sample return the
        // border colour before it is used to address a texel.
        return c;
    default: return std::clamp(c, 0.0f, 1.0f);
    }
}

void SShadeContext::Sample(uint32_t slot, float u, float v, float out[4]) const
{
    // The result is zeroed first, so an empty slot, a slot number out of range or a texture
    // without texels reads as zero in all four channels, alpha included.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (slot >= 16 || !m_pState->m_aSrv[slot])
        return;
    const CSrvMem* view = m_pState->m_aSrv[slot].get();
    const CTextureMem* tex = view->Texture();
    const uint8_t* texels = tex->TexelsIfMade(0);
    if (!texels)
        return;
    // The default description stands in for a slot with no sampler bound.
    static const SSamplerDesc kDefault;
    const SSamplerDesc& s = m_pState->m_aSampler[slot] ? m_pState->m_aSampler[slot]->m_Desc : kDefault;
    bool border = false;
    u = AddressTexCoord(u, s.m_nAddressU, &border);
    v = AddressTexCoord(v, s.m_nAddressV, &border);
    // A value that differs from itself is NaN. It must be caught here because converting NaN to
    // int below has no defined result; an infinite wrapped coordinate ends up here too, since
    // infinity minus infinity is NaN.
    if (border || u != u || v != v)
    {
        std::memcpy(out, s.m_aBorder, sizeof(float) * 4);
        return;
    }
    const int w = int(tex->m_Desc.m_nWidth), h = int(tex->m_Desc.m_nHeight);
    const uint32_t bytes = tex->m_nTexelBytes, pitch = tex->RowPitch(0);
    auto fetch = [&](int x, int y, float t[4]) {
        // Bilinear neighbours can fall one texel outside, at -1 or w; the clamp repeats the edge
        // texel for them. Wrapped axes have been folded into range before they get here.
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        // A texel in a block format has no byte address of its own, so the decoder gets the start
        // of the image and the texel's position instead.
        if (tex->m_nBlockBytes)
            DecodeBlockTexel(view->m_nFormat, texels, pitch, uint32_t(x), uint32_t(y), t);
        else
            DecodeTexel(view->m_nFormat, texels + size_t(y) * pitch + size_t(x) * bytes, t);
    };
    const bool wrapU = s.m_nAddressU == e_AddressWrap, wrapV = s.m_nAddressV == e_AddressWrap;
    // No derivatives are computed, so this one filter bit decides between a single texel and a mix
    // of four, whether the texture is enlarged or shrunk.
    if (!(s.m_nFilter & 0x4)) // point magnification
    {
        // A coordinate of exactly 1, which clamping and mirroring can give, would index texel w;
        // the minimum brings it back to the last one.
        fetch(std::min(int(u * float(w)), w - 1), std::min(int(v * float(h)), h - 1), out);
        return;
    }
    // Texel centres lie at half positions, so half a texel is taken off before splitting into
    // whole part and fraction. With w = 4, u = 0.5 gives fx = 1.5: texels 1 and 2, half each. With
    // u = 0.125, fx is 0 and texel 0 is taken alone.
    const float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float ax = fx - x0f, ay = fy - y0f;
    int x0 = int(x0f), y0 = int(y0f), x1 = x0 + 1, y1 = y0 + 1;
    if (wrapU)
    {
        // The remainder of a negative number is negative in C++, hence the second step: for w = 4,
        // x0 = -1 gives -1, then 3, so the left neighbour of the first column is the last column.
        x0 = (x0 % w + w) % w;
        x1 = (x1 % w + w) % w;
    }
    if (wrapV)
    {
        y0 = (y0 % h + h) % h;
        y1 = (y1 % h + h) % h;
    }
    float t00[4], t10[4], t01[4], t11[4];
    fetch(x0, y0, t00);
    fetch(x1, y0, t10);
    fetch(x0, y1, t01);
    fetch(x1, y1, t11);
    // Mixes along x in both rows, then along y; the four weights add up to 1, so a flat area keeps
    // its value.
    for (int c = 0; c < 4; ++c)
        out[c] = (t00[c] * (1 - ax) + t10[c] * ax) * (1 - ay) + (t01[c] * (1 - ax) + t11[c] * ax) * ay;
}

namespace
{

// ---- output merger helpers --------------------------------------------------------------------------

bool Compare(uint32_t func, float a, float b)
{
    // Serves both depth and stencil. Stencil values arrive as floats, which hold 0..255 exactly,
    // so equality stays reliable for them.
    switch (func)
    {
    case e_CmpNever: return false;
    case e_CmpLess: return a < b;
    case e_CmpEqual: return a == b;
    case e_CmpLessEqual: return a <= b;
    case e_CmpGreater: return a > b;
    case e_CmpNotEqual: return a != b;
    case e_CmpGreaterEqual: return a >= b;
    default: return true;
    }
}

// The saturating forms stop at 0 and 255, while the plain ones wrap through the cast to eight
// bits: 255 + 1 gives 0 and 0 - 1 gives 255. The write mask is not applied here but by ShadeSpan.
uint8_t StencilOp(uint32_t op, uint8_t s, uint8_t ref)
{
    switch (op)
    {
    case e_StencilZero: return 0;
    case e_StencilReplace: return ref;
    case e_StencilIncrSat: return s == 255 ? s : uint8_t(s + 1);
    case e_StencilDecrSat: return s == 0 ? s : uint8_t(s - 1);
    case e_StencilInvert: return uint8_t(~s);
    case e_StencilIncr: return uint8_t(s + 1);
    case e_StencilDecr: return uint8_t(s - 1);
    default: return s;
    }
}

// Fills a factor for all four channels. ShadeSpan calls it separately for the colour and the alpha
// factors and takes channels 0 to 2 from the first and channel 3 from the second.
void Factor(uint32_t f, const float src[4], const float dst[4], const float bf[4], float out[4])
{
    for (int c = 0; c < 4; ++c)
    {
        switch (f)
        {
        case e_BlendZero: out[c] = 0; break;
        case e_BlendOne: out[c] = 1; break;
        case e_BlendSrcColor: out[c] = src[c]; break;
        case e_BlendInvSrcColor: out[c] = 1 - src[c]; break;
        case e_BlendSrcAlpha: out[c] = src[3]; break;
        case e_BlendInvSrcAlpha: out[c] = 1 - src[3]; break;
        case e_BlendDestAlpha: out[c] = dst[3]; break;
        case e_BlendInvDestAlpha: out[c] = 1 - dst[3]; break;
        case e_BlendDestColor: out[c] = dst[c]; break;
        case e_BlendInvDestColor: out[c] = 1 - dst[c]; break;
        // The saturated factor is limited by the room left in the target's alpha: source alpha
        // 0.75 over target alpha 0.5 gives 0.5. For the alpha channel itself it is 1.
        case e_BlendSrcAlphaSat: out[c] = c == 3 ? 1 : std::min(src[3], 1 - dst[3]); break;
        case e_BlendFactor: out[c] = bf[c]; break;
        case e_BlendInvFactor: out[c] = 1 - bf[c]; break;
        default: out[c] = 0; break;
        }
    }
}

// Minimum and maximum compare the raw source and target values and ignore the factors.
float BlendOp(uint32_t op, float s, float fs, float d, float fd)
{
    switch (op)
    {
    case e_BlendOpSubtract: return s * fs - d * fd;
    case e_BlendOpRevSubtract: return d * fd - s * fs;
    case e_BlendOpMin: return std::min(s, d);
    case e_BlendOpMax: return std::max(s, d);
    default: return s * fs + d * fd;
    }
}

// What the output merger needs of one bound target, looked up once per draw. The pointers are
// borrowed from the pipeline state's objects; an entry for an unbound slot keeps its null
// defaults.
struct STarget
{
    CTextureMem* m_pTex = nullptr;
    uint32_t m_nFormat = 0;
    uint8_t* m_pTexels = nullptr;
    uint32_t m_nBytes = 0, m_nPitch = 0;
    const SRenderTargetBlendDesc* m_pBlend = nullptr;
};

// Values divided by w vary linearly across the screen, which the original values do not. ShadeSpan
// interpolates them together with q and divides by the interpolated q to get the true varyings
// back.
struct SRasterVertex
{
    float x, y, z, q;             // screen position, depth and 1 / w
    float v[kMaxVaryings][4];     // varyings divided by w
};

// The span buffers of one drawing thread: they grow to the widest span drawn and stay, so a steady frame
// draws without heap allocations.
struct SSpanBuffers
{
    // Columns of the pixels that survive the depth clip, depth and stencil tests. It is left empty
    // when the whole span is known to pass.
    std::vector<int> m_aX;
    // m_aZ holds the step of a surviving pixel along the span, not a depth. m_aVar takes four
    // floats per varying and pixel, m_aColour four floats per pixel.
    std::vector<float> m_aZ, m_aVar, m_aColour;
};

// Everything a triangle needs from the draw.
struct SDrawSetup
{
    // The setup borrows the thread's buffers by reference and lives for one draw; copying is
    // switched off so that two setups cannot share and overwrite the same buffers by accident.
    explicit SDrawSetup(SSpanBuffers& spans) : m_Spans(spans) {}
    SDrawSetup(const SDrawSetup&) = delete;
    SDrawSetup& operator=(const SDrawSetup&) = delete;

    const SPipelineState* m_pState;
    SShadeContext m_Ps;
    const SSoftwareProgram* m_pPs;
    uint32_t m_nVaryings;
    STarget m_aTargets[8];
    // One more than the highest bound slot, so there may be unbound entries below it; users test
    // m_pTexels as well.
    int m_nTargets = 0;
    uint8_t* m_pDepth = nullptr;
    uint32_t m_nDepthFormat = 0;
    bool m_bDepthReadOnly = false, m_bStencilReadOnly = false;
    uint32_t m_nWidth = 0; // of the depth texels
    SDepthStencilDesc m_Ds;
    uint8_t m_nStencilRef = 0;
    SRasterizerDesc m_Rs;
    // Half open: m_nX1 and m_nY1 are the first column and row outside.
    int m_nX0, m_nY0, m_nX1, m_nY1; // pixel rectangle drawn into (viewport and targets)
    // Running totals over all instances and triangles of the draw, passed to the trace record and
    // the statistics at its end.
    uint64_t m_nPixels = 0, m_nPsInvocations = 0;
    SSpanBuffers& m_Spans; // the drawing thread's
    // The integer path of 2D quads: what the draw's state allows, and the triangle being drawn when it
    // takes that path.
    SInt2DDraw m_Int2D;
    SInt2DTriangle m_Int2DTriangle;
    bool m_bInt2DTriangle = false;
    // Any program's span of one colour blended over target 0 on bytes: what the target and blend allow.
    SInt2DDraw m_UniformBlend;
};

int64_t FloorDiv(int64_t a, int64_t b) // b > 0
{
    // Integer division in C++ rounds towards zero, which would shift pixels left of or above the
    // origin by one. Here -1 / 256 gives -((1 + 255) / 256) = -1 instead of 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Shades the pixels xs to xe, both included, of row y. la0, lb0 and lc0 are the vertex weights at
// the first pixel, dla, dlb and dlc their change per pixel. There are no bounds tests here: the
// caller must keep the span inside the draw's pixel rectangle, or memory outside the targets is
// touched.
void ShadeSpan(SDrawSetup& d, const SRasterVertex* tri[3], bool front, int y, int xs, int xe, float la0, float lb0,
               float lc0, float dla, float dlb, float dlc)
{
    const int n = xe - xs + 1;
    d.m_Spans.m_aX.clear();
    d.m_Spans.m_aZ.clear();
    const SStencilOpDesc& face = front ? d.m_Ds.m_Front : d.m_Ds.m_Back;
    const bool depthOn = d.m_pDepth && d.m_Ds.m_bDepthEnable;
    // Stencil bits exist only in the D24S8 layout; with another depth format the stencil settings
    // have no effect.
    const bool stencilOn = d.m_pDepth && d.m_Ds.m_bStencilEnable && d.m_nDepthFormat == e_FormatD24UnormS8Uint;
    const uint8_t ref = d.m_nStencilRef;
    // Without depth or stencil tests a span whose two ends pass the depth clip passes whole (depth is
    // linear along it): no per-pixel list is needed.
    bool contiguous = false;
    if (!depthOn && !stencilOn)
    {
        // Depth is interpolated with the plain weights, without the division by q that the
        // varyings need, because z was already divided by w in ClipAndDraw.
        auto zAt = [&](int i) {
            return (la0 + dla * float(i)) * tri[0]->z + (lb0 + dlb * float(i)) * tri[1]->z +
                   (lc0 + dlc * float(i)) * tri[2]->z;
        };
        const float z0 = zAt(0), z1 = zAt(n - 1);
        // Both ends are tested because the depth can leave the range at either one. If one fails,
        // the per-pixel loop sorts out which pixels stay.
        contiguous = !d.m_Rs.m_bDepthClip || (z0 >= 0.0f && z0 <= 1.0f && z1 >= 0.0f && z1 <= 1.0f);
    }
    if (contiguous && d.m_bInt2DTriangle)
    {
        // A whole span of a 2D quad on bytes (the draw's plan made sure target 0 holds texels).
        d.m_nPsInvocations += uint64_t(n);
        // This path leaves before the shared counting further down, so it has to add to both
        // counters itself.
        d.m_nPixels += uint64_t(n);
        const float w0[3] = {la0, lb0, lc0}, dw[3] = {dla, dlb, dlc};
        ShadeInteger2DSpan(d.m_Int2D, d.m_Int2DTriangle, d.m_aTargets[0].m_pTexels + size_t(y) * d.m_aTargets[0].m_nPitch,
                           xs, n, w0, dw);
        return;
    }
    for (int i = 0; i < n && !contiguous; ++i)
    {
        // Weights are worked out from the span's start for every pixel rather than added up, so
        // rounding errors do not grow along a wide span.
        const float la = la0 + dla * float(i), lb = lb0 + dlb * float(i), lc = lc0 + dlc * float(i);
        const float z = la * tri[0]->z + lb * tri[1]->z + lc * tri[2]->z;
        if (d.m_Rs.m_bDepthClip && (z < 0.0f || z > 1.0f))
            continue;
        const int x = xs + i;
        if (d.m_pDepth && (depthOn || stencilOn))
        {
            // Depth texels are addressed as four bytes each, in rows of m_nWidth texels without
            // padding. The width of the depth texture is used, which may be larger than the area
            // drawn.
            uint8_t* p = d.m_pDepth + (size_t(y) * d.m_nWidth + size_t(x)) * 4;
            uint32_t texel;
            std::memcpy(&texel, p, 4);
            float stored;
            // In the packed layout the low 24 bits hold the depth, where 16777215, that is 2^24 -
            // 1, stands for 1.0.
            if (d.m_nDepthFormat == e_FormatD32Float)
                std::memcpy(&stored, &texel, 4);
            else
                stored = float(texel & 0xFFFFFF) / 16777215.0f;
            // The top byte is the stencil value. In a D32Float texel it is merely part of the
            // number, which does no harm: stencilOn is false then and the byte is not put back
            // below.
            uint8_t st = uint8_t(texel >> 24);
            bool sPass = true;
            // The read mask applies to the reference and the stored value alike, so bits outside
            // it cannot change the result.
            if (stencilOn)
                sPass = Compare(face.m_nFunc, float(ref & d.m_Ds.m_nStencilReadMask),
                                float(st & d.m_Ds.m_nStencilReadMask));
            // With depth clipping off, z can lie outside 0..1; the clamped value is what gets
            // compared and stored.
            const float zc = std::clamp(z, 0.0f, 1.0f);
            const bool dPass = !depthOn || Compare(d.m_Ds.m_nDepthFunc, zc, stored);
            if (stencilOn && !d.m_bStencilReadOnly)
            {
                // The three outcomes are ranked: a failed stencil test decides first, whatever the
                // depth test says, then a failed depth test, then a full pass.
                const uint32_t op = !sPass ? face.m_nFailOp : (!dPass ? face.m_nDepthFailOp : face.m_nPassOp);
                const uint8_t ns = StencilOp(op, st, ref);
                // Bits outside the write mask keep their stored value: with mask 0x0F, stored 0xA5
                // and new value 0xFF the result is 0xAF.
                st = uint8_t((st & ~d.m_Ds.m_nStencilWriteMask) | (ns & d.m_Ds.m_nStencilWriteMask));
            }
            const bool pass = sPass && dPass;
            // Depth is written only when the depth test is switched on too; a write mask by itself
            // changes nothing.
            if (pass && depthOn && d.m_Ds.m_nDepthWriteMask && !d.m_bDepthReadOnly)
            {
                if (d.m_nDepthFormat == e_FormatD32Float)
                    std::memcpy(&texel, &zc, 4);
                else
                    texel = (texel & 0xFF000000u) | Unorm24(zc);
            }
            if (d.m_nDepthFormat != e_FormatD32Float)
                texel = (texel & 0x00FFFFFFu) | uint32_t(st) << 24;
            // The store has to come before the pass test, because a pixel that fails may still
            // have changed its stencil value.
            std::memcpy(p, &texel, 4);
            if (!pass)
                continue;
        }
        d.m_Spans.m_aX.push_back(x);
        // Keeps the step, from which the weights are worked out again for the varyings.
        d.m_Spans.m_aZ.push_back(float(i));
    }
    const int m = contiguous ? n : int(d.m_Spans.m_aX.size());
    if (m == 0)
        return;
    // Pixel k of the shaded list: its column and its step along the span.
    auto column = [&](int k) { return contiguous ? xs + k : d.m_Spans.m_aX[size_t(k)]; };
    auto step = [&](int k) { return contiguous ? float(k) : d.m_Spans.m_aZ[size_t(k)]; };
    // Counted after the tests, so pixels rejected by depth or stencil do not count as shaded.
    d.m_nPsInvocations += uint64_t(m);
    // Varyings, perspective-correct.
    const int nv = int(d.m_nVaryings);
    // The four extra floats keep the array from being empty when the program takes no varyings, so
    // that data() still points to storage.
    d.m_Spans.m_aVar.resize(size_t(m) * nv * 4 + 4);
    for (int k = 0; k < m && nv > 0; ++k)
    {
        const float i = step(k);
        const float la = la0 + dla * i, lb = lb0 + dlb * i, lc = lc0 + dlc * i;
        // q is the interpolated 1 / w. Halfway between a vertex with w = 1 and value 0 and one
        // with w = 3 and value 1, q is 2/3 and the interpolated value over w is 1/6, so the
        // varying is 1/4 and not 1/2.
        const float q = la * tri[0]->q + lb * tri[1]->q + lc * tri[2]->q;
        const float inv = q != 0.0f ? 1.0f / q : 0.0f;
        float* out = &d.m_Spans.m_aVar[size_t(k) * nv * 4];
        for (int v = 0; v < nv; ++v)
            for (int c = 0; c < 4; ++c)
                out[v * 4 + c] = (la * tri[0]->v[v][c] + lb * tri[1]->v[v][c] + lc * tri[2]->v[v][c]) * inv;
    }
    d.m_Spans.m_aColour.resize(size_t(m) * 4);
    // The program shades all m pixels in one call. When it returns true, the first colour counts
    // for the whole span and the others are not read.
    const bool uniform = d.m_pPs->m_pPixel(d.m_Ps, d.m_Spans.m_aVar.data(), m, d.m_Spans.m_aColour.data());
    // Output merger: the pixel colour goes to render target 0.
    if (d.m_nTargets == 0 || !d.m_aTargets[0].m_pTexels)
        return;
    const STarget& t = d.m_aTargets[0];
    const SRenderTargetBlendDesc& b = *t.m_pBlend;
    // A span that went through the per-pixel tests without losing a pixel is unbroken as well, and
    // may take the fast paths below.
    contiguous = contiguous || m == n;
    uint8_t* row = t.m_pTexels + size_t(y) * t.m_nPitch;
    // Counted before the write mask is looked at, so a draw with all channels masked off still
    // reports its pixels.
    d.m_nPixels += uint64_t(m);
    if (b.m_nWriteMask == 0)
        return;
    // One opaque colour with all channels written needs nothing from the target, so it is encoded
    // once and the bytes are repeated.
    if (!b.m_bEnable && b.m_nWriteMask == e_WriteAll && uniform)
    {
        uint8_t texel[16];
        EncodeTexel(t.m_nFormat, d.m_Spans.m_aColour.data(), texel);
        // A fill of whole 32-bit values needs adjacent pixels; a span with gaps, or texels of
        // another size, is copied texel by texel.
        if (t.m_nBytes == 4 && contiguous)
        {
            uint32_t v32;
            std::memcpy(&v32, texel, 4);
            uint32_t* p = reinterpret_cast<uint32_t*>(row) + column(0);
            std::fill(p, p + m, v32);
        }
        else
            for (int k = 0; k < m; ++k)
                std::memcpy(row + size_t(column(k)) * t.m_nBytes, texel, t.m_nBytes);
        return;
    }
    if (uniform && contiguous && b.m_bEnable && d.m_UniformBlend.m_nMode != SInt2DDraw::e_Float)
    {
        // One colour blended over the whole span (a flat fade): on bytes.
        SInt2DTriangle span;
        // If the colour cannot be prepared for byte blending, nothing has been written yet and the
        // general loop below does the work.
        if (PrepareConstantSource(d.m_UniformBlend, d.m_Spans.m_aColour.data(), &span))
            return ShadeInteger2DSpan(d.m_UniformBlend, span, row, column(0), m, nullptr, nullptr);
    }
    const float* bf = d.m_pState->m_aBlendFactor;
    for (int k = 0; k < m; ++k)
    {
        const float* src = &d.m_Spans.m_aColour[uniform ? 0 : size_t(k) * 4];
        uint8_t* p = row + size_t(column(k)) * t.m_nBytes;
        float dst[4], res[4];
        // The target is read only when blending or a partial mask needs it. Otherwise dst stays
        // unset, and no later step reads it.
        if (b.m_bEnable || b.m_nWriteMask != e_WriteAll)
            DecodeTexel(t.m_nFormat, p, dst);
        if (b.m_bEnable)
        {
            float fs[4], fd[4], fsa[4], fda[4];
            // Colour and alpha have their own factors and operations, so four factor sets are
            // built: fs and fd for channels 0 to 2, fsa and fda for channel 3.
            Factor(b.m_nSrc, src, dst, bf, fs);
            Factor(b.m_nDest, src, dst, bf, fd);
            Factor(b.m_nSrcAlpha, src, dst, bf, fsa);
            Factor(b.m_nDestAlpha, src, dst, bf, fda);
            for (int c = 0; c < 3; ++c)
                res[c] = BlendOp(b.m_nOp, src[c], fs[c], dst[c], fd[c]);
            res[3] = BlendOp(b.m_nOpAlpha, src[3], fsa[3], dst[3], fda[3]);
        }
        else
            std::memcpy(res, src, sizeof res);
        // EncodeTexel writes a whole texel, so masked channels are given their old value back
        // instead of being left out.
        if (b.m_nWriteMask != e_WriteAll)
            for (int c = 0; c < 4; ++c)
                if (!(b.m_nWriteMask & (1 << c)))
                    res[c] = dst[c];
        EncodeTexel(t.m_nFormat, res, p);
    }
}

void RasterTriangle(SDrawSetup& d, const SRasterVertex* a, const SRasterVertex* b, const SRasterVertex* c)
{
    // Screen positions become whole 1/256 pixels, which makes the edge tests exact. The clamp to
    // 2^20 pixels limits positions to 2^28 units and differences to 2^29, so products stay near
    // 2^58 and fit in 64 bits.
    auto fx = [](float v) { return int64_t(std::llround(std::clamp(v, -1048576.0f, 1048576.0f) * 256.0f)); };
    int64_t X[3] = {fx(a->x), fx(b->x), fx(c->x)}, Y[3] = {fx(a->y), fx(b->y), fx(c->y)};
    // Twice the signed area. It also equals the sum of the three edge functions at any point,
    // which is why dividing them by it gives weights that add up to 1.
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    // A triangle with no area covers no pixel centre and would lead to a division by zero below.
    if (area == 0)
        return;
    // Positive area is clockwise on screen: the front face unless front faces are counter-clockwise.
    const bool front = (area > 0) != d.m_Rs.m_bFrontCounterClockwise;
    // Facing is settled before the swap below, which turns the triangle round and would otherwise
    // lose it.
    if ((d.m_Rs.m_nCull == e_CullFront && front) || (d.m_Rs.m_nCull == e_CullBack && !front))
        return;
    const SRasterVertex* tri[3] = {a, b, c};
    // From here on the area is positive, so inside means that all three edge functions are not
    // negative. Vertices and both coordinate arrays must be swapped together, or weights would go
    // to the wrong vertex.
    if (area < 0)
    {
        std::swap(tri[1], tri[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }
    // The setup is shared by all triangles of the draw, so the choice made for the previous one
    // has to be cleared.
    d.m_bInt2DTriangle = false;
    if (d.m_Int2D.m_nMode != SInt2DDraw::e_Float)
    {
        // Varying 0 is the texture coordinate, varying 1 the colour.
        const float* colours[3] = {tri[0]->v[1], tri[1]->v[1], tri[2]->v[1]};
        const float* uvs[3] = {tri[0]->v[0], tri[1]->v[0], tri[2]->v[0]};
        // Read after the swap, so colours, coordinates and q are in the same order as the weights
        // that ShadeSpan passes on.
        const float qs[3] = {tri[0]->q, tri[1]->q, tri[2]->q};
        d.m_bInt2DTriangle = PrepareInteger2DTriangle(d.m_Int2D, colours, qs, uvs, &d.m_Int2DTriangle);
    }
    // Edge k runs from vertex k to vertex k+1; its function is the weight of the vertex opposite.
    int64_t dx[3], dy[3], bias[3];
    for (int k = 0; k < 3; ++k)
    {
        const int n = (k + 1) % 3;
        dx[k] = X[n] - X[k];
        dy[k] = Y[n] - Y[k];
        // With y running down and a clockwise triangle, a left edge runs upwards (dy < 0) and a
        // top edge runs to the right (dy = 0, dx > 0). Other edges get -1, which shuts out centres
        // lying exactly on them, so a centre on an edge shared by two triangles is drawn once and
        // not twice.
        const bool topLeft = dy[k] < 0 || (dy[k] == 0 && dx[k] > 0);
        bias[k] = topLeft ? 0 : -1;
    }
    // Positive on the inner side of edge k. The bias is left out, so weights come from the true
    // value and only coverage uses the fill rule.
    auto edge = [&](int k, int64_t px, int64_t py) { return dx[k] * (py - Y[k]) - dy[k] * (px - X[k]); };
    const float invArea = 1.0f / float(area);
    if (d.m_Rs.m_nFill == e_FillWireframe)
    {
        // The three edges, one pixel per step along each edge's major axis.
        for (int k = 0; k < 3; ++k)
        {
            const int n = (k + 1) % 3;
            // The longer axis in whole pixels, and at least 1 so that a very short edge does not
            // divide by zero below.
            const int64_t steps = std::max<int64_t>(1, std::max(std::llabs(dx[k]), std::llabs(dy[k])) / 256);
            for (int64_t i = 0; i <= steps; ++i)
            {
                // Multiplying before dividing keeps the point exact to 1/256 pixel, and the last
                // step lands on the end vertex.
                const int64_t fx = X[k] + (X[n] - X[k]) * i / steps, fy = Y[k] + (Y[n] - Y[k]) * i / steps;
                const int px = int(FloorDiv(fx, 256)), py = int(FloorDiv(fy, 256));
                // Pixels are clipped here one at a time, since ShadeSpan relies on its caller for
                // that.
                if (px < d.m_nX0 || px >= d.m_nX1 || py < d.m_nY0 || py >= d.m_nY1)
                    continue;
                // Weights are taken at the pixel's centre, which may lie slightly outside the
                // triangle, so one can be a little below zero. The zero steps suit a span of one
                // pixel.
                const int64_t cx = int64_t(px) * 256 + 128, cy = int64_t(py) * 256 + 128;
                ShadeSpan(d, tri, front, py, px, px, float(edge(1, cx, cy)) * invArea,
                          float(edge(2, cx, cy)) * invArea, float(edge(0, cx, cy)) * invArea, 0, 0, 0);
            }
        }
        return;
    }
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    // Row y has its centre at 256 * y + 128, hence the 128 taken off. The range may be a row too
    // wide at either end: minY = 300 gives row 0, whose centre 128 lies above the triangle. The
    // edge tests then leave that row empty.
    const int y0 = int(std::max<int64_t>(d.m_nY0, FloorDiv(minY - 128, 256)));
    const int y1 = int(std::min<int64_t>(d.m_nY1 - 1, FloorDiv(maxY - 128, 256) + 1));
    const int bx0 = int(std::max<int64_t>(d.m_nX0, FloorDiv(minX - 128, 256)));
    const int bx1 = int(std::min<int64_t>(d.m_nX1 - 1, FloorDiv(maxX - 128, 256) + 1));
    if (y0 > y1 || bx0 > bx1)
        return;
    const float inv = invArea;
    for (int y = y0; y <= y1; ++y)
    {
        const int64_t py = int64_t(y) * 256 + 128;
        // Starts with the full width of the box and lets each edge cut it down, so covered columns
        // are found by three divisions and not by testing pixels.
        int64_t lo = bx0, hi = bx1;
        for (int k = 0; k < 3 && lo <= hi; ++k)
        {
            // E(x) = e0 + x * step with x the pixel column; keep E + bias >= 0.
            const int64_t e0 = edge(k, 128, py) + bias[k];
            // One column is 256 units, so this is the change of the edge function per pixel.
            // Example: e0 = -1000 and step = 256 give lo = 4, as -1000 + 4 * 256 = 24 is inside
            // while column 3 gives -232. A step of zero is a horizontal edge, which keeps or drops
            // the whole row.
            const int64_t step = -dy[k] * 256;
            if (step > 0)
                lo = std::max(lo, -FloorDiv(e0, step)); // x >= ceil(-e0 / step)
            else if (step < 0)
                hi = std::min(hi, FloorDiv(e0, -step));
            else if (e0 < 0)
                hi = lo - 1;
        }
        if (lo > hi)
            continue;
        // Centre of the first covered column, where the starting weights are taken.
        const int64_t px = lo * 256 + 128;
        // Weights: vertex 0 from edge 1, vertex 1 from edge 2, vertex 2 from edge 0.
        const float la = float(edge(1, px, py)) * inv, lb = float(edge(2, px, py)) * inv;
        const float lc = float(edge(0, px, py)) * inv;
        // The steps use the edges in the same order as the weights: 1, 2, 0.
        ShadeSpan(d, tri, front, y, int(lo), int(hi), la, lb, lc, float(-dy[1] * 256) * inv,
                  float(-dy[2] * 256) * inv, float(-dy[0] * 256) * inv);
    }
}

// Clips a triangle against w > epsilon and draws the pieces.
void ClipAndDraw(SDrawSetup& d, const SVsOutput* in[3], const SViewport& vp)
{
    // A small positive limit instead of zero, so that 1 / w stays finite for all vertices kept.
    // The other clip planes are not cut here: the pixel rectangle bounds x and y, and ShadeSpan
    // handles depth.
    constexpr float kEps = 1e-5f;
    // Cutting a triangle with one plane leaves at most four corners: two vertices kept plus two
    // crossings.
    SVsOutput poly[4];
    int n = 0;
    for (int i = 0; i < 3; ++i)
    {
        const SVsOutput& p = *in[i];
        const SVsOutput& q = *in[(i + 1) % 3];
        const bool pin = p.m_aPos[3] > kEps, qin = q.m_aPos[3] > kEps;
        if (pin)
            poly[n++] = p;
        if (pin != qin && n < 4)
        {
            // The ends lie on different sides, so their w differ and the division is defined. From
            // w = 1 to w = -1, t comes out just under 0.5.
            const float t = (kEps - p.m_aPos[3]) / (q.m_aPos[3] - p.m_aPos[3]);
            SVsOutput& o = poly[n++];
            for (int c = 0; c < 4; ++c)
                o.m_aPos[c] = p.m_aPos[c] + (q.m_aPos[c] - p.m_aPos[c]) * t;
            // Varyings are cut before the division by w, where they are still linear along the
            // edge.
            for (int v = 0; v < kMaxVaryings; ++v)
                for (int c = 0; c < 4; ++c)
                    o.m_aVar[v][c] = p.m_aVar[v][c] + (q.m_aVar[v][c] - p.m_aVar[v][c]) * t;
        }
    }
    // The count is 0 when all vertices are behind the limit; otherwise it is 3 or 4.
    if (n < 3)
        return;
    SRasterVertex rv[4];
    for (int i = 0; i < n; ++i)
    {
        const float q = 1.0f / poly[i].m_aPos[3];
        // Clip space -1..1 is mapped to the viewport, with y turned over because rows run down. In
        // a viewport 200 high at 0, y = 1 gives row 0 and y = -1 gives 200.
        rv[i].x = vp.m_fX + (poly[i].m_aPos[0] * q + 1.0f) * 0.5f * vp.m_fWidth;
        rv[i].y = vp.m_fY + (1.0f - poly[i].m_aPos[1] * q) * 0.5f * vp.m_fHeight;
        rv[i].z = vp.m_fMinDepth + poly[i].m_aPos[2] * q * (vp.m_fMaxDepth - vp.m_fMinDepth);
        rv[i].q = q;
        for (int v = 0; v < kMaxVaryings; ++v)
            for (int c = 0; c < 4; ++c)
                rv[i].v[v][c] = poly[i].m_aVar[v][c] * q;
    }
    // Four corners are drawn as a fan around the first one; they are in outline order, so both
    // pieces keep the triangle's facing.
    RasterTriangle(d, &rv[0], &rv[1], &rv[2]);
    if (n == 4)
        RasterTriangle(d, &rv[0], &rv[2], &rv[3]);
}

void FetchElement(const CBufferMem* buf, uint64_t byte, uint32_t format, float out[4])
{
    const uint32_t size = FormatBytes(format);
    // The whole element has to fit: one that sticks out by a single byte reads as zero in all
    // channels. A null buffer reads the same, which DoDraw uses for negative vertex numbers.
    if (!buf || byte + size > buf->m_aData.size())
    {
        // Reads past the end of a buffer give zero.
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    DecodeTexel(format, buf->m_aData.data() + byte, out);
}

// ---- whole-target copies ----------------------------------------------------------------------------

// The pixel program that writes what it samples from texture slot 0 and nothing else.
constexpr const char* kPlainCopyProgram = "CopyShader";

bool IsPlainCopyProgram(const SSoftwareProgram* p)
{
    // The program is recognised by its name, and only as a pixel program.
    return p && !p->m_bVertex && std::strcmp(p->m_sName, kPlainCopyProgram) == 0;
}

// Where the channels of an 8-bit unsigned normalised format lie: the byte of red, green, blue and alpha
// (-1 for a channel the format does not keep: it reads as 0, alpha as 1, and is not written).
struct SByteChannels
{
    int m_nBytes = 0; // 0: not such a format
    int m_aByteOf[4] = {-1, -1, -1, -1};
};

SByteChannels ByteChannelsOf(uint32_t format)
{
    // The typeless RGBA format is read as the normalised one; formats not listed give zero bytes,
    // which CopyWholeTarget takes as a refusal.
    switch (format)
    {
    case e_FormatR8G8B8A8Typeless:
    case e_FormatR8G8B8A8Unorm: return {4, {0, 1, 2, 3}};
    case e_FormatB8G8R8A8Unorm: return {4, {2, 1, 0, 3}};
    case e_FormatR8G8Unorm: return {2, {0, 1, -1, -1}};
    case e_FormatR8Unorm: return {1, {0, -1, -1, -1}};
    default: return {};
    }
}

// Copies one row of texels from an 8-bit format into another without going through floats: what
// DecodeTexel then EncodeTexel give (a channel the source lacks reads 0, alpha 255).
void ConvertByteRow(const SByteChannels& from, const SByteChannels& to, const uint8_t* pSrc, uint8_t* pDst, int n)
{
    // The condition holds when red in one format sits where blue sits in the other, both ways; for
    // the formats listed above, green and alpha then keep their bytes.
    if (from.m_nBytes == 4 && to.m_nBytes == 4 && from.m_aByteOf[0] == to.m_aByteOf[2] &&
        from.m_aByteOf[2] == to.m_aByteOf[0])
    {
        // RGBA and BGRA: red and blue trade places.
        for (int i = 0; i < n; ++i)
        {
            uint32_t v;
            std::memcpy(&v, pSrc + size_t(i) * 4, 4);
            // Green and alpha stay, the two outer bytes of the low three change places: 0x44332211
            // becomes 0x44112233.
            v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
            std::memcpy(pDst + size_t(i) * 4, &v, 4);
        }
        return;
    }
    // Per destination byte: the source byte it takes, or -1 for the constant of a missing channel.
    int srcOf[4] = {-1, -1, -1, -1};
    uint8_t constant[4] = {0, 0, 0, 0};
    // Turns the channel tables round into a table per destination byte. From R8 to BGRA, byte 2
    // takes source byte 0, bytes 0 and 1 become 0 and byte 3 becomes 255.
    for (int c = 0; c < 4; ++c)
        if (to.m_aByteOf[c] >= 0)
        {
            srcOf[to.m_aByteOf[c]] = from.m_aByteOf[c];
            constant[to.m_aByteOf[c]] = c == 3 ? 255 : 0;
        }
    const int sb = from.m_nBytes, db = to.m_nBytes;
    for (int i = 0; i < n; ++i, pSrc += sb, pDst += db)
        for (int b = 0; b < db; ++b)
            pDst[b] = srcOf[b] >= 0 ? pSrc[srcOf[b]] : constant[b];
}

// A draw of the plain copy program whose four strip vertices cover the whole of target 0 with texture
// coordinates that put each pixel's centre on the centre of the same texel of a source of the target's
// size: every pixel takes its texel as it is (point or linear filtering alike, any addressing), so rows
// are copied, or converted byte by byte between 8-bit formats. False, having written nothing, when the
// draw is anything else; the general path then draws it.
bool CopyWholeTarget(SDrawSetup& d, const SViewport& vp, const SVsOutput* v)
{
    // A count of 1 means that slot 0 is the highest bound target, so no other one is involved.
    if (d.m_nTargets != 1 || !d.m_aTargets[0].m_pTexels || d.m_Rs.m_nFill != e_FillSolid)
        return false;
    const STarget& t = d.m_aTargets[0];
    const SRenderTargetBlendDesc& b = *t.m_pBlend;
    if (b.m_bEnable || b.m_nWriteMask != e_WriteAll || t.m_pTex->m_nBlockBytes)
        return false;
    // Depth or stencil would have to be tested and written pixel by pixel, which a row copy cannot
    // do.
    if (d.m_pDepth && (d.m_Ds.m_bDepthEnable || d.m_Ds.m_bStencilEnable))
        return false;
    const int w = int(t.m_pTex->m_Desc.m_nWidth), h = int(t.m_pTex->m_Desc.m_nHeight);
    // The comparisons are exact on purpose: any shift or scaling would move pixel centres off
    // texel centres.
    if (vp.m_fX != 0.0f || vp.m_fY != 0.0f || vp.m_fWidth != float(w) || vp.m_fHeight != float(h) ||
        d.m_nX0 != 0 || d.m_nY0 != 0 || d.m_nX1 != w || d.m_nY1 != h)
        return false;
    // The source: texture slot 0 at the target's size, made, of a texel format.
    const CSrvMem* view = d.m_pState->m_aSrv[0].get();
    if (!view)
        return false;
    const CTextureMem* src = view->Texture();
    const uint8_t* pSrc = src->TexelsIfMade(0);
    // A source that is also the target is refused, as the copies below must not overlap. The
    // view's format must have the texture's texel size, or the bytes would be stepped through
    // wrongly.
    if (!pSrc || src == t.m_pTex || src->m_nBlockBytes || int(src->m_Desc.m_nWidth) != w ||
        int(src->m_Desc.m_nHeight) != h || FormatBytes(view->m_nFormat) != src->m_nTexelBytes)
        return false;
    // The vertices: the four corners of clip space at w = 1, 0 and 3 opposite, 1 and 2 opposite (the
    // strip's two triangles are then the whole rectangle), each with the texture coordinate of its corner.
    for (int i = 0; i < 4; ++i)
    {
        const float x = v[i].m_aPos[0], y = v[i].m_aPos[1], z = v[i].m_aPos[2];
        // NaN fails these tests as well, as it differs from both values, and the draw goes to the
        // general path.
        if ((x != -1.0f && x != 1.0f) || (y != -1.0f && y != 1.0f) || v[i].m_aPos[3] != 1.0f)
            return false;
        // Depth is worked out as in ClipAndDraw for w = 1. The range test is written as a negation
        // so that NaN is turned away too.
        const float depth = vp.m_fMinDepth + z * (vp.m_fMaxDepth - vp.m_fMinDepth);
        if (d.m_Rs.m_bDepthClip && !(depth >= 0.0f && depth <= 1.0f))
            return false;
        // Corner (-1, 1) must carry coordinate (0, 0) and corner (1, -1) must carry (1, 1).
        if (v[i].m_aVar[0][0] != x * 0.5f + 0.5f || v[i].m_aVar[0][1] != 0.5f - y * 0.5f)
            return false;
    }
    auto opposite = [&](int a, int c) {
        return v[a].m_aPos[0] == -v[c].m_aPos[0] && v[a].m_aPos[1] == -v[c].m_aPos[1];
    };
    auto same = [&](int a, int c) { return v[a].m_aPos[0] == v[c].m_aPos[0] && v[a].m_aPos[1] == v[c].m_aPos[1]; };
    // Two opposite pairs could still be the same diagonal twice; the last two tests make sure that
    // all four corners are different.
    if (!opposite(0, 3) || !opposite(1, 2) || same(0, 1) || same(1, 3))
        return false;
    // Culling as RasterTriangle decides it (both triangles of such a strip turn the same way).
    const float sx[3] = {v[0].m_aPos[0], v[1].m_aPos[0], v[2].m_aPos[0]};
    const float sy[3] = {-v[0].m_aPos[1], -v[1].m_aPos[1], -v[2].m_aPos[1]}; // screen y runs down
    // The scale of the viewport does not matter, since only the sign is used; negating y gives the
    // same turning sense as in screen space.
    const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    const bool front = (area > 0.0f) != d.m_Rs.m_bFrontCounterClockwise;
    if ((d.m_Rs.m_nCull == e_CullFront && front) || (d.m_Rs.m_nCull == e_CullBack && !front))
        return false;

    const uint32_t srcPitch = src->RowPitch(0);
    if (view->m_nFormat == t.m_nFormat && src->m_nTexelBytes == t.m_nBytes)
    {
        // With equal pitches the whole image goes in one copy, padding included; otherwise rows
        // are copied without their padding.
        if (srcPitch == t.m_nPitch)
            std::memcpy(t.m_pTexels, pSrc, size_t(t.m_nPitch) * size_t(h));
        else
            for (int y = 0; y < h; ++y)
                std::memcpy(t.m_pTexels + size_t(y) * t.m_nPitch, pSrc + size_t(y) * srcPitch, size_t(w) * t.m_nBytes);
    }
    else
    {
        const SByteChannels from = ByteChannelsOf(view->m_nFormat), to = ByteChannelsOf(t.m_nFormat);
        // Still before the first write, so returning false leaves the target untouched for the
        // general path.
        if (!from.m_nBytes || !to.m_nBytes)
            return false;
        for (int y = 0; y < h; ++y)
            ConvertByteRow(from, to, pSrc + size_t(y) * srcPitch, t.m_pTexels + size_t(y) * t.m_nPitch, w);
    }
    // The same totals the general path would give, where each pixel of the target is shaded and
    // drawn once.
    d.m_nPixels += uint64_t(w) * uint64_t(h);
    d.m_nPsInvocations += uint64_t(w) * uint64_t(h);
    return true;
}

} // namespace

// ---- the draw ---------------------------------------------------------------------------------------

void CMemoryContext::DoDraw(uint32_t call, uint32_t count, uint32_t start, int32_t baseVertex, bool indexed,
                            uint32_t instances, uint32_t startInstance)
{
    const SPipelineState& s = m_State;
    STraceRecord rec = MakeTrace(call);
    rec.m_nCount = count;
    rec.m_nInstances = instances;
    // Reports the reason, marks the trace record as refused and hands it over. The record is moved
    // away, so a caller must return at once and not use rec again. Text beyond the buffer is cut
    // off.
    auto refuse = [&](const char* pFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[400];
        va_list args;
        va_start(args, pFormat);
        std::vsnprintf(buf, sizeof buf, pFormat, args);
        va_end(args);
        Core().Message(e_MessageError, "%s: %s; draw refused", CallName(call), buf);
        rec.m_bRefused = true;
        Core().Trace(std::move(rec));
    };
    if (!s.m_pVs)
        return refuse("no vertex shader is bound");
    if (!s.m_pPs)
        return refuse("no pixel shader is bound");
    if (!s.m_pLayout)
        return refuse("no input layout is bound");
    const uint32_t topo = s.m_nTopology;
    if (topo != e_TopologyPointList && topo != e_TopologyLineList && topo != e_TopologyLineStrip &&
        topo != e_TopologyTriangleList && topo != e_TopologyTriangleStrip && topo != e_TopologyPatchList3)
        return refuse("topology %u is not set or not supported", topo);
    if (indexed && !s.m_pIb)
        return refuse("no index buffer is bound");
    // Match the vertex shader's inputs with the layout.
    struct SFetch
    {
        const SLayoutElement* m_pEl;
        uint32_t m_nRegister;
    };
    // The vertex shader's registers: at most 32 inputs.
    std::array<SFetch, 32> fetches;
    size_t nFetches = 0;
    for (const SSignatureElement& in : s.m_pVs->m_Info.m_aInputs)
    {
        // Inputs with a system value are not looked up in the layout and take no vertex buffer.
        if (in.m_nSystemValue != 0)
            continue;
        const SLayoutElement* found = nullptr;
        // Semantic names match whatever their case, and the search does not stop at a hit, so with
        // duplicates the last element counts.
        for (const SLayoutElement& el : s.m_pLayout->m_aElements)
            if (el.m_nIndex == in.m_nIndex && strcasecmp(el.m_sSemantic.c_str(), in.m_sName.c_str()) == 0)
                found = &el;
        if (!found)
            return refuse("the input layout does not give %s%u that the vertex shader '%s' reads", in.m_sName.c_str(),
                          in.m_nIndex, s.m_pVs->GetDebugName());
        if (!s.m_aVb[found->m_nSlot])
            return refuse("input slot %u (%s%u) has no vertex buffer", found->m_nSlot, in.m_sName.c_str(), in.m_nIndex);
        // Both limits protect fixed arrays: fetches holds 32 entries and the register number later
        // indexes regs[32].
        if (nFetches == fetches.size() || in.m_nRegister >= 32)
            return refuse("the vertex shader '%s' reads more than 32 registers", s.m_pVs->GetDebugName());
        fetches[nFetches++] = {found, in.m_nRegister};
    }
    // Elements the shader does read were refused above when their buffer was missing, so what is
    // left here deserves just a warning.
    for (const SLayoutElement& el : s.m_pLayout->m_aElements)
        if (!s.m_aVb[el.m_nSlot])
        {
            bool read = false;
            for (size_t i = 0; i < nFetches; ++i)
                read |= fetches[i].m_pEl == &el;
            if (!read)
                Core().Message(e_MessageWarning, "%s: input slot %u (%s%u) has no vertex buffer; the shader does not read it",
                               CallName(call), el.m_nSlot, el.m_sSemantic.c_str(), el.m_nIndex);
        }

    // Widened before multiplying, since count times instances can exceed 32 bits.
    const uint64_t vertices = uint64_t(count) * instances;
    uint64_t prims = 0;
    // Each vertex of a strip after the opening ones adds a primitive, so a triangle strip of 5
    // vertices has 3; the tests keep short draws from going below zero. Leftover vertices of a
    // list are dropped by the division.
    switch (topo)
    {
    case e_TopologyPointList: prims = count; break;
    case e_TopologyLineList: prims = count / 2; break;
    case e_TopologyLineStrip: prims = count >= 2 ? count - 1 : 0; break;
    case e_TopologyTriangleList: prims = count / 3; break;
    case e_TopologyTriangleStrip: prims = count >= 3 ? count - 2 : 0; break;
    default: prims = count / 3; break;
    }
    prims *= instances;
    // Counted before the path is chosen, so the figures are the same with a backend, with the
    // software programs and for a draw that ends up drawing nothing.
    m_Stats.m_nIAVertices += vertices;
    m_Stats.m_nIAPrimitives += prims;
    m_Stats.m_nVSInvocations += vertices;

    // A backend takes over the whole draw after validation. It gets the matched fetches, so it
    // need not repeat the search by semantic, and nothing below runs.
    if (IDeviceBackend* backend = Core().Backend())
    {
        SDrawCall dc;
        dc.m_nCall = call;
        dc.m_nCount = count;
        dc.m_nStart = start;
        dc.m_nBaseVertex = baseVertex;
        dc.m_bIndexed = indexed;
        dc.m_nInstances = instances;
        dc.m_nStartInstance = startInstance;
        // Checked when compiling, so that the loop below cannot run past m_aFetches if one of the
        // limits is changed.
        static_assert(SDrawCall::kMaxFetches >= std::tuple_size_v<decltype(fetches)>);
        for (size_t i = 0; i < nFetches; ++i)
        {
            const SFetch& f = fetches[i];
            dc.m_aFetches[dc.m_nFetches++] = {f.m_pEl->m_nSlot, f.m_pEl->m_nOffset, f.m_pEl->m_nFormat,
                                              f.m_pEl->m_nClass, f.m_pEl->m_nStepRate, f.m_nRegister};
        }
        backend->Draw(s, dc);
        Core().Trace(std::move(rec));
        return;
    }
    const SSoftwareProgram* vsProg = s.m_pVs->m_pProgram;
    const SSoftwareProgram* psProg = s.m_pPs->m_pProgram;
    const bool triangles = topo == e_TopologyTriangleList || topo == e_TopologyTriangleStrip;
    // The test for fewer than three vertices also protects count - 2 further down, which is
    // unsigned and would wrap to a huge number.
    if (!vsProg || !psProg || !triangles || count < 3 || s.m_nViewports == 0)
    {
        Core().Trace(std::move(rec));
        return;
    }

    thread_local SSpanBuffers spans;
    SDrawSetup d(spans);
    d.m_pState = &s;
    d.m_Ps.m_pState = &s;
    d.m_Ps.m_bPixelStage = true;
    d.m_pPs = psProg;
    // A vertex has room for kMaxVaryings, so a larger number in the program must not reach the
    // interpolation loops.
    d.m_nVaryings = std::min<uint32_t>(psProg->m_nVaryings, kMaxVaryings);
    static const SBlendDesc kDefaultBlend;
    static const SDepthStencilDesc kDefaultDs;
    static const SRasterizerDesc kDefaultRs;
    const SBlendDesc& blend = s.m_pBlend ? s.m_pBlend->m_Desc : kDefaultBlend;
    d.m_Ds = s.m_pDepthStencil ? s.m_pDepthStencil->m_Desc : kDefaultDs;
    d.m_Rs = s.m_pRasterizer ? s.m_pRasterizer->m_Desc : kDefaultRs;
    d.m_nStencilRef = uint8_t(s.m_nStencilRef);
    // Start at the largest value and shrink to the smallest bound output, so no pixel falls
    // outside any of them. If they are unchanged at the end, nothing was bound.
    int width = INT32_MAX, height = INT32_MAX;
    for (int i = 0; i < 8; ++i)
    {
        if (!s.m_aRtv[i])
            continue;
        STarget& t = d.m_aTargets[i];
        t.m_pTex = s.m_aRtv[i]->Texture();
        t.m_nFormat = s.m_aRtv[i]->m_nFormat;
        t.m_pTexels = t.m_pTex->Texels(0);
        t.m_nBytes = t.m_pTex->m_nTexelBytes;
        t.m_nPitch = t.m_pTex->RowPitch(0);
        // Without independent blending, the settings of target 0 apply to all targets.
        t.m_pBlend = &blend.m_aTargets[blend.m_bIndependentBlend ? i : 0];
        width = std::min(width, int(t.m_pTex->m_Desc.m_nWidth));
        height = std::min(height, int(t.m_pTex->m_Desc.m_nHeight));
        d.m_nTargets = i + 1;
    }
    if (s.m_pDsv)
    {
        CTextureMem* dt = s.m_pDsv->Texture();
        d.m_pDepth = dt->Texels(0);
        d.m_nDepthFormat = s.m_pDsv->m_nFormat;
        d.m_nWidth = dt->m_Desc.m_nWidth;
        d.m_bDepthReadOnly = s.m_pDsv->m_nFlags & e_DsvReadOnlyDepth;
        d.m_bStencilReadOnly = s.m_pDsv->m_nFlags & e_DsvReadOnlyStencil;
        width = std::min(width, int(dt->m_Desc.m_nWidth));
        height = std::min(height, int(dt->m_Desc.m_nHeight));
    }
    if (width == INT32_MAX)
    {
        Core().Trace(std::move(rec)); // no output bound: nothing to draw into
        return;
    }
    if (d.m_nTargets > 0 && d.m_aTargets[0].m_pTexels)
    {
        const STarget& t0 = d.m_aTargets[0];
        const CSrvMem* view0 = s.m_aSrv[0].get();
        static const SSamplerDesc kDefaultSampler;
        // The decision for the integer path is made once per draw; RasterTriangle then checks each
        // triangle and may still fall back to floats.
        d.m_Int2D = PlanInteger2D(psProg, t0.m_nFormat, t0.m_nBytes, *t0.m_pBlend, s.m_aBlendFactor,
                                  d.m_pDepth && (d.m_Ds.m_bDepthEnable || d.m_Ds.m_bStencilEnable),
                                  d.m_Rs.m_nFill == e_FillSolid, view0 ? view0->Texture() : nullptr,
                                  view0 ? view0->m_nFormat : 0,
                                  s.m_aSampler[0] ? s.m_aSampler[0]->m_Desc : kDefaultSampler);
        d.m_UniformBlend = PlanConstantSource(t0.m_nFormat, t0.m_nBytes, *t0.m_pBlend, s.m_aBlendFactor);
    }
    const SViewport& vp = s.m_aViewports[0];
    // The viewport is rounded outwards to whole pixels and cut to the outputs. If nothing is left,
    // the ranges in RasterTriangle come out empty.
    d.m_nX0 = std::max(0, int(std::floor(vp.m_fX)));
    d.m_nY0 = std::max(0, int(std::floor(vp.m_fY)));
    d.m_nX1 = std::min(width, int(std::ceil(vp.m_fX + vp.m_fWidth)));
    d.m_nY1 = std::min(height, int(std::ceil(vp.m_fY + vp.m_fHeight)));

    // Vertex stage.
    SShadeContext vsCtx;
    vsCtx.m_pState = &s;
    // The drawing thread's vertex outputs: they grow to the largest draw and stay.
    thread_local std::vector<SVsOutput> outs;
    // It only grows, so it may hold old vertices beyond count; the loops below stay under count,
    // and entries are cleared before use.
    if (outs.size() < count)
        outs.resize(count);
    const CBufferMem* ib = s.m_pIb.get();
    const uint32_t indexBytes = s.m_nIbFormat == e_FormatR16Uint ? 2 : 4;
    uint64_t triangleCount = 0;
    // Only the cheap signs are checked here; CopyWholeTarget needs the finished vertices for the
    // rest.
    const bool plainCopy = IsPlainCopyProgram(psProg) && topo == e_TopologyTriangleStrip && count == 4 &&
                           instances == 1;
    for (uint32_t inst = 0; inst < instances; ++inst)
    {
        for (uint32_t k = 0; k < count; ++k)
        {
            int64_t vertex = int64_t(start) + k;
            if (indexed)
            {
                // Computed in 64 bits so that a large start or offset cannot wrap back into the
                // buffer and pass the size test.
                const uint64_t at = uint64_t(s.m_nIbOffset) + (uint64_t(start) + k) * indexBytes;
                uint32_t index = 0; // reads past the index buffer give index 0
                if (at + indexBytes <= ib->m_aData.size())
                    std::memcpy(&index, ib->m_aData.data() + at, indexBytes);
                // A negative baseVertex can take the number below zero, which is why it is signed;
                // such a vertex reads zeros below.
                vertex = int64_t(index) + baseVertex;
            }
            // Registers that no element fills are zero for each vertex, with nothing left from the
            // one before.
            float regs[32][4] = {};
            for (size_t i = 0; i < nFetches; ++i)
            {
                const SFetch& f = fetches[i];
                const SLayoutElement& el = *f.m_pEl;
                // Per-instance data moves on once every m_nStepRate instances: with startInstance
                // 5, rate 2 and inst 3 it is element 6. A rate of 0 keeps the same element for all
                // instances.
                const uint64_t element =
                    el.m_nClass == e_PerInstance ? startInstance + (el.m_nStepRate ? inst / el.m_nStepRate : 0)
                                                 : uint64_t(std::max<int64_t>(vertex, 0));
                const bool negative = el.m_nClass != e_PerInstance && vertex < 0;
                const uint64_t byte = uint64_t(s.m_aOffset[el.m_nSlot]) + element * s.m_aStride[el.m_nSlot] + el.m_nOffset;
                FetchElement(negative ? nullptr : s.m_aVb[el.m_nSlot].get(), byte, el.m_nFormat, regs[f.m_nRegister]);
            }
            // Varyings the vertex program leaves out read as zero, although the clipper and the
            // pixel stage go through them.
            std::memset(&outs[k], 0, sizeof(SVsOutput));
            vsProg->m_pVertex(vsCtx, regs, &outs[k]);
        }
        // On success the target is complete, and as this needs a single instance, the loop can
        // end. On failure the same vertices go through the usual triangles.
        if (plainCopy && CopyWholeTarget(d, vp, outs.data()))
        {
            triangleCount = 2;
            break;
        }
        const uint32_t tris = topo == e_TopologyTriangleList ? count / 3 : count - 2;
        for (uint32_t t = 0; t < tris; ++t)
        {
            const SVsOutput* tri[3];
            // Odd triangles of a strip turn the other way, so their first two vertices change
            // places: triangle 0 uses 0, 1, 2 and triangle 1 uses 2, 1, 3. Without this, culling
            // would drop every second one.
            if (topo == e_TopologyTriangleList)
                tri[0] = &outs[t * 3], tri[1] = &outs[t * 3 + 1], tri[2] = &outs[t * 3 + 2];
            else if (t % 2 == 0)
                tri[0] = &outs[t], tri[1] = &outs[t + 1], tri[2] = &outs[t + 2];
            else
                tri[0] = &outs[t + 1], tri[1] = &outs[t], tri[2] = &outs[t + 2];
            ClipAndDraw(d, tri, vp);
            ++triangleCount;
        }
    }
    m_Stats.m_nCInvocations += triangleCount;
    m_Stats.m_nCPrimitives += triangleCount;
    // The shading count comes from ShadeSpan or from the whole-target copy, so it is known only
    // after the last triangle.
    m_Stats.m_nPSInvocations += d.m_nPsInvocations;
    rec.m_nPixels = d.m_nPixels;
    Core().Trace(std::move(rec));
}

} // namespace Gpu
