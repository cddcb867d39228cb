// The bytes a peer's connection delivers, read by a channel's receiving buffer: its thread splits them into
// compressed blocks and decompresses them, the game thread takes the messages (header, checksum, payload)
// and reads each payload with the message helpers (bytes, ints, packed ints), as the network objects do.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "net/socket/NetworkBuffer.h"
#include "net/socket/Socket.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_network_stream
{
// A connection that delivers the input in pieces of up to 977 bytes, then stays open without data until
// the buffer shuts it down (a peer that went quiet), so the game thread reads every message it holds.
class CInputSocket : public Network::ISocket
{
public:
    CInputSocket(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    int32_t GetIndex() const override { return 0; }
    bool IsOpen() const override { return true; }
    void Close() override { Shutdown(); }
    void Shutdown() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bShut = true;
        m_Wake.notify_all();
    }
    int32_t Read(void* pBuffer, int32_t nSize) override
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (m_nAt < m_nSize && !m_bShut)
        {
            const size_t n = std::min({m_nSize - m_nAt, size_t(nSize), size_t(977)});
            std::memcpy(pBuffer, m_pData + m_nAt, n);
            m_nAt += n;
            return int32_t(n);
        }
        // Asked again with nothing left: every piece given so far has been taken in.
        m_bDrained = true;
        m_Wake.notify_all();
        m_Wake.wait(lock, [this] { return m_bShut; });
        return 0;
    }
    int32_t Write(const void*, int32_t nLength) override { return nLength; }
    uint32_t GetMaxMessageSize() const override { return 0; }
    // Whether the buffer's thread has taken in the whole input (or the connection ended), waiting a little
    // for it (its ring may be full until the game thread reads).
    bool WaitDrained()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_bDrained || m_bShut; });
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
    bool m_bDrained = false, m_bShut = false;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
};

// A socket that keeps what the sending buffer's thread writes.
class CCaptureSocket : public Network::ISocket
{
public:
    int32_t GetIndex() const override { return 0; }
    bool IsOpen() const override { return true; }
    void Close() override {}
    void Shutdown() override {}
    int32_t Read(void*, int32_t) override { return -1; }
    int32_t Write(const void* pData, int32_t nLength) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const uint8_t* p = static_cast<const uint8_t*>(pData);
        m_Bytes.insert(m_Bytes.end(), p, p + nLength);
        return nLength;
    }
    uint32_t GetMaxMessageSize() const override { return 0; }
    std::vector<uint8_t> Bytes()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Bytes;
    }

private:
    std::mutex m_Lock;
    std::vector<uint8_t> m_Bytes;
};

// Reads a payload as a mix of the helpers, the byte before each read choosing the next one.
void ReadPayload(Network::INetworkBufferIn& in)
{
    for (int nRead = 0; in.GetMessageSize() > 0 && nRead < 4096; ++nRead)
    {
        uint8_t nKind = 0;
        in.ReadByte(&nKind);
        int32_t n = 0;
        int64_t n64 = 0;
        float f = 0;
        bool b = false;
        uint8_t a16[16];
        switch (nKind % 6)
        {
        case 0: in.ReadPackedInt(&n); break;
        case 1: in.ReadInt(&n); break;
        case 2: in.ReadInt(&f); break;
        case 3: in.ReadInt64(&n64); break;
        case 4: in.ReadBytes16(a16); break;
        default: in.ReadBool(&b); break;
        }
    }
    in.EndRead();
}
} // namespace fuzz_network_stream

ROOKFIELD_FUZZ_SEEDS(NetworkStream)
{
    // What a sending buffer writes to its connection: messages of every helper, then a large one.
    using namespace fuzz_network_stream;
    CCaptureSocket socket;
    fuzzsupport::FuzzSeeds seeds;
    for (int nSeed = 0; nSeed < 2; ++nSeed)
    {
        size_t nBefore = socket.Bytes().size();
        {
            Network::NetworkBufferOut2 out(1);
            out.Start(&socket);
            const uint8_t a16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            out.BeginWrite();
            out.WriteByte(0).WritePackedInt(7).WriteByte(0).WritePackedInt(-300000).WriteByte(1).WriteInt(-123456);
            out.WriteByte(2).WriteInt(2.5f).WriteByte(4).WriteBytes16(a16).WriteByte(5).WriteBool(1);
            out.EndWrite();
            out.BeginWrite();
            for (int i = 0; i < (nSeed == 0 ? 3 : 400); ++i)
                out.WriteByte(0).WritePackedInt(i * 1000);
            out.EndWrite();
            out.Flush();
            for (int nTry = 0; nTry < 2000 && socket.Bytes().size() == nBefore; ++nTry)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::vector<uint8_t> all = socket.Bytes();
        seeds.emplace_back(all.begin() + std::ptrdiff_t(nBefore), all.end());
    }
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(NetworkStream)
{
    using namespace fuzz_network_stream;
    CInputSocket socket(pData, nSize);
    Network::NetworkBufferIn in(1);
    // A message cut short is given up at once: the input holds all there will be.
    in.SetReadWaitLimit(1);
    in.Start(&socket);
    bool bDrained = false;
    for (int nMessage = 0; nMessage < 4096;)
    {
        if (in.IsEmpty())
        {
            // Nothing whole to read: done once the thread has taken in everything there is.
            if (bDrained || !in.IsRunning())
                break;
            bDrained = socket.WaitDrained();
            continue;
        }
        ++nMessage;
        in.BeginRead();
        if (in.IsBroken())
        {
            in.EndRead();
            continue;
        }
        ReadPayload(in);
    }
    return 0;
}
