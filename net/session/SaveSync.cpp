/*
 * Moves a save between peers as typed chunks, using a ring queue for sending and a small state
 * machine for receiving. QueueChunk fills the ring, WritePayload drains it in budgeted pieces, and
 * ReadPayload alternates between chunk headers, which HandleHeader acts on, and data bytes, which
 * go straight into the memory given to AddReceiver. Both directions keep their position in
 * members, so a chunk may span several messages. Receivers have to be added before the data chunks
 * that name them arrive.
 */
#include "net/session/SaveSync.h"

#include "engine/foundation/debug/Log.h"
#include "net/socket/NetworkBuffer.h"

#include <algorithm>

namespace Network
{

CSaveSync::CSaveSync() : NetworkObject(0, kPeerNone)
{
    Reset();
}

CSaveSync& CSaveSync::Get()
{
    static CSaveSync s_SaveSync; // main thread
    return s_SaveSync;
}

void CSaveSync::Reset()
{
    if (IsRegistered())
        SetOwner(kPeerUnassigned);
    // m_bProgressShown is left alone, so the next Update can still hide a display that was
    // showing.
    m_nReceivers = 0;
    m_nHeaderRead = 0;
    m_pReadData = nullptr;
    m_nReadLeft = 0;
    m_bReadingData = false;
    m_nQueued = 0;
    m_nHead = 0;
    m_bHeaderWritten = false;
    m_nReceived = 0;
    m_bSending = m_bReceiving = m_bComplete = m_bProgressOff = false;
    m_nLastPercent = m_nBytesDone = m_nBytesTotal = 0;
    m_bCanWrite = true;
}

bool CSaveSync::QueueChunk(int32_t nType, int32_t nValue, const uint8_t* pData, uint32_t nLength)
{
    if (m_nQueued >= kMaxChunks)
        return false;
    // The free slot follows the queued ones around the ring: head 38 with 3 queued gives 41 % 40,
    // slot 1.
    SChunk& chunk = m_aQueue[(m_nHead + m_nQueued) % kMaxChunks];
    // The queue keeps the caller's pointer, not a copy, so the bytes must stay alive until
    // WritePayload has written them. Other chunk types drop pointer and length.
    chunk = {nType, nValue, nType == e_ChunkData ? pData : nullptr, nType == e_ChunkData ? nLength : 0};
    ++m_nQueued;
    // Headers count towards the total: a data chunk of 100 bytes adds 108.
    m_nBytesTotal += chunk.nLength + kHeaderBytes;
    return true;
}

bool CSaveSync::AddReceiver(int32_t nKey, uint8_t* pData, uint32_t nLength)
{
    if (m_nReceivers >= kMaxReceivers)
        return false;
    m_aReceivers[m_nReceivers++] = {nKey, pData, nLength};
    return true;
}

void CSaveSync::FinishTransfer()
{
    // Turns this side from sender to receiver. Chunks still queued and the list of received chunks
    // are left as they are.
    if (IsRegistered())
        SetOwner(kPeerUnassigned);
    m_bSending = false;
    m_bReceiving = true;
    m_bComplete = false;
    m_nLastPercent = 0;
}

void CSaveSync::EndTransfer(const char* pWhy)
{
    LogPrintf("CSaveSync: %s, the transfer ends\n", pWhy);
    // The half-read chunk is dropped first; otherwise the next payload would still be copied
    // through the old data pointer.
    m_bReadingData = false;
    m_pReadData = nullptr;
    m_nReadLeft = 0;
    m_nHeaderRead = 0;
    FinishTransfer();
}

void CSaveSync::WritePayload(INetworkBufferOut& out, uint8_t)
{
    uint32_t nBudget = std::min(out.GetFreeSpace(), kWriteBudget);
    while (m_nQueued > 0 && nBudget > 0)
    {
        SChunk& chunk = m_aQueue[m_nHead];
        if (!m_bHeaderWritten)
        {
            // A header is not split over two writes, because the reader ends the transfer when it
            // meets a cut one.
            if (nBudget < kHeaderBytes)
                break;
            out.WriteInt(chunk.nType).WriteInt(chunk.nValue);
            nBudget -= kHeaderBytes;
            m_bHeaderWritten = true;
        }
        const uint32_t n = std::min(nBudget, chunk.nLength);
        if (n > 0)
        {
            out.WriteBytes(chunk.pData, n);
            // The queue entry itself is the resume point. Given enough free space, 12000 bytes go
            // out as 5112 after the header, then 5120, then 1768, with m_bHeaderWritten keeping
            // the header from being repeated.
            chunk.pData += n;
            chunk.nLength -= n;
            nBudget -= n;
        }
        if (chunk.nLength > 0)
            break;
        // The side that acknowledges changes its flags only once its answer has been written, not
        // when it is queued.
        if (chunk.nType == e_ChunkAck)
            FinishTransfer();
        m_bHeaderWritten = false;
        m_nHead = (m_nHead + 1) % kMaxChunks;
        --m_nQueued;
    }
    m_bCanWrite = out.CanWrite();
}

void CSaveSync::HandleHeader()
{
    const int32_t nType = m_aReadHeader[0];
    const int32_t nValue = m_aReadHeader[1];
    switch (nType)
    {
    case e_ChunkEnd:
        m_bReceiving = false;
        m_bComplete = true;
        break;
    case e_ChunkStart:
        m_nBytesDone = 0;
        // A negative total becomes 0, for which Update computes no percentage.
        m_nBytesTotal = nValue < 0 ? 0u : static_cast<uint32_t>(nValue);
        break;
    case e_ChunkData:
    {
        const SReceiver* pReceiver = nullptr;
        // The search runs to the end, so with duplicate keys the descriptor added last is used.
        for (int i = 0; i < m_nReceivers; ++i)
            if (m_aReceivers[i].nKey == nValue)
                pReceiver = &m_aReceivers[i];
        if (!pReceiver || !pReceiver->pData)
        {
            EndTransfer("a data chunk names no receive descriptor");
            return;
        }
        m_pReadData = pReceiver->pData;
        m_nReadLeft = pReceiver->nLength;
        // The expected size comes from the descriptor, since the chunk header carries none. A
        // descriptor of length 0 expects no bytes, so its chunk is recorded as received at once.
        m_bReadingData = m_nReadLeft > 0;
        if (!m_bReadingData && m_nReceived < kMaxChunks)
            m_aReceived[m_nReceived++] = {nType, nValue, pReceiver->pData, 0};
        break;
    }
    case e_ChunkAskAck: QueueChunk(e_ChunkAck, 0, nullptr, 0); break;
    case e_ChunkProgress: m_nBytesDone = nValue < 0 ? 0u : static_cast<uint32_t>(nValue); break;
    default: EndTransfer(nType == e_ChunkAck ? "acknowledged" : "an unknown chunk"); break;
    }
}

void CSaveSync::ReadPayload(INetworkBufferIn& in, uint8_t nPeer, float, bool)
{
    while (in.GetMessageSize() > 0)
    {
        if (!m_bReadingData)
        {
            if (in.GetMessageSize() < kHeaderBytes)
            {
                EndTransfer("a cut chunk header");
                return;
            }
            in.ReadInt(&m_aReadHeader[0]).ReadInt(&m_aReadHeader[1]);
            if (in.HasReadFailed())
                return;
            // Counted before HandleHeader so that a start or progress chunk can overwrite the
            // count; afterwards, a start would leave 8 instead of 0.
            if (!m_bProgressOff)
                m_nBytesDone += kHeaderBytes;
            HandleHeader();
            continue;
        }
        // The descriptor's length bounds what is read into it; the sender's data past it ends the transfer.
        const uint32_t n = std::min(in.GetMessageSize(), m_nReadLeft);
        in.ReadBytes(m_pReadData, n);
        if (in.HasReadFailed())
            return;
        m_pReadData += n;
        m_nReadLeft -= n;
        if (!m_bProgressOff)
            m_nBytesDone += n;
        if (m_nReadLeft == 0)
        {
            m_bReadingData = false;
            if (m_nReceived < kMaxChunks)
                m_aReceived[m_nReceived++] = {e_ChunkData, m_aReadHeader[1], nullptr, 0};
        }
    }
    (void)nPeer;
}

void CSaveSync::Update()
{
    if (m_bSending && !m_bProgressOff && m_nBytesDone != 0 && m_nBytesTotal != 0)
    {
        // The product needs 64 bits: 50,000,000 bytes times 100 no longer fits in 32.
        const uint32_t nPercent = static_cast<uint32_t>(uint64_t(m_nBytesDone) * 100 / m_nBytesTotal);
        // A report is queued only when the whole percent rises, which keeps the ring from filling
        // with progress chunks.
        if (nPercent > m_nLastPercent)
        {
            m_nLastPercent = nPercent;
            QueueChunk(e_ChunkProgress, static_cast<int32_t>(m_nBytesDone), nullptr, 0);
        }
    }
    if (m_ShowProgress)
    {
        if (m_bSending)
            m_ShowProgress(true, m_nLastPercent); // every update, so the display follows the percent
        else if (!m_bSending && m_bProgressShown)
            m_ShowProgress(false, 0);
        m_bProgressShown = m_bSending;
    }
    if (m_bSending && m_nQueued > 0 && m_bComplete)
    {
        if (m_bCanWrite)
            Send(kAllPeers, true);
        m_bCanWrite = m_bSending;
    }
}

} // namespace Network
