#pragma once
// A stream socket of the network layer (`Network::Socket`): created, connected or listening and
// accepting, read and written by its owner, closed by its destructor. The socket managers and their
// record table come with the connections; until then a socket holds its system socket itself and its
// index is that socket's handle (-1: none). The owner creates, connects and closes it on its thread; the
// network buffers' threads read, write and shut it down.
#include <atomic>
#include <cstdint>

namespace Network
{

// What the network buffers need of a socket. Read and Write may run on a buffer's thread while the owner
// keeps the socket on the main thread; Shutdown (either side) ends the connection without releasing the
// system socket, which only Close (the owner, once the buffers' threads have stopped) does.
class ISocket
{
public:
    virtual ~ISocket() = default;
    virtual int32_t GetIndex() const = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    virtual void Shutdown() = 0;
    // As the system gives them: a count, 0 when the peer closed (Read), negative on an error.
    virtual int32_t Read(void* pBuffer, int32_t nSize) = 0;
    virtual int32_t Write(const void* pData, int32_t nLength) = 0;
    // The largest message one Write may carry: 0 (no limit) for stream sockets.
    virtual uint32_t GetMaxMessageSize() const = 0;
};

class Socket : public ISocket
{
public:
    Socket() = default;
    ~Socket() override { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int32_t GetIndex() const override { return m_nIndex; }
    // A system socket for this object (the previous one closed); the port is kept for Listen.
    bool Create(uint16_t nPort);
    // Created and not shut down.
    bool IsOpen() const override { return m_nIndex >= 0 && !m_bShut; }
    void Close() override;
    void Shutdown() override;
    uint32_t GetMaxMessageSize() const override { return 0; }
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
    int32_t Read(void* pBuffer, int32_t nSize) override;
    int32_t Write(const void* pData, int32_t nLength) override;
    // Writes every byte unless the socket fails; false on a failure.
    bool WriteAll(const void* pData, int32_t nLength);
    // Waits at most nTimeoutMs (0: no wait) for data or a failure and keeps the flags it found.
    bool Poll(int32_t nTimeoutMs);
    bool IsReadable() const { return m_bReadable; }
    bool IsWritable() const { return m_bWritable; }
    bool HasError() const { return m_bError; }

private:
    std::atomic<int32_t> m_nIndex{-1};  // changed by the owner only; read by the buffers' threads too
    std::atomic<bool> m_bShut{false};
    uint16_t m_nPort = 0;
    bool m_bReadable = false;
    bool m_bWritable = false;
    bool m_bError = false;
};

} // namespace Network
