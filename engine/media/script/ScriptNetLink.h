#pragma once
// What the script machine needs of the network layer. Its synchronised objects (the message stacks and
// the state transfer) are written to the other peers and read what those send; the machine also asks for
// the local peer id and the number of clients. The network layer implements IScriptNetLink and installs
// it when it starts (ScriptNetSetLink). Without a link the machine runs alone: no session (peer 255), no
// clients, and sends go nowhere. Main thread only.
#include <cstdint>

constexpr uint8_t kScriptPeerHost = 0;
constexpr uint8_t kScriptPeerUnassigned = 254;
constexpr uint8_t kScriptPeerNone = 255; // no session, or an object owned by nobody

// One message on the wire as a synchronised object writes or reads it. Every read and write is bounded:
// a short read or a write without room fails and moves nothing.
class IScriptNetMessage
{
public:
    virtual bool Read(void* pOut, uint32_t nBytes) = 0;
    virtual bool Write(const void* pIn, uint32_t nBytes) = 0;
    // An integer in the network layer's packed form; false on a short or malformed value (unchanged).
    virtual bool ReadPackedInt(int32_t* pValue) = 0;
    virtual bool WritePackedInt(int32_t nValue) = 0;
    // Bytes not read yet.
    virtual uint32_t GetUnreadBytes() const = 0;
    // Bytes that may still be written.
    virtual int32_t GetRoom() const = 0;
    // Peer a received message came from.
    virtual uint8_t GetSender() const = 0;

protected:
    ~IScriptNetMessage() = default;
};

class CScriptNetObject;

class IScriptNetLink
{
public:
    // The object takes part from Attach to Detach: what it has to send is written, what peers send to
    // an object of its type name and owner reaches its ReadData.
    virtual void Attach(CScriptNetObject* pObject) = 0;
    virtual void Detach(CScriptNetObject* pObject) = 0;
    virtual void OwnerChanged(CScriptNetObject* pObject) = 0;
    // Writes the object to every peer at the network layer's next write pass.
    virtual void Send(CScriptNetObject* pObject) = 0;
    // 0 the host, 254 unassigned, 255 no session.
    virtual uint8_t GetLocalPeerId() const = 0;
    // Clients the network layer was started for.
    virtual int32_t GetClientCount() const = 0;

protected:
    ~IScriptNetLink() = default;
};

// A synchronised object of the script machine, attached to the link installed when it is made (and
// detached from that link when it goes).
class CScriptNetObject
{
public:
    CScriptNetObject();
    virtual ~CScriptNetObject();
    CScriptNetObject(const CScriptNetObject&) = delete;
    CScriptNetObject& operator=(const CScriptNetObject&) = delete;

    virtual bool HasPendingData() const { return false; }
    // The object's name on the wire.
    virtual const char* GetTypeName() const = 0;
    // One received message (its sender is the peer it came from). False when the data cannot be taken:
    // the object keeps its previous content.
    virtual bool ReadData(IScriptNetMessage& message, bool bFull) = 0;
    // The object's message for one peer.
    virtual bool WriteData(IScriptNetMessage& message, bool bFull) = 0;

    uint8_t GetOwner() const { return m_nOwner; }
    void SetOwner(uint8_t nPeer);
    // Writes the object to every peer at the next write pass (nothing without a link).
    void Send();

private:
    IScriptNetLink* m_pLink;
    uint8_t m_nOwner = kScriptPeerNone;
};

// Installs the network layer's link (null: none).
void ScriptNetSetLink(IScriptNetLink* pLink);
IScriptNetLink* ScriptNetGetLink();
// The link's answers, or no session and no clients without one.
uint8_t ScriptNetGetLocalPeerId();
int32_t ScriptNetGetNetworkClientCount();
