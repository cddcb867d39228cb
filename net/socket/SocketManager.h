#pragma once
// The socket managers: every socket of the network layer is a record of the active manager, addressed by
// its index (-1: none). Two managers exist from static initialisation on, the plain one over the system's
// IPv4 sockets (SocketManagerPC) and the Steam peer-to-peer one (SocketManagerSteam); SelectSocketManager
// chooses which one the free functions and the socket objects use. It is chosen once at start-up, before
// any socket exists.
//
// Threads: creation, connection, acceptance, Poll and Close run on the main thread (or the loading thread
// standing in for it); Receive/Send and their datagram forms on the network buffers' threads, one reader
// and one writer per socket. A record's fields are written by the main thread before the buffer threads
// start on it; the handle and state are atomics so that a buffer thread's Shutdown is seen at once.
#include <cstdint>

namespace Network
{
class ISocket;

constexpr int32_t kSocketRecords = 64;

// Record states.
enum ESocketState : uint32_t
{
    e_SocketFree = 0,
    e_SocketRegistered = 1, // no system socket
    e_SocketCreated = 2,
    e_SocketConnected = 3,  // connected, or a datagram socket with its addresses
    e_SocketListening = 4,
};

// Record kinds.
enum ESocketKind : uint32_t
{
    e_SocketKindNone = 0,
    e_SocketKindStream = 1,
    e_SocketKindDatagram = 2,
};

// A host address as peers exchange it: a dotted IPv4 address, or a Steam id in decimal.
struct SAddress
{
    static constexpr uint32_t kSize = 128;
    char m_sText[kSize] = {};
    // Copies the text, cut to 127 characters, always terminated; null clears.
    void SetText(const char* pText);
    void Clear();
    const char* GetText() const { return m_sText; }
};

class ISocketManager
{
public:
    virtual ~ISocketManager() = default;
    virtual int32_t RegisterSocket(ISocket* pOwner) = 0;
    virtual void UnregisterSocket(int32_t nIndex) = 0;
    virtual const void* GetStatusBlock() const = 0;
    virtual void NoOperation() = 0;
    virtual void GetPeerName(int32_t nIndex, char* pHost, uint32_t nHostSize, char* pAddress, uint32_t nAddressSize) = 0;
    virtual bool CreateStreamFrom(int32_t nOther, int32_t nIndex, uint16_t nPort) = 0;
    virtual bool CreateStream(int32_t nIndex, uint16_t nPort) = 0;
    virtual bool CreateDatagramFrom(int32_t nOther, int32_t nIndex, uint16_t nLocalPort, uint16_t nRemotePort) = 0;
    virtual bool CreateDatagram(int32_t nIndex, uint16_t nPort) = 0;
    virtual bool IsOpen(int32_t nIndex) const = 0;
    virtual int32_t Close(int32_t nIndex) = 0;
    virtual bool ConnectNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort) = 0;
    virtual bool Connect(int32_t nIndex, const char* pAddress, uint16_t nPort) = 0;
    virtual bool SetRemoteNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort) = 0;
    virtual bool SetRemote(int32_t nIndex, const char* pAddress, uint16_t nPort) = 0;
    virtual bool Accept(int32_t nListenIndex, int32_t nIndex) = 0;
    virtual int32_t Listen(int32_t nIndex) = 0;
    virtual int32_t Receive(int32_t nIndex, void* pBuffer, uint32_t nSize) = 0;
    virtual int32_t Send(int32_t nIndex, const void* pData, uint32_t nLength) = 0;
    virtual int32_t ReceiveFrom(int32_t nIndex, uint32_t* pAddress, uint16_t* pPort, void* pBuffer, uint32_t nSize) = 0;
    virtual int32_t ReceiveDatagram(int32_t nIndex, void* pBuffer, uint32_t nSize) = 0;
    virtual int32_t SendToNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort, const void* pData, uint32_t nLength) = 0;
    virtual int32_t SendTo(int32_t nIndex, const char* pAddress, uint16_t nPort, const void* pData, uint32_t nLength) = 0;
    virtual int32_t SendDatagram(int32_t nIndex, const void* pData, uint32_t nLength) = 0;
    virtual bool IsReadable(int32_t nIndex) const = 0;
    virtual bool IsWritable(int32_t nIndex) const = 0;
    virtual bool HasError(int32_t nIndex) const = 0;
    virtual uint32_t GetMaxMessageSize(int32_t nIndex) const = 0;
    virtual bool GetHostName(char* pBuffer, uint32_t nSize) = 0;
    virtual int32_t GetLocalAddresses(char** ppBuffers, int32_t nCount, uint32_t nSize) = 0;
    virtual bool Startup() = 0;
    virtual bool Poll() = 0;
    virtual void Cleanup() = 0;

    // Beyond the table of operations, what this system's own code needs:
    // Ends a connection from either side without releasing the record (blocked reads return, later reads
    // give 0, IsOpen turns false); the buffers' threads call it when a read or write fails.
    virtual void Shutdown(int32_t nIndex) = 0;
    // Sets the local address (dotted text; null the manager's bind address) a later Listen binds.
    virtual bool SetLocalAddress(int32_t nIndex, const char* pAddress) = 0;
    // The local port once bound; 0 when unknown.
    virtual uint16_t GetLocalPort(int32_t nIndex) const = 0;
    // Waits at most nTimeoutMs for one record to become readable and stores its three flags; false when it
    // could not be polled.
    virtual bool PollOne(int32_t nIndex, int32_t nTimeoutMs) = 0;
    virtual uint32_t GetState(int32_t nIndex) const = 0;
    virtual uint32_t GetKind(int32_t nIndex) const = 0;
    virtual int32_t GetLastError() const = 0;
    // The last error has been shown: it goes back to 0.
    virtual void ClearLastError() = 0;
    virtual const char* GetName() const = 0;
};

// The two managers and the active one.
ISocketManager& GetSocketManagerPC();
ISocketManager& GetSocketManagerSteam();
ISocketManager& GetActiveSocketManager();

} // namespace Network

// Kind 1 selects the Steam manager, any other value the plain one (logged with the manager's name).
void SelectSocketManager(int32_t nKind);

// One free function per operation, forwarding to the active manager.
int32_t RegisterSocket(Network::ISocket* pOwner);
void UnregisterSocket(int32_t nIndex);
bool SocketStartup();
bool SocketPoll();
void SocketCleanup();
bool SocketIsOpen(int32_t nIndex);
int32_t SocketClose(int32_t nIndex);
bool SocketGetHostName(char* pBuffer, uint32_t nSize);
int32_t SocketGetLocalAddresses(char** ppBuffers, int32_t nCount, uint32_t nSize);
