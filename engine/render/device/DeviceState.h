#pragma once
// The render device layer: the only code above the platform that talks to the device context.
//
// Callers record what they want bound (textures, samplers, targets, blend, depth-stencil and rasterizer
// rows); the apply functions compare with what was last sent and send only the difference. The current
// DeviceState record (shaders, vertex format, streams, targets, viewport, topology) can be pushed and
// popped around a self-contained piece of drawing; records above the static default one come from the
// frame arena and are reused within a frame. InitDeviceState drops them at the start of a frame; a push
// after the arena's reset takes new ones even where drawing did not start its frame so.
//
// Threads: this state is used by one drawing thread at a time (the rendering thread, the loading-screen
// thread during a load, or the main thread before the rendering thread starts), on the immediate context.
// A thread that records on a deferred context (the main thread during a level load, BeginThreadRecording)
// has a second, separate set of this state, which mirrors that context, and its device calls go to that
// context. The engine clock is advanced by the main thread and read by both without a lock.
#include <cstdint>

#include "engine/render/device/ShaderProgram.h"

namespace Gpu
{
class IBuffer;
class IShaderResourceView;
class IRenderTargetView;
class IDepthStencilView;
class IInputLayout;
} // namespace Gpu

struct SSamplerRow;
struct SBlendRow;
struct SDepthStencilRow;
struct SRasterizerRow;

struct SVertexStream
{
    Gpu::IBuffer* m_pBuffer;
    uint32_t m_nStride;
    uint32_t m_nOffset;
};

struct DeviceState
{
    SVertexStream m_aStreams[16];
    float m_aBlendFactor[4];
    DeviceState* m_pPrevious;
    DeviceState* m_pNext;
    Gpu::IBuffer* m_pIndexBuffer;      // always 16-bit indices
    uint32_t m_nVertexFormat;          // kNoVertexFormat = none
    Gpu::IInputLayout* m_pInputLayout;
    VertexShaderRecord* m_pVertexShader; // NoVertexShader() = none
    PixelShaderRecord* m_pPixelShader;   // NoPixelShader() = none
    int32_t m_nViewportX, m_nViewportY, m_nViewportWidth, m_nViewportHeight;
    Gpu::IRenderTargetView* m_apRenderTargets[8];
    Gpu::IDepthStencilView* m_pDepthTarget;
    int32_t m_nDrawTag;
    int32_t m_nVertexVariant;          // 0 normal, 1 packed
    int32_t m_nTopology;               // 0 none, 1 list, 3 strip, 4 line list, 5 line strip, 6 patch list 3
};

struct SVertexStreamRecord
{
    uint32_t m_nStartSlot;
    uint32_t m_nCount;
    Gpu::IBuffer* m_apBuffers[16];
    uint32_t m_aStrides[16];
    uint32_t m_aOffsets[16];
};

// ---- device state -------------------------------------------------------------------------------------
DeviceState* GetCurrentDeviceState();
void ResetDeviceStateRecord(DeviceState* pState);
void InitDeviceState();
void ResetCurrentDeviceState();
// With a full frame arena the push is refused (one debugger line) and the matching pop does nothing, so
// pushes and pops stay balanced. Returns false when refused.
bool PushDeviceState();
bool PopDeviceState();
void SetBlendFactor(float r, float g, float b, float a);
void SetDrawTag(int32_t nTag);
void SetVertexVariant(int32_t nVariant);
uint32_t GetTriangleCount();
void AddTriangles(uint32_t nCount);
// Sends the topology code (and records it) when it differs from the current one.
void SetTopology(int32_t nCode);

// ---- viewport and targets -----------------------------------------------------------------------------
void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
int32_t GetViewportWidth();
int32_t GetViewportHeight();
int32_t GetBackBufferWidth();
int32_t GetBackBufferHeight();
// Nothing before the display has a back buffer.
void SetDefaultRenderTarget();
void SetRenderTarget(Gpu::IRenderTargetView* pView, int nIndex);
// No colour target at all (SetRenderTarget with none at slot 0 selects the back buffer): the next apply
// binds the depth target alone, for a depth-only pass whose target need not be the back buffer's size.
void SetNoColourTargets();
void SetDepthTarget(Gpu::IDepthStencilView* pView);
bool ApplyRenderTargets();
// Drops every binding of a view that is about to be released (render target, depth target or texture, in
// the wanted and applied state, the pushed state records and the device context), so that nothing points
// at it afterwards. A render target 0 dropped falls back to the back buffer.
void ForgetDeviceView(const void* pView);
int32_t GetRenderTargetCount(); // wanted slots bound by the next apply
void ResetRenderTargetCache(bool bForce);

// ---- textures and samplers (pixel stage) ---------------------------------------------------------------
void SetTexture(Gpu::IShaderResourceView* pView, int nSlot);
void ApplyTextures();
void ResetTextureBindings(bool bForce);
void SetSampler(SSamplerRow* pRow, int nSlot);
void ApplySamplers();
void ResetSamplerBindings(bool bForce);

// ---- blend, depth-stencil, rasterizer -----------------------------------------------------------------
void SetBlendState(SBlendRow* pRow);
void SetDepthStencilState(SDepthStencilRow* pRow, int32_t nStencilRefOverride);
void SetRasterizerState(SRasterizerRow* pRow);
void ApplyBlendState(bool bForce);
void ApplyDepthStencilState();
void ApplyRasterizerState();
void ResetBlendState(bool bForce);
void ResetDepthStencilState(bool bForce);
void ResetRasterizerState(bool bForce);
// Wanted rows (what the next apply sends).
SBlendRow* GetWantedBlendState();
SDepthStencilRow* GetWantedDepthStencilState();
SRasterizerRow* GetWantedRasterizerState();

// Before a draw: sends what differs between the wanted and the applied state, in the device's order —
// samplers, blend, depth-stencil, rasterizer, render targets, textures.
void ApplyDrawState();

// ---- draws, buffers -----------------------------------------------------------------------------------
void DrawFullScreenQuad(bool bIsolate);
void SetVertexStreams(const SVertexStreamRecord* pRecord);
// Maps subresource 0: mode 0 write-discard, 2 read, anything else write-no-overwrite. Returns the mapped
// address + offset (null when the device refuses).
void* MapBuffer(Gpu::IBuffer* pBuffer, uint32_t nOffset, void** ppOut, int nMode);
void UnmapBuffer(Gpu::IBuffer* pBuffer);
void SetBufferTracking(bool bOn);
bool IsBufferTracking();
void EndGpuFrame();

// ---- engine clock -------------------------------------------------------------------------------------
float GetEngineTime();
double GetEngineTimeExact();
void AdvanceEngineTime(double fDelta);
void ResetEngineTime();
int32_t GetFrameNumber();
void IncrementFrameNumber();

// Forgets the full-screen quad buffer and every cached binding (a device replaced in tests).
void ResetDeviceLayer();

struct DeviceContextSlot;
// The calling thread's device-layer work goes to the slot's deferred context, with its own device state
// and binding caches (starting from the defaults, as the context does), until EndThreadRecording. One
// recording thread at a time. False (nothing changed) for a slot without a deferred context, or when this
// thread records already.
bool BeginThreadRecording(DeviceContextSlot* pSlot);
void EndThreadRecording();
bool IsThreadRecording();
// The calling thread's viewport is sent again at the next SetViewport (its context lost its state).
void ForgetAppliedViewport();
