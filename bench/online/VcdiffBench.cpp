// VCDIFF encoding and decoding of a 100 KB camp text against a 100 KB reference, beside zlib's compress2
// (level 6) and uncompress of the same text in the same run. Goals: encoding at least half as fast as
// compress2, decoding at least as fast as uncompress.
#include "online/http/Vcdiff.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using ByteVec = std::vector<uint8_t>;

// Appends building lines until the text reaches 100,000 bytes, then cuts it to exactly that, so
// the last line may stop in the middle and the camp element is never closed. A fixed seed gives
// the same text on every run of a build.
ByteVec CampText(uint32_t nSeed)
{
    std::mt19937 random(nSeed);
    std::string text = "<?xml version=\"1.0\"?>\n<camp level=\"3\">\n";
    while (text.size() < 100000)
        text += "  <building kind=\"" + std::to_string(random() % 40) + "\" x=\"" + std::to_string(random() % 5000) +
                "\" y=\"" + std::to_string(random() % 5000) + "\"/>\n";
    text.resize(100000);
    return ByteVec(text.begin(), text.end());
}

// The reference with one line in thirty changed.
ByteVec Edited(const ByteVec& reference)
{
    // One byte is overwritten every 1500, at 0, 1500 and so on up to 99000: 67 places. Nothing is
    // inserted or removed, so all that follows keeps its offset in the reference.
    ByteVec out = reference;
    for (size_t i = 0; i < out.size(); i += 1500)
        out[i] = static_cast<uint8_t>('0' + i % 10);
    return out;
}

const ByteVec& Reference()
{
    static const ByteVec s_Reference = CampText(1);
    return s_Reference;
}

const ByteVec& Target()
{
    // Built on the first call, which also builds the reference, then shared by all four
    // benchmarks.
    static const ByteVec s_Target = Edited(Reference());
    return s_Target;
}

void VcdiffEncodeCamp(benchmark::State& state)
{
    ByteVec out(102400);
    for (auto _ : state)
    {
        // Remade each pass so that the length starts at 0 again; the storage itself is reused.
        SVcdiffOutput output{out.data(), out.size(), 0};
        benchmark::DoNotOptimize(VcdiffEncode({Reference().data(), Reference().size()},
                                              {Target().data(), Target().size()}, output));
    }
    // Counts the 100,000 bytes of plain text, not the delta, so the rates compare directly with
    // the zlib ones.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Target().size()));
}
BENCHMARK(VcdiffEncodeCamp);

void ZlibCompressCamp(benchmark::State& state)
{
    ByteVec out(compressBound(static_cast<uLong>(Target().size())));
    for (auto _ : state)
    {
        // In and out value: compress2 takes the capacity and leaves the compressed length, so
        // without this reset the next pass would be offered only that length.
        uLongf n = static_cast<uLongf>(out.size());
        benchmark::DoNotOptimize(compress2(out.data(), &n, Target().data(), static_cast<uLong>(Target().size()), 6));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Target().size()));
}
BENCHMARK(ZlibCompressCamp);

void VcdiffDecodeCamp(benchmark::State& state)
{
    ByteVec delta(102400);
    SVcdiffOutput encoded{delta.data(), delta.size(), 0};
    // The delta is made once, outside the timing; the decoder is then given only its
    // encoded.nLength bytes, not the whole buffer.
    VcdiffEncode({Reference().data(), Reference().size()}, {Target().data(), Target().size()}, encoded);
    ByteVec out(102400);
    for (auto _ : state)
    {
        SVcdiffOutput output{out.data(), out.size(), 0};
        benchmark::DoNotOptimize(VcdiffDecode({Reference().data(), Reference().size()}, {delta.data(), encoded.nLength},
                                              output));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Target().size()));
}
BENCHMARK(VcdiffDecodeCamp);

void ZlibUncompressCamp(benchmark::State& state)
{
    ByteVec packed(compressBound(static_cast<uLong>(Target().size())));
    uLongf nPacked = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &nPacked, Target().data(), static_cast<uLong>(Target().size()), 6);
    // Exactly the size of the plain text, which is all that uncompress has to write.
    ByteVec out(Target().size());
    for (auto _ : state)
    {
        uLongf n = static_cast<uLongf>(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &n, packed.data(), nPacked));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Target().size()));
}
BENCHMARK(ZlibUncompressCamp);
} // namespace
