/*
 * Carries out the scene's creation requests on a render device by filling a descriptor, calling
 * the device and handing the new object back as an untyped pointer. Buffers and texture views
 * leave with one reference, which the caller gives back through the matching release call. Shaders
 * stay here instead, in two slot tables that own one reference per filled slot. Draw commands and
 * view queries go straight on to a second seam. Without a device the creation calls fail, but that
 * forwarding still works.
 */
#include "engine/scene/assets/SceneGpuDevice.h"

#include <vector>

#include "engine/foundation/io/File.h"
#include "engine/scene/assets/AssetLog.h"
#include "platform/render/GpuDevice.h"

// Only the device is reference counted. pDraws is a plain pointer, so that object must stay alive
// for as long as draws or view queries come through here.
CSceneGpuDevice::CSceneGpuDevice(Gpu::IDevice* pDevice, ISceneGpu* pDraws)
    : m_pDevice(pDevice), m_pDraws(pDraws ? pDraws : GetSceneGpuRecorder()), m_apPixelShaders(kShaderSlots, nullptr),
      m_apVertexShaders(kShaderSlots, nullptr)
{
    if (m_pDevice)
        m_pDevice->AddRef();
}

CSceneGpuDevice::~CSceneGpuDevice()
{
    // The shaders go before the device reference. Buffers and views handed out are not tracked, so
    // their holders must release them.
    for (Gpu::IObject* p : m_apPixelShaders)
        if (p)
            p->Release();
    for (Gpu::IObject* p : m_apVertexShaders)
        if (p)
            p->Release();
    if (m_pDevice)
        m_pDevice->Release();
}

void* CSceneGpuDevice::CreateVertexBufferFromData(const void* pData, uint32_t nStride, uint32_t nCount)
{
    // The product is checked in 64 bits because the byte width below is computed in 32. A stride
    // of 32 with 134217728 vertices makes 4294967296 bytes, which would wrap to 0.
    if (!m_pDevice || !pData || nStride == 0 || nCount == 0 || uint64_t(nStride) * nCount > 0xFFFFFFFFu)
        return nullptr;
    Gpu::SBufferDesc desc;
    desc.m_nByteWidth = nStride * nCount;
    desc.m_nUsage = Gpu::e_UsageImmutable;
    desc.m_nBindFlags = Gpu::e_BindVertexBuffer;
    desc.m_nStride = nStride;
    Gpu::SSubresourceData init;
    init.m_pData = pData;
    Gpu::IBuffer* pBuffer = nullptr;
    // A negative result means failure and becomes null. Otherwise the caller owns the buffer's
    // reference.
    return m_pDevice->CreateBuffer(desc, &init, &pBuffer) < 0 ? nullptr : pBuffer;
}

void* CSceneGpuDevice::CreateIndexBufferFromData(const void* pData, uint32_t nBytes)
{
    if (!m_pDevice || !pData || nBytes == 0)
        return nullptr;
    Gpu::SBufferDesc desc;
    desc.m_nByteWidth = nBytes;
    desc.m_nUsage = Gpu::e_UsageImmutable;
    desc.m_nBindFlags = Gpu::e_BindIndexBuffer;
    Gpu::SSubresourceData init;
    init.m_pData = pData;
    Gpu::IBuffer* pBuffer = nullptr;
    return m_pDevice->CreateBuffer(desc, &init, &pBuffer) < 0 ? nullptr : pBuffer;
}

void CSceneGpuDevice::ReleaseBuffer(void* pBuffer)
{
    // The cast is unchecked, so the pointer must come from one of the two buffer calls of this
    // class.
    if (pBuffer)
        static_cast<Gpu::IBuffer*>(pBuffer)->Release();
}

uint32_t CSceneGpuDevice::GetFeatureLevel()
{
    return m_pDevice ? m_pDevice->GetFeatureLevel() : kFeatureLevel11_0;
}

uint32_t CSceneGpuDevice::GetFormatSupport(uint32_t nFormat)
{
    // A format counts as usable when it has a size per texel or per block. The mip generation bit
    // 0x2000 is never reported, in line with CreateTexture refusing m_bGenerateMips.
    return Gpu::FormatBytes(nFormat) || Gpu::FormatBlockBytes(nFormat) ? 0x20u : 0u;
}

void* CSceneGpuDevice::CreateTexture(const SSceneTextureDesc& d, const SSceneSubresource* pSubresources)
{
    if (!m_pDevice || d.m_nDimension != e_TextureDim2D || d.m_bGenerateMips || !pSubresources)
        return nullptr;
    Gpu::STexture2DDesc desc;
    desc.m_nWidth = d.m_nWidth;
    desc.m_nHeight = d.m_nHeight;
    desc.m_nMipLevels = d.m_nMipCount;
    desc.m_nArraySize = d.m_nArraySize;
    desc.m_nFormat = d.m_nFormat;
    desc.m_nUsage = Gpu::e_UsageImmutable;
    desc.m_nBindFlags = Gpu::e_BindShaderResource;
    desc.m_nMiscFlags = d.m_bCube ? uint32_t(Gpu::e_MiscTextureCube) : 0u;
    // One entry per slice and level, in the caller's order. A cube of 6 slices with 3 levels needs
    // 18 entries, and entry 7 is level 1 of slice 2. pSubresources must hold that many, as its
    // length cannot be checked here.
    std::vector<Gpu::SSubresourceData> aInit(size_t(d.m_nArraySize) * d.m_nMipCount);
    for (size_t i = 0; i < aInit.size(); ++i)
    {
        aInit[i].m_pData = pSubresources[i].m_pData;
        aInit[i].m_nRowPitch = pSubresources[i].m_nRowPitch;
        aInit[i].m_nSlicePitch = pSubresources[i].m_nSlicePitch;
    }
    Gpu::ITexture2D* pTexture = nullptr;
    if (m_pDevice->CreateTexture2D(desc, aInit.data(), &pTexture) < 0)
        return nullptr;
    Gpu::SSrvDesc view;
    view.m_nDimension = d.m_bCube ? Gpu::e_SrvTextureCube : Gpu::e_SrvTexture2D;
    Gpu::IShaderResourceView* pView = nullptr;
    const Gpu::HResult hr = m_pDevice->CreateShaderResourceView(pTexture, &view, &pView);
    pTexture->Release(); // the view keeps the texture
    // If the view failed, the release above dropped the only reference to the texture, so
    // returning null leaks nothing.
    return hr < 0 ? nullptr : pView;
}

void CSceneGpuDevice::ReleaseTexture(void* pView)
{
    if (pView)
        static_cast<Gpu::IShaderResourceView*>(pView)->Release();
}

// Loads the whole file, creates the shader and changes the slot only as the last step, so a failed
// load leaves the slot's earlier shader in place.
int CSceneGpuDevice::CreateShader(const char* szPath, int nSlot, bool bPixel)
{
    MorvaEngine::CFile file;
    if (!m_pDevice || !szPath || !file.Open(szPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return -101;
    std::vector<uint8_t> aCode(file.GetSize());
    // A short read makes the file unusable. An empty file passes this comparison (0 equals 0) and
    // is caught by the empty test below.
    const bool bRead = file.Read(aCode.data(), uint32_t(aCode.size())) == aCode.size();
    file.Close();
    if (!bRead || aCode.empty())
        return -101;
    Gpu::IObject* pShader = nullptr;
    Gpu::HResult hr;
    if (bPixel)
    {
        Gpu::IPixelShader* p = nullptr;
        hr = m_pDevice->CreatePixelShader(aCode.data(), aCode.size(), &p);
        pShader = p;
    }
    else
    {
        Gpu::IVertexShader* p = nullptr;
        hr = m_pDevice->CreateVertexShader(aCode.data(), aCode.size(), &p);
        pShader = p;
    }
    if (hr < 0 || !pShader)
    {
        AssetLog(e_AssetLogProgram, "The device refuses the shader %s\n", szPath);
        return -102;
    }
    std::vector<Gpu::IObject*>& aSlots = bPixel ? m_apPixelShaders : m_apVertexShaders;
    if (nSlot < 0 || nSlot >= kShaderSlots)
    {
        // The slot is tested only after creation, so the new shader has to be given back here.
        pShader->Release();
        return -102;
    }
    // The table owns the old shader, whose reference must go before the pointer is overwritten.
    if (aSlots[size_t(nSlot)])
        aSlots[size_t(nSlot)]->Release();
    aSlots[size_t(nSlot)] = pShader;
    return 0;
}

int CSceneGpuDevice::CreatePixelShaderFromFile(const char* szPath, int nSlot)
{
    return CreateShader(szPath, nSlot, true);
}

int CSceneGpuDevice::CreateVertexShaderFromFile(const char* szPath, int nSlot, int)
{
    return CreateShader(szPath, nSlot, false);
}

void* CSceneGpuDevice::GetPixelShader(int nSlot) const
{
    // The pointer is lent without a new reference. It holds until the slot is loaded again or this
    // object is destroyed.
    return nSlot >= 0 && nSlot < kShaderSlots ? m_apPixelShaders[size_t(nSlot)] : nullptr;
}

void* CSceneGpuDevice::GetVertexShader(int nSlot) const
{
    return nSlot >= 0 && nSlot < kShaderSlots ? m_apVertexShaders[size_t(nSlot)] : nullptr;
}

void CSceneGpuDevice::AddMeshDrawCommand(const MeshDrawRecord& record)
{
    m_pDraws->AddMeshDrawCommand(record);
}

uint32_t CSceneGpuDevice::GetBoxViewMask(const float* pCentre3, const float* pHalfExtents3)
{
    return m_pDraws->GetBoxViewMask(pCentre3, pHalfExtents3);
}

int32_t CSceneGpuDevice::GetPassFlags()
{
    return m_pDraws->GetPassFlags();
}

void CSceneGpuDevice::GetViewCameraPosition(int nView, float* pOut3)
{
    m_pDraws->GetViewCameraPosition(nView, pOut3);
}
