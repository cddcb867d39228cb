// Crc32Update against zlib's crc32 over the same 64 MiB buffer (different polynomial order, same amount of
// work per byte). Goal: Crc32Update's throughput at least 40% of zlib's.
#include "engine/foundation/io/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
const std::vector<unsigned char>& Buffer64MiB()
{
    static const std::vector<unsigned char> s_buffer = [] {
        // 64u << 20 is 67,108,864 bytes, which fits the int32_t length of Crc32Update as well as
        // zlib's uInt. The fixed seed makes the data the same each run, and the cast keeps the low
        // byte of each generated number.
        std::vector<unsigned char> v(64u << 20);
        std::mt19937 rng(99);
        for (auto& b : v)
            b = static_cast<unsigned char>(rng());
        return v;
    }();
    return s_buffer;
}

void BM_Crc32Update(benchmark::State& state)
{
    // Fetched before the loop, so the first call's filling of the buffer is not timed.
    const auto& buf = Buffer64MiB();
    for (auto _ : state)
    {
        uint32_t crc = Crc32Update(buf.data(), static_cast<int32_t>(buf.size()), kCrc32NameSeed);
        // The result is otherwise unused, so this keeps the call from being optimised away.
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}

void BM_ZlibCrc32Reference(benchmark::State& state)
{
    const auto& buf = Buffer64MiB();
    for (auto _ : state)
    {
        uLong crc = crc32(0L, buf.data(), static_cast<uInt>(buf.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}
} // namespace

BENCHMARK(BM_Crc32Update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32Reference)->Unit(benchmark::kMillisecond);
