#pragma once
// Draw operations of the render loop: mesh sub-mesh draws with their vertex streams, unindexed draws,
// GPU buffer creation with the level's tracking lists, clears and the viewport.
//
// Drawing thread, except the buffer creation (any thread that owns the device at that time).
#include <cstdint>

namespace Gpu
{
class IBuffer;
}
namespace MorvaEngine
{
class CMixedAllocator;
}
struct SInstanceStreams;
struct DeviceState;

// A stream of a mesh: null buffer when the mesh lacks the element.
struct SMeshStream
{
    Gpu::IBuffer* m_pBuffer = nullptr;
    uint32_t m_nStride = 0;
    uint32_t m_nOffset = 0;
};
// One index range of a sub-mesh part: triangles, first triangle, base vertex.
struct SMeshIndexRange
{
    int32_t m_nTriangles = 0;
    int32_t m_nFirst = 0;
    int32_t m_nBaseVertex = 0;
};
// Where mesh draws read the meshes. The default reads the scene's mesh tables; tests install their own.
struct SMeshDrawSource
{
    bool (*m_pfnStream)(int32_t nMesh, int32_t nSubMesh, int32_t nPart, int32_t nSlot, SMeshStream* pOut) = nullptr;
    Gpu::IBuffer* (*m_pfnIndexBuffer)(int32_t nMesh, int32_t nSubMesh, int32_t nPart) = nullptr;
    // nRange 0 or 1.
    bool (*m_pfnRange)(int32_t nMesh, int32_t nSubMesh, int32_t nPart, int32_t nRange, SMeshIndexRange* pOut) = nullptr;
};
void SetMeshDrawSource(const SMeshDrawSource* pSource); // null restores the default

// Binds the index buffer and the streams of the current vertex format for each index range and draws it
// indexed. In the second range a missing element is logged ("MESH %d : STREAM %s NOT SET") and left out,
// the others staying packed from input slot 0. Nothing for sub-mesh -1. True.
bool DrawMeshSubMesh(int32_t nMesh, int32_t nSubMesh, int32_t nPart);
// The same, instanced: elements the mesh lacks but the instance may supply come from the record.
bool DrawMeshSubMeshWithStreams(int32_t nMesh, int32_t nSubMesh, int32_t nPart, const SInstanceStreams* pStreams);

bool DrawTriangleList(uint32_t nFirst, uint32_t nCount);
bool DrawTriangleStrip(uint32_t nFirst, uint32_t nCount);
bool DrawLineList(uint32_t nFirst, uint32_t nCount);

// Buffers on the display's device; false (with a log line) when the device refuses or is missing.
bool CreateDynamicVertexBuffer(Gpu::IBuffer** ppSlot, uint32_t nElementSize, uint32_t nCount);
bool CreateIndexBuffer(Gpu::IBuffer** ppSlot, uint32_t nBytes, const void* pInitial);
// nCpuAccess 0: immutable; 0x10000: dynamic; 0x20000: staging, not bindable, no initial data.
bool CreateVertexBuffer(Gpu::IBuffer** ppSlot, uint32_t nStride, uint32_t nCount, uint32_t nCpuAccess,
                        const void* pInitial);
// Releases every buffer created while tracking was on (level close).
void ReleaseTrackedBuffers();
int32_t GetTrackedBufferCount();

// Bit 1: render target 0 to zero colour; bits 2 and 3: depth (1.0) and stencil (0) of the depth target.
void ClearTargets(uint32_t nMask);
// The same with the colour for every render target of the current state, and the depth and stencil given.
void ClearAllTargets(uint32_t nMask, float r, float g, float b, float a, float fDepth, uint8_t nStencil);

void ApplyViewport();
void GetViewportRect(int32_t* pX, int32_t* pY, int32_t* pW, int32_t* pH);

// Binds the texture handle to the bound pixel shader's slot of the key; false when the shader has none.
bool BindTextureToNamedSlot(int32_t nTextureHandle, int32_t nKey);

// nCount device-state records from the arena (under its lock when it has one); null when it is full or
// there is no arena.
DeviceState* AllocDeviceStateRecords(MorvaEngine::CMixedAllocator* pArena, uint32_t nCount);

// End of the engine-module start-up: a 2 x 2 bitmap of zero texels (persistent, not a level's) with a
// texture handle (address modes 1, 1, 0, filters 0, 0, 0), published as the defaults that texture binding
// uses for -1. Returns the texture handle, or -1 (logged) when the bitmap, its texture or the handle
// cannot be made.
int32_t CreateDefaultTexture();
// The same with white texels: the plain texture that screen quads are tinted from (their colour is the
// quad's). Made by the renderer's start-up; GetPlainTextureHandle is -1 until then or when it failed.
int32_t CreatePlainTexture();
int32_t GetPlainTextureHandle();
