#pragma once
// The system's IPv4 stream sockets, as the network layer's socket manager uses them: create, bind and
// listen, accept, connect, send, receive, a readiness poll and close. A handle is the system's socket
// number; -1 is no socket. A socket is used by one thread at a time (its owner's).
#include <cstdint>

// A TCP socket with address reuse switched on; -1 when the system refuses one.
int PlatformSocketCreateStream();
// Binds the socket to the dotted IPv4 address (null: any address) and port (0: one the system picks),
// then listens with the system's largest backlog; false (nothing listening) on failure.
bool PlatformSocketListen(int nHandle, const char* pAddress, uint16_t nPort);
// The local port the socket is bound to, in host order; 0 when unknown.
uint16_t PlatformSocketGetLocalPort(int nHandle);
// Accepts one pending connection of a listening socket; -1 when none is pending or on failure.
int PlatformSocketAccept(int nListenHandle);
// Connects to the dotted IPv4 address and port (blocking); false on failure or an address that does not
// parse.
bool PlatformSocketConnect(int nHandle, const char* pAddress, uint16_t nPort);
// Sends up to nLength bytes; the count sent, or negative on an error (a closed peer never raises a
// signal).
int PlatformSocketSend(int nHandle, const void* pData, int nLength);
// Receives up to nSize bytes; the count received, 0 when the peer closed its side, negative on an error.
int PlatformSocketReceive(int nHandle, void* pBuffer, int nSize);
// Waits at most nTimeoutMs milliseconds (0: no wait) for the socket to become readable or to fail, and
// reports its state; false when the socket could not be polled.
bool PlatformSocketPoll(int nHandle, int nTimeoutMs, bool* pReadable, bool* pWritable, bool* pError);
// Shuts the socket down both ways and closes it; -1 is ignored.
void PlatformSocketClose(int nHandle);
// Shuts the socket down both ways without closing it: reads blocked on it return, later reads return 0
// and sends fail, and the handle stays valid until PlatformSocketClose; -1 is ignored.
void PlatformSocketShutdown(int nHandle);

// ---- Datagrams, addresses, many-socket polls and name look-ups (the socket manager's) ----

// A UDP socket with address reuse switched on; -1 when the system refuses one.
int PlatformSocketCreateDatagram();
// The IPv4 address (network order) of dotted text; false when it does not parse.
bool PlatformSocketParseAddress(const char* pText, uint32_t* pAddress);
// Dotted text of an IPv4 address (network order) into the buffer (cut to its size, always terminated).
void PlatformSocketFormatAddress(uint32_t nAddress, char* pBuffer, uint32_t nSize);
// Binds to the address (network order; 0 any) and port; false on failure (see PlatformSocketLastError).
bool PlatformSocketBind(int nHandle, uint32_t nAddress, uint16_t nPort);
// Listens on a bound socket with the system's largest backlog; 0 on success, -1 on failure.
int PlatformSocketListenBound(int nHandle);
// Accepts one pending connection without waiting; its handle and the peer's address (network order) and
// port; -1 when none is pending or on failure.
int PlatformSocketAcceptFrom(int nListenHandle, uint32_t* pAddress, uint16_t* pPort);
// Connects to the address (network order) and port (blocking for streams; fixes the default destination of
// a datagram socket); false on failure.
bool PlatformSocketConnectNumeric(int nHandle, uint32_t nAddress, uint16_t nPort);
// Switches the socket between blocking and non-blocking mode.
void PlatformSocketSetBlocking(int nHandle, bool bBlocking);
// A receive that waits at most nMilliseconds (0: no limit) before failing.
void PlatformSocketSetReceiveTimeout(int nHandle, uint32_t nMilliseconds);
// The system's send and receive buffer sizes; 0 for a size the system does not report.
void PlatformSocketGetBufferSizes(int nHandle, uint32_t* pSend, uint32_t* pReceive);
// Stops sending (the peer's reads then end); receiving goes on.
void PlatformSocketShutdownSend(int nHandle);
// Sends one datagram to the address (network order) and port; the count sent or negative.
int PlatformSocketSendTo(int nHandle, uint32_t nAddress, uint16_t nPort, const void* pData, int nLength);
// Receives one datagram; its length, negative on an error. The source (network-order address, host-order
// port) goes where the pointers are not null. A datagram longer than nSize is dropped whole: *pTruncated
// is set and the result is 0 (the caller logs it).
int PlatformSocketReceiveFrom(int nHandle, void* pBuffer, int nSize, uint32_t* pAddress, uint16_t* pPort,
                              bool* pTruncated);
// The local address and port a socket is bound to (network order, host order); false when unknown.
bool PlatformSocketGetLocalAddress(int nHandle, uint32_t* pAddress, uint16_t* pPort);
// Polls every handle at once without waiting (an empty list too) and stores each one's readable,
// writable and error flags; false when the system poll failed (the flags are then cleared).
bool PlatformSocketPollMany(const int* pHandles, uint32_t nCount, uint8_t* pReadable, uint8_t* pWritable,
                            uint8_t* pError);
// The error of the calling thread's last failing socket call (the system's number).
int PlatformSocketLastError();
// The system's words for a socket error number (e.g. "Address already in use") into the buffer (cut to its
// size, always terminated).
void PlatformSocketErrorText(int nError, char* pBuffer, uint32_t nSize);
// True for the errors that mean "the peer reset the connection" and "the call was interrupted".
bool PlatformSocketErrorIsReset(int nError);
bool PlatformSocketErrorIsInterrupted(int nError);
// The host's name; false on failure.
bool PlatformGetHostName(char* pBuffer, uint32_t nSize);
// The host name of an address (network order) by reverse look-up, cut to the size; false on failure.
bool PlatformLookupHostName(uint32_t nAddress, char* pBuffer, uint32_t nSize);
// The IPv4 addresses (network order) of a host name, the first nMax into pAddresses; how many the host
// has (may exceed nMax), -1 on failure.
int PlatformLookupAddresses(const char* pHost, uint32_t* pAddresses, uint32_t nMax);

// Descriptor sets as the IRC library fills them.
#include <sys/select.h>
// Reports which descriptors of the sets (up to nHighest) are ready, without waiting; the sets keep only the
// ready ones. The count of ready descriptors, or negative on an error.
int PlatformSelectNoWait(fd_set* pRead, fd_set* pWrite, int nHighest);
