/*
 * Lets tests use plain relative paths: while a CTestFolder lives, names given to the read and
 * write helpers resolve inside its folder, and the files vanish with it. Text is written through
 * the byte writer and read back in binary mode, so line ends stay as they were.
 */
#pragma once
// A fresh temporary folder that becomes the working directory for one test, and small file helpers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The working directory belongs to the whole process, so overlapping objects must end in reverse
// order of creation.
class CTestFolder
{
public:
    CTestFolder()
    {
        m_previous = std::filesystem::current_path();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char sTemplate[] = "/tmp/foundation_test_XXXXXX";
        m_path = mkdtemp(sTemplate);
        std::filesystem::current_path(m_path);
    }
    ~CTestFolder()
    {
        // Steps out of the folder before deleting it.
        std::filesystem::current_path(m_previous);
        // With an error code, a failed removal is reported there instead of being thrown from the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

inline void WriteBytes(const std::string& sPath, const std::vector<uint8_t>& data)
{
    std::filesystem::path p(sPath);
    // A bare file name has an empty parent path, and so no folder to create.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(sPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void WriteText(const std::string& sPath, const std::string& sText)
{
    WriteBytes(sPath, std::vector<uint8_t>(sText.begin(), sText.end()));
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadText(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that differ at every position of a long run, so misplaced copies show.
inline std::vector<uint8_t> Pattern(size_t nSize, uint32_t nSeed = 1)
{
    std::vector<uint8_t> data(nSize);
    uint32_t x = nSeed;
    for (size_t i = 0; i < nSize; ++i)
    {
        // The arithmetic wraps at 32 bits. The top byte is used because the low bits of such a
        // generator repeat quickly. Seed 1 gives x = 1015568748 and a first byte of 60.
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(x >> 24);
    }
    return data;
}
