#pragma once
// Reading a texture back in tests: the first texel of a colour texture, copied through a staging texture
// on the given (immediate) context.
#include "platform/render/GpuDevice.h"

#include <cstdint>
#include <cstring>

namespace Gpu
{
// The first 4 bytes of the texture's texels; 0xDEADBEEF when the copy could not be made or mapped.
inline uint32_t ReadFirstTexel(IDevice* pDevice, IContext* pContext, ITexture2D* pTexture)
{
    STexture2DDesc desc = pTexture->GetDesc();
    desc.m_nUsage = e_UsageStaging;
    desc.m_nBindFlags = 0;
    desc.m_nCpuAccess = e_CpuAccessRead;
    ITexture2D* staging = nullptr;
    if (pDevice->CreateTexture2D(desc, nullptr, &staging) != e_Ok)
        return 0xDEADBEEFu;
    pContext->CopyResource(staging, pTexture);
    SMapped m;
    uint32_t texel = 0xDEADBEEFu;
    if (pContext->Map(staging, 0, e_MapRead, 0, &m) == e_Ok)
    {
        std::memcpy(&texel, m.m_pData, 4);
        pContext->Unmap(staging, 0);
    }
    staging->Release();
    return texel;
}
} // namespace Gpu
