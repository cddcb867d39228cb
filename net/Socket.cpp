/*
 * Wraps one platform stream socket, forwarding each operation with the handle held in m_nIndex.
 * Create must come before Connect or Listen, and Accept hands a new handle to another Socket.
 */
#include "net/Socket.h"

#include "engine/foundation/debug/Log.h"
#include "platform/SocketPC.h"

namespace Network
{

bool Socket::Create(uint16_t nPort)
{
    Close();
    m_nIndex = PlatformSocketCreateStream();
    m_nPort = nPort;
    if (m_nIndex < 0)
        LogPrintf("Network socket: no stream socket could be created\n");
    return m_nIndex >= 0;
}

void Socket::Close()
{
    // The exchange takes the handle out in one step, so it is handed to the platform once and a
    // repeated Close finds -1.
    PlatformSocketClose(m_nIndex.exchange(-1));
    m_bShut = false;
    m_bReadable = m_bWritable = m_bError = false;
}

void Socket::Shutdown()
{
    // Set before the platform call, so a thread whose read or write ends because of it already
    // finds IsOpen false.
    m_bShut = true;
    PlatformSocketShutdown(m_nIndex);
}

bool Socket::Connect(const char* pAddress, uint16_t nPort)
{
    if (PlatformSocketConnect(m_nIndex, pAddress, nPort))
        return true;
    LogPrintf("Network socket: connecting to %s:%u failed\n", pAddress ? pAddress : "(none)", unsigned(nPort));
    return false;
}

bool Socket::Listen(const char* pAddress)
{
    if (PlatformSocketListen(m_nIndex, pAddress, m_nPort))
        return true;
    LogPrintf("Network socket: listening on %s:%u failed\n", pAddress ? pAddress : "any", unsigned(m_nPort));
    return false;
}

uint16_t Socket::GetLocalPort() const
{
    return PlatformSocketGetLocalPort(m_nIndex);
}

bool Socket::Accept(Socket& into)
{
    const int nHandle = PlatformSocketAccept(m_nIndex);
    if (nHandle < 0)
        return false;
    // Closed only once a connection has been taken, so a failed Accept leaves the target's
    // previous socket untouched.
    into.Close();
    into.m_nIndex = nHandle;
    into.m_bShut = false;
    into.m_nPort = GetLocalPort();
    return true;
}

int32_t Socket::Read(void* pBuffer, int32_t nSize)
{
    return PlatformSocketReceive(m_nIndex, pBuffer, nSize);
}

int32_t Socket::Write(const void* pData, int32_t nLength)
{
    return PlatformSocketSend(m_nIndex, pData, nLength);
}

bool Socket::WriteAll(const void* pData, int32_t nLength)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    // One Write may take only part of the data: of 1000 bytes it may send 600, and the next pass
    // offers the remaining 400. A count of 0 is treated as a failure, which keeps the loop from
    // spinning; bytes sent before a failure stay sent.
    while (nLength > 0)
    {
        const int32_t nSent = Write(p, nLength);
        if (nSent <= 0)
            return false;
        p += nSent;
        nLength -= nSent;
    }
    return nLength == 0;
}

bool Socket::Poll(int32_t nTimeoutMs)
{
    return PlatformSocketPoll(m_nIndex, nTimeoutMs, &m_bReadable, &m_bWritable, &m_bError);
}

} // namespace Network
