// Fixtures for the video tests: small movies from the movie writer (lossless FFV1 pictures of one solid
// colour per frame, optional 16-bit PCM sound, in a Matroska container), and the names of the process's
// threads.
#pragma once

#include "engine/media/video/VideoWriter.h"

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace videotest
{
struct SColour
{
    uint8_t b, g, r;
};

inline SColour FrameColour(int nFrame)
{
    return SColour{uint8_t(10 + nFrame * 20), uint8_t(200 - nFrame * 15), uint8_t(50 + nFrame * 10)};
}

// Writes nFrames solid-colour frames at nFps; bVideo false writes a sound-only file.
inline bool WriteMovie(const std::string& sPath, int nWidth, int nHeight, int nFrames, int nFps, bool bSound, bool bVideo = true)
{
    SVideoWriteDesc desc;
    desc.m_nWidth = nWidth;
    desc.m_nHeight = nHeight;
    desc.m_nFrames = nFrames;
    desc.m_nFps = nFps;
    desc.m_bVideo = bVideo;
    desc.m_bSound = bSound;
    desc.m_fnPicture = SolidVideoFrames(nWidth, nHeight, [](int32_t nFrame) {
        const SColour c = FrameColour(nFrame);
        return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    });
    return WriteVideoFile(sPath.c_str(), desc);
}

// Names of the threads of this process (as the OS keeps them: at most 15 characters).
inline std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    DIR* pDir = opendir("/proc/self/task");
    if (!pDir)
        return names;
    while (dirent* pEntry = readdir(pDir))
    {
        if (pEntry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + pEntry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    closedir(pDir);
    return names;
}

inline int CountThreads(const char* pszName)
{
    int n = 0;
    for (const std::string& s : ThreadNames())
        n += s == pszName ? 1 : 0;
    return n;
}
} // namespace videotest
