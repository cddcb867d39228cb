// Built-in programs: the 2D sprite and text shaders, the copy shader, the flat colour shader and the
// coloured primitives of debug drawing, in software and in GLSL.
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

const char* const kGlsl2DVertex = R"(#version 450 core
// Positions are 0..1 screen fractions (y down); texture coordinates and colour pass on.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColour;
void main()
{
    gl_Position = vec4(inPosition.x * 2.0 - 1.0, 1.0 - inPosition.y * 2.0, inPosition.z, 1.0);
    vTexCoord = inTexCoord;
    vColour = inColour;
}
)";

const char* const kGlsl2DPixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec4 vColour;
layout(binding = 0) uniform sampler2D g_tTexture;
layout(location = 0) out vec4 outColour;
void main()
{
    // Red, green and blue of the colour count twice (0x80 a channel leaves the texel as it is).
    vec4 t = texture(g_tTexture, vTexCoord);
    outColour = vec4(min(t.rgb * vColour.rgb * 2.0, vec3(1.0)), t.a * vColour.a);
}
)";

const char* const kGlslFontAlphaPixel = R"(#version 450 core
// Text: the colour of the vertices, its alpha scaled by the glyph texture's alpha.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec4 vColour;
layout(binding = 0) uniform sampler2D g_tGlyphs;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = vec4(vColour.rgb, vColour.a * texture(g_tGlyphs, vTexCoord).a);
}
)";

const char* const kGlslScreenQuadVertex = R"(#version 450 core
// Clip-space positions in, texture coordinates from them.
layout(location = 0) in vec4 inPosition;
layout(location = 0) out vec2 vTexCoord;
void main()
{
    gl_Position = inPosition;
    float w = inPosition.w != 0.0 ? inPosition.w : 1.0;
    vTexCoord = vec2(inPosition.x / w * 0.5 + 0.5, 0.5 - inPosition.y / w * 0.5);
}
)";

// "FlatShader" vertex: positions through the world-view-projection of constant buffer 0 (rows); without
// one (no buffer, or a matrix whose last row is zero, which projects nothing) they are clip-space already.
const char* const kGlslFlatVertex = R"(#version 450 core
layout(location = 0) in vec4 inPosition;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_mWorldViewProj[4];
};
layout(location = 0) out vec2 vTexCoord;
void main()
{
    vec4 p = vec4(inPosition.xyz, 1.0);
    if (g_mWorldViewProj[3] != vec4(0.0))
        gl_Position = vec4(dot(g_mWorldViewProj[0], p), dot(g_mWorldViewProj[1], p), dot(g_mWorldViewProj[2], p),
                           dot(g_mWorldViewProj[3], p));
    else
        gl_Position = inPosition;
    float w = gl_Position.w != 0.0 ? gl_Position.w : 1.0;
    vTexCoord = vec2(gl_Position.x / w * 0.5 + 0.5, 0.5 - gl_Position.y / w * 0.5);
}
)";

const char* const kGlslCopyPixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tSource;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = texture(g_tSource, vTexCoord);
}
)";

const char* const kGlslFlatPixel = R"(#version 450 core
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vColour;
};
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = g_vColour;
}
)";

// "PositionColor" vertex: world positions through the view-projection rows of register 0-3 (clip-space
// already when the last row is zero: no matrix bound); the colour word, read by the R8G8B8A8 stream as
// blue, green, red and alpha, passes on as red, green, blue and alpha.
const char* const kGlslPositionColorVertex = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vViewProjection[4];
};
layout(location = 0) out vec4 vColour;
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    if (g_vViewProjection[3] != vec4(0.0))
        gl_Position = vec4(dot(g_vViewProjection[0], p), dot(g_vViewProjection[1], p), dot(g_vViewProjection[2], p),
                           dot(g_vViewProjection[3], p));
    else
        gl_Position = p;
    vColour = inColour.bgra;
}
)";

const char* const kGlslPositionColorPixel = R"(#version 450 core
layout(location = 0) in vec4 vColour;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = vColour;
}
)";

const std::vector<SSoftwareProgram>& Programs()
{
    static const std::vector<SSoftwareProgram> s_aPrograms = {
        {"2DShader", true, {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {In("TEXCOORD", 0, 0, 0x3), In("COLOR", 0, 1, 0xF)},
         {{"float4 g_vScreen", 0, 16, true}}, 0, &Vs2D, nullptr, kGlsl2DVertex},
        {"2DShader", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {}, {{"float4 g_vTint", 0, 16, true}}, 2, nullptr, &Ps2D, kGlsl2DPixel},
        {"FontAlphaShader", false,
         {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)}, {},
         {{"float4 g_vTint", 0, 16, true}}, 2, nullptr, &PsFontAlpha, kGlslFontAlphaPixel},
        {"CopyShader", true, {In("POSITION", 0, 0, 0xF)}, {In("TEXCOORD", 0, 0, 0x3)},
         {{"float4 g_vScreenTexel", 0, 16, false}}, 0, &VsScreenQuad, nullptr, kGlslScreenQuadVertex},
        {"CopyShader", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3)}, {},
         {{"float4 g_vScreenTexel", 0, 16, false}}, 1, nullptr, &PsCopy, kGlslCopyPixel},
        {"FlatShader", true, {In("POSITION", 0, 0, 0xF)}, {In("TEXCOORD", 0, 0, 0x3)},
         {{"float4x4 g_mWorldViewProj", 0, 64, false}}, 0, &VsFlat, nullptr, kGlslFlatVertex},
        {"FlatShader", false, {In("SV_POSITION", 0, 0, 0xF, 1)}, {},
         {{"float4 g_vColour", 0, 16, false}}, 0, nullptr, &PsFlat, kGlslFlatPixel},
        {"PositionColor", true, {In("POSITION", 0, 0, 0x7), In("COLOR", 0, 1, 0xF)}, {In("COLOR", 0, 0, 0xF)},
         {{"float4x4 g_mViewProjection", 0, 64, false}}, 0, &VsPositionColor, nullptr, kGlslPositionColorVertex},
        {"PositionColor", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("COLOR", 0, 1, 0xF)}, {}, {}, 1, nullptr,
         &PsPositionColor, kGlslPositionColorPixel},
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
