// Private parts of the video player: the bounded queues, the OpenAL sound track, the stream and its
// three workers. Threads: main (open, update, present, stop), "VideoStreamWorker" (demux),
// "VideoWorker" (video decode), "AudioWorker" (audio decode and the sound track).
#pragma once

#include "engine/foundation/threads/Thread.h"

#include <atomic>
#include <cstdint>

struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

// Fixed-capacity ring whose push and pop run under its own mutex. It never checks for full or empty:
// the semaphores of the stream guarantee both.
template <typename T>
struct SQueue
{
    T* m_pEntries = nullptr;
    int32_t m_nCapacity = 0;
    int32_t m_nWrite = 0;
    int32_t m_nRead = 0;
    int32_t m_nCount = 0;
    CKelvarMutex* m_pMutex = nullptr; // guards the indices, the count and the entries

    void Create(int nCapacity)
    {
        Destroy();
        m_pEntries = new T[size_t(nCapacity)]();
        m_nCapacity = nCapacity;
        m_nWrite = m_nRead = m_nCount = 0;
        m_pMutex = CKelvarMutex::Create();
    }
    void Destroy()
    {
        delete[] m_pEntries;
        m_pEntries = nullptr;
        delete m_pMutex;
        m_pMutex = nullptr;
        m_nCapacity = m_nWrite = m_nRead = m_nCount = 0;
    }
    void Push(T value)
    {
        CKelvarMutexLock lock(m_pMutex);
        m_pEntries[m_nWrite] = value;
        m_nWrite = (m_nWrite + 1) % m_nCapacity;
        ++m_nCount;
    }
    T Pop()
    {
        CKelvarMutexLock lock(m_pMutex);
        T value = m_pEntries[m_nRead];
        m_nRead = (m_nRead + 1) % m_nCapacity;
        --m_nCount;
        return value;
    }
    // The entry nIndex places behind the oldest; false when the queue holds fewer.
    bool Peek(int nIndex, T* pOut) const
    {
        CKelvarMutexLock lock(m_pMutex);
        if (nIndex >= m_nCount)
            return false;
        *pOut = m_pEntries[(m_nRead + nIndex) % m_nCapacity];
        return true;
    }
    int Count() const
    {
        CKelvarMutexLock lock(m_pMutex);
        return m_nCount;
    }
};

struct SVideoPicture
{
    uint8_t* m_pData = nullptr; // width x height x 4 bytes, rows packed
    int32_t m_nLineSize = 0;
    int64_t m_nTimestamp = 0;   // packet time-base units
};

// The sound track: 10 OpenAL buffers streamed through one source, with the timestamps of the queued
// buffers. It owns an OpenAL device and context of its own and makes the context current only on the
// calling thread (thread-local context), so the audio library of the sound manager is not disturbed.
struct SAudioTrack
{
    SQueue<float> m_Timestamps;   // seconds, capacity 11
    int32_t m_nBufferCount = 10;
    int32_t m_nSampleRate = 0;
    int32_t m_nFormat = 0;        // OpenAL format
    std::atomic<int32_t> m_nQueuedSoFar{0}; // buffers used so far (fresh ones first)
    float m_fGain = 1.0f;
    std::atomic<float> m_fLastTimestamp{0}; // seconds
    uint32_t m_nSource = 0;
    bool m_bHasSource = false;
    uint32_t m_Buffers[10] = {};
    void* m_pDevice = nullptr;    // ALCdevice
    void* m_pContext = nullptr;   // ALCcontext

    bool Create(int nSampleRate, int nChannels, int nBits);
    void Destroy();
    bool CanTakeBuffer();
    bool Queue(const void* pSamples, int nBytes, float fTimestamp);
    bool UnqueueOne();
    int QueuedBuffers();
    void StartIfStopped();
    float Clock() const;
    void SetGain(float fGain);
};

struct SVideoStream;

struct SVideoWorker : public CKelvarThreadWorker
{
    SVideoStream* m_pStream = nullptr;
    void Run() override;
    void RequestStop() override {}
};

struct SAudioWorker : public CKelvarThreadWorker
{
    SVideoStream* m_pStream = nullptr;
    void Run() override;
    void RequestStop() override {}
};

struct SVideoStream : public CKelvarThreadWorker
{
    // Flags: plain bytes written by one side and polled by the other (atomics here).
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopped{true};
    std::atomic<bool> m_bBuffering{false};
    std::atomic<bool> m_bDrained{false};
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bDemuxDone{false};
    std::atomic<bool> m_bLoop{false};
    std::atomic<bool> m_bHasSound{false};
    std::atomic<bool> m_bVideoDone{false}; // the video thread has ended: every picture has been queued

    int32_t m_nPictureHeight = 0;
    int32_t m_nPictureWidth = 0;
    int32_t m_nOutputFormat = 0; // AVPixelFormat

    AVFormatContext* m_pFormat = nullptr;
    SwsContext* m_pScaler = nullptr;
    SwrContext* m_pResampler = nullptr;
    int32_t m_nOutputSampleFormat = 0; // AVSampleFormat
    AVCodecContext* m_pVideoCodec = nullptr;
    AVCodecContext* m_pAudioCodec = nullptr;
    AVFrame* m_pVideoFrame = nullptr;
    AVFrame* m_pAudioFrame = nullptr;
    uint8_t* m_pConverted = nullptr;   // 8192 samples per channel
    int32_t m_nOutputChannels = 0;
    int32_t m_nOutputBytesPerSample = 0;
    int32_t m_nVideoStream = -1;
    int32_t m_nAudioStream = -1;
    double m_fVideoTimeBase = 0;       // seconds per packet time-base unit
    double m_fAudioTimeBase = 0;

    int32_t m_nVideoPacketCapacity = 60;
    int32_t m_nAudioPacketCapacity = 50;
    int32_t m_nPictureCapacity = 2;
    SQueue<AVPacket*> m_FreePackets;
    SQueue<AVPacket*> m_VideoPackets;
    SQueue<AVPacket*> m_AudioPackets;
    SQueue<SVideoPicture*> m_FreePictures;
    SQueue<SVideoPicture*> m_DecodedPictures;
    SVideoPicture* m_pShownPicture = nullptr;
    SVideoPicture* m_pPictures = nullptr;
    int32_t m_nPictureCount = 0;

    CKelvarSemaphore* m_pVideoAvailable = nullptr;
    CKelvarSemaphore* m_pAudioAvailable = nullptr;
    CKelvarSemaphore* m_pVideoSpace = nullptr;
    CKelvarSemaphore* m_pAudioSpace = nullptr;
    CKelvarSemaphore* m_pFreePictureSem = nullptr;

    SVideoWorker m_VideoWorker;
    CKelvarThread* m_pVideoThread = nullptr;
    SAudioWorker m_AudioWorker;
    CKelvarThread* m_pAudioThread = nullptr;
    CKelvarThread* m_pDemuxThread = nullptr;

    SAudioTrack m_Track;

    int64_t m_nLastShownTimestamp = -1; // packet time-base units
    float m_fPlayerClock = 0;           // seconds
    float m_fWallClock = 0;             // seconds
    int64_t m_nWallClockStart = -1;     // microseconds
    float m_fDuration = 0;              // seconds
    std::atomic<float> m_fPresentedClock{0}; // seconds: the clock of the latest presentation

    ~SVideoStream() override;
    bool Open(const char* pszPath, bool bWithSound, int nPixelFormatChoice);
    void Stop();
    SVideoPicture* GetPicture(float fClock);
    // Whether every picture of the movie has been taken by the presenter (never for a looping movie).
    bool HasPresentedAll() const;
    // Whether sound ending at fEnd (seconds) comes too late for the pictures, which have passed it.
    bool IsSoundLate(float fEnd) const;
    void UpdateWallClock();

    // Demux thread.
    void Run() override;
    void RequestStop() override {}
    // Decode loops of the two workers.
    void RunVideo();
    void RunAudio();

private:
    bool OpenStreams(const char* pszPath, bool bWithSound, int nPixelFormatChoice);
    bool OpenAudio();
    void FreeAll();
    void DecodeVideoPacket(AVPacket* pPacket);
    bool EmitVideoFrame();
    void DecodeAudioPacket(AVPacket* pPacket);
};
