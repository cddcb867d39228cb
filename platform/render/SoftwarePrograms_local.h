// The built-in programs that draw for the project's stub shaders: each stage in software for the memory
// device and as GLSL source for the OpenGL device.
//
// The GLSL of a stage follows the device's binding rules: vertex inputs at the location of their input
// signature register; varyings at the location of their place among the stage's outputs after the
// position; constant buffer slot s at uniform block binding s (vertex stage) or 14 + s (pixel stage), in
// std140 layout; texture slot t at sampler binding t. Clip space and texture coordinates are those of the
// renderer (depth 0..1, v down the texture): the device sets OpenGL up so that the programs need no flip.
#pragma once

#include "platform/render/ShaderBlob.h"

#include <cstdint>
#include <vector>

namespace Gpu
{

struct SPipelineState;

constexpr int kMaxVaryings = 4;

struct SVsOutput
{
    float m_aPos[4];
    float m_aVar[kMaxVaryings][4];
};

// What a program reads besides its inputs: constant buffers and textures of the bound state.
struct SShadeContext
{
    const SPipelineState* m_pState = nullptr;
    bool m_bPixelStage = false;
    // The first float4s of the bound constant buffer of the slot, or null when none is bound.
    const float* Constants(uint32_t slot, uint32_t nFloats) const;
    // Samples texture slot with the sampler of the same slot (mip 0), zero when nothing is bound.
    void Sample(uint32_t slot, float u, float v, float out[4]) const;
};

// A signature element whose used components are all of its mask.
inline SSignatureElement In(const char* name, uint32_t index, uint32_t reg, uint8_t mask, uint32_t sysValue = 0)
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

struct SSoftwareProgram
{
    const char* m_sName;
    bool m_bVertex;
    std::vector<SSignatureElement> m_aInputs;   // input signature (registers in order)
    std::vector<SSignatureElement> m_aOutputs;  // varyings after the position, for the listing only
    std::vector<SListingMember> m_aMembers;     // first constant buffer
    uint32_t m_nVaryings;                       // pixel stage: varyings read
    void (*m_pVertex)(const SShadeContext&, const float (*in)[4], SVsOutput* out);
    // Shades n pixels: var holds n × m_nVaryings float4s, out receives n float4s. Returns true when
    // every pixel got the same colour (only out[0] is then written).
    bool (*m_pPixel)(const SShadeContext&, const float* var, int n, float* out);
    const char* m_sGlsl; // the stage's GLSL source
};

const SSoftwareProgram* FindSoftwareProgram(const char* sName, bool bVertex);
// The programs of the renderer's shaders that only the OpenGL device draws (no software stage): their
// signature, constants and GLSL.
const SSoftwareProgram* FindGlslProgram(const char* sName, bool bVertex);

} // namespace Gpu
