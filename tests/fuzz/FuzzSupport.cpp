/*
 * Gives fuzz targets a quiet process, seed bytes read from files, and a scratch folder for code
 * that needs a path. The folder is made on first use, shared by later calls and removed at normal
 * exit.
 */
#include "tests/fuzz/FuzzTarget.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "engine/foundation/debug/Log.h"

namespace fuzzsupport
{
namespace
{
std::string& FolderPath()
{
    static std::string s_sFolder;
    return s_sFolder;
}

void RemoveFuzzFolder()
{
    // The error_code form keeps a failed removal from throwing during exit.
    std::error_code error;
    if (!FolderPath().empty())
        std::filesystem::remove_all(FolderPath(), error);
}
} // namespace

void PrepareProcess()
{
    static const bool s_bPrepared = [] {
        SetMessageBoxesEnabled(false);
        SetEngineMessagesEnabled(false);
        CloseLog();
        return true;
    }();
    (void)s_bPrepared;
}

const std::string& FuzzFolder()
{
    if (FolderPath().empty())
    {
        std::random_device random;
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
            ("rookfield_fuzz_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        FolderPath() = folder.string() + "/";
        // FolderPath's string was built before this registration, so it is destroyed only after
        // the handler has run.
        std::atexit(&RemoveFuzzFolder);
    }
    return FolderPath();
}

// A file that cannot be opened gives an empty vector, which WriteSeeds reports as a failure.
std::vector<uint8_t> FileSeed(const std::string& sPath)
{
    std::ifstream file(sPath, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> DataSeed(const std::string& sRelativePath)
{
    return FileSeed(std::string(ROOKFIELD_FUZZ_DATA) + "/" + sRelativePath);
}

std::string WriteFuzzFile(const char* szName, const uint8_t* pData, size_t nSize)
{
    const std::string sPath = FuzzFolder() + szName;
    // The stream closes on return, so the bytes are flushed before the caller opens the path.
    std::ofstream file(sPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(pData), std::streamsize(nSize));
    return sPath;
}
} // namespace fuzzsupport
