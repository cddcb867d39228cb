#pragma once
// The entity network event: the record through which entity events travel between peers. Its records
// are reset at a level close and after the start-up warm-up.

class CNetworkEntityEvent
{
public:
    void Reset();
    int m_nResetCalls = 0; // main thread

    static CNetworkEntityEvent& Get();
};
