// Private classes of the memory render device.
//
// The memory device validates, keeps the state and records; what draws is its backend. Without one it
// draws its built-in programs in software (MemoryRaster.cpp); with one (the OpenGL device) every clear,
// copy, draw and read-back goes to the backend, and every write of a resource's memory copy is handed to
// it.
//
// [SECTION] references and object base
// [SECTION] drawing backend
// [SECTION] shared device core (messages, trace)
// [SECTION] resources, views, shaders, states, queries
// [SECTION] pipeline state and contexts
#pragma once

#include "platform/render/GpuDevice.h"
#include "platform/render/ShaderBlob.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <deque>
#include <mutex>
#include <unordered_set>

// The printf-style checks of the device's message formats, where the compiler has them.
#if defined(__GNUC__)
#define MEMORY_DEVICE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MEMORY_DEVICE_PRINTF(fmt, args)
#endif
#include <string>
#include <string_view>
#include <vector>

namespace Gpu
{

// ---- [SECTION] references and object base ------------------------------------------------------------

// An owning reference to a device object.
template <class T> class TRef
{
public:
    TRef() = default;
    TRef(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    TRef(const TRef& o) : m_p(o.m_p) { if (m_p) m_p->AddRef(); }
    TRef(TRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~TRef() { if (m_p) m_p->Release(); }
    TRef& operator=(const TRef& o) { TRef t(o); std::swap(m_p, t.m_p); return *this; }
    TRef& operator=(TRef&& o) noexcept { std::swap(m_p, o.m_p); return *this; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const TRef& o) const { return m_p == o.m_p; }

private:
    T* m_p = nullptr;
};

class CDeviceCore;

template <class Base> class TObject : public Base
{
public:
    explicit TObject(std::shared_ptr<CDeviceCore> core) : m_pCore(std::move(core)) {}
    uint32_t AddRef() override { return ++m_nRefs; }
    uint32_t Release() override
    {
        uint32_t n = --m_nRefs;
        if (n == 0)
            delete this;
        return n;
    }
    // The references held now; 1 for an object only its maker still holds.
    uint32_t RefCount() const { return m_nRefs.load(std::memory_order_acquire); }
    void SetDebugName(const char* sName) override { m_sName = sName ? sName : ""; }
    const char* GetDebugName() const override { return m_sName.c_str(); }
    CDeviceCore& Core() const { return *m_pCore; }

protected:
    std::shared_ptr<CDeviceCore> m_pCore;

private:
    std::atomic<uint32_t> m_nRefs{1};
    std::string m_sName;
};

// ---- [SECTION] drawing backend ----------------------------------------------------------------------

class CBufferMem;
class CTextureMem;
template <class Base> class TViewMem;
class CDsvMem;
struct SPipelineState;

// Names of an object's copy on the backend. Written and read by the backend on its own thread; read once
// more when the object goes (after its last reference, so after the backend's last use of it).
struct SBackendNames
{
    uint32_t m_nKind = 0; // the backend's own kind code, 0 while the backend has made nothing
    uint32_t m_aNames[2] = {0, 0};
};

// One vertex shader input fed by the input layout: where its element is read and the input it feeds.
struct SVertexFetch
{
    uint32_t m_nSlot = 0, m_nOffset = 0, m_nFormat = 0, m_nClass = 0, m_nStepRate = 0, m_nRegister = 0;
};

// A validated draw.
struct SDrawCall
{
    uint32_t m_nCall = 0; // ECall
    uint32_t m_nCount = 0, m_nStart = 0;
    int32_t m_nBaseVertex = 0;
    bool m_bIndexed = false;
    uint32_t m_nInstances = 1, m_nStartInstance = 0;
    // The vertex shader's inputs: the first m_nFetches (a shader reads at most 32 registers).
    static constexpr uint32_t kMaxFetches = 32;
    std::array<SVertexFetch, kMaxFetches> m_aFetches;
    uint32_t m_nFetches = 0;
};

// What draws for a memory device. Called on the thread inside the immediate context (one at a time), and
// for resource writes and shader creation on any thread; the backend orders the work itself.
class IDeviceBackend
{
public:
    virtual ~IDeviceBackend() = default;
    // The memory copy of a buffer, or of one texture subresource, was written (creation with data, unmap
    // of a CPU write, update). Staging resources stay in memory only. bKeepsQueuedBytes: the writer left
    // the bytes that draws already handed over read as they were (a map without overwrite).
    virtual void BufferWritten(CBufferMem* pBuffer, bool bKeepsQueuedBytes) = 0;
    virtual void TextureWritten(CTextureMem* pTexture, uint32_t sub) = 0;
    // A texture was made without texels: a render or depth target's storage is made (and cleared) now,
    // while its level loads, rather than by the first frame that draws into it.
    virtual void TextureMade(CTextureMem* pTexture) = 0;
    virtual void Forget(const SBackendNames& names) = 0; // the object went
    virtual void ClearTarget(TViewMem<IRenderTargetView>* pView, const float colour[4]) = 0;
    virtual void ClearDepth(CDsvMem* pView, uint32_t flags, float depth, uint8_t stencil) = 0;
    // Copies between matching resources; a staging destination receives its memory copy.
    virtual void Copy(IResource* pDest, IResource* pSource) = 0;
    virtual void Draw(const SPipelineState& state, const SDrawCall& call) = 0;
    // Waits until the work handed over so far is done (memory copies of staging resources are then current).
    virtual void Finish() = 0;
    // Mip 0 of an RGBA8 texture into n texels (row after row); false when it cannot.
    virtual bool ReadTexture(CTextureMem* pTexture, uint32_t* pOut, size_t n) = 0;
    // True when the context was made on the swap chain's window: frames then go to it by ShowInWindow.
    virtual bool DrawsIntoWindow() const = 0;
    // Copies the back buffer into the window and shows it (one frame in flight: waits for the previous
    // one). A window that is gone takes nothing (one device message).
    virtual void ShowInWindow(CTextureMem* pBack, uint32_t syncInterval) = 0;
    // What the window shows, RGBA8 row after row from the top, of its drawable size; false when the
    // context is headless or the window is gone.
    virtual bool ReadWindow(std::vector<uint32_t>* pTexels, uint32_t* pWidth, uint32_t* pHeight) = 0;
    // The immediate context's BeginEvent path changed (only while the device's passes are timed:
    // SDeviceTestHooks::m_pfnPassTimed); the work handed over from now on belongs to sLabels.
    virtual void PassChanged(const std::string& sLabels) = 0;
};

// ---- [SECTION] shared device core -------------------------------------------------------------------

// What the device and every object made by it share: the message list and the frame trace.
// Owner: the device and its objects together (shared pointer); one mutex guards both lists.
class CDeviceCore
{
public:
    uint32_t m_nFeatureLevel = e_FeatureLevel11_0;
    // Set once at creation, before any object is made; null for the software rasteriser.
    std::unique_ptr<IDeviceBackend> m_pBackend;
    IDeviceBackend* Backend() const { return m_pBackend.get(); }
    void Forget(const SBackendNames& names)
    {
        if (m_pBackend && names.m_nKind)
            m_pBackend->Forget(names);
    }

    void Message(uint32_t severity, const char* pFormat, ...) MEMORY_DEVICE_PRINTF(3, 4);
    std::vector<SDeviceMessage> Messages() const;
    void ClearMessages();
    void SetEcho(bool b) { m_bEcho = b; }
    void SetListener(IDevice::MessageListener pfn, void* pUser);

    void Trace(STraceRecord&& rec);
    std::vector<STraceRecord> TraceRecords() const;
    void ClearTrace();
    // The frame trace is for tests and debugging: off until SetTraceEnabled turns it on, so that a frame
    // drawn by the game builds no trace records.
    bool Tracing() const { return m_bTraceEnabled.load(std::memory_order_relaxed); }
    std::atomic<bool> m_bTraceEnabled{false};

private:
    // Looked up by the formatted text without making a string of it.
    struct SWarningHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    mutable std::mutex m_Mutex;
    std::deque<SDeviceMessage> m_aMessages;       // the newest 4096; older ones are dropped
    std::unordered_set<std::string, SWarningHash, std::equal_to<>> m_SeenWarnings; // a warning is kept once
    std::vector<STraceRecord> m_aTrace;
    std::atomic<bool> m_bEcho{false};
    IDevice::MessageListener m_pfnListener = nullptr; // guarded by m_Mutex
    void* m_pListenerUser = nullptr;
};

// ---- [SECTION] resources ----------------------------------------------------------------------------

class CBufferMem : public TObject<IBuffer>
{
public:
    using TObject::TObject;
    ~CBufferMem() override { Core().Forget(m_Backend); }
    bool IsTexture() const override { return false; }
    const SBufferDesc& GetDesc() const override { return m_Desc; }
    SBufferDesc m_Desc;
    std::vector<uint8_t> m_aData;
    bool m_bMapped = false;
    uint32_t m_nMapType = 0; // of the map in progress (EMap)
    SBackendNames m_Backend;
};

class CTextureMem : public TObject<ITexture2D>
{
public:
    using TObject::TObject;
    ~CTextureMem() override { Core().Forget(m_Backend); }
    bool IsTexture() const override { return true; }
    const STexture2DDesc& GetDesc() const override { return m_Desc; }

    uint32_t SubresourceCount() const { return m_Desc.m_nMipLevels * m_Desc.m_nArraySize; }
    uint32_t MipWidth(uint32_t mip) const { return std::max(1u, m_Desc.m_nWidth >> mip); }
    uint32_t MipHeight(uint32_t mip) const { return std::max(1u, m_Desc.m_nHeight >> mip); }
    // Bytes of a row of texels, or of 4 x 4 blocks in a block-compressed format; rows in a subresource.
    uint32_t RowPitch(uint32_t sub) const
    {
        const uint32_t w = MipWidth(sub % m_Desc.m_nMipLevels);
        return m_nBlockBytes ? (w + 3) / 4 * m_nBlockBytes : w * m_nTexelBytes;
    }
    uint32_t RowCount(uint32_t sub) const
    {
        const uint32_t h = MipHeight(sub % m_Desc.m_nMipLevels);
        return m_nBlockBytes ? (h + 3) / 4 : h;
    }
    size_t SubresourceBytes(uint32_t sub) const { return size_t(RowPitch(sub)) * RowCount(sub); }
    // The texels of a subresource, made (zero) on first write.
    uint8_t* Texels(uint32_t sub);
    const uint8_t* TexelsIfMade(uint32_t sub) const
    {
        return sub < m_aSubs.size() && !m_aSubs[sub].empty() ? m_aSubs[sub].data() : nullptr;
    }

    STexture2DDesc m_Desc;
    uint32_t m_nTexelBytes = 4;
    uint32_t m_nBlockBytes = 0; // a block-compressed format's bytes per 4 x 4 block, else 0
    std::vector<std::vector<uint8_t>> m_aSubs;
    std::vector<uint8_t> m_aMapped; // subresources mapped (one flag each)
    SBackendNames m_Backend;
};

template <class Base> class TViewMem : public TObject<Base>
{
public:
    TViewMem(std::shared_ptr<CDeviceCore> core, IResource* res, uint32_t format)
        : TObject<Base>(std::move(core)), m_pResource(res), m_nFormat(format) {}
    IResource* GetResource() const override { return m_pResource.get(); }
    uint32_t GetFormat() const override { return m_nFormat; }
    CTextureMem* Texture() const { return static_cast<CTextureMem*>(m_pResource.get()); }
    TRef<IResource> m_pResource;
    uint32_t m_nFormat;
    uint32_t m_nDimension = e_SrvTexture2D;
};
using CSrvMem = TViewMem<IShaderResourceView>;
using CRtvMem = TViewMem<IRenderTargetView>;
class CDsvMem : public TViewMem<IDepthStencilView>
{
public:
    using TViewMem::TViewMem;
    uint32_t GetFlags() const override { return m_nFlags; }
    uint32_t m_nFlags = 0;
};

struct SSoftwareProgram;

template <class Base> class TShaderMem : public TObject<Base>
{
public:
    using TObject<Base>::TObject;
    ~TShaderMem() override { this->Core().Forget(m_Backend); }
    SShaderBlobInfo m_Info;
    const SSoftwareProgram* m_pProgram = nullptr; // null: draws are recorded, nothing is drawn
    SBackendNames m_Backend;
};
using CVertexShaderMem = TShaderMem<IVertexShader>;
using CPixelShaderMem = TShaderMem<IPixelShader>;

struct SLayoutElement
{
    std::string m_sSemantic;
    uint32_t m_nIndex = 0, m_nFormat = 0, m_nSlot = 0, m_nOffset = 0, m_nClass = 0, m_nStepRate = 0;
    int32_t m_nRegister = -1; // the vertex shader input register it feeds, -1 when the shader reads none
};
class CInputLayoutMem : public TObject<IInputLayout>
{
public:
    using TObject::TObject;
    std::vector<SLayoutElement> m_aElements;
};

class CBlendMem : public TObject<IBlendState> { public: using TObject::TObject; SBlendDesc m_Desc; };
class CDepthStencilMem : public TObject<IDepthStencilState> { public: using TObject::TObject; SDepthStencilDesc m_Desc; };
class CRasterizerMem : public TObject<IRasterizerState> { public: using TObject::TObject; SRasterizerDesc m_Desc; };
class CSamplerMem : public TObject<ISamplerState>
{
public:
    using TObject::TObject;
    ~CSamplerMem() override { Core().Forget(m_Backend); }
    SSamplerDesc m_Desc;
    SBackendNames m_Backend;
};

class CQueryMem : public TObject<IQuery>
{
public:
    using TObject::TObject;
    uint32_t GetKind() const override { return m_nKind; }
    uint32_t m_nKind = 0;
    bool m_bBegun = false, m_bEnded = false;
    uint32_t m_nPollsLeft = 0;
    uint64_t m_nTimestamp = 0;
    SQueryDataPipelineStatistics m_Start{}, m_Result{};
};

// ---- [SECTION] pipeline state and contexts ----------------------------------------------------------

struct SPipelineState
{
    TRef<CSrvMem> m_aSrv[16];
    TRef<CSamplerMem> m_aSampler[16];
    TRef<CBufferMem> m_aPsCb[14], m_aVsCb[14];
    TRef<CVertexShaderMem> m_pVs;
    TRef<CPixelShaderMem> m_pPs;
    TRef<CInputLayoutMem> m_pLayout;
    TRef<CBufferMem> m_aVb[kInputSlots];
    uint32_t m_aStride[kInputSlots] = {}, m_aOffset[kInputSlots] = {};
    TRef<CBufferMem> m_pIb;
    uint32_t m_nIbFormat = 0, m_nIbOffset = 0;
    uint32_t m_nTopology = 0;
    TRef<CRtvMem> m_aRtv[8];
    uint32_t m_nTargetCount = 0; // slots given to the last OMSetRenderTargets
    TRef<CDsvMem> m_pDsv;
    TRef<CBlendMem> m_pBlend;
    float m_aBlendFactor[4] = {1, 1, 1, 1};
    uint32_t m_nSampleMask = 0xFFFFFFFFu;
    TRef<CDepthStencilMem> m_pDepthStencil;
    uint32_t m_nStencilRef = 0;
    TRef<CRasterizerMem> m_pRasterizer;
    SViewport m_aViewports[16];
    uint32_t m_nViewports = 0;
};

class CMemoryContext;
class CCommandListMem : public TObject<ICommandList>
{
public:
    using TObject::TObject;
    SPipelineState m_StartState; // the state the commands start from
    std::vector<std::function<void(CMemoryContext&)>> m_aCommands;
    // True while the deferred context that finished the list keeps a reference to hand it out again.
    std::atomic<bool> m_bKeptByMaker{false};

    uint32_t Release() override
    {
        // The last holder but the maker lets go: what the commands hold (states, views, buffers) goes now
        // rather than when the list is next used; the command buffer stays. No other holder is left to
        // read it, and the maker refills it only once the count below has reached one.
        if (m_bKeptByMaker.load(std::memory_order_acquire) && RefCount() == 2)
        {
            m_aCommands.clear();
            m_StartState = SPipelineState();
        }
        return TObject::Release();
    }
};

class CMemoryContext : public TObject<IContext>
{
public:
    CMemoryContext(std::shared_ptr<CDeviceCore> core, uint32_t kind) : TObject(std::move(core)), m_nKind(kind) {}
    ~CMemoryContext() override
    {
        // A list still held elsewhere keeps its commands once this context's reference goes.
        if (m_pLastList)
            m_pLastList->m_bKeptByMaker.store(false, std::memory_order_release);
    }
    uint32_t GetKind() const override { return m_nKind; }

    void PSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) override;
    void PSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) override;
    void PSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) override;
    void VSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) override;
    void VSSetShader(IVertexShader* shader) override;
    void PSSetShader(IPixelShader* shader) override;
    void IASetInputLayout(IInputLayout* layout) override;
    void IASetVertexBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets) override;
    void IASetIndexBuffer(IBuffer* buffer, uint32_t format, uint32_t offset) override;
    void IASetPrimitiveTopology(uint32_t topology) override;
    void Draw(uint32_t vertexCount, uint32_t startVertex) override;
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;
    void DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                              int32_t baseVertex, uint32_t startInstance) override;
    HResult Map(IResource* resource, uint32_t subresource, uint32_t mapType, uint32_t flags, SMapped* out) override;
    void Unmap(IResource* resource, uint32_t subresource) override;
    void UpdateSubresource(IResource* resource, uint32_t subresource, const void* data, uint32_t rowPitch) override;
    void OMSetRenderTargets(uint32_t count, IRenderTargetView* const* views, IDepthStencilView* depth) override;
    void OMSetBlendState(IBlendState* state, const float factor[4], uint32_t sampleMask) override;
    void OMSetDepthStencilState(IDepthStencilState* state, uint32_t stencilRef) override;
    void RSSetState(IRasterizerState* state) override;
    void RSSetViewports(uint32_t count, const SViewport* viewports) override;
    void ClearRenderTargetView(IRenderTargetView* view, const float colour[4]) override;
    void ClearDepthStencilView(IDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override;
    void ClearState() override;
    HResult FinishCommandList(bool restoreDeferredState, ICommandList** out) override;
    void ExecuteCommandList(ICommandList* list, bool restoreContextState) override;
    void Begin(IQuery* query) override;
    void End(IQuery* query) override;
    HResult GetData(IQuery* query, void* data, uint32_t size, uint32_t flags) override;
    void CopyResource(IResource* dest, IResource* source) override;
    void BeginEvent(const char* sLabel) override;
    void EndEvent() override;
    uint64_t GetCallCount(uint32_t call) const override { return call < e_CallCount ? m_aCalls[call] : 0; }
    void ResetCallCounts() override { for (auto& n : m_aCalls) n = 0; }

    // Presents: copies the texture's texels into the frame image (the swap chain calls it).
    void TracePresent(const char* sBackBuffer);

    // Counted work since creation, read by pipeline-statistics queries.
    SQueryDataPipelineStatistics m_Stats{};
    SPipelineState m_State;

private:
    friend struct SContextEntry;
    bool Deferred() const { return m_nKind == e_ContextDeferred; }
    void Record(std::function<void(CMemoryContext&)> fn) { m_aRecorded.push_back(std::move(fn)); }
    void Count(uint32_t call) { ++m_aCalls[call]; }
    void UnbindOutputsAsInputs();
    void DoDraw(uint32_t call, uint32_t count, uint32_t start, int32_t baseVertex, bool indexed,
                uint32_t instances, uint32_t startInstance);
    STraceRecord MakeTrace(uint32_t call) const;
    std::string LabelPath() const;
    void PassChanged(); // tells a timed device's backend the new BeginEvent path

    uint32_t m_nKind;
    // The thread inside a call of this context (0 none) and its call depth; a second thread is refused.
    std::atomic<uintptr_t> m_nOwner{0};
    int m_nDepth = 0; // touched by the owner thread only
    uint64_t m_aCalls[e_CallCount] = {};
    std::vector<std::string> m_aLabels; // the BeginEvent path: the first m_nLabels, kept to be reused
    size_t m_nLabels = 0;
    // Deferred recording: commands so far and the state the next command list starts from.
    std::vector<std::function<void(CMemoryContext&)>> m_aRecorded;
    SPipelineState m_StartState;
    // The list this context finished last: handed out again, emptied, once every other holder has released
    // it, so a context finishing one list a frame stops allocating once its buffers have grown.
    TRef<CCommandListMem> m_pLastList;
    std::vector<std::vector<uint8_t>> m_aDeferredMaps; // pending discard maps, one per recorded Map
};

// Creates a memory device (CreateDeviceAndSwapChain's rules), drawing through the backend the factory
// makes for its core when one is given; e_Unsupported when the factory makes none.
using BackendFactory = std::function<std::unique_ptr<IDeviceBackend>(CDeviceCore*)>;
HResult CreateMemoryDevice(uint32_t driverType, uint32_t flags, const uint32_t* levels, uint32_t levelCount,
                           const SSwapChainDesc* chainDesc, ISwapChain** outChain, IDevice** outDevice,
                           uint32_t* outLevel, IContext** outContext, const BackendFactory& makeBackend);

} // namespace Gpu
