// Built-in programs: the 2D sprite and text shaders, the sprites cut at a clip zone, the video's quad, the copy shader, the flat colour shader and the
// coloured primitives of debug drawing, in software and in GLSL.
#include "platform/render/GlslSources_local.h"
#include "platform/render/SoftwarePrograms_local.h"

#include <algorithm>
#include <cstring>

namespace Gpu
{
namespace
{

// "2DShader" vertex: positions are 0..1 screen fractions (y down); texture coordinates and colour pass on.
void Vs2D(const SShadeContext&, const float (*in)[4], SVsOutput* out)
{
    out->m_aPos[0] = in[0][0] * 2.0f - 1.0f;
    out->m_aPos[1] = 1.0f - in[0][1] * 2.0f;
    out->m_aPos[2] = in[0][2];
    out->m_aPos[3] = 1.0f;
    std::memcpy(out->m_aVar[0], in[1], sizeof(float) * 4);
    std::memcpy(out->m_aVar[1], in[2], sizeof(float) * 4);
}

// Clip-space positions in, texture coordinates from them ("CopyShader").
void VsScreenQuad(const SShadeContext&, const float (*in)[4], SVsOutput* out)
{
    std::memcpy(out->m_aPos, in[0], sizeof(float) * 4);
    const float w = in[0][3] != 0.0f ? in[0][3] : 1.0f;
    out->m_aVar[0][0] = in[0][0] / w * 0.5f + 0.5f;
    out->m_aVar[0][1] = 0.5f - in[0][1] / w * 0.5f;
    out->m_aVar[0][2] = 0.0f;
    out->m_aVar[0][3] = 0.0f;
}

// "FlatShader": positions through the world-view-projection rows of constant buffer 0 when it holds one
// (a last row of zeros projects nothing: no matrix), else clip-space already.
void VsFlat(const SShadeContext& ctx, const float (*in)[4], SVsOutput* out)
{
    const float* m = ctx.Constants(0, 16);
    if (!m || (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f && m[15] == 0.0f))
        return VsScreenQuad(ctx, in, out);
    const float p[4] = {in[0][0], in[0][1], in[0][2], 1.0f};
    float clip[4][4] = {};
    for (int r = 0; r < 4; ++r)
        clip[0][r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3] * p[3];
    VsScreenQuad(ctx, clip, out);
}

// Reads a vertex colour word 0xAARRGGBB, which the colour stream's R8G8B8A8 format gives as blue, green, red
// and alpha, back into red, green, blue and alpha.
void ColourOfWord(const float* in, float* out)
{
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
}

// "PositionColor" vertex: world positions through the view-projection rows of constant buffer 0 (as
// "FlatShader": clip-space already when none is bound); the vertex colour passes on.
void VsPositionColor(const SShadeContext& ctx, const float (*in)[4], SVsOutput* out)
{
    const float* m = ctx.Constants(0, 16);
    const float p[4] = {in[0][0], in[0][1], in[0][2], 1.0f};
    if (!m || (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f && m[15] == 0.0f))
        std::memcpy(out->m_aPos, p, sizeof(p));
    else
        for (int r = 0; r < 4; ++r)
            out->m_aPos[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3] * p[3];
    ColourOfWord(in[1], out->m_aVar[0]);
}

// "PositionColor" pixel: the vertex colour as it is.
bool PsPositionColor(const SShadeContext&, const float* var, int n, float* out)
{
    std::memcpy(out, var, sizeof(float) * 4 * size_t(n));
    return false;
}

// "2DShader" pixel: the texel modulated by the colour, whose red, green and blue count twice (0x80 a
// channel leaves the texel as it is); alpha multiplies as it is.
bool Ps2D(const SShadeContext& ctx, const float* var, int n, float* out)
{
    for (int i = 0; i < n; ++i, var += 8, out += 4)
    {
        float t[4];
        ctx.Sample(0, var[0], var[1], t);
        for (int c = 0; c < 3; ++c)
            out[c] = std::min(t[c] * var[4 + c] * 2.0f, 1.0f);
        out[3] = t[3] * var[7];
    }
    return false;
}

// "2DViewportShader" vertex: the 2D program's, the clip-space position passed on for the pixel stage.
void Vs2DViewport(const SShadeContext& ctx, const float (*in)[4], SVsOutput* out)
{
    Vs2D(ctx, in, out);
    std::memcpy(out->m_aVar[2], out->m_aPos, sizeof(float) * 4);
}

// "2DViewportShader" pixel: the texel times the colour, its alpha faded out over the margins (constant register
// 1) at the edges of the clip zone (register 0: left, top, right, bottom in screen fractions, y down); no zone
// bound: nothing is cut.
bool Ps2DViewport(const SShadeContext& ctx, const float* var, int n, float* out)
{
    const float* c = ctx.Constants(0, 8);
    for (int i = 0; i < n; ++i, var += 12, out += 4)
    {
        float t[4];
        ctx.Sample(0, var[0], var[1], t);
        for (int k = 0; k < 4; ++k)
            out[k] = t[k] * var[4 + k];
        if (!c)
            continue;
        const float w = var[11] != 0.0f ? var[11] : 1.0f;
        const float p[2] = {var[8] / w * 0.5f + 0.5f, 0.5f - var[9] / w * 0.5f};
        float fInside = 1.0f;
        for (int a = 0; a < 2; ++a)
        {
            const float m = std::max(c[4 + a], 0.0001f);
            fInside *= std::clamp((p[a] - c[a]) / m, 0.0f, 1.0f) * std::clamp((c[2 + a] - p[a]) / m, 0.0f, 1.0f);
        }
        out[3] *= fInside;
    }
    return false;
}

// "FontAlphaViewportShader" pixel: text (the vertex colour, its alpha scaled by the glyph's) cut at the clip
// zone as "2DViewportShader" cuts sprites.
bool PsFontAlphaViewport(const SShadeContext& ctx, const float* var, int n, float* out)
{
    const float* c = ctx.Constants(0, 8);
    for (int i = 0; i < n; ++i, var += 12, out += 4)
    {
        float t[4];
        ctx.Sample(0, var[0], var[1], t);
        out[0] = var[4];
        out[1] = var[5];
        out[2] = var[6];
        out[3] = var[7] * t[3];
        if (!c)
            continue;
        const float w = var[11] != 0.0f ? var[11] : 1.0f;
        const float p[2] = {var[8] / w * 0.5f + 0.5f, 0.5f - var[9] / w * 0.5f};
        for (int a = 0; a < 2; ++a)
        {
            const float m = std::max(c[4 + a], 0.0001f);
            out[3] *= std::clamp((p[a] - c[a]) / m, 0.0f, 1.0f) * std::clamp((c[2 + a] - p[a]) / m, 0.0f, 1.0f);
        }
    }
    return false;
}

// Text: the colour of the vertices, its alpha scaled by the glyph texture's alpha.
bool PsFontAlpha(const SShadeContext& ctx, const float* var, int n, float* out)
{
    for (int i = 0; i < n; ++i, var += 8, out += 4)
    {
        float t[4];
        ctx.Sample(0, var[0], var[1], t);
        out[0] = var[4];
        out[1] = var[5];
        out[2] = var[6];
        out[3] = var[7] * t[3];
    }
    return false;
}

// "VideoAlpha" pixel: the video's picture as it is, its own alpha blending it (the quad's colour is ignored).
bool PsVideoAlpha(const SShadeContext& ctx, const float* var, int n, float* out)
{
    for (int i = 0; i < n; ++i, var += 8, out += 4)
        ctx.Sample(0, var[0], var[1], out);
    return false;
}

bool PsCopy(const SShadeContext& ctx, const float* var, int n, float* out)
{
    for (int i = 0; i < n; ++i, var += 4, out += 4)
        ctx.Sample(0, var[0], var[1], out);
    return false;
}

// The first float4 of constant buffer 0, white when none is bound.
bool PsFlat(const SShadeContext& ctx, const float*, int, float* out)
{
    const float* c = ctx.Constants(0, 4);
    static const float kWhite[4] = {1, 1, 1, 1};
    std::memcpy(out, c ? c : kWhite, sizeof(float) * 4);
    return true;
}

// ---- GLSL of the built-in programs --------------------------------------------------------------------

const std::vector<SSoftwareProgram>& Programs()
{
    static const std::vector<SSoftwareProgram> s_aPrograms = {
        {"2DShader", true, {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {In("TEXCOORD", 0, 0, 0x3), In("COLOR", 0, 1, 0xF)},
         {{"float4 g_vScreen", 0, 16, true}}, 0, &Vs2D, nullptr, GlslSource("2DVertex.glsl")},
        {"2DShader", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {}, {{"float4 g_vTint", 0, 16, true}}, 2, nullptr, &Ps2D, GlslSource("2DPixel.glsl")},
        {"FontAlphaShader", true, {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {In("TEXCOORD", 0, 0, 0x3), In("COLOR", 0, 1, 0xF)},
         {{"float4 g_vScreen", 0, 16, true}}, 0, &Vs2D, nullptr, GlslSource("2DVertex.glsl")},
        {"FontAlphaShader", false,
         {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)}, {},
         {{"float4 g_vTint", 0, 16, true}}, 2, nullptr, &PsFontAlpha, GlslSource("FontAlphaPixel.glsl")},
        // Sprites cut at a menu clip zone.
        {"2DViewportShader", true, {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {In("TEXCOORD", 0, 0, 0x3), In("COLOR", 0, 1, 0xF), In("TEXCOORD", 1, 2, 0xF)}, {}, 0, &Vs2DViewport,
         nullptr, GlslSource("2DViewportVertex.glsl", "")},
        {"2DViewportShader", false,
         {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)}, {},
         {{"float4 g_vParams[2]", 0, 32, false}}, 3, nullptr, &Ps2DViewport,
         GlslSource("InterfacePixel.glsl", "#define FONT 0\n#define CLIP 1\n")},
        // Text cut at a menu clip zone: the clipped sprites' vertex stage.
        {"FontAlphaViewportShader", true, {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {In("TEXCOORD", 0, 0, 0x3), In("COLOR", 0, 1, 0xF), In("TEXCOORD", 1, 2, 0xF)}, {}, 0, &Vs2DViewport,
         nullptr, GlslSource("2DViewportVertex.glsl", "")},
        {"FontAlphaViewportShader", false,
         {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)}, {},
         {{"float4 g_vParams[2]", 0, 32, false}}, 3, nullptr, &PsFontAlphaViewport,
         GlslSource("InterfacePixel.glsl", "#define FONT 1\n#define CLIP 1\n")},
        // The video's quad: the 2D quad's vertices, the picture's texels with their alpha.
        {"VideoAlpha", true, {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {In("TEXCOORD", 0, 0, 0x3), In("COLOR", 0, 1, 0xF)}, {}, 0, &Vs2D, nullptr, GlslSource("2DVertex.glsl")},
        {"VideoAlpha", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)}, {},
         {}, 2, nullptr, &PsVideoAlpha, GlslSource("ScreenPassPixel.glsl", "#define REGISTERS 0\n#define VIDEO_ALPHA 1\n")},
        {"CopyShader", true, {In("POSITION", 0, 0, 0xF)}, {In("TEXCOORD", 0, 0, 0x3)},
         {{"float4 g_vScreenTexel", 0, 16, false}}, 0, &VsScreenQuad, nullptr, GlslSource("ScreenQuadVertex.glsl")},
        {"CopyShader", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3)}, {},
         {{"float4 g_vScreenTexel", 0, 16, false}}, 1, nullptr, &PsCopy, GlslSource("CopyPixel.glsl")},
        {"FlatShader", true, {In("POSITION", 0, 0, 0xF)}, {In("TEXCOORD", 0, 0, 0x3)},
         {{"float4x4 g_mWorldViewProj", 0, 64, false}}, 0, &VsFlat, nullptr, GlslSource("FlatVertex.glsl")},
        {"FlatShader", false, {In("SV_POSITION", 0, 0, 0xF, 1)}, {},
         {{"float4 g_vColour", 0, 16, false}}, 0, nullptr, &PsFlat, GlslSource("FlatPixel.glsl")},
        {"PositionColor", true, {In("POSITION", 0, 0, 0x7), In("COLOR", 0, 1, 0xF)}, {In("COLOR", 0, 0, 0xF)},
         {{"float4x4 g_mViewProjection", 0, 64, false}}, 0, &VsPositionColor, nullptr, GlslSource("PositionColorVertex.glsl")},
        {"PositionColor", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("COLOR", 0, 1, 0xF)}, {}, {}, 1, nullptr,
         &PsPositionColor, GlslSource("PositionColorPixel.glsl")},
    };
    return s_aPrograms;
}

} // namespace

const SSoftwareProgram* FindSoftwareProgram(const char* sName, bool bVertex)
{
    if (!sName)
        return nullptr;
    for (const SSoftwareProgram& p : Programs())
        if (p.m_bVertex == bVertex && std::strcmp(p.m_sName, sName) == 0)
            return &p;
    return nullptr;
}

const char* BuiltInGlslSource(const char* sName, bool bVertex)
{
    const SSoftwareProgram* p = FindSoftwareProgram(sName, bVertex);
    if (!p)
        p = FindGlslProgram(sName, bVertex);
    return p ? p->m_sGlsl : nullptr;
}

std::vector<std::string> BuiltInProgramNames()
{
    std::vector<std::string> names;
    for (const SSoftwareProgram& p : Programs())
    {
        bool seen = false;
        for (const std::string& n : names)
            seen |= n == p.m_sName;
        if (!seen)
            names.push_back(p.m_sName);
    }
    return names;
}

} // namespace Gpu
