/*
 * Carries checksummed messages between the main thread and a socket, compressing and decompressing
 * on one thread per direction. Outgoing bytes gather in the write half between BeginWrite and
 * EndWrite; SwapHalves exchanges the halves, and the sender's Run cuts the handed-over half into
 * chunks for SendBlock. Incoming bytes pass from the raw area through SplitBlocks to the staging
 * area, then into the ring, from which BeginRead takes one whole message for Read to serve. Either
 * thread, on losing its connection, shuts the socket down and clears m_bRunning itself, so a later
 * Start finds it false and runs the thread again.
 */
#include "net/socket/NetworkBuffer.h"

#include <algorithm>
#include <cstring>

#include <lzo/lzo1x.h>

#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/Crc32.h"
#include "net/object/NetworkObject.h"
#include "net/socket/Socket.h"

namespace Network
{
namespace
{
constexpr uint32_t kNetworkBufferPollMs = 1; // the threads' and the waiting reader's sleep between tries

// Both threads ask this before calling LZO. A failed lzo_init stays failed for the life of the
// process, and then the first block in either direction ends its connection.
bool NetworkCompressorReady()
{
    static const bool s_bReady = lzo_init() == LZO_E_OK; // once, thread-safe
    return s_bReady;
}

// The copy through memcpy allows any address: lengths sit wherever the previous block or message
// ended, often not on a multiple of 4. The bytes are taken in the machine's own order, so the
// little-endian format relies on a little-endian machine.
uint32_t NetworkBufferLoadU32(const uint8_t* p)
{
    uint32_t n = 0;
    std::memcpy(&n, p, 4);
    return n;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Serialisation helpers

bool INetworkBuffer::ReadExact(void* pDst, uint32_t n)
{
    if (n == 0)
        return true;
    if (Read(pDst, n) == n)
        return true;
    // A failed read takes nothing from the message. With 3 bytes left, a ReadInt yields 0, yet a
    // ReadByte after it still succeeds with the first of those 3. The flag stays set through such
    // later successes, so one check after a chain of reads is enough.
    std::memset(pDst, 0, n);
    m_bReadFailed = true;
    return false;
}

INetworkBuffer& INetworkBuffer::ReadByte(uint8_t* pValue)
{
    ReadExact(pValue, 1);
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteByte(uint8_t nValue)
{
    Write(&nValue, 1);
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteShort(int16_t nValue)
{
    Write(&nValue, 2);
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadShort(int16_t* pValue)
{
    ReadExact(pValue, 2);
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadInt(int32_t* pValue)
{
    ReadExact(pValue, 4);
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadInt(uint32_t* pValue)
{
    ReadExact(pValue, 4);
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadInt(float* pValue)
{
    ReadExact(pValue, 4);
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteInt(int32_t nValue)
{
    Write(&nValue, 4);
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteInt(uint32_t nValue)
{
    Write(&nValue, 4);
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteInt(float fValue)
{
    Write(&fValue, 4);
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadInt64(int64_t* pValue)
{
    ReadExact(pValue, 8);
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteInt64(int64_t nValue)
{
    Write(&nValue, 8);
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadBytes16(void* pDst16)
{
    ReadExact(pDst16, 16);
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteBytes16(const void* pSrc16)
{
    Write(pSrc16, 16);
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadBytes(void* pDst, uint32_t n)
{
    ReadExact(pDst, n);
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteBytes(const void* pSrc, uint32_t n)
{
    Write(pSrc, n);
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadBool(bool* pValue)
{
    uint8_t b = 0;
    ReadExact(&b, 1);
    *pValue = b != 0;
    return *this;
}

INetworkBuffer& INetworkBuffer::WriteBool(int32_t nValue)
{
    // A nonzero value other than 1, such as the 4 left by a mask test, goes out as 0; callers must
    // reduce it to 0 or 1 first.
    return WriteByte(nValue == 1 ? 1 : 0);
}

INetworkBuffer& INetworkBuffer::WritePackedInt(int32_t nValue)
{
    // One flag byte and up to four magnitude bytes; just the encoded count is written.
    uint8_t aBytes[5];
    Write(aBytes, EncodePackedInt(nValue, aBytes));
    return *this;
}

INetworkBuffer& INetworkBuffer::ReadPackedInt(int32_t* pValue)
{
    uint8_t nFlags = 0;
    uint8_t aMagnitude[4] = {};
    *pValue = 0;
    // The flag byte tells how many magnitude bytes follow, so it must be read first. The magnitude
    // is consumed before the flag bits 0x70 are judged, and if either read fails the value stays
    // 0.
    if (!ReadExact(&nFlags, 1) || !ReadExact(aMagnitude, PackedIntMagnitudeBytes(nFlags)))
        return *this;
    *pValue = (nFlags & 0x70) ? 0 : DecodePackedInt(nFlags, aMagnitude);
    return *this;
}

// ---------------------------------------------------------------------------------------------------------
// The receiving buffer

NetworkBufferIn::NetworkBufferIn(int32_t nSlot)
    : m_nSlot(nSlot), m_pRing(new uint8_t[kNetworkInAreaSize]), m_pStaging(new uint8_t[kNetworkInAreaSize]),
      m_pRaw(new uint8_t[kNetworkInAreaSize]), m_pDecompressed(new uint8_t[kNetworkInAreaSize]),
      m_pMessage(new uint8_t[kNetworkInAreaSize]), m_pLock(CKelvarMutex::Create())
{
    m_pThread = CKelvarThread::Create(kNetworkInThreadStack, "NetworkBufferIn");
    SetThread(m_pThread);
}

NetworkBufferIn::~NetworkBufferIn()
{
    m_bRunning = false;
    if (m_pSocket)
        m_pSocket->Shutdown(); // wakes the blocked read
    SetThread(nullptr);
    CKelvarThread::Destroy(m_pThread);
}

void NetworkBufferIn::Stop()
{
    // The flag and the shutdown cover different waits: the shutdown ends a blocked socket read,
    // while a thread sleeping because the ring is full notices just the flag. The join must
    // precede clearing m_pSocket, because Run uses the pointer without a null test.
    m_bRunning = false;
    if (m_pSocket)
        m_pSocket->Shutdown();
    m_pThread->Join();
    m_pSocket = nullptr; // the socket may go once the buffer has stopped
}

void NetworkBufferIn::Start(ISocket* pSocket)
{
    m_pSocket = pSocket;
    m_bHeaderMode = m_bDiscard = false;
    m_bBroken = false;
    m_nMessageLeft = m_nMessageAt = 0;
    {
        CKelvarMutexLock lock(m_pLock.get());
        m_bRingEmpty = true;
        m_nRingRead = m_nRingWrite = m_nRingFilled = 0;
    }
    if (m_bRunning)
        return;
    // The thread's areas are its own again once the earlier thread (if any) has been joined.
    m_pThread->Join();
    m_nPending = m_nPendingAt = m_nStaged = m_nRawCount = 0;
    m_bUndecodable = false;
    // Set before the thread starts, because Run tests it at once and would otherwise return
    // without receiving anything.
    m_bRunning = true;
    m_bFinished = false;
    m_pThread->Start();
}

uint64_t NetworkBufferIn::GetQueuedBytes() const
{
    CKelvarMutexLock lock(m_pLock.get());
    return m_nRingFilled;
}

bool NetworkBufferIn::IsEmpty()
{
    if (!m_pSocket || !m_pSocket->IsOpen())
        return true;
    CKelvarMutexLock lock(m_pLock.get());
    if (m_bRingEmpty)
        return true;
    if (m_nMessageLeft > 0)
        return false;
    if (m_nRingFilled < kNetworkHeaderBytes)
        return false;
    // Peeks at the length without moving the read index. The bytes are fetched one at a time
    // because the four may straddle the end of the ring.
    uint8_t aLength[4];
    for (uint32_t i = 0; i < 4; ++i)
        aLength[i] = m_pRing[(m_nRingRead + i) % kNetworkInAreaSize];
    // The header's 8 bytes are not counted. For a length of 100, a ring with 99 bytes reports
    // empty, while 100 to 107 bytes report not empty and leave BeginRead to wait for the rest.
    return m_nRingFilled < NetworkBufferLoadU32(aLength);
}

// Polls until n bytes are there, the socket closes or the wait limit passes, then takes what it
// can, up to n. The lock is released for each sleep so that the receiving thread can add bytes.
// The waited time is a count of sleeps, not a clock reading, so the real wait can be longer than
// the limit.
uint32_t NetworkBufferIn::ReadRing(uint8_t* pDst, uint32_t n, bool bWait)
{
    uint32_t nWaitedMs = 0;
    while (true)
    {
        {
            CKelvarMutexLock lock(m_pLock.get());
            const bool bOpen = m_pSocket && m_pSocket->IsOpen();
            if (m_nRingFilled >= n || !bOpen || !bWait || nWaitedMs >= m_nReadWaitMs)
            {
                const uint32_t nTake = uint32_t(std::min<uint64_t>(n, m_nRingFilled));
                // The bytes may wrap, so they are copied in two parts. Taking 10 with the read
                // index at 262140 of 262144 copies 4 from the end and 6 from the start, and leaves
                // the index at 6.
                const uint32_t nFirst = std::min<uint32_t>(nTake, kNetworkInAreaSize - uint32_t(m_nRingRead));
                std::memcpy(pDst, m_pRing.get() + m_nRingRead, nFirst);
                std::memcpy(pDst + nFirst, m_pRing.get(), nTake - nFirst);
                m_nRingFilled -= nTake;
                m_nRingRead = (m_nRingRead + nTake) % kNetworkInAreaSize;
                if (m_nRingFilled == 0)
                    m_bRingEmpty = true;
                // Too few bytes on an open socket means the wait ran out. What was taken is
                // already gone from the ring, so the stream could not be read in step again.
                if (nTake < n && bOpen && bWait)
                {
                    LogPrintf("NetworkBufferIn %d: the peer stopped in the middle of a message (%u of %u bytes after "
                              "%u ms), the connection is dropped\n",
                              m_nSlot, nTake, n, nWaitedMs);
                    m_pSocket->Shutdown();
                }
                return nTake;
            }
        }
        SleepMs(float(kNetworkBufferPollMs));
        nWaitedMs += kNetworkBufferPollMs;
    }
}

void NetworkBufferIn::BeginRead()
{
    // Cleared before anything can fail, so that after an early return Read finds no bytes of the
    // previous message.
    m_nMessageLeft = 0;
    m_bReadFailed = false;
    m_nMessageAt = 0;
    uint8_t aHeader[kNetworkHeaderBytes];
    if (ReadRing(aHeader, kNetworkHeaderBytes, true) != kNetworkHeaderBytes)
    {
        m_bBroken = true;
        return;
    }
    const uint32_t nLength = NetworkBufferLoadU32(aHeader);
    m_nChecksum = NetworkBufferLoadU32(aHeader + 4);
    if (nLength > kNetworkMessageMax)
    {
        // Its payload cannot be skipped, so the stream would stay misaligned for good: the peer is dropped.
        LogPrintf("NetworkBufferIn %d: a message of %u bytes is refused, the peer is dropped\n", m_nSlot, nLength);
        m_bBroken = true;
        if (m_pSocket)
            m_pSocket->Shutdown();
        return;
    }
    // The largest payload, 0x40000 bytes, equals the ring's size. It can arrive whole because the
    // header has already left the ring and a full ring uses every byte.
    if (ReadRing(m_pMessage.get(), nLength, true) != nLength)
    {
        m_bBroken = true;
        return;
    }
    // Set even when the checksum then fails: the payload stays readable and callers must ask
    // IsBroken. The bytes have left the ring, so the next BeginRead starts at the next header.
    m_nMessageLeft = nLength;
    m_bBroken = Crc32Update(m_pMessage.get(), int32_t(nLength), kNetworkBufferSeed) != m_nChecksum;
    if (m_bBroken)
        LogPrintf("NetworkBufferIn %d: a message of %u bytes fails its checksum\n", m_nSlot, nLength);
}

uint32_t NetworkBufferIn::Read(void* pDst, uint32_t n)
{
    // All or nothing: a request beyond the message's end moves nothing. In discard mode the
    // position advances and n is returned, but pDst is left untouched.
    if (n > m_nMessageLeft)
        return 0;
    if (!m_bDiscard && n > 0)
        std::memcpy(pDst, m_pMessage.get() + m_nMessageAt, n);
    m_nMessageAt += n;
    m_nMessageLeft -= n;
    return n;
}

uint32_t NetworkBufferIn::EndRead()
{
    const uint32_t nRest = m_nMessageLeft;
    m_nMessageAt += nRest;
    m_nMessageLeft = 0;
    return nRest;
}

void NetworkBufferIn::Run()
{
    while (m_bRunning)
    {
        uint64_t nRoom = 0, nWrite = 0;
        {
            CKelvarMutexLock lock(m_pLock.get());
            nWrite = m_nRingWrite;
            // The free run from the write index to the read index or the ring's end, whichever
            // comes first. Equal indices mean either empty or full, and m_bRingEmpty tells which:
            // full gives no room, empty gives the run up to the end. With write at 100 and read at
            // 300 the room is 200.
            const uint64_t nEnd = (!m_bRingEmpty && m_nRingWrite <= m_nRingRead) ? m_nRingRead : kNetworkInAreaSize;
            nRoom = nEnd - m_nRingWrite;
        }
        if (nRoom == 0)
        {
            SleepMs(float(kNetworkBufferPollMs));
            continue;
        }
        // Staged bytes go into the ring before more is decoded, because SplitBlocks refills the
        // staging area from its start and would overwrite them. A copy cut short by the ring's end
        // continues on the next pass.
        if (m_nPending > 0)
        {
            const uint32_t nCopy = uint32_t(std::min<uint64_t>(m_nPending, nRoom));
            std::memcpy(m_pRing.get() + nWrite, m_pStaging.get() + m_nPendingAt, nCopy);
            m_nPendingAt += nCopy;
            m_nPending -= nCopy;
            // The copy is made outside the lock into space not yet counted as filled. Raising the
            // count afterwards is what lets ReadRing see the bytes; raising it earlier would hand
            // out bytes not yet written.
            CKelvarMutexLock lock(m_pLock.get());
            m_nRingFilled += nCopy;
            m_nRingWrite = (m_nRingWrite + nCopy) % kNetworkInAreaSize;
            m_bRingEmpty = false;
            continue;
        }
        m_nPendingAt = 0;
        // Whole blocks left in the raw area because the staging area was full go first: reading the
        // socket now could wait for bytes the peer will not send before the game has read these.
        SplitBlocks();
        if (m_nPending > 0)
            continue;
        // A full raw area asks for nothing, which ends the connection as a read of 0 does (without a
        // system read, which may wait for data it could not take).
        const int32_t nRead = m_nRawCount < kNetworkInAreaSize
                                  ? m_pSocket->Read(m_pRaw.get() + m_nRawCount, int32_t(kNetworkInAreaSize - m_nRawCount))
                                  : 0;
        if (nRead <= 0)
        {
            if (m_nRawCount == kNetworkInAreaSize)
                LogPrintf("NetworkBufferIn %d: 256 KB received that hold no block, the connection is dropped\n", m_nSlot);
            m_pSocket->Shutdown();
            m_bRunning = false;
            break;
        }
        m_nRawCount += uint32_t(nRead);
        m_nReceivedTotal += uint64_t(nRead);
        SplitBlocks();
        if (m_bUndecodable)
        {
            m_pSocket->Shutdown();
            m_bRunning = false;
            break;
        }
    }
    m_bFinished = true;
}

// Decodes as many complete blocks as the staging area takes, then moves the undecoded tail to the
// front of the raw area, where the next socket read appends to it.
void NetworkBufferIn::SplitBlocks()
{
    uint32_t nAt = 0;
    m_nStaged = 0;
    while (m_nRawCount - nAt >= 4)
    {
        const uint32_t n = NetworkBufferLoadU32(m_pRaw.get() + nAt);
        // Widened to 64 bits because n comes from the peer: 0xFFFFFFFE + 4 would wrap to 2 in 32
        // bits and pass as a complete block.
        if (uint64_t(n) + 4 > m_nRawCount - nAt)
            break;
        // On entry nOut is the room LZO may fill, on return the size it produced. Giving it the
        // remaining staging room makes a block that does not fit come back as an output overrun,
        // which is kept for later instead of treated as damage.
        lzo_uint nOut = kNetworkInAreaSize - m_nStaged;
        const int nResult = NetworkCompressorReady()
                                ? lzo1x_decompress_safe(m_pRaw.get() + nAt + 4, n, m_pDecompressed.get(), &nOut, nullptr)
                                : LZO_E_ERROR;
        if (nResult != LZO_E_OK && nResult != LZO_E_OUTPUT_OVERRUN)
        {
            // A block that does not decode never will: the connection ends now.
            LogPrintf("NetworkBufferIn %d: a block of %u bytes does not decode, the connection is dropped\n", m_nSlot, n);
            m_bUndecodable = true;
            break;
        }
        if (nResult != LZO_E_OK || m_nStaged + nOut > kNetworkInAreaSize)
            break; // waits for room in the staging area
        std::memcpy(m_pStaging.get() + m_nStaged, m_pDecompressed.get(), nOut);
        m_nStaged += uint32_t(nOut);
        nAt += 4 + n;
    }
    // Source and destination can overlap, hence memmove and not memcpy.
    std::memmove(m_pRaw.get(), m_pRaw.get() + nAt, m_nRawCount - nAt);
    m_nRawCount -= nAt;
    m_nPending = m_nStaged;
}

// ---------------------------------------------------------------------------------------------------------
// The sending buffer

NetworkBufferOut2::NetworkBufferOut2(int32_t nSlot)
    : m_nSlot(nSlot), m_pOutput(new uint8_t[4 + kNetworkCompressBound]),
      m_pWorkMemory(new uint8_t[LZO1X_1_MEM_COMPRESS]), m_pDataReady(CKelvarEvent::Create()),
      m_pSenderIdle(CKelvarEvent::Create())
{
    for (auto& pHalf : m_apHalf)
        pHalf.reset(new uint8_t[kNetworkHalfSize]);
    m_pThread = CKelvarThread::Create(kNetworkOutThreadStack, "NetworkBufferOut2");
    SetThread(m_pThread);
}

NetworkBufferOut2::~NetworkBufferOut2()
{
    RequestStop();
    SetThread(nullptr);
    CKelvarThread::Destroy(m_pThread);
}

void NetworkBufferOut2::RequestStop()
{
    // The flag goes first: the sending thread tests it right after the event wakes it, and in the
    // other order it could use up the event while still seeing true.
    m_bRunning = false;
    m_pDataReady->Set();
}

void NetworkBufferOut2::Stop()
{
    // Nothing is flushed here. Bytes still in the write half are not sent, and Run leaves a
    // handed-over half at the next chunk once the flag is down.
    RequestStop();
    m_pThread->Join();
    m_pSocket = nullptr; // the socket may go once the buffer has stopped
}

void NetworkBufferOut2::Start(ISocket* pSocket)
{
    if (m_bRunning)
    {
        // A new connection on the slot: the thread is idle between halves once the idle event is set.
        m_pSenderIdle->Wait();
    }
    else
        m_pThread->Join();
    m_nWriteHalf = 1;
    m_nSendHalf = 0;
    m_anFill[0] = m_anFill[1] = 0;
    m_nHeaderAt = 0;
    m_bLostLogged = false;
    // An earlier RequestStop may have left this event set, which would wake the new thread before
    // any half was handed over.
    m_pDataReady->Reset();
    m_pSocket = pSocket;
    // Idle from the start: the thread waits for its first half, and reports idle again only once it has
    // sent a half, so that each idle report answers exactly one hand-over (an early report from the thread
    // would let the game swap the halves under a pass that is still reading them).
    m_pSenderIdle->Set();
    if (!m_bRunning)
    {
        m_bRunning = true;
        m_bFinished = false;
        m_pThread->Start();
    }
}

bool NetworkBufferOut2::CanWrite() const
{
    // With 64512 bytes filled, 1024 are free and the half takes another message; with 64513
    // filled, 1023 are free and it counts as full.
    return kNetworkHalfSize - m_anFill[m_nWriteHalf] > kNetworkWriteReserve;
}

uint32_t NetworkBufferOut2::GetFreeSpace() const
{
    if (!m_pSocket)
        return 0;
    const uint32_t nFree = kNetworkHalfSize - m_anFill[m_nWriteHalf];
    const uint32_t nLimit = m_pSocket->GetMaxMessageSize();
    // A limit of 0 means the socket sets none. With 60000 bytes free and a limit of 1200, the
    // answer is 1200.
    return nLimit != 0 && nLimit < nFree ? nLimit : nFree;
}

void NetworkBufferOut2::BeginWrite()
{
    if (!CanWrite())
        SwapHalves();
    // Only the header's place is reserved; its contents are unknown until EndWrite fills them in.
    // A half must therefore not be handed over between the two calls.
    m_nHeaderAt = m_anFill[m_nWriteHalf];
    m_anFill[m_nWriteHalf] += kNetworkHeaderBytes;
}

uint32_t NetworkBufferOut2::Write(const void* pSrc, uint32_t n)
{
    uint32_t& nFill = m_anFill[m_nWriteHalf];
    if (n > kNetworkHalfSize - nFill)
    {
        LogPrintf("NetworkBufferOut2 %d: %u bytes do not fit the %u left, the message is cut\n", m_nSlot, n,
                  kNetworkHalfSize - nFill);
        n = kNetworkHalfSize - nFill;
    }
    if (n > 0)
        std::memcpy(m_apHalf[m_nWriteHalf].get() + nFill, pSrc, n);
    nFill += n;
    return n;
}

uint32_t NetworkBufferOut2::GetMessageSize() const
{
    return m_anFill[m_nWriteHalf] - m_nHeaderAt;
}

void NetworkBufferOut2::EndWrite()
{
    uint8_t* pHeader = m_apHalf[m_nWriteHalf].get() + m_nHeaderAt;
    // The length comes from what was actually stored, so a message cut by Write still has a header
    // that matches its bytes. With the header at 100 and the fill at 128, the message size is 28
    // and the payload length 20.
    const uint32_t nLength = GetMessageSize() - kNetworkHeaderBytes;
    const uint32_t nChecksum = Crc32Update(pHeader + kNetworkHeaderBytes, int32_t(nLength), kNetworkBufferSeed);
    std::memcpy(pHeader, &nLength, 4);
    std::memcpy(pHeader + 4, &nChecksum, 4);
    // Moves the mark to the end, so GetMessageSize is 0 between messages.
    m_nHeaderAt = m_anFill[m_nWriteHalf];
    if (!CanWrite())
        SwapHalves();
}

// Exchanges the halves once the sender has finished with its own. It blocks the game when the
// sender is still at work and the write half is full.
void NetworkBufferOut2::SwapHalves()
{
    if (m_anFill[m_nWriteHalf] == 0)
        return;
    // A Flush that returns here has handed nothing over; the bytes wait for a later Flush, or for
    // the half to fill.
    if (m_bSenderBusy && CanWrite())
        return; // the game keeps filling while the thread sends
    if (!m_bRunning)
    {
        // The connection has ended: nothing will send this half.
        if (!m_bLostLogged)
            LogPrintf("NetworkBufferOut2 %d: the connection has ended, what is written is dropped\n", m_nSlot);
        m_bLostLogged = true;
        m_anFill[m_nWriteHalf] = 0;
        m_nHeaderAt = 0;
        return;
    }
    // Idle means the thread no longer reads its half, so the swap must follow the wait. The data
    // event comes after the swap because Run looks up m_nSendHalf on waking. The half cleared last
    // is the one already sent.
    m_pSenderIdle->Wait();
    m_pSenderIdle->Reset();
    std::swap(m_nWriteHalf, m_nSendHalf);
    m_pDataReady->Set();
    m_anFill[m_nWriteHalf] = 0;
    m_nHeaderAt = 0;
}

void NetworkBufferOut2::Run()
{
    while (true)
    {
        m_pDataReady->Wait();
        m_pDataReady->Reset();
        m_bSenderBusy = true;
        // Tested after each wake, because RequestStop uses the same event as a hand-over.
        if (!m_bRunning)
            break;
        const uint8_t* pHalf = m_apHalf[m_nSendHalf].get();
        uint32_t nLeft = m_anFill[m_nSendHalf];
        const uint32_t nLimit = m_pSocket ? m_pSocket->GetMaxMessageSize() : 0;
        bool bConnected = m_pSocket != nullptr;
        while (m_bRunning && bConnected && nLeft > 0)
        {
            uint32_t nChunk = nLeft;
            if (nLimit != 0 && nLeft > nLimit)
            {
                // Whole messages up to the limit; a message larger than the limit goes alone.
                nChunk = 0;
                while (nChunk < nLeft)
                {
                    // Steps from message to message by the lengths EndWrite stored. With a limit
                    // of 1200 and messages of 500, 600 and 300 bytes including headers, the first
                    // chunk is 1100, since 1400 would exceed the limit, and the second is 300.
                    const uint32_t nMessage = kNetworkHeaderBytes + NetworkBufferLoadU32(pHalf + nChunk);
                    if (nChunk > 0 && nChunk + nMessage > nLimit)
                        break;
                    nChunk += nMessage;
                    if (nChunk >= nLimit)
                        break;
                }
                nChunk = std::min(nChunk, nLeft);
            }
            bConnected = SendBlock(pHalf, nChunk);
            pHalf += nChunk;
            nLeft -= nChunk;
        }
        if (!bConnected && m_pSocket)
        {
            m_pSocket->Shutdown();
            // Cleared so that the next SwapHalves drops its data and does not wait for a thread
            // that has ended.
            m_bRunning = false;
            break;
        }
        m_bSenderBusy = false;
        m_pSenderIdle->Set();
    }
    m_bSenderBusy = false;
    // Also set on the way out: a SwapHalves or Start already waiting for idle would otherwise
    // never return.
    m_pSenderIdle->Set();
    m_bFinished = true;
}

bool NetworkBufferOut2::SendBlock(const uint8_t* pChunk, uint32_t nChunk)
{
    // The compressed bytes go in after 4 bytes left free for the block length, so prefix and data
    // leave in a single write.
    lzo_uint nCompressed = 0;
    if (!NetworkCompressorReady() ||
        lzo1x_1_compress(pChunk, nChunk, m_pOutput.get() + 4, &nCompressed, m_pWorkMemory.get()) != LZO_E_OK)
    {
        LogPrintf("NetworkBufferOut2 %d: a block of %u bytes could not be compressed\n", m_nSlot, nChunk);
        return false;
    }
    const uint32_t nBlock = uint32_t(nCompressed);
    std::memcpy(m_pOutput.get(), &nBlock, 4);
    const int32_t nTotal = int32_t(nBlock + 4);
    // A datagram socket takes the block in one write. A stream socket may take part of it: the rest
    // follows, or the stream would lose its alignment.
    const bool bStream = m_pSocket->GetMaxMessageSize() == 0;
    int32_t nSent = 0;
    do
    {
        const int32_t nResult = m_pSocket->Write(m_pOutput.get() + nSent, nTotal - nSent);
        // A result of 0 ends the connection on both kinds of socket, a negative one just on a
        // stream. On a datagram socket a negative result gives up this block and the connection
        // goes on.
        if (nResult == 0 || (bStream && nResult < 0))
            return false;
        m_nSentTotal += uint64_t(std::max(nResult, 0));
        // On a stream, a block of 1000 bytes of which 600 were taken goes round again with the
        // remaining 400.
        nSent = nResult < 0 ? nTotal : nSent + nResult;
    } while (bStream && nSent < nTotal);
    m_nChunkSum += nChunk;
    m_nBlockSum += uint32_t(nTotal);
    // The averages change once per ten blocks and keep their old values in between. The block sum
    // includes the 4-byte length prefix, the chunk sum is the size before compression.
    if (++m_nBlocks == kNetworkStatisticsBlocks)
    {
        m_nAverageChunk = m_nChunkSum / kNetworkStatisticsBlocks;
        m_nAverageBlock = m_nBlockSum / kNetworkStatisticsBlocks;
        m_nBlocks = m_nChunkSum = m_nBlockSum = 0;
    }
    return true;
}

} // namespace Network
