#include "engine/render/device/ShaderRegistry.h"

#include <cstdio>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/File.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/assets/LoadedFileTracker.h"
#include "platform/render/GpuDevice.h"

namespace
{
PixelShaderRegistration* s_pPixelHead;
VertexShaderRegistration* s_pVertexHead;
bool s_bPixelStarted;
bool s_bVertexStarted;

// The shader finder of both kinds: the full path in szPath, or false after the two "cannot find" lines.
// A single shader folder names its candidate without testing it, so the file is tested here: a slot whose
// file is missing asks again at every bind, and a path that cannot be opened would otherwise take a new
// record from the main arena (pixel shaders) and write an open failure to the game's log at every frame.
bool FindShaderFile(const char* szName, bool bPixel, char* szPath, size_t nCapacity)
{
    const char* szKind = bPixel ? "pixel" : "vertex";
    char szFile[600];
    std::snprintf(szFile, sizeof(szFile), "%s%s", szName ? szName : "", bPixel ? "_p.bin" : "_v.bin");
    if (!szName || !FindAssetFile(e_AssetFolderShader, szFile, szPath, nCapacity) ||
        !MorvaEngine::CFile::Exists(szPath, nullptr))
    {
        AssetLog(e_AssetLogSection1, "Cannot find %s shader file : %s\n", szKind, szFile);
        DebugPrintf("Cannot find %s shader file %s", szKind, szFile);
        return false;
    }
    DebugPrintf("Loading %s shader file %s", szKind, szPath);
    return true;
}
} // namespace

PixelShaderRegistration* RegisterPixelShader(PixelShaderRegistration* pReg, const char* szName,
                                             PixelShaderRecord** ppHandle)
{
    if (!pReg)
        return nullptr;
    pReg->m_ppHandle = ppHandle;
    pReg->m_szName = szName;
    // The first registration ends the list whatever the head held.
    pReg->m_pNext = s_bPixelStarted ? s_pPixelHead : nullptr;
    s_bPixelStarted = true;
    s_pPixelHead = pReg;
    return pReg;
}

VertexShaderRegistration* RegisterVertexShader(VertexShaderRegistration* pReg, const char* szName,
                                               VertexShaderRecord** ppHandle, uint64_t* pLayoutMask)
{
    if (!pReg)
        return nullptr;
    pReg->m_ppHandle = ppHandle;
    pReg->m_pLayoutMask = pLayoutMask;
    pReg->m_szName = szName;
    pReg->m_pNext = s_bVertexStarted ? s_pVertexHead : nullptr;
    s_bVertexStarted = true;
    s_pVertexHead = pReg;
    return pReg;
}

PixelShaderRegistration* GetPixelShaderRegistrations()
{
    return s_pPixelHead;
}

VertexShaderRegistration* GetVertexShaderRegistrations()
{
    return s_pVertexHead;
}

void LoadAllVertexShaders()
{
    for (VertexShaderRegistration* p = s_pVertexHead; p; p = p->m_pNext)
        if (p->m_ppHandle && !*p->m_ppHandle)
            LoadVertexShader(p->m_szName, p->m_pLayoutMask, p->m_ppHandle);
}

void LoadAllPixelShaders()
{
    for (PixelShaderRegistration* p = s_pPixelHead; p; p = p->m_pNext)
        if (p->m_ppHandle && !*p->m_ppHandle)
            LoadPixelShader(p->m_szName, p->m_ppHandle);
}

void ReleaseRegisteredShaders()
{
    for (VertexShaderRegistration* p = s_pVertexHead; p; p = p->m_pNext)
    {
        if (p->m_ppHandle && *p->m_ppHandle)
        {
            Gpu::SafeRelease((*p->m_ppHandle)->m_pShader);
            Gpu::SafeRelease((*p->m_ppHandle)->m_pConstantBuffer);
            *p->m_ppHandle = nullptr;
        }
        if (p->m_pLayoutMask)
            *p->m_pLayoutMask = 0xFFFFFFFFu;
    }
    for (PixelShaderRegistration* p = s_pPixelHead; p; p = p->m_pNext)
    {
        if (p->m_ppHandle && *p->m_ppHandle)
        {
            Gpu::SafeRelease((*p->m_ppHandle)->m_pShader);
            Gpu::SafeRelease((*p->m_ppHandle)->m_pConstantBuffer);
            *p->m_ppHandle = nullptr;
        }
    }
}

int32_t LoadVertexShader(const char* szName, uint64_t* pLayoutMask, VertexShaderRecord** ppHandle)
{
    char szPath[1024];
    if (!FindShaderFile(szName, false, szPath, sizeof(szPath)))
        return kShaderFileMissing;
    VertexShaderRecord* pBefore = ppHandle ? *ppHandle : nullptr;
    const int32_t n = CreateVertexShaderFromFile(szPath, pLayoutMask, ppHandle);
    // A record whose shader the device refused (or whose file could not be read) is not kept, nor
    // tracked: the next use tries the load again.
    if (n < 0 && n != kShaderNoListing)
    {
        if (ppHandle)
            *ppHandle = pBefore;
        return n;
    }
    TrackLoadedShader(kTrackedShaderVertex, szPath, ppHandle, pLayoutMask);
    return n;
}

int32_t LoadPixelShader(const char* szName, PixelShaderRecord** ppHandle)
{
    char szPath[1024];
    if (!FindShaderFile(szName, true, szPath, sizeof(szPath)))
        return kShaderFileMissing;
    PixelShaderRecord* pBefore = ppHandle ? *ppHandle : nullptr;
    const int32_t n = CreatePixelShaderFromFile(szPath, ppHandle);
    if (n < 0 && n != kShaderNoListing)
    {
        if (ppHandle)
            *ppHandle = pBefore;
        return n;
    }
    TrackLoadedShader(kTrackedShaderPixel, szPath, ppHandle, nullptr);
    return n;
}

int32_t CVertexShaderSlot::Bind()
{
    if (!m_pHandle)
    {
        const int32_t n = LoadVertexShader(m_szName, &m_nLayoutMask, &m_pHandle);
        if (n < 0 && n != kShaderNoListing)
            return n;
        if (!m_pHandle)
            return kShaderFileMissing;
    }
    const int32_t n = BindVertexShader(m_pHandle);
    if (n < 0)
        return n;
    return SetVertexFormat(static_cast<uint32_t>(m_nLayoutMask), m_pHandle);
}

int32_t CPixelShaderSlot::Bind()
{
    if (!m_pHandle)
    {
        const int32_t n = LoadPixelShader(m_szName, &m_pHandle);
        if (n < 0 && n != kShaderNoListing)
            return n;
        if (!m_pHandle)
            return kShaderFileMissing;
    }
    return BindPixelShader(m_pHandle);
}

bool BindShaderPair(CVertexShaderSlot& vs, CPixelShaderSlot& ps)
{
    const int32_t nVertex = vs.Bind();
    const int32_t nPixel = ps.Bind();
    return nVertex >= 0 && nPixel >= 0;
}
