#pragma once
// Small numeric helpers of the connection protocol and the game: a sliding-window sum of integer events
// over a fixed number of time buckets, a 21-value history with its minimum, maximum and mean, and a
// 21-value history that also gives a robust mean of the values close to its reference (the ping and
// clock measurements). Plain records owned by their users; nothing is shared.
#include <cstdint>
#include <memory>

constexpr int32_t kValueHistoryLength = 21;
constexpr int32_t kFilteredReferenceIndex = 11; // the twelfth smallest value is the reference
constexpr float kHistoryUnset = -1.0f;          // a minimum or maximum not taken yet

struct SWindowedSum
{
    std::unique_ptr<int32_t[]> pBuckets;
    int32_t nBuckets = 0;
    float fLastTime = 0.0f;         // seconds
    float fWindow = 0.0f;           // seconds, > 0
    int32_t nSum = 0;
    float fBucketsPerSecond = 0.0f;
    int32_t nCurrent = 0;

    // n buckets (at least 1), then Reset (0, 0). The name is for the caller's logs only.
    void Init(int32_t n, const char* pName);
    void Reset(float fWindow, float fNow);
    // Adds the value at the time; the sum over the window.
    int32_t Add(int32_t nValue, float fNow);
};

struct SValueHistory
{
    float aValues[kValueHistoryLength] = {}; // newest first
    float fMin = 0.0f, fMax = 0.0f, fMean = 0.0f;
};

struct SFilteredHistory
{
    float aValues[kValueHistoryLength] = {}; // newest first
    float aSorted[kValueHistoryLength] = {};
    float fReference = 0.0f, fMean = 0.0f, fDeviation = 0.0f;
    float fCloseMin = 0.0f, fCloseMax = 0.0f, fCloseMean = 0.0f;
};

void PushValueHistory(SValueHistory* pHistory, float fValue);
void ResetValueHistory(SValueHistory* pHistory);
void PushFilteredHistory(SFilteredHistory* pHistory, float fValue);
void ResetFilteredHistory(SFilteredHistory* pHistory);
