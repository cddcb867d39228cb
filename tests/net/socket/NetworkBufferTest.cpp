// The network buffers over loopback sockets: messages written through the sending buffer arrive whole,
// in order and intact; the receiving buffer takes blocks as a peer writes them (messages across blocks,
// the largest message, a wrong checksum, a length above the largest, a header that has not fully arrived,
// a peer that stalls, bytes that never decompress); over a datagram socket a half leaves in blocks of whole
// messages within the socket's limit. The waits end on what they wait for; their limit only ends a hung
// test.
#include "net/socket/NetworkBuffer.h"

#include "SocketPair.h"
#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/io/Crc32.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace
{
constexpr uint32_t kBufferTestHungMs = 60000;

// Polls the condition every millisecond until it holds; false only when a hung peer let the limit pass.
bool WaitUntil(const std::function<bool()>& condition)
{
    for (uint32_t nWaited = 0; nWaited < kBufferTestHungMs; ++nWaited)
    {
        if (condition())
            return true;
        SleepMs(1.0f);
    }
    return condition();
}

std::vector<uint8_t> MessageBytes(const std::vector<uint8_t>& payload, uint32_t nLength, uint32_t nChecksum)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &nLength, 4);
    std::memcpy(bytes.data() + 4, &nChecksum, 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<uint8_t> Message(const std::vector<uint8_t>& payload)
{
    return MessageBytes(payload, uint32_t(payload.size()),
                        Crc32Update(payload.data(), int32_t(payload.size()), Network::kNetworkBufferSeed));
}

// One block as a peer writes it: the compressed length, then the LZO1X-1 bytes.
std::vector<uint8_t> Block(const uint8_t* p, size_t n)
{
    EXPECT_EQ(lzo_init(), LZO_E_OK);
    std::vector<uint8_t> out(4 + n + n / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint nOut = 0;
    EXPECT_EQ(lzo1x_1_compress(p, n, out.data() + 4, &nOut, work.data()), LZO_E_OK);
    const uint32_t nBlock = uint32_t(nOut);
    std::memcpy(out.data(), &nBlock, 4);
    out.resize(4 + nOut);
    return out;
}
std::vector<uint8_t> Block(const std::vector<uint8_t>& bytes)
{
    return Block(bytes.data(), bytes.size());
}

std::vector<uint8_t> Payload(size_t n, uint8_t nSeed)
{
    std::vector<uint8_t> payload(n);
    for (size_t i = 0; i < n; ++i)
        payload[i] = uint8_t(nSeed + i * 7 + (i >> 8));
    return payload;
}

// A socket that records the blocks written to it (from the sending thread) and reads nothing.
class CRecordingSocket : public Network::ISocket
{
public:
    explicit CRecordingSocket(uint32_t nLimit) : m_nLimit(nLimit) {}
    int32_t GetIndex() const override { return 0; }
    bool IsOpen() const override { return true; }
    void Close() override {}
    void Shutdown() override {}
    int32_t Read(void*, int32_t) override { return -1; }
    int32_t Write(const void* pData, int32_t nLength) override
    {
        if (bRefuse)
            return 0;
        const uint8_t* p = static_cast<const uint8_t*>(pData);
        if (nTakeAtMost > 0 && nLength > nTakeAtMost)
            nLength = nTakeAtMost;
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Writes.emplace_back(p, p + nLength);
        return nLength;
    }
    // The bytes of every write, end to end.
    std::vector<uint8_t> Stream()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<uint8_t> all;
        for (const auto& w : m_Writes)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }
    std::atomic<bool> bRefuse{false};  // writes return 0: the connection has ended
    int32_t nTakeAtMost = 0;           // a stream that takes at most this many bytes a write (0: all)
    uint32_t GetMaxMessageSize() const override { return m_nLimit; }
    // The writes so far, each decompressed.
    std::vector<std::vector<uint8_t>> Blocks()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<std::vector<uint8_t>> blocks;
        for (const auto& w : m_Writes)
        {
            uint32_t n = 0;
            std::memcpy(&n, w.data(), 4);
            EXPECT_EQ(size_t(n) + 4, w.size()) << "one block per write";
            std::vector<uint8_t> out(Network::kNetworkMessageMax);
            lzo_uint nOut = out.size();
            EXPECT_EQ(lzo1x_decompress_safe(w.data() + 4, n, out.data(), &nOut, nullptr), LZO_E_OK);
            out.resize(nOut);
            blocks.push_back(out);
        }
        return blocks;
    }

private:
    uint32_t m_nLimit;
    std::mutex m_Lock;
    std::vector<std::vector<uint8_t>> m_Writes;
};

// A connection with a sending buffer on the client and a receiving buffer on the accepted end. The
// sockets outlive the buffers.
class NetworkBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Pair.Open());
        m_In.Start(&m_Pair.server);
        m_Out.Start(&m_Pair.client);
    }
    // Waits for the next message and begins it. The sending buffer is flushed on each try, as the network
    // tick does: a flush while its thread is still busy leaves the half to the next one.
    bool Next()
    {
        if (!WaitUntil([&] {
                m_Out.Flush();
                return !m_In.IsEmpty();
            }))
            return false;
        m_In.BeginRead();
        return true;
    }
    bool SendRaw(const std::vector<uint8_t>& bytes)
    {
        return m_Pair.client.WriteAll(bytes.data(), int32_t(bytes.size()));
    }
    SSocketPair m_Pair;
    Network::NetworkBufferIn m_In{1};
    Network::NetworkBufferOut2 m_Out{1};
};

TEST_F(NetworkBufferTest, MessagesArriveWholeInOrderAndIntact)
{
    const int32_t packed[] = {0, 1, -1, 255, 256, -300, 70000, INT_MAX, INT_MIN + 1, 0x01000000};
    const uint8_t a16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // An empty message, one of every helper, and enough large ones to fill several halves.
    m_Out.BeginWrite();
    EXPECT_EQ(m_Out.GetMessageSize(), 8u);
    m_Out.EndWrite();
    m_Out.BeginWrite();
    m_Out.WriteByte(0xAB).WriteShort(-2).WriteInt(-123456).WriteInt(2.5f).WriteBytes16(a16).WriteBool(1).WriteBool(2);
    for (int32_t n : packed)
        m_Out.WritePackedInt(n);
    m_Out.EndWrite();
    const std::vector<uint8_t> big = Payload(30000, 3);
    for (int i = 0; i < 8; ++i)
    {
        // The writer keeps within the free space: the full half goes first (a flush while the sending
        // thread is busy with the other half leaves it, so the writer asks again).
        while (m_Out.GetFreeSpace() < 8 + 4 + big.size())
            m_Out.Flush();
        m_Out.BeginWrite();
        m_Out.WriteInt(i).WriteBytes(big.data(), uint32_t(big.size()));
        m_Out.EndWrite();
    }
    m_Out.Flush();

    ASSERT_TRUE(Next());
    EXPECT_FALSE(m_In.IsBroken()) << "an empty payload carries the seed as its checksum";
    EXPECT_EQ(m_In.GetMessageSize(), 0u);

    ASSERT_TRUE(Next());
    ASSERT_FALSE(m_In.IsBroken());
    uint8_t nByte = 0;
    int32_t nInt = 0;
    float fFloat = 0.0f;
    uint8_t aRead16[16] = {};
    bool bOne = false, bTwo = true;
    int16_t nShort = 0;
    m_In.ReadByte(&nByte);
    EXPECT_EQ(m_In.Read(&nShort, 2), 2u);
    m_In.ReadInt(&nInt).ReadInt(&fFloat).ReadBytes16(aRead16).ReadBool(&bOne).ReadBool(&bTwo);
    EXPECT_EQ(nByte, 0xAB);
    EXPECT_EQ(nShort, -2);
    EXPECT_EQ(nInt, -123456);
    EXPECT_EQ(fFloat, 2.5f);
    EXPECT_EQ(std::memcmp(aRead16, a16, 16), 0);
    EXPECT_TRUE(bOne);
    EXPECT_FALSE(bTwo) << "only exactly 1 is written as true";
    for (int32_t n : packed)
    {
        int32_t nValue = 12345;
        m_In.ReadPackedInt(&nValue);
        EXPECT_EQ(nValue, n);
    }
    EXPECT_EQ(m_In.GetMessageSize(), 0u);
    EXPECT_EQ(m_In.Read(&nInt, 4), 0u) << "nothing past the payload";

    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE(Next()) << i;
        ASSERT_FALSE(m_In.IsBroken()) << i;
        m_In.ReadInt(&nInt);
        EXPECT_EQ(nInt, i);
        std::vector<uint8_t> read(big.size());
        EXPECT_EQ(m_In.Read(read.data(), uint32_t(read.size())), read.size());
        EXPECT_EQ(read, big);
    }
    EXPECT_GT(m_Out.GetSentTotal(), 0u);
    EXPECT_LT(m_Out.GetSentTotal(), 8u * 30000u) << "compressed";
}

TEST_F(NetworkBufferTest, TheLargestMessagePassesAcrossBlocksAndALongerOneIsBroken)
{
    // Both blocks reach the receiving buffer in one read; the second does not fit the staging area
    // beside the first and is split once the game has made room, without waiting for more bytes.
    SSocketPair pair; // outlives the buffer
    Network::NetworkBufferIn in(2);
    ASSERT_TRUE(pair.Open());
    std::vector<uint8_t> largest = Message(std::vector<uint8_t>(Network::kNetworkMessageMax, 0));
    largest[100] = 1; // a payload that compresses well, so both blocks wait in the socket together
    const uint32_t nChecksum = Crc32Update(largest.data() + 8, int32_t(Network::kNetworkMessageMax), Network::kNetworkBufferSeed);
    std::memcpy(largest.data() + 4, &nChecksum, 4);
    const size_t nHalf = largest.size() / 2 + 1000;
    std::vector<uint8_t> blocks = Block(largest.data(), nHalf);
    const std::vector<uint8_t> second = Block(largest.data() + nHalf, largest.size() - nHalf);
    blocks.insert(blocks.end(), second.begin(), second.end());
    ASSERT_TRUE(pair.client.WriteAll(blocks.data(), int32_t(blocks.size())));
    in.Start(&pair.server);
    ASSERT_TRUE(WaitUntil([&] { return !in.IsEmpty(); }));
    in.BeginRead();
    EXPECT_FALSE(in.IsBroken());
    EXPECT_EQ(in.GetMessageSize(), Network::kNetworkMessageMax);
    std::vector<uint8_t> whole(Network::kNetworkMessageMax);
    EXPECT_EQ(in.Read(whole.data(), uint32_t(whole.size())), whole.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), largest.begin() + 8));

    // The same over the fixture's connection with bytes that compress badly, in two writes.
    largest = Message(Payload(Network::kNetworkMessageMax, 9));
    ASSERT_TRUE(SendRaw(Block(largest.data(), largest.size() / 2)));
    ASSERT_TRUE(SendRaw(Block(largest.data() + largest.size() / 2, largest.size() - largest.size() / 2)));
    ASSERT_TRUE(Next());
    EXPECT_FALSE(m_In.IsBroken());
    EXPECT_EQ(m_In.GetMessageSize(), Network::kNetworkMessageMax);
    std::vector<uint8_t> read(Network::kNetworkMessageMax);
    EXPECT_EQ(m_In.Read(read.data(), uint32_t(read.size())), read.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), largest.begin() + 8));

    // A header announcing one byte more: broken, and nothing of what follows it is consumed.
    std::vector<uint8_t> tooLong = MessageBytes({}, Network::kNetworkMessageMax + 1, 0);
    const std::vector<uint8_t> after = Message({7, 7, 7});
    tooLong.insert(tooLong.end(), after.begin(), after.end());
    ASSERT_TRUE(SendRaw(Block(tooLong)));
    std::string log;
    ASSERT_TRUE(WaitUntil([&] { return m_In.GetQueuedBytes() == tooLong.size(); }));
    log = testsupport::CaptureLog([&] { m_In.BeginRead(); });
    EXPECT_TRUE(m_In.IsBroken());
    EXPECT_EQ(m_In.GetMessageSize(), 0u);
    EXPECT_NE(log.find("262145"), std::string::npos);
    EXPECT_EQ(m_In.GetQueuedBytes(), after.size()) << "only the header was read";
    EXPECT_FALSE(m_Pair.server.IsOpen()) << "the stream cannot be realigned: the peer is dropped";
}

TEST_F(NetworkBufferTest, AWrongChecksumBreaksItsMessageOnly)
{
    std::vector<uint8_t> bytes = MessageBytes({1, 2, 3, 4, 5}, 5, 0xDEADBEEF);
    const std::vector<uint8_t> good = Message({9, 8});
    bytes.insert(bytes.end(), good.begin(), good.end());
    ASSERT_TRUE(SendRaw(Block(bytes)));
    ASSERT_TRUE(Next());
    EXPECT_TRUE(m_In.IsBroken());
    EXPECT_EQ(m_In.EndRead(), 5u);
    ASSERT_TRUE(Next());
    EXPECT_FALSE(m_In.IsBroken()) << "the stream stays aligned";
    uint8_t a[2] = {};
    EXPECT_EQ(m_In.Read(a, 2), 2u);
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(a[1], 8);
}

TEST_F(NetworkBufferTest, AMessageIsThereOnlyOnceItsHeaderAndAnnouncedLengthAre)
{
    const std::vector<uint8_t> message = Message(Payload(10, 1));
    // 9 bytes: a header announcing 10, and fewer than 10 bytes: empty.
    ASSERT_TRUE(SendRaw(Block(message.data(), 9)));
    ASSERT_TRUE(WaitUntil([&] { return m_In.GetQueuedBytes() == 9; }));
    EXPECT_TRUE(m_In.IsEmpty());
    // 12 bytes: not empty; the reader then takes the last 6 as they come.
    ASSERT_TRUE(SendRaw(Block(message.data() + 9, 3)));
    ASSERT_TRUE(WaitUntil([&] { return m_In.GetQueuedBytes() == 12; }));
    EXPECT_FALSE(m_In.IsEmpty());
    ASSERT_TRUE(SendRaw(Block(message.data() + 12, 6)));
    m_In.BeginRead();
    EXPECT_FALSE(m_In.IsBroken());
    std::vector<uint8_t> read(10);
    EXPECT_EQ(m_In.Read(read.data(), 10), 10u);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), message.begin() + 8));
}

TEST_F(NetworkBufferTest, APeerThatStallsInAMessageLosesItsConnection)
{
    const std::vector<uint8_t> message = Message(Payload(10, 1));
    ASSERT_TRUE(SendRaw(Block(message.data(), 12)));
    ASSERT_TRUE(WaitUntil([&] { return m_In.GetQueuedBytes() == 12; }));
    m_In.SetReadWaitLimit(0);
    const std::string log = testsupport::CaptureLog([&] { m_In.BeginRead(); });
    EXPECT_TRUE(m_In.IsBroken());
    EXPECT_NE(log.find("stopped in the middle of a message"), std::string::npos);
    EXPECT_FALSE(m_Pair.server.IsOpen());
    EXPECT_TRUE(m_In.IsEmpty());
}

TEST_F(NetworkBufferTest, BytesThatHoldNoBlockEndTheConnectionOnceTheyFillTheRawArea)
{
    std::vector<uint8_t> garbage = Payload(Network::kNetworkInAreaSize, 5);
    const uint32_t nLength = 0x7FFFFFFF; // a block that never completes
    std::memcpy(garbage.data(), &nLength, 4);
    const std::string log = testsupport::CaptureLog([&] {
        ASSERT_TRUE(SendRaw(garbage));
        ASSERT_TRUE(WaitUntil([&] { return !m_Pair.server.IsOpen(); }));
    });
    EXPECT_NE(log.find("hold no block"), std::string::npos);
    EXPECT_TRUE(m_In.IsEmpty());
    EXPECT_TRUE(WaitUntil([&] { return !m_In.IsRunning(); }));
}

TEST_F(NetworkBufferTest, ABlockThatDoesNotDecodeEndsTheConnectionAtOnce)
{
    // A whole block of 100 bytes that are no LZO1X data: the connection ends without waiting for more.
    std::vector<uint8_t> garbage = Payload(104, 5);
    const uint32_t nLength = 100;
    std::memcpy(garbage.data(), &nLength, 4);
    garbage[4] = 0xFF; // a first instruction past every input
    const std::string log = testsupport::CaptureLog([&] {
        ASSERT_TRUE(SendRaw(garbage));
        ASSERT_TRUE(WaitUntil([&] { return !m_Pair.server.IsOpen(); }));
    });
    EXPECT_NE(log.find("does not decode"), std::string::npos);
    EXPECT_TRUE(m_In.IsEmpty());
    EXPECT_TRUE(WaitUntil([&] { return !m_In.IsRunning(); }));
}

TEST(NetworkBufferOut, ADatagramLimitSendsWholeMessagesPerBlockAndALargeOneAlone)
{
    CRecordingSocket socket(1200);
    Network::NetworkBufferOut2 out(3);
    out.Start(&socket);
    out.Flush(); // nothing written: nothing sent
    const std::vector<size_t> sizes = {300, 300, 300, 300, 300, 1500, 100, 100, 300};
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        out.BeginWrite();
        const std::vector<uint8_t> payload = Payload(sizes[i], uint8_t(i));
        out.WriteBytes(payload.data(), uint32_t(payload.size()));
        out.EndWrite();
    }
    EXPECT_EQ(out.GetFreeSpace(), 1200u) << "the socket's limit is smaller than the half's room";
    out.Flush();
    size_t nBytes = 0;
    for (size_t n : sizes)
        nBytes += 8 + n;
    std::vector<std::vector<uint8_t>> blocks;
    ASSERT_TRUE(WaitUntil([&] {
        out.Flush(); // each network tick
        blocks = socket.Blocks();
        size_t nGot = 0;
        for (const auto& b : blocks)
            nGot += b.size();
        return nGot == nBytes;
    }));
    // 3 x 308 | 2 x 308 | 1508 | 108 + 108 + 308: whole messages, in order, within the limit.
    std::vector<size_t> blockSizes, messages;
    for (const auto& b : blocks)
    {
        blockSizes.push_back(b.size());
        for (size_t at = 0; at < b.size();)
        {
            uint32_t n = 0, c = 0;
            std::memcpy(&n, b.data() + at, 4);
            std::memcpy(&c, b.data() + at + 4, 4);
            ASSERT_LE(at + 8 + n, b.size()) << "a block holds whole messages";
            EXPECT_EQ(c, Crc32Update(b.data() + at + 8, int32_t(n), Network::kNetworkBufferSeed));
            messages.push_back(n);
            at += 8 + n;
        }
    }
    EXPECT_EQ(blockSizes, (std::vector<size_t>{924, 616, 1508, 524}));
    EXPECT_EQ(messages, sizes);
}

TEST(NetworkBufferOut, AStreamThatTakesPartOfABlockGetsTheRestInOrder)
{
    CRecordingSocket socket(0);
    socket.nTakeAtMost = 7;
    Network::NetworkBufferOut2 out(4);
    out.Start(&socket);
    const std::vector<uint8_t> payload = Payload(500, 2);
    out.BeginWrite();
    out.WriteBytes(payload.data(), uint32_t(payload.size()));
    out.EndWrite();
    out.Flush();
    std::vector<uint8_t> stream;
    ASSERT_TRUE(WaitUntil([&] {
        out.Flush(); // each network tick
        stream = socket.Stream();
        uint32_t n = 0;
        if (stream.size() >= 4)
            std::memcpy(&n, stream.data(), 4);
        return stream.size() >= 4 && stream.size() == 4 + size_t(n);
    }));
    uint32_t n = 0;
    std::memcpy(&n, stream.data(), 4);
    std::vector<uint8_t> block(Network::kNetworkMessageMax);
    lzo_uint nOut = block.size();
    ASSERT_EQ(lzo1x_decompress_safe(stream.data() + 4, n, block.data(), &nOut, nullptr), LZO_E_OK);
    block.resize(nOut);
    EXPECT_EQ(block, Message(payload)) << "one whole block, though it took many writes";
}

TEST(NetworkBufferOut, AfterTheConnectionEndsWritesAreDroppedWithoutWaiting)
{
    CRecordingSocket socket(0);
    socket.bRefuse = true;
    Network::NetworkBufferOut2 out(5);
    out.Start(&socket);
    out.BeginWrite();
    out.WriteInt(1);
    out.EndWrite();
    out.Flush();
    ASSERT_TRUE(WaitUntil([&] {
        out.Flush(); // each network tick
        return !out.IsRunning();
    })) << "a write of 0 bytes ends the sending thread";
    const std::string log = testsupport::CaptureLog([&] {
        for (int i = 0; i < 3; ++i)
        {
            out.BeginWrite();
            out.WriteInt(i);
            out.EndWrite();
            out.Flush(); // would wait for a thread that is gone
        }
    });
    EXPECT_NE(log.find("the connection has ended"), std::string::npos);
    EXPECT_TRUE(socket.Stream().empty());
}
} // namespace
