/*
 * Holds the device order of the local players together with some counters and a level kind, in one
 * shared object whose instance fields are read and written under a single lock. A changed order is
 * announced through one installed handler, which runs after the lock is released.
 */
#include "online/account/AccountManager.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/CallTrace.h"

namespace
{
CAccountManager::FInputConfigChanged s_pfnInputConfigChanged = nullptr; // main thread
} // namespace

CAccountManager& CAccountManager::Get()
{
    static CAccountManager s_Manager;
    return s_Manager;
}

void CAccountManager::Update()
{
    TraceCall("CAccountManager::Update");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nUpdates;
}

void CAccountManager::LevelReset()
{
    TraceCall("CAccountManager::LevelReset");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nLevelResets;
    m_nLevelKind = -1;
}

void CAccountManager::SetLevelKind(int32_t nLevelKind)
{
    TraceCall("CAccountManager::SetLevelKind");
    std::lock_guard<std::mutex> lock(m_Lock);
    m_nLevelKind = nLevelKind;
}

int32_t CAccountManager::GetUpdateCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nUpdates;
}

int32_t CAccountManager::GetLevelResetCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nLevelResets;
}

int32_t CAccountManager::GetLevelKind() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_nLevelKind;
}

// Returning the handler that was installed lets a caller put it back later; null switches the
// notification off.
CAccountManager::FInputConfigChanged CAccountManager::SetInputConfigHandler(FInputConfigChanged pfn)
{
    const FInputConfigChanged pfnPrevious = s_pfnInputConfigChanged;
    s_pfnInputConfigChanged = pfn;
    return pfnPrevious;
}

void CAccountManager::Swap(int32_t i, int32_t j)
{
    if (i < 0 || i >= kDevices || j < 0 || j >= kDevices)
    {
        LogPrintf("CAccountManager::Swap: positions %d and %d out of 0-%d, refused\n", i, j, kDevices - 1);
        return;
    }
    if (i == j)
        return; // the order stays as it is: nothing to write or apply again
    {
        // The lock ends with this block, before the handler runs: std::mutex is not recursive, so
        // a handler that calls DeviceAt or IndexOf would block on itself.
        std::lock_guard<std::mutex> lock(m_Lock);
        const int32_t n = m_anDevices[i];
        m_anDevices[i] = m_anDevices[j];
        m_anDevices[j] = n;
    }
    if (s_pfnInputConfigChanged)
        s_pfnInputConfigChanged();
}

int32_t CAccountManager::IndexOf(int32_t nDevice) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (int32_t i = 0; i < kDevices; ++i)
        if (m_anDevices[i] == nDevice)
            return i;
    // Position 0 is also a real match, so a caller that must tell the two apart checks
    // DeviceAt(0).
    return 0;
}

int32_t CAccountManager::DeviceAt(int32_t i) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // The range test comes first, so an index such as -1 or 10 does not reach the array.
    return i >= 0 && i < kDevices ? m_anDevices[i] : -1;
}

void CAccountManager::ResetDeviceOrder()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (int32_t i = 0; i < kDevices; ++i)
        m_anDevices[i] = i;
}
