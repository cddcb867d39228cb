/*
 * Counts account updates and level resets and remembers the level kind in one process-wide object,
 * where readers take the same mutex as writers because two threads step it.
 */
#include "online/AccountManager.h"

#include "platform/CallTrace.h"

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
    // Drops the previous level's kind, so SetLevelKind has to come after the reset; a kind set
    // before it would be lost.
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
