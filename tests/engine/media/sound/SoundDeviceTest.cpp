// Sound device: sample loading, buffer reuse, channels and music streams on the null audio output.
#include "SoundTestUtil.h"
#include "ThreadWait.h"

#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/SoundDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace soundtest;

namespace
{
// Adapts the memory stream to the device's read callback. The sign is tested before the cast,
// because -4 as a size_t would become an enormous length.
bool ReadMem(void* pStream, void* pDest, int nSize)
{
    return nSize >= 0 && static_cast<CMemoryResourceStream*>(pStream)->Read(pDest, size_t(nSize), 1);
}

// The stream lives on this function's stack, so the device has to finish reading before
// LoadSamples returns; nothing may fetch from it afterwards.
bool Load(CSoundDevice& device, SSoundData& data, const std::vector<uint8_t>& bytes)
{
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return device.LoadSamples("PAS_DE_FICHIER", &data, ReadMem, ReadMem, nullptr, &stream);
}

// The null output plays in real time: waits poll until the device has played what they wait for.
using testwait::WaitUntil;
} // namespace

TEST(SoundDevice, BadSoundRecordsAreRefusedWithoutReadingPastTheData)
{
    CSoundDevice device;
    ASSERT_TRUE(device.Open());
    struct SCase
    {
        const char* m_pszName;
        std::vector<uint8_t> m_Bytes;
    };
    // The arguments are byte count, rate, bits, channels and the number of payload bytes really
    // present. Each raw record spoils one aspect of an otherwise plausible 22050 Hz, 16-bit mono
    // sound; the last case ends inside the header.
    const SCase cases[] = {
        {"negative byte count", MakeRawRecord(-4, 22050, 16, 1, 16)},
        {"zero byte count", MakeRawRecord(0, 22050, 16, 1, 16)},
        {"odd byte count", MakeRawRecord(7, 22050, 16, 1, 16)},
        {"zero channels", MakeRawRecord(16, 22050, 16, 0, 16)},
        {"zero rate", MakeRawRecord(16, 0, 16, 1, 16)},
        {"negative rate", MakeRawRecord(16, -8000, 16, 1, 16)},
        {"zero bits", MakeRawRecord(16, 22050, 0, 1, 16)},
        {"more bytes than the stream holds", MakeRawRecord(4000, 22050, 16, 1, 100)},
        {"forged huge byte count", MakeRawRecord(0x7FFFFFFE, 22050, 16, 1, 16)},
        {"truncated header", std::vector<uint8_t>(20, 0)},
    };
    for (const SCase& c : cases)
    {
        SSoundData data;
        EXPECT_FALSE(Load(device, data, c.m_Bytes)) << c.m_pszName;
        EXPECT_EQ(data.m_Entry.m_nBuffer, -1) << c.m_pszName;
        // A refused load must not keep a buffer. The free count is still the full pool after each
        // case, which also lets one device serve the whole table.
        EXPECT_EQ(device.GetFreeSampleBuffers(), kSoundDeviceSampleBuffers) << c.m_pszName;
        // An unplayable record never reaches a channel.
        EXPECT_LT(device.StartVoice(&data, CSoundDevice::e_StartApplyParams, nullptr), 0) << c.m_pszName;
    }
}

TEST(SoundDevice, EightBitHeaderLoadsAsSixteenBitSamples)
{
    CSoundDevice device;
    device.Open();
    SSoundData data;
    ASSERT_TRUE(Load(device, data, MakeRawRecord(400, 8000, 8, 1, 400)));
    // The record keeps the header's own figures: 400 bytes, and 1 channel x 8 bits / 8 = 1 byte
    // per block, with no doubling for the wider samples.
    EXPECT_EQ(data.m_nByteCount, 400);
    EXPECT_EQ(data.m_Format.m_nBitsPerSample, 8);
    EXPECT_EQ(data.m_Format.m_nChannels, 1);
    EXPECT_EQ(data.m_Format.m_nBlockAlign, 1);
    EXPECT_EQ(data.m_Format.m_nExtraSize, 18);
    // The entry points back at the record that holds it, so a copied SSoundData would still refer
    // to the original's address.
    EXPECT_EQ(data.m_Entry.m_pSelf, &data);
}

TEST(SoundDevice, SampleBuffersCanBeReleasedInAnyOrder)
{
    CSoundDevice device;
    device.Open();
    SSoundData a, b, c, d;
    const std::vector<uint8_t> bytes = MakeSoundRecord(0.01f);
    ASSERT_TRUE(Load(device, a, bytes));
    ASSERT_TRUE(Load(device, b, bytes));
    ASSERT_TRUE(Load(device, c, bytes));
    // Buffers are handed out from the lowest index, which gives 0, 1 and 2 on a newly opened
    // device.
    EXPECT_EQ(a.m_Entry.m_nBuffer, 0);
    EXPECT_EQ(b.m_Entry.m_nBuffer, 1);
    EXPECT_EQ(c.m_Entry.m_nBuffer, 2);

    // Release the first-loaded bank's sound while later ones stay: the next load must not take a live buffer.
    device.ReleaseSamples(&a);
    EXPECT_EQ(a.m_Entry.m_nBuffer, -1);
    // Buffer 0 is free again while 1 and 2 are live. An index taken from the number of loaded
    // sounds would be 2 here and would overwrite c.
    ASSERT_TRUE(Load(device, d, bytes));
    EXPECT_NE(d.m_Entry.m_nBuffer, b.m_Entry.m_nBuffer);
    EXPECT_NE(d.m_Entry.m_nBuffer, c.m_Entry.m_nBuffer);

    int nChannel = -1;
    EXPECT_GE(device.StartVoice(&b, CSoundDevice::e_StartApplyParams, &nChannel), 0);
    device.ReleaseSamples(&c);
    device.ReleaseSamples(&b); // also stops the channel that played b
    EXPECT_FALSE(device.GetChannel(nChannel).m_nInUse);
    device.ReleaseSamples(&d);
    EXPECT_EQ(device.GetFreeSampleBuffers(), kSoundDeviceSampleBuffers);
    device.ReleaseSamples(&d); // twice: nothing
    EXPECT_EQ(device.GetFreeSampleBuffers(), kSoundDeviceSampleBuffers);
}

TEST(SoundDevice, ChannelsRunOutAtSixtyFour)
{
    CSoundDevice device;
    device.Open();
    SSoundData data;
    ASSERT_TRUE(Load(device, data, MakeSoundRecord(0.05f)));
    // These values are picked up by voices started with e_StartApplyParams; the 50 shows up as the
    // channel volume further down.
    device.SetStartParams(0, 50, 0);
    // Looping keeps every channel occupied however long the loop takes. Channels are given out
    // lowest first, so the returned index equals i.
    for (int i = 0; i < kSoundDeviceChannels; ++i)
        ASSERT_EQ(device.StartVoice(&data, CSoundDevice::e_StartLoop | CSoundDevice::e_StartApplyParams, nullptr), i);
    // With no channel left the call returns a negative code instead of an index, so callers have
    // to test the sign before using the result.
    EXPECT_EQ(device.StartVoice(&data, CSoundDevice::e_StartApplyParams, nullptr), -2);
    EXPECT_EQ(device.GetActiveChannelCount(), kSoundDeviceChannels);
    EXPECT_EQ(device.GetChannel(3).m_nVolume, 50);
    EXPECT_TRUE(device.StopChannel(3));
    // A stop succeeds once per started voice. Indexes 64 and -1 lie just outside the range 0 to 63
    // and are refused as well.
    EXPECT_FALSE(device.StopChannel(3));
    EXPECT_FALSE(device.StopChannel(64));
    EXPECT_FALSE(device.StopChannel(-1));
    // Channel 3 is the one gap, so the next voice has to land there.
    EXPECT_EQ(device.StartVoice(&data, CSoundDevice::e_StartApplyParams, nullptr), 3);
}

TEST(SoundDevice, FinishedChannelsAreCollectedButLoopingOnesNever)
{
    CSoundDevice device;
    device.Open();
    SSoundData data;
    ASSERT_TRUE(Load(device, data, MakeSoundRecord(0.05f)));
    device.SetStartParams(0, 100, 0);
    const int nOnce = device.StartVoice(&data, CSoundDevice::e_StartApplyParams, nullptr);
    const int nLoop = device.StartVoice(&data, CSoundDevice::e_StartApplyParams | CSoundDevice::e_StartLoop, nullptr);
    ASSERT_GE(nOnce, 0);
    ASSERT_GE(nLoop, 0);
    int indices[64];
    int nCount = 0;
    std::vector<int> collected;
    // Results are gathered across polls because a finished channel is reported once: collecting it
    // frees it, and a later call no longer lists it.
    ASSERT_TRUE(WaitUntil([&] {
        device.Update();
        device.CollectFinishedChannels(indices, &nCount, 64);
        collected.insert(collected.end(), indices, indices + nCount);
        return !collected.empty();
    }));
    // Comparing the whole list also shows that the looping channel was not reported and that the
    // finished one was not reported twice.
    EXPECT_EQ(collected, std::vector<int>{nOnce});
    // Well past the loop's length: still playing, never reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    device.CollectFinishedChannels(indices, &nCount, 64);
    EXPECT_EQ(nCount, 0);
    EXPECT_TRUE(device.GetChannel(nLoop).m_nInUse);
    EXPECT_TRUE(device.StopChannel(nLoop));
}

TEST(SoundDevice, StreamsPickTracksExactlyAndRunOutOfMusicStreams)
{
    const std::string dir = TempDir("sounddevice_streams");
    ASSERT_TRUE(WriteOgg(dir + "/Musics/menu.ogg", 0.5f));
    ASSERT_TRUE(WriteOgg(dir + "/Musics/Giant.ogg", 0.5f));
    // The prefix has to be set before the tracks are registered, since the entry stores the path
    // with the prefix already in front.
    SetDataFolderPrefix((dir + "/").c_str());

    CSoundDevice device;
    device.Open();
    device.RegisterTrack("Musics/menu.ogg");
    device.RegisterTrack("Musics/Giant.ogg");
    EXPECT_EQ(std::string(device.GetTrackEntry(0).m_szPath), dir + "/Musics/menu.ogg");

    SStreamHandle* pHandle = nullptr;
    EXPECT_FALSE(device.PlayTrack("Musics/MENU.ogg", 0, &pHandle)); // letter case differs
    EXPECT_EQ(pHandle, nullptr);

    SStreamHandle* pFirst = nullptr;
    SStreamHandle* pSecond = nullptr;
    // Tracks are numbered in the order of registration, so menu.ogg is 0 and Giant.ogg is 1.
    ASSERT_TRUE(device.PlayTrack("Musics/menu.ogg", 0, &pFirst));
    ASSERT_TRUE(device.PlayTrack("Musics/Giant.ogg", 0, &pSecond));
    EXPECT_EQ(pFirst->m_nKind, 1);
    EXPECT_EQ(pFirst->m_nTrack, 0);
    EXPECT_EQ(pSecond->m_nTrack, 1);
    EXPECT_NE(pFirst->m_nStream, pSecond->m_nStream);
    EXPECT_GT(device.GetStreamTimeLeft(pFirst), 0.0f);

    // Both music streams busy: a third track fails although both voice streams are free.
    SStreamHandle* pThird = nullptr;
    EXPECT_FALSE(device.PlayTrack("Musics/menu.ogg", 0, &pThird));
    EXPECT_EQ(pThird, nullptr);
    SStreamHandle* pVoice = nullptr;
    EXPECT_TRUE(device.PlayStreamFile((dir + "/Musics/menu.ogg").c_str(), 0, &pVoice, 0));
    ASSERT_NE(pVoice, nullptr);
    EXPECT_NE(pVoice->m_nTrack, -1);

    EXPECT_TRUE(device.StopStream(pFirst));
    // A stopped handle can still be queried: its track reads -1 and its time left is 0. Its stream
    // is free again, which lets the third track start where it failed before.
    EXPECT_EQ(pFirst->m_nTrack, -1);
    EXPECT_EQ(device.GetStreamTimeLeft(pFirst), 0.0f);
    EXPECT_TRUE(device.PlayTrack("Musics/menu.ogg", 0, &pThird));
    device.StopStream(pThird);
    device.StopStream(pSecond);
    device.StopStream(pVoice);
    SetDataFolderPrefix("");
}

TEST(SoundDevice, MissingStreamFileStillGivesAHandleWithNothingLeft)
{
    CSoundDevice device;
    device.Open();
    SStreamHandle* pHandle = nullptr;
    // True means that a stream was set aside, not that anything will be heard. The caller learns
    // that from the time left, and still has to stop the handle to give the stream back.
    EXPECT_TRUE(device.PlayStreamFile("/nonexistent/voice.ogg", CSoundDevice::e_StartLoop, &pHandle, 0));
    ASSERT_NE(pHandle, nullptr);
    EXPECT_EQ(device.GetStreamTimeLeft(pHandle), 0.0f);
    EXPECT_FALSE(device.IsStreamPlaying(pHandle));
    device.StopStream(pHandle);

    // A file that is not audio at all.
    const std::string dir = TempDir("sounddevice_badfile");
    const std::string path = dir + "/text.ogg";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a sound file\n", f);
    std::fclose(f);
    // The file opens but cannot be decoded, and the result is the same as for a missing file: a
    // handle with no time left.
    EXPECT_TRUE(device.PlayStreamFile(path.c_str(), 0, &pHandle, 1));
    EXPECT_EQ(device.GetStreamTimeLeft(pHandle), 0.0f);
    device.StopStream(pHandle);
}

TEST(SoundDevice, NothingWorksBeforeOpen)
{
    CSoundDevice device;
    SSoundData data;
    EXPECT_FALSE(Load(device, data, MakeSoundRecord(0.01f)));
    SStreamHandle* pHandle = nullptr;
    EXPECT_FALSE(device.PlayStreamFile("x.ogg", 0, &pHandle, 0));
    int indices[4];
    // Starts at -1 so that the 0 found afterwards must have been written by the call, even on a
    // device that was not opened.
    int nCount = -1;
    device.CollectFinishedChannels(indices, &nCount, 4);
    EXPECT_EQ(nCount, 0);
    device.Update();
    device.StopAllVoices();
}

TEST(SoundDevice, EndedButUncollectedChannelKeepsItsSource)
{
    CSoundDevice device;
    device.Open();
    SSoundData shortSound, longSound;
    // One sound is short enough to end during the wait, while the other lasts a full second and
    // should still be playing at the last check.
    ASSERT_TRUE(Load(device, shortSound, MakeSoundRecord(0.02f)));
    ASSERT_TRUE(Load(device, longSound, MakeSoundRecord(1.0f)));
    device.SetStartParams(0, 100, 0);
    const int nFirst = device.StartVoice(&shortSound, CSoundDevice::e_StartApplyParams, nullptr);
    ASSERT_GE(nFirst, 0);
    const int nFirstSource = device.GetChannel(nFirst).m_nSource;
    // The poll asks the source directly and does not collect, so the channel stays in use although
    // its sound is over.
    ASSERT_TRUE(WaitUntil([&] { return !device.IsSourcePlaying(nFirstSource); }));
    // The first channel has ended but is not collected yet: a new voice must not take its source.
    const int nSecond = device.StartVoice(&longSound, CSoundDevice::e_StartApplyParams, nullptr);
    ASSERT_GE(nSecond, 0);
    // If the two shared a source, it would be playing again with the new voice and would hide that
    // the first channel had ended.
    EXPECT_NE(device.GetChannel(nSecond).m_nSource, nFirstSource);
    int indices[64];
    int nCount = 0;
    device.CollectFinishedChannels(indices, &nCount, 64);
    ASSERT_EQ(nCount, 1);
    EXPECT_EQ(indices[0], nFirst);
    EXPECT_TRUE(device.IsSourcePlaying(device.GetChannel(nSecond).m_nSource));
}
