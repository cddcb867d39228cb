// The fixed state rows and the creation of their device objects.
#include "engine/render/device/DeviceStateTables.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/Display.h"
#include "platform/render/GpuDevice.h"

#include <cfloat>
#include <cstdio>

namespace
{

// Index tables: engine index -> device value.
const uint32_t kComparison[8] = {Gpu::e_CmpNever, Gpu::e_CmpLess, Gpu::e_CmpEqual, Gpu::e_CmpLessEqual,
                                 Gpu::e_CmpGreater, Gpu::e_CmpNotEqual, Gpu::e_CmpGreaterEqual, Gpu::e_CmpAlways};
// Entries are picked by the small indexes in kStencilParts, so the order is part of the data: 0
// keeps, 2 replaces with the reference, 6 increments with wrap-around. Reordering it would
// silently change the stencil rows.
const uint32_t kStencilOp[8] = {Gpu::e_StencilKeep, Gpu::e_StencilZero, Gpu::e_StencilReplace, Gpu::e_StencilIncrSat,
                                Gpu::e_StencilDecrSat, Gpu::e_StencilInvert, Gpu::e_StencilIncr, Gpu::e_StencilDecr};
// Shared by the colour and alpha factors of kBlendParts. For example 4 and 5 are source alpha and
// its inverse, and 10 is the constant factor given to SetBlendFactor.
const uint32_t kBlendFactor[11] = {Gpu::e_BlendZero, Gpu::e_BlendOne, Gpu::e_BlendSrcColor, Gpu::e_BlendInvSrcColor,
                                   Gpu::e_BlendSrcAlpha, Gpu::e_BlendInvSrcAlpha, Gpu::e_BlendDestAlpha,
                                   Gpu::e_BlendInvDestAlpha, Gpu::e_BlendDestColor, Gpu::e_BlendInvDestColor,
                                   Gpu::e_BlendFactor};
const uint32_t kBlendOp[5] = {Gpu::e_BlendOpAdd, Gpu::e_BlendOpSubtract, Gpu::e_BlendOpRevSubtract, Gpu::e_BlendOpMin,
                              Gpu::e_BlendOpMax};
const uint32_t kFill[2] = {Gpu::e_FillWireframe, Gpu::e_FillSolid};
const uint32_t kCull[3] = {Gpu::e_CullNone, Gpu::e_CullFront, Gpu::e_CullBack};
const uint32_t kAddress[5] = {Gpu::e_AddressWrap, Gpu::e_AddressMirror, Gpu::e_AddressClamp, Gpu::e_AddressBorder,
                              Gpu::e_AddressMirrorOnce};
// Must stay parallel to kAddress: the same index gives the device value there and its printable
// name here.
const char* const kAddressNames[5] = {"D3D11_TEXTURE_ADDRESS_WRAP", "D3D11_TEXTURE_ADDRESS_MIRROR",
                                      "D3D11_TEXTURE_ADDRESS_CLAMP", "D3D11_TEXTURE_ADDRESS_BORDER",
                                      "D3D11_TEXTURE_ADDRESS_MIRROR_ONCE"};

// One depth half of a depth-stencil row; m_nFunc is an index into kComparison, not a device value.
struct SDepthPart
{
    bool m_bEnable, m_bWrite;
    uint8_t m_nFunc;
};
// Part 0 is off, part 1 tests less-or-equal and writes, and parts 2 to 4 test without writing,
// with less-or-equal (3), greater (4) and equal (2).
const SDepthPart kDepthParts[5] = {{false, false, 7}, {true, true, 3}, {true, false, 3}, {true, false, 4}, {true, false, 2}};

// One stencil half of a row: the masks are used as they are, the three operations index kStencilOp
// and m_nFunc indexes kComparison.
struct SStencilPart
{
    bool m_bEnable;
    uint8_t m_nRead, m_nWrite, m_nFail, m_nDepthFail, m_nPass, m_nFunc;
};
// Part 1 uses comparison 7 (always), so a pixel that passes the depth test stores the reference,
// and one that fails it keeps the old stencil value. Parts 2 and 3 draw where the stencil equals
// the reference; part 3 also increments it there.
const SStencilPart kStencilParts[4] = {{false, 0xFF, 0xFF, 0, 0, 0, 7},
                                       {true, 0xFF, 0xFF, 2, 0, 2, 7},
                                       {true, 0xFF, 0xFF, 0, 0, 0, 2},
                                       {true, 0xFF, 0xFF, 0, 0, 6, 2}};

// The blend setup of one render target. Factors index kBlendFactor and operations index kBlendOp;
// the mask goes to the device unchanged.
struct SBlendPart
{
    bool m_bEnable;
    uint8_t m_nSrc, m_nDest, m_nOp, m_nSrcAlpha, m_nDestAlpha, m_nOpAlpha, m_nMask;
};
// Write-mask bits are red 1, green 2, blue 4 and alpha 8, so 7 is the three colours and 15 is
// everything.
constexpr uint8_t kRgba = 15, kRgb = 7, kAlpha = 8;
// Read part 3 as source * alpha + target * (1 - alpha): colour 0.8 with alpha 0.25 over 0.4 gives
// 0.2 + 0.3 = 0.5. Part 9 takes the minimum for alpha (operation 3), which ignores the factors, so
// its two zeros there have no effect.
const SBlendPart kBlendParts[12] = {
    {false, 1, 0, 0, 1, 0, 0, 0},       {false, 1, 0, 0, 1, 0, 0, kRgba},   {true, 1, 1, 0, 1, 0, 0, kRgba},
    {true, 4, 5, 0, 4, 5, 0, kRgba},    {true, 1, 1, 0, 1, 1, 0, kRgb},     {true, 1, 1, 0, 1, 1, 0, kAlpha},
    {true, 4, 5, 0, 4, 5, 0, kRgb},     {true, 4, 5, 0, 4, 5, 0, kAlpha},   {true, 4, 5, 0, 1, 1, 0, kRgba},
    {true, 4, 5, 0, 0, 0, 3, kRgba},    {true, 4, 5, 0, 10, 0, 0, kRgba},   {false, 1, 0, 0, 1, 0, 0, kAlpha},
};

// The bias of -0.5 is added to the computed mip level, so level 2.0 samples at 1.5, slightly
// sharper. S0 and S2 hold equal values but are separate rows.
SSamplerRow s_aSamplers[kSamplerRows] = {
    {2, 2, 2, -0.5f, nullptr}, {0, 0, 0, -0.5f, nullptr}, {2, 2, 2, -0.5f, nullptr}, {1, 1, 1, -0.5f, nullptr}};
// The two numbers are indexes into kBlendParts and do not always match the row number: B3 uses
// part 4, B4 part 5 and B5 part 3. Only B9 and B10 treat target 0 differently from the others,
// which take part 3.
SBlendRow s_aBlend[kBlendRows] = {
    {false, false, 0, 0, nullptr}, {false, false, 1, 1, nullptr},   {false, false, 2, 2, nullptr},
    {false, false, 4, 4, nullptr}, {false, false, 5, 5, nullptr},   {false, false, 3, 3, nullptr},
    {false, false, 6, 6, nullptr}, {false, false, 7, 7, nullptr},   {false, false, 8, 8, nullptr},
    {false, true, 9, 3, nullptr},  {false, true, 10, 3, nullptr},   {false, false, 11, 11, nullptr}};
// Each row pairs a depth part with a stencil part, then gives the reference. D7, for example, is
// {1, 2}: depth tested and written, drawn only where the stencil equals the reference.
SDepthStencilRow s_aDepthStencil[kDepthStencilRows] = {{0, 0, 0, nullptr}, {1, 0, 0, nullptr}, {2, 0, 0, nullptr},
                                                       {3, 0, 0, nullptr}, {4, 0, 0, nullptr}, {1, 1, 0, nullptr},
                                                       {0, 2, 0, nullptr}, {1, 2, 0, nullptr}, {0, 3, 0, nullptr}};
// R2 and R3 both cull front faces; what differs is which winding counts as front. With the flag
// false clockwise is front and is culled, with it true counter-clockwise is.
SRasterizerRow s_aRasterizer[kRasterizerRows] = {
    {0, 0, false, 0, 0, 0, true, false, false, false, nullptr},
    {1, 0, false, 0, 0, 0, true, false, false, false, nullptr},
    {1, 1, false, 0, 0, 0, true, false, false, false, nullptr},
    {1, 1, true, 0, 0, 0, true, false, false, false, nullptr}};

// Read only while the samplers are being created, so a new level takes effect at the next
// CreateAllSamplerStates.
int s_nAnisotropy = 8;

// Null without a display, and also for a display that is constructed but whose Create has not yet
// made a device.
Gpu::IDevice* Device()
{
    CDisplay* d = GetDisplay();
    return d ? d->m_pDevice : nullptr;
}

// Gives the object its row name, such as "B11", which fits the eight bytes with its terminator. A
// row whose creation failed has no object and is skipped.
template <class T> void Name(T* p, char kind, int n)
{
    if (!p)
        return;
    char name[8];
    std::snprintf(name, sizeof name, "%c%d", kind, n);
    p->SetDebugName(name);
}

void Report(const char* sWhat, int n, int32_t hr)
{
    DebugPrintf("Render state %s %d could not be created (0x%x)", sWhat, n, static_cast<unsigned>(hr));
}

} // namespace

// The row's address stays the same for the whole run while its m_pObject may be replaced, so a
// caller can keep the row pointer across a rebuild.
SSamplerRow* GetSamplerRow(int n) { return n >= 0 && n < kSamplerRows ? &s_aSamplers[n] : nullptr; }
SBlendRow* GetBlendRow(int n) { return n >= 0 && n < kBlendRows ? &s_aBlend[n] : nullptr; }
SDepthStencilRow* GetDepthStencilRow(int n) { return n >= 0 && n < kDepthStencilRows ? &s_aDepthStencil[n] : nullptr; }
SRasterizerRow* GetRasterizerRow(int n) { return n >= 0 && n < kRasterizerRows ? &s_aRasterizer[n] : nullptr; }
void SetAnisotropyLevel(int nLevel) { s_nAnisotropy = nLevel; }
int GetAnisotropyLevel() { return s_nAnisotropy; }
const char* AddressModeName(int n) { return n >= 0 && n < 5 ? kAddressNames[n] : ""; }

// Keeps going after a failed row, so true means that a device was there, not that every sampler
// exists.
bool CreateAllSamplerStates()
{
    Gpu::IDevice* dev = Device();
    if (!dev)
        return false;
    for (int i = 0; i < kSamplerRows; ++i)
    {
        SSamplerRow& r = s_aSamplers[i];
        Gpu::SSamplerDesc d;
        d.m_nAddressU = kAddress[r.m_nAddressU];
        d.m_nAddressV = kAddress[r.m_nAddressV];
        d.m_nAddressW = kAddress[r.m_nAddressW];
        d.m_fMipLodBias = r.m_fMipLodBias;
        // The widest possible range, so the mip level is not clamped by the sampler.
        d.m_fMinLod = -FLT_MAX;
        d.m_fMaxLod = FLT_MAX;
        // Level 1 or below falls back to plain trilinear filtering; the default of 8 gives
        // anisotropic filtering with up to 8 samples.
        if (s_nAnisotropy > 1)
        {
            d.m_nFilter = Gpu::e_FilterAnisotropic;
            d.m_nMaxAnisotropy = uint32_t(s_nAnisotropy);
        }
        else
        {
            d.m_nFilter = Gpu::e_FilterMinMagMipLinear;
            d.m_nMaxAnisotropy = 1;
        }
        // Dropping the old object first lets this run again, for example after SetAnisotropyLevel,
        // without leaking the earlier sampler.
        Gpu::SafeRelease(r.m_pObject);
        if (int32_t hr = dev->CreateSamplerState(d, &r.m_pObject))
            Report("sampler", i, hr);
        Name(r.m_pObject, 'S', i);
    }
    return true;
}

bool CreateAllBlendStates()
{
    Gpu::IDevice* dev = Device();
    if (!dev)
        return false;
    for (int i = 0; i < kBlendRows; ++i)
    {
        SBlendRow& r = s_aBlend[i];
        Gpu::SBlendDesc d;
        d.m_bAlphaToCoverage = r.m_bAlphaToCoverage;
        d.m_bIndependentBlend = r.m_bIndependentBlend;
        // All eight targets are filled in even when the row is not independent; both part numbers
        // are then equal, so the targets agree.
        for (int t = 0; t < 8; ++t)
        {
            const SBlendPart& p = kBlendParts[t == 0 ? r.m_nPartTarget0 : r.m_nPartOthers];
            Gpu::SRenderTargetBlendDesc& o = d.m_aTargets[t];
            o.m_bEnable = p.m_bEnable;
            o.m_nSrc = kBlendFactor[p.m_nSrc];
            o.m_nDest = kBlendFactor[p.m_nDest];
            o.m_nOp = kBlendOp[p.m_nOp];
            o.m_nSrcAlpha = kBlendFactor[p.m_nSrcAlpha];
            o.m_nDestAlpha = kBlendFactor[p.m_nDestAlpha];
            o.m_nOpAlpha = kBlendOp[p.m_nOpAlpha];
            o.m_nWriteMask = p.m_nMask;
        }
        Gpu::SafeRelease(r.m_pObject);
        if (int32_t hr = dev->CreateBlendState(d, &r.m_pObject))
            Report("blend", i, hr);
        Name(r.m_pObject, 'B', i);
    }
    return true;
}

bool CreateAllDepthStencilStates()
{
    Gpu::IDevice* dev = Device();
    if (!dev)
        return false;
    for (int i = 0; i < kDepthStencilRows; ++i)
    {
        SDepthStencilRow& r = s_aDepthStencil[i];
        const SDepthPart& dp = kDepthParts[r.m_nDepthPart];
        const SStencilPart& sp = kStencilParts[r.m_nStencilPart];
        Gpu::SDepthStencilDesc d;
        d.m_bDepthEnable = dp.m_bEnable;
        d.m_nDepthWriteMask = dp.m_bWrite ? 1 : 0;
        d.m_nDepthFunc = kComparison[dp.m_nFunc];
        d.m_bStencilEnable = sp.m_bEnable;
        d.m_nStencilReadMask = sp.m_nRead;
        d.m_nStencilWriteMask = sp.m_nWrite;
        // The order is fail, depth fail, pass, comparison; the initializer relies on it.
        d.m_Front = {kStencilOp[sp.m_nFail], kStencilOp[sp.m_nDepthFail], kStencilOp[sp.m_nPass], kComparison[sp.m_nFunc]};
        // Both faces get the same operations, so the stencil result does not depend on triangle
        // winding.
        d.m_Back = d.m_Front;
        Gpu::SafeRelease(r.m_pObject);
        if (int32_t hr = dev->CreateDepthStencilState(d, &r.m_pObject))
            Report("depth-stencil", i, hr);
        Name(r.m_pObject, 'D', i);
    }
    return true;
}

bool CreateAllRasterizerStates()
{
    Gpu::IDevice* dev = Device();
    if (!dev)
        return false;
    for (int i = 0; i < kRasterizerRows; ++i)
    {
        SRasterizerRow& r = s_aRasterizer[i];
        Gpu::SRasterizerDesc d;
        d.m_nFill = kFill[r.m_nFill];
        d.m_nCull = kCull[r.m_nCull];
        d.m_bFrontCounterClockwise = r.m_bFrontCounterClockwise;
        d.m_nDepthBias = r.m_nDepthBias;
        d.m_fDepthBiasClamp = r.m_fBiasClamp;
        d.m_fSlopeScaledDepthBias = r.m_fSlopeScaledBias;
        d.m_bDepthClip = r.m_bDepthClip;
        d.m_bScissor = r.m_bScissor;
        d.m_bMultisample = r.m_bMultisample;
        d.m_bAntialiasedLine = r.m_bAntialiasedLines;
        Gpu::SafeRelease(r.m_pObject);
        if (int32_t hr = dev->CreateRasterizerState(d, &r.m_pObject))
            Report("rasterizer", i, hr);
        Name(r.m_pObject, 'R', i);
    }
    return true;
}

// Only the objects go; the descriptions in the rows stay, so the four creation functions can build
// everything again on another device.
void ReleaseAllStateObjects()
{
    for (auto& r : s_aSamplers) Gpu::SafeRelease(r.m_pObject);
    for (auto& r : s_aBlend) Gpu::SafeRelease(r.m_pObject);
    for (auto& r : s_aDepthStencil) Gpu::SafeRelease(r.m_pObject);
    for (auto& r : s_aRasterizer) Gpu::SafeRelease(r.m_pObject);
}
