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
