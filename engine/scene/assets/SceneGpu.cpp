/*
 * Chooses the GPU loader that the scene code talks to, and supplies a recorder that takes its
 * place while no other loader is set. The recorder makes no GPU objects: each create call appends
 * an entry to a list and returns that entry's address as the handle. Release calls only mark the
 * entry, so the find and count getters still see it until Clear empties the lists. The lists are
 * reached through Impl and guarded by one mutex. Buffers and textures go back through the release
 * functions here, which pick the loader by who made the object.
 */
#include "engine/scene/assets/SceneGpu.h"

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "engine/foundation/io/File.h"
#include "engine/scene/mesh/MeshTable.h"

struct CSceneGpuRecorder::SImpl
{
    std::mutex m_lock; // guards the three lists
    // Deques, because appending at the end leaves the addresses of existing elements valid. The
    // handles given out are those addresses, and a vector would move its elements as it grows.
    std::deque<SBuffer> m_aBuffers;
    std::deque<STexture> m_aTextures;
    std::deque<MeshDrawRecord> m_aDraws;
};

namespace
{
// Process lifetime, never destroyed: tables released during static destruction may still hand it their
// buffers and textures.
CSceneGpuRecorder& s_recorder = *new CSceneGpuRecorder();
ISceneGpu* s_pGpu = nullptr; // set at start-up, before loads run
} // namespace

// Never null: until SetSceneGpu is given a loader, and again after it is given null, callers get
// the recorder.
ISceneGpu* GetSceneGpu()
{
    return s_pGpu ? s_pGpu : &s_recorder;
}

void SetSceneGpu(ISceneGpu* pGpu)
{
    s_pGpu = pGpu;
}

CSceneGpuRecorder* GetSceneGpuRecorder()
{
    return &s_recorder;
}

namespace
{
// The loader that takes an object back: the recorder its own; the device loader in use the device's, none
// when the recorder is in use again.
ISceneGpu* ReleasingLoader(bool bDeviceMade)
{
    if (!bDeviceMade)
        return &s_recorder;
    return GetSceneGpu()->MakesDeviceViews() ? GetSceneGpu() : nullptr;
}
} // namespace

// bDeviceMade must tell who made the buffer, since the pointer alone does not show it. A null
// buffer, or a device buffer with no device loader in use, makes the call do nothing.
void ReleaseSceneBuffer(void* pBuffer, bool bDeviceMade)
{
    if (ISceneGpu* pLoader = pBuffer ? ReleasingLoader(bDeviceMade) : nullptr)
        pLoader->ReleaseBuffer(pBuffer);
}

void ReleaseSceneTexture(void* pView, bool bDeviceMade)
{
    if (ISceneGpu* pLoader = pView ? ReleasingLoader(bDeviceMade) : nullptr)
        pLoader->ReleaseTexture(pView);
}

CSceneGpuRecorder::~CSceneGpuRecorder()
{
    delete m_pImpl;
}

// The lists are made on first use, so a recorder that is never used allocates nothing.
CSceneGpuRecorder::SImpl* CSceneGpuRecorder::Impl() const
{
    if (!m_pImpl)
        m_pImpl = new SImpl();
    return m_pImpl;
}

void* CSceneGpuRecorder::CreateVertexBufferFromData(const void* pData, uint32_t nStride, uint32_t nCount)
{
    if (!pData || nStride == 0 || nCount == 0)
        return nullptr;
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    SBuffer& b = p->m_aBuffers.emplace_back();
    b.m_bIndex = false;
    b.m_nStride = nStride;
    b.m_nCount = nCount;
    b.m_bReleased = false;
    // The size is widened before the multiplication, so a product above 32 bits is not cut. A
    // stride of 32 with 100 vertices keeps 3200 bytes.
    if (m_bKeepBufferBytes)
        b.m_aBytes.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + size_t(nStride) * nCount);
    return &b;
}

void* CSceneGpuRecorder::CreateIndexBufferFromData(const void* pData, uint32_t nBytes)
{
    if (!pData || nBytes == 0)
        return nullptr;
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    SBuffer& b = p->m_aBuffers.emplace_back();
    b.m_bIndex = true;
    b.m_nStride = 2;
    // For an index buffer the count field holds the size in bytes, not the number of indices: 300
    // two-byte indices give 600.
    b.m_nCount = nBytes;
    b.m_bReleased = false;
    if (m_bKeepBufferBytes)
        b.m_aBytes.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + nBytes);
    return &b;
}

void CSceneGpuRecorder::ReleaseBuffer(void* pBuffer)
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    // Only addresses are compared and pBuffer is never read through, so a pointer that is not in
    // the list changes nothing.
    for (SBuffer& b : p->m_aBuffers)
        if (&b == pBuffer)
            b.m_bReleased = true;
}

uint32_t CSceneGpuRecorder::GetFormatSupport(uint32_t nFormat)
{
    // Every known format can be a 2D texture; the plain colour formats can also generate mips.
    if (nFormat == 0 || nFormat > 115)
        return 0;
    // Format 28 gives 0x2020, format 71 gives 0x20, and 0 or 116 gives 0.
    const bool bMips = nFormat == 28 || nFormat == 87 || nFormat == 88 || nFormat == 2 || nFormat == 10;
    return 0x20u | (bMips ? 0x2000u : 0u);
}

void* CSceneGpuRecorder::CreateTexture(const SSceneTextureDesc& desc, const SSceneSubresource* pSubresources)
{
    if (m_bRefuseTextures || desc.m_nWidth == 0 || desc.m_nFormat == 0)
        return nullptr;
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    STexture& t = p->m_aTextures.emplace_back();
    t.m_Desc = desc;
    t.m_bReleased = false;
    t.m_nBytes = 0;
    // With generated mips the caller supplies just the top level of each array slice: 6 slices of
    // 10 levels need 6 subresources instead of 60. A mip count of 0 gives no subresources, so the
    // modulo below is never reached with 0.
    const uint32_t nLevels = desc.m_bGenerateMips ? 1 : desc.m_nMipCount;
    const uint32_t nSubresources = desc.m_nArraySize * nLevels;
    for (uint32_t i = 0; pSubresources && i < nSubresources; ++i)
    {
        // Subresources run through all levels of one slice before the next: with 10 levels, index
        // 12 is level 2 of slice 1.
        const uint32_t nLevel = i % nLevels;
        uint32_t h = desc.m_nHeight, d = desc.m_nDepth;
        // Each level halves height and depth, rounding down but not below 1: a height of 5 becomes
        // 2, then 1, then stays 1.
        for (uint32_t l = 0; l < nLevel; ++l)
        {
            h = h > 1 ? h / 2 : 1;
            d = d > 1 ? d / 2 : 1;
        }
        // A 3D level counts its slice pitch once per depth layer and a 1D level is one row.
        // Otherwise the slice pitch is the whole level, or, when it is 0, row pitch times height:
        // 256 by 64 rows gives 16384.
        const uint64_t nBytes = desc.m_nDimension == e_TextureDim3D ? uint64_t(pSubresources[i].m_nSlicePitch) * d
                                : desc.m_nDimension == e_TextureDim1D ? uint64_t(pSubresources[i].m_nRowPitch)
                                : pSubresources[i].m_nSlicePitch ? uint64_t(pSubresources[i].m_nSlicePitch)
                                                                  : uint64_t(pSubresources[i].m_nRowPitch) * h;
        t.m_nBytes += nBytes;
        // Only the first subresource's bytes are kept, and only up to 64 MiB. A larger one still
        // counts in m_nBytes but leaves m_aFirstLevel empty.
        if (i == 0 && pSubresources[0].m_pData && nBytes <= (64u << 20))
            t.m_aFirstLevel.assign(static_cast<const uint8_t*>(pSubresources[0].m_pData),
                                   static_cast<const uint8_t*>(pSubresources[0].m_pData) + nBytes);
    }
    return &t;
}

void CSceneGpuRecorder::ReleaseTexture(void* pView)
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    for (STexture& t : p->m_aTextures)
        if (&t == pView)
            t.m_bReleased = true;
}

// Nothing is compiled: the result is 0 when the file exists and -101 when it does not or the path
// is null. The load is counted either way.
int CSceneGpuRecorder::CreatePixelShaderFromFile(const char* szPath, int)
{
    ++m_nShaderLoads;
    return szPath && MorvaEngine::CFile::Exists(szPath, nullptr) ? 0 : -101;
}

int CSceneGpuRecorder::CreateVertexShaderFromFile(const char* szPath, int, int)
{
    ++m_nShaderLoads;
    return szPath && MorvaEngine::CFile::Exists(szPath, nullptr) ? 0 : -101;
}

void CSceneGpuRecorder::AddMeshDrawCommand(const MeshDrawRecord& record)
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    p->m_aDraws.push_back(record);
}

uint32_t CSceneGpuRecorder::GetBoxViewMask(const float*, const float*)
{
    return m_nViewMask;
}

// Every view gets the same stored position. pOut3 must have room for the whole of m_vCamera.
void CSceneGpuRecorder::GetViewCameraPosition(int, float* pOut3)
{
    std::memcpy(pOut3, m_vCamera, sizeof(m_vCamera));
}

// Also finds released entries, so a caller can check m_bReleased. The returned pointer is used
// after the lock is gone and stays valid until Clear.
const CSceneGpuRecorder::SBuffer* CSceneGpuRecorder::FindBuffer(const void* pBuffer) const
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    for (const SBuffer& b : p->m_aBuffers)
        if (&b == pBuffer)
            return &b;
    return nullptr;
}

const CSceneGpuRecorder::STexture* CSceneGpuRecorder::FindTexture(const void* pView) const
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    for (const STexture& t : p->m_aTextures)
        if (&t == pView)
            return &t;
    return nullptr;
}

int CSceneGpuRecorder::GetBufferCount() const
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    return static_cast<int>(p->m_aBuffers.size());
}

int CSceneGpuRecorder::GetTextureCount() const
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    return static_cast<int>(p->m_aTextures.size());
}

int CSceneGpuRecorder::GetDrawCount() const
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    return static_cast<int>(p->m_aDraws.size());
}

// An index out of range gives null. Later draws do not move the record, but Clear destroys it.
const MeshDrawRecord* CSceneGpuRecorder::GetDraw(int n) const
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    return n >= 0 && size_t(n) < p->m_aDraws.size() ? &p->m_aDraws[size_t(n)] : nullptr;
}

// Ends the life of every handle and record pointer given out before, so none may be used
// afterwards. The view mask, the camera and the keep and refuse switches stay as they are.
void CSceneGpuRecorder::Clear()
{
    SImpl* p = Impl();
    std::lock_guard<std::mutex> lock(p->m_lock);
    p->m_aBuffers.clear();
    p->m_aTextures.clear();
    p->m_aDraws.clear();
    m_nShaderLoads = 0;
}
