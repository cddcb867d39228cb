/*
 * Holds the engine's shared values in file-level variables behind plain getters and setters. There
 * is no locking, so access relies on staying on one thread. Colours and folder names are copied
 * in, which means callers need not keep their buffers alive.
 */
#include "engine/foundation/core/EngineGlobals.h"

#include "engine/foundation/text/BoundedString.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// Main thread only (set during start-up, read by the renderer on the main thread).
double s_fEngineStartTime = 0.0;
uint8_t s_nRendererOption = 0;
char s_sLayerLevelFolder[kEngineLevelFolderChars] = {}; // main thread
char s_sLevelFolder[kEngineLevelFolderChars] = {};
uint32_t s_nEngineSeed = 0;
float s_aColour1[4] = {};
float s_aColour2[4] = {};
} // namespace

double GetEngineStartTime()
{
    return s_fEngineStartTime;
}

void SetEngineStartTime(double fSeconds)
{
    s_fEngineStartTime = fSeconds;
}

uint8_t GetRendererOption()
{
    return s_nRendererOption;
}

void SetRendererOption(uint8_t nOption)
{
    s_nRendererOption = nOption;
}

void InitRandomTable(uint32_t nSeed)
{
    // Only records the seed; no random numbers are generated here.
    s_nEngineSeed = nSeed;
}

uint32_t GetEngineSeed()
{
    return s_nEngineSeed;
}

void GetGlobalColour1(float* pOut)
{
    std::memcpy(pOut, s_aColour1, sizeof(s_aColour1));
}

void GetGlobalColour2(float* pOut)
{
    std::memcpy(pOut, s_aColour2, sizeof(s_aColour2));
}

void SetGlobalColour1(const float* pColour)
{
    std::memcpy(s_aColour1, pColour, sizeof(s_aColour1));
}

void SetGlobalColour2(const float* pColour)
{
    std::memcpy(s_aColour2, pColour, sizeof(s_aColour2));
}

void SleepZero()
{
    std::this_thread::yield();
}

void SleepMs(float fMilliseconds)
{
    // NaN and infinity are caught first because converting them to an integer is undefined. 0.9
    // just yields, while 2.9 sleeps for 2 ms.
    if (!std::isfinite(fMilliseconds) || fMilliseconds < 1.0f)
    {
        std::this_thread::yield(); // a sleep of 0 ms gives up the time slice
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(fMilliseconds)));
}

void SetEngineLevelFolders(const char* pLayerLevelFolder, const char* pLevelFolder)
{
    StringCopyBounded(s_sLayerLevelFolder, sizeof(s_sLayerLevelFolder), pLayerLevelFolder ? pLayerLevelFolder : "");
    StringCopyBounded(s_sLevelFolder, sizeof(s_sLevelFolder), pLevelFolder ? pLevelFolder : "");
}

const char* GetEngineLayerLevelFolder()
{
    // Points at the static buffer, whose contents change with the next SetEngineLevelFolders; copy
    // the text to keep it.
    return s_sLayerLevelFolder;
}

const char* GetEngineLevelFolder()
{
    return s_sLevelFolder;
}
