/*
 * Ties a peer's presence in the session and its loopback channels to one object's lifetime;
 * sending and receiving go straight to the channel functions under that peer's number, with
 * nothing buffered here.
 */
#include "net/object/ScriptedPeer.h"

#include "net/object/NetworkLayer.h"

namespace Network
{

CScriptedPeer::CScriptedPeer(uint8_t nPeer) : m_nPeer(nPeer)
{
    CNetworkSessions::Get().SetPeerPresent(nPeer, true);
    OpenLoopbackPeer(nPeer);
}

CScriptedPeer::~CScriptedPeer()
{
    CNetworkSessions::Get().SetPeerPresent(m_nPeer, false);
    CloseLoopbackPeer(m_nPeer);
}

bool CScriptedPeer::Send(const char* pObject, const std::vector<uint8_t>& bytes) const
{
    return DeliverChannelMessage(m_nPeer, pObject, bytes.data(), uint32_t(bytes.size()));
}

std::vector<SChannelMessage> CScriptedPeer::Receive() const
{
    return TakeChannelMessages(m_nPeer);
}

} // namespace Network
