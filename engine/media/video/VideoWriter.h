// Movie writer: small movies encoded with FFmpeg's encoders, the files the video player reads. The
// pictures are lossless FFV1 (B, G, R and a pad byte per pixel), the optional sound track mono 16-bit PCM,
// both in a Matroska container (the reader probes the content, so any file name suffix will do). The
// output is bit-exact: no dates, random identifiers or muxer version strings, so with the same encoder
// libraries the same description always gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>

struct SVideoWriteDesc
{
    int32_t m_nWidth = 64;         // 1 to 4096
    int32_t m_nHeight = 36;        // 1 to 4096
    int32_t m_nFrames = 1;         // 1 to 100000 pictures; the sound track lasts as long
    int32_t m_nFps = 10;           // 1 to 1000
    bool m_bVideo = true;          // false: a sound-only file (then m_bSound must be true)
    bool m_bSound = false;
    int32_t m_nSampleRate = 22050; // 1000 to 192000
    // Fills frame nFrame's picture: m_nHeight rows of m_nWidth pixels (B, G, R, pad), nStride bytes apart.
    // Null: black pictures.
    std::function<void(int32_t nFrame, uint8_t* pPixels, int32_t nStride)> m_fnPicture;
    // Fills nCount samples starting at sample nFirst of the track. Null: a quiet sawtooth.
    std::function<void(int64_t nFirst, int16_t* pSamples, int32_t nCount)> m_fnSound;
};

// Writes the movie to szPath (replacing the file). False, with a log line, when the description is out of
// range or a step of the encoding or writing fails; a partly written file may then remain.
bool WriteVideoFile(const char* szPath, const SVideoWriteDesc& desc);

// Writes a sound track alone, as Ogg Vorbis (the spoken track the game plays beside a movie): nSamples mono
// samples at nSampleRate (1000 to 192000) from fnSound (null: the quiet sawtooth). Bit-exact as well. False,
// with a log line, on a bad description or a failed step.
bool WriteSoundTrackFile(const char* szPath, int32_t nSampleRate, int32_t nSamples,
                         const std::function<void(int64_t nFirst, int16_t* pSamples, int32_t nCount)>& fnSound);

// A picture filler for solid frames: fnColour gives frame nFrame's colour as 0xRRGGBB.
std::function<void(int32_t, uint8_t*, int32_t)> SolidVideoFrames(int32_t nWidth, int32_t nHeight,
                                                                 std::function<uint32_t(int32_t nFrame)> fnColour);
