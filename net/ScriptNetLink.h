#pragma once
// The network layer's side of the script machine's link: each synchronised object of the machine is
// represented in the network object table by a network object of its type name and owner, which hands
// the object's messages through. NetworkInit installs the link; NetworkShutdown removes it.
#include "engine/media/script/ScriptNetLink.h"
#include "net/NetworkObject.h"

namespace Network
{

// A network stream seen as a script message.
class CScriptNetMessage final : public IScriptNetMessage
{
public:
    explicit CScriptNetMessage(CNetworkStream& stream) : m_Stream(stream) {}

    bool Read(void* pOut, uint32_t nBytes) override { return m_Stream.Read(pOut, nBytes); }
    bool Write(const void* pIn, uint32_t nBytes) override { return m_Stream.Write(pIn, nBytes); }
    bool ReadPackedInt(int32_t* pValue) override { return Network::ReadPackedInt(m_Stream, pValue); }
    bool WritePackedInt(int32_t nValue) override { return Network::WritePackedInt(m_Stream, nValue); }
    uint32_t GetUnreadBytes() const override { return m_Stream.GetUnreadBytes(); }
    int32_t GetRoom() const override { return m_Stream.GetRoom(); }
    uint8_t GetSender() const override { return m_Stream.GetSender(); }

private:
    CNetworkStream& m_Stream;
};

// The process-wide link (main thread).
IScriptNetLink& GetScriptNetLink();
// The network object standing for a script object in the table; null when it is not attached.
NetworkObject* FindScriptNetProxy(const CScriptNetObject* pObject);

} // namespace Network
