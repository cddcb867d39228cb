#pragma once
// The scene's device seam (SceneGpu.h) filled by the render device of platform/render: vertex and index
// buffers, 2D textures (arrays and cubes) with their shader views, and compiled shaders kept by slot. Mesh
// draw commands and view tests go on to another seam (the recorder unless the renderer gives its own).
//
// Used from the loading threads and the frame builder as the device allows (its creation calls are
// thread-safe); the shader slots are written on the main thread only.
#include <cstdint>
#include <vector>

#include "engine/scene/assets/SceneGpu.h"

namespace Gpu
{
class IDevice;
class IObject;
}

class CSceneGpuDevice final : public ISceneGpu
{
public:
    // Takes a reference on the device; pDraws receives the draw commands (null: the recorder).
    explicit CSceneGpuDevice(Gpu::IDevice* pDevice, ISceneGpu* pDraws = nullptr);
    ~CSceneGpuDevice() override;
    CSceneGpuDevice(const CSceneGpuDevice&) = delete;
    CSceneGpuDevice& operator=(const CSceneGpuDevice&) = delete;

    void* CreateVertexBufferFromData(const void* pData, uint32_t nStride, uint32_t nCount) override;
    void* CreateIndexBufferFromData(const void* pData, uint32_t nBytes) override;
    void ReleaseBuffer(void* pBuffer) override;
    uint32_t GetFeatureLevel() override;
    uint32_t GetFormatSupport(uint32_t nFormat) override;
    // 2D only (the device has no 1D or volume textures); automatic mips are not offered.
    void* CreateTexture(const SSceneTextureDesc& desc, const SSceneSubresource* pSubresources) override;
    void ReleaseTexture(void* pView) override;
    bool MakesDeviceViews() const override { return true; }
    // 0; -101 when the file cannot be read; -102 when the device refuses the code.
    int CreatePixelShaderFromFile(const char* szPath, int nSlot) override;
    int CreateVertexShaderFromFile(const char* szPath, int nSlot, int nLayoutSlot) override;
    void AddMeshDrawCommand(const MeshDrawRecord& record) override;
    uint32_t GetBoxViewMask(const float* pCentre3, const float* pHalfExtents3) override;
    int32_t GetPassFlags() override;
    void GetViewCameraPosition(int nView, float* pOut3) override;

    Gpu::IDevice* GetDevice() const { return m_pDevice; }

    static constexpr int kShaderSlots = 256;
    // The shader object of a slot (a Gpu::IPixelShader* / Gpu::IVertexShader*), null when empty.
    void* GetPixelShader(int nSlot) const;
    void* GetVertexShader(int nSlot) const;

private:
    int CreateShader(const char* szPath, int nSlot, bool bPixel);
    Gpu::IDevice* m_pDevice;
    ISceneGpu* m_pDraws;
    std::vector<Gpu::IObject*> m_apPixelShaders, m_apVertexShaders; // one reference each
};
