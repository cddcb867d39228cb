#pragma once
// The scene's seam to the render device: vertex and index buffers of meshes, textures of bitmaps, compiled
// shaders, and the draw commands that meshes submit. The renderer installs its device behind it
// (SetSceneGpu); until then, and in headless runs, the recorder below keeps every request in memory so
// that the layout of what would reach the GPU can be compared.
//
// Buffers and textures are created on the loading thread (under the loader mutexes when threaded), draws
// on the thread that builds the frame; the recorder guards its lists with one lock.
#include <cstdint>
#include <vector>

struct MeshDrawRecord;

// Feature levels as the device reports them.
inline constexpr uint32_t kFeatureLevel9_1 = 0x9100, kFeatureLevel9_2 = 0x9200, kFeatureLevel9_3 = 0x9300,
                          kFeatureLevel10_0 = 0xA000, kFeatureLevel10_1 = 0xA100, kFeatureLevel11_0 = 0xB000;

enum ESceneTextureDimension : int32_t
{
    e_TextureDim1D = 2,
    e_TextureDim2D = 3,
    e_TextureDim3D = 4,
};

struct SSceneTextureDesc
{
    int32_t m_nDimension = e_TextureDim2D;
    uint32_t m_nWidth = 0, m_nHeight = 1, m_nDepth = 1; // texels of level 0
    uint32_t m_nArraySize = 1;                           // slices (six per cube)
    uint32_t m_nMipCount = 1;                            // levels per slice
    uint32_t m_nFormat = 0;                              // DXGI format number
    bool m_bCube = false;
    bool m_bGenerateMips = false;                        // only level 0 of each slice is given
};

// One slice's level: the data, bytes per row and per 2D slice.
struct SSceneSubresource
{
    const void* m_pData = nullptr;
    uint32_t m_nRowPitch = 0;
    uint32_t m_nSlicePitch = 0;
};

class ISceneGpu
{
public:
    virtual ~ISceneGpu() = default;
    // Immutable buffers from CPU data; null when the device refuses.
    virtual void* CreateVertexBufferFromData(const void* pData, uint32_t nStride, uint32_t nCount) = 0;
    virtual void* CreateIndexBufferFromData(const void* pData, uint32_t nBytes) = 0;
    virtual void ReleaseBuffer(void* pBuffer) = 0;

    virtual uint32_t GetFeatureLevel() = 0;
    // Format support bits of the device (0x20 2D texture, 0x2000 mip generation).
    virtual uint32_t GetFormatSupport(uint32_t nFormat) = 0;
    // A texture and its shader view: the view, or null when the device refuses. Subresources: slice by
    // slice, level by level (level 0 only with m_bGenerateMips).
    virtual void* CreateTexture(const SSceneTextureDesc& desc, const SSceneSubresource* pSubresources) = 0;
    virtual void ReleaseTexture(void* pView) = 0;
    // True when the buffers and texture views are the render device's own, so that binding a bitmap may
    // send them.
    virtual bool MakesDeviceViews() const = 0;

    // Compiled shaders: 0, or -101 when the file cannot be used.
    virtual int CreatePixelShaderFromFile(const char* szPath, int nSlot) = 0;
    virtual int CreateVertexShaderFromFile(const char* szPath, int nSlot, int nLayoutSlot) = 0;

    // Mesh drawing.
    virtual void AddMeshDrawCommand(const MeshDrawRecord& record) = 0;
    virtual uint32_t GetBoxViewMask(const float* pCentre3, const float* pHalfExtents3) = 0;
    virtual int32_t GetPassFlags() = 0;
    virtual void GetViewCameraPosition(int nView, float* pOut3) = 0;
};

// The device in use (the recorder until the renderer installs its own; null restores the recorder).
ISceneGpu* GetSceneGpu();
void SetSceneGpu(ISceneGpu* pGpu);

// The headless recorder.
class CSceneGpuRecorder final : public ISceneGpu
{
public:
    struct SBuffer
    {
        bool m_bIndex;
        uint32_t m_nStride;   // vertex buffers
        uint32_t m_nCount;    // vertices, or bytes for index buffers
        std::vector<uint8_t> m_aBytes;
        bool m_bReleased;
    };
    struct STexture
    {
        SSceneTextureDesc m_Desc;
        uint64_t m_nBytes;    // data given over every subresource
        std::vector<uint8_t> m_aFirstLevel; // level 0 of slice 0 (up to 64 MiB kept)
        bool m_bReleased;
    };

    void* CreateVertexBufferFromData(const void* pData, uint32_t nStride, uint32_t nCount) override;
    void* CreateIndexBufferFromData(const void* pData, uint32_t nBytes) override;
    void ReleaseBuffer(void* pBuffer) override;
    uint32_t GetFeatureLevel() override { return m_nFeatureLevel; }
    uint32_t GetFormatSupport(uint32_t nFormat) override;
    void* CreateTexture(const SSceneTextureDesc& desc, const SSceneSubresource* pSubresources) override;
    void ReleaseTexture(void* pView) override;
    int CreatePixelShaderFromFile(const char* szPath, int nSlot) override;
    int CreateVertexShaderFromFile(const char* szPath, int nSlot, int nLayoutSlot) override;
    void AddMeshDrawCommand(const MeshDrawRecord& record) override;
    uint32_t GetBoxViewMask(const float* pCentre3, const float* pHalfExtents3) override;
    int32_t GetPassFlags() override { return m_nPassFlags; }
    bool MakesDeviceViews() const override { return false; }  // its buffers are memory, not the device's
    void GetViewCameraPosition(int nView, float* pOut3) override;

    // Reading back (the pointers stay valid until Clear).
    const SBuffer* FindBuffer(const void* pBuffer) const;
    const STexture* FindTexture(const void* pView) const;
    int GetBufferCount() const;
    int GetTextureCount() const;
    int GetDrawCount() const;
    const MeshDrawRecord* GetDraw(int n) const;
    int GetShaderLoadCount() const { return m_nShaderLoads; }
    void Clear();

    // Settings of tests.
    uint32_t m_nFeatureLevel = kFeatureLevel11_0;
    uint32_t m_nViewMask = 0xFFFFFFFF;  // GetBoxViewMask's answer
    int32_t m_nPassFlags = 0;
    float m_vCamera[3] = {0, 0, 0};
    bool m_bKeepBufferBytes = true;     // benchmarks switch it off
    bool m_bRefuseTextures = false;

private:
    struct SImpl;
    SImpl* Impl() const;
    mutable SImpl* m_pImpl = nullptr;
    int m_nShaderLoads = 0;

public:
    ~CSceneGpuRecorder() override;
};

CSceneGpuRecorder* GetSceneGpuRecorder();

// Give a buffer (a texture view) back to the kind of loader that made it (bDeviceMade: MakesDeviceViews of
// the loader in use when it was made). The recorder's go back to the recorder and never reach a device; the
// device's go to the device loader in use, and are left alone when none is installed any more (the device
// went first). Null does nothing.
void ReleaseSceneBuffer(void* pBuffer, bool bDeviceMade);
void ReleaseSceneTexture(void* pView, bool bDeviceMade);
