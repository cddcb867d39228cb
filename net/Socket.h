#pragma once
// A stream socket of the network layer (`Network::Socket`): created, connected or listening and
// accepting, read and written by its owner, closed by its destructor. The socket managers and their
// record table come with the connections; until then a socket holds its system socket itself and its
// index is that socket's handle (-1: none). A socket belongs to one thread at a time.
#include <cstdint>

namespace Network
{

class Socket
{
public:
    Socket() = default;
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int32_t GetIndex() const { return m_nIndex; }
    // A system socket for this object (the previous one closed); the port is kept for Listen.
    bool Create(uint16_t nPort);
    bool IsOpen() const { return m_nIndex >= 0; }
    void Close();
    // Connects to the dotted address and port; false (logged) when it fails or the socket is not created.
    bool Connect(const char* pAddress, uint16_t nPort);
    // Binds to the dotted address (null: any) on the port given to Create and listens; false (logged) on
    // failure.
    bool Listen(const char* pAddress);
    // The local port once bound or connected; 0 when unknown.
    uint16_t GetLocalPort() const;
    // Takes one pending connection into `into` (its previous socket closed); false when none is pending.
    bool Accept(Socket& into);
    // As the system gives them: a count, 0 when the peer closed (Read), negative on an error.
    int32_t Read(void* pBuffer, int32_t nSize);
    int32_t Write(const void* pData, int32_t nLength);
    // Writes every byte unless the socket fails; false on a failure.
    bool WriteAll(const void* pData, int32_t nLength);
    // Waits at most nTimeoutMs (0: no wait) for data or a failure and keeps the flags it found.
    bool Poll(int32_t nTimeoutMs);
    bool IsReadable() const { return m_bReadable; }
    bool IsWritable() const { return m_bWritable; }
    bool HasError() const { return m_bError; }

private:
    int32_t m_nIndex = -1;
    uint16_t m_nPort = 0;
    bool m_bReadable = false;
    bool m_bWritable = false;
    bool m_bError = false;
};

} // namespace Network
