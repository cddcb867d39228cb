// Built-in software programs: the 2D sprite and text shaders, the copy shader and the flat colour shader.
#include "platform/render/SoftwarePrograms_local.h"

#include <cstring>

namespace Gpu
{
namespace
{

SSignatureElement In(const char* name, uint32_t index, uint32_t reg, uint8_t mask, uint32_t sysValue = 0)
{
    SSignatureElement e;
    e.m_sName = name;
    e.m_nIndex = index;
    e.m_nRegister = reg;
    e.m_nMask = mask;
    e.m_nUsed = mask;
    e.m_nSystemValue = sysValue;
    return e;
}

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

// Clip-space positions in, texture coordinates from them ("CopyShader", "FlatShader").
void VsScreenQuad(const SShadeContext&, const float (*in)[4], SVsOutput* out)
{
    std::memcpy(out->m_aPos, in[0], sizeof(float) * 4);
    const float w = in[0][3] != 0.0f ? in[0][3] : 1.0f;
    out->m_aVar[0][0] = in[0][0] / w * 0.5f + 0.5f;
    out->m_aVar[0][1] = 0.5f - in[0][1] / w * 0.5f;
    out->m_aVar[0][2] = 0.0f;
    out->m_aVar[0][3] = 0.0f;
}

bool Ps2D(const SShadeContext& ctx, const float* var, int n, float* out)
{
    for (int i = 0; i < n; ++i, var += 8, out += 4)
    {
        float t[4];
        ctx.Sample(0, var[0], var[1], t);
        for (int c = 0; c < 4; ++c)
            out[c] = t[c] * var[4 + c];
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

const std::vector<SSoftwareProgram>& Programs()
{
    static const std::vector<SSoftwareProgram> s_aPrograms = {
        {"2DShader", true, {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {In("TEXCOORD", 0, 0, 0x3), In("COLOR", 0, 1, 0xF)},
         {{"float4 g_vScreen", 0, 16, true}}, 0, &Vs2D, nullptr},
        {"2DShader", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)},
         {}, {{"float4 g_vTint", 0, 16, true}}, 2, nullptr, &Ps2D},
        {"FontAlphaShader", false,
         {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)}, {},
         {{"float4 g_vTint", 0, 16, true}}, 2, nullptr, &PsFontAlpha},
        {"CopyShader", true, {In("POSITION", 0, 0, 0xF)}, {In("TEXCOORD", 0, 0, 0x3)},
         {{"float4 g_vScreenTexel", 0, 16, false}}, 0, &VsScreenQuad, nullptr},
        {"CopyShader", false, {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3)}, {},
         {{"float4 g_vScreenTexel", 0, 16, false}}, 1, nullptr, &PsCopy},
        {"FlatShader", true, {In("POSITION", 0, 0, 0xF)}, {In("TEXCOORD", 0, 0, 0x3)},
         {{"float4x4 g_mWorldViewProj", 0, 64, true}}, 0, &VsScreenQuad, nullptr},
        {"FlatShader", false, {In("SV_POSITION", 0, 0, 0xF, 1)}, {},
         {{"float4 g_vColour", 0, 16, false}}, 0, nullptr, &PsFlat},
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
