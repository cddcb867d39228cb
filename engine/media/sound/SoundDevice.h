// Sound device: the layer between the sound manager and the audio library.
//
// Keeps the decoded samples of every loaded sound in a pool of sample buffers, plays voices on
// 64 channels that each drive one of 128 playing sources, streams tracks through four music
// streams (two for music, two for voices), keeps the registered music tracks and owns the listener.
// Inside the device volumes are 0..100, distances and positions are device units (world units / 100),
// times are seconds. Main thread only; the audio library mixes and streams on threads of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sf { class SoundBuffer; class Sound; class Music; }

constexpr int kSoundDeviceSampleBuffers = 2048;
constexpr int kSoundDeviceSources = 128;
constexpr int kSoundDeviceMusicStreams = 4;
constexpr int kSoundDeviceChannels = 64;
constexpr int kSoundDeviceTrackEntries = 128;

// Largest sample block a sound resource may declare; anything larger is treated as a forged header.
constexpr int kSoundMaxSampleBytes = 256 * 1024 * 1024;

struct SSoundFormat
{
    uint16_t m_nFormatTag = 0;     // 1 = PCM
    uint16_t m_nChannels = 0;
    uint32_t m_nSampleRate = 0;    // Hz
    uint32_t m_nBytesPerSecond = 0; // rate x block align
    uint16_t m_nBlockAlign = 0;    // channels x bits / 8
    uint16_t m_nBitsPerSample = 0;
    uint16_t m_nExtraSize = 0;     // 18
};

// One loaded sound's samples (kept inside the manager's sound resource).
struct SSoundData
{
    struct SEntry
    {
        int m_nBuffer = -1;            // sample buffer index, -1: not loaded (unplayable)
        SSoundData* m_pSelf = nullptr;
    } m_Entry;
    int m_nByteCount = 0;              // sample bytes, 16-bit samples
    SSoundFormat m_Format;
};

// Parameters a positioned voice follows; the block belongs to the manager's voice, which updates it.
struct SSound3DParams
{
    float m_vPosition[3] = {0, 0, 0}; // device units
    float m_fMinDistance = 1;         // device units
    float m_fMaxDistance = 5;         // device units
    float m_fAttenuation = 1;
};

enum ESoundChannelState : int
{
    e_ChannelIdle = 0,
    e_ChannelPlaying = 1,
    e_ChannelFinished = 2,
};

struct SSoundChannel
{
    int m_nInUse = 0;
    int m_nState = e_ChannelIdle;     // ESoundChannelState
    float m_fStartPosition = 0;       // seconds
    int m_nLoop = 0;
    float m_fPitch = 1.0f;
    int m_nVolume = 0;                // 0..100
    float m_fPan = 0;                 // -100..100
    const SSoundData* m_pSamples = nullptr;
    const SSound3DParams* m_p3D = nullptr; // null for a plain voice
    int m_nSource = -1;
};

// Handle of a music stream (the header of track entry s is the handle of music stream s).
struct SStreamHandle
{
    int m_nKind = 0;    // 1 = music stream
    int m_nTrack = -1;  // track index, another value (not -1) for a voice stream, -1 once stopped
    int m_nStream = -1; // stream index
};

struct STrackEntry
{
    SStreamHandle m_Header;
    char m_szName[512] = {};
    char m_szPath[512] = {};
};

// Reads size bytes from the resource stream; false when the stream does not hold them.
using SoundStreamReader = bool (*)(void* pStream, void* pDest, int nSize);
using SoundStreamCloser = void (*)(void* pStream);

class CSoundDevice
{
public:
    CSoundDevice();
    ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    // Allocates the pools (sample buffers, playing sources, music streams). False (logged) when the
    // system has no audio output device: the device then stays closed and refuses every request.
    bool Open();
    bool IsOpen() const { return m_pPools != nullptr; }

    // Tracks: the full path is the data-folder prefix followed by the name.
    bool RegisterTrack(const char* pszName);
    void ClearTracks() { m_nTrackCount = 0; }
    int GetTrackCount() const { return m_nTrackCount; }
    const STrackEntry& GetTrackEntry(int i) const { return m_Tracks[i]; }

    // Samples. Reads the 24-byte header (8 ignored bytes, byte count, rate, bits, channels) and the
    // samples through the readers, then fills a free sample buffer. False (logged) on a bad header,
    // a short stream or no free buffer; the record then stays unplayable (buffer -1).
    bool LoadSamples(const char* pszName, SSoundData* pData, SoundStreamReader pfnHeader,
                     SoundStreamReader pfnData, SoundStreamCloser pfnClose, void* pStream);
    void ReleaseSamples(SSoundData* pData);
    int GetFreeSampleBuffers() const { return m_nFreeBuffers; }
    // How often a sound started on a source that held other samples (or none). Binding samples to a source
    // costs the audio library one allocation; a source keeps what it played, so a steady mix binds nothing.
    uint64_t GetSourceBinds() const { return m_nSourceBinds; }

    // Voices.
    void SetStartParams(float fPan100, float fVolumePercent, float fStartPosition);
    enum { e_StartLoop = 1, e_StartApplyParams = 2 };
    // Channel index, -2 when all channels are in use, -1 when no source is free, -3 for a sound
    // without samples.
    int StartVoice(const SSoundData* pData, int nFlags, int* pChannelOut);
    int StartVoice3D(const SSoundData* pData, const SSound3DParams* p3D, int nFlags, int* pChannelOut);
    void SetChannelPitch(int nChannel, float fPitch);
    void SetChannelPan(int nChannel, float fPan100);
    void SetChannelVolume(int nChannel, float fVolumePercent);
    bool StopChannel(int nChannel);
    void CollectFinishedChannels(int* pIndices, int* pCount, int nMax);
    void StopAllVoices();
    void Update();

    const SSoundChannel& GetChannel(int i) const { return m_Channels[i]; }
    int GetActiveChannelCount() const { return m_nActiveChannels; }
    bool IsSourcePlaying(int nSource) const;

    // Streams.
    bool PlayTrack(const char* pszName, int nFlags, SStreamHandle** ppHandle);
    bool PlayStreamFile(const char* pszPath, int nFlags, SStreamHandle** ppHandle, int nVoiceIndex);
    bool StopStream(SStreamHandle* pHandle);
    void ForgetStream(SStreamHandle* pHandle);
    void PauseStream(SStreamHandle* pHandle);
    void ResumeStream(SStreamHandle* pHandle);
    bool SetStreamVolume(SStreamHandle* pHandle, float fVolumePercent);
    float GetStreamTimeLeft(const SStreamHandle* pHandle) const;
    float GetStreamVolume(const SStreamHandle* pHandle) const; // -1 without a valid stream
    bool IsStreamPlaying(const SStreamHandle* pHandle) const;  // the library reports it playing
    bool IsStreamPaused(const SStreamHandle* pHandle) const;
    float GetStreamOffset(const SStreamHandle* pHandle) const;  // seconds

    // Listener.
    void SetListenerFrame(const float* pDirection, const float* pUp);
    void SetListenerDirection(const float* pDirection);
    void SetListenerPosition(const float* pPosition);
    void UpdateListener(int nContext);
    const float* GetListenerPosition() const { return m_vListenerPosition; }
    const float* GetListenerDirection() const { return m_vListenerDirection; }

private:
    struct SPools;
    int StartChannel(const SSoundData* pData, const SSound3DParams* p3D, int nFlags, int* pChannelOut);
    void FreeChannel(int nChannel);
    // A free source, one that last played the samples of buffer nBuffer first; -1 when none is free.
    int FindFreeSource(int nBuffer) const;
    bool PlayOnStream(int nStream, const char* pszPath, int nFlags);
    int ValidStream(const SStreamHandle* pHandle) const;

    SSoundChannel m_Channels[kSoundDeviceChannels];
    STrackEntry m_Tracks[kSoundDeviceTrackEntries];
    int m_nTrackCount = 0;
    int m_nActiveChannels = 0;
    int m_nMasterVolume = 100; // percent, scales every start and channel volume
    std::unique_ptr<SPools> m_pPools;

    // Sample buffers are handed out from a free list so that banks may be released in any order.
    int m_nFreeBuffers = 0;
    uint64_t m_nSourceBinds = 0;

    // Parameters the manager sets just before each start.
    float m_fPendingPan = 0;      // -100..100
    float m_fPendingVolume = 0;   // percent
    float m_fPendingStart = 0;    // seconds

    float m_vListenerPosition[3] = {0, 0, 0};
    float m_vListenerDirection[3] = {0, 0, 1};
    float m_vListenerUp[3] = {0, 1, 0};
};

// Prefix the application shell builds at start-up (data folder followed by "/../../"); the device
// prepends it to every registered track name. Up to 255 characters.
void SetDataFolderPrefix(const char* pszPrefix);
const char* GetDataFolderPrefix();
