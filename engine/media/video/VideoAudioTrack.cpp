// The video's sound track on OpenAL: 10 buffers streamed through one source.
#include "engine/foundation/debug/Log.h"
#include "engine/media/video/VideoStream_local.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace
{
using SetThreadContextFn = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContextFn = ALCcontext*(ALC_APIENTRY*)();

SetThreadContextFn SetThreadContext()
{
    // The lookup runs once, at the first call, and its result is kept. It is null when the OpenAL
    // library offers no thread-local contexts; Create then refuses to build a track.
    static SetThreadContextFn s_pfn = reinterpret_cast<SetThreadContextFn>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    return s_pfn;
}

GetThreadContextFn GetThreadContext()
{
    static GetThreadContextFn s_pfn = reinterpret_cast<GetThreadContextFn>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    return s_pfn;
}

// Makes the track's context current on this thread only, for the scope.
class CTrackContextScope
{
public:
    explicit CTrackContextScope(void* pContext)
    {
        if (!SetThreadContext() || !GetThreadContext() || !pContext)
            return;
        // Read before the switch, since afterwards the thread would report the track's own
        // context. A thread that had none of its own gets null back, which returns it to the
        // process-wide context.
        m_pPrevious = GetThreadContext()();
        m_bSet = SetThreadContext()(static_cast<ALCcontext*>(pContext)) == ALC_TRUE;
    }
    ~CTrackContextScope()
    {
        if (m_bSet)
            SetThreadContext()(m_pPrevious);
    }
    bool IsSet() const { return m_bSet; }

private:
    ALCcontext* m_pPrevious = nullptr;
    bool m_bSet = false;
};

// Looks the format up by name at run time, since the formats beyond stereo come from an extension.
// 6 channels at 16 bits pick kNames[6][1], AL_FORMAT_51CHN16; 3 and 5 channels have no name and
// give 0. A depth other than 8 counts as 16.
int FormatFor(int nChannels, int nBits)
{
    static const char* const kNames[9][2] = {
        {nullptr, nullptr},
        {"AL_FORMAT_MONO8", "AL_FORMAT_MONO16"},
        {"AL_FORMAT_STEREO8", "AL_FORMAT_STEREO16"},
        {nullptr, nullptr},
        {"AL_FORMAT_QUAD8", "AL_FORMAT_QUAD16"},
        {nullptr, nullptr},
        {"AL_FORMAT_51CHN8", "AL_FORMAT_51CHN16"},
        {"AL_FORMAT_61CHN8", "AL_FORMAT_61CHN16"},
        {"AL_FORMAT_71CHN8", "AL_FORMAT_71CHN16"},
    };
    if (nChannels < 1 || nChannels > 8)
        return 0;
    const char* pszName = kNames[nChannels][nBits == 8 ? 0 : 1];
    if (!pszName)
        return 0;
    const ALenum nFormat = alGetEnumValue(pszName);
    alGetError(); // any error of the lookup is cleared
    // An unknown name may come back as -1 or as 0; both become 0, which Create takes as no format.
    return nFormat == -1 ? 0 : int(nFormat);
}
} // namespace

bool SAudioTrack::Create(int nSampleRate, int nChannels, int nBits)
{
    Destroy();
    if (!SetThreadContext() || !GetThreadContext())
    {
        LogPrintf("Video sound track : OpenAL has no thread-local contexts\n");
        return false;
    }
    ALCdevice* pDevice = alcOpenDevice(nullptr);
    if (!pDevice)
    {
        LogPrintf("Video sound track : no OpenAL device\n");
        return false;
    }
    ALCcontext* pContext = alcCreateContext(pDevice, nullptr);
    if (!pContext)
    {
        alcCloseDevice(pDevice);
        LogPrintf("Video sound track : no OpenAL context\n");
        return false;
    }
    // Stored before the steps that may fail, so that Destroy finds and releases both on the
    // failure paths below.
    m_pDevice = pDevice;
    m_pContext = pContext;
    CTrackContextScope scope(m_pContext);
    if (!scope.IsSet())
    {
        Destroy();
        return false;
    }
    m_nFormat = FormatFor(nChannels, nBits);
    if (m_nFormat == 0)
    {
        LogPrintf("Video sound track : no OpenAL format for %d channels\n", nChannels);
        Destroy();
        return false;
    }
    // OpenAL keeps an error until it is read. Clearing an older one here makes the check below
    // speak only for the two calls in between.
    alGetError();
    alGenSources(1, &m_nSource);
    alGenBuffers(m_nBufferCount, m_Buffers);
    if (alGetError() != AL_NO_ERROR)
    {
        LogPrintf("Video sound track : cannot create the OpenAL source\n");
        Destroy();
        return false;
    }
    // Set only after the source and the buffers exist, because Destroy deletes them only under
    // this flag.
    m_bHasSource = true;
    m_nSampleRate = nSampleRate;
    m_nQueuedSoFar = 0;
    m_fLastTimestamp = 0;
    // One more than the 10 buffers: Queue pushes the new timestamp before it pops the oldest, so
    // 11 are held for a moment.
    m_Timestamps.Create(11);
    alSourcef(m_nSource, AL_GAIN, m_fGain);
    return true;
}

void SAudioTrack::Destroy()
{
    if (m_pContext)
    {
        CTrackContextScope scope(m_pContext);
        if (m_bHasSource)
        {
            // OpenAL does not delete a buffer that is still attached to a source, so the source is
            // stopped, emptied and deleted before its buffers.
            alSourceStop(m_nSource);
            alSourcei(m_nSource, AL_BUFFER, 0);
            alDeleteSources(1, &m_nSource);
            alDeleteBuffers(m_nBufferCount, m_Buffers);
        }
    }
    m_bHasSource = false;
    if (m_pContext)
        alcDestroyContext(static_cast<ALCcontext*>(m_pContext));
    if (m_pDevice)
        alcCloseDevice(static_cast<ALCdevice*>(m_pDevice));
    m_pContext = nullptr;
    m_pDevice = nullptr;
    m_Timestamps.Destroy();
}

bool SAudioTrack::CanTakeBuffer()
{
    if (m_nQueuedSoFar < m_nBufferCount)
        return true;
    CTrackContextScope scope(m_pContext);
    ALint nProcessed = 0;
    alGetSourcei(m_nSource, AL_BUFFERS_PROCESSED, &nProcessed);
    return nProcessed >= 1;
}

int SAudioTrack::QueuedBuffers()
{
    if (!m_bHasSource)
        return 0;
    CTrackContextScope scope(m_pContext);
    ALint nQueued = 0;
    alGetSourcei(m_nSource, AL_BUFFERS_QUEUED, &nQueued);
    return nQueued;
}

bool SAudioTrack::Queue(const void* pSamples, int nBytes, float fTimestamp)
{
    if (!m_bHasSource)
        return false;
    CTrackContextScope scope(m_pContext);
    ALuint nBuffer = 0;
    const bool bFresh = m_nQueuedSoFar < m_nBufferCount;
    if (bFresh)
        nBuffer = m_Buffers[m_nQueuedSoFar];
    else
    {
        alGetError();
        // Fails when no buffer has been played out yet, and the samples are then not queued.
        // CanTakeBuffer tells beforehand whether one is ready.
        alSourceUnqueueBuffers(m_nSource, 1, &nBuffer);
        if (alGetError() != AL_NO_ERROR)
            return false;
    }
    // alBufferData copies the samples, so the caller may reuse pSamples at once.
    alBufferData(nBuffer, m_nFormat, pSamples, nBytes, m_nSampleRate);
    alSourceQueueBuffers(m_nSource, 1, &nBuffer);
    if (bFresh)
        ++m_nQueuedSoFar;
    m_Timestamps.Push(fTimestamp);
    if (!bFresh)
        m_Timestamps.Pop();
    m_fLastTimestamp = fTimestamp;
    return true;
}

bool SAudioTrack::UnqueueOne()
{
    if (!m_bHasSource)
        return false;
    CTrackContextScope scope(m_pContext);
    ALint nProcessed = 0;
    alGetSourcei(m_nSource, AL_BUFFERS_PROCESSED, &nProcessed);
    if (nProcessed < 1)
        return false;
    ALuint nBuffer = 0;
    alSourceUnqueueBuffers(m_nSource, 1, &nBuffer);
    // Keeps the timestamps in step with the source, whose front buffer has just left.
    if (m_Timestamps.Count() > 0)
        m_Timestamps.Pop();
    return true;
}

void SAudioTrack::StartIfStopped()
{
    if (!m_bHasSource)
        return;
    CTrackContextScope scope(m_pContext);
    ALint nState = 0;
    alGetSourcei(m_nSource, AL_SOURCE_STATE, &nState);
    if (nState != AL_PLAYING)
        alSourcePlay(m_nSource);
}

float SAudioTrack::Clock() const
{
    // The buffer playing now is the first one the source has not processed yet; processed buffers stay
    // queued until new sound replaces them, so they are skipped here.
    int nProcessed = 0;
    if (m_bHasSource)
    {
        CTrackContextScope scope(m_pContext);
        ALint n = 0;
        alGetSourcei(m_nSource, AL_BUFFERS_PROCESSED, &n);
        nProcessed = int(n);
    }
    // With 2 buffers processed and the timestamps 1.00, 1.02 and 1.04 queued, entry 2 gives 1.04.
    // When all are processed, Peek finds nothing and the last queued timestamp stands. A track
    // that was not created has no mutex to lock, hence the first test.
    float fTimestamp = 0;
    if (m_Timestamps.m_pMutex && m_Timestamps.Peek(nProcessed, &fTimestamp))
        return fTimestamp;
    return m_fLastTimestamp;
}

void SAudioTrack::SetGain(float fGain)
{
    // Kept even without a source: a gain set before Create is applied when the source is made.
    m_fGain = fGain;
    if (!m_bHasSource)
        return;
    CTrackContextScope scope(m_pContext);
    alSourcef(m_nSource, AL_GAIN, fGain);
}
