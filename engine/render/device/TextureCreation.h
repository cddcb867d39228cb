#pragma once
// Creating device textures for bitmaps: staging textures for CPU access, dynamic textures the CPU
// rewrites, and render or depth targets with their views. The functions keep no state of their own.
#include <cstdint>

namespace Gpu
{
class ITexture2D;
class IShaderResourceView;
class IRenderTargetView;
class IDepthStencilView;
} // namespace Gpu

// The bitmap description the scene side passes.
struct STextureBitmapDesc
{
    uint32_t m_nFlags = 0;     // 4: six slices; exactly 3: a cube texture
    int32_t m_nFormat = 2;     // engine format code (see DeviceFormatOfCode)
    int32_t m_nWidth = 0;      // texels
    int32_t m_nHeight = 0;     // texels
    int32_t m_nMipCount = 1;   // 0 is taken as 1
};

// What CreateTargetTexture makes: a colour target has the render-target view and one shader view; a depth
// target has the depth view, the read-only depth view (feature level 11_0 and up), the depth shader view
// and, for code 22, the stencil shader view.
struct STargetViews
{
    Gpu::IRenderTargetView* m_pRenderTarget = nullptr;
    Gpu::IDepthStencilView* m_pDepth = nullptr;
    Gpu::IDepthStencilView* m_pDepthReadOnly = nullptr;
};
struct STargetShaderViews
{
    Gpu::IShaderResourceView* m_pColourOrDepth = nullptr;
    Gpu::IShaderResourceView* m_pStencil = nullptr;
};

// Device format of an engine format code for staging/dynamic textures (bTarget false) or targets; 0 when
// the table has none. Code 1 gives 1 for staging textures: success without a texture.
uint32_t DeviceFormatOfCode(int32_t nCode, bool bTarget, bool bDynamic);

// True on success; *ppOut is null for format code 1 (nothing to make). False for a code the table does not
// hold or a refused texture; nothing is kept then.
bool CreateStagingTexture(Gpu::ITexture2D** ppOut, const STextureBitmapDesc& desc);
// The shader view is made when ppView is not null.
bool CreateDynamicTexture(Gpu::ITexture2D** ppOut, Gpu::IShaderResourceView** ppView, const STextureBitmapDesc& desc);
// ppTexture may be null: the texture is then released once its views exist.
bool CreateTargetTexture(STargetViews* pViews, Gpu::ITexture2D** ppTexture, STargetShaderViews* pShaderViews,
                         const STextureBitmapDesc& desc);
