// The video stream: opening a movie, the demux thread, the two decode threads, picking pictures and
// stopping.
//
// [SECTION] open
// [SECTION] demux thread
// [SECTION] video decode thread
// [SECTION] audio decode thread
// [SECTION] presenting and clocks
// [SECTION] stop
#include "engine/foundation/debug/Log.h"
#include "engine/media/video/VideoStream_local.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

namespace
{
constexpr int kMaxPictureSide = 8192;   // texels; larger sizes are refused as bad input
constexpr int kConvertedSamples = 8192; // per channel

const char* AvError(int nError, char* pBuffer, size_t nSize)
{
    av_strerror(nError, pBuffer, nSize);
    return pBuffer;
}

// The formats with a pad byte (choices 2 and 3) are converted with an opaque one (255): the bitmap's
// texture has an alpha channel, and a picture with a clear pad byte would draw transparent.
AVPixelFormat OutputPixelFormat(int nChoice)
{
    static const AVPixelFormat kFormats[8] = {AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR24, AV_PIX_FMT_RGBA, AV_PIX_FMT_BGRA,
                                              AV_PIX_FMT_BGRA,  AV_PIX_FMT_RGBA,  AV_PIX_FMT_ABGR, AV_PIX_FMT_ARGB};
    return (nChoice >= 0 && nChoice < 8) ? kFormats[nChoice] : AV_PIX_FMT_BGRA;
}

void SleepMicroseconds(int n)
{
    std::this_thread::sleep_for(std::chrono::microseconds(n));
}

// *ppContext is filled as soon as the context is allocated, so on a later failure the caller holds
// a half-opened decoder and must release it; OpenStreams does so through FreeAll.
bool OpenDecoder(AVFormatContext* pFormat, int nStream, AVCodecContext** ppContext, const char* pszKind)
{
    const AVCodecParameters* pParams = pFormat->streams[nStream]->codecpar;
    const AVCodec* pCodec = avcodec_find_decoder(pParams->codec_id);
    if (!pCodec)
    {
        LogPrintf("Video : no %s decoder for codec %d\n", pszKind, int(pParams->codec_id));
        return false;
    }
    AVCodecContext* pContext = avcodec_alloc_context3(pCodec);
    if (!pContext)
        return false;
    *ppContext = pContext;
    char szError[128];
    int r = avcodec_parameters_to_context(pContext, pParams);
    if (r >= 0)
    {
        // Set before avcodec_open2 so that the decoder knows the unit of the packet timestamps
        // from the start.
        pContext->pkt_timebase = pFormat->streams[nStream]->time_base;
        r = avcodec_open2(pContext, pCodec, nullptr);
    }
    if (r < 0)
    {
        LogPrintf("Video : cannot open the %s decoder (%s)\n", pszKind, AvError(r, szError, sizeof(szError)));
        return false;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] open
// ---------------------------------------------------------------------------------------------

SVideoStream::~SVideoStream()
{
    // Stop returns early on a stream that is already stopped; FreeAll can be repeated because it
    // clears what it releases.
    Stop();
    FreeAll();
}

bool SVideoStream::Open(const char* pszPath, bool bWithSound, int nPixelFormatChoice)
{
    if (OpenStreams(pszPath, bWithSound, nPixelFormatChoice))
        return true;
    // Nothing was started: the stream is stopped and holds nothing.
    FreeAll();
    m_bRunning = false;
    m_bBuffering = false;
    m_bStopped = true;
    return false;
}

bool SVideoStream::OpenStreams(const char* pszPath, bool bWithSound, int nPixelFormatChoice)
{
    Stop();
    FreeAll();
    m_bBuffering = true;
    m_bHasSound = bWithSound;
    m_bRunning = false;
    m_bDrained = false;
    m_bDemuxDone = false;
    m_bFinished = false;
    m_bStopped = false;
    m_bVideoDone = false;
    m_fPlayerClock = 0;
    m_fPresentedClock = 0;
    m_fWallClock = 0;
    m_nWallClockStart = -1;
    m_nLastShownTimestamp = -1;
    m_nOutputFormat = OutputPixelFormat(nPixelFormatChoice);
    m_nPictureCapacity = 2;

    char szError[128];
    int r = pszPath ? avformat_open_input(&m_pFormat, pszPath, nullptr, nullptr) : AVERROR(EINVAL);
    if (r < 0)
    {
        LogPrintf("Video : cannot open %s (%s)\n", pszPath ? pszPath : "(null)", AvError(r, szError, sizeof(szError)));
        m_pFormat = nullptr;
        FreeAll();
        return false;
    }
    r = avformat_find_stream_info(m_pFormat, nullptr);
    if (r < 0)
    {
        LogPrintf("Video : cannot read the streams of %s (%s)\n", pszPath, AvError(r, szError, sizeof(szError)));
        FreeAll();
        return false;
    }

    m_nVideoStream = -1;
    m_nAudioStream = -1;
    for (unsigned i = 0; i < m_pFormat->nb_streams; ++i)
    {
        const AVMediaType type = m_pFormat->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO)
        {
            if (m_nVideoStream < 0)
                m_nVideoStream = int(i);
            else
                DebugPrintf("WARN: File have multiple video streams, using the first one...");
        }
        else if (type == AVMEDIA_TYPE_AUDIO)
        {
            if (m_nAudioStream < 0)
                m_nAudioStream = int(i);
            else
                DebugPrintf("WARN: File have multiple audio streams, using the first one...");
        }
    }
    if (m_nVideoStream < 0)
    {
        LogPrintf("Video : %s has no video stream\n", pszPath);
        FreeAll();
        return false;
    }
    if (!OpenDecoder(m_pFormat, m_nVideoStream, &m_pVideoCodec, "video"))
    {
        FreeAll();
        return false;
    }
    // A sound decoder that does not open fails the whole movie, unlike OpenAudio further down,
    // whose failure only leaves the movie silent.
    if (m_bHasSound && m_nAudioStream >= 0)
    {
        if (!OpenDecoder(m_pFormat, m_nAudioStream, &m_pAudioCodec, "audio"))
        {
            FreeAll();
            return false;
        }
    }
    else
        m_bHasSound = false;

    m_nPictureWidth = m_pVideoCodec->width;
    m_nPictureHeight = m_pVideoCodec->height;
    // Checked before the scaler and the picture buffers are made from these sizes. At the limit a
    // picture takes 8192 x 8192 x 4 = 268435456 bytes, which still fits an int.
    if (m_nPictureWidth <= 0 || m_nPictureHeight <= 0 || m_nPictureWidth > kMaxPictureSide ||
        m_nPictureHeight > kMaxPictureSide || m_pVideoCodec->pix_fmt == AV_PIX_FMT_NONE)
    {
        LogPrintf("Video : %s has an unusable picture size %d x %d\n", pszPath, m_nPictureWidth, m_nPictureHeight);
        FreeAll();
        return false;
    }
    m_pScaler = sws_getContext(m_nPictureWidth, m_nPictureHeight, m_pVideoCodec->pix_fmt, m_nPictureWidth,
                               m_nPictureHeight, AVPixelFormat(m_nOutputFormat), SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_pScaler)
    {
        LogPrintf("Video : no picture converter for %s\n", pszPath);
        FreeAll();
        return false;
    }
    const AVRational videoBase = m_pFormat->streams[m_nVideoStream]->time_base;
    // Turns stream timestamps into seconds: with a time base of 1/90000, timestamp 180000 is 2.0
    // seconds.
    m_fVideoTimeBase = av_q2d(videoBase);
    if (m_nAudioStream >= 0)
        m_fAudioTimeBase = av_q2d(m_pFormat->streams[m_nAudioStream]->time_base);

    // Run pops a free packet without waiting for one, so the pool must not run dry. The space
    // semaphores let at most 60 packets be out for video and 50 for sound, and the demuxer holds
    // one more: 60 + 50 + 1 = 111.
    const int nPackets = m_nVideoPacketCapacity + m_nAudioPacketCapacity + 1;
    m_FreePackets.Create(nPackets);
    m_VideoPackets.Create(m_nVideoPacketCapacity);
    m_AudioPackets.Create(m_nAudioPacketCapacity);
    for (int i = 0; i < nPackets; ++i)
    {
        AVPacket* pPacket = av_packet_alloc();
        if (!pPacket)
        {
            FreeAll();
            return false;
        }
        m_FreePackets.Push(pPacket);
    }

    m_pVideoFrame = av_frame_alloc();
    m_pAudioFrame = av_frame_alloc();
    m_FreePictures.Create(m_nPictureCapacity);
    m_DecodedPictures.Create(m_nPictureCapacity);
    m_pPictures = new SVideoPicture[size_t(m_nPictureCapacity)];
    m_nPictureCount = m_nPictureCapacity;
    // Alignment 1 packs the rows, so the size divided by the height is the row length: 1920 x 1080
    // in BGRA is 8294400 bytes, or 7680 per row.
    const int nPictureBytes = av_image_get_buffer_size(AVPixelFormat(m_nOutputFormat), m_nPictureWidth, m_nPictureHeight, 1);
    for (int i = 0; i < m_nPictureCount; ++i)
    {
        m_pPictures[i].m_pData = static_cast<uint8_t*>(av_mallocz(size_t(nPictureBytes)));
        m_pPictures[i].m_nLineSize = nPictureBytes / m_nPictureHeight;
        if (!m_pPictures[i].m_pData || !m_pVideoFrame || !m_pAudioFrame)
        {
            FreeAll();
            return false;
        }
        m_FreePictures.Push(&m_pPictures[i]);
    }

    m_pVideoAvailable = CKelvarSemaphore::Create(INT32_MAX);
    m_pAudioAvailable = CKelvarSemaphore::Create(INT32_MAX);
    m_pVideoSpace = CKelvarSemaphore::Create(INT32_MAX);
    m_pAudioSpace = CKelvarSemaphore::Create(INT32_MAX);
    m_pFreePictureSem = CKelvarSemaphore::Create(INT32_MAX);

    if (m_bHasSound && !OpenAudio())
    {
        // No sound track: the video plays on the wall clock.
        m_bHasSound = false;
    }

    m_bRunning = true;
    m_bDrained = false;
    // The container's duration is in AV_TIME_BASE units, 1000000 per second: 12500000 gives 12.5
    // seconds. An unknown duration becomes 0.
    m_fDuration = m_pFormat->duration != AV_NOPTS_VALUE ? float(double(m_pFormat->duration) / AV_TIME_BASE) : 0.0f;
    // One permit for each picture in m_FreePictures, so that a passed Wait in EmitVideoFrame means
    // a picture is there to pop.
    for (int i = 0; i < m_nPictureCount; ++i)
        m_pFreePictureSem->Release();

    m_VideoWorker.m_pStream = this;
    m_AudioWorker.m_pStream = this;
    m_pDemuxThread = CKelvarThread::Create(1024, "VideoStreamWorker");
    m_pVideoThread = CKelvarThread::Create(1024, "VideoWorker");
    SetThread(m_pDemuxThread);
    m_VideoWorker.SetThread(m_pVideoThread);
    if (m_bHasSound)
    {
        m_pAudioThread = CKelvarThread::Create(1024, "AudioWorker");
        m_AudioWorker.SetThread(m_pAudioThread);
    }
    // The threads are all created before the first one starts: at its end the demuxer reads
    // m_pVideoThread and m_pAudioThread to join them.
    m_pVideoThread->Start();
    m_pDemuxThread->Start();
    if (m_pAudioThread)
        m_pAudioThread->Start();
    return true;
}

bool SVideoStream::OpenAudio()
{
    const AVSampleFormat inFormat = m_pAudioCodec->sample_fmt;
    // 8-bit sound stays 8-bit; every other sample format, float included, becomes 16-bit. Both
    // targets are interleaved, as OpenAL expects.
    const bool b8 = inFormat == AV_SAMPLE_FMT_U8 || inFormat == AV_SAMPLE_FMT_U8P;
    m_nOutputSampleFormat = b8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    m_nOutputBytesPerSample = b8 ? 1 : 2;
    const int nChannels = m_pAudioCodec->ch_layout.nb_channels;
    const int nRate = m_pAudioCodec->sample_rate;
    if (nChannels <= 0 || nChannels > 8 || nRate <= 0)
    {
        LogPrintf("Video : unusable sound track (%d channels, %d Hz)\n", nChannels, nRate);
        return false;
    }
    if (!m_Track.Create(nRate, nChannels, b8 ? 8 : 16))
        return false;
    m_nOutputChannels = nChannels;
    // Room for one conversion: for 16-bit stereo 8192 x 2 x 2 = 32768 bytes. swr_convert gets the
    // same kConvertedSamples as its limit.
    m_pConverted = static_cast<uint8_t*>(av_malloc(size_t(kConvertedSamples) * size_t(nChannels) * size_t(m_nOutputBytesPerSample)));

    AVChannelLayout layout;
    if (m_pAudioCodec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&m_pAudioCodec->ch_layout))
        av_channel_layout_default(&layout, nChannels);
    else
        av_channel_layout_copy(&layout, &m_pAudioCodec->ch_layout);
    // Rate and channel layout are the same on both sides, so only the sample format and the
    // interleaving change.
    const int r = swr_alloc_set_opts2(&m_pResampler, &layout, AVSampleFormat(m_nOutputSampleFormat), nRate, &layout,
                                      inFormat, nRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (r < 0 || !m_pConverted || swr_init(m_pResampler) < 0)
    {
        LogPrintf("Video : no audio converter\n");
        swr_free(&m_pResampler);
        av_freep(&m_pConverted);
        m_Track.Destroy();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] demux thread
// ---------------------------------------------------------------------------------------------

void SVideoStream::Run()
{
    // Reading goes on until a read fails and the presenter has found no picture left. m_bDrained
    // stays set once GetPicture has met an empty queue, even early in the movie, so the thread may
    // leave right after the last packet. The decode threads finish what is queued on their own.
    bool bLastRead = true;
    while (m_bRunning && (bLastRead || !m_bDrained))
    {
        AVPacket* pPacket = m_FreePackets.Pop();
        if (av_read_frame(m_pFormat, pPacket) < 0)
        {
            av_packet_unref(pPacket);
            m_FreePackets.Push(pPacket);
            bLastRead = false;
            if (m_bLoop && m_bRunning)
            {
                // Three ways back to the start, tried in turn until one works: frame number 0,
                // timestamp 0, then whatever point the demuxer finds nearest to time 0.
                bLastRead = av_seek_frame(m_pFormat, m_nVideoStream, 0, AVSEEK_FLAG_FRAME | AVSEEK_FLAG_BACKWARD) >= 0 ||
                            av_seek_frame(m_pFormat, m_nVideoStream, 0, AVSEEK_FLAG_BACKWARD) >= 0 ||
                            avformat_seek_file(m_pFormat, -1, INT64_MIN, 0, INT64_MAX, 0) >= 0;
                if (!bLastRead)
                    LogPrintf("Video : cannot loop, the file does not seek\n");
            }
            else
                SleepMicroseconds(1000); // the end of the file: wait for the presenter to drain
            continue;
        }
        bLastRead = true;
        if (pPacket->stream_index == m_nVideoStream)
        {
            // Blocks while 60 video packets are out, which keeps the demuxer from running ahead of
            // the decoder. Stop also releases this semaphore with no slot behind it, so m_bRunning
            // is checked again before the push.
            m_pVideoSpace->Wait();
            if (m_bRunning)
            {
                // Pushed first, then announced: the decode thread pops as soon as its wait ends.
                m_VideoPackets.Push(pPacket);
                m_pVideoAvailable->Release();
                continue;
            }
        }
        else if (pPacket->stream_index == m_nAudioStream && m_bHasSound)
        {
            m_pAudioSpace->Wait();
            if (m_bRunning)
            {
                m_AudioPackets.Push(pPacket);
                m_pAudioAvailable->Release();
                continue;
            }
        }
        av_packet_unref(pPacket);
        m_FreePackets.Push(pPacket);
    }
    // Set before the releases: the one extra permit wakes a decode thread that finds its queue
    // empty and must then see that no more will come. With 3 packets queued, the fourth wake ends
    // the loop.
    m_bDemuxDone = true;
    m_pVideoAvailable->Release();
    m_pAudioAvailable->Release();
    // Joined here, so that Stop only has to join this thread.
    if (m_pVideoThread)
        m_pVideoThread->Join();
    if (m_pAudioThread)
        m_pAudioThread->Join();
    m_bFinished = true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] video decode thread
// ---------------------------------------------------------------------------------------------

void SVideoWorker::Run()
{
    m_pStream->RunVideo();
}

void SAudioWorker::Run()
{
    m_pStream->RunAudio();
}

bool SVideoStream::EmitVideoFrame()
{
    // Decoding halts here while no picture is free. The packet queue then fills and the demuxer
    // halts in turn, so the presenter sets the pace of the whole chain.
    m_pFreePictureSem->Wait();
    if (!m_bRunning)
        return false;
    SVideoPicture* pPicture = m_FreePictures.Pop();
    uint8_t* dst[4] = {pPicture->m_pData, nullptr, nullptr, nullptr};
    int dstLines[4] = {pPicture->m_nLineSize, 0, 0, 0};
    sws_scale(m_pScaler, m_pVideoFrame->data, m_pVideoFrame->linesize, 0, m_nPictureHeight, dst, dstLines);
    // Falls back to the frame's own pts, then to 0, when no estimated time is available.
    int64_t nTimestamp = m_pVideoFrame->best_effort_timestamp;
    if (nTimestamp == AV_NOPTS_VALUE)
        nTimestamp = m_pVideoFrame->pts != AV_NOPTS_VALUE ? m_pVideoFrame->pts : 0;
    pPicture->m_nTimestamp = nTimestamp;
    m_DecodedPictures.Push(pPicture);
    // Cleared after the push: the audio thread holds its sound back until a picture is queued.
    m_bBuffering = false;
    return true;
}

void SVideoStream::DecodeVideoPacket(AVPacket* pPacket)
{
    // A null packet puts the decoder into draining, in which it gives out the pictures it still
    // holds. A packet that the decoder refuses is skipped and the movie goes on.
    if (avcodec_send_packet(m_pVideoCodec, pPacket) < 0)
        return;
    // One packet may yield no picture or several. A negative result ends the loop, whether the
    // decoder needs more input or has reached its end.
    while (m_bRunning && avcodec_receive_frame(m_pVideoCodec, m_pVideoFrame) >= 0)
    {
        const bool bEmitted = EmitVideoFrame();
        av_frame_unref(m_pVideoFrame);
        if (!bEmitted)
            return;
    }
}

void SVideoStream::RunVideo()
{
    // One permit for each slot of m_VideoPackets, 60 in all; from here on the demuxer takes one
    // per packet and this thread gives it back.
    for (int i = 0; i < m_nVideoPacketCapacity; ++i)
        m_pVideoSpace->Release();
    // One permit is taken per packet, so the pop below finds one; the extra permit from the
    // demuxer's end comes after m_bDemuxDone is set.
    m_pVideoAvailable->Wait();
    while (m_bRunning)
    {
        if (m_bDemuxDone && m_VideoPackets.Count() == 0)
        {
            // The decoder may still hold delayed pictures.
            DecodeVideoPacket(nullptr);
            break;
        }
        AVPacket* pPacket = m_VideoPackets.Pop();
        DecodeVideoPacket(pPacket);
        av_packet_unref(pPacket); // the packet's data goes as it returns to the free queue
        // Returned to the pool before the space is released: the other way round, the demuxer
        // could find the free queue empty.
        m_FreePackets.Push(pPacket);
        m_pVideoSpace->Release();
        m_pVideoAvailable->Wait();
    }
    m_bVideoDone = true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] audio decode thread
// ---------------------------------------------------------------------------------------------

void SVideoStream::DecodeAudioPacket(AVPacket* pPacket)
{
    if (avcodec_send_packet(m_pAudioCodec, pPacket) < 0)
        return;
    while (m_bRunning && avcodec_receive_frame(m_pAudioCodec, m_pAudioFrame) >= 0)
    {
        uint8_t* out[1] = {m_pConverted};
        const int nSamples = swr_convert(m_pResampler, out, kConvertedSamples,
                                         const_cast<const uint8_t**>(m_pAudioFrame->extended_data), m_pAudioFrame->nb_samples);
        int64_t nTimestamp = m_pAudioFrame->best_effort_timestamp;
        if (nTimestamp == AV_NOPTS_VALUE)
            nTimestamp = m_pAudioFrame->pts != AV_NOPTS_VALUE ? m_pAudioFrame->pts : 0;
        av_frame_unref(m_pAudioFrame);
        if (nSamples <= 0)
            continue;
        // No sound is queued before the first picture, nor beyond what the track can take. Sound that the
        // pictures have already passed (a player stepped by a game clock that runs ahead of the output) is
        // dropped instead of waited for: it would only play late, and waiting would hold back the demuxer
        // and with it the pictures.
        const float fEnd = float(double(nTimestamp) * m_fAudioTimeBase + double(nSamples) / double(m_Track.m_nSampleRate));
        // Polls, since the wait can end through the track, the pictures' clock or a stop; the two
        // checks below find out which.
        while (m_bRunning && (m_bBuffering || !m_Track.CanTakeBuffer()) && !IsSoundLate(fEnd))
            SleepMicroseconds(100);
        if (!m_bRunning)
            return;
        if (IsSoundLate(fEnd))
            continue;
        // nSamples counts per channel: 1024 samples of 16-bit stereo are 1024 x 2 x 2 = 4096
        // bytes. The timestamp is that of the first sample.
        m_Track.Queue(m_pConverted, nSamples * m_nOutputChannels * m_nOutputBytesPerSample,
                      float(double(nTimestamp) * m_fAudioTimeBase));
        // Called after each queued buffer, because a new source is not playing yet and a playing
        // one stops by itself when it runs dry.
        m_Track.StartIfStopped();
    }
}

void SVideoStream::RunAudio()
{
    // The same scheme as in RunVideo, with 50 slots.
    for (int i = 0; i < m_nAudioPacketCapacity; ++i)
        m_pAudioSpace->Release();
    m_pAudioAvailable->Wait();
    while (m_bRunning)
    {
        if (m_bDemuxDone && m_AudioPackets.Count() == 0)
            break;
        AVPacket* pPacket = m_AudioPackets.Pop();
        DecodeAudioPacket(pPacket);
        av_packet_unref(pPacket);
        m_FreePackets.Push(pPacket);
        m_pAudioSpace->Release();
        m_pAudioAvailable->Wait();
    }
    // Let the queued sound play out; ends once nothing is queued (or at a stop).
    while (m_bRunning && m_Track.QueuedBuffers() > 0)
    {
        // A played buffer counts as queued until it is taken off, so without this call the loop
        // would not end before a stop.
        m_Track.UnqueueOne();
        SleepMicroseconds(200);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] presenting and clocks
// ---------------------------------------------------------------------------------------------

SVideoPicture* SVideoStream::GetPicture(float fClock)
{
    SVideoPicture* pOldest = nullptr;
    // A closed stream has no mutex and is treated as empty. An empty queue also tells the demuxer,
    // through m_bDrained, that it need not wait at the end of the file.
    if (!m_DecodedPictures.m_pMutex || !m_DecodedPictures.Peek(0, &pOldest))
    {
        m_bDrained = true;
        return nullptr;
    }
    // The oldest picture is still in the future: it stays queued for a later call.
    if (double(pOldest->m_nTimestamp) * m_fVideoTimeBase > double(fClock))
        return nullptr;
    if (pOldest->m_nTimestamp < m_nLastShownTimestamp)
    {
        // The video looped: its clocks restart.
        m_nWallClockStart = -1;
        m_fPlayerClock = 0;
    }
    m_nLastShownTimestamp = pOldest->m_nTimestamp;
    for (;;)
    {
        // Looks for the picture nearest to the clock and recycles the ones it passes. At clock
        // 0.50 with 0.40 and 0.48 queued, the first is 0.10 away and the second only 0.02, so 0.40
        // goes back to the free queue and 0.48 is returned. At equal distance the later one wins.
        SVideoPicture* pPicture = m_DecodedPictures.Pop();
        SVideoPicture* pNext = nullptr;
        if (!m_DecodedPictures.Peek(0, &pNext))
        {
            // The picture handed out does not go back to the free queue here, so the video thread
            // cannot write into it meanwhile.
            m_pShownPicture = pPicture;
            return pPicture;
        }
        const double fThis = std::fabs(double(pPicture->m_nTimestamp) * m_fVideoTimeBase - double(fClock));
        const double fNext = std::fabs(double(pNext->m_nTimestamp) * m_fVideoTimeBase - double(fClock));
        if (fThis < fNext)
        {
            m_pShownPicture = pPicture;
            return pPicture;
        }
        m_FreePictures.Push(pPicture);
        m_pFreePictureSem->Release();
    }
}

// m_bVideoDone is tested first: in the other order a last picture could be queued between the two
// tests and be missed.
bool SVideoStream::HasPresentedAll() const
{
    // The video thread queues its last picture before it ends.
    return m_bVideoDone && (!m_DecodedPictures.m_pMutex || m_DecodedPictures.Count() == 0);
}

bool SVideoStream::IsSoundLate(float fEnd) const
{
    // A looping movie's sound starts again from 0 before its pictures do: it is never late.
    return !m_bLoop && !m_bBuffering && fEnd < m_fPresentedClock.load();
}

void SVideoStream::UpdateWallClock()
{
    // The difference is taken in whole microseconds before it is narrowed, as a float could not
    // hold the absolute time exactly: 2500000 gives 2.5 seconds.
    const int64_t nNow = av_gettime();
    if (m_nWallClockStart < 0)
        m_nWallClockStart = nNow;
    m_fWallClock = float(double(nNow - m_nWallClockStart) / 1e6);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] stop
// ---------------------------------------------------------------------------------------------

void SVideoStream::Stop()
{
    // Makes a second call harmless. Stop must not run on one of the stream's own threads, since
    // the join below would then wait for itself.
    if (m_bStopped)
        return;
    m_bFinished = true;
    // Cleared before the releases below, so that a thread woken by them sees the stop and does not
    // pop from an empty queue.
    m_bRunning = false;
    m_bStopped = true;
    m_fPlayerClock = 0;
    m_bBuffering = false;
    // Wake the threads that may wait: the video thread on a free picture, the demuxer on packet space.
    if (m_pFreePictureSem)
        m_pFreePictureSem->Release();
    if (m_pVideoSpace)
        m_pVideoSpace->Release();
    if (m_pAudioSpace)
        m_pAudioSpace->Release();
    if (m_pDemuxThread)
        m_pDemuxThread->Join(); // the demuxer wakes and joins the decode threads
    CKelvarThread::Destroy(m_pDemuxThread);
    CKelvarThread::Destroy(m_pVideoThread);
    CKelvarThread::Destroy(m_pAudioThread);
    m_pDemuxThread = m_pVideoThread = m_pAudioThread = nullptr;
    // The threads use the decoders, queues and semaphores up to their last step, so these are
    // freed only after the join.
    FreeAll();
}

// Also clears a half-opened stream: the releases accept what was not created, and pointers are
// reset, so a second call finds nothing to free.
void SVideoStream::FreeAll()
{
    // Relies on the threads having ended: each one returns its packet to a queue, so these three
    // hold them all. A queue that was not created has no mutex and cannot be counted.
    for (SQueue<AVPacket*>* pQueue : {&m_FreePackets, &m_VideoPackets, &m_AudioPackets})
    {
        if (pQueue->m_pMutex)
            while (pQueue->Count() > 0)
            {
                AVPacket* pPacket = pQueue->Pop();
                av_packet_free(&pPacket);
            }
        pQueue->Destroy();
    }
    m_Track.Destroy();
    av_freep(&m_pConverted);
    swr_free(&m_pResampler);
    avcodec_free_context(&m_pAudioCodec);
    for (CKelvarSemaphore** ppSem : {&m_pVideoAvailable, &m_pAudioAvailable, &m_pVideoSpace, &m_pAudioSpace, &m_pFreePictureSem})
    {
        delete *ppSem;
        *ppSem = nullptr;
    }
    sws_freeContext(m_pScaler);
    m_pScaler = nullptr;
    av_frame_free(&m_pVideoFrame);
    av_frame_free(&m_pAudioFrame);
    // The picture queues hold only pointers into m_pPictures; the pixels and the array are freed
    // below.
    m_FreePictures.Destroy();
    m_DecodedPictures.Destroy();
    if (m_pPictures)
        for (int i = 0; i < m_nPictureCount; ++i)
            av_freep(&m_pPictures[i].m_pData);
    delete[] m_pPictures;
    m_pPictures = nullptr;
    m_nPictureCount = 0;
    m_pShownPicture = nullptr;
    avcodec_free_context(&m_pVideoCodec);
    if (m_pFormat)
        avformat_close_input(&m_pFormat);
    m_pFormat = nullptr;
    m_nVideoStream = m_nAudioStream = -1;
}
