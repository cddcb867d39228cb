// Fixtures for the sound tests: sound-bank records, generated music files and a message-box catcher.
#pragma once

#include "platform/dialog/MessageBox.h"

#include <SFML/Audio/OutputSoundFile.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace soundtest
{
// The tests play on OpenAL's null output unless the caller chose another (ALSOFT_DRIVERS, ALSOFT_CONF).
namespace
{
const bool s_bNullAudio = (::setenv("ALSOFT_DRIVERS", "null", 0), true);
}

inline void PutLE32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// One sound record in the resource layout: 8 ignored bytes, byte count, rate, bits, channels, then the
// 16-bit samples (a sine, so the output is not silence).
inline std::vector<uint8_t> MakeSoundRecord(float fSeconds, int nRate = 22050, int nChannels = 1, int nBits = 16)
{
    const int nFrames = int(fSeconds * float(nRate));
    std::vector<uint8_t> out(8, 0xAB);
    PutLE32(out, nFrames * nChannels * 2);
    PutLE32(out, nRate);
    PutLE32(out, nBits);
    PutLE32(out, nChannels);
    for (int f = 0; f < nFrames; ++f)
        for (int c = 0; c < nChannels; ++c)
        {
            const int16_t s = int16_t(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * f / nRate));
            out.push_back(uint8_t(uint16_t(s)));
            out.push_back(uint8_t(uint16_t(s) >> 8));
        }
    return out;
}

// A header with the given fields followed by nDataBytes bytes of samples.
inline std::vector<uint8_t> MakeRawRecord(int32_t nBytes, int32_t nRate, int32_t nBits, int32_t nChannels, size_t nDataBytes)
{
    std::vector<uint8_t> out(8, 0);
    PutLE32(out, nBytes);
    PutLE32(out, nRate);
    PutLE32(out, nBits);
    PutLE32(out, nChannels);
    out.resize(out.size() + nDataBytes, 0);
    return out;
}

// Writes an Ogg Vorbis file of a sine through the audio library's own encoder.
inline bool WriteOgg(const std::string& sPath, float fSeconds, unsigned nRate = 22050)
{
    std::filesystem::create_directories(std::filesystem::path(sPath).parent_path());
    sf::OutputSoundFile file;
    if (!file.openFromFile(sPath, nRate, 1))
        return false;
    std::vector<sf::Int16> samples(size_t(fSeconds * float(nRate)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = sf::Int16(6000.0 * std::sin(2.0 * 3.14159265 * 330.0 * double(i) / nRate));
    file.write(samples.data(), samples.size());
    return true;
}

// A folder of this test run, removed with everything in it when the process exits.
class CTestRoot
{
public:
    CTestRoot()
        : m_Path(std::filesystem::temp_directory_path() / ("rookfield_media_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_Path);
    }
    ~CTestRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

inline const std::filesystem::path& TestRoot()
{
    static CTestRoot s_Root;
    return s_Root.Path();
}

inline std::string TempDir(const char* pszName)
{
    const std::filesystem::path dir = TestRoot() / pszName;
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Catches message boxes while alive.
class CMessageCatcher : public IMessageBoxHandler
{
public:
    CMessageCatcher() : m_pPrevious(GetMessageBoxHandler()) { SetMessageBoxHandler(this); }
    ~CMessageCatcher() override { SetMessageBoxHandler(m_pPrevious); }
    int Show(const char*, const char* pText, uint32_t) override
    {
        m_Texts.push_back(pText ? pText : "");
        return 1;
    }
    std::vector<std::string> m_Texts;

private:
    IMessageBoxHandler* m_pPrevious;
};
} // namespace soundtest
