#pragma once
// Network::CSaveSync: a shared network object carrying a save between peers as a queue of chunks, with a
// progress report. Chunk: type (i32), value (i32) and, for a data chunk, its bytes, which go into the
// receive descriptor registered under the chunk's key. A chunk whose key names no descriptor, or whose
// length does not fit it, ends the transfer (logged). Main thread only.
#include <cstdint>
#include <functional>

#include "net/object/NetworkObject.h"

namespace Network
{

class CSaveSync : public NetworkObject
{
public:
    enum EChunk : int32_t
    {
        e_ChunkEnd = 0,      // receiving cleared, complete set
        e_ChunkStart = 1,    // value: total bytes
        e_ChunkData = 2,     // value: key; followed by the bytes
        e_ChunkAskAck = 3,   // the receiver answers with e_ChunkAck
        e_ChunkProgress = 4, // value: bytes done
        e_ChunkAck = 5,      // the transfer ends
    };
    static constexpr int kMaxChunks = 40;
    static constexpr int kMaxReceivers = 40;
    static constexpr uint32_t kWriteBudget = 5120; // bytes of chunks per write
    static constexpr uint32_t kHeaderBytes = 8;
    static constexpr uint32_t kProgressText = 0x1020000;

    struct SChunk
    {
        int32_t nType = 0;
        int32_t nValue = 0;
        const uint8_t* pData = nullptr;
        uint32_t nLength = 0;
    };
    struct SReceiver
    {
        int32_t nKey = 0;
        uint8_t* pData = nullptr;
        uint32_t nLength = 0;
    };

    CSaveSync();

    void Reset();
    // False when 40 chunks are queued.
    bool QueueChunk(int32_t nType, int32_t nValue, const uint8_t* pData, uint32_t nLength);
    // False when 40 descriptors exist.
    bool AddReceiver(int32_t nKey, uint8_t* pData, uint32_t nLength);
    void FinishTransfer();
    // Starts sending what is queued (a start chunk is the caller's).
    void StartSending() { m_bSending = true; }
    void Update();

    void WritePayload(INetworkBufferOut& out, uint8_t nPeer) override;
    void ReadPayload(INetworkBufferIn& in, uint8_t nPeer, float fTime, bool bFull) override;
    const char* GetName() const override { return "CSaveSync"; }

    int GetQueuedCount() const { return m_nQueued; }
    bool IsSending() const { return m_bSending; }
    bool IsReceiving() const { return m_bReceiving; }
    bool IsComplete() const { return m_bComplete; }
    uint32_t GetBytesDone() const { return m_nBytesDone; }
    uint32_t GetBytesTotal() const { return m_nBytesTotal; }
    int GetReceivedCount() const { return m_nReceived; }
    // The progress display (the shell installs it): (true, percent) every update while sending, (false, 0)
    // once after.
    std::function<void(bool bShow, uint32_t nPercent)> m_ShowProgress;

    static CSaveSync& Get();

private:
    void EndTransfer(const char* pWhy);
    void HandleHeader();

    SReceiver m_aReceivers[kMaxReceivers];
    int m_nReceivers = 0;
    // The chunk being read.
    int32_t m_aReadHeader[2] = {};
    uint32_t m_nHeaderRead = 0;
    uint8_t* m_pReadData = nullptr;
    uint32_t m_nReadLeft = 0;
    bool m_bReadingData = false;
    SChunk m_aQueue[kMaxChunks];
    int m_nQueued = 0;
    int m_nHead = 0;
    bool m_bHeaderWritten = false; // the head chunk's header is out
    SChunk m_aReceived[kMaxChunks];
    int m_nReceived = 0;
    bool m_bSending = false;
    bool m_bReceiving = false;
    bool m_bComplete = false;
    bool m_bProgressOff = false;
    uint32_t m_nLastPercent = 0;
    uint32_t m_nBytesDone = 0;
    uint32_t m_nBytesTotal = 0;
    bool m_bCanWrite = true;
    bool m_bProgressShown = false;
};

} // namespace Network
