// Sound device over SFML audio.
//
// [SECTION] pools and construction
// [SECTION] tracks
// [SECTION] samples
// [SECTION] voices
// [SECTION] streams
// [SECTION] listener
#include "engine/media/sound/SoundDevice.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"

#include <AL/alc.h>
#include <SFML/Audio/Listener.hpp>
#include <SFML/Audio/Music.hpp>
#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Holds an empty string until SetDataFolderPrefix runs, and RegisterTrack then stores the bare
// track name as the path.
char s_szDataFolderPrefix[256] = {};

// Copies at most nSize - 1 characters and then writes the terminator, so the result is a proper
// string even when the source is cut: with nSize 4, "abcdef" becomes "abc". A null source gives an
// empty string. nSize must be at least 1, since the last usable index is nSize - 1, and the two
// ranges must not overlap because memcpy does the copying.
void CopyCut(char* pDest, size_t nSize, const char* pszSrc)
{
    size_t n = pszSrc ? std::strlen(pszSrc) : 0;
    if (n >= nSize)
        n = nSize - 1;
    if (n)
        std::memcpy(pDest, pszSrc, n);
    pDest[n] = 0;
}

} // namespace

void SetDataFolderPrefix(const char* pszPrefix)
{
    // RegisterTrack joins the prefix to the name at the moment of registration, so the prefix has
    // to be set before the first track is registered. A later change leaves the paths already
    // stored as they are.
    CopyCut(s_szDataFolderPrefix, sizeof(s_szDataFolderPrefix), pszPrefix);
}

const char* GetDataFolderPrefix()
{
    return s_szDataFolderPrefix;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] pools and construction
// ---------------------------------------------------------------------------------------------

struct SSampleBuffer
{
    // Sounds refer to this object by address, and FindFreeSource and StartChannel compare that
    // address to tell whether a source already holds these samples.
    sf::SoundBuffer m_Buffer;
    SSoundFormat m_Format;
    int m_nByteCount = 0;
};

// One playing source: the library's sound together with the values last chosen for it. It is
// driven by at most one channel at a time, and m_nChannel here and m_nSource in the channel point
// at each other until FreeChannel breaks the link.
struct SVoiceSource
{
    bool m_bPositioned = false; // true: placed in the world; false: relative to the listener
    // Buffer index of the current start, put back to -1 by FreeChannel. The sound itself may stay
    // bound to those samples afterwards, so m_Sound.getBuffer() tells what is bound, not this
    // index.
    int m_nBuffer = -1;
    float m_fVolume = 0;        // 0..100
    float m_fPan = 0;           // -1..1
    float m_fMinDistance = 1;
    float m_fMaxDistance = 10000;
    float m_vPosition[3] = {0, 0, 0};
    int m_nChannel = -1; // the in-use channel driving this source, -1 none
    uint32_t m_nStarted = 0; // the device's start count when it last started a sound (0 never)
    sf::Sound m_Sound;
};

// Tells whether a stream slot is taken, not whether it can be heard. A file that plays to its end,
// or is paused, leaves the slot at e_StreamPlaying until StopStream frees it.
enum EMusicStreamState : int
{
    e_StreamFree = -1,
    e_StreamPlaying = 1,
};

struct SMusicStream
{
    char m_szPath[512] = {};
    int m_nState = e_StreamFree; // EMusicStreamState
    float m_fVolume = 0; // 0..100
    bool m_bPaused = false;
    bool m_bOpened = false;
    sf::Music m_Music;
};

// All objects that need the audio library, created in one piece by Open. The arrays never grow or
// move, which matters because each sound keeps a pointer to its sample buffer. Members are
// destroyed in reverse order, so the sources go before the buffers they refer to.
struct CSoundDevice::SPools
{
    SSampleBuffer m_Buffers[kSoundDeviceSampleBuffers];
    int m_FreeBuffers[kSoundDeviceSampleBuffers]; // stack of free buffer indices, top at the end
    SVoiceSource m_Sources[kSoundDeviceSources];
    SMusicStream m_Streams[kSoundDeviceMusicStreams];
    uint32_t m_nStarts = 0; // sounds started on the sources
};

CSoundDevice::CSoundDevice()
{
    // Entry i starts out naming stream i, though only the first kSoundDeviceMusicStreams headers
    // are ever handed out as handles. ValidStream still rejects them until a play call sets
    // m_nKind to 1.
    for (int i = 0; i < kSoundDeviceTrackEntries; ++i)
        m_Tracks[i].m_Header.m_nStream = i;
}

CSoundDevice::~CSoundDevice()
{
    // The pools are null when Open was not called or found no output device. Otherwise everything
    // is silenced first, before the pool members are torn down one after another.
    if (m_pPools)
    {
        for (SVoiceSource& src : m_pPools->m_Sources)
            src.m_Sound.stop();
        for (SMusicStream& stream : m_pPools->m_Streams)
            stream.m_Music.stop();
    }
}

bool CSoundDevice::Open()
{
    // A repeated call keeps the existing pools; building them again would drop loaded samples and
    // running sounds.
    if (m_pPools)
        return true;
    // Without an output device the audio library only fails and reports from its own threads; the
    // device then stays closed and every operation refuses quietly.
    ALCdevice* pProbe = alcOpenDevice(nullptr);
    if (!pProbe)
    {
        LogPrintf("CSoundDevice::Open : no audio output device, sound stays off\n");
        return false;
    }
    alcCloseDevice(pProbe);
    // From here on m_pPools is non-null, which is what the other operations test to see whether
    // the device is open.
    m_pPools = std::make_unique<SPools>();
    // Free buffers pop in index order, so sounds fill the buffers in loading order.
    for (int i = 0; i < kSoundDeviceSampleBuffers; ++i)
        m_pPools->m_FreeBuffers[i] = kSoundDeviceSampleBuffers - 1 - i;
    m_nFreeBuffers = kSoundDeviceSampleBuffers;
    // Music is placed relative to the listener and stays at its default position, the origin, so a
    // moving listener neither pans nor fades it.
    for (SMusicStream& stream : m_pPools->m_Streams)
        stream.m_Music.setRelativeToListener(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] tracks
// ---------------------------------------------------------------------------------------------

bool CSoundDevice::RegisterTrack(const char* pszName)
{
    // Entries are appended without looking for an equal name. When a name is registered twice,
    // PlayTrack finds the earlier entry.
    if (!pszName || m_nTrackCount >= kSoundDeviceTrackEntries)
    {
        LogPrintf("CSoundDevice::RegisterTrack : track table full, %s not registered\n", pszName ? pszName : "(null)");
        return false;
    }
    STrackEntry& entry = m_Tracks[m_nTrackCount];
    CopyCut(entry.m_szName, sizeof(entry.m_szName), pszName);
    char szPath[1024];
    std::snprintf(szPath, sizeof(szPath), "%s%s", s_szDataFolderPrefix, pszName);
    // The joined path is built in a larger local buffer and then cut to the 511 characters an
    // entry can hold.
    CopyCut(entry.m_szPath, sizeof(entry.m_szPath), szPath);
    ++m_nTrackCount;
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] samples
// ---------------------------------------------------------------------------------------------

bool CSoundDevice::LoadSamples(const char* /*pszName: not used for reading*/, SSoundData* pData,
                               SoundStreamReader pfnHeader, SoundStreamReader pfnData,
                               SoundStreamCloser pfnClose, void* pStream)
{
    if (!pData)
        return false;
    // The record is marked unplayable before anything can fail, so each early return below leaves
    // it that way. A record that still owns a buffer must go through ReleaseSamples first: its
    // index is overwritten here, and ReleaseSamples is what puts an index back on the free list.
    pData->m_Entry.m_nBuffer = -1;
    pData->m_Entry.m_pSelf = pData;
    pData->m_nByteCount = 0;

    unsigned char header[24];
    // From this point each way out calls pfnClose once, if there is one: the failures up to the
    // allocation close the stream themselves, and the later ones come after the common close that
    // follows the data read.
    if (!pfnHeader || !pfnHeader(pStream, header, sizeof(header)))
    {
        LogPrintf("CSoundDevice::LoadSamples : truncated sound header\n");
        if (pfnClose)
            pfnClose(pStream);
        return false;
    }
    const int32_t nBytes = LittleEndian::LoadI32(header + 8);
    const int32_t nRate = LittleEndian::LoadI32(header + 12);
    const int32_t nBits = LittleEndian::LoadI32(header + 16);
    const int32_t nChannels = LittleEndian::LoadI32(header + 20);

    // Samples are always 16-bit, whatever the header's bit depth says; the block must hold whole frames.
    const bool bBadHeader = nBytes <= 0 || nBytes > kSoundMaxSampleBytes || nRate <= 0 || nRate > 1000000 ||
                            nBits <= 0 || nBits > 32 || (nBits & 7) != 0 || nChannels <= 0 || nChannels > 8 ||
                            (nBytes % (2 * nChannels)) != 0;
    // The order of the tests matters: nChannels is known to be 1..8 before it is used as a
    // divisor. A stereo frame takes 2 * 2 = 4 bytes, so 1000 bytes pass, while 1002 leave a
    // remainder of 2 and are refused. Passing also means the byte count is even, so halving it
    // below loses nothing.
    if (bBadHeader)
    {
        LogPrintf("CSoundDevice::LoadSamples : bad sound header (bytes %d, rate %d, bits %d, channels %d)\n", nBytes,
                  nRate, nBits, nChannels);
        if (pfnClose)
            pfnClose(pStream);
        return false;
    }

    SSoundFormat& fmt = pData->m_Format;
    fmt.m_nFormatTag = 1;
    fmt.m_nChannels = uint16_t(nChannels);
    fmt.m_nSampleRate = uint32_t(nRate);
    fmt.m_nBlockAlign = uint16_t(nChannels * nBits / 8);
    // Cannot overflow 32 bits within the limits checked above: at most 1000000 frames per second
    // times 8 * 32 / 8 = 32 bytes gives 32000000.
    fmt.m_nBytesPerSecond = uint32_t(nRate) * fmt.m_nBlockAlign;
    fmt.m_nBitsPerSample = uint16_t(nBits);
    fmt.m_nExtraSize = 18;

    std::vector<int16_t> samples;
    // The size comes from the resource and may reach kSoundMaxSampleBytes, so a failed allocation
    // is turned into an ordinary load failure and does not leave as an exception past the unclosed
    // stream.
    try
    {
        samples.resize(size_t(nBytes) / 2);
    }
    catch (...)
    {
        LogPrintf("CSoundDevice::LoadSamples : no memory for %d sample bytes\n", nBytes);
        if (pfnClose)
            pfnClose(pStream);
        return false;
    }
    const bool bRead = pfnData && pfnData(pStream, samples.data(), nBytes);
    if (pfnClose)
        pfnClose(pStream);
    if (!bRead)
    {
        LogPrintf("CSoundDevice::LoadSamples : sound data truncated (%d bytes declared)\n", nBytes);
        return false;
    }
    // Tested only after the data has been read, so the stream is consumed and closed in the same
    // way whether or not the device is open. m_Format is already filled in at this point, but
    // m_nBuffer stays -1, and that is what StartChannel goes by.
    if (!m_pPools || m_nFreeBuffers == 0)
    {
        LogPrintf("CSoundDevice::LoadSamples : no free sample buffer\n");
        return false;
    }
    // Only looks at the top of the free stack. The index is taken off further down, once the
    // library has accepted the samples, so a refusal leaves the stack unchanged.
    const int nBuffer = m_pPools->m_FreeBuffers[m_nFreeBuffers - 1];
    SSampleBuffer& buffer = m_pPools->m_Buffers[nBuffer];
    if (!buffer.m_Buffer.loadFromSamples(samples.data(), samples.size(), unsigned(nChannels), unsigned(nRate)))
    {
        LogPrintf("CSoundDevice::LoadSamples : the audio library refused the samples\n");
        return false;
    }
    --m_nFreeBuffers;
    buffer.m_Format = fmt;
    buffer.m_nByteCount = nBytes;
    pData->m_nByteCount = nBytes;
    pData->m_Entry.m_nBuffer = nBuffer;
    // While free sources have played nothing yet, the new samples are bound to one now, at load, so that
    // their first start in play finds them bound.
    for (SVoiceSource& src : m_pPools->m_Sources)
        if (src.m_nChannel < 0 && !src.m_Sound.getBuffer() && src.m_Sound.getStatus() != sf::Sound::Playing)
        {
            // This early binding is not counted in m_nSourceBinds and leaves m_nStarted at 0. If
            // the source is not wanted for these samples, it still ranks among the least recently
            // started ones in FindFreeSource.
            src.m_Sound.setBuffer(buffer.m_Buffer);
            break;
        }
    return true;
}

void CSoundDevice::ReleaseSamples(SSoundData* pData)
{
    // Does nothing for a record that holds no buffer, so a second release cannot push the same
    // index onto the free stack twice.
    if (!pData || !m_pPools || pData->m_Entry.m_nBuffer < 0 || pData->m_Entry.m_nBuffer >= kSoundDeviceSampleBuffers)
        return;
    // Every channel still on these samples stops: the record is about to go away.
    for (int i = 0; i < kSoundDeviceChannels; ++i)
        if (m_Channels[i].m_nInUse && m_Channels[i].m_pSamples == pData)
            StopChannel(i);
    SSampleBuffer& buffer = m_pPools->m_Buffers[pData->m_Entry.m_nBuffer];
    // The detaching matters for reuse: the next sound loaded into this slot has the same buffer
    // address, and a source still bound to it would look as if it already held the new samples.
    // Detached sources count as unbound in FindFreeSource.
    buffer.m_Buffer = sf::SoundBuffer(); // drops the samples and detaches any sound still using them
    buffer.m_nByteCount = 0;
    // The index goes on top of the stack, so the buffer released last is the first one handed out
    // again.
    m_pPools->m_FreeBuffers[m_nFreeBuffers++] = pData->m_Entry.m_nBuffer;
    pData->m_Entry.m_nBuffer = -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] voices
// ---------------------------------------------------------------------------------------------

void CSoundDevice::SetStartParams(float fPan100, float fVolumePercent, float fStartPosition)
{
    // Kept until the next call and not cleared by a start. A start reads them only when its flags
    // contain e_StartApplyParams, and PlayOnStream takes just the volume from here.
    m_fPendingPan = fPan100;
    m_fPendingVolume = fVolumePercent;
    m_fPendingStart = fStartPosition;
}

int CSoundDevice::FindFreeSource(int nBuffer) const
{
    // A source whose sound has just ended may still belong to a channel not collected yet: not free. A free
    // source that last played the same samples comes first (it keeps them bound), then one that played none,
    // then the one started longest ago: the samples played often keep their sources.
    const sf::SoundBuffer* pSamples = nBuffer >= 0 ? &m_pPools->m_Buffers[nBuffer].m_Buffer : nullptr;
    // Example with no source bound to the wanted samples: if free sources 3, 5 and 9 have start
    // counts 40, 12 and 25 and all are bound, 5 is returned. If 9 had no samples bound, 9 would be
    // returned instead. The pools must exist; StartChannel checks that before calling.
    int nOldest = -1, nUnbound = -1;
    for (int i = 0; i < kSoundDeviceSources; ++i)
    {
        const SVoiceSource& src = m_pPools->m_Sources[i];
        if (src.m_nChannel >= 0 || src.m_Sound.getStatus() == sf::Sound::Playing)
            continue;
        if (pSamples && src.m_Sound.getBuffer() == pSamples)
            return i;
        // The strict comparison keeps the lowest index among equal counts, such as several sources
        // that have never started a sound.
        if (nOldest < 0 || src.m_nStarted < m_pPools->m_Sources[nOldest].m_nStarted)
            nOldest = i;
        if (nUnbound < 0 && !src.m_Sound.getBuffer())
            nUnbound = i;
    }
    return nUnbound >= 0 ? nUnbound : nOldest;
}

bool CSoundDevice::IsSourcePlaying(int nSource) const
{
    if (!m_pPools || nSource < 0 || nSource >= kSoundDeviceSources)
        return false;
    return m_pPools->m_Sources[nSource].m_Sound.getStatus() == sf::Sound::Playing;
}

int CSoundDevice::StartVoice(const SSoundData* pData, int nFlags, int* pChannelOut)
{
    return StartChannel(pData, nullptr, nFlags, pChannelOut);
}

int CSoundDevice::StartVoice3D(const SSoundData* pData, const SSound3DParams* p3D, int nFlags, int* pChannelOut)
{
    if (!p3D)
        return StartChannel(pData, nullptr, nFlags, pChannelOut);
    return StartChannel(pData, p3D, nFlags, pChannelOut);
}

// Common path of both voice starts. Everything that can refuse is checked before any state
// changes, so a negative result leaves channels and sources untouched. The channel keeps the
// pointers pData and p3D: ReleaseSamples stops the channels that use its record, while the p3D
// block must outlive the channel because Update reads it on each pass.
int CSoundDevice::StartChannel(const SSoundData* pData, const SSound3DParams* p3D, int nFlags, int* pChannelOut)
{
    if (pChannelOut)
        *pChannelOut = -1;
    if (!m_pPools || !pData || pData->m_Entry.m_nBuffer < 0 || pData->m_Entry.m_nBuffer >= kSoundDeviceSampleBuffers)
        return -3;
    int nChannel = -1;
    for (int i = 0; i < kSoundDeviceChannels; ++i)
        if (!m_Channels[i].m_nInUse)
        {
            nChannel = i;
            break;
        }
    if (nChannel < 0)
        return -2;
    // Sources outnumber channels, 128 to 64, and the surplus lets idle sources stay bound to
    // samples they have already played.
    const int nSource = FindFreeSource(pData->m_Entry.m_nBuffer);
    if (nSource < 0)
        return -1;

    const bool bApply = (nFlags & e_StartApplyParams) != 0;
    SSoundChannel& ch = m_Channels[nChannel];
    ch.m_nInUse = 1;
    ch.m_nState = e_ChannelPlaying;
    // Without e_StartApplyParams the voice starts at volume 0 and stays silent until
    // SetChannelVolume and then Update have run. With it, a master volume of 100 and a pending
    // 62.8 give 62, as the fraction is cut off.
    ch.m_nVolume = bApply ? int(float(m_nMasterVolume) * m_fPendingVolume / 100.0f) : 0;
    ch.m_fPan = bApply ? m_fPendingPan : 0.0f;
    ch.m_fStartPosition = bApply ? m_fPendingStart : 0.0f;
    ch.m_nLoop = nFlags & e_StartLoop;
    ch.m_fPitch = 1.0f;
    ch.m_pSamples = pData;
    ch.m_p3D = p3D;
    ch.m_nSource = nSource;
    ++m_nActiveChannels;

    SVoiceSource& src = m_pPools->m_Sources[nSource];
    sf::Sound& snd = src.m_Sound;
    src.m_nChannel = nChannel;
    // Counted up before it is stored, so the first start gets 1 and 0 keeps meaning that the
    // source has never started a sound.
    src.m_nStarted = ++m_pPools->m_nStarts;
    src.m_nBuffer = pData->m_Entry.m_nBuffer;
    // A source keeps the samples it last played (a buffer dropped or reloaded detaches its sounds itself):
    // binding them again would cost the audio library an allocation on every start of a sound.
    const sf::SoundBuffer& samples = m_pPools->m_Buffers[src.m_nBuffer].m_Buffer;
    if (snd.getBuffer() != &samples)
    {
        snd.setBuffer(samples);
        ++m_nSourceBinds;
    }
    src.m_fVolume = float(ch.m_nVolume);
    if (!p3D)
    {
        src.m_bPositioned = false;
        src.m_vPosition[0] = src.m_vPosition[1] = src.m_vPosition[2] = 0;
        src.m_fMinDistance = 1;
        src.m_fMaxDistance = 10000;
        // The pan is only noted here and the sound starts centred at the origin; Update turns the
        // pan into a position.
        src.m_fPan = ch.m_fPan / 100.0f;
        snd.setRelativeToListener(true);
        snd.setPosition(0, 0, 0);
        snd.setMinDistance(1);
    }
    else
    {
        src.m_bPositioned = true;
        std::memcpy(src.m_vPosition, p3D->m_vPosition, sizeof(src.m_vPosition));
        src.m_fMinDistance = 1;
        src.m_fMaxDistance = p3D->m_fMaxDistance;
        snd.setRelativeToListener(false);
        snd.setPosition(p3D->m_vPosition[0], p3D->m_vPosition[1], p3D->m_vPosition[2]);
        snd.setMinDistance(1);
        snd.setAttenuation(p3D->m_fAttenuation);
    }
    snd.setVolume(src.m_fVolume);
    snd.setPitch(1.0f);
    snd.setPlayingOffset(sf::seconds(ch.m_fStartPosition));
    snd.setLoop(ch.m_nLoop != 0);
    snd.play();
    if (pChannelOut)
        *pChannelOut = nChannel;
    return nChannel;
}

// Like the pan and volume setters below, it changes only the channel record, and the sound follows
// at the next Update. A value set on an idle channel is lost, because StartChannel writes all
// three afresh.
void CSoundDevice::SetChannelPitch(int nChannel, float fPitch)
{
    if (nChannel >= 0 && nChannel < kSoundDeviceChannels)
        m_Channels[nChannel].m_fPitch = fPitch;
}

void CSoundDevice::SetChannelPan(int nChannel, float fPan100)
{
    if (nChannel >= 0 && nChannel < kSoundDeviceChannels)
        m_Channels[nChannel].m_fPan = fPan100 * float(m_nMasterVolume) / 100.0f;
}

void CSoundDevice::SetChannelVolume(int nChannel, float fVolumePercent)
{
    if (nChannel >= 0 && nChannel < kSoundDeviceChannels)
        m_Channels[nChannel].m_nVolume = int(fVolumePercent * float(m_nMasterVolume) / 100.0f);
}

// Breaks the link between channel and source and makes both available again. The caller must pass
// a valid channel that is in use: nothing is checked here, and freeing an idle one would push
// m_nActiveChannels too low.
void CSoundDevice::FreeChannel(int nChannel)
{
    SSoundChannel& ch = m_Channels[nChannel];
    if (ch.m_nSource >= 0 && m_pPools)
    {
        SVoiceSource& src = m_pPools->m_Sources[ch.m_nSource];
        src.m_Sound.stop(); // its samples stay bound for its next start
        src.m_nBuffer = -1;
        // This is what lets FindFreeSource offer the source again; having stopped is not enough on
        // its own.
        src.m_nChannel = -1;
    }
    ch.m_nInUse = 0;
    ch.m_nState = e_ChannelIdle;
    ch.m_nSource = -1;
    ch.m_pSamples = nullptr;
    ch.m_p3D = nullptr;
    --m_nActiveChannels;
}

bool CSoundDevice::StopChannel(int nChannel)
{
    if (nChannel < 0 || nChannel >= kSoundDeviceChannels || !m_Channels[nChannel].m_nInUse)
        return false;
    FreeChannel(nChannel);
    return true;
}

// Works in two passes: the first marks ended voices as finished, the second frees and reports at
// most nMax of them. With 5 ended voices and nMax 3, three are reported now and the other two keep
// e_ChannelFinished and come with the next call. pIndices needs room for nMax entries; when it is
// null the channels are still freed.
void CSoundDevice::CollectFinishedChannels(int* pIndices, int* pCount, int nMax)
{
    int nFound = 0;
    for (int i = 0; i < kSoundDeviceChannels; ++i)
    {
        SSoundChannel& ch = m_Channels[i];
        // A looping voice is never marked here, so it holds its channel until StopChannel or
        // ReleaseSamples ends it.
        if (ch.m_nInUse && ch.m_nState == e_ChannelPlaying && !ch.m_nLoop && !IsSourcePlaying(ch.m_nSource))
            ch.m_nState = e_ChannelFinished;
    }
    for (int i = 0; i < kSoundDeviceChannels && nFound < nMax; ++i)
    {
        if (m_Channels[i].m_nInUse && m_Channels[i].m_nState == e_ChannelFinished)
        {
            // The channel is already free when its index is reported, so a start made after this
            // call may be given the same index.
            FreeChannel(i);
            if (pIndices)
                pIndices[nFound] = i;
            ++nFound;
        }
    }
    if (pCount)
        *pCount = nFound;
}

void CSoundDevice::StopAllVoices()
{
    if (!m_pPools)
        return;
    // Silences the sources without freeing their channels. Non-looping voices are then found
    // stopped and handed out by the next CollectFinishedChannels, so their owner still learns that
    // they ended.
    for (SVoiceSource& src : m_pPools->m_Sources)
        src.m_Sound.stop();
}

// Carries the channel records over to the library's sounds. The channel setters and changes in a
// voice's 3D block become audible through this call, so it has to run regularly while voices play.
void CSoundDevice::Update()
{
    if (!m_pPools)
        return;
    for (SSoundChannel& ch : m_Channels)
    {
        const bool bStarted = ch.m_nState == e_ChannelPlaying || ch.m_nState == e_ChannelFinished;
        if (!ch.m_nInUse || !bStarted || ch.m_nSource < 0)
            continue;
        SVoiceSource& src = m_pPools->m_Sources[ch.m_nSource];
        sf::Sound& snd = src.m_Sound;
        if (!ch.m_p3D)
        {
            // A plain voice sits beside the listener: pan -1 on its left, 1 on its right.
            src.m_fPan = ch.m_fPan / 100.0f;
            src.m_bPositioned = false;
            src.m_vPosition[0] = src.m_fPan;
            src.m_vPosition[1] = src.m_vPosition[2] = 0;
            snd.setRelativeToListener(true);
            // Keeps panning from changing loudness: a position within 1 of the listener lies
            // inside the minimum distance of 1, and the tiny attenuation makes any fade beyond it
            // negligible.
            snd.setAttenuation(0.0001f);
        }
        else
        {
            src.m_bPositioned = true;
            std::memcpy(src.m_vPosition, ch.m_p3D->m_vPosition, sizeof(src.m_vPosition));
            src.m_fMinDistance = ch.m_p3D->m_fMinDistance;
            src.m_fMaxDistance = ch.m_p3D->m_fMaxDistance;
            snd.setRelativeToListener(false);
            snd.setAttenuation(ch.m_p3D->m_fAttenuation);
        }
        src.m_fVolume = float(ch.m_nVolume);
        // The library needs a pitch above zero, so any other value plays at normal speed. Volume
        // and minimum distance are brought into range below in the same way, without altering the
        // channel record.
        snd.setPitch(ch.m_fPitch > 0 ? ch.m_fPitch : 1.0f);
        snd.setPosition(src.m_vPosition[0], src.m_vPosition[1], src.m_vPosition[2]);
        snd.setVolume(src.m_fVolume < 0 ? 0 : (src.m_fVolume > 100 ? 100 : src.m_fVolume));
        snd.setMinDistance(src.m_fMinDistance > 0 ? src.m_fMinDistance : 1);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] streams
// ---------------------------------------------------------------------------------------------

bool CSoundDevice::PlayOnStream(int nStream, const char* pszPath, int nFlags)
{
    // The index is not checked and the pools must exist; PlayTrack and PlayStreamFile see to both
    // and pass a stream that is free.
    SMusicStream& stream = m_pPools->m_Streams[nStream];
    CopyCut(stream.m_szPath, sizeof(stream.m_szPath), pszPath);
    // A file that fails to open still takes the stream: it plays nothing and reports 0 s left.
    stream.m_bOpened = stream.m_Music.openFromFile(stream.m_szPath);
    if (!stream.m_bOpened)
        LogPrintf("CSoundDevice : cannot open stream file %s\n", stream.m_szPath);
    // Without e_StartApplyParams a stream plays at full volume, unlike a voice, which then starts
    // at 0. The value is stored as computed and limited only on its way to the library, so
    // GetStreamVolume returns the unlimited one.
    stream.m_fVolume = (nFlags & e_StartApplyParams) ? float(m_nMasterVolume) * m_fPendingVolume / 100.0f : 100.0f;
    stream.m_bPaused = false;
    stream.m_nState = e_StreamPlaying;
    if (stream.m_bOpened)
    {
        stream.m_Music.setVolume(stream.m_fVolume < 0 ? 0 : (stream.m_fVolume > 100 ? 100 : stream.m_fVolume));
        stream.m_Music.setLoop((nFlags & e_StartLoop) != 0);
        stream.m_Music.play();
    }
    return true;
}

bool CSoundDevice::PlayTrack(const char* pszName, int nFlags, SStreamHandle** ppHandle)
{
    if (ppHandle)
        *ppHandle = nullptr;
    if (!m_pPools || !pszName)
        return false;
    int nStream = -1;
    // Music may use streams 0 and 1 only; the rest are left to PlayStreamFile, so neither kind can
    // crowd out the other. With both taken the request is refused and a running track is not
    // replaced.
    for (int s = 0; s < 2 && s < kSoundDeviceMusicStreams; ++s)
        if (m_pPools->m_Streams[s].m_nState == e_StreamFree)
        {
            nStream = s;
            break;
        }
    if (nStream < 0)
        return false;
    int nTrack = -1;
    for (int t = 0; t < m_nTrackCount; ++t)
        if (std::strcmp(m_Tracks[t].m_szName, pszName) == 0)
        {
            nTrack = t;
            break;
        }
    if (nTrack < 0)
        return false;
    PlayOnStream(nStream, m_Tracks[nTrack].m_szPath, nFlags);
    // The handle is the header of the entry numbered like the stream, not like the track: track 7
    // on stream 1 uses the header of entry 1 and stores 7 in m_nTrack. Later plays on the same
    // stream return the same address, so a pointer kept after StopStream will refer to whatever
    // plays there next.
    SStreamHandle& handle = m_Tracks[nStream].m_Header;
    handle.m_nKind = 1;
    handle.m_nTrack = nTrack;
    handle.m_nStream = nStream;
    if (ppHandle)
        *ppHandle = &handle;
    return true;
}

bool CSoundDevice::PlayStreamFile(const char* pszPath, int nFlags, SStreamHandle** ppHandle, int nVoiceIndex)
{
    if (ppHandle)
        *ppHandle = nullptr;
    if (!m_pPools || !pszPath)
        return false;
    int nStream = -1;
    for (int s = 2; s < kSoundDeviceMusicStreams; ++s)
        if (m_pPools->m_Streams[s].m_nState == e_StreamFree)
        {
            nStream = s;
            break;
        }
    if (nStream < 0)
        return false;
    PlayOnStream(nStream, pszPath, nFlags);
    SStreamHandle& handle = m_Tracks[nStream].m_Header;
    handle.m_nKind = 1;
    // With 4 music streams this is 2 - nVoiceIndex: voice 0 gives 2, voice 2 gives 0, and voice 3
    // would give -1, which the next lines change to -2.
    handle.m_nTrack = kSoundDeviceMusicStreams - 2 - nVoiceIndex;
    if (handle.m_nTrack == -1)
        handle.m_nTrack = -2; // -1 means stopped; a voice stream never carries it
    handle.m_nStream = nStream;
    if (ppHandle)
        *ppHandle = &handle;
    return true;
}

// Returns the stream index, or -1 when the handle is null, was never played or names no stream, or
// when the device is closed. A stopped handle still passes, since StopStream resets only m_nTrack;
// queries on it then reach the stopped stream.
int CSoundDevice::ValidStream(const SStreamHandle* pHandle) const
{
    if (!m_pPools || !pHandle || pHandle->m_nKind != 1 || pHandle->m_nStream < 0 ||
        pHandle->m_nStream >= kSoundDeviceMusicStreams)
        return -1;
    return pHandle->m_nStream;
}

// The step that frees a stream slot, needed also after a file has ended by itself. An invalid
// handle counts as already stopped and gives true as well.
bool CSoundDevice::StopStream(SStreamHandle* pHandle)
{
    const int s = ValidStream(pHandle);
    if (s < 0)
        return true;
    SMusicStream& stream = m_pPools->m_Streams[s];
    if (stream.m_Music.getStatus() != sf::SoundSource::Stopped)
        stream.m_Music.stop();
    stream.m_nState = e_StreamFree;
    stream.m_bPaused = false;
    pHandle->m_nTrack = -1;
    return true;
}

void CSoundDevice::ForgetStream(SStreamHandle* pHandle)
{
    // A handle that is already stopped is left alone.
    if (pHandle && pHandle->m_nTrack != -1)
        StopStream(pHandle);
}

void CSoundDevice::PauseStream(SStreamHandle* pHandle)
{
    const int s = ValidStream(pHandle);
    if (s < 0)
        return;
    SMusicStream& stream = m_pPools->m_Streams[s];
    stream.m_Music.pause();
    // Kept apart from the library's status so that ResumeStream restarts only what PauseStream has
    // halted. Calling play on a stream that is already playing would start it over from the
    // beginning.
    stream.m_bPaused = true;
}

void CSoundDevice::ResumeStream(SStreamHandle* pHandle)
{
    const int s = ValidStream(pHandle);
    if (s < 0)
        return;
    SMusicStream& stream = m_pPools->m_Streams[s];
    if (!stream.m_bPaused)
        return;
    // A stream whose file did not open can be paused and resumed like any other; only the flag
    // changes then.
    if (stream.m_bOpened)
        stream.m_Music.play();
    stream.m_bPaused = false;
}

bool CSoundDevice::SetStreamVolume(SStreamHandle* pHandle, float fVolumePercent)
{
    const int s = ValidStream(pHandle);
    if (s < 0)
        return false;
    SMusicStream& stream = m_pPools->m_Streams[s];
    stream.m_fVolume = fVolumePercent;
    stream.m_Music.setVolume(fVolumePercent < 0 ? 0 : (fVolumePercent > 100 ? 100 : fVolumePercent));
    return true;
}

float CSoundDevice::GetStreamTimeLeft(const SStreamHandle* pHandle) const
{
    const int s = ValidStream(pHandle);
    if (s < 0)
        return 0;
    const sf::Music& music = m_pPools->m_Streams[s].m_Music;
    const sf::SoundSource::Status status = music.getStatus();
    // A paused stream still reports its remaining time, while one that has ended, was stopped or
    // never opened reports 0. A file of 90 s at offset 30 s gives 60.
    if (status != sf::SoundSource::Playing && status != sf::SoundSource::Paused)
        return 0;
    return music.getDuration().asSeconds() - music.getPlayingOffset().asSeconds();
}

float CSoundDevice::GetStreamVolume(const SStreamHandle* pHandle) const
{
    const int s = ValidStream(pHandle);
    return s < 0 ? -1.0f : m_pPools->m_Streams[s].m_fVolume;
}

bool CSoundDevice::IsStreamPlaying(const SStreamHandle* pHandle) const
{
    const int s = ValidStream(pHandle);
    return s >= 0 && m_pPools->m_Streams[s].m_Music.getStatus() == sf::SoundSource::Playing;
}

bool CSoundDevice::IsStreamPaused(const SStreamHandle* pHandle) const
{
    const int s = ValidStream(pHandle);
    return s >= 0 && m_pPools->m_Streams[s].m_bPaused;
}

float CSoundDevice::GetStreamOffset(const SStreamHandle* pHandle) const
{
    const int s = ValidStream(pHandle);
    return s < 0 ? 0.0f : m_pPools->m_Streams[s].m_Music.getPlayingOffset().asSeconds();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] listener
// ---------------------------------------------------------------------------------------------

void CSoundDevice::SetListenerFrame(const float* pDirection, const float* pUp)
{
    // A null pointer keeps the stored vector, so either one can be changed alone. As with the two
    // setters below, the library learns of it only in UpdateListener.
    if (pDirection)
        std::memcpy(m_vListenerDirection, pDirection, sizeof(m_vListenerDirection));
    if (pUp)
        std::memcpy(m_vListenerUp, pUp, sizeof(m_vListenerUp));
}

void CSoundDevice::SetListenerDirection(const float* pDirection)
{
    if (pDirection)
        std::memcpy(m_vListenerDirection, pDirection, sizeof(m_vListenerDirection));
}

void CSoundDevice::SetListenerPosition(const float* pPosition)
{
    if (pPosition)
        std::memcpy(m_vListenerPosition, pPosition, sizeof(m_vListenerPosition));
}

void CSoundDevice::UpdateListener(int /*nContext*/)
{
    const float* p = m_vListenerPosition;
    const float* d = m_vListenerDirection;
    if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]))
        LogPrintf("UpdateListenerInfo :: Position filled with NaN value.");
    if (std::isnan(d[0]) || std::isnan(d[1]) || std::isnan(d[2]))
        LogPrintf("UpdateListenerInfo :: Orientation filled with NaN value.");
    // The library has a single listener for the whole process, and it affects positioned voices.
    // Plain voices and music are set relative to the listener and keep their place when it moves.
    sf::Listener::setPosition(p[0], p[1], p[2]);
    sf::Listener::setDirection(d[0], d[1], d[2]);
    sf::Listener::setUpVector(m_vListenerUp[0], m_vListenerUp[1], m_vListenerUp[2]);
}
