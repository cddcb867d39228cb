#pragma once
// A remote peer played by a script: for its lifetime it is a present peer of the local session with
// loopback channels registered in the object table (net/object/NetworkChannels.h). It sends updates to the local
// peer's objects as that peer, and reads what the local peer's object table wrote to it. Used to drive the
// session's exchanges without sockets (tests, tools). Main thread only.
#include <cstdint>
#include <vector>

#include "net/object/NetworkChannels.h"

namespace Network
{

class CScriptedPeer
{
public:
    // nPeer: the peer's owner id and slot (0..30, not the local peer).
    explicit CScriptedPeer(uint8_t nPeer);
    ~CScriptedPeer();
    CScriptedPeer(const CScriptedPeer&) = delete;
    CScriptedPeer& operator=(const CScriptedPeer&) = delete;

    uint8_t GetPeer() const { return m_nPeer; }
    // Delivers the bytes as an update of this peer to the local object of that name.
    bool Send(const char* pObject, const std::vector<uint8_t>& bytes) const;
    // The messages the local peer wrote to this peer since the last call, the stream channel's first.
    std::vector<SChannelMessage> Receive() const;

private:
    uint8_t m_nPeer;
};

} // namespace Network
