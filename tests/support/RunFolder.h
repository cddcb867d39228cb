#pragma once
// What the tests of every folder share: a temporary run folder, a recorder of traced service calls and
// message boxes, and small file helpers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport
{

// A fresh folder under the system's temporary folder, named after the running test and unique to the
// object ("rookfield_<suite>.<test>_<process>_<random>"); the working folder is restored and the folder
// removed when the object goes, also when a failed assertion ends the test.
class CTempRunFolder
{
public:
    CTempRunFolder();
    ~CTempRunFolder();
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const char* pName) const { return (m_path / pName).string(); }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

// Records the names of traced service calls and the message boxes shown while it exists.
class CRecorder
{
public:
    CRecorder();
    ~CRecorder();
    std::vector<std::string> Calls() const;
    std::vector<std::string> Boxes() const;   // "caption|text"
    int Count(const char* pName) const;
    // Index of the first call of that name at or after nFrom; -1 when none.
    int Find(const char* pName, int nFrom = 0) const;
};

// Folders that go when the process exits without reaching their owner's clean-up (a death test's child
// process ends inside the test, before the fixture's TearDown): a folder is registered while it exists
// and forgotten once its owner has removed it.
void RemoveFolderAtExit(const std::filesystem::path& folder);
void ForgetFolderAtExit(const std::filesystem::path& folder);

std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The magic (little-endian) followed by nBlockBytes bytes, byte i of the block being (i & 0xFF).
std::vector<uint8_t> MakeConfigBytes(uint32_t nMagic, size_t nBlockBytes);
// Writes an executable shell script.
void WriteScript(const std::string& path, const std::string& body);

} // namespace testsupport
