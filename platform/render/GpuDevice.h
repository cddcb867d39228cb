// The render device: a device that creates resources, contexts that record and send drawing work, and a
// swap chain that presents frames.
//
// Two implementations share the validation, the state and the recording: the memory device, where every
// resource lives in memory, every call runs at once on the calling thread and the built-in programs draw
// in software; and the OpenGL device, which draws every program its shader files carry GLSL for with
// OpenGL 4.5 core on its own context thread (headless through EGL, llvmpipe without a GPU). Both keep
// presented frames as images (the latest can be saved as a PNG), validate their calls like a strict
// driver and report each refusal as a device message. Deferred contexts record and replay. Every resource
// is reference counted; creation hands out one reference, Release drops it.
#pragma once

#include "platform/render/GpuTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Gpu
{

class IObject
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0; // returns the references left
    virtual void SetDebugName(const char* sName) = 0;
    virtual const char* GetDebugName() const = 0;

protected:
    virtual ~IObject() = default;
};

class IResource : public IObject
{
public:
    virtual bool IsTexture() const = 0;
};
class IBuffer : public IResource
{
public:
    virtual const SBufferDesc& GetDesc() const = 0;
};
class ITexture2D : public IResource
{
public:
    virtual const STexture2DDesc& GetDesc() const = 0;
};
class IView : public IObject
{
public:
    virtual IResource* GetResource() const = 0; // no reference added
    virtual uint32_t GetFormat() const = 0;
};
class IShaderResourceView : public IView {};
class IRenderTargetView : public IView {};
class IDepthStencilView : public IView
{
public:
    virtual uint32_t GetFlags() const = 0;
};
class IVertexShader : public IObject {};
class IPixelShader : public IObject {};
class IInputLayout : public IObject {};
class IBlendState : public IObject {};
class IDepthStencilState : public IObject {};
class IRasterizerState : public IObject {};
class ISamplerState : public IObject {};
class IQuery : public IObject
{
public:
    virtual uint32_t GetKind() const = 0;
};
class ICommandList : public IObject {};

// Device calls counted by contexts, so that callers can check what their caching sent.
enum ECall : uint32_t
{
    e_CallPSSetShaderResources, e_CallPSSetSamplers, e_CallPSSetConstantBuffers, e_CallVSSetConstantBuffers,
    e_CallVSSetShader, e_CallPSSetShader, e_CallIASetInputLayout, e_CallIASetVertexBuffers,
    e_CallIASetIndexBuffer, e_CallIASetPrimitiveTopology, e_CallDraw, e_CallDrawIndexed,
    e_CallDrawIndexedInstanced, e_CallMap, e_CallUnmap, e_CallOMSetRenderTargets, e_CallOMSetBlendState,
    e_CallOMSetDepthStencilState, e_CallRSSetState, e_CallRSSetViewports, e_CallClearRenderTargetView,
    e_CallClearDepthStencilView, e_CallClearState, e_CallFinishCommandList, e_CallExecuteCommandList,
    e_CallBegin, e_CallEnd, e_CallGetData, e_CallCopyResource, e_CallUpdateSubresource, e_CallPresent,
    e_CallCount
};
const char* CallName(uint32_t call);

enum EContextKind : uint32_t { e_ContextImmediate = 0, e_ContextDeferred = 1 };

class IContext : public IObject
{
public:
    virtual uint32_t GetKind() const = 0;

    virtual void PSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) = 0;
    virtual void PSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) = 0;
    virtual void PSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) = 0;
    virtual void VSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) = 0;
    virtual void VSSetShader(IVertexShader* shader) = 0;
    virtual void PSSetShader(IPixelShader* shader) = 0;
    virtual void IASetInputLayout(IInputLayout* layout) = 0;
    virtual void IASetVertexBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers,
                                    const uint32_t* strides, const uint32_t* offsets) = 0;
    virtual void IASetIndexBuffer(IBuffer* buffer, uint32_t format, uint32_t offset) = 0;
    virtual void IASetPrimitiveTopology(uint32_t topology) = 0;
    virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
    virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
    virtual void DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startIndex, int32_t baseVertex, uint32_t startInstance) = 0;
    virtual HResult Map(IResource* resource, uint32_t subresource, uint32_t mapType, uint32_t flags,
                        SMapped* out) = 0;
    virtual void Unmap(IResource* resource, uint32_t subresource) = 0;
    virtual void UpdateSubresource(IResource* resource, uint32_t subresource, const void* data,
                                   uint32_t rowPitch) = 0;
    virtual void OMSetRenderTargets(uint32_t count, IRenderTargetView* const* views, IDepthStencilView* depth) = 0;
    virtual void OMSetBlendState(IBlendState* state, const float factor[4], uint32_t sampleMask) = 0;
    virtual void OMSetDepthStencilState(IDepthStencilState* state, uint32_t stencilRef) = 0;
    virtual void RSSetState(IRasterizerState* state) = 0;
    virtual void RSSetViewports(uint32_t count, const SViewport* viewports) = 0;
    virtual void ClearRenderTargetView(IRenderTargetView* view, const float colour[4]) = 0;
    virtual void ClearDepthStencilView(IDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) = 0;
    virtual void ClearState() = 0;
    virtual HResult FinishCommandList(bool restoreDeferredState, ICommandList** out) = 0;
    virtual void ExecuteCommandList(ICommandList* list, bool restoreContextState) = 0;
    virtual void Begin(IQuery* query) = 0;
    virtual void End(IQuery* query) = 0;
    virtual HResult GetData(IQuery* query, void* data, uint32_t size, uint32_t flags) = 0;
    virtual void CopyResource(IResource* dest, IResource* source) = 0;
    virtual void BeginEvent(const char* sLabel) = 0; // labels nest; the frame trace records the path
    virtual void EndEvent() = 0;

    // Calls of each kind made on this context so far (ECall).
    virtual uint64_t GetCallCount(uint32_t call) const = 0;
    virtual void ResetCallCounts() = 0;
};

class ISwapChain : public IObject
{
public:
    virtual HResult GetBuffer(uint32_t index, ITexture2D** out) = 0;
    virtual HResult Present(uint32_t syncInterval, uint32_t flags) = 0;
    virtual HResult SetFullscreenState(bool bFullScreen) = 0;
    virtual bool GetFullscreenState() const = 0;
    virtual HResult MakeWindowAssociation(uint32_t flags) = 0;
    virtual uint32_t GetWindowAssociation() const = 0;
    virtual const SSwapChainDesc& GetDesc() const = 0;

    // The presented frames: RGBA8 texels, row after row, of the back buffer's size.
    virtual uint64_t GetPresentCount() const = 0;
    virtual const std::vector<uint32_t>& GetFrameImage() const = 0;
    // Writes the last presented frame as a PNG; false (and a device message) when it cannot.
    virtual bool SaveFramePng(const char* sPath) const = 0;
    // What the window shows when the device draws into it (an OpenGL context on the window): RGBA8 texels,
    // row after row from the top, of the window's drawable size. False when frames reach the window as
    // copies (or not at all), or the window is gone.
    virtual bool ReadWindowFrame(std::vector<uint32_t>* pTexels, uint32_t* pWidth, uint32_t* pHeight) const = 0;
    // Called on the presenting thread with each presented frame (the window code shows it); null for none.
    using PresentListener = void (*)(void* pUser, const uint32_t* pTexels, uint32_t width, uint32_t height);
    virtual void SetPresentListener(PresentListener pfn, void* pUser) = 0;
};

// One ordered entry of the frame trace: what a draw, clear, copy or present touched.
struct STraceRecord
{
    std::string m_sLabels;          // the BeginEvent path, "A/B"
    std::string m_sCall;            // CallName of the call
    std::string m_aTargets[8];      // debug names of the bound render targets ("" for none)
    std::string m_sDepth;           // debug name of the bound depth view
    std::string m_sVertexShader, m_sPixelShader;
    std::string m_sBlend, m_sDepthStencil, m_sRasterizer; // debug names of the bound states
    uint32_t m_nStencilRef = 0;
    float m_aBlendFactor[4] = {};
    uint32_t m_nTargetCount = 0;    // render-target slots given to the last OMSetRenderTargets
    uint32_t m_nCount = 0;          // vertices or indices asked for
    uint32_t m_nInstances = 0;
    uint64_t m_nPixels = 0;         // pixels written
    bool m_bRefused = false;        // validation refused the call
};

enum EMessageSeverity : uint32_t { e_MessageInfo, e_MessageWarning, e_MessageError };
struct SDeviceMessage
{
    uint32_t m_nSeverity = e_MessageError;
    std::string m_sText;
};

class IDevice : public IObject
{
public:
    virtual uint32_t GetFeatureLevel() const = 0;
    virtual void GetImmediateContext(IContext** out) = 0;

    virtual HResult CreateBuffer(const SBufferDesc& desc, const SSubresourceData* init, IBuffer** out) = 0;
    virtual HResult CreateTexture2D(const STexture2DDesc& desc, const SSubresourceData* init,
                                    ITexture2D** out) = 0;
    virtual HResult CreateShaderResourceView(IResource* resource, const SSrvDesc* desc,
                                             IShaderResourceView** out) = 0;
    virtual HResult CreateRenderTargetView(IResource* resource, const SRtvDesc* desc, IRenderTargetView** out) = 0;
    virtual HResult CreateDepthStencilView(IResource* resource, const SDsvDesc* desc, IDepthStencilView** out) = 0;
    virtual HResult CreateVertexShader(const void* bytecode, size_t length, IVertexShader** out) = 0;
    virtual HResult CreatePixelShader(const void* bytecode, size_t length, IPixelShader** out) = 0;
    virtual HResult CreateInputLayout(const SInputElementDesc* elements, uint32_t count, const void* bytecode,
                                      size_t length, IInputLayout** out) = 0;
    virtual HResult CreateBlendState(const SBlendDesc& desc, IBlendState** out) = 0;
    virtual HResult CreateDepthStencilState(const SDepthStencilDesc& desc, IDepthStencilState** out) = 0;
    virtual HResult CreateRasterizerState(const SRasterizerDesc& desc, IRasterizerState** out) = 0;
    virtual HResult CreateSamplerState(const SSamplerDesc& desc, ISamplerState** out) = 0;
    virtual HResult CreateQuery(const SQueryDesc& desc, IQuery** out) = 0;
    virtual HResult CreateDeferredContext(uint32_t flags, IContext** out) = 0;

    // Device messages (validation refusals and warnings), oldest first; every message is also printed
    // to stderr when SetMessageEcho is on.
    virtual std::vector<SDeviceMessage> GetMessages() const = 0;
    virtual void ClearMessages() = 0;
    virtual void SetMessageEcho(bool bOn) = 0;
    // Called with each message kept (a repeated warning is kept once), on the thread that caused it; null
    // for none.
    using MessageListener = void (*)(void* pUser, const SDeviceMessage& message);
    virtual void SetMessageListener(MessageListener pfn, void* pUser) = 0;

    // The frame trace of everything executed on the immediate context since the last clear.
    virtual std::vector<STraceRecord> GetTrace() const = 0;
    virtual void ClearTrace() = 0;
    virtual void SetTraceEnabled(bool bOn) = 0;
};

// Hooks that let tests make the device fail the way a driver can. Process-wide; read at each call.
struct SDeviceTestHooks
{
    uint32_t m_nRefusedDriverMask = 0;       // bit (1 << driver type): creating with that type fails
    uint32_t m_nMaxFeatureLevel = 0;         // cap on the level granted, 0 = none
    bool m_bFailDeferredContexts = false;
    bool m_bFailFinishCommandList = false;
    bool m_bFailInputLayouts = false;
    bool m_bFailQueries = false;
    bool m_bFailOpenGL = false;              // no OpenGL context can be made
    bool m_bWindowContextWithoutDisplay = false; // OpenGL contexts go on the window whatever the video driver
    uint32_t m_nQueryHoldPolls = 0;          // GetData answers "not ready" this many times per result
    // Called inside every context call once the calling thread holds the context (tests use it to make a
    // second thread arrive while the first is inside).
    void (*m_pfnInsideCall)(void* pUser) = nullptr;
    void* m_pInsideCallUser = nullptr;
    // Called on the OpenGL device's context thread at each frame's end (the present's read-back, or its
    // show in the window), after that frame's OpenGL calls (tests count that thread's allocations by frame).
    void (*m_pfnContextFrameEnd)(void* pUser) = nullptr;
    void* m_pContextFrameEndUser = nullptr;
    // Times the OpenGL device's work pass by pass (benchmarks break a frame down with it). While it is set,
    // each change of the immediate context's BeginEvent path, and each frame's end, has the context thread
    // wait until the driver has done the work handed over so far and report the wall time since the
    // previous change under the path that was open then: "" outside every pass, and kPassPresent for the
    // presented frame's read-back. Called on the context thread. Each wait keeps the driver from overlapping
    // one pass with the next. The memory device, which draws on the calling thread, reports nothing.
    void (*m_pfnPassTimed)(void* pUser, const char* sLabels, double fSeconds) = nullptr;
    void* m_pPassTimedUser = nullptr;
};
// The label under which a timed device reports a presented frame's read-back.
inline constexpr const char* kPassPresent = "Present";
SDeviceTestHooks& DeviceTestHooks();
void ResetDeviceTestHooks();

// Which implementation CreateDeviceAndSwapChain makes. Process-wide; the memory device until set.
enum EDeviceChoice : uint32_t
{
    e_DeviceMemory = 0,
    e_DeviceOpenGL = 1,
    e_DeviceAuto = 2, // OpenGL where a context can be made, else the memory device
};
void SetDeviceChoice(uint32_t choice);
uint32_t GetDeviceChoice();
// Where the OpenGL device makes its context.
enum EContextPlace : uint32_t
{
    e_ContextHeadless = 0, // EGL surfaceless: presented frames are read back and copied into the window
    e_ContextOnWindow = 1, // on the swap chain's window: presented frames are copied there by the GPU
};
// On the window when there is one and SDL's video driver shows windows on a display; headless without a
// window, with no driver, or with SDL's "dummy" and "offscreen" drivers (no display). bWithoutDisplay
// puts it on the window whatever the driver (tests reach SDL's offscreen OpenGL windows so).
uint32_t ChooseContextPlace(const char* sVideoDriver, bool bWindow, bool bWithoutDisplay);

// What the last successful creation made: e_DeviceMemory or e_DeviceOpenGL, the OpenGL renderer's name,
// and why an automatic choice fell back to the memory device ("" when it did not); for OpenGL, where its
// context is and, when a window was given but the context is headless, why.
struct SDeviceChoiceReport
{
    uint32_t m_nDevice = e_DeviceMemory;
    std::string m_sRenderer;
    std::string m_sFallbackReason;
    uint32_t m_nContextPlace = e_ContextHeadless;
    std::string m_sWindowNote;
};
SDeviceChoiceReport LastDeviceChoiceReport();
// Parses a device choice as given on a command line: "gl" / "opengl", "memory", "auto". False when unknown.
bool ParseDeviceChoice(const char* sText, uint32_t* pChoice);

// Creates the device, its immediate context and (when chainDesc is given) a swap chain, of the chosen
// implementation. The driver type must be hardware, WARP or reference; the level granted is the first of
// the list the device supports (11_0 at most, or the cap of the test hooks). With the OpenGL device
// chosen and no context to be had, e_Unsupported (the report says why).
HResult CreateDeviceAndSwapChain(uint32_t driverType, uint32_t flags, const uint32_t* featureLevels,
                                 uint32_t levelCount, const SSwapChainDesc* chainDesc, ISwapChain** outChain,
                                 IDevice** outDevice, uint32_t* outLevel, IContext** outContext);

// Small-object helper for callers: releases and clears a pointer.
template <class T> inline void SafeRelease(T*& p)
{
    if (p)
    {
        p->Release();
        p = nullptr;
    }
}

} // namespace Gpu
