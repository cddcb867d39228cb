#pragma once
// The renderer's side of the scene's mesh drawing: each sub-mesh a render instance submits (a
// MeshDrawRecord) becomes a draw command of the frame's draw lists, and the scene's visibility questions
// are answered from the view table and the rasterizer's game views. The scene's device takes it as its
// draw sink (CSceneGpuDevice); the resource calls of the interface are the device's, not this one's.
//
// Threads: the game thread and the job workers submit (the arenas and the draw lists take their locks).
#include <cstdint>

#include "engine/scene/assets/SceneGpu.h"

// The lowest "debug volumes" value that draws anything (script volumes from it, collision nodes from 0.9).
inline constexpr float kCollisionDebugFirstValue = 0.3f;
inline constexpr int32_t kPassFlagCpuMeshDebug = INT32_MIN; // the pass-flags word's top bit

class CSceneMeshDraws final : public ISceneGpu
{
public:
    // A sub-mesh record becomes a render item (a copy of the scene's record with the renderer's own fields
    // at their defaults, from the record's arena) submitted for the record's views at the record's box
    // centre. A record without a sub-mesh (drawn through its CPU mesh alone), without an arena or that
    // the arena cannot hold submits nothing.
    void AddMeshDrawCommand(const MeshDrawRecord& record) override;
    uint32_t GetBoxViewMask(const float* pCentre3, const float* pHalfExtents3) override;
    // The top bit (a negative word) while the engine's "debug volumes" value (a global semantic, 0 to 1) is
    // at least kCollisionDebugFirstValue, so that each submitted mesh also hands its CPU mesh to the
    // collision debug drawing; 0 otherwise (and while the value is absent).
    int32_t GetPassFlags() override;
    // The game view's camera position (views 0 to 3 of the rasterizer); the origin without one.
    void GetViewCameraPosition(int nView, float* pOut3) override;

    // Not a resource maker: buffers, textures and shaders are refused.
    void* CreateVertexBufferFromData(const void*, uint32_t, uint32_t) override { return nullptr; }
    void* CreateIndexBufferFromData(const void*, uint32_t) override { return nullptr; }
    void ReleaseBuffer(void*) override {}
    uint32_t GetFeatureLevel() override { return 0; }
    uint32_t GetFormatSupport(uint32_t) override { return 0; }
    void* CreateTexture(const SSceneTextureDesc&, const SSceneSubresource*) override { return nullptr; }
    void ReleaseTexture(void*) override {}
    int CreatePixelShaderFromFile(const char*, int) override { return -101; }
    int CreateVertexShaderFromFile(const char*, int, int) override { return -101; }
    bool MakesDeviceViews() const override { return false; }
};
