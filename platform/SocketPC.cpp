/*
 * Wraps the system's IPv4 TCP calls behind plain integer handles. A server creates a stream
 * socket, listens on it and accepts; a client creates one and connects; both then send, receive
 * and poll until the handle is closed. Listening and connecting share one address parser, and
 * accepting goes through the poll so that it does not wait. Nothing is remembered here between
 * calls: the state of a connection stays in the system's socket.
 */
#include "platform/SocketPC.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The IPv4 address of the dotted text (null: any) and the port; false when the text does not parse.
bool SocketPCAddress(const char* pAddress, uint16_t nPort, sockaddr_in* pOut)
{
    *pOut = sockaddr_in{};
    pOut->sin_family = AF_INET;
    // The system expects network byte order: port 80 is stored as the bytes 0x00 0x50.
    pOut->sin_port = htons(nPort);
    if (!pAddress)
    {
        pOut->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // inet_pton gives 0 for malformed text and -1 for an error, so only 1 counts. Host names are
    // not resolved.
    return inet_pton(AF_INET, pAddress, &pOut->sin_addr) == 1;
}
} // namespace

int PlatformSocketCreateStream()
{
    // The close-on-exec flag keeps a program started by this process from inheriting the socket.
    const int nHandle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nHandle < 0)
        return -1;
    const int nOn = 1;
    // Lets a restarted server bind its port while old connections still linger in TIME_WAIT. The
    // result is ignored because the socket works without the option.
    setsockopt(nHandle, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    return nHandle;
}

bool PlatformSocketListen(int nHandle, const char* pAddress, uint16_t nPort)
{
    sockaddr_in address;
    if (nHandle < 0 || !SocketPCAddress(pAddress, nPort, &address))
        return false;
    if (bind(nHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    return listen(nHandle, SOMAXCONN) == 0;
}

uint16_t PlatformSocketGetLocalPort(int nHandle)
{
    sockaddr_in address{};
    socklen_t nLength = sizeof(address);
    if (nHandle < 0 || getsockname(nHandle, reinterpret_cast<sockaddr*>(&address), &nLength) != 0 ||
        address.sin_family != AF_INET)
        return 0;
    return ntohs(address.sin_port);
}

int PlatformSocketAccept(int nListenHandle)
{
    if (nListenHandle < 0)
        return -1;
    bool bReadable = false, bWritable = false, bError = false;
    // On a blocking socket accept4 would wait for a client, so a poll with no wait comes first and
    // an idle listener returns -1 at once.
    if (!PlatformSocketPoll(nListenHandle, 0, &bReadable, &bWritable, &bError) || !bReadable)
        return -1;
    const int nHandle = accept4(nListenHandle, nullptr, nullptr, SOCK_CLOEXEC);
    return nHandle < 0 ? -1 : nHandle;
}

bool PlatformSocketConnect(int nHandle, const char* pAddress, uint16_t nPort)
{
    sockaddr_in address;
    // A null address means any interface when listening, but it names no peer to connect to, so it
    // is refused here.
    if (nHandle < 0 || !pAddress || !SocketPCAddress(pAddress, nPort, &address))
        return false;
    int nResult = 0;
    do
        nResult = connect(nHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (nResult != 0 && errno == EINTR);
    return nResult == 0;
}

int PlatformSocketSend(int nHandle, const void* pData, int nLength)
{
    if (nHandle < 0 || nLength < 0 || (nLength > 0 && !pData))
        return -1;
    ssize_t nSent = 0;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would end
    // the process by default. Only an interrupted call is repeated; a short count goes back to the
    // caller, who must send the rest.
    do
        nSent = send(nHandle, pData, size_t(nLength), MSG_NOSIGNAL);
    while (nSent < 0 && errno == EINTR);
    return int(nSent);
}

int PlatformSocketReceive(int nHandle, void* pBuffer, int nSize)
{
    if (nHandle < 0 || nSize < 0 || (nSize > 0 && !pBuffer))
        return -1;
    // A request for 0 bytes also returns 0, so the result tells that the peer closed only when
    // nSize is positive.
    ssize_t nReceived = 0;
    do
        nReceived = recv(nHandle, pBuffer, size_t(nSize), 0);
    while (nReceived < 0 && errno == EINTR);
    return int(nReceived);
}

bool PlatformSocketPoll(int nHandle, int nTimeoutMs, bool* pReadable, bool* pWritable, bool* pError)
{
    if (pReadable)
        *pReadable = false;
    if (pWritable)
        *pWritable = false;
    if (pError)
        *pError = false;
    if (nHandle < 0)
        return false;
    // Waits on readability only (a socket is nearly always writable), then asks writability at once.
    pollfd entry{};
    entry.fd = nHandle;
    entry.events = POLLIN;
    int nResult = 0;
    // A negative timeout would make poll wait forever, so it is taken as 0. After an interruption
    // the full timeout starts again.
    do
        nResult = poll(&entry, 1, nTimeoutMs < 0 ? 0 : nTimeoutMs);
    while (nResult < 0 && errno == EINTR);
    if (nResult < 0)
        return false;
    // A hang-up counts as readable so that the caller goes on to receive and finds the end of the
    // stream there. The system reports POLLHUP, POLLERR and POLLNVAL without being asked for them.
    if (pReadable)
        *pReadable = (entry.revents & (POLLIN | POLLHUP)) != 0;
    if (pError)
        *pError = (entry.revents & (POLLERR | POLLNVAL)) != 0;
    pollfd writeEntry{};
    writeEntry.fd = nHandle;
    writeEntry.events = POLLOUT;
    if (pWritable && poll(&writeEntry, 1, 0) > 0)
        *pWritable = (writeEntry.revents & POLLOUT) != 0;
    return true;
}

void PlatformSocketShutdown(int nHandle)
{
    if (nHandle >= 0)
        shutdown(nHandle, SHUT_RDWR);
}

void PlatformSocketClose(int nHandle)
{
    if (nHandle < 0)
        return;
    shutdown(nHandle, SHUT_RDWR);
    close(nHandle);
}
