#pragma once
// Player rights: 32 records and the request state machine that asks the host for them.

namespace Network
{

class CNetworkRights
{
public:
    static constexpr int kRecords = 32;

    // Clears the 32 records.
    void Reset();
    // One step of the request state machine (once per main-loop iteration).
    void UpdateRequests();

    int m_nResetCalls = 0;   // main thread
    int m_nUpdateCalls = 0;  // main thread

    static CNetworkRights& Get();
};

} // namespace Network
