// Texture creation for bitmaps.
#include "engine/render/device/TextureCreation.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/Display.h"
#include "platform/render/GpuDevice.h"

namespace
{

// Null while there is no display or the display holds no device; the three creation functions test
// for that and fail.
Gpu::IDevice* Device() { return GetDisplay() ? GetDisplay()->m_pDevice : nullptr; }

// Usage, bind flags and CPU access are left to the caller. A negative mip count becomes 1, as 0
// does. Flags of exactly 3 have bit 4 clear, so they give one slice here until ApplyCube raises it
// to six.
void FillCommon(Gpu::STexture2DDesc& t, const STextureBitmapDesc& d, uint32_t format)
{
    t.m_nWidth = uint32_t(d.m_nWidth);
    t.m_nHeight = uint32_t(d.m_nHeight);
    t.m_nFormat = format;
    t.m_nMipLevels = d.m_nMipCount > 0 ? uint32_t(d.m_nMipCount) : 1;
    t.m_nArraySize = (d.m_nFlags & 4) ? 6 : 1;
}

// Must pass before the sizes are cast to unsigned: a width of -1 would otherwise become 4294967295
// texels.
bool SizeOk(const STextureBitmapDesc& d)
{
    if (d.m_nWidth > 0 && d.m_nHeight > 0)
        return true;
    LogPrintf("Texture creation: size %dx%d refused", d.m_nWidth, d.m_nHeight);
    return false;
}

// Flags exactly 3 make a cube: cube flag, six slices, default usage, no CPU access.
void ApplyCube(Gpu::STexture2DDesc& t, const STextureBitmapDesc& d)
{
    // An equality test, not a bit test: flags 7 get six slices from FillCommon through bit 4, but
    // no cube flag here.
    if (d.m_nFlags != 3)
        return;
    t.m_nMiscFlags = Gpu::e_MiscTextureCube;
    t.m_nArraySize = 6;
    t.m_nUsage = Gpu::e_UsageDefault;
    t.m_nCpuAccess = 0;
}

} // namespace

// bTarget is tested before bDynamic and wins if both are set. Code 2 shows the three uses:
// R8G8B8A8Unorm for a target, B8G8R8A8Unorm for a dynamic texture, R8G8B8A8Typeless for staging.
uint32_t DeviceFormatOfCode(int32_t nCode, bool bTarget, bool bDynamic)
{
    switch (nCode)
    {
    case 1: return bTarget || bDynamic ? 0 : 1;
    case 2: return bTarget ? uint32_t(Gpu::e_FormatR8G8B8A8Unorm) : bDynamic ? uint32_t(Gpu::e_FormatB8G8R8A8Unorm) : uint32_t(Gpu::e_FormatR8G8B8A8Typeless);
    case 7: return uint32_t(Gpu::e_FormatR8Unorm);
    case 8: return bTarget ? 0 : uint32_t(Gpu::e_FormatR8G8Unorm);
    case 9: return bTarget ? 0 : uint32_t(Gpu::e_FormatR8G8B8G8Unorm);
    case 10: return bTarget ? 0 : uint32_t(Gpu::e_FormatR16G16Unorm);
    case 13: return uint32_t(Gpu::e_FormatR16Float);
    case 14: return bTarget ? 0 : uint32_t(Gpu::e_FormatR16G16Float);
    case 15: return uint32_t(Gpu::e_FormatR16G16B16A16Float);
    case 18: return uint32_t(Gpu::e_FormatR32Float);
    case 19: return bTarget ? 0 : uint32_t(Gpu::e_FormatR32G32Float);
    case 20: return bTarget ? 0 : uint32_t(Gpu::e_FormatR32G32B32A32Float);
    // Depth targets get a typeless format because the depth view and the shader view each read the
    // same texels under a format of their own.
    case 21: return bTarget ? uint32_t(Gpu::e_FormatR32Typeless) : bDynamic ? 0 : uint32_t(Gpu::e_FormatR24UnormX8Typeless);
    case 22: return bTarget ? uint32_t(Gpu::e_FormatR24G8Typeless) : bDynamic ? 0 : uint32_t(Gpu::e_FormatD24UnormS8Uint);
    default: return 0;
    }
}

bool CreateStagingTexture(Gpu::ITexture2D** ppOut, const STextureBitmapDesc& desc)
{
    if (!ppOut)
        return false;
    *ppOut = nullptr;
    const uint32_t format = DeviceFormatOfCode(desc.m_nFormat, false, false);
    // Tested before the device and the size, so code 1 succeeds even without a display or with a
    // zero size.
    if (format == 1)
        return true;
    Gpu::IDevice* dev = Device();
    // SizeOk comes last, so its log line appears only when the format and the device are usable.
    if (!format || !dev || !SizeOk(desc))
        return false;
    Gpu::STexture2DDesc t;
    FillCommon(t, desc, format);
    t.m_nUsage = Gpu::e_UsageStaging;
    t.m_nCpuAccess = Gpu::e_CpuAccessRead | Gpu::e_CpuAccessWrite;
    // Has to follow the usage and CPU access lines, since a cube replaces both values.
    ApplyCube(t, desc);
    return dev->CreateTexture2D(t, nullptr, ppOut) == Gpu::e_Ok;
}

bool CreateDynamicTexture(Gpu::ITexture2D** ppOut, Gpu::IShaderResourceView** ppView, const STextureBitmapDesc& desc)
{
    if (!ppOut)
        return false;
    *ppOut = nullptr;
    if (ppView)
        *ppView = nullptr;
    // Codes 1, 21 and 22 give 0 here, so they are refused as dynamic textures.
    const uint32_t format = DeviceFormatOfCode(desc.m_nFormat, false, true);
    Gpu::IDevice* dev = Device();
    if (!format || !dev || !SizeOk(desc))
        return false;
    Gpu::STexture2DDesc t;
    FillCommon(t, desc, format);
    t.m_nUsage = Gpu::e_UsageDynamic;
    t.m_nBindFlags = Gpu::e_BindShaderResource;
    t.m_nCpuAccess = Gpu::e_CpuAccessWrite;
    ApplyCube(t, desc);
    if (dev->CreateTexture2D(t, nullptr, ppOut) != Gpu::e_Ok)
        return false;
    if (ppView)
    {
        Gpu::SSrvDesc v;
        v.m_nFormat = format;
        if (dev->CreateShaderResourceView(*ppOut, &v, ppView) != Gpu::e_Ok)
        {
            // The texture goes too when its view fails, so the caller is never left owning half of
            // the pair.
            Gpu::SafeRelease(*ppOut);
            return false;
        }
    }
    return true;
}

bool CreateTargetTexture(STargetViews* pViews, Gpu::ITexture2D** ppTexture, STargetShaderViews* pShaderViews,
                         const STextureBitmapDesc& desc)
{
    // Cleared before the other arguments are checked, so every failure leaves the caller's texture
    // pointer null. Views already held in the two structures are overwritten without a release, so
    // the caller has to release them first.
    if (ppTexture)
        *ppTexture = nullptr;
    if (!pViews || !pShaderViews)
        return false;
    *pViews = STargetViews();
    *pShaderViews = STargetShaderViews();
    const uint32_t format = DeviceFormatOfCode(desc.m_nFormat, true, false);
    Gpu::IDevice* dev = Device();
    if (!format || !dev || !SizeOk(desc))
        return false;
    const bool depth = desc.m_nFormat == 21 || desc.m_nFormat == 22;
    Gpu::STexture2DDesc t;
    // The description's mip count and flags play no part in a target; only size and format are
    // taken from it.
    t.m_nWidth = uint32_t(desc.m_nWidth);
    t.m_nHeight = uint32_t(desc.m_nHeight);
    t.m_nFormat = format;
    t.m_nBindFlags = Gpu::e_BindShaderResource | (depth ? Gpu::e_BindDepthStencil : Gpu::e_BindRenderTarget);
    Gpu::ITexture2D* tex = nullptr;
    if (dev->CreateTexture2D(t, nullptr, &tex) != Gpu::e_Ok)
        return false;
    // Each && stops at the first view that fails. Views not reached stay null from the reset
    // above, which lets one cleanup block serve every path.
    bool ok = true;
    if (!depth)
    {
        Gpu::SRtvDesc rv{format};
        Gpu::SSrvDesc sv{format};
        ok = dev->CreateRenderTargetView(tex, &rv, &pViews->m_pRenderTarget) == Gpu::e_Ok &&
             dev->CreateShaderResourceView(tex, &sv, &pShaderViews->m_pColourOrDepth) == Gpu::e_Ok;
    }
    else
    {
        const bool d32 = desc.m_nFormat == 21;
        // Code 21 makes an R32Typeless texture, seen as D32Float by the depth view and as R32Float
        // by the shader view.
        const uint32_t dsvFormat = d32 ? Gpu::e_FormatD32Float : Gpu::e_FormatD24UnormS8Uint;
        Gpu::SDsvDesc dv{dsvFormat, 0};
        Gpu::SSrvDesc sv{d32 ? uint32_t(Gpu::e_FormatR32Float) : uint32_t(Gpu::e_FormatR24UnormX8Typeless)};
        ok = dev->CreateDepthStencilView(tex, &dv, &pViews->m_pDepth) == Gpu::e_Ok &&
             dev->CreateShaderResourceView(tex, &sv, &pShaderViews->m_pColourOrDepth) == Gpu::e_Ok;
        // A read-only depth view lets the same depth be tested and sampled in one pass. Below 11_0
        // it stays null and the call still succeeds, so users of the view must check it.
        if (ok && dev->GetFeatureLevel() >= Gpu::e_FeatureLevel11_0)
        {
            Gpu::SDsvDesc ro{dsvFormat, Gpu::e_DsvReadOnlyDepth};
            ok = dev->CreateDepthStencilView(tex, &ro, &pViews->m_pDepthReadOnly) == Gpu::e_Ok;
        }
        // Stencil needs a second shader view because the first one exposes only the 24 depth bits;
        // code 21 has no stencil.
        if (ok && !d32)
        {
            Gpu::SSrvDesc st{Gpu::e_FormatX24TypelessG8Uint};
            ok = dev->CreateShaderResourceView(tex, &st, &pShaderViews->m_pStencil) == Gpu::e_Ok;
        }
    }
    if (!ok)
    {
        Gpu::SafeRelease(pViews->m_pRenderTarget);
        Gpu::SafeRelease(pViews->m_pDepth);
        Gpu::SafeRelease(pViews->m_pDepthReadOnly);
        Gpu::SafeRelease(pShaderViews->m_pColourOrDepth);
        Gpu::SafeRelease(pShaderViews->m_pStencil);
        tex->Release();
        return false;
    }
    // The creation reference passes to the caller or is dropped here; in the second case the
    // views' own references keep the texture alive.
    if (ppTexture)
        *ppTexture = tex;
    else
        tex->Release();
    return true;
}
