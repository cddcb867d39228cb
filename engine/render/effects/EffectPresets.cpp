// The effect library's own presets: depth-stencil E0-E13 and sampler S4.
#include <cfloat>
#include <cstdio>

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/Display.h"
#include "engine/render/effects/EffectFramework.h"
#include "platform/render/GpuDevice.h"

namespace
{
using namespace Gpu;

// One row of the preset table, in the form CreateEffectLibraryPresets copies into a device
// description. The stencil test is enabled for every row, and one set of operations serves front
// and back faces alike.
struct SEffectDepthStencil
{
    bool m_bDepth;          // depth test on
    uint32_t m_nDepthFunc;
    bool m_bDepthWrite;
    uint32_t m_nStencilFunc;
    // The read mask applies to both the reference and the stored value before they are compared.
    // E7 has mask 0x08 and reference 8, so not-equal passes exactly where bit 3 is clear, whatever
    // the other bits hold.
    uint8_t m_nRead, m_nWrite;
    // Operations for stencil failure, depth failure and both passing, in that order. Rows with the
    // always function never take the first one.
    uint32_t m_nFail, m_nDepthFail, m_nPass;
    uint8_t m_nRef;
};
constexpr uint32_t LE = e_CmpLessEqual, GT = e_CmpGreater, EQ = e_CmpEqual, NE = e_CmpNotEqual, AL = e_CmpAlways;
constexpr uint32_t K = e_StencilKeep, R = e_StencilReplace, Z = e_StencilZero;
// The index is the preset number, so the order must match EEffectDepthStencil. In E2, write mask
// 0x01 confines both operations to bit 0: a depth failure writes 1 there, a pass writes 0, and
// bits 1-7 keep what the surfaces stored.
const SEffectDepthStencil kEffectDepthStencil[14] = {
    {true, LE, true, AL, 0xFF, 0xFF, R, K, R, 0},     // E0
    {true, LE, false, AL, 0xFF, 0xFF, R, K, R, 0},    // E1
    {true, LE, false, AL, 0x00, 0x01, K, R, Z, 1},    // E2
    {true, LE, false, EQ, 0x01, 0x01, K, Z, K, 1},    // E3
    {false, AL, false, EQ, 0x01, 0x00, K, K, K, 1},   // E4
    {true, LE, false, AL, 0x01, 0x01, K, R, Z, 1},    // E5
    {false, AL, false, EQ, 0x01, 0x01, K, K, K, 1},   // E6
    {true, LE, false, NE, 0x08, 0x00, K, K, K, 8},    // E7
    {true, LE, false, NE, 0x02, 0x00, K, K, K, 2},    // E8
    {true, GT, false, NE, 0x10, 0x00, K, K, K, 16},   // E9
    {true, EQ, false, AL, 0xFF, 0xFF, R, K, R, 0},    // E10
    {false, AL, false, NE, 0x20, 0x00, K, K, K, 32},  // E11
    {false, AL, false, NE, 0x04, 0x00, K, K, K, 4},   // E12
    {true, LE, false, NE, 0x40, 0x00, K, K, K, 64},   // E13
};

SDepthStencilRow s_aDepthStencil[14] = {};
SSamplerRow s_sampler{0, 0, 0, -1.25f, nullptr}; // S4: wrap, mip bias -1.25

IDevice* Device()
{
    return GetDisplay() ? GetDisplay()->m_pDevice : nullptr;
}
} // namespace

// The result tells only whether a device existed; a refused preset is logged and the loop goes on.
// A repeated call rebuilds every object inside the same rows.
bool CreateEffectLibraryPresets()
{
    IDevice* pDevice = Device();
    if (!pDevice)
        return false;
    for (int i = 0; i < 14; ++i)
    {
        const SEffectDepthStencil& e = kEffectDepthStencil[i];
        SDepthStencilDesc d;
        d.m_bDepthEnable = e.m_bDepth;
        d.m_nDepthFunc = e.m_nDepthFunc;
        d.m_nDepthWriteMask = e.m_bDepthWrite ? 1 : 0;
        d.m_bStencilEnable = true;
        d.m_nStencilReadMask = e.m_nRead;
        d.m_nStencilWriteMask = e.m_nWrite;
        d.m_Front = {e.m_nFail, e.m_nDepthFail, e.m_nPass, e.m_nStencilFunc};
        d.m_Back = d.m_Front;
        SDepthStencilRow& row = s_aDepthStencil[i];
        // The reference is not part of the state object, so it is kept in the row and set even
        // when creation is refused.
        row.m_nStencilRef = e.m_nRef;
        // The old object must go before creation writes the new pointer over it, or a second call
        // would leak a reference.
        SafeRelease(row.m_pObject);
        if (const int32_t hr = pDevice->CreateDepthStencilState(d, &row.m_pObject))
            LogPrintf("Effect library preset E%d refused (0x%x)", i, static_cast<unsigned>(hr));
        else if (row.m_pObject)
        {
            char szName[8];
            std::snprintf(szName, sizeof(szName), "E%d", i);
            row.m_pObject->SetDebugName(szName);
        }
    }
    SSamplerDesc s;
    s.m_nAddressU = s.m_nAddressV = s.m_nAddressW = e_AddressWrap;
    // Read back from the row, so the row and the sampler object cannot disagree about the bias.
    s.m_fMipLodBias = s_sampler.m_fMipLodBias;
    s.m_fMinLod = -FLT_MAX;
    s.m_fMaxLod = FLT_MAX;
    // At level 1 or below the filter and anisotropy stay at the defaults of SSamplerDesc.
    if (GetAnisotropyLevel() > 1)
    {
        s.m_nFilter = e_FilterAnisotropic;
        s.m_nMaxAnisotropy = uint32_t(GetAnisotropyLevel());
    }
    SafeRelease(s_sampler.m_pObject);
    if (const int32_t hr = pDevice->CreateSamplerState(s, &s_sampler.m_pObject))
        LogPrintf("Effect library preset S4 refused (0x%x)", static_cast<unsigned>(hr));
    else if (s_sampler.m_pObject)
        s_sampler.m_pObject->SetDebugName("S4");
    return true;
}

void ReleaseEffectLibraryPresets()
{
    for (SDepthStencilRow& row : s_aDepthStencil)
        SafeRelease(row.m_pObject);
    SafeRelease(s_sampler.m_pObject);
}

// The rows are static, so a pointer fetched before creation or kept across a release still refers
// to the same preset; only its object changes.
SDepthStencilRow* GetEffectDepthStencilPreset(int n)
{
    return n >= 0 && n < 14 ? &s_aDepthStencil[n] : nullptr;
}

SSamplerRow* GetEffectSamplerPreset()
{
    return &s_sampler;
}
