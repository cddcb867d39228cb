// The table of device contexts and the deferred command-list cycle.
#include "engine/render/device/DeviceContextTable.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/device/Display.h"
#include "platform/render/GpuDevice.h"

#include <memory>

namespace
{
// Owner: the drawing thread (see the header); destroyed at process exit.
std::unique_ptr<DeviceContextTable> s_pTable;
thread_local DeviceContextSlot* t_pThreadSlot = nullptr; // the calling thread's recording slot
std::mutex s_ImmediateLock;
} // namespace

DeviceContextTable::~DeviceContextTable()
{
    for (DeviceContextSlot& s : m_aSlots)
    {
        Gpu::SafeRelease(s.m_pCommandList);
        Gpu::SafeRelease(s.m_pContext);
    }
}

DeviceContextTable* GetDeviceContextTable()
{
    if (!s_pTable)
        s_pTable = std::make_unique<DeviceContextTable>();
    return s_pTable.get();
}

// Slot pointers handed out earlier die with the table, so no thread may keep one as its recording
// slot across this call. The next GetDeviceContextTable builds an empty table.
void ResetDeviceContextTable() { s_pTable.reset(); }

// Scans from slot 0 and takes the first free one. The scan has no lock and relies on one thread
// using the table at a time.
bool AcquireContextSlot(DeviceContextTable* pTable, int32_t nThreadId, int32_t* pIndex, DeviceContextSlot** ppSlot)
{
    if (!pTable || !ppSlot)
        return false;
    for (int i = 0; i < kContextSlots; ++i)
    {
        DeviceContextSlot& s = pTable->m_aSlots[i];
        if (s.m_nAvailable != 1)
            continue;
        s.m_nAvailable = 0;
        s.m_nOwnerThread = nThreadId;
        if (pIndex)
            *pIndex = i;
        *ppSlot = &s;
        return true;
    }
    return false;
}

namespace
{
int32_t SlotIndex(const DeviceContextSlot* pSlot)
{
    DeviceContextTable* t = GetDeviceContextTable();
    const ptrdiff_t i = pSlot - t->m_aSlots;
    // A pointer outside the table yields -1, the same value that means no immediate slot.
    return i >= 0 && i < kContextSlots ? int32_t(i) : -1;
}
} // namespace

void AttachImmediateContext(DeviceContextSlot* pSlot, Gpu::IContext* pContext, int32_t nKind)
{
    if (!pSlot || pSlot->m_nAvailable != 0 || !pContext || (nKind != 1 && nKind != 2))
        return;
    DeviceContextTable* t = GetDeviceContextTable();
    if (nKind == 1)
    {
        // The first immediate slot stays registered; a second request leaves both slots as they
        // were.
        if (t->m_nImmediateSlot != -1)
            return;
        t->m_nImmediateSlot = SlotIndex(pSlot);
    }
    // The new reference is taken before the old one is dropped, so attaching the context the slot
    // already holds cannot destroy it in between.
    pContext->AddRef();
    Gpu::SafeRelease(pSlot->m_pContext);
    pSlot->m_pContext = pContext;
    pSlot->m_nKind = nKind;
}

void InitContextSlot(DeviceContextSlot* pSlot, int32_t nKind, uint8_t bClearOnBegin, uint8_t bKeepRecordedState,
                     uint8_t bKeepCallerState)
{
    if (!pSlot || pSlot->m_nAvailable != 0)
        return;
    DeviceContextTable* t = GetDeviceContextTable();
    if (nKind == 1)
    {
        if (t->m_nImmediateSlot != -1)
            return;
        t->m_nImmediateSlot = SlotIndex(pSlot);
    }
    else if (nKind == 2)
    {
        CDisplay* d = GetDisplay();
        Gpu::IContext* ctx = nullptr;
        const int32_t hr = d && d->m_pDevice ? d->m_pDevice->CreateDeferredContext(0, &ctx) : Gpu::e_Fail;
        if (hr != Gpu::e_Ok)
            DebugPrintf("CreateDeferredContext Error : %d", hr);
        // After a failure the slot has no context but still gets its kind and flags below, so the
        // functions that use the context test for it.
        Gpu::SafeRelease(pSlot->m_pContext);
        pSlot->m_pContext = ctx;
    }
    if (pSlot->m_pContext)
        pSlot->m_pContext->ClearState();
    pSlot->m_bClearOnBegin = bClearOnBegin;
    pSlot->m_bKeepRecordedState = bKeepRecordedState;
    pSlot->m_bKeepCallerState = bKeepCallerState;
    pSlot->m_nKind = nKind;
}

void BeginContextRecording(DeviceContextSlot* pSlot)
{
    if (!pSlot)
        return;
    // Reopening clears the finished mark; without this FinishContextRecording would return at once
    // and make no new list.
    pSlot->m_nRecording = 0;
    if (pSlot->m_nKind == 2 && pSlot->m_pContext && pSlot->m_bClearOnBegin)
        pSlot->m_pContext->ClearState();
}

void FinishContextRecording(DeviceContextSlot* pSlot)
{
    if (!pSlot || pSlot->m_nRecording == 1)
        return;
    pSlot->m_nRecording = 1;
    if (pSlot->m_nKind != 2 || !pSlot->m_pContext)
        return;
    // A list not yet executed is replaced; its commands are dropped with it.
    Gpu::SafeRelease(pSlot->m_pCommandList);
    // The flag is stored the other way round from the argument: m_bKeepRecordedState 1 passes
    // false, 0 passes true.
    const int32_t hr = pSlot->m_pContext->FinishCommandList(pSlot->m_bKeepRecordedState == 0, &pSlot->m_pCommandList);
    if (hr != Gpu::e_Ok)
    {
        DebugPrintf("FinishCommandList Error : %d", hr);
        pSlot->m_pCommandList = nullptr;
    }
}

void ExecuteContextCommands(DeviceContextSlot* pImmediate, DeviceContextSlot* pDeferred)
{
    if (!pImmediate || !pDeferred || pImmediate->m_nKind != 1 || !pImmediate->m_pContext || !pDeferred->m_pCommandList)
        return;
    // m_bKeepCallerState is inverted in the same way: 0 passes true. The list is released right
    // after, so each finished list is executed at most once.
    pImmediate->m_pContext->ExecuteCommandList(pDeferred->m_pCommandList, pDeferred->m_bKeepCallerState == 0);
    Gpu::SafeRelease(pDeferred->m_pCommandList);
}

Gpu::IContext* GetImmediateContext()
{
    // Reads s_pTable directly, so asking for the context never builds the table.
    if (!s_pTable || s_pTable->m_nImmediateSlot < 0)
        return nullptr;
    return s_pTable->m_aSlots[s_pTable->m_nImmediateSlot].m_pContext;
}

void SetThreadContextSlot(DeviceContextSlot* pSlot) { t_pThreadSlot = pSlot; }
DeviceContextSlot* GetThreadContextSlot() { return t_pThreadSlot; }

Gpu::IContext* GetCurrentContext()
{
    // A recording slot without a context falls through to the immediate context as well.
    if (t_pThreadSlot && t_pThreadSlot->m_pContext)
        return t_pThreadSlot->m_pContext;
    return GetImmediateContext();
}

std::mutex& GetImmediateContextLock() { return s_ImmediateLock; }
