// Reading a 64 MiB gzip companion through the file classes against zlib's gzread of the same file.
#include "engine/foundation/io/File.h"
#include "engine/foundation/io/ZorvCompression.h"
#include "engine/foundation/io/ZorvFile.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr uint64_t kDataSize = 64ull * 1024 * 1024;
constexpr uint32_t kReadSize = 64 * 1024;

// The sample, written once per run into a folder of this process: text-like data that compresses about as
// well as game data files. The folder goes when the process ends.
struct SSample
{
    std::string m_sFolder, m_sPath;
    SSample()
    {
        // The process id in the name keeps benchmarks running at the same time out of each other's
        // folder.
        m_sFolder = (std::filesystem::temp_directory_path() / ("bench_foundation_gzip_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(m_sFolder);
        m_sPath = m_sFolder + "/sample.bin";
        std::vector<uint8_t> data;
        data.reserve(kDataSize);
        // The fixed seed gives the same data every run. Ids come from the top 12 bits (0 to 4095)
        // and weights from ten lower bits (0 to 1023), so a line has at most 33 bytes.
        uint32_t x = 12345;
        while (data.size() < kDataSize)
        {
            x = x * 1664525u + 1013904223u;
            const std::string sLine = "<item id=\"" + std::to_string(x >> 20) + "\" weight=\"" +
                                      std::to_string((x >> 8) & 1023) + "\" />\n";
            data.insert(data.end(), sLine.begin(), sLine.end());
        }
        // The loop stops at the first line that reaches kDataSize, up to 32 bytes past it. Cutting
        // the rest makes the size exact, which the nTotal checks rely on.
        data.resize(kDataSize);
        // Only the .gz is written. Nothing here creates sample.bin itself, so the path handed to
        // the file classes has just its companion on disk.
        WriteGzipFile((m_sPath + ".gz").c_str(), data.data(), data.size(), 6);
    }
    ~SSample()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_sFolder, ec);
    }
};

const std::string& SamplePath()
{
    // Built by the first benchmark that asks, before its timed loop, then shared until static
    // destruction removes the folder.
    static const SSample s_Sample;
    return s_Sample.m_sPath;
}

void BM_ZorvFileGzipRead(benchmark::State& state)
{
    const std::string& sPath = SamplePath();
    std::vector<uint8_t> buffer(kReadSize);
    SetPackedData(true);
    for (auto _ : state)
    {
        CZorvFile file;
        if (!file.Open(sPath.c_str(), e_ZorvRead, false))
        {
            // SkipWithError only marks the run as failed, so the break is needed to leave the
            // loop; SetPackedData(false) still runs after it.
            state.SkipWithError("cannot open the sample");
            break;
        }
        uint64_t nTotal = 0;
        while (uint32_t n = file.Read(buffer.data(), kReadSize))
            nTotal += n;
        if (nTotal != kDataSize)
            state.SkipWithError("short read");
    }
    SetPackedData(false);
    // The rate counts decompressed bytes, as in the other two benchmarks, so the figures compare
    // directly.
    state.SetBytesProcessed(state.iterations() * kDataSize);
}
BENCHMARK(BM_ZorvFileGzipRead)->Unit(benchmark::kMillisecond);

void BM_EngineFileGzipRead(benchmark::State& state)
{
    const std::string& sPath = SamplePath();
    std::vector<uint8_t> buffer(kReadSize);
    SetPackedData(true);
    for (auto _ : state)
    {
        MorvaEngine::CFile file(sPath.c_str(), MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false);
        uint64_t nTotal = 0;
        while (uint32_t n = file.Read(buffer.data(), kReadSize))
            nTotal += n;
        if (nTotal != kDataSize)
            state.SkipWithError("short read");
    }
    SetPackedData(false);
    state.SetBytesProcessed(state.iterations() * kDataSize);
}
BENCHMARK(BM_EngineFileGzipRead)->Unit(benchmark::kMillisecond);

// The reference: zlib's own buffered gzip reader.
void BM_ZlibGzread(benchmark::State& state)
{
    const std::string sGz = SamplePath() + ".gz";
    std::vector<uint8_t> buffer(kReadSize);
    for (auto _ : state)
    {
        gzFile pFile = gzopen(sGz.c_str(), "rb");
        uint64_t nTotal = 0;
        int n;
        // gzread returns 0 at the end and -1 on an error or a null handle, hence the signed n.
        // Either ends the loop, and the total then tells a full read from a broken one.
        while ((n = gzread(pFile, buffer.data(), kReadSize)) > 0)
            nTotal += static_cast<uint64_t>(n);
        gzclose(pFile);
        if (nTotal != kDataSize)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kDataSize);
}
BENCHMARK(BM_ZlibGzread)->Unit(benchmark::kMillisecond);
} // namespace
