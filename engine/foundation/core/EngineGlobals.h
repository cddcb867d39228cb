#pragma once
// Small process-wide values of the engine: the start time, the renderer option byte, the engine seed, the
// two colours shared by the day-and-night cycle and the renderer, and the sleep operations.
#include <cstdint>

double GetEngineStartTime(); // seconds (GetPerfTimeSeconds) when the engine modules came up
void SetEngineStartTime(double fSeconds);
uint8_t GetRendererOption();
void SetRendererOption(uint8_t nOption);

// Stores the engine seed (read by debug colouring).
void InitRandomTable(uint32_t nSeed);
uint32_t GetEngineSeed();

// Colours of four floats; written by the main thread's update, read when the frame is prepared on it.
void GetGlobalColour1(float* pOut);
void GetGlobalColour2(float* pOut);
void SetGlobalColour1(const float* pColour);
void SetGlobalColour2(const float* pColour);

// The running level's two folders, handed over by the level load before it reads anything of the level:
// the layer folder's level folder ("/" and the last part of the level's folder, under the layer folder)
// and the level's own folder (its path up to and including the last separator). Both are bounded to
// kEngineLevelFolderChars - 1 characters; null stores "". Main thread.
inline constexpr int kEngineLevelFolderChars = 512;
void SetEngineLevelFolders(const char* pLayerLevelFolder, const char* pLevelFolder);
const char* GetEngineLayerLevelFolder();
const char* GetEngineLevelFolder();

// Gives up the rest of the time slice.
void SleepZero();
// Sleeps for the milliseconds truncated toward zero (nothing for 0 or less).
void SleepMs(float fMilliseconds);
