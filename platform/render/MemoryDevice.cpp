// The memory device: creation with its driver-type and feature-level rules, resource creation with the
// validation of their descriptions, and the swap chain.
//
// [SECTION] device core (messages, trace)
// [SECTION] device class: buffers, textures, views
// [SECTION] shaders, input layouts, states, queries, deferred contexts
// [SECTION] swap chain
// [SECTION] creation and test hooks
#include "platform/render/MemoryDevice_local.h"

#include "platform/render/GpuFormats_local.h"
#include "platform/render/SoftwarePrograms_local.h"
#include "platform/render/WindowPresent.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Gpu
{

// Declared here by hand and called from SaveFramePng, which passes one uint32_t per texel and
// treats a false return as a failed write.
bool SaveRgba8Png(const char* sPath, const uint32_t* pTexels, uint32_t width, uint32_t height);

// ---- [SECTION] device core --------------------------------------------------------------------------

void CDeviceCore::Message(uint32_t severity, const char* pFormat, ...)
{
    // The text is cut to fit, so at most 511 characters and the terminator survive. The cut text
    // is what the repeat check compares, so two long warnings that differ only beyond that point
    // count as one.
    char buf[512];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(buf, sizeof buf, pFormat, args);
    va_end(args);
    IDevice::MessageListener pfn = nullptr;
    void* user = nullptr;
    {
        // The lock covers the lists and the copying of the listener pair, and ends before the
        // listener is called.
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A warning repeated every frame is kept (and echoed) once; the list keeps the newest messages.
        if (severity != e_MessageError)
        {
            // The key is the formatted text, so one format with different numbers gives separate
            // warnings. After 1024 distinct texts any further warning is dropped, even a
            // first-time one, until ClearMessages empties the set. The return here also skips the
            // listener. Errors bypass this test and are recorded on every occurrence.
            if (m_SeenWarnings.find(std::string_view(buf)) != m_SeenWarnings.end() || m_SeenWarnings.size() >= 1024)
                return;
            m_SeenWarnings.insert(buf);
        }
        if (m_bEcho)
            std::fprintf(stderr, "render device %s: %s\n", severity == e_MessageError ? "error" : "warning", buf);
        m_aMessages.push_back({severity, buf});
        // Each call adds one message, so removing one from the front is enough to hold the list at
        // 4096.
        if (m_aMessages.size() > 4096)
            m_aMessages.pop_front();
        pfn = m_pfnListener;
        user = m_pListenerUser;
    }
    // Called with the mutex released, because the mutex is not recursive: a listener that calls
    // Messages or ClearMessages, or causes another message, would otherwise deadlock. The
    // SDeviceMessage is a temporary, so a listener that wants the text later must copy it.
    if (pfn)
        pfn(user, SDeviceMessage{severity, buf});
}
void CDeviceCore::SetListener(IDevice::MessageListener pfn, void* pUser)
{
    // Function and user pointer change under one lock, so Message never pairs a new function with
    // the old user pointer.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pfnListener = pfn;
    m_pListenerUser = pUser;
}
std::vector<SDeviceMessage> CDeviceCore::Messages() const
{
    // Hands back a copy made under the lock, so the caller can walk it while other threads go on
    // adding messages.
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::vector<SDeviceMessage>(m_aMessages.begin(), m_aMessages.end());
}
void CDeviceCore::ClearMessages()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_aMessages.clear();
    // Forgetting the seen warnings lets a warning that was already reported appear again, and
    // makes room once the limit of 1024 has been reached.
    m_SeenWarnings.clear();
}
void CDeviceCore::Trace(STraceRecord&& rec)
{
    // Tested before the lock, so a device that does not trace pays no locking cost per record.
    if (!Tracing())
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The trace keeps its oldest 100000 records and drops later ones, the opposite of the message
    // list. A long run therefore needs ClearTrace before the part of interest.
    if (m_aTrace.size() < 100000)
        m_aTrace.push_back(std::move(rec));
}
std::vector<STraceRecord> CDeviceCore::TraceRecords() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_aTrace;
}
void CDeviceCore::ClearTrace()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_aTrace.clear();
}

uint8_t* CTextureMem::Texels(uint32_t sub)
{
    // Storage is made on first use. An index out of range gives null; otherwise the subresource is
    // zero-filled the first time it is asked for, and later calls return the same bytes without
    // clearing them.
    if (sub >= SubresourceCount())
        return nullptr;
    // The table is sized here rather than at construction because the creating code fills in
    // m_Desc after the object exists, and the subresource count depends on it.
    if (m_aSubs.size() < SubresourceCount())
        m_aSubs.resize(SubresourceCount());
    if (m_aSubs[sub].empty())
        m_aSubs[sub].assign(SubresourceBytes(sub), 0);
    return m_aSubs[sub].data();
}

// ---- [SECTION] device class -------------------------------------------------------------------------

namespace
{

// Bounds each side of a texture and of a swap chain. Since 16384 is 2 to the 14th, a full mip
// chain has at most 15 levels.
constexpr uint32_t kMaxTextureSize = 16384;

// Reports an error and returns e_InvalidArg from the enclosing function, so it hides a return:
// anything allocated before it must already be released or held by a guard. It needs m_pCore in
// scope. The do/while form makes it a single statement, which the unbraced ifs below rely on.
#define REFUSE(...)                                                                                       \
    do                                                                                                    \
    {                                                                                                     \
        m_pCore->Message(e_MessageError, __VA_ARGS__);                                                    \
        return e_InvalidArg;                                                                              \
    } while (0)

// Validates descriptions and makes the objects, passing each of them the shared core, so that
// messages, trace and backend stay available to them after the device is gone. The Create methods
// set the output to null before checking the description, so a refused description leaves null
// behind, and assign it only once the object is complete.
class CMemoryDevice : public TObject<IDevice>
{
public:
    explicit CMemoryDevice(std::shared_ptr<CDeviceCore> core) : TObject(core)
    {
        // The device owns the reference that creation gives and drops it in its destructor. The
        // context can outlive the device when a caller or a swap chain holds another reference.
        m_pImmediate = new CMemoryContext(core, e_ContextImmediate);
    }
    ~CMemoryDevice() override { m_pImmediate->Release(); }

    uint32_t GetFeatureLevel() const override { return m_pCore->m_nFeatureLevel; }
    void GetImmediateContext(IContext** out) override
    {
        // The caller gets a reference of its own and must release it, whereas Immediate() lends
        // the pointer without counting.
        m_pImmediate->AddRef();
        *out = m_pImmediate;
    }
    CMemoryContext* Immediate() const { return m_pImmediate; }

    HResult CreateBuffer(const SBufferDesc& d, const SSubresourceData* init, IBuffer** out) override
    {
        if (!out)
            REFUSE("CreateBuffer: no output pointer");
        *out = nullptr;
        // The upper limit is 128 MiB, 128 shifted left by 20 bits, and that exact size is still
        // accepted.
        if (d.m_nByteWidth == 0 || d.m_nByteWidth > (128u << 20))
            REFUSE("CreateBuffer: byte width %u out of range", d.m_nByteWidth);
        // Has to come before CheckUsage, whose switch has no case for an unknown usage and would
        // let it through.
        if (d.m_nUsage > e_UsageStaging)
            REFUSE("CreateBuffer: unknown usage %u", d.m_nUsage);
        if (HResult hr = CheckUsage("CreateBuffer", d.m_nUsage, d.m_nBindFlags, d.m_nCpuAccess, init != nullptr))
            return hr;
        // For a constant buffer 32 bytes pass and 20 are refused, since 20 % 16 is 4. The size
        // 65536 itself is allowed. Combining the flag with another bind flag fails the equality
        // test.
        if ((d.m_nBindFlags & e_BindConstantBuffer) &&
            (d.m_nBindFlags != e_BindConstantBuffer || d.m_nByteWidth % 16 || d.m_nByteWidth > 65536))
            REFUSE("CreateBuffer: a constant buffer is bound alone, a multiple of 16 bytes, at most 65536");
        if (d.m_nBindFlags & (e_BindRenderTarget | e_BindDepthStencil))
            REFUSE("CreateBuffer: bind flags 0x%x not allowed on a buffer", d.m_nBindFlags);
        if (init && !init->m_pData)
            REFUSE("CreateBuffer: initial data without a pointer");
        auto* b = new CBufferMem(m_pCore);
        b->m_Desc = d;
        // Zero-filled first, so a buffer made without initial data has defined contents.
        b->m_aData.assign(d.m_nByteWidth, 0);
        if (init)
        {
            // Reads the full byte width from the caller's pointer. The pitch in the initial data
            // is not consulted, so the source must hold at least that many bytes.
            std::memcpy(b->m_aData.data(), init->m_pData, d.m_nByteWidth);
            // The backend hears of a new buffer here only when it has contents. Textures differ:
            // they are announced through TextureMade even without data.
            if (IDeviceBackend* backend = m_pCore->Backend())
                backend->BufferWritten(b, false);
        }
        *out = b;
        return e_Ok;
    }

    HResult CreateTexture2D(const STexture2DDesc& din, const SSubresourceData* init, ITexture2D** out) override
    {
        if (!out)
            REFUSE("CreateTexture2D: no output pointer");
        *out = nullptr;
        // A working copy, because a mip count of 0 is replaced below by the real one. The texture
        // stores this copy, so code that reads its description never meets the 0.
        STexture2DDesc d = din;
        if (d.m_nWidth == 0 || d.m_nHeight == 0 || d.m_nWidth > kMaxTextureSize || d.m_nHeight > kMaxTextureSize)
            REFUSE("CreateTexture2D: size %ux%u out of range", d.m_nWidth, d.m_nHeight);
        // Plain formats have a size per texel and block-compressed ones a size per block. A format
        // with neither is refused.
        const uint32_t bytes = FormatBytes(d.m_nFormat), blockBytes = FormatBlockBytes(d.m_nFormat);
        if ((bytes == 0 && blockBytes == 0) || d.m_nFormat == e_FormatR16Uint)
            REFUSE("CreateTexture2D: format %u not supported for textures", d.m_nFormat);
        if (blockBytes && (d.m_nWidth % 4 || d.m_nHeight % 4))
            REFUSE("CreateTexture2D: a block-compressed texture of %ux%u is not made of whole 4 x 4 blocks",
                   d.m_nWidth, d.m_nHeight);
        // Counts the levels from the longer side down to 1. For 256x64 the side is halved 8 times,
        // from 256 to 1, which gives 9 levels; 300x200 also gives 9, since halving rounds down.
        uint32_t fullChain = 1;
        for (uint32_t s = std::max(d.m_nWidth, d.m_nHeight); s > 1; s >>= 1)
            ++fullChain;
        if (d.m_nMipLevels == 0)
            d.m_nMipLevels = fullChain;
        if (d.m_nMipLevels > fullChain)
            REFUSE("CreateTexture2D: %u mip levels for a %ux%u texture", d.m_nMipLevels, d.m_nWidth, d.m_nHeight);
        // The test for 0 matters to the cube test below as well, because 0 % 6 is 0 and would pass
        // it.
        if (d.m_nArraySize == 0 || d.m_nArraySize > 2048)
            REFUSE("CreateTexture2D: array size %u out of range", d.m_nArraySize);
        if (d.m_nSampleCount != 1 || d.m_nSampleQuality != 0)
            REFUSE("CreateTexture2D: only single-sampled textures are supported");
        if (d.m_nUsage > e_UsageStaging)
            REFUSE("CreateTexture2D: unknown usage %u", d.m_nUsage);
        if ((d.m_nMiscFlags & e_MiscTextureCube) && (d.m_nArraySize % 6 != 0))
            REFUSE("CreateTexture2D: a cube texture needs a multiple of 6 slices");
        if (HResult hr = CheckUsage("CreateTexture2D", d.m_nUsage, d.m_nBindFlags, d.m_nCpuAccess, init != nullptr))
            return hr;
        if (d.m_nBindFlags & ~uint32_t(e_BindShaderResource | e_BindRenderTarget | e_BindDepthStencil))
            REFUSE("CreateTexture2D: bind flags 0x%x not allowed on a texture", d.m_nBindFlags);
        if ((d.m_nBindFlags & e_BindRenderTarget) && (d.m_nBindFlags & e_BindDepthStencil))
            REFUSE("CreateTexture2D: a texture is not both a render target and a depth target");
        if ((d.m_nBindFlags & e_BindDepthStencil) && !IsDepthTextureFormat(d.m_nFormat))
            REFUSE("CreateTexture2D: format %u cannot be a depth target", d.m_nFormat);
        // The typeless RGBA8 format is let through although it is not renderable itself:
        // CreateRenderTargetView later demands a renderable typed format for the view.
        if ((d.m_nBindFlags & e_BindRenderTarget) && !IsRenderableFormat(d.m_nFormat) &&
            d.m_nFormat != e_FormatR8G8B8A8Typeless)
            REFUSE("CreateTexture2D: format %u cannot be a render target", d.m_nFormat);
        // A warning and not a refusal: creation goes on. Message records identical text once, so a
        // texture recreated every frame does not flood the list.
        if (d.m_nUsage == e_UsageDynamic && (d.m_nMipLevels != 1 || d.m_nArraySize != 1))
            m_pCore->Message(e_MessageWarning,
                             "CreateTexture2D: a dynamic texture of %u mips and %u slices is accepted here "
                             "although a strict driver allows one of each",
                             d.m_nMipLevels, d.m_nArraySize);
        auto* t = new CTextureMem(m_pCore);
        t->m_Desc = d;
        t->m_nTexelBytes = bytes;
        t->m_nBlockBytes = blockBytes;
        // One map marker per subresource, all starting as not mapped. It must follow the
        // assignment of m_Desc, from which the count comes.
        t->m_aMapped.assign(t->SubresourceCount(), 0);
        if (init)
        {
            // The initial data is an array with one entry per subresource, so a texture with mips
            // or slices needs as many entries as SubresourceCount gives.
            for (uint32_t s = 0; s < t->SubresourceCount(); ++s)
            {
                // The texture already exists at this point, so it is released before REFUSE leaves
                // the function.
                if (!init[s].m_pData)
                {
                    t->Release();
                    REFUSE("CreateTexture2D: initial data %u without a pointer", s);
                }
                // A pitch of 0 means the rows are packed without gaps.
                const uint32_t pitch = init[s].m_nRowPitch ? init[s].m_nRowPitch : t->RowPitch(s);
                if (pitch < t->RowPitch(s))
                {
                    t->Release();
                    REFUSE("CreateTexture2D: row pitch %u below the row size %u", pitch, t->RowPitch(s));
                }
                uint8_t* dst = t->Texels(s);
                const uint32_t rows = t->RowCount(s);
                // Copied row by row because the source rows may be padded. With a row size of 12
                // and a source pitch of 16, rows are read at 0, 16 and 32 and stored at 0, 12 and
                // 24. Reading row size bytes and not the pitch keeps the last row from running
                // past a source that lacks its final padding.
                for (uint32_t y = 0; y < rows; ++y)
                    std::memcpy(dst + size_t(y) * t->RowPitch(s),
                                static_cast<const uint8_t*>(init[s].m_pData) + size_t(y) * pitch, t->RowPitch(s));
            }
            // The backend is told after the whole copy has succeeded. Telling it inside the loop
            // above could leave it knowing a texture that a later bad entry causes to be released.
            if (IDeviceBackend* backend = m_pCore->Backend())
                for (uint32_t s = 0; s < t->SubresourceCount(); ++s)
                    backend->TextureWritten(t, s);
        }
        else if (IDeviceBackend* backend = m_pCore->Backend())
            backend->TextureMade(t);
        *out = t;
        return e_Ok;
    }

    HResult CreateShaderResourceView(IResource* res, const SSrvDesc* desc, IShaderResourceView** out) override
    {
        // A null resource is refused before the output is cleared, so in that one case the
        // caller's pointer keeps its old value. The other two view methods do the same.
        if (!out || !res)
            REFUSE("CreateShaderResourceView: null resource or output");
        *out = nullptr;
        // Must precede the cast below, which is unchecked and valid for textures alone.
        if (!res->IsTexture())
            REFUSE("CreateShaderResourceView: buffers cannot be viewed as textures here");
        auto* tex = static_cast<CTextureMem*>(res);
        if (!(tex->m_Desc.m_nBindFlags & e_BindShaderResource))
            REFUSE("CreateShaderResourceView: '%s' was not made with the shader-resource bind flag",
                   tex->GetDebugName());
        // ViewFormat answers 0 for a format that cannot view this texture. A missing description
        // asks for the texture's own format, so a typeless texture cannot be viewed without one.
        const uint32_t f = ViewFormat(tex, desc ? desc->m_nFormat : 0);
        if (!f || !IsSampleableFormat(f))
            REFUSE("CreateShaderResourceView: format %u does not view '%s' (format %u)",
                   desc ? desc->m_nFormat : 0, tex->GetDebugName(), tex->m_Desc.m_nFormat);
        // Without a description the view is 2D, even for a cube texture; a cube view has to be
        // asked for.
        const uint32_t dim = desc ? desc->m_nDimension : e_SrvTexture2D;
        if (dim != e_SrvTexture2D && dim != e_SrvTextureCube)
            REFUSE("CreateShaderResourceView: dimension %u not supported", dim);
        if (dim == e_SrvTextureCube && !(tex->m_Desc.m_nMiscFlags & e_MiscTextureCube))
            REFUSE("CreateShaderResourceView: cube view of a texture that is not a cube");
        auto* v = new CSrvMem(m_pCore, res, f);
        v->m_nDimension = dim;
        *out = v;
        return e_Ok;
    }

    HResult CreateRenderTargetView(IResource* res, const SRtvDesc* desc, IRenderTargetView** out) override
    {
        if (!out || !res)
            REFUSE("CreateRenderTargetView: null resource or output");
        *out = nullptr;
        // The order of the two tests matters: the cast on the right is reached only when IsTexture
        // has said yes.
        if (!res->IsTexture() || !(static_cast<CTextureMem*>(res)->m_Desc.m_nBindFlags & e_BindRenderTarget))
            REFUSE("CreateRenderTargetView: '%s' was not made with the render-target bind flag", res->GetDebugName());
        auto* tex = static_cast<CTextureMem*>(res);
        const uint32_t f = ViewFormat(tex, desc ? desc->m_nFormat : 0);
        if (!f || !IsRenderableFormat(f))
            REFUSE("CreateRenderTargetView: format %u cannot render into '%s'", f, tex->GetDebugName());
        *out = new CRtvMem(m_pCore, res, f);
        return e_Ok;
    }

    HResult CreateDepthStencilView(IResource* res, const SDsvDesc* desc, IDepthStencilView** out) override
    {
        if (!out || !res)
            REFUSE("CreateDepthStencilView: null resource or output");
        *out = nullptr;
        if (!res->IsTexture() || !(static_cast<CTextureMem*>(res)->m_Desc.m_nBindFlags & e_BindDepthStencil))
            REFUSE("CreateDepthStencilView: '%s' was not made with the depth-stencil bind flag", res->GetDebugName());
        auto* tex = static_cast<CTextureMem*>(res);
        const uint32_t f = ViewFormat(tex, desc ? desc->m_nFormat : 0);
        if (!f || !IsDepthFormat(f))
            REFUSE("CreateDepthStencilView: format %u is not a depth format for '%s'", f, tex->GetDebugName());
        // The flags make depth, stencil or both read-only. Other bits are refused, and any flag at
        // all needs feature level 11_0, so a caller on 10_0 or 10_1 must manage with a writable
        // view.
        const uint32_t flags = desc ? desc->m_nFlags : 0;
        if (flags & ~uint32_t(e_DsvReadOnlyDepth | e_DsvReadOnlyStencil))
            REFUSE("CreateDepthStencilView: unknown flags 0x%x", flags);
        if (flags && m_pCore->m_nFeatureLevel < e_FeatureLevel11_0)
            REFUSE("CreateDepthStencilView: read-only depth views need feature level 11_0");
        auto* v = new CDsvMem(m_pCore, res, f);
        v->m_nFlags = flags;
        *out = v;
        return e_Ok;
    }

    HResult CreateVertexShader(const void* code, size_t length, IVertexShader** out) override
    {
        return CreateShader<CVertexShaderMem>(code, length, true, out);
    }
    HResult CreatePixelShader(const void* code, size_t length, IPixelShader** out) override
    {
        return CreateShader<CPixelShaderMem>(code, length, false, out);
    }

    HResult CreateInputLayout(const SInputElementDesc* el, uint32_t count, const void* code, size_t length,
                              IInputLayout** out) override
    {
        if (!out)
            REFUSE("CreateInputLayout: no output pointer");
        *out = nullptr;
        // The test hooks answer e_Fail where bad arguments give e_InvalidArg, so a test can tell a
        // forced failure from a real refusal.
        if (DeviceTestHooks().m_bFailInputLayouts)
        {
            m_pCore->Message(e_MessageError, "CreateInputLayout: refused (test hook)");
            return e_Fail;
        }
        if (!el || count == 0 || count > 32)
            REFUSE("CreateInputLayout: %u elements (1 to 32)", count);
        SShaderBlobInfo info;
        std::string err;
        // The layout is checked against the vertex shader's inputs, so code that fails to parse
        // and code for a pixel shader are both turned down.
        if (!ParseShaderBlob(code, length, &info, &err) || !info.m_bVertex)
            REFUSE("CreateInputLayout: the shader code is not a vertex program (%s)", err.c_str());
        // Everything below may leave through REFUSE, and the guard then destroys the half-built
        // layout.
        auto* layout = new CInputLayoutMem(m_pCore);
        TRef<CInputLayoutMem> guard(layout);
        layout->Release(); // the guard holds the only reference until success
        // For each input slot, the byte just past the last element placed there. It is what an
        // element with e_AppendAligned gets as its offset.
        uint32_t nextOffset[kInputSlots] = {};
        for (uint32_t i = 0; i < count; ++i)
        {
            const SInputElementDesc& e = el[i];
            if (!e.m_sSemantic || !*e.m_sSemantic)
                REFUSE("CreateInputLayout: element %u has no semantic", i);
            if (!IsVertexFormat(e.m_nFormat))
                REFUSE("CreateInputLayout: element %u (%s%u) has format %u, not a vertex format", i,
                       e.m_sSemantic, e.m_nSemanticIndex, e.m_nFormat);
            if (e.m_nInputSlot >= kInputSlots)
                REFUSE("CreateInputLayout: element %u reads input slot %u", i, e.m_nInputSlot);
            if (e.m_nClass > e_PerInstance)
                REFUSE("CreateInputLayout: element %u has an unknown classification", i);
            SLayoutElement le;
            le.m_sSemantic = e.m_sSemantic;
            le.m_nIndex = e.m_nSemanticIndex;
            le.m_nFormat = e.m_nFormat;
            le.m_nSlot = e.m_nInputSlot;
            le.m_nOffset = e.m_nAlignedByteOffset == e_AppendAligned ? nextOffset[e.m_nInputSlot]
                                                                      : e.m_nAlignedByteOffset;
            // Advanced for explicit offsets too. If a 12-byte element is appended to an empty slot
            // it lies at 0 and the next at 12; if the second instead gives offset 16 and is 8
            // bytes long, a third appended one lies at 24. Slots advance independently.
            nextOffset[e.m_nInputSlot] = le.m_nOffset + FormatBytes(e.m_nFormat);
            le.m_nClass = e.m_nClass;
            le.m_nStepRate = e.m_nStepRate;
            // Semantic names are compared without regard to case, so "Position" 0 and "POSITION" 0
            // clash, while the same name with another index is a different element.
            for (const SLayoutElement& other : layout->m_aElements)
                if (strcasecmp(other.m_sSemantic.c_str(), le.m_sSemantic.c_str()) == 0 && other.m_nIndex == le.m_nIndex)
                    REFUSE("CreateInputLayout: %s%u given twice", e.m_sSemantic, e.m_nSemanticIndex);
            // Ties the element to the shader register of the input with the same name and index.
            // System values are skipped, as they do not come from vertex buffers. An element the
            // shader does not read is kept with its default register and is no error.
            for (const SSignatureElement& s : info.m_aInputs)
                if (s.m_nSystemValue == 0 && strcasecmp(s.m_sName.c_str(), le.m_sSemantic.c_str()) == 0 &&
                    s.m_nIndex == le.m_nIndex)
                    le.m_nRegister = int32_t(s.m_nRegister);
            layout->m_aElements.push_back(std::move(le));
        }
        // The reverse check: the layout may give more than the shader reads, but not less. It runs
        // after all elements have their registers, since it looks the inputs up by register and
        // the elements may come in any order.
        for (const SSignatureElement& s : info.m_aInputs)
        {
            if (s.m_nSystemValue != 0)
                continue;
            bool found = false;
            for (const SLayoutElement& le : layout->m_aElements)
                found |= le.m_nRegister == int32_t(s.m_nRegister);
            if (!found)
                REFUSE("CreateInputLayout: the vertex shader reads %s%u, which the layout does not give",
                       s.m_sName.c_str(), s.m_nIndex);
        }
        // This reference is the caller's. The guard drops its own on return, which leaves a count
        // of one.
        layout->AddRef();
        *out = layout;
        return e_Ok;
    }

    HResult CreateBlendState(const SBlendDesc& d, IBlendState** out) override
    {
        if (!out)
            REFUSE("CreateBlendState: no output pointer");
        *out = nullptr;
        // All eight targets are checked, so the caller must fill in valid factors and operations
        // even for targets it does not use.
        for (int i = 0; i < 8; ++i)
        {
            const SRenderTargetBlendDesc& t = d.m_aTargets[i];
            // The write mask has one bit for each of four channels, so 15 is the highest value.
            if (!Blend(t.m_nSrc) || !Blend(t.m_nDest) || !Blend(t.m_nSrcAlpha) || !Blend(t.m_nDestAlpha) ||
                t.m_nOp < e_BlendOpAdd || t.m_nOp > e_BlendOpMax || t.m_nOpAlpha < e_BlendOpAdd ||
                t.m_nOpAlpha > e_BlendOpMax || t.m_nWriteMask > 15)
                REFUSE("CreateBlendState: target %d has an invalid description", i);
            // Alpha is a single value, so a factor that supplies a separate number per colour
            // channel makes no sense for it.
            if (IsColourFactor(t.m_nSrcAlpha) || IsColourFactor(t.m_nDestAlpha))
                REFUSE("CreateBlendState: target %d uses a colour factor for alpha", i);
        }
        auto* s = new CBlendMem(m_pCore);
        s->m_Desc = d;
        *out = s;
        return e_Ok;
    }

    HResult CreateDepthStencilState(const SDepthStencilDesc& d, IDepthStencilState** out) override
    {
        if (!out)
            REFUSE("CreateDepthStencilState: no output pointer");
        *out = nullptr;
        auto cmp = [](uint32_t c) { return c >= e_CmpNever && c <= e_CmpAlways; };
        auto op = [](uint32_t o) { return o >= e_StencilKeep && o <= e_StencilDecr; };
        // Both faces are checked on every call, so a description must carry valid stencil
        // operations for front and back even if it has no use for them.
        const SStencilOpDesc* faces[2] = {&d.m_Front, &d.m_Back};
        for (const SStencilOpDesc* f : faces)
            if (!cmp(f->m_nFunc) || !op(f->m_nFailOp) || !op(f->m_nDepthFailOp) || !op(f->m_nPassOp))
                REFUSE("CreateDepthStencilState: invalid stencil operations");
        if (!cmp(d.m_nDepthFunc) || d.m_nDepthWriteMask > 1)
            REFUSE("CreateDepthStencilState: invalid depth function or write mask");
        auto* s = new CDepthStencilMem(m_pCore);
        s->m_Desc = d;
        *out = s;
        return e_Ok;
    }

    HResult CreateRasterizerState(const SRasterizerDesc& d, IRasterizerState** out) override
    {
        if (!out)
            REFUSE("CreateRasterizerState: no output pointer");
        *out = nullptr;
        // Fill and cull are the fields checked here; the rest of the description is stored as
        // given.
        if (d.m_nFill < e_FillWireframe || d.m_nFill > e_FillSolid || d.m_nCull < e_CullNone || d.m_nCull > e_CullBack)
            REFUSE("CreateRasterizerState: invalid fill %u or cull %u", d.m_nFill, d.m_nCull);
        auto* s = new CRasterizerMem(m_pCore);
        s->m_Desc = d;
        *out = s;
        return e_Ok;
    }

    HResult CreateSamplerState(const SSamplerDesc& d, ISamplerState** out) override
    {
        if (!out)
            REFUSE("CreateSamplerState: no output pointer");
        *out = nullptr;
        auto addr = [](uint32_t a) { return a >= e_AddressWrap && a <= e_AddressMirrorOnce; };
        if (!addr(d.m_nAddressU) || !addr(d.m_nAddressV) || !addr(d.m_nAddressW))
            REFUSE("CreateSamplerState: invalid address mode");
        // The anisotropy is looked at for the anisotropic filter alone, so other filters may leave
        // it at 0.
        if (d.m_nFilter == e_FilterAnisotropic && (d.m_nMaxAnisotropy < 1 || d.m_nMaxAnisotropy > 16))
            REFUSE("CreateSamplerState: anisotropy %u out of 1..16", d.m_nMaxAnisotropy);
        // Equal limits are allowed and pin sampling to one level of detail.
        if (d.m_fMinLod > d.m_fMaxLod)
            REFUSE("CreateSamplerState: minimum LOD above maximum");
        auto* s = new CSamplerMem(m_pCore);
        s->m_Desc = d;
        *out = s;
        return e_Ok;
    }

    HResult CreateQuery(const SQueryDesc& d, IQuery** out) override
    {
        if (!out)
            REFUSE("CreateQuery: no output pointer");
        *out = nullptr;
        if (DeviceTestHooks().m_bFailQueries)
        {
            m_pCore->Message(e_MessageError, "CreateQuery: refused (test hook)");
            return e_Fail;
        }
        if (d.m_nQuery > e_QueryPipelineStatistics)
            REFUSE("CreateQuery: query kind %u not supported", d.m_nQuery);
        auto* q = new CQueryMem(m_pCore);
        q->m_nKind = d.m_nQuery;
        *out = q;
        return e_Ok;
    }

    HResult CreateDeferredContext(uint32_t flags, IContext** out) override
    {
        if (!out)
            REFUSE("CreateDeferredContext: no output pointer");
        *out = nullptr;
        if (DeviceTestHooks().m_bFailDeferredContexts)
        {
            m_pCore->Message(e_MessageError, "CreateDeferredContext: refused (test hook)");
            return e_Fail;
        }
        // Checked after the hook, so with the hook set even bad flags give e_Fail.
        if (flags != 0)
            REFUSE("CreateDeferredContext: flags must be 0");
        *out = new CMemoryContext(m_pCore, e_ContextDeferred);
        return e_Ok;
    }

    std::vector<SDeviceMessage> GetMessages() const override { return m_pCore->Messages(); }
    void ClearMessages() override { m_pCore->ClearMessages(); }
    void SetMessageEcho(bool bOn) override { m_pCore->SetEcho(bOn); }
    void SetMessageListener(MessageListener pfn, void* pUser) override { m_pCore->SetListener(pfn, pUser); }
    std::vector<STraceRecord> GetTrace() const override { return m_pCore->TraceRecords(); }
    void ClearTrace() override { m_pCore->ClearTrace(); }
    // Switches recording alone: records already taken stay until ClearTrace.
    void SetTraceEnabled(bool bOn) override { m_pCore->m_bTraceEnabled = bOn; }

private:
    // Checks that usage, bind flags, CPU access and initial data fit together, for buffers and
    // textures alike. The result is non-zero on refusal, which lets callers return it straight
    // from an if; sWhat puts the caller's name into the message.
    HResult CheckUsage(const char* sWhat, uint32_t usage, uint32_t bind, uint32_t cpu, bool hasInit)
    {
        if (cpu & ~uint32_t(e_CpuAccessRead | e_CpuAccessWrite))
            REFUSE("%s: unknown CPU access flags 0x%x", sWhat, cpu);
        switch (usage)
        {
        case e_UsageDefault:
            if (cpu)
                REFUSE("%s: default usage takes no CPU access", sWhat);
            break;
        case e_UsageImmutable:
            if (cpu || !hasInit)
                REFUSE("%s: immutable usage needs initial data and no CPU access", sWhat);
            break;
        case e_UsageDynamic:
            // An exact comparison, so read and write access together is refused as well as no
            // access at all.
            if (cpu != e_CpuAccessWrite)
                REFUSE("%s: dynamic usage takes CPU write access only", sWhat);
            if (bind & (e_BindRenderTarget | e_BindDepthStencil))
                REFUSE("%s: dynamic usage cannot be an output", sWhat);
            break;
        case e_UsageStaging:
            if (bind)
                REFUSE("%s: staging usage takes no bind flags", sWhat);
            // Staging accepts read, write or both, but needs at least one, since it cannot be
            // bound to the pipeline either.
            if (!cpu)
                REFUSE("%s: staging usage needs CPU access", sWhat);
            break;
        }
        return e_Ok;
    }

    // The format a view of tex gets: the resource's when not given; a given format must be of the same
    // family and, for a typed resource, the same format.
    static uint32_t ViewFormat(const CTextureMem* tex, uint32_t f)
    {
        const uint32_t rf = tex->m_Desc.m_nFormat;
        // A typeless resource has no format of its own to fall back on, so the view must name one;
        // the 0 makes the callers refuse.
        if (f == 0)
            return IsTypelessFormat(rf) ? 0 : rf;
        // A view format is itself never typeless. A typeless RGBA8 texture asked for
        // e_FormatR8G8B8A8Unorm passes this test and the next and gets that format, whereas a
        // typed texture asked for a relative of its own format fails the next one.
        if (IsTypelessFormat(f) || FormatFamily(f) != FormatFamily(rf))
            return 0;
        if (!IsTypelessFormat(rf) && f != rf)
            return 0;
        return f;
    }
    // The two constant-factor values are tested separately from the range that runs from zero to
    // the saturated source alpha.
    static bool Blend(uint32_t f) { return (f >= e_BlendZero && f <= e_BlendSrcAlphaSat) || f == e_BlendFactor || f == e_BlendInvFactor; }
    static bool IsColourFactor(uint32_t f)
    {
        return f == e_BlendSrcColor || f == e_BlendInvSrcColor || f == e_BlendDestColor || f == e_BlendInvDestColor;
    }

    template <class T, class I> HResult CreateShader(const void* code, size_t length, bool vertex, I** out)
    {
        const char* stage = vertex ? "CreateVertexShader" : "CreatePixelShader";
        if (!out)
            REFUSE("%s: no output pointer", stage);
        *out = nullptr;
        SShaderBlobInfo info;
        std::string err;
        if (!ParseShaderBlob(code, length, &info, &err))
            REFUSE("%s: %s", stage, err.c_str());
        // Code that parses well but belongs to the other stage is refused here, before an object
        // is made.
        if (info.m_bVertex != vertex)
            REFUSE("%s: the code is a %s program", stage, info.m_bVertex ? "vertex" : "pixel");
        auto* s = new T(m_pCore);
        // From here on the details are read from s->m_Info, because info has been moved from.
        s->m_Info = std::move(info);
        s->m_pProgram = FindSoftwareProgram(s->m_Info.m_sProgram.c_str(), vertex);
        // A named program that is not found costs a warning, not a failure: the shader is created
        // with a null program. An empty name gives no warning.
        if (!s->m_Info.m_sProgram.empty() && !s->m_pProgram)
            m_pCore->Message(e_MessageWarning, "%s: no built-in program \"%s\"; its draws draw nothing", stage,
                             s->m_Info.m_sProgram.c_str());
        s->SetDebugName(s->m_Info.m_sProgram.c_str());
        *out = s;
        return e_Ok;
    }

    // Made in the constructor and never null. The device holds one counted reference to it.
    CMemoryContext* m_pImmediate;
};

// ---- [SECTION] swap chain ---------------------------------------------------------------------------

class CMemorySwapChain : public TObject<ISwapChain>
{
public:
    CMemorySwapChain(std::shared_ptr<CDeviceCore> core, const SSwapChainDesc& d, CMemoryContext* ctx)
        : TObject(core), m_Desc(d), m_pContext(ctx)
    {
        // Assignment to the reference adds a count to the one from creation, and the Release that
        // follows takes the surplus away. Their order matters: releasing first would destroy the
        // texture.
        m_pBack = new CTextureMem(core);
        m_pBack->Release(); // held by the reference alone
        STexture2DDesc& t = m_pBack->m_Desc;
        t.m_nWidth = d.m_nWidth;
        t.m_nHeight = d.m_nHeight;
        // Fixed rather than taken from the description; CreateMemoryDevice accepts no other format
        // for a chain.
        t.m_nFormat = e_FormatR8G8B8A8Unorm;
        t.m_nBindFlags = e_BindRenderTarget | e_BindShaderResource;
        m_pBack->m_aMapped.assign(1, 0);
        m_pBack->SetDebugName("BackBuffer");
        m_aFrame.assign(size_t(d.m_nWidth) * d.m_nHeight, 0);
    }
    HResult GetBuffer(uint32_t index, ITexture2D** out) override
    {
        if (index != 0 || !out)
        {
            m_pCore->Message(e_MessageError, "GetBuffer: only buffer 0 exists");
            return e_InvalidArg;
        }
        m_pBack->AddRef();
        *out = m_pBack.get();
        return e_Ok;
    }
    // The second argument is ignored. A sync interval of 0 to 4 is accepted, and it has an effect
    // only when the backend shows the frame itself.
    HResult Present(uint32_t syncInterval, uint32_t) override
    {
        if (syncInterval > 4)
        {
            m_pCore->Message(e_MessageError, "Present: sync interval %u above 4", syncInterval);
            return e_InvalidArg;
        }
        IDeviceBackend* backend = m_pCore->Backend();
        if (backend && backend->DrawsIntoWindow())
        {
            // The GPU copies the frame into the window; the CPU copy is read only when someone wants it.
            backend->ShowInWindow(m_pBack.get(), syncInterval);
            {
                std::lock_guard<std::mutex> lock(m_FrameMutex);
                m_bFrameStale = true;
            }
            // Counted and traced before the listener runs, so a listener that asks for the present
            // count finds this frame included.
            ++m_nPresents;
            m_pContext->TracePresent(m_pBack->GetDebugName());
            if (m_pfnListener)
            {
                // A listener needs the texels, so setting one forces a read-back on each present.
                // GetFrameImage takes the frame mutex itself, which is why the block above has
                // already given it up.
                const std::vector<uint32_t>& frame = GetFrameImage();
                m_pfnListener(m_pListenerUser, frame.data(), m_Desc.m_nWidth, m_Desc.m_nHeight);
            }
            return e_Ok;
        }
        {
            // Here the copy is refreshed straight away. A backend is asked for the texels; without
            // one they come from the texture's own memory. If the read fails, or nothing ever
            // touched the back buffer, the frame becomes all zeros instead of keeping the previous
            // picture.
            std::lock_guard<std::mutex> lock(m_FrameMutex);
            m_bFrameStale = false;
            if (backend)
            {
                if (!backend->ReadTexture(m_pBack.get(), m_aFrame.data(), m_aFrame.size()))
                    std::fill(m_aFrame.begin(), m_aFrame.end(), 0u);
            }
            else if (const uint8_t* p = m_pBack->TexelsIfMade(0))
                std::memcpy(m_aFrame.data(), p, m_aFrame.size() * 4);
            else
                std::fill(m_aFrame.begin(), m_aFrame.end(), 0u);
        }
        ++m_nPresents;
        m_pContext->TracePresent(m_pBack->GetDebugName());
        // Called with the frame mutex released, so the listener may itself call GetFrameImage or
        // SaveFramePng.
        if (m_pfnListener)
            m_pfnListener(m_pListenerUser, m_aFrame.data(), m_Desc.m_nWidth, m_Desc.m_nHeight);
        // A chain without a window skips this step. Failure to show the frame is a warning and
        // Present still succeeds, because the frame copy is complete.
        if (m_Desc.m_pWindow && !ShowFrameInWindow(m_Desc.m_pWindow, m_aFrame.data(), m_Desc.m_nWidth, m_Desc.m_nHeight))
            m_pCore->Message(e_MessageWarning, "Present: the frame could not be shown in the window");
        return e_Ok;
    }
    HResult SetFullscreenState(bool b) override
    {
        // The state is recorded and reported back, nothing more; neither the window nor the back
        // buffer changes.
        m_bFullScreen = b;
        return e_Ok;
    }
    bool GetFullscreenState() const override { return m_bFullScreen; }
    HResult MakeWindowAssociation(uint32_t flags) override
    {
        m_nAssociation = flags;
        return e_Ok;
    }
    uint32_t GetWindowAssociation() const override { return m_nAssociation; }
    const SSwapChainDesc& GetDesc() const override { return m_Desc; }
    uint64_t GetPresentCount() const override { return m_nPresents; }
    // A frame the GPU showed in the window is read back here, once, when first asked for (the back buffer
    // holds it until the next frame is drawn).
    const std::vector<uint32_t>& GetFrameImage() const override
    {
        // The reference returned is to the chain's own buffer and outlives this lock, so its
        // contents change with a later present. Copy it to keep a frame.
        std::lock_guard<std::mutex> lock(m_FrameMutex);
        if (m_bFrameStale)
        {
            // Cleared before the read, so a failed read is not tried again: the frame stays all
            // zeros until the next present.
            m_bFrameStale = false;
            IDeviceBackend* backend = m_pCore->Backend();
            if (!backend || !backend->ReadTexture(m_pBack.get(), m_aFrame.data(), m_aFrame.size()))
                std::fill(m_aFrame.begin(), m_aFrame.end(), 0u);
        }
        return m_aFrame;
    }
    bool ReadWindowFrame(std::vector<uint32_t>* pTexels, uint32_t* pWidth, uint32_t* pHeight) const override
    {
        // Reads the window itself, not the back buffer, and so works only with a backend that
        // draws there. In other cases it returns false and leaves the outputs alone.
        IDeviceBackend* backend = m_pCore->Backend();
        return backend && backend->DrawsIntoWindow() && backend->ReadWindow(pTexels, pWidth, pHeight);
    }
    void SetPresentListener(PresentListener pfn, void* pUser) override
    {
        m_pfnListener = pfn;
        m_pListenerUser = pUser;
    }
    bool SaveFramePng(const char* sPath) const override
    {
        // May trigger the read-back of a frame that so far exists only on the GPU.
        const std::vector<uint32_t>& frame = GetFrameImage();
        if (!sPath || !SaveRgba8Png(sPath, frame.data(), m_Desc.m_nWidth, m_Desc.m_nHeight))
        {
            m_pCore->Message(e_MessageError, "SaveFramePng: cannot write \"%s\"", sPath ? sPath : "(null)");
            return false;
        }
        return true;
    }

private:
    SSwapChainDesc m_Desc;
    TRef<CTextureMem> m_pBack;
    // A counted reference, so Present can still record its trace after the device has been
    // released.
    TRef<CMemoryContext> m_pContext;
    mutable std::mutex m_FrameMutex;    // guards the frame copy and its staleness
    mutable std::vector<uint32_t> m_aFrame;
    mutable bool m_bFrameStale = false; // the window shows a frame not yet read back
    uint64_t m_nPresents = 0;
    bool m_bFullScreen = false;
    uint32_t m_nAssociation = 0;
    PresentListener m_pfnListener = nullptr;
    void* m_pListenerUser = nullptr;
};

// One set of hooks for the whole process. The failure flags are read on each call and so affect
// existing devices too, while the driver mask and the feature level limit count only when a device
// is created.
SDeviceTestHooks s_Hooks;

} // namespace

// ---- [SECTION] creation and test hooks --------------------------------------------------------------

SDeviceTestHooks& DeviceTestHooks() { return s_Hooks; }
// Assigns defaults to the same object, so references obtained from DeviceTestHooks stay valid.
void ResetDeviceTestHooks() { s_Hooks = SDeviceTestHooks(); }

// Checks all arguments, picks a feature level, then builds core, backend, device and chain in that
// order. Every refusal comes before the device exists, so no failure path has a device or chain to
// release. Nothing is logged for a failure here; the result code is the only sign.
HResult CreateMemoryDevice(uint32_t driverType, uint32_t flags, const uint32_t* levels, uint32_t levelCount,
                           const SSwapChainDesc* chainDesc, ISwapChain** outChain, IDevice** outDevice,
                           uint32_t* outLevel, IContext** outContext, const BackendFactory& makeBackend)
{
    // Cleared ahead of every check, so any failure leaves null pointers. The level is not cleared
    // and is written on success alone.
    if (outChain) *outChain = nullptr;
    if (outDevice) *outDevice = nullptr;
    if (outContext) *outContext = nullptr;
    if (driverType != e_DriverHardware && driverType != e_DriverWarp && driverType != e_DriverReference)
        return e_InvalidArg;
    // The first test keeps the shift below the width of the mask, where a larger count would be
    // undefined.
    if (driverType < 32 && (s_Hooks.m_nRefusedDriverMask & (1u << driverType)))
        return e_Unsupported;
    if ((chainDesc && !outChain) || flags != 0)
        return e_InvalidArg;
    if (chainDesc && (chainDesc->m_nWidth == 0 || chainDesc->m_nHeight == 0 || chainDesc->m_nWidth > kMaxTextureSize ||
                      chainDesc->m_nHeight > kMaxTextureSize || chainDesc->m_nFormat != e_FormatR8G8B8A8Unorm ||
                      chainDesc->m_nSampleCount != 1 || chainDesc->m_nBufferCount < 1))
        return e_InvalidArg;
    static const uint32_t kDefault[] = {e_FeatureLevel11_0, e_FeatureLevel10_1, e_FeatureLevel10_0};
    if (!levels || levelCount == 0)
    {
        levels = kDefault;
        levelCount = 3;
    }
    // A hook value of 0 means no limit is set, and 11_0 then applies as the highest level.
    const uint32_t cap = s_Hooks.m_nMaxFeatureLevel ? s_Hooks.m_nMaxFeatureLevel : e_FeatureLevel11_0;
    uint32_t granted = 0;
    // Takes the first acceptable entry in the caller's order, not the highest. The list 10_0, 11_0
    // grants 10_0, and the default list with a limit of 10_1 passes over 11_0 and grants 10_1.
    // Unknown levels are skipped rather than refused.
    for (uint32_t i = 0; i < levelCount && !granted; ++i)
        if ((levels[i] == e_FeatureLevel11_0 || levels[i] == e_FeatureLevel10_1 || levels[i] == e_FeatureLevel10_0) &&
            levels[i] <= cap)
            granted = levels[i];
    if (!granted)
        return e_Unsupported;
    auto core = std::make_shared<CDeviceCore>();
    core->m_nFeatureLevel = granted;
    // An empty factory is fine and gives a device without a backend, working in CPU memory. A
    // factory that returns null fails the whole creation. The backend is set before the device is
    // made, so objects built from the core find it in place.
    if (makeBackend && !(core->m_pBackend = makeBackend(core.get())))
        return e_Unsupported;
    auto* dev = new CMemoryDevice(core);
    if (chainDesc)
        *outChain = new CMemorySwapChain(core, *chainDesc, dev->Immediate());
    if (outLevel)
        *outLevel = granted;
    if (outContext)
        dev->GetImmediateContext(outContext);
    // The reference from creation passes to the caller. If the caller wants no device, it is
    // released here; a chain or context already handed out holds its own references and goes on
    // working.
    if (outDevice)
        *outDevice = dev;
    else
        dev->Release();
    return e_Ok;
}

} // namespace Gpu
