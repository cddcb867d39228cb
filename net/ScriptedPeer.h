#pragma once
// A remote peer played by a script: it joins the local session's present peers for its lifetime, sends
// messages to the local peer's objects as that peer, and reads what the local peer wrote on its channel.
// Used to drive the session's exchanges without sockets (tests, tools). Main thread only.
#include <cstdint>
#include <vector>

#include "net/NetworkChannels.h"

namespace Network
{

class CScriptedPeer
{
public:
    // nPeer: the peer's owner id, slot and channel (0..30, not the local peer).
    explicit CScriptedPeer(uint8_t nPeer);
    ~CScriptedPeer();
    CScriptedPeer(const CScriptedPeer&) = delete;
    CScriptedPeer& operator=(const CScriptedPeer&) = delete;

    uint8_t GetPeer() const { return m_nPeer; }
    // Delivers the bytes as a message of this peer to the local object of that name.
    bool Send(const char* pObject, const std::vector<uint8_t>& bytes) const;
    // The messages the local peer wrote on this peer's channel since the last call, oldest first.
    std::vector<SChannelMessage> Receive() const;

private:
    uint8_t m_nPeer;
};

} // namespace Network
