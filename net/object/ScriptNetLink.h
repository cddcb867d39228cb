#pragma once
// The network layer's side of the script machine's link: each synchronised object of the machine is
// represented in the network object table by a network object (a slot) of its type name and owner, which
// hands the object's messages through. NetworkInit installs the link; NetworkShutdown removes it.
#include "engine/media/script/ScriptNetLink.h"
#include "net/socket/NetworkBuffer.h"
#include "net/object/NetworkObject.h"

namespace Network
{

// A network buffer's current message seen as a script message: reads from a receiving buffer (the sender
// given), writes to a sending buffer.
class CScriptNetMessage final : public IScriptNetMessage
{
public:
    CScriptNetMessage(INetworkBufferIn& in, uint8_t nSender) : m_pIn(&in), m_nSender(nSender) {}
    explicit CScriptNetMessage(INetworkBufferOut& out) : m_pOut(&out) {}

    bool Read(void* pOut, uint32_t nBytes) override;
    bool Write(const void* pIn, uint32_t nBytes) override;
    bool ReadPackedInt(int32_t* pValue) override;
    bool WritePackedInt(int32_t nValue) override;
    uint32_t GetUnreadBytes() const override;
    int32_t GetRoom() const override;
    uint8_t GetSender() const override { return m_nSender; }

private:
    INetworkBufferIn* m_pIn = nullptr;
    INetworkBufferOut* m_pOut = nullptr;
    uint8_t m_nSender = kPeerNone;
};

// The process-wide link (main thread).
IScriptNetLink& GetScriptNetLink();
// The network object standing for a script object in the table; null when it is not attached.
NetworkObject* FindScriptNetProxy(const CScriptNetObject* pObject);

} // namespace Network
