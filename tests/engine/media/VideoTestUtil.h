// Fixtures for the video tests: small movies encoded with FFmpeg's own encoders (lossless FFV1 pictures
// of one solid colour per frame, optional 16-bit PCM sound, in a Matroska container), and the names of
// the process's threads.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace videotest
{
// The members follow the byte order in which WriteMovie stores a pixel: blue, green, red.
struct SColour
{
    uint8_t b, g, r;
};

// Gives each frame a colour a test can compute for itself: frame 2 is blue 50, green 170, red 70.
// The casts wrap modulo 256, first for blue at frame 13, where 270 becomes 14.
inline SColour FrameColour(int nFrame)
{
    return SColour{uint8_t(10 + nFrame * 20), uint8_t(200 - nFrame * 15), uint8_t(50 + nFrame * 10)};
}

namespace detail
{
// Moves the packets the encoder has ready into the file. A negative receive result ends the loop,
// as when the encoder wants another frame or has been flushed; false means that a write failed.
inline bool Drain(AVCodecContext* pCodec, AVStream* pStream, AVFormatContext* pOut)
{
    AVPacket* pPacket = av_packet_alloc();
    while (avcodec_receive_packet(pCodec, pPacket) >= 0)
    {
        // The muxer may replace the stream's time base when the header is written. Matroska counts
        // milliseconds, so at 25 frames a second packet time 3 becomes 120.
        av_packet_rescale_ts(pPacket, pCodec->time_base, pStream->time_base);
        pPacket->stream_index = pStream->index;
        // This call takes over the packet's data and leaves the packet blank, so one packet serves
        // the whole loop and only its shell is freed at the end.
        if (av_interleaved_write_frame(pOut, pPacket) < 0)
        {
            av_packet_free(&pPacket);
            return false;
        }
    }
    av_packet_free(&pPacket);
    return true;
}
} // namespace detail

// Writes nFrames solid-colour frames at nFps; bVideo false writes a sound-only file.
inline bool WriteMovie(const std::string& sPath, int nWidth, int nHeight, int nFrames, int nFps, bool bSound, bool bVideo = true)
{
    AVFormatContext* pOut = nullptr;
    if (avformat_alloc_output_context2(&pOut, nullptr, "matroska", sPath.c_str()) < 0)
        return false;
    AVCodecContext* pVideo = nullptr;
    AVCodecContext* pAudio = nullptr;
    AVStream* pVideoStream = nullptr;
    AVStream* pAudioStream = nullptr;
    // After the first failure bOk keeps the later encoding steps from running, and control still
    // reaches the cleanup at the end.
    bool bOk = true;
    if (bVideo)
    {
        const AVCodec* pCodec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        pVideoStream = avformat_new_stream(pOut, nullptr);
        pVideo = avcodec_alloc_context3(pCodec);
        pVideo->width = nWidth;
        pVideo->height = nHeight;
        pVideo->pix_fmt = AV_PIX_FMT_0RGB32;
        pVideo->time_base = AVRational{1, nFps};
        pVideo->framerate = AVRational{nFps, 1};
        // The container stores codec headers once, up front. The flag must be set before the
        // encoder opens, because opening produces those headers and the parameter copy below
        // passes them to the stream.
        if (pOut->oformat->flags & AVFMT_GLOBALHEADER)
            pVideo->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        bOk = bOk && avcodec_open2(pVideo, pCodec, nullptr) >= 0 &&
              avcodec_parameters_from_context(pVideoStream->codecpar, pVideo) >= 0;
        pVideoStream->time_base = pVideo->time_base;
    }
    const int nRate = 22050;
    if (bSound && bOk)
    {
        const AVCodec* pCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        pAudioStream = avformat_new_stream(pOut, nullptr);
        pAudio = avcodec_alloc_context3(pCodec);
        pAudio->sample_fmt = AV_SAMPLE_FMT_S16;
        pAudio->sample_rate = nRate;
        av_channel_layout_default(&pAudio->ch_layout, 1);
        pAudio->time_base = AVRational{1, nRate};
        bOk = bOk && avcodec_open2(pAudio, pCodec, nullptr) >= 0 &&
              avcodec_parameters_from_context(pAudioStream->codecpar, pAudio) >= 0;
        pAudioStream->time_base = pAudio->time_base;
    }
    // Both streams must exist with their parameters by now, since the header describes them.
    bOk = bOk && avio_open(&pOut->pb, sPath.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(pOut, nullptr) >= 0;

    AVFrame* pFrame = av_frame_alloc();
    AVFrame* pSamples = av_frame_alloc();
    // Whole samples per movie frame: 882 at 25 frames a second; at 24 it is 918, with the
    // remainder dropped. nFps must be positive even for a sound-only file.
    const int nSamplesPerFrame = nRate / nFps;
    for (int i = 0; bOk && i < nFrames; ++i)
    {
        if (pVideo)
        {
            // Drops the previous buffer, which the encoder may still reference, instead of drawing
            // over it. It also clears the format and size, so they are set again for each frame.
            av_frame_unref(pFrame);
            pFrame->format = pVideo->pix_fmt;
            pFrame->width = nWidth;
            pFrame->height = nHeight;
            bOk = av_frame_get_buffer(pFrame, 0) >= 0;
            const SColour c = FrameColour(i);
            for (int y = 0; bOk && y < nHeight; ++y)
                for (int x = 0; x < nWidth; ++x)
                {
                    // Rows are found through linesize, as FFmpeg may pad them beyond nWidth * 4
                    // bytes.
                    uint8_t* p = pFrame->data[0] + y * pFrame->linesize[0] + x * 4;
                    p[0] = c.b;
                    p[1] = c.g;
                    p[2] = c.r;
                    p[3] = 0;
                }
            pFrame->pts = i;
            bOk = bOk && avcodec_send_frame(pVideo, pFrame) >= 0 && detail::Drain(pVideo, pVideoStream, pOut);
        }
        // One chunk of sound follows each picture, so both tracks advance together.
        if (pAudio && bOk)
        {
            av_frame_unref(pSamples);
            pSamples->format = AV_SAMPLE_FMT_S16;
            pSamples->sample_rate = nRate;
            av_channel_layout_default(&pSamples->ch_layout, 1);
            pSamples->nb_samples = nSamplesPerFrame;
            bOk = av_frame_get_buffer(pSamples, 0) >= 0;
            int16_t* s = reinterpret_cast<int16_t*>(pSamples->data[0]);
            for (int k = 0; bOk && k < nSamplesPerFrame; ++k)
                s[k] = int16_t((k % 50) * 200 - 5000);
            // Counted in samples, to match the 1/22050 time base: at 25 frames a second chunk 2
            // starts at 1764.
            pSamples->pts = int64_t(i) * nSamplesPerFrame;
            bOk = bOk && avcodec_send_frame(pAudio, pSamples) >= 0 && detail::Drain(pAudio, pAudioStream, pOut);
        }
    }
    // A null frame tells the encoder that the input has ended, so it releases the packets it held
    // back. This has to come before the trailer closes the file.
    if (pVideo && bOk)
        bOk = avcodec_send_frame(pVideo, nullptr) >= 0 && detail::Drain(pVideo, pVideoStream, pOut);
    if (pAudio && bOk)
        bOk = avcodec_send_frame(pAudio, nullptr) >= 0 && detail::Drain(pAudio, pAudioStream, pOut);
    if (bOk)
        bOk = av_write_trailer(pOut) >= 0;
    av_frame_free(&pFrame);
    av_frame_free(&pSamples);
    avcodec_free_context(&pVideo);
    avcodec_free_context(&pAudio);
    // Null if the file was never opened. It is closed before the format context that holds the
    // pointer is freed.
    if (pOut->pb)
        avio_closep(&pOut->pb);
    avformat_free_context(pOut);
    return bOk;
}

// Names of the threads of this process (as the OS keeps them: at most 15 characters).
inline std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    // Linux keeps one directory here for each thread of the process.
    DIR* pDir = opendir("/proc/self/task");
    if (!pDir)
        return names;
    while (dirent* pEntry = readdir(pDir))
    {
        if (pEntry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + pEntry->d_name + "/comm");
        std::string name;
        // A thread can end between the listing and this read; the read then fails and the thread
        // is left out.
        if (std::getline(comm, name))
            names.push_back(name);
    }
    closedir(pDir);
    return names;
}

// Compares whole names, so a pszName of more than 15 characters can't match.
inline int CountThreads(const char* pszName)
{
    int n = 0;
    for (const std::string& s : ThreadNames())
        n += s == pszName ? 1 : 0;
    return n;
}
} // namespace videotest
