#pragma once
// Player rights: 32 records and the request state machine that asks the host for them, and the rights
// each peer holds: twelve bits, from "CanDeleteCamp" (0) to "CanCraftBuildings" (11). Until the host's
// rights service fills them, every peer holds every right. Main thread only.
#include <cstdint>

namespace Network
{

class CNetworkRights
{
public:
    static constexpr int kRecords = 32;
    static constexpr int kRights = 12;
    static constexpr uint32_t kAllRights = (1u << kRights) - 1u;
    static constexpr uint8_t kNobody = 255;

    // Clears the 32 records.
    void Reset();
    // One step of the request state machine (once per main-loop iteration).
    void UpdateRequests();

    // True for the owner 255 (nobody); false for a right outside 0..11; else the peer's bit.
    bool HasRight(uint8_t nPeer, int nRight) const;
    // The peer's rights (bits 0..11), replacing what it held.
    void SetPeerRights(uint8_t nPeer, uint32_t nBits) { m_anWithheld[nPeer] = ~nBits & kAllRights; }

    int m_nResetCalls = 0;   // main thread
    int m_nUpdateCalls = 0;  // main thread

    static CNetworkRights& Get();

private:
    uint32_t m_anWithheld[256] = {}; // the rights each peer lacks
};

} // namespace Network
