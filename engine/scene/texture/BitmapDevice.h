#pragma once
// The render device behind the bitmaps' render targets and bindings. The renderer installs it while its
// display exists; without it render-target bitmaps keep CPU texels only and binding a bitmap records its
// views without sending them anywhere.
//
// Views are opaque here: the device made them and only the device reads them. Called from the thread that
// loads resources and the one that renders, never both at once (as the bitmap table).
#include <cstdint>

// The views of one render-target bitmap: a shader view and either a render-target view (colour formats) or
// a writable and a read-only depth view (depth formats 21 and 22; the read-only one may be null when the
// device has none). A texture the CPU rewrites has its shader view only. The device holds one reference on
// each until ReleaseTarget.
struct SBitmapTargetViews
{
    void* m_pShaderView = nullptr;
    void* m_pRenderTargetView = nullptr;
    void* m_pDepthView = nullptr;
    void* m_pReadOnlyDepthView = nullptr;
};

class IBitmapDevice
{
public:
    virtual ~IBitmapDevice() = default;
    // A render target of the engine format and size for bitmap nHandle (its name on the device); false
    // (nothing made) when the device refuses.
    virtual bool CreateTarget(int32_t nHandle, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                              SBitmapTargetViews* pOut) = 0;
    // A texture that the CPU rewrites as a whole (through WriteTarget) and the shaders sample, for bitmap
    // nHandle: only its shader view is set. False (nothing made) when the device refuses.
    virtual bool CreateTexture(int32_t nHandle, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                               SBitmapTargetViews* pOut) = 0;
    virtual void ReleaseTarget(SBitmapTargetViews* pViews) = 0;
    // The target's texels into pOut (rows nPitch bytes apart, nRows rows); false when it cannot be read.
    virtual bool ReadTarget(const SBitmapTargetViews& views, void* pOut, uint32_t nPitch, int32_t nRows) = 0;
    // The texels of pData (rows nPitch bytes apart) into the target or the rewritten texture.
    virtual void WriteTarget(const SBitmapTargetViews& views, const void* pData, uint32_t nPitch) = 0;

    // Bindings for the next draw. A null texture view unbinds the slot; a null render-target view binds the
    // back buffer at slot 0 and unbinds any other slot; a null depth view unbinds the depth target. Binding
    // slot 0 also sets the viewport to nWidth x nHeight (the back buffer's for a null view).
    virtual void BindTexture(void* pShaderView, int nSlot) = 0;
    virtual void BindRenderTarget(void* pView, int nSlot, int32_t nWidth, int32_t nHeight) = 0;
    virtual void BindDepthTarget(void* pView) = 0;
    // Drops every binding of a device view before it is released (targets and shader views alike).
    virtual void Unbind(void* pView) = 0;
};

// The device in use (null: none).
void SetBitmapDevice(IBitmapDevice* pDevice);
IBitmapDevice* GetBitmapDevice();
