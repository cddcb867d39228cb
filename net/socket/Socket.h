#pragma once
// The socket objects the network layer holds: `Network::Socket` (stream) and `Network::SocketUDP`
// (datagram). Each is a record of the socket manager that was active when it was built (net/socket/SocketManager.h)
// and keeps only its index there (-1 when the table was full: such a socket does nothing). The owner
// creates, connects, accepts and closes it on the main thread; the network buffers' threads read, write and
// shut it down.
#include <cstdint>

#include "net/socket/SocketManager.h"

namespace Network
{

// What the network buffers and the connections need of either kind of socket.
class ISocket
{
public:
    virtual ~ISocket() = default;
    virtual int32_t GetIndex() const = 0;
    virtual bool IsOpen() const = 0;
    // Ends the socket: a stream first reads what the peer still sends until it closes its side.
    virtual void Close() = 0;
    // Ends the connection without releasing the record (blocked reads return); either side may call it.
    virtual void Shutdown() = 0;
    // As the system gives them: a count, 0 when the peer closed (Read), negative on an error.
    virtual int32_t Read(void* pBuffer, int32_t nSize) = 0;
    virtual int32_t Write(const void* pData, int32_t nLength) = 0;
    // The largest message one Write may carry: 0 (no limit) for stream sockets.
    virtual uint32_t GetMaxMessageSize() const = 0;
};

// Shared by both kinds: the registration and the forwarding of the common operations.
class CSocketBase : public ISocket
{
public:
    CSocketBase();
    ~CSocketBase() override;
    CSocketBase(const CSocketBase&) = delete;
    CSocketBase& operator=(const CSocketBase&) = delete;

    int32_t GetIndex() const override { return m_nIndex; }
    bool IsOpen() const override;
    void Close() override;
    void Shutdown() override;
    uint32_t GetMaxMessageSize() const override;
    // The flags of the last poll.
    bool IsReadable() const;
    bool IsWritable() const;
    bool HasError() const;
    virtual bool Create(uint16_t nPort) = 0;
    // Connects to the host of the address record (a datagram socket: fixes its destination).
    bool Connect(const SAddress& address, uint16_t nPort) { return Connect(address.GetText(), nPort); }
    virtual bool Connect(const char* pAddress, uint16_t nPort) = 0;
    virtual bool ConnectNumeric(uint32_t nAddress, uint16_t nPort) = 0;
    // The local port once bound or connected; 0 when unknown.
    uint16_t GetLocalPort() const;
    // Waits at most nTimeoutMs (0: no wait) for data or a failure and keeps the flags it found.
    bool Poll(int32_t nTimeoutMs);
    ISocketManager& GetManager() const { return *m_pManager; }

protected:
    ISocketManager* m_pManager;
    int32_t m_nIndex;
};

class Socket : public CSocketBase
{
public:
    // A system stream socket on the port (address reuse on, not bound yet).
    bool Create(uint16_t nPort) override;
    // A new stream socket with the addresses of the other socket and both ports set to the port.
    bool CreateFrom(ISocket& other, uint16_t nPort);
    // Connects to the dotted address and port; false (logged) when it fails. A socket that is not created
    // and not connected yet answers true and changes nothing.
    bool Connect(const char* pAddress, uint16_t nPort) override;
    bool ConnectNumeric(uint32_t nAddress, uint16_t nPort) override;
    using CSocketBase::Connect;
    // Binds to the dotted address (null: the manager's bind address) on the port given to Create and
    // listens (non-blocking); false (logged) on failure.
    bool Listen(const char* pAddress = nullptr);
    // Takes one pending connection into `into`; false when none is pending.
    bool Accept(ISocket& into);
    void GetPeerName(char* pHost, uint32_t nHostSize, char* pAddress, uint32_t nAddressSize);
    int32_t Read(void* pBuffer, int32_t nSize) override;
    int32_t Write(const void* pData, int32_t nLength) override;
    // Writes every byte unless the socket fails; false on a failure.
    bool WriteAll(const void* pData, int32_t nLength);
};

class SocketUDP : public CSocketBase
{
public:
    // A system datagram socket bound to the port.
    bool Create(uint16_t nPort) override;
    // A datagram socket with the other socket's addresses: the remote port, and the local port (one
    // higher when both are equal).
    bool CreateFrom(ISocket& other, uint16_t nLocalPort, uint16_t nRemotePort);
    // Fixes the destination (SetRemote, then the system's connect).
    bool Connect(const char* pAddress, uint16_t nPort) override;
    bool ConnectNumeric(uint32_t nAddress, uint16_t nPort) override;
    using CSocketBase::Connect;
    int32_t Read(void* pBuffer, int32_t nSize) override;
    int32_t Write(const void* pData, int32_t nLength) override;
    int32_t ReceiveFrom(uint32_t* pAddress, uint16_t* pPort, void* pBuffer, uint32_t nSize);
    int32_t SendToNumeric(uint32_t nAddress, uint16_t nPort, const void* pData, uint32_t nLength);
    int32_t SendTo(const char* pAddress, uint16_t nPort, const void* pData, uint32_t nLength);
};

} // namespace Network
