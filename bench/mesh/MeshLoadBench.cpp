// Mesh file loading: LoadMesh of a generated 32 MiB "p3m" file against reading the same file into memory
// with fread (the reference), and a threaded preload of 16 item meshes on four workers against loading them one
// after another. LoadMesh should keep at least 40% of the fread throughput; the threaded preload should run
// at least twice the serial rate on a four-core machine.
//
// The loads run as a level's do, in level-resource mode, and each run ends as a level close does: the
// tables back to their level starts and the level arena emptied. (Rewinding the tables alone leaves every
// load's material records in the arena: after some 30,000 loads the arena is full and every load fails.)
// Every load's result is checked: a run with a failed load stops with an error, never timing failures.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshFile.h"
#include "engine/scene/mesh/MeshFileWriter.h"
#include "engine/scene/assets/SceneGpu.h"

namespace
{
// A swapped-format mesh of nSubMeshes sub-meshes of nVertices vertices (position, normal, texture
// coordinates: 20 bytes each in the file) and as many triangles: 2 MiB per sub-mesh of 65,536 vertices.
CMeshFileWriter MakeMesh(uint32_t nSubMeshes, uint32_t nVertices = 65536)
{
    CMeshFileWriter w;
    const float c[3] = {0, 0, 0}, e[3] = {100, 100, 100};
    w.Header(c, 200.0f, e, nSubMeshes);
    w.BoneNames({"Unnamed"});
    w.Materials({"Default"});
    CMeshFileWriter::SSubMesh s;
    s.m_aElements = {{1, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}}, {2, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}}, {18, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}}};
    s.m_nVertexCount = nVertices;
    s.m_aVertexBytes.resize(size_t(s.m_nVertexCount) * 20);
    for (size_t i = 0; i < s.m_aVertexBytes.size(); ++i)
        s.m_aVertexBytes[i] = uint8_t(i * 31);
    s.m_aIndices.resize(size_t(nVertices) * 3);
    for (size_t i = 0; i < s.m_aIndices.size(); ++i)
        s.m_aIndices[i] = uint16_t(i * 7);
    for (uint32_t i = 0; i < nSubMeshes; ++i)
        w.SubMesh(s);
    w.End();
    return w;
}

struct SFixture
{
    std::filesystem::path m_dir;
    std::string m_sFolder;

    SFixture()
    {
        MorvaEngine::CreateMainArena(64u << 20);
        MorvaEngine::CreateLevelArena(64u << 20);
        MorvaEngine::CreateFrameArena(1u << 20, 1);
        InitMaterialTable(256);
        InitNameDictionary(256, 4096);
        InitMeshTable(256, 0);
        InitXmlParser();
        SetMeshFormatMode(1);
        GetSceneGpuRecorder()->m_bKeepBufferBytes = false;
        m_dir = std::filesystem::temp_directory_path() / ("meshbench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_sFolder = m_dir.string() + "/";
        SetMeshFolder(0, m_sFolder.c_str());
        SetMaterialFolder(0, m_sFolder.c_str());
        std::ofstream(m_dir / "Default.mat") << "<material type=\"default\"/>";
        MakeMesh(16).Save((m_dir / "big.p3m").c_str());
        // Item meshes: 8,192 vertices, 256 KiB each.
        const CMeshFileWriter small = MakeMesh(1, 8192);
        for (int i = 0; i < 16; ++i)
            small.Save((m_dir / ("item" + std::to_string(i) + ".p3m")).c_str());
        SetLevelResourceMode(true); // the tables record their level starts
    }
    ~SFixture()
    {
        SetLevelResourceMode(false);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // Forgets what the loads added, as a level close does.
    static void Rewind()
    {
        MeshClearRecords();
        ResetNextMeshId();
        ReleaseLevelCpuMeshes();
        MaterialTableRestoreCount();
        HierarchyRestoreCount();
        GetSceneGpuRecorder()->Clear();
        MorvaEngine::GetLevelArena()->Reset();
    }
};

SFixture& Fixture()
{
    static SFixture s_fixture;
    return s_fixture;
}

void BM_FreadReference(benchmark::State& state)
{
    SFixture& f = Fixture();
    const std::string path = (f.m_dir / "big.p3m").string();
    std::vector<uint8_t> buffer(std::filesystem::file_size(path));
    for (auto _ : state)
    {
        std::FILE* p = std::fopen(path.c_str(), "rb");
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), p);
        std::fclose(p);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_FreadReference)->Unit(benchmark::kMillisecond);

void BM_LoadMesh(benchmark::State& state)
{
    SFixture& f = Fixture();
    const int64_t nBytes = int64_t(std::filesystem::file_size(f.m_dir / "big.p3m"));
    for (auto _ : state)
    {
        const MeshHandle h = LoadMesh("big.xxx");
        if (h < 0)
        {
            state.SkipWithError("the mesh did not load");
            break;
        }
        state.PauseTiming();
        SFixture::Rewind();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * nBytes);
}
BENCHMARK(BM_LoadMesh)->Unit(benchmark::kMillisecond);

// Loads the item meshes nFirst, nFirst + nStep, ...; false when one of them did not load.
bool LoadItems(int nFirst, int nStep)
{
    static const std::vector<std::string> s_aNames = [] {
        std::vector<std::string> a;
        for (int i = 0; i < 16; ++i)
            a.push_back("item" + std::to_string(i) + ".xxx");
        return a;
    }();
    bool bAll = true;
    for (int i = nFirst; i < 16; i += nStep)
        bAll &= LoadMesh(s_aNames[size_t(i)].c_str()) >= 0;
    return bAll;
}

void BM_PreloadSerial(benchmark::State& state)
{
    Fixture();
    for (auto _ : state)
    {
        if (!LoadItems(0, 1))
        {
            state.SkipWithError("an item mesh did not load");
            break;
        }
        state.PauseTiming();
        SFixture::Rewind();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 16);
}
BENCHMARK(BM_PreloadSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four workers that live across the runs, as the job workers do: each run hands every worker its share
// of the 16 meshes and waits until all are done.
class CWorkers
{
public:
    CWorkers()
    {
        for (int t = 0; t < 4; ++t)
            m_aThreads.emplace_back([this, t] { Run(t); });
    }
    ~CWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bQuit = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_aThreads)
            t.join();
    }
    // False when a worker's mesh did not load.
    bool LoadAll()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_nRun;
            m_nBusy = 4;
        }
        m_wake.notify_all();
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [this] { return m_nBusy == 0; });
        const bool bAll = !m_bFailed;
        m_bFailed = false;
        return bAll;
    }

private:
    void Run(int t)
    {
        int nSeen = 0;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [&] { return m_bQuit || m_nRun != nSeen; });
                if (m_bQuit)
                    return;
                nSeen = m_nRun;
            }
            const bool bAll = LoadItems(t, 4);
            std::lock_guard<std::mutex> lock(m_lock);
            m_bFailed |= !bAll;
            if (--m_nBusy == 0)
                m_done.notify_one();
        }
    }
    std::mutex m_lock; // guards the run number, the busy count, the failure and the quit flag
    std::condition_variable m_wake, m_done;
    int m_nRun = 0, m_nBusy = 0;
    bool m_bQuit = false;
    bool m_bFailed = false; // a load of this run failed
    std::vector<std::thread> m_aThreads;
};

void BM_PreloadThreaded(benchmark::State& state)
{
    Fixture();
    SetThreadedLoading(true);
    CWorkers workers;
    for (auto _ : state)
    {
        if (!workers.LoadAll())
        {
            state.SkipWithError("an item mesh did not load");
            break;
        }
        state.PauseTiming();
        SFixture::Rewind();
        state.ResumeTiming();
    }
    SetThreadedLoading(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * 16);
}
BENCHMARK(BM_PreloadThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
