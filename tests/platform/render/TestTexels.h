#pragma once
// Reading a texture back in tests: the first row or texel of a colour texture, copied through a staging texture
// on the given (immediate) context.
#include "platform/render/GpuDevice.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Gpu
{
// The first row of a 4-byte texture's texels; empty when the copy could not be made or mapped.
inline std::vector<uint32_t> ReadFirstRow(IDevice* pDevice, IContext* pContext, ITexture2D* pTexture)
{
    STexture2DDesc desc = pTexture->GetDesc();
    desc.m_nUsage = e_UsageStaging;
    desc.m_nBindFlags = 0;
    desc.m_nCpuAccess = e_CpuAccessRead;
    ITexture2D* staging = nullptr;
    if (pDevice->CreateTexture2D(desc, nullptr, &staging) != e_Ok)
        return {};
    pContext->CopyResource(staging, pTexture);
    SMapped m;
    std::vector<uint32_t> row;
    if (pContext->Map(staging, 0, e_MapRead, 0, &m) == e_Ok)
    {
        row.resize(desc.m_nWidth);
        std::memcpy(row.data(), m.m_pData, row.size() * 4);
        pContext->Unmap(staging, 0);
    }
    staging->Release();
    return row;
}

// The first 4 bytes of the texture's texels; 0xDEADBEEF when the copy could not be made or mapped.
inline uint32_t ReadFirstTexel(IDevice* pDevice, IContext* pContext, ITexture2D* pTexture)
{
    const std::vector<uint32_t> row = ReadFirstRow(pDevice, pContext, pTexture);
    return row.empty() ? 0xDEADBEEFu : row[0];
}
} // namespace Gpu
