// The movie writer over FFmpeg's encoders and Matroska muxer, bit-exact.
#include "engine/media/video/VideoWriter.h"

#include "engine/foundation/debug/Log.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace
{
// Sends the encoder's finished packets to the muxer.
bool Drain(AVCodecContext* pCodec, AVStream* pStream, AVFormatContext* pOut)
{
    AVPacket* pPacket = av_packet_alloc();
    if (!pPacket)
        return false;
    bool bOk = true;
    // A negative result is the normal way out: the encoder wants another frame first, or it has
    // been flushed and is empty. One frame may give no packet or several, hence the loop.
    while (bOk && avcodec_receive_packet(pCodec, pPacket) >= 0)
    {
        // Packets come out in the encoder's time base, but writing the header may have changed the
        // stream's. With a stream that counts milliseconds, picture 3 at 10 fps goes from 3 to
        // 300.
        av_packet_rescale_ts(pPacket, pCodec->time_base, pStream->time_base);
        pPacket->stream_index = pStream->index;
        // The muxer takes over the packet's data and may hold it back until it can order sound and
        // picture packets by time.
        bOk = av_interleaved_write_frame(pOut, pPacket) >= 0;
        av_packet_unref(pPacket);
    }
    av_packet_free(&pPacket);
    return bOk;
}

// Opens an encoder for a new stream of pOut; null when the encoder is missing or refuses the settings.
AVCodecContext* OpenStream(AVFormatContext* pOut, AVCodecID nCodec, const std::function<void(AVCodecContext*)>& fnSetup,
                           AVStream** ppStream, const AVCodec* pCodec = nullptr)
{
    if (!pCodec)
        pCodec = avcodec_find_encoder(nCodec);
    if (!pCodec)
        return nullptr;
    // The stream belongs to pOut from here on, so the failure paths below leave it for
    // avformat_free_context and free only the encoder.
    AVStream* pStream = avformat_new_stream(pOut, nullptr);
    AVCodecContext* pContext = pStream ? avcodec_alloc_context3(pCodec) : nullptr;
    if (!pContext)
        return nullptr;
    // Size, format and time base must be in place before avcodec_open2, which reads them. The
    // flags are added afterwards so that the setup cannot overwrite them.
    fnSetup(pContext);
    pContext->flags |= AV_CODEC_FLAG_BITEXACT;
    // One thread keeps the encoding independent of the number of cores in the machine.
    pContext->thread_count = 1;
    // Such containers keep the codec's setup data in the file header instead of in the packets,
    // and the encoder has to know this before it opens.
    if (pOut->oformat->flags & AVFMT_GLOBALHEADER)
        pContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The parameters are copied only after the open, because opening is what fills in the
    // encoder's extra data that the header needs.
    if (avcodec_open2(pContext, pCodec, nullptr) < 0 || avcodec_parameters_from_context(pStream->codecpar, pContext) < 0)
    {
        avcodec_free_context(&pContext);
        return nullptr;
    }
    // This is only a request to the muxer, which may pick another unit when the header is written;
    // Drain converts for that reason.
    pStream->time_base = pContext->time_base;
    *ppStream = pStream;
    return pContext;
}

bool InRange(int32_t n, int32_t nMin, int32_t nMax)
{
    return n >= nMin && n <= nMax;
}

void FillSamples(const std::function<void(int64_t, int16_t*, int32_t)>& fnSound, int64_t nFirst, int16_t* pData,
                 int32_t nCount)
{
    if (fnSound)
        fnSound(nFirst, pData, nCount);
    else
        for (int32_t k = 0; k < nCount; ++k)
            pData[k] = int16_t(((nFirst + k) % 50) * 200 - 5000);
}

// Encodes nCount mono samples from sample nFirst on, in one frame; the encoder takes 16-bit samples or
// planar floats.
bool SendSamples(AVCodecContext* pAudio, AVStream* pStream, AVFormatContext* pOut, AVFrame* pSamples,
                 const std::function<void(int64_t, int16_t*, int32_t)>& fnSound, int64_t nFirst, int32_t nCount)
{
    // The encoder may still hold a reference to the last buffer, so each call drops ours and
    // allocates a new one. The unref also clears the format fields, which is why they are set
    // again.
    av_frame_unref(pSamples);
    pSamples->format = pAudio->sample_fmt;
    pSamples->sample_rate = pAudio->sample_rate;
    av_channel_layout_default(&pSamples->ch_layout, 1);
    pSamples->nb_samples = nCount;
    if (av_frame_get_buffer(pSamples, 0) < 0)
        return false;
    if (pAudio->sample_fmt == AV_SAMPLE_FMT_S16)
        FillSamples(fnSound, nFirst, reinterpret_cast<int16_t*>(pSamples->data[0]), nCount);
    else
    {
        std::vector<int16_t> samples(static_cast<size_t>(nCount));
        FillSamples(fnSound, nFirst, samples.data(), nCount);
        // With one channel, planar data has a single plane, so data[0] holds the whole block.
        // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
        float* pData = reinterpret_cast<float*>(pSamples->data[0]);
        for (int32_t k = 0; k < nCount; ++k)
            pData[k] = float(samples[size_t(k)]) / 32768.0f;
    }
    // Both callers set the time base to one sample, so the sample index is the timestamp.
    pSamples->pts = nFirst;
    return avcodec_send_frame(pAudio, pSamples) >= 0 && Drain(pAudio, pStream, pOut);
}
} // namespace

std::function<void(int32_t, uint8_t*, int32_t)> SolidVideoFrames(int32_t nWidth, int32_t nHeight,
                                                                 std::function<uint32_t(int32_t)> fnColour)
{
    // The size and the colour function are captured by value, so the filler can outlive this
    // call's arguments.
    return [nWidth, nHeight, fnColour](int32_t nFrame, uint8_t* pPixels, int32_t nStride) {
        const uint32_t nRgb = fnColour(nFrame);
        for (int32_t y = 0; y < nHeight; ++y)
            for (int32_t x = 0; x < nWidth; ++x)
            {
                // Rows are stepped by nStride, which may be larger than nWidth * 4. The colour
                // 0x112233 is stored as the bytes 33, 22, 11, 00.
                uint8_t* p = pPixels + y * nStride + x * 4;
                p[0] = uint8_t(nRgb);
                p[1] = uint8_t(nRgb >> 8);
                p[2] = uint8_t(nRgb >> 16);
                p[3] = 0;
            }
    };
}

bool WriteVideoFile(const char* szPath, const SVideoWriteDesc& desc)
{
    if (!szPath || !szPath[0] || !InRange(desc.m_nWidth, 1, 4096) || !InRange(desc.m_nHeight, 1, 4096) ||
        !InRange(desc.m_nFrames, 1, 100000) || !InRange(desc.m_nFps, 1, 1000) ||
        !InRange(desc.m_nSampleRate, 1000, 192000) || (!desc.m_bVideo && !desc.m_bSound))
    {
        LogPrintf("Video writer: bad movie description for %s\n", szPath ? szPath : "(null)");
        return false;
    }
    AVFormatContext* pOut = nullptr;
    // The muxer is chosen by name, so the suffix of szPath plays no part.
    if (avformat_alloc_output_context2(&pOut, nullptr, "matroska", szPath) < 0 || !pOut)
    {
        LogPrintf("Video writer: no Matroska muxer for %s\n", szPath);
        return false;
    }
    pOut->flags |= AVFMT_FLAG_BITEXACT;

    AVStream* pVideoStream = nullptr;
    AVStream* pAudioStream = nullptr;
    AVCodecContext* pVideo = nullptr;
    AVCodecContext* pAudio = nullptr;
    bool bOk = true;
    if (desc.m_bVideo)
    {
        pVideo = OpenStream(pOut, AV_CODEC_ID_FFV1, [&desc](AVCodecContext* p) {
            p->width = desc.m_nWidth;
            p->height = desc.m_nHeight;
            // This format is a 32-bit word in native byte order; on a little-endian machine its
            // bytes lie as B, G, R, pad, the order m_fnPicture writes.
            p->pix_fmt = AV_PIX_FMT_0RGB32;
            p->time_base = AVRational{1, desc.m_nFps};
            p->framerate = AVRational{desc.m_nFps, 1};
        }, &pVideoStream);
        bOk = pVideo != nullptr;
    }
    if (bOk && desc.m_bSound)
    {
        pAudio = OpenStream(pOut, AV_CODEC_ID_PCM_S16LE, [&desc](AVCodecContext* p) {
            p->sample_fmt = AV_SAMPLE_FMT_S16;
            p->sample_rate = desc.m_nSampleRate;
            av_channel_layout_default(&p->ch_layout, 1);
            p->time_base = AVRational{1, desc.m_nSampleRate};
        }, &pAudioStream);
        bOk = pAudio != nullptr;
    }
    if (!bOk)
        LogPrintf("Video writer: cannot set up the encoders for %s\n", szPath);
    // The header describes the streams, so it can be written only after both encoders are open.
    if (bOk && (avio_open(&pOut->pb, szPath, AVIO_FLAG_WRITE) < 0 || avformat_write_header(pOut, nullptr) < 0))
    {
        LogPrintf("Video writer: cannot open %s for writing\n", szPath);
        bOk = false;
    }

    // Allocated even after a failure above; the loop is then skipped and the shared cleanup at the
    // end frees them.
    AVFrame* pFrame = av_frame_alloc();
    AVFrame* pSamples = av_frame_alloc();
    bOk = bOk && pFrame && pSamples;
    // Each picture's time span of sound, the remainders spread so the track ends with the last picture.
    int64_t nSamplesWritten = 0;
    for (int32_t i = 0; bOk && i < desc.m_nFrames; ++i)
    {
        if (pVideo)
        {
            av_frame_unref(pFrame);
            pFrame->format = pVideo->pix_fmt;
            pFrame->width = desc.m_nWidth;
            pFrame->height = desc.m_nHeight;
            bOk = av_frame_get_buffer(pFrame, 0) >= 0;
            if (bOk && desc.m_fnPicture)
                desc.m_fnPicture(i, pFrame->data[0], pFrame->linesize[0]);
            else if (bOk)
                for (int32_t y = 0; y < desc.m_nHeight; ++y)
                    std::fill_n(pFrame->data[0] + y * pFrame->linesize[0], desc.m_nWidth * 4, uint8_t(0));
            // The video time base is 1/fps, so the picture's index is its timestamp.
            pFrame->pts = i;
            bOk = bOk && avcodec_send_frame(pVideo, pFrame) >= 0 && Drain(pVideo, pVideoStream, pOut);
        }
        if (pAudio && bOk)
        {
            // The end is worked out from the start of the track, so rounding never adds up. At
            // 22050 Hz and 24 fps the ends are 918, 1837, 2756 and 3675, giving blocks of 918,
            // 919, 919 and 919. The 64-bit product matters: 100000 pictures at 192000 Hz exceed 32
            // bits.
            const int64_t nEnd = int64_t(i + 1) * desc.m_nSampleRate / desc.m_nFps;
            const int32_t nCount = int32_t(nEnd - nSamplesWritten);
            if (nCount <= 0)
                continue;
            bOk = SendSamples(pAudio, pAudioStream, pOut, pSamples, desc.m_fnSound, nSamplesWritten, nCount);
            nSamplesWritten = nEnd;
        }
    }
    // A null frame tells the encoder that no more input follows, so it gives up what it still
    // holds. Both encoders must be emptied before the trailer closes the file.
    if (pVideo && bOk)
        bOk = avcodec_send_frame(pVideo, nullptr) >= 0 && Drain(pVideo, pVideoStream, pOut);
    if (pAudio && bOk)
        bOk = avcodec_send_frame(pAudio, nullptr) >= 0 && Drain(pAudio, pAudioStream, pOut);
    if (bOk)
        bOk = av_write_trailer(pOut) >= 0;
    // pb is set only once the file has been opened, so a failed encoder setup is not reported a
    // second time here.
    if (!bOk && pOut->pb)
        LogPrintf("Video writer: writing %s failed\n", szPath);
    av_frame_free(&pFrame);
    av_frame_free(&pSamples);
    avcodec_free_context(&pVideo);
    avcodec_free_context(&pAudio);
    // avformat_free_context does not close the file, so it is closed first, while pOut still holds
    // the handle.
    if (pOut->pb)
        avio_closep(&pOut->pb);
    avformat_free_context(pOut);
    return bOk;
}

bool WriteSoundTrackFile(const char* szPath, int32_t nSampleRate, int32_t nSamples,
                         const std::function<void(int64_t, int16_t*, int32_t)>& fnSound)
{
    // The upper bound is ten minutes at 192000 Hz, 115200000 samples, which still fits in 32 bits.
    if (!szPath || !szPath[0] || !InRange(nSampleRate, 1000, 192000) || !InRange(nSamples, 1, 192000 * 600))
    {
        LogPrintf("Video writer: bad sound track description for %s\n", szPath ? szPath : "(null)");
        return false;
    }
    // Looked up by name because a search by codec id could return a different Vorbis encoder. It
    // is null when FFmpeg was built without this library.
    const AVCodec* pCodec = avcodec_find_encoder_by_name("libvorbis");
    AVFormatContext* pOut = nullptr;
    if (!pCodec || avformat_alloc_output_context2(&pOut, nullptr, "ogg", szPath) < 0 || !pOut)
    {
        LogPrintf("Video writer: no Ogg Vorbis writer for %s\n", szPath);
        return false;
    }
    pOut->flags |= AVFMT_FLAG_BITEXACT;
    AVStream* pStream = nullptr;
    AVCodecContext* pAudio = OpenStream(pOut, pCodec->id, [nSampleRate, pCodec](AVCodecContext* p) {
        p->sample_fmt = pCodec->sample_fmts ? pCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        p->sample_rate = nSampleRate;
        av_channel_layout_default(&p->ch_layout, 1);
        p->time_base = AVRational{1, nSampleRate};
    }, &pStream, pCodec);
    // SendSamples can fill only these two formats; it would write floats into anything that is not
    // 16-bit.
    bool bOk = pAudio != nullptr && (pAudio->sample_fmt == AV_SAMPLE_FMT_FLTP || pAudio->sample_fmt == AV_SAMPLE_FMT_S16);
    if (!bOk)
        LogPrintf("Video writer: cannot set up the sound encoder for %s\n", szPath);
    if (bOk && (avio_open(&pOut->pb, szPath, AVIO_FLAG_WRITE) < 0 || avformat_write_header(pOut, nullptr) < 0))
    {
        LogPrintf("Video writer: cannot open %s for writing\n", szPath);
        bOk = false;
    }
    AVFrame* pSamples = av_frame_alloc();
    bOk = bOk && pSamples;
    // Encoders with a fixed frame size take exactly that many samples a frame (the last may be short).
    const int32_t nChunk = bOk && pAudio->frame_size > 0 ? pAudio->frame_size : 1024;
    // With the fallback of 1024, a track of 2500 samples goes out as 1024, 1024 and 452.
    for (int64_t nFirst = 0; bOk && nFirst < nSamples; nFirst += nChunk)
        bOk = SendSamples(pAudio, pStream, pOut, pSamples, fnSound, nFirst,
                          int32_t(std::min<int64_t>(nChunk, nSamples - nFirst)));
    if (bOk)
        bOk = avcodec_send_frame(pAudio, nullptr) >= 0 && Drain(pAudio, pStream, pOut) && av_write_trailer(pOut) >= 0;
    if (!bOk && pOut->pb)
        LogPrintf("Video writer: writing %s failed\n", szPath);
    av_frame_free(&pSamples);
    avcodec_free_context(&pAudio);
    if (pOut->pb)
        avio_closep(&pOut->pb);
    avformat_free_context(pOut);
    return bOk;
}
