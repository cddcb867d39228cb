#pragma once
// Network::CNetworkCampParams: the hosted camp's four settings, carried to every peer as a reliable event
// (registered with owner 254 by the connection; it belongs to no session). The host sets them; every peer
// reads them and keeps a copy of the last ones received. Main thread only.
#include <cstdint>

#include "net/object/ReliableEvent.h"

namespace Network
{

struct SCampParams
{
    static constexpr int32_t kDefaultPublic = 0;
    static constexpr int32_t kDefaultFriendlyFire = 10;
    static constexpr int32_t kDefaultMaxPlayers = 1;
    static constexpr int32_t kDefaultRights = 3;
    // What a camp may be set to (the camp screen's selectors); a record from the network outside them is
    // refused.
    static constexpr int32_t kMinFriendlyFire = 0;
    static constexpr int32_t kMaxFriendlyFire = 200; // percent
    static constexpr int32_t kMinMaxPlayers = 1;
    static constexpr int32_t kMaxMaxPlayers = 32;    // every owner id
    int32_t nPublic = kDefaultPublic; // 1 when the camp is public (only the low byte is read)
    // The share of its damage (percent) that a hit by another player does.
    int32_t nFriendlyFirePercent = kDefaultFriendlyFire;
    int32_t nMaxPlayers = kDefaultMaxPlayers;       // the players the camp admits
    int32_t nDefaultRights = kDefaultRights;        // the rights preset new players get
};
constexpr uint32_t kCampParamsBytes = 16;

class CNetworkCampParams : public ReliableEvent
{
public:
    CNetworkCampParams();

    // The current settings.
    static SCampParams& GetParams();
    // Copies the settings and fires the event to every peer.
    void SetParams(const SCampParams& params);
    const SCampParams& GetReceivedParams() const { return m_Received; }
    bool HasReceived() const { return m_bReceived; }
    void ClearReceived() { m_bReceived = false; }
    // The defaults, nothing received.
    void Reset();

    void WritePayload(INetworkBufferOut& out, uint8_t nPeer) override;
    const char* GetName() const override { return "CNetworkCampParams"; }
    uint8_t GetSessionNumber() const override { return Network::kSessionlessObject; }

    static CNetworkCampParams& Get();

protected:
    bool ReadRecord(INetworkBufferIn& in) override;

private:
    SCampParams m_Received;
    bool m_bReceived = false;
};

} // namespace Network
