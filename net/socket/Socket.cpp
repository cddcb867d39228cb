/*
 * Gives stream and datagram sockets their behaviour by passing each call to a socket manager,
 * together with the record index that manager handed out. The base class registers on construction
 * and unregisters on destruction, so the record is held for the object's lifetime. Connection
 * state, handles and poll flags live in the manager, and the objects keep only a pointer and an
 * index. The two derived classes choose different manager operations for the same calls. Create
 * comes before Listen, which demands the created state.
 */
#include "net/socket/Socket.h"

#include "engine/foundation/debug/Log.h"

namespace Network
{

// The index is initialised from m_pManager, so the manager pointer must stay declared before
// m_nIndex in the class. The pointer is kept because an index means something only in the table
// that issued it, even if another manager becomes active later.
CSocketBase::CSocketBase() : m_pManager(&GetActiveSocketManager()), m_nIndex(m_pManager->RegisterSocket(this))
{
}

CSocketBase::~CSocketBase()
{
    m_pManager->UnregisterSocket(m_nIndex);
}

bool CSocketBase::IsOpen() const
{
    return m_pManager->IsOpen(m_nIndex);
}

void CSocketBase::Close()
{
    m_pManager->Close(m_nIndex);
}

void CSocketBase::Shutdown()
{
    m_pManager->Shutdown(m_nIndex);
}

uint32_t CSocketBase::GetMaxMessageSize() const
{
    return m_pManager->GetMaxMessageSize(m_nIndex);
}

bool CSocketBase::IsReadable() const
{
    return m_pManager->IsReadable(m_nIndex);
}

bool CSocketBase::IsWritable() const
{
    return m_pManager->IsWritable(m_nIndex);
}

bool CSocketBase::HasError() const
{
    return m_pManager->HasError(m_nIndex);
}

uint16_t CSocketBase::GetLocalPort() const
{
    return m_pManager->GetLocalPort(m_nIndex);
}

bool CSocketBase::Poll(int32_t nTimeoutMs)
{
    return m_pManager->PollOne(m_nIndex, nTimeoutMs);
}

bool Socket::Create(uint16_t nPort)
{
    if (m_pManager->CreateStream(m_nIndex, nPort))
        return true;
    LogPrintf("Network socket: no stream socket could be created\n");
    return false;
}

bool Socket::CreateFrom(ISocket& other, uint16_t nPort)
{
    // Only the other socket's index is passed on, and it is looked up in this socket's manager, so
    // both sockets must belong to the same one.
    return m_pManager->CreateStreamFrom(other.GetIndex(), m_nIndex, nPort);
}

bool Socket::Connect(const char* pAddress, uint16_t nPort)
{
    if (m_pManager->Connect(m_nIndex, pAddress, nPort))
        return true;
    LogPrintf("Network socket: connecting to %s:%u failed\n", pAddress ? pAddress : "(none)", unsigned(nPort));
    return false;
}

bool Socket::ConnectNumeric(uint32_t nAddress, uint16_t nPort)
{
    return m_pManager->ConnectNumeric(m_nIndex, nAddress, nPort);
}

bool Socket::Listen(const char* pAddress)
{
    // The address is stored first because the manager's Listen binds whatever the record holds.
    // The state test refuses a socket that was not created or is already connected or listening.
    // The manager's Listen reports success as 0, not as true.
    if (m_pManager->SetLocalAddress(m_nIndex, pAddress) && m_pManager->GetState(m_nIndex) == e_SocketCreated &&
        m_pManager->Listen(m_nIndex) == 0)
        return true;
    LogPrintf("Network socket: listening on %s failed\n", pAddress ? pAddress : "the bind address");
    return false;
}

bool Socket::Accept(ISocket& into)
{
    return m_pManager->Accept(m_nIndex, into.GetIndex());
}

void Socket::GetPeerName(char* pHost, uint32_t nHostSize, char* pAddress, uint32_t nAddressSize)
{
    m_pManager->GetPeerName(m_nIndex, pHost, nHostSize, pAddress, nAddressSize);
}

int32_t Socket::Read(void* pBuffer, int32_t nSize)
{
    // A negative size is stopped here because the cast would turn -1 into 4294967295 bytes.
    return nSize < 0 ? -1 : m_pManager->Receive(m_nIndex, pBuffer, uint32_t(nSize));
}

int32_t Socket::Write(const void* pData, int32_t nLength)
{
    return nLength < 0 ? -1 : m_pManager->Send(m_nIndex, pData, uint32_t(nLength));
}

bool Socket::WriteAll(const void* pData, int32_t nLength)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    // A send may take only part of the data. With 1000 bytes and a first send of 600, the next
    // pass sends 400 from offset 600. A result of 0 counts as a failure, since repeating it could
    // loop forever.
    while (nLength > 0)
    {
        const int32_t nSent = Write(p, nLength);
        if (nSent <= 0)
            return false;
        p += nSent;
        nLength -= nSent;
    }
    // A length of 0 succeeds without any send, while a negative length skips the loop and gives
    // false.
    return nLength == 0;
}

bool SocketUDP::Create(uint16_t nPort)
{
    if (m_pManager->CreateDatagram(m_nIndex, nPort))
        return true;
    LogPrintf("Network socket: no datagram socket could be created\n");
    return false;
}

bool SocketUDP::CreateFrom(ISocket& other, uint16_t nLocalPort, uint16_t nRemotePort)
{
    return m_pManager->CreateDatagramFrom(other.GetIndex(), m_nIndex, nLocalPort, nRemotePort);
}

bool SocketUDP::Connect(const char* pAddress, uint16_t nPort)
{
    return m_pManager->Connect(m_nIndex, pAddress, nPort);
}

bool SocketUDP::ConnectNumeric(uint32_t nAddress, uint16_t nPort)
{
    // Unlike the stream class this uses SetRemoteNumeric. In the plain manager that only records
    // the destination, which Write then puts on each datagram.
    return m_pManager->SetRemoteNumeric(m_nIndex, nAddress, nPort);
}

int32_t SocketUDP::Read(void* pBuffer, int32_t nSize)
{
    return nSize < 0 ? -1 : m_pManager->ReceiveDatagram(m_nIndex, pBuffer, uint32_t(nSize));
}

int32_t SocketUDP::Write(const void* pData, int32_t nLength)
{
    return nLength < 0 ? -1 : m_pManager->SendDatagram(m_nIndex, pData, uint32_t(nLength));
}

int32_t SocketUDP::ReceiveFrom(uint32_t* pAddress, uint16_t* pPort, void* pBuffer, uint32_t nSize)
{
    return m_pManager->ReceiveFrom(m_nIndex, pAddress, pPort, pBuffer, nSize);
}

int32_t SocketUDP::SendToNumeric(uint32_t nAddress, uint16_t nPort, const void* pData, uint32_t nLength)
{
    return m_pManager->SendToNumeric(m_nIndex, nAddress, nPort, pData, nLength);
}

int32_t SocketUDP::SendTo(const char* pAddress, uint16_t nPort, const void* pData, uint32_t nLength)
{
    return m_pManager->SendTo(m_nIndex, pAddress, nPort, pData, nLength);
}

} // namespace Network
