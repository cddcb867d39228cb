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

// Gives up the rest of the time slice.
void SleepZero();
// Sleeps for the milliseconds truncated toward zero (nothing for 0 or less).
void SleepMs(float fMilliseconds);
