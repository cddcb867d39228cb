/*
 * Keeps one process-wide table that maps a handle's low 24 bits to an instance pointer. The
 * constructor publishes the object and the destructor withdraws it, so Create and Destroy work
 * through plain new and delete. Slots must be reserved before Set can store anything; until then
 * Set refuses and Get returns null.
 */
#include "game/levels/MorvaInstanceTable.h"

#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"
#include "platform/KelvarThread.h"

#include <cstddef>

namespace
{
CMorvaInstanceTable* s_pTable = nullptr; // main thread
CKelvarMutex* s_pLoadingMutex = nullptr; // created once on the main thread, kept for the process
constexpr uint32_t kHandleSlotMask = 0xFFFFFF;
} // namespace

CMorvaInstanceTable::CMorvaInstanceTable()
{
    s_pTable = this;
    // Tested for each new table, so one made after threaded loading is switched on still creates
    // the mutex.
    if (!s_pLoadingMutex && IsThreadedLoading())
        s_pLoadingMutex = CKelvarMutex::Create();
}

CMorvaInstanceTable::~CMorvaInstanceTable()
{
    // Only the published table clears the pointer, so deleting another one can't unpublish it.
    if (s_pTable == this)
        s_pTable = nullptr;
}

CMorvaInstanceTable& CMorvaInstanceTable::Create()
{
    TraceCall("CMorvaInstanceTable::Create");
    delete s_pTable;           // a load without a close replaces the earlier table
    new CMorvaInstanceTable(); // publishes itself; Destroy deletes it
    return *s_pTable;
}

void CMorvaInstanceTable::Destroy()
{
    TraceCall("CMorvaInstanceTable::Destroy");
    delete s_pTable; // the destructor clears the pointer
}

void CMorvaInstanceTable::Reserve(int32_t nCount)
{
    // The largest size accepted is 16,777,216, whose last slot is 0xFFFFFF, the highest the mask
    // can give.
    if (nCount < 0 || uint32_t(nCount) > kHandleSlotMask + 1)
    {
        LogPrintf("CMorvaInstanceTable::Reserve: %d slots refused\n", nCount);
        return;
    }
    // Drops every earlier entry; the instances are not deleted, as the table only points at them.
    m_apSlots.assign(static_cast<size_t>(nCount), nullptr);
}

bool CMorvaInstanceTable::Set(uint32_t nHandle, CMorvaInstance* pInstance)
{
    // The high 8 bits are ignored: 0x01000005 and 0x00000005 share slot 5, and the later Set wins.
    const uint32_t nSlot = nHandle & kHandleSlotMask;
    if (nSlot >= m_apSlots.size())
    {
        LogPrintf("CMorvaInstanceTable::Set: handle 0x%x outside the table (%zu slots)\n", nHandle,
                  m_apSlots.size());
        return false;
    }
    m_apSlots[nSlot] = pInstance;
    return true;
}

CMorvaInstance* CMorvaInstanceTable::Get(uint32_t nHandle) const
{
    const uint32_t nSlot = nHandle & kHandleSlotMask;
    return nSlot < m_apSlots.size() ? m_apSlots[nSlot] : nullptr;
}

void CMorvaInstanceTable::FrameStep()
{
    TraceCall("CMorvaInstanceTable::FrameStep");
    ++m_nFrameSteps;
}

CMorvaInstanceTable* CMorvaInstanceTable::GetTable()
{
    return s_pTable;
}

CKelvarMutex* CMorvaInstanceTable::GetLoadingMutex()
{
    return s_pLoadingMutex;
}
