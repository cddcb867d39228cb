// Contexts of the memory device: state binding, map rules, clears, copies, queries, deferred recording
// and replay. Drawing itself is in MemoryRaster.cpp.
//
// A deferred context keeps its own state and records every call as a command; its command list starts
// by setting the state the recording started from. Executing a list on the immediate context starts from
// the cleared state and afterwards restores the context's own state or clears it.
#include "platform/render/MemoryDevice_local.h"

#include "platform/render/GpuFormats_local.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Gpu
{

// Turns a call number into the name used in error messages and traces. A number outside the table
// gives "?", so the result can be printed without a check.
const char* CallName(uint32_t call)
{
    // Indexed by call number, so the strings must stand in the order of the e_Call values. A
    // string missing from the list raises no compile error: it shifts the names after it and
    // leaves a null pointer at the end.
    static const char* const kNames[e_CallCount] = {
        "PSSetShaderResources", "PSSetSamplers", "PSSetConstantBuffers", "VSSetConstantBuffers", "VSSetShader",
        "PSSetShader", "IASetInputLayout", "IASetVertexBuffers", "IASetIndexBuffer", "IASetPrimitiveTopology",
        "Draw", "DrawIndexed", "DrawIndexedInstanced", "Map", "Unmap", "OMSetRenderTargets", "OMSetBlendState",
        "OMSetDepthStencilState", "RSSetState", "RSSetViewports", "ClearRenderTargetView",
        "ClearDepthStencilView", "ClearState", "FinishCommandList", "ExecuteCommandList", "Begin", "End",
        "GetData", "CopyResource", "UpdateSubresource", "Present"};
    return call < e_CallCount ? kNames[call] : "?";
}

namespace
{
// The address of a thread-local variable serves as the thread's id: it differs between threads
// alive at the same time and is never 0, which leaves 0 free to mean "no owner" in m_nOwner.
uintptr_t ThisThreadId()
{
    static thread_local char s_cMarker;
    return reinterpret_cast<uintptr_t>(&s_cMarker);
}
// An unchecked downcast from interface to implementation; null stays null. The caller must already
// know the concrete type, which is why resources are asked IsTexture() before they are cast to
// CTextureMem or CBufferMem.
template <class T, class I> T* Impl(I* p) { return static_cast<T*>(p); }
} // namespace

// Admits one thread at a time into a context (nested calls of that thread pass); a second thread's call
// is refused with an error message and does nothing.
struct SContextEntry
{
    explicit SContextEntry(CMemoryContext* ctx, const char* sCall) : m_pCtx(ctx)
    {
        const uintptr_t me = ThisThreadId();
        uintptr_t expected = 0;
        // When the exchange fails, it writes the current owner into expected. The second test
        // therefore recognises a nested call of the owning thread, while another thread's id falls
        // through to the error.
        if (ctx->m_nOwner.compare_exchange_strong(expected, me) || expected == me)
        {
            // Only the owning thread gets here, and the depth counts its nested calls so that the
            // outermost one alone gives the context up.
            ++ctx->m_nDepth;
            m_bOk = true;
            // The hook runs after ownership is taken, so a test can keep the context occupied here
            // while a second thread tries to call it.
            if (const SDeviceTestHooks& h = DeviceTestHooks(); h.m_pfnInsideCall)
                h.m_pfnInsideCall(h.m_pInsideCallUser);
        }
        else
            ctx->Core().Message(e_MessageError, "%s: the context is in use by another thread; call dropped", sCall);
    }
    ~SContextEntry()
    {
        // A refused entry never raised the depth and must not lower it. While a list is replayed,
        // a recorded Draw takes the depth from 1 to 2 and back to 1, and the context is released
        // only when ExecuteCommandList itself returns.
        if (m_bOk && --m_pCtx->m_nDepth == 0)
            m_pCtx->m_nOwner.store(0);
    }
    explicit operator bool() const { return m_bOk; }
    CMemoryContext* m_pCtx;
    bool m_bOk = false;
};

// Only for methods that return void, because it returns without a value; methods with an HResult
// write the same steps out. entry_ lives to the end of the calling method and holds the context
// that long. A dropped call is not counted. The last statement lacks its semicolon because the
// user of the macro supplies it.
#define ENTER(call)                                                                                       \
    SContextEntry entry_(this, CallName(call));                                                           \
    if (!entry_)                                                                                          \
        return;                                                                                           \
    Count(call)

// Joins the open labels from the outermost inwards, so "Frame" with "Shadow" inside it gives
// "Frame/Shadow". With no open label the path is empty.
std::string CMemoryContext::LabelPath() const
{
    std::string s;
    // The bound is m_nLabels and not the vector's size: EndEvent leaves closed labels in m_aLabels
    // for reuse, and these must not show up in the path.
    for (size_t i = 0; i < m_nLabels; ++i)
        s += (s.empty() ? "" : "/") + m_aLabels[i];
    return s;
}

// Takes a snapshot of the bound state by debug name. Callers then overwrite what their call
// affects, such as the target of a clear, and hand the record to Core().Trace. With tracing off
// they get a default record.
STraceRecord CMemoryContext::MakeTrace(uint32_t call) const
{
    STraceRecord r;
    if (!Core().Tracing())
        return r; // empty strings: nothing allocated
    r.m_sLabels = LabelPath();
    r.m_sCall = CallName(call);
    // An unbound slot keeps its empty name, so the position in m_aTargets still tells the slot.
    for (int i = 0; i < 8; ++i)
        if (m_State.m_aRtv[i])
            r.m_aTargets[i] = m_State.m_aRtv[i]->GetResource()->GetDebugName();
    if (m_State.m_pDsv)
        r.m_sDepth = m_State.m_pDsv->GetResource()->GetDebugName();
    if (m_State.m_pVs) r.m_sVertexShader = m_State.m_pVs->GetDebugName();
    if (m_State.m_pPs) r.m_sPixelShader = m_State.m_pPs->GetDebugName();
    if (m_State.m_pBlend) r.m_sBlend = m_State.m_pBlend->GetDebugName();
    if (m_State.m_pDepthStencil) r.m_sDepthStencil = m_State.m_pDepthStencil->GetDebugName();
    if (m_State.m_pRasterizer) r.m_sRasterizer = m_State.m_pRasterizer->GetDebugName();
    r.m_nStencilRef = m_State.m_nStencilRef;
    std::memcpy(r.m_aBlendFactor, m_State.m_aBlendFactor, sizeof r.m_aBlendFactor);
    r.m_nTargetCount = m_State.m_nTargetCount;
    return r;
}

// Gives a present the same entry check, counter and trace record as the context's own calls. The
// back buffer's name replaces whatever happens to be bound as target 0.
void CMemoryContext::TracePresent(const char* sBackBuffer)
{
    SContextEntry entry(this, "Present");
    if (!entry)
        return;
    Count(e_CallPresent);
    STraceRecord r = MakeTrace(e_CallPresent);
    // The name is stored only when tracing, which keeps the record's strings empty and spares an
    // allocation otherwise.
    if (Core().Tracing())
        r.m_aTargets[0] = sBackBuffer;
    Core().Trace(std::move(r));
}

// ---- binding ----------------------------------------------------------------------------------------

void CMemoryContext::PSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views)
{
    ENTER(e_CallPSSetShaderResources);
    // Testing start first keeps 16 - start from wrapping, and comparing count with the rest avoids
    // an overflow in start + count. With start 14, a count of 2 passes and 3 is refused. A refused
    // call changes no slot and is not recorded.
    if (start >= 16 || count > 16 - start)
        return Core().Message(e_MessageError, "PSSetShaderResources: slots %u+%u out of 0..15", start, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // A null array unbinds the whole range, and a null entry unbinds its own slot.
        CSrvMem* v = views ? Impl<CSrvMem>(views[i]) : nullptr;
        if (v)
        {
            const IResource* res = v->GetResource();
            // A resource must not be read while it is written. A depth view flagged
            // e_DsvReadOnlyDepth does not count as an output here, so its texture may be tested
            // against and sampled at the same time.
            bool bound = m_State.m_pDsv && m_State.m_pDsv->GetResource() == res &&
                         !(m_State.m_pDsv->m_nFlags & e_DsvReadOnlyDepth);
            for (const auto& rtv : m_State.m_aRtv)
                bound |= rtv && rtv->GetResource() == res;
            if (bound)
            {
                Core().Message(e_MessageWarning, "PSSetShaderResources: '%s' is bound as an output; slot %u set to null",
                               res->GetDebugName(), start + i);
                // The output binding wins and only this slot is emptied; the other views of the
                // call are still bound. UnbindOutputsAsInputs settles the opposite order of calls,
                // where the input was there first.
                v = nullptr;
            }
        }
        m_State.m_aSrv[start + i] = v;
    }
    if (Deferred())
    {
        // The slots are read back after the checks, so a view refused above is recorded as null.
        // The TRefs keep the views alive for as long as the command exists, whatever the caller
        // releases meanwhile.
        std::vector<TRef<CSrvMem>> refs(m_State.m_aSrv + start, m_State.m_aSrv + start + count);
        // Replay goes through the public method again. The conflict test therefore runs a second
        // time, against the state of the executing context at that point.
        Record([start, refs](CMemoryContext& c) {
            std::vector<IShaderResourceView*> p;
            for (const auto& r : refs) p.push_back(r.get());
            c.PSSetShaderResources(start, uint32_t(p.size()), p.data());
        });
    }
}

void CMemoryContext::PSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers)
{
    ENTER(e_CallPSSetSamplers);
    if (start >= 16 || count > 16 - start)
        return Core().Message(e_MessageError, "PSSetSamplers: slots %u+%u out of 0..15", start, count);
    // Samplers have no conflict with outputs, so they go straight into the slots; a null array
    // clears the range.
    for (uint32_t i = 0; i < count; ++i)
        m_State.m_aSampler[start + i] = samplers ? Impl<CSamplerMem>(samplers[i]) : nullptr;
    if (Deferred())
    {
        std::vector<TRef<CSamplerMem>> refs(m_State.m_aSampler + start, m_State.m_aSampler + start + count);
        Record([start, refs](CMemoryContext& c) {
            std::vector<ISamplerState*> p;
            for (const auto& r : refs) p.push_back(r.get());
            c.PSSetSamplers(start, uint32_t(p.size()), p.data());
        });
    }
}

// Shared by the pixel and vertex shader setters, which pass their own slot array and name. It has
// no return value to report a refused range, so both callers repeat the range test before they
// record.
static void SetConstantBuffers(CMemoryContext* ctx, TRef<CBufferMem>* slots, const char* sWhat, uint32_t start,
                               uint32_t count, IBuffer* const* buffers)
{
    if (start >= 14 || count > 14 - start)
        return ctx->Core().Message(e_MessageError, "%s: slots %u+%u out of 0..13", sWhat, start, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        CBufferMem* b = buffers ? Impl<CBufferMem>(buffers[i]) : nullptr;
        if (b && !(b->m_Desc.m_nBindFlags & e_BindConstantBuffer))
        {
            ctx->Core().Message(e_MessageError, "%s: '%s' is not a constant buffer", sWhat, b->GetDebugName());
            // A buffer of the wrong kind empties its slot instead of cancelling the call, so the
            // previous buffer does not stay bound unnoticed and the remaining slots are still set.
            b = nullptr;
        }
        slots[start + i] = b;
    }
}

void CMemoryContext::PSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers)
{
    ENTER(e_CallPSSetConstantBuffers);
    SetConstantBuffers(this, m_State.m_aPsCb, "PSSetConstantBuffers", start, count, buffers);
    // SetConstantBuffers may have refused the range. Without this repeated test the vector below
    // would be built from slots past the end of the array.
    if (Deferred() && start < 14 && count <= 14 - start)
    {
        std::vector<TRef<CBufferMem>> refs(m_State.m_aPsCb + start, m_State.m_aPsCb + start + count);
        Record([start, refs](CMemoryContext& c) {
            std::vector<IBuffer*> p;
            for (const auto& r : refs) p.push_back(r.get());
            c.PSSetConstantBuffers(start, uint32_t(p.size()), p.data());
        });
    }
}

void CMemoryContext::VSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers)
{
    ENTER(e_CallVSSetConstantBuffers);
    SetConstantBuffers(this, m_State.m_aVsCb, "VSSetConstantBuffers", start, count, buffers);
    // The same repeated test as in PSSetConstantBuffers, here for the vertex shader's slots.
    if (Deferred() && start < 14 && count <= 14 - start)
    {
        std::vector<TRef<CBufferMem>> refs(m_State.m_aVsCb + start, m_State.m_aVsCb + start + count);
        Record([start, refs](CMemoryContext& c) {
            std::vector<IBuffer*> p;
            for (const auto& r : refs) p.push_back(r.get());
            c.VSSetConstantBuffers(start, uint32_t(p.size()), p.data());
        });
    }
}

void CMemoryContext::VSSetShader(IVertexShader* shader)
{
    ENTER(e_CallVSSetShader);
    // The state is set on a deferred context too, not just recorded: FinishCommandList can carry
    // it over as the starting state of the next list.
    m_State.m_pVs = Impl<CVertexShaderMem>(shader);
    if (Deferred())
        Record([s = m_State.m_pVs](CMemoryContext& c) { c.VSSetShader(s.get()); });
}

void CMemoryContext::PSSetShader(IPixelShader* shader)
{
    ENTER(e_CallPSSetShader);
    m_State.m_pPs = Impl<CPixelShaderMem>(shader);
    if (Deferred())
        Record([s = m_State.m_pPs](CMemoryContext& c) { c.PSSetShader(s.get()); });
}

void CMemoryContext::IASetInputLayout(IInputLayout* layout)
{
    ENTER(e_CallIASetInputLayout);
    m_State.m_pLayout = Impl<CInputLayoutMem>(layout);
    if (Deferred())
        Record([s = m_State.m_pLayout](CMemoryContext& c) { c.IASetInputLayout(s.get()); });
}

void CMemoryContext::IASetVertexBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers,
                                        const uint32_t* strides, const uint32_t* offsets)
{
    ENTER(e_CallIASetVertexBuffers);
    if (start >= kInputSlots || count > kInputSlots - start)
        return Core().Message(e_MessageError, "IASetVertexBuffers: slots %u+%u out of 0..31", start, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        CBufferMem* b = buffers ? Impl<CBufferMem>(buffers[i]) : nullptr;
        // Buffers without the vertex flag leave their slot null, but the slot still takes the
        // stride and offset passed for it.
        if (b && !(b->m_Desc.m_nBindFlags & e_BindVertexBuffer))
        {
            Core().Message(e_MessageError, "IASetVertexBuffers: '%s' is not a vertex buffer", b->GetDebugName());
            b = nullptr;
        }
        m_State.m_aVb[start + i] = b;
        // Missing stride or offset arrays count as zeros, which also overwrite the old values of
        // the slots.
        m_State.m_aStride[start + i] = strides ? strides[i] : 0;
        m_State.m_aOffset[start + i] = offsets ? offsets[i] : 0;
    }
    if (Deferred())
    {
        std::vector<TRef<CBufferMem>> refs(m_State.m_aVb + start, m_State.m_aVb + start + count);
        // Strides and offsets are copied from the state and not from the arguments, which may be
        // null and need not outlive the call. Replay therefore passes real arrays in each case.
        std::vector<uint32_t> s(m_State.m_aStride + start, m_State.m_aStride + start + count);
        std::vector<uint32_t> o(m_State.m_aOffset + start, m_State.m_aOffset + start + count);
        Record([start, refs, s, o](CMemoryContext& c) {
            std::vector<IBuffer*> p;
            for (const auto& r : refs) p.push_back(r.get());
            c.IASetVertexBuffers(start, uint32_t(p.size()), p.data(), s.data(), o.data());
        });
    }
}

void CMemoryContext::IASetIndexBuffer(IBuffer* buffer, uint32_t format, uint32_t offset)
{
    ENTER(e_CallIASetIndexBuffer);
    CBufferMem* b = Impl<CBufferMem>(buffer);
    // Unlike the vertex and constant buffer setters, a refused call here leaves the earlier index
    // buffer, format and offset in place.
    if (b && !(b->m_Desc.m_nBindFlags & e_BindIndexBuffer))
        return Core().Message(e_MessageError, "IASetIndexBuffer: '%s' is not an index buffer", b->GetDebugName());
    // The format matters only with a buffer, so unbinding with null is accepted with any format
    // value.
    if (b && format != e_FormatR16Uint && format != 42 /* R32_UINT */)
        return Core().Message(e_MessageError, "IASetIndexBuffer: format %u is not an index format", format);
    m_State.m_pIb = b;
    m_State.m_nIbFormat = format;
    m_State.m_nIbOffset = offset;
    if (Deferred())
        Record([s = m_State.m_pIb, format, offset](CMemoryContext& c) { c.IASetIndexBuffer(s.get(), format, offset); });
}

void CMemoryContext::IASetPrimitiveTopology(uint32_t topology)
{
    ENTER(e_CallIASetPrimitiveTopology);
    m_State.m_nTopology = topology;
    if (Deferred())
        Record([topology](CMemoryContext& c) { c.IASetPrimitiveTopology(topology); });
}

// Called once new outputs are in m_State: an input slot that shows one of these resources is
// emptied with a warning. It uses the same test as PSSetShaderResources, including the exception
// for read-only depth, and the two must stay alike.
void CMemoryContext::UnbindOutputsAsInputs()
{
    for (uint32_t i = 0; i < 16; ++i)
    {
        if (!m_State.m_aSrv[i])
            continue;
        const IResource* res = m_State.m_aSrv[i]->GetResource();
        bool bound = m_State.m_pDsv && m_State.m_pDsv->GetResource() == res &&
                     !(m_State.m_pDsv->m_nFlags & e_DsvReadOnlyDepth);
        for (const auto& rtv : m_State.m_aRtv)
            bound |= rtv && rtv->GetResource() == res;
        if (bound)
        {
            Core().Message(e_MessageWarning, "OMSetRenderTargets: '%s' was bound as input %u; the input is unbound",
                           res->GetDebugName(), i);
            m_State.m_aSrv[i] = nullptr;
        }
    }
}

void CMemoryContext::OMSetRenderTargets(uint32_t count, IRenderTargetView* const* views, IDepthStencilView* depth)
{
    ENTER(e_CallOMSetRenderTargets);
    if (count > 8)
        return Core().Message(e_MessageError, "OMSetRenderTargets: %u targets (8 at most)", count);
    // All eight slots are written, so targets of an earlier call beyond count do not stay bound:
    // with count 2, slots 2 to 7 become null. A null array with a count above 0 leaves every slot
    // null.
    for (uint32_t i = 0; i < 8; ++i)
        m_State.m_aRtv[i] = i < count && views ? Impl<CRtvMem>(views[i]) : nullptr;
    // The count is kept as passed, null entries included, so it can exceed the number of targets
    // that are really bound.
    m_State.m_nTargetCount = count;
    m_State.m_pDsv = Impl<CDsvMem>(depth);
    // Has to follow the assignments above, because it compares the inputs with the targets and
    // depth view now in the state.
    UnbindOutputsAsInputs();
    if (Deferred())
    {
        // Null entries are recorded as well, so that replay passes the same count and each target
        // returns to its own slot.
        std::vector<TRef<CRtvMem>> refs(m_State.m_aRtv, m_State.m_aRtv + count);
        Record([refs, d = m_State.m_pDsv](CMemoryContext& c) {
            std::vector<IRenderTargetView*> p;
            for (const auto& r : refs) p.push_back(r.get());
            c.OMSetRenderTargets(uint32_t(p.size()), p.data(), d.get());
        });
    }
}

void CMemoryContext::OMSetBlendState(IBlendState* state, const float factor[4], uint32_t sampleMask)
{
    ENTER(e_CallOMSetBlendState);
    m_State.m_pBlend = Impl<CBlendMem>(state);
    static const float kOnes[4] = {1, 1, 1, 1};
    // A null factor means one in all four channels. The factor is copied, so the caller's array is
    // not needed after the call.
    std::memcpy(m_State.m_aBlendFactor, factor ? factor : kOnes, sizeof(float) * 4);
    m_State.m_nSampleMask = sampleMask;
    if (Deferred())
    {
        // The lambda needs the four floats by value. They come from the state, where a null
        // argument has already become ones.
        std::array<float, 4> f;
        std::memcpy(f.data(), m_State.m_aBlendFactor, sizeof(float) * 4);
        Record([s = m_State.m_pBlend, f, sampleMask](CMemoryContext& c) { c.OMSetBlendState(s.get(), f.data(), sampleMask); });
    }
}

void CMemoryContext::OMSetDepthStencilState(IDepthStencilState* state, uint32_t stencilRef)
{
    ENTER(e_CallOMSetDepthStencilState);
    m_State.m_pDepthStencil = Impl<CDepthStencilMem>(state);
    m_State.m_nStencilRef = stencilRef;
    if (Deferred())
        Record([s = m_State.m_pDepthStencil, stencilRef](CMemoryContext& c) { c.OMSetDepthStencilState(s.get(), stencilRef); });
}

void CMemoryContext::RSSetState(IRasterizerState* state)
{
    ENTER(e_CallRSSetState);
    m_State.m_pRasterizer = Impl<CRasterizerMem>(state);
    if (Deferred())
        Record([s = m_State.m_pRasterizer](CMemoryContext& c) { c.RSSetState(s.get()); });
}

void CMemoryContext::RSSetViewports(uint32_t count, const SViewport* viewports)
{
    ENTER(e_CallRSSetViewports);
    // A count of 0 with a null array is valid and leaves no viewport set.
    if (count > 16 || (count && !viewports))
        return Core().Message(e_MessageError, "RSSetViewports: %u viewports", count);
    // All viewports are checked before the first is stored, so one bad entry leaves the earlier
    // set untouched. The depth range must lie within 0..1 and may be empty, with minimum equal to
    // maximum.
    for (uint32_t i = 0; i < count; ++i)
        if (viewports[i].m_fWidth < 0 || viewports[i].m_fHeight < 0 || viewports[i].m_fMinDepth < 0 ||
            viewports[i].m_fMaxDepth > 1 || viewports[i].m_fMinDepth > viewports[i].m_fMaxDepth)
            return Core().Message(e_MessageError, "RSSetViewports: viewport %u is invalid", i);
    for (uint32_t i = 0; i < count; ++i)
        m_State.m_aViewports[i] = viewports[i];
    // Entries past the count keep old values; m_nViewports tells how many are in force.
    m_State.m_nViewports = count;
    if (Deferred())
    {
        std::vector<SViewport> v(viewports, viewports + count);
        Record([v](CMemoryContext& c) { c.RSSetViewports(uint32_t(v.size()), v.data()); });
    }
}

// ---- draws (recorded on deferred contexts; drawn in MemoryRaster.cpp) --------------------------------

void CMemoryContext::Draw(uint32_t vertexCount, uint32_t startVertex)
{
    ENTER(e_CallDraw);
    // A deferred context draws nothing and returns here. The arguments are captured by value, and
    // the draw uses whatever state the replayed commands before it have set.
    if (Deferred())
        return Record([=](CMemoryContext& c) { c.Draw(vertexCount, startVertex); });
    // Passed as a draw without an index buffer: base vertex 0, not indexed, one instance starting
    // at instance 0. The three draw methods differ only in what they pass here.
    DoDraw(e_CallDraw, vertexCount, startVertex, 0, false, 1, 0);
}

void CMemoryContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex)
{
    ENTER(e_CallDrawIndexed);
    if (Deferred())
        return Record([=](CMemoryContext& c) { c.DrawIndexed(indexCount, startIndex, baseVertex); });
    DoDraw(e_CallDrawIndexed, indexCount, startIndex, baseVertex, true, 1, 0);
}

void CMemoryContext::DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                          uint32_t startIndex, int32_t baseVertex, uint32_t startInstance)
{
    ENTER(e_CallDrawIndexedInstanced);
    // An instanced draw is recorded as one command and is not split into instances.
    if (Deferred())
        return Record([=](CMemoryContext& c) {
            c.DrawIndexedInstanced(indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance);
        });
    DoDraw(e_CallDrawIndexedInstanced, indexCountPerInstance, startIndex, baseVertex, true, instanceCount,
           startInstance);
}

// ---- map, update, copy ------------------------------------------------------------------------------

HResult CMemoryContext::Map(IResource* resource, uint32_t sub, uint32_t mapType, uint32_t flags, SMapped* out)
{
    SContextEntry entry(this, "Map");
    if (!entry)
        return e_Fail;
    Count(e_CallMap);
    // The output is reset before any check, so a caller that ignores the result does not go on
    // with a pointer from an earlier Map. Only a call refused because another thread holds the
    // context leaves it untouched.
    if (out)
        *out = SMapped();
    if (!resource || !out)
    {
        Core().Message(e_MessageError, "Map: null resource or output");
        return e_InvalidArg;
    }
    // The two branches below gather the same facts for a texture subresource and for a buffer, so
    // that the rules after them are written once.
    uint32_t usage, cpu;
    uint8_t* flag;
    uint8_t* data;
    uint32_t rowPitch, bytes;
    if (resource->IsTexture())
    {
        auto* t = Impl<CTextureMem>(resource);
        if (sub >= t->SubresourceCount())
        {
            Core().Message(e_MessageError, "Map: subresource %u of '%s' does not exist", sub, t->GetDebugName());
            return e_InvalidArg;
        }
        usage = t->m_Desc.m_nUsage;
        cpu = t->m_Desc.m_nCpuAccess;
        flag = &t->m_aMapped[sub];
        // A deferred map does not touch the texture's memory; its pointer is replaced further down
        // by a block of the context's own.
        data = Deferred() ? nullptr : t->Texels(sub);
        rowPitch = t->RowPitch(sub);
        bytes = uint32_t(t->SubresourceBytes(sub));
    }
    else
    {
        auto* b = Impl<CBufferMem>(resource);
        if (sub != 0)
        {
            Core().Message(e_MessageError, "Map: a buffer has subresource 0 only");
            return e_InvalidArg;
        }
        usage = b->m_Desc.m_nUsage;
        cpu = b->m_Desc.m_nCpuAccess;
        // The buffer's bool is reached through a byte pointer so that it shares one path with the
        // textures' flags. Only 0 and 1 may be written through it.
        flag = reinterpret_cast<uint8_t*>(&b->m_bMapped);
        // Unmap passes this type on to the backend. A second Map of a buffer that is still mapped
        // gets refused below and must not change the type of the mapping in progress.
        if (!b->m_bMapped)
            b->m_nMapType = mapType;
        data = b->m_aData.data();
        // A buffer counts as a single row, so both pitches are its full size in bytes.
        rowPitch = bytes = b->m_Desc.m_nByteWidth;
    }
    const char* name = resource->GetDebugName();
    bool ok;
    // Dynamic resources take the two write types for streaming, with no-overwrite for buffers
    // alone; staging resources take the other three if their CPU access allows it. A staging
    // resource with write access only can be mapped with e_MapWrite but not with e_MapReadWrite,
    // which needs both flags.
    switch (mapType)
    {
    case e_MapWriteDiscard: ok = usage == e_UsageDynamic; break;
    case e_MapWriteNoOverwrite: ok = usage == e_UsageDynamic && !resource->IsTexture(); break;
    case e_MapRead: ok = usage == e_UsageStaging && (cpu & e_CpuAccessRead); break;
    case e_MapWrite: ok = usage == e_UsageStaging && (cpu & e_CpuAccessWrite); break;
    case e_MapReadWrite: ok = usage == e_UsageStaging && cpu == (e_CpuAccessRead | e_CpuAccessWrite); break;
    default: ok = false; break;
    }
    if (!ok)
    {
        Core().Message(e_MessageError, "Map: map type %u not allowed on '%s' (usage %u, CPU access 0x%x)", mapType,
                       name, usage, cpu);
        return e_InvalidArg;
    }
    // A deferred map hands out a fresh zeroed block that knows nothing of the resource's present
    // contents. Only discard promises that the caller does not rely on them.
    if (Deferred() && mapType != e_MapWriteDiscard)
    {
        Core().Message(e_MessageError, "Map: a deferred context maps with discard only");
        return e_InvalidArg;
    }
    // The flag belongs to the resource and not to the context, so a resource mapped on a deferred
    // context counts as mapped everywhere until it is unmapped.
    if (*flag)
    {
        Core().Message(e_MessageError, "Map: '%s' subresource %u is already mapped", name, sub);
        return e_InvalidArg;
    }
    *flag = 1;
    // The backend may still be writing a staging resource's memory copy (a read-back).
    if (IDeviceBackend* backend = Core().Backend(); backend && usage == e_UsageStaging && !Deferred())
        backend->Finish();
    if (Deferred())
    {
        // Open deferred maps form a stack, and Unmap takes the newest block without comparing
        // resources. Several resources mapped at once must therefore be unmapped in reverse order.
        m_aDeferredMaps.emplace_back(bytes, 0);
        data = m_aDeferredMaps.back().data();
    }
    // The depth pitch holds the full size of the mapped range; the replay in Unmap relies on it as
    // the limit for its copy.
    out->m_pData = data;
    out->m_nRowPitch = rowPitch;
    out->m_nDepthPitch = bytes;
    return e_Ok;
}

void CMemoryContext::Unmap(IResource* resource, uint32_t sub)
{
    ENTER(e_CallUnmap);
    if (!resource)
        return Core().Message(e_MessageError, "Unmap: null resource");
    uint8_t* flag;
    if (resource->IsTexture())
    {
        auto* t = Impl<CTextureMem>(resource);
        if (sub >= t->SubresourceCount())
            return Core().Message(e_MessageError, "Unmap: subresource %u does not exist", sub);
        flag = &t->m_aMapped[sub];
    }
    else
        flag = reinterpret_cast<uint8_t*>(&Impl<CBufferMem>(resource)->m_bMapped);
    // Without this test a stray Unmap would report a write to the backend or take a block that
    // belongs to another open map.
    if (!*flag)
        return Core().Message(e_MessageError, "Unmap: '%s' subresource %u is not mapped", resource->GetDebugName(), sub);
    *flag = 0;
    // The caller wrote through a plain pointer, so this is where the backend learns that the
    // contents changed. Deferred contexts stay silent: their bytes reach the resource at replay,
    // and the replayed Unmap reports them.
    if (IDeviceBackend* backend = Core().Backend(); backend && !Deferred())
    {
        if (resource->IsTexture())
            backend->TextureWritten(Impl<CTextureMem>(resource), sub);
        else
        {
            CBufferMem* b = Impl<CBufferMem>(resource);
            // The second argument tells the backend that the buffer was mapped with no-overwrite,
            // going by the type that Map stored.
            backend->BufferWritten(b, b->m_nMapType == e_MapWriteNoOverwrite);
        }
    }
    // The upload is recorded at Unmap, when the bytes are complete, so it takes effect at this
    // place among the recorded commands and not where Map was called.
    if (Deferred() && !m_aDeferredMaps.empty())
    {
        std::vector<uint8_t> bytes = std::move(m_aDeferredMaps.back());
        m_aDeferredMaps.pop_back();
        Record([r = TRef<IResource>(resource), sub, bytes](CMemoryContext& c) {
            SMapped m;
            // If the executing context refuses the map, for example because the resource is mapped
            // at that moment, the bytes are dropped and Unmap is not called.
            if (c.Map(r.get(), sub, e_MapWriteDiscard, 0, &m) == e_Ok)
            {
                // The copy is held to the smaller of the two sizes, so it can run past neither the
                // recorded block nor the mapped memory.
                std::memcpy(m.m_pData, bytes.data(), std::min<size_t>(bytes.size(), m.m_nDepthPitch));
                c.Unmap(r.get(), sub);
            }
        });
    }
}

void CMemoryContext::UpdateSubresource(IResource* resource, uint32_t sub, const void* data, uint32_t rowPitch)
{
    ENTER(e_CallUpdateSubresource);
    if (!resource || !data)
        return Core().Message(e_MessageError, "UpdateSubresource: null resource or data");
    if (resource->IsTexture())
    {
        auto* t = Impl<CTextureMem>(resource);
        if (sub >= t->SubresourceCount() || t->m_Desc.m_nUsage != e_UsageDefault)
            return Core().Message(e_MessageError, "UpdateSubresource: '%s' is not a default-usage texture subresource",
                                  t->GetDebugName());
        const uint32_t row = t->RowPitch(sub);
        // A pitch of 0 means tightly packed rows. With rows of 1024 bytes and a pitch of 1100, row
        // 2 is read at byte 2200 and stored at byte 2048.
        const uint32_t pitch = rowPitch ? rowPitch : row;
        // With a smaller pitch the rows would overlap in the source, so the call is refused.
        if (pitch < row)
            return Core().Message(e_MessageError, "UpdateSubresource: row pitch %u below %u", pitch, row);
        if (Deferred())
        {
            std::vector<uint8_t> copy(t->SubresourceBytes(sub));
            // The padding between rows is dropped while copying, which is why the replay passes 0
            // as its pitch.
            for (uint32_t y = 0, h = t->RowCount(sub); y < h; ++y)
                std::memcpy(copy.data() + size_t(y) * row, static_cast<const uint8_t*>(data) + size_t(y) * pitch, row);
            return Record([r = TRef<IResource>(resource), sub, copy](CMemoryContext& c) {
                c.UpdateSubresource(r.get(), sub, copy.data(), 0);
            });
        }
        // Straight into the texels, row by row (no copy on the heap: a frame may write a target each time).
        uint8_t* texels = t->Texels(sub);
        // memmove also copes with source data that lies in the texture's own memory.
        for (uint32_t y = 0, h = t->RowCount(sub); y < h; ++y)
            std::memmove(texels + size_t(y) * row, static_cast<const uint8_t*>(data) + size_t(y) * pitch, row);
        if (IDeviceBackend* backend = Core().Backend())
            backend->TextureWritten(t, sub);
    }
    else
    {
        auto* b = Impl<CBufferMem>(resource);
        // A buffer can only be replaced as a whole: rowPitch is ignored, and data must hold as
        // many bytes as the buffer.
        if (b->m_Desc.m_nUsage != e_UsageDefault || sub != 0)
            return Core().Message(e_MessageError, "UpdateSubresource: '%s' is not a default-usage buffer", b->GetDebugName());
        if (Deferred())
        {
            std::vector<uint8_t> copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + b->m_aData.size());
            return Record([r = TRef<IResource>(resource), copy](CMemoryContext& c) {
                c.UpdateSubresource(r.get(), 0, copy.data(), 0);
            });
        }
        // An empty vector may return a null pointer, which memmove must not be given even for zero
        // bytes.
        if (!b->m_aData.empty())
            std::memmove(b->m_aData.data(), data, b->m_aData.size());
        if (IDeviceBackend* backend = Core().Backend())
            backend->BufferWritten(b, false);
    }
}

void CMemoryContext::CopyResource(IResource* dest, IResource* source)
{
    ENTER(e_CallCopyResource);
    // Copying a resource onto itself is refused along with mixed kinds; below this point both
    // sides can be cast to the same type.
    if (!dest || !source || dest == source || dest->IsTexture() != source->IsTexture())
        return Core().Message(e_MessageError, "CopyResource: resources missing, equal or of different kinds");
    if (Deferred())
        return Record([d = TRef<IResource>(dest), s = TRef<IResource>(source)](CMemoryContext& c) {
            c.CopyResource(d.get(), s.get());
        });
    // The record is made before the sizes are compared, so a refused copy appears in the trace
    // too, marked with m_bRefused.
    STraceRecord rec = MakeTrace(e_CallCopyResource);
    if (Core().Tracing())
        rec.m_aTargets[0] = dest->GetDebugName();
    if (dest->IsTexture())
    {
        auto* d = Impl<CTextureMem>(dest);
        auto* s = Impl<CTextureMem>(source);
        const STexture2DDesc &dd = d->m_Desc, &sd = s->m_Desc;
        // Size, mip count and array size must agree, because subresources are copied in pairs by
        // index. Formats only need to share a family, as the bytes are copied without conversion.
        if (dd.m_nUsage == e_UsageImmutable || dd.m_nWidth != sd.m_nWidth || dd.m_nHeight != sd.m_nHeight ||
            dd.m_nMipLevels != sd.m_nMipLevels || dd.m_nArraySize != sd.m_nArraySize ||
            FormatFamily(dd.m_nFormat) != FormatFamily(sd.m_nFormat))
        {
            rec.m_bRefused = true;
            Core().Trace(std::move(rec));
            return Core().Message(e_MessageError, "CopyResource: '%s' and '%s' do not match", d->GetDebugName(),
                                  s->GetDebugName());
        }
        // A backend does the whole copy, otherwise the loop runs. A source subresource whose
        // texels were never made counts as zeros: the destination is zeroed if it has memory, and
        // left alone if it has none either.
        if (IDeviceBackend* backend = Core().Backend())
            backend->Copy(dest, source);
        else
        for (uint32_t i = 0; i < d->SubresourceCount(); ++i)
            if (const uint8_t* p = s->TexelsIfMade(i))
                std::memcpy(d->Texels(i), p, d->SubresourceBytes(i));
            else if (d->TexelsIfMade(i))
                std::memset(d->Texels(i), 0, d->SubresourceBytes(i));
        // Counts the pixels of the top level only, without further mips or array slices.
        rec.m_nPixels = uint64_t(dd.m_nWidth) * dd.m_nHeight;
    }
    else
    {
        auto* d = Impl<CBufferMem>(dest);
        auto* s = Impl<CBufferMem>(source);
        if (d->m_Desc.m_nUsage == e_UsageImmutable || d->m_Desc.m_nByteWidth != s->m_Desc.m_nByteWidth)
        {
            rec.m_bRefused = true;
            Core().Trace(std::move(rec));
            return Core().Message(e_MessageError, "CopyResource: buffers do not match");
        }
        if (IDeviceBackend* backend = Core().Backend())
            backend->Copy(dest, source);
        else
            d->m_aData = s->m_aData;
    }
    Core().Trace(std::move(rec));
}

// ---- clears -----------------------------------------------------------------------------------------

void CMemoryContext::ClearRenderTargetView(IRenderTargetView* view, const float colour[4])
{
    ENTER(e_CallClearRenderTargetView);
    if (!view || !colour)
        return Core().Message(e_MessageError, "ClearRenderTargetView: null view or colour");
    if (Deferred())
    {
        std::array<float, 4> c4;
        // The colour is copied because the caller's array need not live until the list is
        // executed.
        std::memcpy(c4.data(), colour, sizeof(float) * 4);
        return Record([v = TRef<IRenderTargetView>(view), c4](CMemoryContext& c) {
            c.ClearRenderTargetView(v.get(), c4.data());
        });
    }
    auto* v = Impl<CRtvMem>(view);
    CTextureMem* t = v->Texture();
    // With a backend the texels in memory are not written here; the clear is passed on and only
    // the trace record is made.
    if (IDeviceBackend* backend = Core().Backend())
    {
        backend->ClearTarget(v, colour);
        STraceRecord rec = MakeTrace(e_CallClearRenderTargetView);
        // MakeTrace filled in the bound targets, but a clear affects its own view whether it is
        // bound or not. That view's texture becomes target 0 and the other names are emptied.
        rec.m_aTargets[0] = t->GetDebugName();
        for (int i = 1; i < 8; ++i)
            rec.m_aTargets[i].clear();
        rec.m_nPixels = uint64_t(t->m_Desc.m_nWidth) * t->m_Desc.m_nHeight;
        return Core().Trace(std::move(rec));
    }
    uint8_t texel[16];
    // The colour is packed once in the view's format, and the loops below repeat the finished
    // bytes. A texel must fit in the 16 bytes of the array.
    EncodeTexel(v->m_nFormat, colour, texel);
    uint8_t* p = t->Texels(0);
    const size_t n = size_t(t->m_Desc.m_nWidth) * t->m_Desc.m_nHeight;
    const uint32_t b = t->m_nTexelBytes;
    // Texels of four bytes are filled as whole words; other sizes are copied one texel at a time.
    if (b == 4)
    {
        uint32_t v32;
        std::memcpy(&v32, texel, 4);
        std::fill(reinterpret_cast<uint32_t*>(p), reinterpret_cast<uint32_t*>(p) + n, v32);
    }
    else
        for (size_t i = 0; i < n; ++i)
            std::memcpy(p + i * b, texel, b);
    STraceRecord rec = MakeTrace(e_CallClearRenderTargetView);
    if (Core().Tracing())
        rec.m_aTargets[0] = t->GetDebugName();
    for (int i = 1; i < 8; ++i)
        rec.m_aTargets[i].clear();
    rec.m_nPixels = n;
    Core().Trace(std::move(rec));
}

void CMemoryContext::ClearDepthStencilView(IDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil)
{
    ENTER(e_CallClearDepthStencilView);
    // At least one of depth and stencil must be asked for, and a bit outside the lowest two is
    // refused.
    if (!view || !(flags & (e_ClearDepth | e_ClearStencil)) || (flags & ~3u))
        return Core().Message(e_MessageError, "ClearDepthStencilView: null view or flags 0x%x", flags);
    if (depth < 0.0f || depth > 1.0f)
        return Core().Message(e_MessageError, "ClearDepthStencilView: depth %g out of 0..1", depth);
    // The arguments have been checked by now, so a bad clear is reported while recording and does
    // not enter the list.
    if (Deferred())
        return Record([v = TRef<IDepthStencilView>(view), flags, depth, stencil](CMemoryContext& c) {
            c.ClearDepthStencilView(v.get(), flags, depth, stencil);
        });
    auto* v = Impl<CDsvMem>(view);
    CTextureMem* t = v->Texture();
    if (IDeviceBackend* backend = Core().Backend())
    {
        backend->ClearDepth(v, flags, depth, stencil);
        STraceRecord rec = MakeTrace(e_CallClearDepthStencilView);
        for (auto& s : rec.m_aTargets)
            s.clear();
        rec.m_sDepth = t->GetDebugName();
        rec.m_nPixels = uint64_t(t->m_Desc.m_nWidth) * t->m_Desc.m_nHeight;
        return Core().Trace(std::move(rec));
    }
    uint8_t* p = t->Texels(0);
    const size_t n = size_t(t->m_Desc.m_nWidth) * t->m_Desc.m_nHeight;
    // Every texel keeps the bits the flags leave alone and takes the same cleared bits: one mask and one
    // value, worked out once for the whole view.
    uint32_t nKeep = ~0u, nValue = 0;
    // This format uses all 32 bits for depth. A clear of stencil alone keeps every bit and adds
    // none, so the loop below writes the texels back unchanged.
    if (v->m_nFormat == e_FormatD32Float)
    {
        if (flags & e_ClearDepth)
        {
            nKeep = 0;
            // The float's bits are stored as they are: depth 1.0 becomes 0x3F800000.
            std::memcpy(&nValue, &depth, 4);
        }
    }
    else
    {
        // Depth fills the low 24 bits and stencil the top 8. Clearing only the stencil to 0x80
        // turns the texel 0x12ABCDEF into 0x00ABCDEF by the mask and then into 0x80ABCDEF.
        if (flags & e_ClearDepth)
        {
            nKeep &= 0xFF000000u;
            nValue |= Unorm24(depth);
        }
        if (flags & e_ClearStencil)
        {
            nKeep &= 0x00FFFFFFu;
            nValue |= uint32_t(stencil) << 24;
        }
    }
    // The count is tested because the first copy writes a texel unconditionally, which an empty
    // view has no room for.
    if (nKeep == 0 && n > 0)
    {
        // The whole texel is cleared: one texel, then the cleared run doubled until the view is full.
        std::memcpy(p, &nValue, 4);
        // For n = 5 the passes copy 1, 2 and then 1 texel; the minimum cuts the last pass to what
        // is left. No pass copies more than is already done, so source and destination do not
        // overlap as memcpy requires.
        for (size_t nDone = 1; nDone < n; nDone *= 2)
            std::memcpy(p + nDone * 4, p, std::min(nDone, n - nDone) * 4);
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            uint32_t texel;
            std::memcpy(&texel, p + i * 4, 4);
            // Reached when part of the texel must survive, so each one is read, masked and written
            // back.
            texel = (texel & nKeep) | nValue;
            std::memcpy(p + i * 4, &texel, 4);
        }
    }
    STraceRecord rec = MakeTrace(e_CallClearDepthStencilView);
    // A depth clear writes no colour, so the bound targets are taken out of the record and the
    // cleared texture is named as depth.
    for (auto& s : rec.m_aTargets)
        s.clear();
    if (Core().Tracing())
        rec.m_sDepth = t->GetDebugName();
    rec.m_nPixels = n;
    Core().Trace(std::move(rec));
}

void CMemoryContext::ClearState()
{
    ENTER(e_CallClearState);
    // Drops the context's references to everything bound. Open labels are not part of this state
    // and stay open, and so does the start state of a recording in progress.
    m_State = SPipelineState();
    if (Deferred())
        Record([](CMemoryContext& c) { c.ClearState(); });
}

// ---- command lists ----------------------------------------------------------------------------------

HResult CMemoryContext::FinishCommandList(bool restoreDeferredState, ICommandList** out)
{
    SContextEntry entry(this, "FinishCommandList");
    if (!entry)
        return e_Fail;
    Count(e_CallFinishCommandList);
    if (out)
        *out = nullptr;
    // A call without a place for the result is refused with the same message; otherwise the
    // recording would be emptied and the list lost.
    if (!Deferred() || !out)
    {
        Core().Message(e_MessageError, "FinishCommandList: only a deferred context finishes a command list");
        return e_Fail;
    }
    if (DeviceTestHooks().m_bFailFinishCommandList)
    {
        Core().Message(e_MessageError, "FinishCommandList: refused (test hook)");
        return e_Fail;
    }
    // The bytes of an open map become a command only at Unmap, so the list would lack them.
    // Returning here leaves the recording as it is, and the list can be finished after the Unmap.
    if (!m_aDeferredMaps.empty())
    {
        Core().Message(e_MessageError, "FinishCommandList: a resource is still mapped");
        return e_Fail;
    }
    // A count of 1 means that only this context still holds its last list, so the object is used
    // again. Until then, or until the list is destroyed, its old commands keep the resources they
    // refer to alive.
    CCommandListMem* list = m_pLastList.get();
    if (list && list->RefCount() == 1)
    {
        list->m_aCommands.clear(); // its buffer stays
        // The caller needs a reference of its own besides the one in m_pLastList. It also lifts
        // the count above 1, so the next finish does not empty a list that is still in use.
        list->AddRef();
    }
    else
    {
        // Must happen before the assignment below, after which this context no longer reaches the
        // old list.
        if (m_pLastList)
            m_pLastList->m_bKeptByMaker.store(false, std::memory_order_release); // its holders keep it
        list = new CCommandListMem(m_pCore);
        m_pLastList = list; // the context's own reference
        list->m_bKeptByMaker.store(true, std::memory_order_release);
    }
    list->m_StartState = m_StartState;
    // The functions are moved out one by one instead of swapping the vectors, so the list goes on
    // using its own buffer.
    for (auto& fn : m_aRecorded)
        list->m_aCommands.push_back(std::move(fn));
    m_aRecorded.clear();
    // Without a restore the next recording begins from the cleared state, otherwise from the
    // bindings in force now.
    if (!restoreDeferredState)
        m_State = SPipelineState();
    // Comes after the possible reset, so that the next list starts from the same state the context
    // itself now has.
    m_StartState = m_State;
    *out = list;
    return e_Ok;
}

void CMemoryContext::ExecuteCommandList(ICommandList* list, bool restoreContextState)
{
    ENTER(e_CallExecuteCommandList);
    // Lists run on the immediate context only; one list cannot be recorded into another.
    if (!list || Deferred())
        return Core().Message(e_MessageError, "ExecuteCommandList: null list, or called on a deferred context");
    // The copy holds references of its own, so objects bound before the call stay alive even if
    // the list unbinds them.
    SPipelineState saved = m_State;
    m_State = SPipelineState();
    const CCommandListMem* commands = Impl<CCommandListMem>(list);
    m_State = commands->m_StartState;
    // Each command calls the context's public methods. The entry check lets them pass as nested
    // calls of the same thread, and since this context is not deferred they act at once instead of
    // being recorded again.
    for (auto& fn : commands->m_aCommands)
        fn(*this);
    m_State = restoreContextState ? saved : SPipelineState();
}

// ---- queries ----------------------------------------------------------------------------------------

namespace
{
// Uses the steady clock, so a change of the system time cannot make a later timestamp smaller than
// an earlier one.
uint64_t SteadyNanoseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
}
} // namespace

void CMemoryContext::Begin(IQuery* query)
{
    ENTER(e_CallBegin);
    auto* q = Impl<CQueryMem>(query);
    // Timestamps and events mark a single moment, so they have no beginning to record.
    if (!q || q->m_nKind == e_QueryTimestamp || q->m_nKind == e_QueryEvent)
        return Core().Message(e_MessageError, "Begin: null query, or a query kind that only ends");
    if (Deferred())
        return Record([r = TRef<CQueryMem>(q)](CMemoryContext& c) { c.Begin(r.get()); });
    q->m_bBegun = true;
    // Withdraws the earlier result, so GetData fails until the query is ended again.
    q->m_bEnded = false;
    // Keeps the running totals as they stand instead of resetting them, so queries may overlap
    // without disturbing each other.
    q->m_Start = m_Stats;
}

void CMemoryContext::End(IQuery* query)
{
    ENTER(e_CallEnd);
    auto* q = Impl<CQueryMem>(query);
    if (!q)
        return Core().Message(e_MessageError, "End: null query");
    if (Deferred())
        return Record([r = TRef<CQueryMem>(q)](CMemoryContext& c) { c.End(r.get()); });
    // Timestamp and event queries are ended without Begin, the other kinds must have been begun. A
    // deferred context has returned before this point, so the test is made at replay.
    if (!q->m_bBegun && q->m_nKind != e_QueryTimestamp && q->m_nKind != e_QueryEvent)
        return Core().Message(e_MessageError, "End: query of kind %u was not begun", q->m_nKind);
    q->m_bBegun = false;
    q->m_bEnded = true;
    // Lets a test delay the result: with 2, the first two GetData calls return e_False and the
    // third delivers.
    q->m_nPollsLeft = DeviceTestHooks().m_nQueryHoldPolls;
    q->m_nTimestamp = SteadyNanoseconds();
    if (q->m_nKind == e_QueryPipelineStatistics)
    {
        // Walks both structures as arrays of eleven 64-bit counters starting at m_nIAVertices. The
        // fields must stay eleven consecutive uint64_t values; a change to the structure has to be
        // matched in the loop count.
        const uint64_t* a = &m_Stats.m_nIAVertices;
        const uint64_t* b = &q->m_Start.m_nIAVertices;
        uint64_t* r = &q->m_Result.m_nIAVertices;
        for (int i = 0; i < 11; ++i)
            r[i] = a[i] - b[i];
    }
}

HResult CMemoryContext::GetData(IQuery* query, void* data, uint32_t size, uint32_t flags)
{
    SContextEntry entry(this, "GetData");
    if (!entry)
        return e_Fail;
    Count(e_CallGetData);
    auto* q = Impl<CQueryMem>(query);
    // Commands give no result while recording, so a query can be read on the immediate context
    // only.
    if (!q || Deferred())
    {
        Core().Message(e_MessageError, "GetData: null query, or called on a deferred context");
        return e_InvalidArg;
    }
    uint32_t need = 0;
    switch (q->m_nKind)
    {
    case e_QueryEvent: need = 4; break;
    case e_QueryOcclusion: need = 8; break;
    case e_QueryTimestamp: need = 8; break;
    case e_QueryTimestampDisjoint: need = sizeof(SQueryDataDisjoint); break;
    case e_QueryPipelineStatistics: need = sizeof(SQueryDataPipelineStatistics); break;
    }
    // Null data asks only whether the result is ready, so its size is not checked. Otherwise the
    // size must match exactly, since the copies below write the full result.
    if (data && size != need)
    {
        Core().Message(e_MessageError, "GetData: %u bytes asked for a query of kind %u (%u expected)", size,
                       q->m_nKind, need);
        return e_InvalidArg;
    }
    if (!q->m_bEnded)
    {
        Core().Message(e_MessageError, "GetData: the query of kind %u has not ended", q->m_nKind);
        return e_Fail;
    }
    // Comes after the argument checks, so a faulty call does not use up one of the polls that a
    // test has set.
    if (q->m_nPollsLeft > 0)
    {
        --q->m_nPollsLeft;
        return e_False;
    }
    if (!data)
        return e_Ok;
    switch (q->m_nKind)
    {
    case e_QueryEvent: { const int32_t one = 1; std::memcpy(data, &one, 4); break; }
    case e_QueryOcclusion: { const uint64_t n = q->m_Result.m_nPSInvocations; std::memcpy(data, &n, 8); break; }
    case e_QueryTimestamp: std::memcpy(data, &q->m_nTimestamp, 8); break;
    case e_QueryTimestampDisjoint: {
        // A frequency of 1000000000 ticks a second matches the nanoseconds that End stores: two
        // timestamps 2000000 apart are 2 ms.
        SQueryDataDisjoint d{1000000000ull, 0};
        std::memcpy(data, &d, sizeof d);
        break;
    }
    case e_QueryPipelineStatistics: std::memcpy(data, &q->m_Result, sizeof q->m_Result); break;
    }
    (void)flags;
    return e_Ok;
}

void CMemoryContext::BeginEvent(const char* sLabel)
{
    // Labels have no call number, so the entry is written out instead of using ENTER, and they are
    // not counted.
    SContextEntry entry(this, "BeginEvent");
    if (!entry)
        return;
    // The label is copied, as the caller's string may be gone at replay. It is then opened inside
    // whatever labels the executing context has open.
    if (Deferred())
        return Record([label = std::string(sLabel ? sLabel : "")](CMemoryContext& c) { c.BeginEvent(label.c_str()); });
    if (m_nLabels >= 64)
        return;
    // The path's strings stay from frame to frame: the same labels again take no memory.
    if (m_aLabels.size() <= m_nLabels)
        m_aLabels.emplace_back();
    m_aLabels[m_nLabels++].assign(sLabel ? sLabel : "");
    PassChanged();
}

// The path is built only if a backend is present and the timing hook is set, which spares the
// string work on each label otherwise.
void CMemoryContext::PassChanged()
{
    if (IDeviceBackend* backend = Core().Backend(); backend && DeviceTestHooks().m_pfnPassTimed)
        backend->PassChanged(LabelPath());
}

void CMemoryContext::EndEvent()
{
    SContextEntry entry(this, "EndEvent");
    if (!entry)
        return;
    if (Deferred())
        return Record([](CMemoryContext& c) { c.EndEvent(); });
    if (m_nLabels == 0)
        return Core().Message(e_MessageWarning, "EndEvent without BeginEvent");
    // Only the count goes down; the string stays in m_aLabels for the next label at this depth.
    // PassChanged follows so that the backend is given the path of the enclosing label.
    --m_nLabels;
    PassChanged();
}

} // namespace Gpu
