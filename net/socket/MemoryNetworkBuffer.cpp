/*
 * Frames messages in a fixed memory area as a header with length and checksum, followed by the
 * payload. The sending side reserves the header in BeginWrite, appends with Write and completes it
 * in EndWrite, after which PeekMessage and PopMessage take messages out in order. The receiving
 * side is filled by Push or PushRaw, and BeginRead opens the next message for Read. Space is
 * reclaimed only when the read position has caught up with the fill position, or by Clear.
 */
#include "net/socket/MemoryNetworkBuffer.h"

#include <cstring>

#include "engine/foundation/io/Crc32.h"

namespace Network
{
namespace
{
uint32_t MemoryBufferLoadU32(const uint8_t* p)
{
    uint32_t n = 0;
    // Copied bytewise because payloads of odd length leave the next header unaligned.
    std::memcpy(&n, p, 4);
    return n;
}
} // namespace

CMemoryBufferOut::CMemoryBufferOut() : m_pBytes(new uint8_t[kMemoryBufferBytes])
{
}

void CMemoryBufferOut::BeginWrite()
{
    if (m_nRead == m_nFill)
        m_nRead = m_nFill = 0;
    m_nHeaderAt = m_nFill;
    // When not even the header fits, no message is opened: Write then returns 0 and EndWrite does
    // nothing.
    m_bInMessage = m_nFill + kNetworkHeaderBytes <= kMemoryBufferBytes;
    if (m_bInMessage)
        m_nFill += kNetworkHeaderBytes;
}

uint32_t CMemoryBufferOut::Write(const void* pSrc, uint32_t n)
{
    // All or nothing. The fill position does not pass the buffer size, so this subtraction cannot
    // wrap, while adding a huge n to the position could.
    if (!m_bInMessage || n > kMemoryBufferBytes - m_nFill)
        return 0;
    if (n)
        std::memcpy(m_pBytes.get() + m_nFill, pSrc, n);
    m_nFill += n;
    return n;
}

uint32_t CMemoryBufferOut::GetMessageSize() const
{
    // Includes the header, unlike the receiving buffer's count, which is the payload left to read.
    return m_bInMessage ? m_nFill - m_nHeaderAt : 0;
}

void CMemoryBufferOut::EndWrite()
{
    if (!m_bInMessage)
        return;
    // The length is known only now, so the reserved header is filled last. The checksum covers the
    // payload alone.
    const uint32_t nLength = m_nFill - m_nHeaderAt - kNetworkHeaderBytes;
    const uint32_t nChecksum =
        Crc32Update(m_pBytes.get() + m_nHeaderAt + kNetworkHeaderBytes, int32_t(nLength), kNetworkBufferSeed);
    std::memcpy(m_pBytes.get() + m_nHeaderAt, &nLength, 4);
    std::memcpy(m_pBytes.get() + m_nHeaderAt + 4, &nChecksum, 4);
    m_bInMessage = false;
}

bool CMemoryBufferOut::CanWrite() const
{
    return m_bAccepting && kMemoryBufferBytes - m_nFill > kNetworkWriteReserve;
}

uint32_t CMemoryBufferOut::GetFreeSpace() const
{
    return kMemoryBufferBytes - m_nFill;
}

const uint8_t* CMemoryBufferOut::PeekMessage(uint32_t* pLength) const
{
    // A message still being written is hidden, because its header holds no length yet.
    const uint32_t nEnd = m_bInMessage ? m_nHeaderAt : m_nFill;
    if (nEnd - m_nRead < kNetworkHeaderBytes)
        return nullptr;
    *pLength = MemoryBufferLoadU32(m_pBytes.get() + m_nRead);
    return m_pBytes.get() + m_nRead + kNetworkHeaderBytes;
}

void CMemoryBufferOut::PopMessage()
{
    uint32_t nLength = 0;
    if (PeekMessage(&nLength))
        m_nRead += kNetworkHeaderBytes + nLength;
}

void CMemoryBufferOut::Clear()
{
    m_nRead = m_nFill = m_nHeaderAt = 0;
    m_bInMessage = false;
}

CMemoryBufferIn::CMemoryBufferIn() : m_pBytes(new uint8_t[kMemoryBufferBytes])
{
}

bool CMemoryBufferIn::Push(const void* pPayload, uint32_t nLength)
{
    // Push between messages only: BeginRead has already moved m_nRead past the message it opened,
    // so rewinding here can overwrite a payload still being read.
    if (m_nRead == m_nFill)
        m_nRead = m_nFill = 0;
    // Summed in 64 bits, so a length near the 32-bit limit cannot wrap round and appear to fit.
    if (uint64_t(nLength) + kNetworkHeaderBytes > kMemoryBufferBytes - m_nFill)
        return false;
    const uint32_t nChecksum = Crc32Update(static_cast<const uint8_t*>(pPayload), int32_t(nLength), kNetworkBufferSeed);
    std::memcpy(m_pBytes.get() + m_nFill, &nLength, 4);
    std::memcpy(m_pBytes.get() + m_nFill + 4, &nChecksum, 4);
    if (nLength)
        std::memcpy(m_pBytes.get() + m_nFill + kNetworkHeaderBytes, pPayload, nLength);
    m_nFill += kNetworkHeaderBytes + nLength;
    return true;
}

bool CMemoryBufferIn::PushRaw(const void* pBytes, uint32_t nLength)
{
    if (m_nRead == m_nFill)
        m_nRead = m_nFill = 0;
    // Only the space is checked here; the framing is judged later by BeginRead.
    if (nLength > kMemoryBufferBytes - m_nFill)
        return false;
    if (nLength)
        std::memcpy(m_pBytes.get() + m_nFill, pBytes, nLength);
    m_nFill += nLength;
    return true;
}

void CMemoryBufferIn::Clear()
{
    m_nRead = m_nFill = m_nAt = m_nLeft = 0;
}

void CMemoryBufferIn::BeginRead()
{
    m_bReadFailed = false;
    m_nLeft = 0;
    // Set in advance so that both early returns report a broken message; only a matching checksum
    // clears it.
    m_bBroken = true;
    if (m_nFill - m_nRead < kNetworkHeaderBytes)
    {
        m_nRead = m_nFill; // a cut header ends what this buffer holds
        return;
    }
    const uint32_t nLength = MemoryBufferLoadU32(m_pBytes.get() + m_nRead);
    const uint32_t nChecksum = MemoryBufferLoadU32(m_pBytes.get() + m_nRead + 4);
    if (nLength > kNetworkMessageMax || nLength > m_nFill - m_nRead - kNetworkHeaderBytes)
    {
        // As the socket buffer's reader drops such a peer, nothing after it is read.
        m_nRead = m_nFill;
        return;
    }
    m_nAt = m_nRead + kNetworkHeaderBytes;
    // The next message's start is fixed now, so it does not depend on how much of this one gets
    // read.
    m_nRead = m_nAt + nLength;
    m_nLeft = nLength;
    m_bBroken = Crc32Update(m_pBytes.get() + m_nAt, int32_t(nLength), kNetworkBufferSeed) != nChecksum;
}

uint32_t CMemoryBufferIn::Read(void* pDst, uint32_t n)
{
    // With 3 bytes left, a read of 4 returns 0 and consumes nothing.
    if (n > m_nLeft)
        return 0;
    // In discard mode the position still advances, but the destination is left untouched.
    if (!m_bDiscard && n)
        std::memcpy(pDst, m_pBytes.get() + m_nAt, n);
    m_nAt += n;
    m_nLeft -= n;
    return n;
}

uint32_t CMemoryBufferIn::EndRead()
{
    // Returns what the reader left over: 12 bytes read of 20 gives 8.
    const uint32_t nRest = m_nLeft;
    m_nAt += nRest;
    m_nLeft = 0;
    return nRest;
}

} // namespace Network
