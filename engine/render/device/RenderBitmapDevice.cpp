// Render-target bitmaps on the display's device and bitmap bindings into the device layer.
#include "engine/render/device/RenderBitmapDevice.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/device/TextureCreation.h"
#include "engine/scene/texture/BitmapDevice.h"
#include "platform/render/GpuDevice.h"

namespace
{
// The view through which a target's texture is reached (colour or depth; the shader view of a rewritten
// texture).
Gpu::ITexture2D* TargetTexture(const SBitmapTargetViews& v)
{
    Gpu::IResource* pResource = nullptr;
    if (v.m_pRenderTargetView)
        pResource = static_cast<Gpu::IRenderTargetView*>(v.m_pRenderTargetView)->GetResource();
    else if (v.m_pDepthView)
        pResource = static_cast<Gpu::IDepthStencilView*>(v.m_pDepthView)->GetResource();
    else if (v.m_pShaderView)
        pResource = static_cast<Gpu::IShaderResourceView*>(v.m_pShaderView)->GetResource();
    return pResource && pResource->IsTexture() ? static_cast<Gpu::ITexture2D*>(pResource) : nullptr;
}

class CRenderBitmapDevice final : public IBitmapDevice
{
public:
    bool CreateTarget(int32_t nHandle, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                      SBitmapTargetViews* pOut) override
    {
        STextureBitmapDesc desc;
        desc.m_nFormat = nFormat;
        desc.m_nWidth = nWidth;
        desc.m_nHeight = nHeight;
        STargetViews views;
        STargetShaderViews shaderViews;
        Gpu::ITexture2D* pTexture = nullptr;
        if (!CreateTargetTexture(&views, &pTexture, &shaderViews, desc))
            return false;
        char szName[32];
        std::snprintf(szName, sizeof szName, "bitmap %d", nHandle);
        pTexture->SetDebugName(szName);
        pTexture->Release(); // the views keep it
        Gpu::SafeRelease(shaderViews.m_pStencil); // nothing samples the stencil of a bitmap
        pOut->m_pShaderView = shaderViews.m_pColourOrDepth;
        pOut->m_pRenderTargetView = views.m_pRenderTarget;
        pOut->m_pDepthView = views.m_pDepth;
        pOut->m_pReadOnlyDepthView = views.m_pDepthReadOnly;
        return true;
    }

    bool CreateTexture(int32_t nHandle, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                       SBitmapTargetViews* pOut) override
    {
        STextureBitmapDesc desc;
        desc.m_nFormat = nFormat;
        desc.m_nWidth = nWidth;
        desc.m_nHeight = nHeight;
        Gpu::ITexture2D* pTexture = nullptr;
        Gpu::IShaderResourceView* pView = nullptr;
        if (!CreateDynamicTexture(&pTexture, &pView, desc))
            return false;
        char szName[32];
        std::snprintf(szName, sizeof szName, "bitmap %d", nHandle);
        pTexture->SetDebugName(szName);
        pTexture->Release(); // the view keeps it
        *pOut = SBitmapTargetViews();
        pOut->m_pShaderView = pView;
        return true;
    }

    void ReleaseTarget(SBitmapTargetViews* pViews) override
    {
        for (void* p : {pViews->m_pShaderView, pViews->m_pRenderTargetView, pViews->m_pDepthView,
                        pViews->m_pReadOnlyDepthView})
            ForgetDeviceView(p);
        auto* pShader = static_cast<Gpu::IShaderResourceView*>(pViews->m_pShaderView);
        auto* pTarget = static_cast<Gpu::IRenderTargetView*>(pViews->m_pRenderTargetView);
        auto* pDepth = static_cast<Gpu::IDepthStencilView*>(pViews->m_pDepthView);
        auto* pReadOnly = static_cast<Gpu::IDepthStencilView*>(pViews->m_pReadOnlyDepthView);
        Gpu::SafeRelease(pShader);
        Gpu::SafeRelease(pTarget);
        Gpu::SafeRelease(pDepth);
        Gpu::SafeRelease(pReadOnly);
        *pViews = SBitmapTargetViews();
    }

    bool ReadTarget(const SBitmapTargetViews& views, void* pOut, uint32_t nPitch, int32_t nRows) override
    {
        CDisplay* pDisplay = GetDisplay();
        Gpu::ITexture2D* pTexture = TargetTexture(views);
        // A deferred context cannot read back: a thread recording a level load reads on the immediate
        // context, taking it from the loading screen for the copy (the load's recorded work on the target
        // has not run yet).
        std::unique_lock<std::mutex> immediate(GetImmediateContextLock(), std::defer_lock);
        if (IsThreadRecording())
            immediate.lock();
        Gpu::IContext* pContext = pDisplay ? pDisplay->GetContext() : nullptr;
        if (!pDisplay || !pDisplay->m_pDevice || !pTexture || !pContext)
            return false;
        // Through a staging copy, as a target cannot be mapped itself. The copy of the last size read stays
        // for the next read (a target read back every frame takes no new texture each time).
        Gpu::STexture2DDesc desc = pTexture->GetDesc();
        desc.m_nUsage = Gpu::e_UsageStaging;
        desc.m_nBindFlags = 0;
        desc.m_nCpuAccess = Gpu::e_CpuAccessRead;
        std::lock_guard<std::mutex> staging(m_StagingLock);
        if (!m_pStaging || m_pStagingDevice != pDisplay->m_pDevice || !SameStagingDesc(m_pStaging->GetDesc(), desc))
        {
            Gpu::SafeRelease(m_pStaging);
            m_pStagingDevice = nullptr;
            if (pDisplay->m_pDevice->CreateTexture2D(desc, nullptr, &m_pStaging) != Gpu::e_Ok)
                return false;
            m_pStagingDevice = pDisplay->m_pDevice;
        }
        Gpu::ITexture2D* pStaging = m_pStaging;
        pContext->CopyResource(pStaging, pTexture);
        Gpu::SMapped mapped;
        const bool bMapped = pContext->Map(pStaging, 0, Gpu::e_MapRead, 0, &mapped) == Gpu::e_Ok && mapped.m_pData;
        if (bMapped)
        {
            const uint32_t nRow = mapped.m_nRowPitch < nPitch ? mapped.m_nRowPitch : nPitch;
            const int32_t nCopy = nRows < int32_t(desc.m_nHeight) ? nRows : int32_t(desc.m_nHeight);
            for (int32_t y = 0; y < nCopy; ++y)
                std::memcpy(static_cast<uint8_t*>(pOut) + size_t(y) * nPitch,
                            static_cast<const uint8_t*>(mapped.m_pData) + size_t(y) * mapped.m_nRowPitch, nRow);
            pContext->Unmap(pStaging, 0);
        }
        return bMapped;
    }

    // Lets the staging copy go (before its device goes).
    void ReleaseStaging()
    {
        std::lock_guard<std::mutex> staging(m_StagingLock);
        Gpu::SafeRelease(m_pStaging);
        m_pStagingDevice = nullptr;
    }

    void WriteTarget(const SBitmapTargetViews& views, const void* pData, uint32_t nPitch) override
    {
        CDisplay* pDisplay = GetDisplay();
        Gpu::ITexture2D* pTexture = TargetTexture(views);
        Gpu::IContext* pContext = pDisplay ? GetCurrentContext() : nullptr;
        if (!pTexture || !pContext || !pData)
            return;
        if (views.m_pRenderTargetView || views.m_pDepthView)
        {
            pContext->UpdateSubresource(pTexture, 0, pData, nPitch);
            return;
        }
        // A rewritten texture is dynamic: mapped, discarding what it held, and filled row by row.
        Gpu::SMapped mapped;
        if (pContext->Map(pTexture, 0, Gpu::e_MapWriteDiscard, 0, &mapped) != Gpu::e_Ok || !mapped.m_pData)
        {
            LogPrintf("The texels of %s could not be written\n", pTexture->GetDebugName());
            return;
        }
        const Gpu::STexture2DDesc desc = pTexture->GetDesc();
        const uint32_t nRow = mapped.m_nRowPitch < nPitch ? mapped.m_nRowPitch : nPitch;
        for (uint32_t y = 0; y < desc.m_nHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(mapped.m_pData) + size_t(y) * mapped.m_nRowPitch,
                        static_cast<const uint8_t*>(pData) + size_t(y) * nPitch, nRow);
        pContext->Unmap(pTexture, 0);
    }

    void BindTexture(void* pShaderView, int nSlot) override
    {
        SetTexture(static_cast<Gpu::IShaderResourceView*>(pShaderView), nSlot);
    }

    void BindRenderTarget(void* pView, int nSlot, int32_t nWidth, int32_t nHeight) override
    {
        if (!pView)
        {
            // The back buffer at slot 0 (with its viewport); any other slot is unbound.
            if (nSlot == 0)
                SetDefaultRenderTarget();
            else
                SetRenderTarget(nullptr, nSlot);
            return;
        }
        SetRenderTarget(static_cast<Gpu::IRenderTargetView*>(pView), nSlot);
        if (nSlot == 0)
            SetViewport(0, 0, nWidth, nHeight);
    }

    void BindDepthTarget(void* pView) override
    {
        SetDepthTarget(static_cast<Gpu::IDepthStencilView*>(pView));
    }

    void Unbind(void* pView) override
    {
        ForgetDeviceView(pView);
    }

private:
    static bool SameStagingDesc(const Gpu::STexture2DDesc& a, const Gpu::STexture2DDesc& b)
    {
        return a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight && a.m_nMipLevels == b.m_nMipLevels &&
               a.m_nArraySize == b.m_nArraySize && a.m_nFormat == b.m_nFormat && a.m_nSampleCount == b.m_nSampleCount &&
               a.m_nSampleQuality == b.m_nSampleQuality &&
               a.m_nUsage == b.m_nUsage && a.m_nBindFlags == b.m_nBindFlags && a.m_nCpuAccess == b.m_nCpuAccess &&
               a.m_nMiscFlags == b.m_nMiscFlags;
    }

    std::mutex m_StagingLock;                   // the staging copy's; ReadTarget may run on the loading thread
    Gpu::ITexture2D* m_pStaging = nullptr;      // owned: the last read's staging copy
    Gpu::IDevice* m_pStagingDevice = nullptr;   // the device that made it
};

CRenderBitmapDevice s_Device; // process-wide: bitmaps keep a pointer to it
} // namespace

void InstallRenderBitmapDevice(bool bOn)
{
    // The staging copy belongs to the device of the display that installs or removes the bitmap device.
    s_Device.ReleaseStaging();
    if (bOn)
        SetBitmapDevice(&s_Device);
    else if (GetBitmapDevice() == &s_Device)
        SetBitmapDevice(nullptr);
}
