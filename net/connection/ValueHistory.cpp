/*
 * Keeps running statistics of numbers as they arrive. The windowed sum is a ring of time buckets:
 * Add moves to the bucket of the given time and takes expired buckets out of the total on the way,
 * so Init must run first. The two histories push a value into a fixed array and recompute their
 * figures from all of it.
 */
#include "net/connection/ValueHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void SWindowedSum::Init(int32_t n, const char*)
{
    nBuckets = n > 0 ? n : 1;
    pBuckets = std::make_unique<int32_t[]>(size_t(nBuckets));
    Reset(0.0f, 0.0f);
}

void SWindowedSum::Reset(float fNewWindow, float fNow)
{
    if (!pBuckets)
        return;
    std::fill(pBuckets.get(), pBuckets.get() + nBuckets, 0);
    fWindow = fNewWindow;
    fLastTime = fNow;
    nSum = 0;
    // A window of 0 would divide by 0: it keeps one bucket per second.
    fBucketsPerSecond = fNewWindow > 0.0f ? 1.0f / (fNewWindow / float(nBuckets)) : 1.0f;
    // The bucket is the time in bucket units, wrapped round the ring: a window of 2 s in 4 buckets
    // gives 2 per second, so 3.7 s is unit 7 and bucket 3.
    nCurrent = int32_t(int64_t(std::trunc(fBucketsPerSecond * fNow)) % nBuckets);
    if (nCurrent < 0)
        nCurrent += nBuckets;
}

int32_t SWindowedSum::Add(int32_t nValue, float fNow)
{
    if (!pBuckets)
        return 0;
    int32_t nTarget = int32_t(int64_t(std::trunc(fNow * fBucketsPerSecond)) % nBuckets);
    if (nTarget < 0)
        nTarget += nBuckets;
    // After a whole window without an Add every bucket is out of date, and the walk below could
    // stop short, since the target index repeats once per window.
    if (fNow - fLastTime >= fWindow)
    {
        Reset(fWindow, fNow);
        pBuckets[nCurrent] = nValue;
        nSum = nValue;
        return nValue;
    }
    while (nCurrent != nTarget)
    {
        // The bucket entered holds counts from the previous round of the ring.
        nCurrent = (nCurrent + 1) % nBuckets;
        nSum -= pBuckets[nCurrent];
        pBuckets[nCurrent] = 0;
    }
    pBuckets[nCurrent] += nValue;
    nSum += nValue;
    fLastTime = fNow;
    return nSum;
}

namespace
{
// Shifts toward the old end, or fills the whole history when its newest value is 0 (empty); then stores
// the new value as the newest.
void ValueHistoryPush(float* pValues, float fValue)
{
    if (pValues[0] != 0.0f) // a NaN counts as not 0
        std::memmove(pValues + 1, pValues, sizeof(float) * (kValueHistoryLength - 1));
    else
        std::fill(pValues, pValues + kValueHistoryLength, fValue);
    pValues[0] = fValue;
}
} // namespace

void PushValueHistory(SValueHistory* pHistory, float fValue)
{
    ValueHistoryPush(pHistory->aValues, fValue);
    float fMin = kHistoryUnset, fMax = kHistoryUnset, fSum = 0.0f;
    for (float f : pHistory->aValues)
    {
        if (fMin < 0.0f || fMin > f)
            fMin = f;
        if (f > fMax)
            fMax = f;
        fSum += f;
    }
    pHistory->fMin = fMin;
    pHistory->fMax = fMax;
    pHistory->fMean = fSum / float(kValueHistoryLength);
}

void ResetValueHistory(SValueHistory* pHistory)
{
    *pHistory = SValueHistory{};
}

// One outlier barely moves fCloseMean: twenty values of 0.05 and one of 1.0 give a deviation of
// about 0.2, so the 1.0 is left out and the mean stays 0.05.
void PushFilteredHistory(SFilteredHistory* pHistory, float fValue)
{
    ValueHistoryPush(pHistory->aValues, fValue);
    std::memcpy(pHistory->aSorted, pHistory->aValues, sizeof(pHistory->aSorted));
    std::sort(pHistory->aSorted, pHistory->aSorted + kValueHistoryLength);
    pHistory->fReference = pHistory->aSorted[kFilteredReferenceIndex];
    float fSum = 0.0f, fSquares = 0.0f;
    for (float f : pHistory->aValues)
    {
        fSum += f;
        fSquares += f * f;
    }
    const float fMean = fSum / float(kValueHistoryLength);
    const float fVariance = fSquares / float(kValueHistoryLength) - fMean * fMean;
    pHistory->fMean = fMean;
    // Rounding can take the variance of equal values just below 0, where sqrt would give NaN.
    pHistory->fDeviation = fVariance > 0.0f ? std::sqrt(fVariance) : 0.0f;
    float fMin = kHistoryUnset, fMax = kHistoryUnset, fCloseSum = 0.0f;
    int32_t nClose = 0;
    for (float f : pHistory->aValues)
    {
        if (std::fabs(f - pHistory->fReference) > pHistory->fDeviation)
            continue;
        if (fMin < 0.0f || fMin > f)
            fMin = f;
        if (f > fMax)
            fMax = f;
        fCloseSum += f;
        ++nClose;
    }
    pHistory->fCloseMin = fMin;
    pHistory->fCloseMax = fMax;
    pHistory->fCloseMean = nClose > 0 ? fCloseSum / float(nClose) : fMean;
}

void ResetFilteredHistory(SFilteredHistory* pHistory)
{
    *pHistory = SFilteredHistory{};
}
