#pragma once
// A short history of timed network samples, shared by the replicated transform components. A sample
// type has a float fTime.

#include <cstdint>

// Adds the sample, over the oldest one once the history holds nCapacity samples.
template <class TSample>
void AddToSampleHistory(TSample* pSamples, int32_t& nSamples, int32_t nCapacity, const TSample& sample)
{
    if (nSamples < nCapacity)
    {
        pSamples[nSamples++] = sample;
        return;
    }
    int32_t nOldest = 0;
    for (int32_t i = 1; i < nSamples; ++i)
        if (pSamples[i].fTime < pSamples[nOldest].fTime)
            nOldest = i;
    pSamples[nOldest] = sample;
}

// The samples around t: pBefore the latest before t, pAfter the earliest at or after t (null when none).
template <class TSample>
void BracketSamples(const TSample* pSamples, int32_t nSamples, float t, const TSample*& pBefore,
                    const TSample*& pAfter)
{
    pBefore = nullptr;
    pAfter = nullptr;
    for (int32_t i = 0; i < nSamples; ++i)
    {
        const TSample& s = pSamples[i];
        if (s.fTime < t)
        {
            if (!pBefore || s.fTime > pBefore->fTime)
                pBefore = &s;
        }
        else if (!pAfter || s.fTime < pAfter->fTime)
            pAfter = &s;
    }
}
