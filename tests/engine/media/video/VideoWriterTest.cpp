// The movie writer: descriptions out of range are refused, the output is the same bytes every time, and
// sound tracks carry exactly the samples given.
#include <gtest/gtest.h>

#include <SFML/Audio/InputSoundFile.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "engine/media/video/VideoWriter.h"

namespace
{
namespace fs = std::filesystem;

// Reads the file in binary through stream iterators, which skip no whitespace. A file that cannot
// be opened gives an empty vector, and two of those compare equal, so a caller must first make
// sure that its files were written.
std::vector<char> Bytes(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class VideoWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep the folders apart when several tests run at the
        // same time.
        m_dir = fs::temp_directory_path() / ("videowriter_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};
} // namespace

TEST_F(VideoWriterTest, RefusesDescriptionsOutOfRange)
{
    const std::string sPath = (m_dir / "bad.mkv").string();
    struct SCase
    {
        const char* m_szWhat;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*m_fnBreak)(SVideoWriteDesc&);
    };
    const SCase aCases[] = {
        {"zero width", [](SVideoWriteDesc& d) { d.m_nWidth = 0; }},
        {"huge height", [](SVideoWriteDesc& d) { d.m_nHeight = 5000; }},
        {"no frames", [](SVideoWriteDesc& d) { d.m_nFrames = 0; }},
        {"zero rate", [](SVideoWriteDesc& d) { d.m_nFps = 0; }},
        {"low sample rate", [](SVideoWriteDesc& d) { d.m_bSound = true; d.m_nSampleRate = 10; }},
        {"neither stream", [](SVideoWriteDesc& d) { d.m_bVideo = false; d.m_bSound = false; }},
    };
    for (const SCase& c : aCases)
    {
        // A fresh default description for each case, so that what one case broke cannot cause the
        // refusal of the next.
        SVideoWriteDesc desc;
        c.m_fnBreak(desc);
        EXPECT_FALSE(WriteVideoFile(sPath.c_str(), desc)) << c.m_szWhat;
    }
    EXPECT_FALSE(WriteVideoFile(nullptr, SVideoWriteDesc{}));
    EXPECT_FALSE(WriteVideoFile((m_dir / "no-such-folder" / "a.mkv").string().c_str(), SVideoWriteDesc{}));
    // No samples, then a rate of 100. The null callback is not what is refused:
    // SameDescriptionGivesTheSameBytes passes one too and its tracks are written.
    EXPECT_FALSE(WriteSoundTrackFile((m_dir / "bad.ogg").string().c_str(), 8000, 0, nullptr));
    EXPECT_FALSE(WriteSoundTrackFile((m_dir / "bad.ogg").string().c_str(), 100, 800, nullptr));
}

TEST_F(VideoWriterTest, SameDescriptionGivesTheSameBytes)
{
    SVideoWriteDesc desc;
    desc.m_nFrames = 3;
    desc.m_bSound = true;
    desc.m_nSampleRate = 8000;
    ASSERT_TRUE(WriteVideoFile((m_dir / "a.mkv").string().c_str(), desc));
    ASSERT_TRUE(WriteVideoFile((m_dir / "b.mkv").string().c_str(), desc));
    EXPECT_EQ(Bytes(m_dir / "a.mkv"), Bytes(m_dir / "b.mkv"));
    ASSERT_TRUE(WriteSoundTrackFile((m_dir / "a.ogg").string().c_str(), 8000, 1000, nullptr));
    ASSERT_TRUE(WriteSoundTrackFile((m_dir / "b.ogg").string().c_str(), 8000, 1000, nullptr));
    EXPECT_EQ(Bytes(m_dir / "a.ogg"), Bytes(m_dir / "b.ogg"));
}

TEST_F(VideoWriterTest, SoundTrackHoldsTheSamplesGiven)
{
    const std::string sPath = (m_dir / "track.ogg").string();
    // Not a multiple of the encoder's frame size: the last frame is short.
    ASSERT_TRUE(WriteSoundTrackFile(sPath.c_str(), 11025, 5001, [](int64_t nFirst, int16_t* p, int32_t n) {
        // The wave depends on nFirst + k, the place in the whole track, so it runs on unbroken
        // however the writer splits its requests: samples 0 to 19 are 4000, 20 to 39 are -4000,
        // then it repeats.
        for (int32_t k = 0; k < n; ++k)
            p[k] = int16_t(((nFirst + k) % 40 < 20) ? 4000 : -4000);
    }));
    sf::InputSoundFile track;
    ASSERT_TRUE(track.openFromFile(sPath));
    EXPECT_EQ(track.getSampleRate(), 11025u);
    EXPECT_EQ(track.getChannelCount(), 1u);
    // Exactly 5001: samples that pad out the short last frame must not be counted.
    EXPECT_EQ(track.getSampleCount(), 5001u);
}
