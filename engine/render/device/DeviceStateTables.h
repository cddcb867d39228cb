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
