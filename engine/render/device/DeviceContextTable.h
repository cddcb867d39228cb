#pragma once
// The table of device contexts: one immediate context and up to 19 deferred ones, with the begin /
// finish / execute cycle of deferred command lists.
//
// One process-wide table, built on first use and destroyed at exit. It is used by one drawing thread at a
// time (the rendering thread, or the main thread before it exists); a slot records its taker's thread id.
// The secondary slot is the exception: a level load records on it from the main thread while the
// rendering thread is idle (the rendering thread finishes and executes it at its next frame).
#include <cstdint>
#include <mutex>

namespace Gpu
{
class IContext;
class ICommandList;
} // namespace Gpu

struct DeviceContextSlot
{
    int32_t m_nKind = 0;          // 0 none, 1 immediate, 2 deferred
    int32_t m_nAvailable = 1;     // 1 free, 0 taken
    int32_t m_nRecording = 2;     // 2 never begun, 0 open, 1 finished
    int32_t m_nOwnerThread = -1;
    Gpu::IContext* m_pContext = nullptr;      // owned
    Gpu::ICommandList* m_pCommandList = nullptr; // owned until executed
    uint8_t m_bClearOnBegin = 0;
    uint8_t m_bKeepRecordedState = 1;  // finishing restores the deferred state only when 0
    uint8_t m_bKeepCallerState = 0;    // executing restores the caller's state only when 0
};

static constexpr int kContextSlots = 20;

struct DeviceContextTable
{
    int32_t m_nImmediateSlot = -1;
    DeviceContextSlot m_aSlots[kContextSlots];

    ~DeviceContextTable(); // releases every slot's context and command list
};

// The process-wide table (built on first use).
DeviceContextTable* GetDeviceContextTable();
// Releases every context and empties the table (a device replaced in tests).
void ResetDeviceContextTable();

// Takes the first free slot; false when all 20 are taken or pSlot is null.
bool AcquireContextSlot(DeviceContextTable* pTable, int32_t nThreadId, int32_t* pIndex, DeviceContextSlot** ppSlot);
// Stores a context made elsewhere into a taken slot (kind 1 also registers the immediate slot unless one
// is set, in which case nothing happens). Nothing for a free slot, a null context or another kind.
void AttachImmediateContext(DeviceContextSlot* pSlot, Gpu::IContext* pContext, int32_t nKind);
// Kind 1 registers the immediate slot; kind 2 makes a deferred context ("CreateDeferredContext Error : %d"
// on failure, the slot left without context); then clears its state and stores the bytes and the kind.
void InitContextSlot(DeviceContextSlot* pSlot, int32_t nKind, uint8_t bClearOnBegin, uint8_t bKeepRecordedState,
                     uint8_t bKeepCallerState);
void BeginContextRecording(DeviceContextSlot* pSlot);
void FinishContextRecording(DeviceContextSlot* pSlot);
void ExecuteContextCommands(DeviceContextSlot* pImmediate, DeviceContextSlot* pDeferred);

// The immediate context of the table, null before the display made it.
Gpu::IContext* GetImmediateContext();

// The slot the calling thread records on (null: none, its calls go to the immediate context). Set by the
// device layer's BeginThreadRecording.
void SetThreadContextSlot(DeviceContextSlot* pSlot);
DeviceContextSlot* GetThreadContextSlot();
// The context the calling thread's device calls go to: its recording slot's context, else the immediate
// context (null before the display made it).
Gpu::IContext* GetCurrentContext();

// Held by a thread other than the drawing thread's frames while it uses the immediate context during a
// level load: the loading-screen thread around each loading frame, the main thread around the close's
// releases of render objects and around a load that has no deferred context to record on.
std::mutex& GetImmediateContextLock();
