#pragma once
// The network buffers of one channel: NetworkBufferOut2 takes whole messages from the game and has its
// thread compress and send them; NetworkBufferIn has its thread receive and decompress and hands the game
// one whole message at a time. The game never waits on the network except where a message it was told is
// there has not fully arrived.
//
// Wire format (little-endian): a sequence of blocks, each a u32 compressed length n and n bytes of LZO1X-1
// data, one socket write per block. The decompressed blocks, end to end, are a sequence of messages: a u32
// payload length L (at most 0x40000), a u32 checksum (Crc32Update of the payload, seed 0xCD16A0B9), then
// the L payload bytes. A block holds whole messages only.
//
// Threads: each buffer has its own ("NetworkBufferIn", "NetworkBufferOut2"). The receiving ring is shared
// under the buffer's lock; every other area belongs to one thread. The sending buffer's two halves change
// hands only through its two events (data ready, sender idle). One main-thread reader or writer per buffer.
// Reading and writing messages allocate nothing: every area is made with the buffer.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/process/KelvarThread.h"

namespace Network
{
class ISocket;

constexpr uint32_t kNetworkBufferSeed = 0xCD16A0B9u;       // the messages' checksum seed
constexpr uint32_t kNetworkMessageMax = 0x40000;           // largest payload, and largest decompressed block
constexpr uint32_t kNetworkHeaderBytes = 8;                // payload length, checksum
constexpr uint32_t kNetworkInAreaSize = 0x40000;           // each of the receiving buffer's five areas
constexpr uint32_t kNetworkHalfSize = 0x10000;             // each half of the sending buffer
constexpr uint32_t kNetworkWriteReserve = 1023;            // a half with no more room than this is full
constexpr uint32_t kNetworkCompressBound = kNetworkHalfSize + kNetworkHalfSize / 16 + 64 + 3;
constexpr uint32_t kNetworkInThreadStack = 1024;
constexpr uint32_t kNetworkOutThreadStack = 0x22800;
constexpr uint32_t kNetworkStatisticsBlocks = 10;          // the send averages cover this many blocks
constexpr uint32_t kNetworkDefaultReadWaitMs = 10000;      // BeginRead waits this long for a message's rest

// What every buffer offers, and the serialisation helpers every message reader and writer uses (each
// returns the buffer so that calls chain; all go through Read and Write).
class INetworkBuffer
{
public:
    virtual ~INetworkBuffer() = default;
    // The unread payload of the current message (receiving), or the current message with its header
    // (sending).
    virtual uint32_t GetMessageSize() const = 0;
    virtual void Flush() = 0;
    // Flips the header-mode flag, which readers and writers set around an object header; the new value.
    virtual bool ToggleHeaderMode() = 0;
    // n bytes of the current message; n, or 0 when they are not there (receiving) or the buffer does not
    // take them (a receiving buffer is never written, a sending one never read).
    virtual uint32_t Read(void* pDst, uint32_t n) = 0;
    virtual uint32_t Write(const void* pSrc, uint32_t n) = 0;

    // Reads fill their value, or zeros and the read-failure flag when the message has fewer bytes left.
    INetworkBuffer& ReadByte(uint8_t* pValue);
    INetworkBuffer& WriteByte(uint8_t nValue);
    INetworkBuffer& ReadShort(int16_t* pValue);
    INetworkBuffer& WriteShort(int16_t nValue);
    INetworkBuffer& ReadInt(int32_t* pValue);
    INetworkBuffer& ReadInt(uint32_t* pValue);
    INetworkBuffer& ReadInt(float* pValue);
    INetworkBuffer& WriteInt(int32_t nValue);
    INetworkBuffer& WriteInt(uint32_t nValue);
    INetworkBuffer& WriteInt(float fValue);
    INetworkBuffer& ReadInt64(int64_t* pValue);
    INetworkBuffer& WriteInt64(int64_t nValue);
    INetworkBuffer& ReadBytes16(void* pDst16);
    INetworkBuffer& WriteBytes16(const void* pSrc16);
    INetworkBuffer& ReadBytes(void* pDst, uint32_t n);
    INetworkBuffer& WriteBytes(const void* pSrc, uint32_t n);
    // One byte: true when it is not 0.
    INetworkBuffer& ReadBool(bool* pValue);
    // One byte: 1 when the value is exactly 1, else 0.
    INetworkBuffer& WriteBool(int32_t nValue);
    // The packed integer of the message streams (net/object/NetworkObject.h). A malformed flag byte reads as 0.
    INetworkBuffer& WritePackedInt(int32_t nValue);
    INetworkBuffer& ReadPackedInt(int32_t* pValue);

    // Set when a read ran past the current message; cleared by each BeginRead (and ClearReadFailure).
    bool HasReadFailed() const { return m_bReadFailed; }
    void ClearReadFailure() { m_bReadFailed = false; }

protected:
    // n bytes or zeros and the failure flag.
    bool ReadExact(void* pDst, uint32_t n);
    bool m_bReadFailed = false;
};

class INetworkBufferIn : public INetworkBuffer
{
public:
    // Takes the next message: its header, then its payload (see NetworkBufferIn).
    virtual void BeginRead() = 0;
    // Drops the unread rest of the current message; how many bytes that was.
    virtual uint32_t EndRead() = 0;
    // Flips the discard mode (Read then skips instead of copying); the new value.
    virtual bool ToggleDiscard() = 0;
    // Whether the last BeginRead found the message too long or its checksum wrong.
    virtual bool IsBroken() const = 0;
    virtual bool IsEmpty() = 0;
};

class INetworkBufferOut : public INetworkBuffer
{
public:
    // Reserves the next message's header (first making room when the write half is full).
    virtual void BeginWrite() = 0;
    virtual uint32_t GetFreeSpace() const = 0;
    // Completes the current message's header; hands the half over when it is full.
    virtual void EndWrite() = 0;
    // More than 1,023 bytes free in the write half.
    virtual bool CanWrite() const = 0;
};

class NetworkBufferIn : public INetworkBufferIn, public CKelvarThreadWorker
{
public:
    // nSlot: the peer's connection slot the buffer serves. The socket given to Start must outlive the
    // buffer (or its next Start).
    explicit NetworkBufferIn(int32_t nSlot);
    // Stops the thread (shutting the socket down wakes a blocked read) and joins it.
    ~NetworkBufferIn() override;
    NetworkBufferIn(const NetworkBufferIn&) = delete;
    NetworkBufferIn& operator=(const NetworkBufferIn&) = delete;

    // Takes the socket (not owned), empties the buffer and starts the thread unless it runs.
    void Start(ISocket* pSocket);

    // True when nothing may be read: the ring is empty, the socket is not open, or, at a message
    // boundary, the ring holds a whole header but fewer bytes than the length it announces. A ring holding
    // 1 to 7 bytes, or the announced length but not yet the header too, is not empty: BeginRead then
    // waits for the few bytes missing.
    bool IsEmpty() override;
    // Reads the header; a length above 0x40000 sets the broken flag and reads nothing more; otherwise the
    // payload is read and the broken flag tells whether its checksum was wrong. A peer that stops sending
    // in the middle of a message ends the wait after the read wait limit: the message is broken, the socket
    // shut down and a line logged.
    void BeginRead() override;
    uint32_t GetMessageSize() const override { return m_nMessageLeft; }
    uint32_t Read(void* pDst, uint32_t n) override;
    uint32_t Write(const void*, uint32_t) override { return 0; } // a receiving buffer is never written
    uint32_t EndRead() override;
    bool ToggleDiscard() override { return m_bDiscard = !m_bDiscard; }
    bool IsBroken() const override { return m_bBroken; }
    void Flush() override {}
    bool ToggleHeaderMode() override { return m_bHeaderMode = !m_bHeaderMode; }

    void SetReadWaitLimit(uint32_t nMilliseconds) { m_nReadWaitMs = nMilliseconds; }
    uint64_t GetReceivedTotal() const { return m_nReceivedTotal; }
    // Decompressed bytes waiting in the ring for the game.
    uint64_t GetQueuedBytes() const;
    bool IsRunning() const { return m_bRunning; }
    int32_t GetSlot() const { return m_nSlot; }

    void Run() override;
    void RequestStop() override { m_bRunning = false; }
    // Stops the thread (shutting the socket down wakes a blocked read) and joins it; Start runs it again.
    void Stop();

private:
    // The ring's bytes for the game: waits for n (see BeginRead); fewer when the socket went.
    uint32_t ReadRing(uint8_t* pDst, uint32_t n, bool bWait);
    // The receiving thread's splitting of raw bytes into decompressed blocks.
    void SplitBlocks();

    int32_t m_nSlot;
    std::unique_ptr<uint8_t[]> m_pRing, m_pStaging, m_pRaw, m_pDecompressed, m_pMessage;
    // Ring, under m_pLock.
    std::unique_ptr<CKelvarMutex> m_pLock;
    uint64_t m_nRingRead = 0, m_nRingWrite = 0, m_nRingFilled = 0;
    bool m_bRingEmpty = true;
    // Receiving thread's.
    uint32_t m_nPending = 0, m_nPendingAt = 0, m_nStaged = 0, m_nRawCount = 0;
    bool m_bUndecodable = false;
    // Main thread's.
    uint32_t m_nMessageLeft = 0, m_nMessageAt = 0, m_nChecksum = 0;
    bool m_bBroken = false, m_bDiscard = false, m_bHeaderMode = false;
    uint32_t m_nReadWaitMs = kNetworkDefaultReadWaitMs;

    ISocket* m_pSocket = nullptr;
    CKelvarThread* m_pThread = nullptr;
    std::atomic<bool> m_bRunning{false}, m_bFinished{false};
    std::atomic<uint64_t> m_nReceivedTotal{0};
};

class NetworkBufferOut2 : public INetworkBufferOut, public CKelvarThreadWorker
{
public:
    explicit NetworkBufferOut2(int32_t nSlot);
    // Stops the thread (waking it) and joins it.
    ~NetworkBufferOut2() override;
    NetworkBufferOut2(const NetworkBufferOut2&) = delete;
    NetworkBufferOut2& operator=(const NetworkBufferOut2&) = delete;

    // Both halves empty (write half 1, send half 0), the socket taken (not owned), the sender idle and its
    // thread started unless it runs. The thread reports itself idle again after each half it sends.
    void Start(ISocket* pSocket);

    void BeginWrite() override;
    // Appends to the write half (the caller keeps within GetFreeSpace); n.
    uint32_t Write(const void* pSrc, uint32_t n) override;
    uint32_t Read(void*, uint32_t) override { return 0; } // a sending buffer is never read
    uint32_t GetMessageSize() const override;
    void EndWrite() override;
    bool CanWrite() const override;
    // The write half's free bytes, or the socket's message limit when it is smaller; 0 without a socket.
    uint32_t GetFreeSpace() const override;
    // Hands a non-empty write half to the sending thread.
    void Flush() override { SwapHalves(); }
    bool ToggleHeaderMode() override { return m_bHeaderMode = !m_bHeaderMode; }

    uint64_t GetSentTotal() const { return m_nSentTotal; }
    // Averages over the last ten blocks, refreshed every tenth block.
    uint32_t GetAverageChunkSize() const { return m_nAverageChunk; }
    uint32_t GetAverageBlockSize() const { return m_nAverageBlock; }
    bool IsRunning() const { return m_bRunning; }
    int32_t GetSlot() const { return m_nSlot; }

    void Run() override;
    void RequestStop() override;
    // Stops the thread (waking it) and joins it; Start runs it again.
    void Stop();

private:
    void SwapHalves();
    // One block: compresses the chunk and writes it; false when the connection ended.
    bool SendBlock(const uint8_t* pChunk, uint32_t nChunk);

    int32_t m_nSlot;
    std::unique_ptr<uint8_t[]> m_apHalf[2];
    uint32_t m_anFill[2] = {0, 0};
    uint32_t m_nWriteHalf = 1, m_nSendHalf = 0;
    uint32_t m_nHeaderAt = 0;
    std::unique_ptr<uint8_t[]> m_pOutput;   // the block length, then the compressed bytes
    std::unique_ptr<uint8_t[]> m_pWorkMemory; // the compressor's
    std::unique_ptr<CKelvarEvent> m_pDataReady, m_pSenderIdle;
    std::atomic<bool> m_bSenderBusy{false};
    bool m_bHeaderMode = false;
    bool m_bLostLogged = false;

    ISocket* m_pSocket = nullptr;
    CKelvarThread* m_pThread = nullptr;
    std::atomic<bool> m_bRunning{false}, m_bFinished{false};
    std::atomic<uint64_t> m_nSentTotal{0};
    std::atomic<uint32_t> m_nAverageChunk{0}, m_nAverageBlock{0};
    uint32_t m_nBlocks = 0, m_nChunkSum = 0, m_nBlockSum = 0; // the sending thread's
};

} // namespace Network
