#pragma once
// The device layer's fixed state rows: 4 samplers (S0-S3), 12 blend states (B0-B11), 9 depth-stencil
// states (D0-D8) and 4 rasterizer states (R0-R3), built once at start-up from static description tables
// and selected by pointing at a row. Each row holds its device object (null until created, or when the
// device refused it; binding such a row binds null).
#include <cstdint>

namespace Gpu
{
class ISamplerState;
class IBlendState;
class IDepthStencilState;
class IRasterizerState;
} // namespace Gpu

struct SSamplerRow
{
    uint8_t m_nAddressU, m_nAddressV, m_nAddressW; // 0 wrap, 1 mirror, 2 clamp, 3 border, 4 mirror once
    float m_fMipLodBias;
    Gpu::ISamplerState* m_pObject;
};
struct SBlendRow
{
    bool m_bAlphaToCoverage, m_bIndependentBlend;
    uint8_t m_nPartTarget0, m_nPartOthers; // render-target blend parts
    Gpu::IBlendState* m_pObject;
};
struct SDepthStencilRow
{
    uint8_t m_nDepthPart, m_nStencilPart;
    uint8_t m_nStencilRef;
    Gpu::IDepthStencilState* m_pObject;
};
struct SRasterizerRow
{
    uint8_t m_nFill, m_nCull; // fill 0 wireframe 1 solid; cull 0 none 1 front 2 back
    bool m_bFrontCounterClockwise;
    int32_t m_nDepthBias;
    float m_fBiasClamp, m_fSlopeScaledBias;
    bool m_bDepthClip, m_bScissor, m_bMultisample, m_bAntialiasedLines;
    Gpu::IRasterizerState* m_pObject;
};

// The rows by what they do; the values are the row numbers (S0-S3, B0-B11, D0-D8, R0-R3).
enum ESamplerRow : int
{
    e_SamplerClampDefault = 0,   // S0 clamp in all directions (the reset default)
    e_SamplerWrap = 1,    // S1
    e_SamplerClamp = 2,   // S2
    e_SamplerMirror = 3,  // S3
};
enum EBlendRow : int
{
    e_BlendNoWrite = 0,           // B0 blending off, no channel written (the reset default)
    e_BlendOpaque = 1,            // B1 blending off, all channels written
    e_BlendAddColour = 2,         // B2 colour added (one, one), alpha replaced by the source alpha
    e_BlendAddRgb = 3,            // B3 colour and alpha added; red, green and blue written
    e_BlendAddAlphaOnly = 4,      // B4 added; alpha written only
    e_BlendAlpha = 5,             // B5 alpha blending of colour and alpha
    e_BlendAlphaRgb = 6,          // B6 alpha blending; red, green and blue written
    e_BlendAlphaAlphaOnly = 7,    // B7 alpha blending; alpha written only
    e_BlendAlphaAddAlpha = 8,     // B8 colour alpha-blended, alpha added
    e_BlendAlphaMinAlpha = 9,     // B9 target 0: colour alpha-blended, alpha the minimum; others alpha blending
    e_BlendAlphaFactorAlpha = 10, // B10 target 0: colour alpha-blended, alpha the blend factor times the source
    e_BlendOpaqueAlphaOnly = 11,  // B11 blending off, alpha written only, all targets
};
enum EDepthStencilRow : int
{
    e_DepthOff = 0,                 // D0 no depth test or write, stencil off (the reset default)
    e_DepthWrite = 1,               // D1 less-or-equal test, depth written
    e_DepthTest = 2,                // D2 less-or-equal test, depth not written
    e_DepthGreater = 3,             // D3 greater test, depth not written
    e_DepthEqual = 4,               // D4 equal test, depth not written
    e_DepthWriteStencilMark = 5,    // D5 as D1; the stencil takes the reference
    e_StencilEqual = 6,             // D6 no depth test; drawn where the stencil equals the reference
    e_DepthWriteStencilEqual = 7,   // D7 as D1; drawn where the stencil equals the reference
    e_StencilEqualIncrement = 8,    // D8 no depth test; stencil equal to the reference, incremented
};
enum ERasterizerRow : int
{
    e_RasterWireframe = 0,          // R0 wireframe, no culling (the reset default)
    e_RasterSolid = 1,              // R1 solid, no culling
    e_RasterCullClockwise = 2,      // R2 solid, clockwise faces culled
    e_RasterCullCounterClockwise = 3, // R3 solid, counter-clockwise faces culled
};

static constexpr int kSamplerRows = 4;
static constexpr int kBlendRows = 12;
static constexpr int kDepthStencilRows = 9;
static constexpr int kRasterizerRows = 4;

SSamplerRow* GetSamplerRow(int n);            // S0-S3, null out of range
SBlendRow* GetBlendRow(int n);                // B0-B11
SDepthStencilRow* GetDepthStencilRow(int n);  // D0-D8
SRasterizerRow* GetRasterizerRow(int n);      // R0-R3

// The anisotropy level the sampler filter is chosen from (8): above 1 anisotropic filtering.
void SetAnisotropyLevel(int nLevel);
int GetAnisotropyLevel();

// Build every row's object on the display's device ("S0".."R3" become their debug names). A failed
// creation leaves that row's object null and writes one debugger line. True when the device exists.
bool CreateAllSamplerStates();
bool CreateAllBlendStates();
bool CreateAllDepthStencilStates();
bool CreateAllRasterizerStates();
// Releases every row's object (process exit, or a device replaced in tests).
void ReleaseAllStateObjects();

// Direct3D names of the address modes by index ("D3D11_TEXTURE_ADDRESS_WRAP" ...).
const char* AddressModeName(int nMode);
