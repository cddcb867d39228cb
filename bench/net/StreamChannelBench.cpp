// A stream channel over loopback: 64 MiB of 200-byte messages written into a sending buffer, compressed and
// sent by its thread, received, decompressed and checked by the receiving buffer's thread and read back by
// the game side. The reference does the channel's own work on the same bytes in the same run, without the
// socket and the threads: LZO1X-1 compression of each 64 KiB half, safe decompression, and the checksum of
// each message. The channel should reach at least 40% of the reference's rate, and allocates nothing per
// message.
#include <benchmark/benchmark.h>

#include <lzo/lzo1x.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/foundation/io/Crc32.h"
#include "net/socket/NetworkBuffer.h"
#include "net/socket/Socket.h"

namespace
{
constexpr uint32_t kMessageBytes = 200;
constexpr uint64_t kStreamBytes = 64ull << 20;
constexpr uint32_t kMessages = uint32_t(kStreamBytes / kMessageBytes);

// A game-like payload: a counter, a few slowly changing values and a constant tail, so the compressor sees
// the mix of repetition and change that object updates carry.
void FillMessage(uint8_t* pOut, uint32_t nIndex)
{
    std::memcpy(pOut, &nIndex, 4);
    for (uint32_t i = 4; i < kMessageBytes; ++i)
        pOut[i] = i < 64 ? uint8_t((nIndex >> (i & 7)) + i) : uint8_t(i);
}

struct SLoopback
{
    Network::Socket listener, client, server;
    bool Open()
    {
        if (!listener.Create(0) || !listener.Listen("127.0.0.1") || listener.GetLocalPort() == 0)
            return false;
        if (!client.Create(0) || !client.Connect("127.0.0.1", listener.GetLocalPort()))
            return false;
        return listener.Poll(60000) && listener.Accept(server);
    }
};

void StreamChannelLoopback(benchmark::State& state)
{
    SLoopback sockets;
    if (!sockets.Open())
    {
        state.SkipWithError("no loopback connection");
        return;
    }
    Network::NetworkBufferIn in(1);
    Network::NetworkBufferOut2 out(1);
    in.Start(&sockets.server);
    out.Start(&sockets.client);
    uint8_t aMessage[kMessageBytes];
    uint64_t nChecked = 0;
    for (auto _ : state)
    {
        // The game side's writer here, its reader on a second thread: a full sending half waits for the
        // sending thread, which waits for the socket, which waits for the reader.
        std::atomic<bool> bReadAll{false};
        std::thread reader([&] {
            uint8_t aRead[kMessageBytes];
            for (uint32_t nRead = 0; nRead < kMessages;)
            {
                if (in.IsEmpty())
                {
                    std::this_thread::yield();
                    continue;
                }
                in.BeginRead();
                nChecked += !in.IsBroken() && in.Read(aRead, kMessageBytes) == kMessageBytes;
                in.EndRead();
                ++nRead;
            }
            bReadAll = true;
        });
        for (uint32_t nWritten = 0; nWritten < kMessages; ++nWritten)
        {
            while (out.GetFreeSpace() < Network::kNetworkHeaderBytes + kMessageBytes)
                out.Flush();
            FillMessage(aMessage, nWritten);
            out.BeginWrite();
            out.Write(aMessage, kMessageBytes);
            out.EndWrite();
        }
        while (!bReadAll)
        {
            out.Flush(); // the last half, once the sending thread has taken the one before
            std::this_thread::yield();
        }
        reader.join();
    }
    if (nChecked != uint64_t(state.iterations()) * kMessages)
        state.SkipWithError("messages lost or broken");
    state.SetBytesProcessed(int64_t(state.iterations() * kStreamBytes));
    out.Stop();
    in.Stop();
}
BENCHMARK(StreamChannelLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same messages, framed the same way (length, checksum, payload) into 64 KiB chunks, each
// compressed and decompressed once, every message's checksum computed on the way in and again on the way out.
void StreamChannelReference(benchmark::State& state)
{
    if (lzo_init() != LZO_E_OK)
    {
        state.SkipWithError("lzo_init failed");
        return;
    }
    const uint32_t nRecord = Network::kNetworkHeaderBytes + kMessageBytes;
    const uint32_t nPerChunk = (Network::kNetworkHalfSize - Network::kNetworkWriteReserve) / nRecord;
    std::vector<uint8_t> chunk(Network::kNetworkHalfSize), compressed(Network::kNetworkCompressBound),
        decompressed(Network::kNetworkHalfSize);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    uint64_t nChecked = 0;
    for (auto _ : state)
    {
        uint32_t nMessage = 0;
        while (nMessage < kMessages)
        {
            uint32_t nFill = 0;
            for (uint32_t i = 0; i < nPerChunk && nMessage < kMessages; ++i, ++nMessage)
            {
                uint8_t* pRecord = chunk.data() + nFill;
                FillMessage(pRecord + Network::kNetworkHeaderBytes, nMessage);
                const uint32_t nSum = Crc32Update(pRecord + Network::kNetworkHeaderBytes, kMessageBytes,
                                                  Network::kNetworkBufferSeed);
                std::memcpy(pRecord, &kMessageBytes, 4);
                std::memcpy(pRecord + 4, &nSum, 4);
                nFill += nRecord;
            }
            lzo_uint nCompressed = 0, nOut = decompressed.size();
            lzo1x_1_compress(chunk.data(), nFill, compressed.data(), &nCompressed, work.data());
            lzo1x_decompress_safe(compressed.data(), nCompressed, decompressed.data(), &nOut, nullptr);
            for (uint32_t at = 0; at + nRecord <= nOut; at += nRecord)
            {
                uint32_t nSum = 0;
                std::memcpy(&nSum, decompressed.data() + at + 4, 4);
                nChecked += Crc32Update(decompressed.data() + at + Network::kNetworkHeaderBytes, kMessageBytes,
                                        Network::kNetworkBufferSeed) == nSum;
            }
        }
    }
    if (nChecked != uint64_t(state.iterations()) * kMessages)
        state.SkipWithError("reference lost messages");
    state.SetBytesProcessed(int64_t(state.iterations() * kStreamBytes));
}
BENCHMARK(StreamChannelReference)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
