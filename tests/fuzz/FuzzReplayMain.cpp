// The replay program of a group of fuzz targets: feeds every file of each target's corpus to it once.
//   fuzz_replay_<group>                       every target of the program, each over <corpus>/<target>/
//   fuzz_replay_<group> <target> [folder]     one target, over its corpus or the files of that folder
//   fuzz_replay_<group> --write-seeds [target] writes each target's seeds from the project's writers into
//                                             its corpus folder as "seed-<n>"
// Exits with 1 when a target is unknown or its corpus folder holds no file (a target is never left without
// its seeds); a fault a file brings back stops the program under the sanitizers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"

namespace fuzzsupport
{
namespace
{
struct STarget
{
    const char* szName;
    FuzzFunction pFunction;
};

std::vector<STarget>& Targets()
{
    static std::vector<STarget> s_targets;
    return s_targets;
}

struct SSeeds
{
    const char* szName;
    SeedFunction pFunction;
};

std::vector<SSeeds>& SeedWriters()
{
    static std::vector<SSeeds> s_writers;
    return s_writers;
}

int WriteSeeds(const std::filesystem::path& corpus, const char* szOnly)
{
    int nFailed = 0;
    for (const SSeeds& seeds : SeedWriters())
    {
        if (szOnly && std::strcmp(szOnly, seeds.szName) != 0)
            continue;
        const std::filesystem::path folder = corpus / seeds.szName;
        std::filesystem::create_directories(folder);
        const FuzzSeeds files = seeds.pFunction();
        int n = 0;
        for (const std::vector<uint8_t>& bytes : files)
        {
            if (bytes.empty())
            {
                std::fprintf(stderr, "%s: seed %d is empty (its writer failed)\n", seeds.szName, n);
                ++nFailed;
            }
            std::ofstream file(folder / ("seed-" + std::to_string(n++)), std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        std::printf("%s: %d seeds written\n", seeds.szName, n);
    }
    return nFailed == 0 ? 0 : 1;
}

// The number of files fed, -1 when the folder holds none.
int ReplayFolder(const STarget& target, const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return -1;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& path : files)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // An exact-size copy, so that a read past the end reaches the address checker.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        exact.shrink_to_fit();
        std::fprintf(stderr, "%s: %s\n", target.szName, path.filename().string().c_str());
        target.pFunction(exact.empty() ? nullptr : exact.data(), exact.size());
    }
    return files.empty() ? -1 : int(files.size());
}
} // namespace

SFuzzRegistration::SFuzzRegistration(const char* szName, FuzzFunction pFunction)
{
    Targets().push_back({szName, pFunction});
}

SFuzzRegistration::SFuzzRegistration(const char* szName, SeedFunction pFunction)
{
    SeedWriters().push_back({szName, pFunction});
}
} // namespace fuzzsupport

int main(int argc, char** argv)
{
    using namespace fuzzsupport;
    PrepareProcess();
    const std::filesystem::path corpus = ROOKFIELD_FUZZ_CORPUS;
    if (argc >= 2 && std::strcmp(argv[1], "--write-seeds") == 0)
        return WriteSeeds(corpus, argc >= 3 ? argv[2] : nullptr);
    int nFailed = 0, nRun = 0;
    for (const STarget& target : Targets())
    {
        if (argc >= 2 && std::strcmp(argv[1], target.szName) != 0)
            continue;
        ++nRun;
        const std::filesystem::path folder = argc >= 3 ? std::filesystem::path(argv[2]) : corpus / target.szName;
        const int nFiles = ReplayFolder(target, folder);
        if (nFiles < 0)
        {
            std::fprintf(stderr, "%s: no corpus file in %s\n", target.szName, folder.string().c_str());
            ++nFailed;
        }
        else
            std::printf("%s: %d files replayed\n", target.szName, nFiles);
    }
    if (nRun == 0)
    {
        std::fprintf(stderr, "no fuzz target named %s in this program\n", argc >= 2 ? argv[1] : "(any)");
        return 1;
    }
    return nFailed == 0 ? 0 : 1;
}
