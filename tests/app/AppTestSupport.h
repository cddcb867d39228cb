#pragma once
// Shared helpers of the shell's tests: a temporary run folder, a recorder of service calls and message
// boxes, and small file helpers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/FrameTimeSource.h"
#include "engine/foundation/text/FontDrawTarget.h"

namespace apptest
{

// A fresh folder under the system's temporary folder; the working folder is restored and the folder
// removed when the object goes.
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

// A frame clock that moves by a fixed step at each read: a frame loop reading it once a frame sees frames
// of exactly that step, however long they took to run.
class CSteppedTimeSource final : public IFrameTimeSource
{
public:
    explicit CSteppedTimeSource(double fStepSeconds) : m_fStep(fStepSeconds) {}
    double Now() override { return static_cast<double>(++m_nReads) * m_fStep; }

private:
    double m_fStep;
    uint64_t m_nReads = 0;
};

std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A level file "<name>.xml" in the folder, in its enciphered form "<name>.ynm": a 4 x 4 grid with one block
// at (3, 2) and the assets file name; returns the level file's path.
std::string WriteGridLevel(const CTempRunFolder& folder, const char* pName = "a", const char* pAssetsFile = "");
// The magic (little-endian) followed by nBlockBytes bytes, byte i of the block being (i & 0xFF).
std::vector<uint8_t> MakeConfigBytes(uint32_t nMagic, size_t nBlockBytes);
// Writes an executable shell script.
void WriteScript(const std::string& path, const std::string& body);

// The text tests' font (tests/engine/foundation/text/FontTestBank.h) as the default font of bank 1 and a 1920 x 1080
// recorder as the fonts' draw target while the object exists; then the previous target is back and
// bank 1's resources are unloaded. With bKeepBanks the font joins what the banks hold (a started game);
// otherwise the banks start afresh.
class CTextCapture
{
public:
    explicit CTextCapture(bool bKeepBanks = false);
    ~CTextCapture();
    CTextCapture(const CTextCapture&) = delete;
    CTextCapture& operator=(const CTextCapture&) = delete;
    bool IsReady() const { return m_bReady; }

    CFontDrawRecorder m_Recorder;

private:
    IFontDrawTarget* m_pPrevious = nullptr;
    bool m_bReady = false;
};

} // namespace apptest
