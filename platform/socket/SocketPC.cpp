/*
 * Turns the system's IPv4 socket, poll and name look-up calls into plain functions on a handle
 * number, keeping no state of its own between calls. A server creates, binds, listens and accepts;
 * a client creates and connects; both then send, receive and close. Addresses come as dotted text,
 * parsed by SocketPCAddress, or as a number in network order, wrapped by SocketPCNumeric; ports
 * are in host order outside and swapped inside. When a socket call fails, its reason stays in
 * errno for PlatformSocketLastError, but a call turned down by its own argument checks leaves
 * errno as it was.
 */
#include "platform/socket/SocketPC.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>

namespace
{
// The IPv4 address of the dotted text (null: any) and the port; false when the text does not parse.
bool SocketPCAddress(const char* pAddress, uint16_t nPort, sockaddr_in* pOut)
{
    *pOut = sockaddr_in{};
    pOut->sin_family = AF_INET;
    pOut->sin_port = htons(nPort);
    if (!pAddress)
    {
        pOut->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // inet_pton answers 1 only for a full dotted address; 0 means the text does not parse, so host
    // names are refused here and need PlatformLookupAddresses first.
    return inet_pton(AF_INET, pAddress, &pOut->sin_addr) == 1;
}
} // namespace

int PlatformSocketCreateStream()
{
    // SOCK_CLOEXEC keeps the handle from leaking into a program started with exec, which would
    // otherwise hold the port or connection open.
    const int nHandle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nHandle < 0)
        return -1;
    const int nOn = 1;
    // Must come before bind to have an effect: it lets a restarted server take its port again
    // while old connections linger in TIME_WAIT. The result is ignored, as the socket still works
    // without it.
    setsockopt(nHandle, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    return nHandle;
}

bool PlatformSocketListen(int nHandle, const char* pAddress, uint16_t nPort)
{
    sockaddr_in address;
    if (nHandle < 0 || !SocketPCAddress(pAddress, nPort, &address))
        return false;
    // On failure the handle stays open and remains the caller's to close.
    if (bind(nHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    return listen(nHandle, SOMAXCONN) == 0;
}

uint16_t PlatformSocketGetLocalPort(int nHandle)
{
    sockaddr_in address{};
    socklen_t nLength = sizeof(address);
    // After a bind to port 0 this is how the port picked by the system is learnt.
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
    // A poll with no wait comes first, because accept4 on a blocking listening socket would hold
    // the caller until somebody connects.
    if (!PlatformSocketPoll(nListenHandle, 0, &bReadable, &bWritable, &bError) || !bReadable)
        return -1;
    const int nHandle = accept4(nListenHandle, nullptr, nullptr, SOCK_CLOEXEC);
    return nHandle < 0 ? -1 : nHandle;
}

bool PlatformSocketConnect(int nHandle, const char* pAddress, uint16_t nPort)
{
    sockaddr_in address;
    // A null address is refused here, though SocketPCAddress would take it as "any": that makes
    // sense for listening, not as a destination.
    if (nHandle < 0 || !pAddress || !SocketPCAddress(pAddress, nPort, &address))
        return false;
    int nResult = 0;
    do
        nResult = connect(nHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (nResult != 0 && errno == EINTR);
    // On a non-blocking socket a connection still being made also gives false, with EINPROGRESS in
    // errno.
    return nResult == 0;
}

int PlatformSocketSend(int nHandle, const void* pData, int nLength)
{
    if (nHandle < 0 || nLength < 0 || (nLength > 0 && !pData))
        return -1;
    // The count can be less than nLength, and the caller then sends the rest. MSG_NOSIGNAL turns a
    // closed peer into an EPIPE error; without it SIGPIPE would end the process by default.
    ssize_t nSent = 0;
    do
        nSent = send(nHandle, pData, size_t(nLength), MSG_NOSIGNAL);
    while (nSent < 0 && errno == EINTR);
    return int(nSent);
}

int PlatformSocketReceive(int nHandle, void* pBuffer, int nSize)
{
    // A size of 0 passes the check, but on a stream its result of 0 cannot be told from a peer
    // that closed.
    if (nHandle < 0 || nSize < 0 || (nSize > 0 && !pBuffer))
        return -1;
    ssize_t nReceived = 0;
    do
        nReceived = recv(nHandle, pBuffer, size_t(nSize), 0);
    while (nReceived < 0 && errno == EINTR);
    return int(nReceived);
}

bool PlatformSocketPoll(int nHandle, int nTimeoutMs, bool* pReadable, bool* pWritable, bool* pError)
{
    // Cleared before any check, so a caller that ignores a false result does not read stale flags.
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
    // A negative timeout becomes 0, since poll itself would take it as waiting without end.
    // Running out of time is not a failure: the result is true with nothing readable.
    int nResult = 0;
    do
        nResult = poll(&entry, 1, nTimeoutMs < 0 ? 0 : nTimeoutMs);
    while (nResult < 0 && errno == EINTR);
    if (nResult < 0)
        return false;
    // A hang-up counts as readable because a read then returns at once, with the data left or the
    // end of the stream.
    if (pReadable)
        *pReadable = (entry.revents & (POLLIN | POLLHUP)) != 0;
    // The system reports these two without being asked for them in events. A handle that is not
    // open shows up here as an error flag, not as a false result.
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
    // close alone only drops this descriptor; the shutdown ends the connection even if a duplicate
    // is open, and wakes a read blocked on it.
    shutdown(nHandle, SHUT_RDWR);
    close(nHandle);
}

int PlatformSocketCreateDatagram()
{
    const int nHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (nHandle < 0)
        return -1;
    const int nOn = 1;
    setsockopt(nHandle, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    return nHandle;
}

bool PlatformSocketParseAddress(const char* pText, uint32_t* pAddress)
{
    in_addr address{};
    if (!pText || inet_pton(AF_INET, pText, &address) != 1)
        return false;
    *pAddress = address.s_addr;
    return true;
}

void PlatformSocketFormatAddress(uint32_t nAddress, char* pBuffer, uint32_t nSize)
{
    if (!pBuffer || nSize == 0)
        return;
    char aText[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = nAddress;
    inet_ntop(AF_INET, &address, aText, sizeof(aText));
    std::snprintf(pBuffer, nSize, "%s", aText);
}

namespace
{
// Only the port is swapped; the address is already in network order, and swapping it again would
// reverse its bytes.
sockaddr_in SocketPCNumeric(uint32_t nAddress, uint16_t nPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(nPort);
    address.sin_addr.s_addr = nAddress;
    return address;
}
} // namespace

bool PlatformSocketBind(int nHandle, uint32_t nAddress, uint16_t nPort)
{
    if (nHandle < 0)
        return false;
    const sockaddr_in address = SocketPCNumeric(nAddress, nPort);
    return bind(nHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

int PlatformSocketListenBound(int nHandle)
{
    return nHandle < 0 ? -1 : listen(nHandle, SOMAXCONN);
}

int PlatformSocketAcceptFrom(int nListenHandle, uint32_t* pAddress, uint16_t* pPort)
{
    if (nListenHandle < 0)
        return -1;
    sockaddr_in address{};
    // Goes in as the room available and comes back as the length written, so it must be set before
    // the call.
    socklen_t nLength = sizeof(address);
    int nHandle = -1;
    do
        nHandle = accept4(nListenHandle, reinterpret_cast<sockaddr*>(&address), &nLength, SOCK_CLOEXEC);
    while (nHandle < 0 && errno == EINTR);
    if (nHandle < 0)
        return -1;
    if (pAddress)
        *pAddress = address.sin_addr.s_addr;
    if (pPort)
        *pPort = ntohs(address.sin_port);
    return nHandle;
}

bool PlatformSocketConnectNumeric(int nHandle, uint32_t nAddress, uint16_t nPort)
{
    if (nHandle < 0)
        return false;
    const sockaddr_in address = SocketPCNumeric(nAddress, nPort);
    int nResult = 0;
    do
        nResult = connect(nHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    while (nResult != 0 && errno == EINTR);
    return nResult == 0;
}

void PlatformSocketSetBlocking(int nHandle, bool bBlocking)
{
    if (nHandle < 0)
        return;
    // The present flags are read first so that only O_NONBLOCK changes; if they cannot be read,
    // nothing is set.
    const int nFlags = fcntl(nHandle, F_GETFL, 0);
    if (nFlags >= 0)
        fcntl(nHandle, F_SETFL, bBlocking ? (nFlags & ~O_NONBLOCK) : (nFlags | O_NONBLOCK));
}

void PlatformSocketSetReceiveTimeout(int nHandle, uint32_t nMilliseconds)
{
    if (nHandle < 0)
        return;
    timeval limit{};
    // The microseconds must stay below one million, hence the split: 1500 ms becomes 1 s and
    // 500000 us. When the limit passes, a receive fails with EAGAIN.
    limit.tv_sec = time_t(nMilliseconds / 1000);
    limit.tv_usec = suseconds_t((nMilliseconds % 1000) * 1000);
    setsockopt(nHandle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

void PlatformSocketGetBufferSizes(int nHandle, uint32_t* pSend, uint32_t* pReceive)
{
    int nValue = 0;
    socklen_t nLength = sizeof(nValue);
    if (pSend)
        *pSend = (nHandle >= 0 && getsockopt(nHandle, SOL_SOCKET, SO_SNDBUF, &nValue, &nLength) == 0 && nValue > 0)
                     ? uint32_t(nValue) : 0u;
    // Set again because getsockopt writes the length back through it.
    nLength = sizeof(nValue);
    if (pReceive)
        *pReceive = (nHandle >= 0 && getsockopt(nHandle, SOL_SOCKET, SO_RCVBUF, &nValue, &nLength) == 0 && nValue > 0)
                        ? uint32_t(nValue) : 0u;
}

void PlatformSocketShutdownSend(int nHandle)
{
    if (nHandle >= 0)
        shutdown(nHandle, SHUT_WR);
}

int PlatformSocketSendTo(int nHandle, uint32_t nAddress, uint16_t nPort, const void* pData, int nLength)
{
    if (nHandle < 0 || nLength < 0 || (nLength > 0 && !pData))
        return -1;
    const sockaddr_in address = SocketPCNumeric(nAddress, nPort);
    ssize_t nSent = 0;
    do
        nSent = sendto(nHandle, pData, size_t(nLength), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                       sizeof(address));
    while (nSent < 0 && errno == EINTR);
    return int(nSent);
}

int PlatformSocketReceiveFrom(int nHandle, void* pBuffer, int nSize, uint32_t* pAddress, uint16_t* pPort,
                              bool* pTruncated)
{
    if (pTruncated)
        *pTruncated = false;
    if (nHandle < 0 || nSize < 0 || (nSize > 0 && !pBuffer))
        return -1;
    sockaddr_in address{};
    socklen_t nLength = sizeof(address);
    // Not repeated when a signal interrupts it: the result is -1, and
    // PlatformSocketErrorIsInterrupted recognises the error.
    ssize_t nReceived = 0;
    // MSG_TRUNC: the datagram's real length, so that one longer than the buffer is seen and dropped.
    nReceived = recvfrom(nHandle, pBuffer, size_t(nSize), MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &nLength);
    if (nReceived < 0)
        return -1;
    // With nSize 1200, a 1500-byte datagram returns 1500 and lands here; the source outputs stay
    // unwritten. An empty datagram also gives 0, so pTruncated is what tells the two apart.
    if (nReceived > nSize)
    {
        if (pTruncated)
            *pTruncated = true;
        return 0;
    }
    if (pAddress)
        *pAddress = address.sin_addr.s_addr;
    if (pPort)
        *pPort = ntohs(address.sin_port);
    return int(nReceived);
}

bool PlatformSocketGetLocalAddress(int nHandle, uint32_t* pAddress, uint16_t* pPort)
{
    sockaddr_in address{};
    socklen_t nLength = sizeof(address);
    if (nHandle < 0 || getsockname(nHandle, reinterpret_cast<sockaddr*>(&address), &nLength) != 0 ||
        address.sin_family != AF_INET)
        return false;
    if (pAddress)
        *pAddress = address.sin_addr.s_addr;
    if (pPort)
        *pPort = ntohs(address.sin_port);
    return true;
}

bool PlatformSocketPollMany(const int* pHandles, uint32_t nCount, uint8_t* pReadable, uint8_t* pWritable,
                            uint8_t* pError)
{
    constexpr uint32_t kMaxPolled = 256;
    pollfd aEntries[kMaxPolled];
    if (nCount > kMaxPolled)
        nCount = kMaxPolled;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        aEntries[i] = pollfd{};
        aEntries[i].fd = pHandles[i];
        // Both events can be asked for together because this poll does not wait; in
        // PlatformSocketPoll a writable socket would end the wait early. A negative handle is
        // skipped by poll and keeps its flags at 0.
        aEntries[i].events = POLLIN | POLLOUT;
        pReadable[i] = pWritable[i] = pError[i] = 0;
    }
    int nResult = 0;
    do
        nResult = poll(aEntries, nfds_t(nCount), 0);
    while (nResult < 0 && errno == EINTR);
    if (nResult < 0)
        return false;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        pReadable[i] = (aEntries[i].revents & (POLLIN | POLLHUP)) ? 1 : 0;
        pWritable[i] = (aEntries[i].revents & POLLOUT) ? 1 : 0;
        pError[i] = (aEntries[i].revents & (POLLERR | POLLNVAL)) ? 1 : 0;
    }
    return true;
}

int PlatformSocketLastError()
{
    // Read it straight after the failing call, as a later system call, even a close, may overwrite
    // errno.
    return errno;
}

void PlatformSocketErrorText(int nError, char* pBuffer, uint32_t nSize)
{
    if (!pBuffer || nSize == 0)
        return;
    char aText[256] = {};
    // The GNU strerror_r answers with its own text or one it wrote into the buffer.
    const char* pText = strerror_r(nError, aText, sizeof(aText));
    std::snprintf(pBuffer, nSize, "%s", pText ? pText : "unknown error");
}

bool PlatformSocketErrorIsReset(int nError)
{
    // A refusal counts too: on a connected datagram socket it is how Linux reports that nobody
    // listens at the peer's port.
    return nError == ECONNRESET || nError == ECONNREFUSED;
}

bool PlatformSocketErrorIsInterrupted(int nError)
{
    return nError == EINTR;
}

bool PlatformGetHostName(char* pBuffer, uint32_t nSize)
{
    if (!pBuffer || nSize == 0)
        return false;
    if (gethostname(pBuffer, nSize) != 0)
        return false;
    // POSIX does not promise a terminator when the name is cut to the buffer.
    pBuffer[nSize - 1] = 0;
    return true;
}

bool PlatformLookupHostName(uint32_t nAddress, char* pBuffer, uint32_t nSize)
{
    if (!pBuffer || nSize == 0)
        return false;
    const sockaddr_in address = SocketPCNumeric(nAddress, 0);
    // NI_NAMEREQD makes an address without a name fail; otherwise its dotted text would come back
    // as if it were a host name.
    char aHost[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(address), aHost, sizeof(aHost), nullptr, 0,
                    NI_NAMEREQD) != 0)
        return false;
    std::snprintf(pBuffer, nSize, "%s", aHost);
    return true;
}

int PlatformLookupAddresses(const char* pHost, uint32_t* pAddresses, uint32_t nMax)
{
    if (!pHost)
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type stops getaddrinfo from listing each address again for datagram and
    // raw sockets.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    if (getaddrinfo(pHost, nullptr, &hints, &pList) != 0)
        return -1;
    int nFound = 0;
    for (const addrinfo* p = pList; p; p = p->ai_next)
    {
        if (p->ai_family != AF_INET || !p->ai_addr)
            continue;
        const uint32_t nAddress = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        bool bSeen = false;
        for (int i = 0; i < nFound && uint32_t(i) < nMax; ++i)
            bSeen = bSeen || pAddresses[i] == nAddress;
        if (bSeen)
            continue;
        // Counting goes on once the array is full: five different addresses with nMax 3 store
        // three and return 5, so the caller reads no more than the smaller of the two.
        if (uint32_t(nFound) < nMax)
            pAddresses[nFound] = nAddress;
        ++nFound;
    }
    freeaddrinfo(pList);
    return nFound;
}

int PlatformSelectNoWait(fd_set* pRead, fd_set* pWrite, int nHighest)
{
    // A zero time makes select return at once; a null pointer in its place would wait without end.
    // select takes the highest descriptor plus one.
    timeval zero{};
    return select(nHighest + 1, pRead, pWrite, nullptr, &zero);
}
