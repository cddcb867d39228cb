#pragma once
// Reading the data of an animation custom key and the random draws its sounds use, shared by the game
// instances and the standalone engine instances. Main thread.
#include <cstdint>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimStore.h"

// Reads the key's data fields in order; false once the data runs out (the key is then ignored).
class CKeyReader
{
public:
    explicit CKeyReader(const SAnimCustomKey& key) : m_pData(key.m_pData), m_nLeft(key.m_pData ? key.m_nDataBytes : 0) {}
    template <class T> bool Read(T* pOut)
    {
        if (m_nLeft < static_cast<int32_t>(sizeof(T)))
            return false;
        std::memcpy(pOut, m_pData, sizeof(T));
        m_pData += sizeof(T);
        m_nLeft -= static_cast<int32_t>(sizeof(T));
        return true;
    }

private:
    const uint8_t* m_pData;
    int32_t m_nLeft;
};

// first + a random integer in [0, last - first]; false (logged) for a range whose last id is below its first.
inline bool PickSoundInRange(int32_t nFirst, int32_t nLast, int32_t* pOut)
{
    if (nLast < nFirst)
    {
        LogPrintf("Custom key: sound range %d..%d ends below its start, skipped\n", nFirst, nLast);
        return false;
    }
    const int64_t nSpan = int64_t(nLast) - nFirst + 1;
    *pOut = static_cast<int32_t>(nFirst + RandomInt(static_cast<int>(nSpan > 0x7FFFFFFF ? 0x7FFFFFFF : nSpan)));
    return true;
}

// A roll of 100 x a draw of 0..32767 over 32767.
inline float RollPercent()
{
    return 100.0f * RandomFloat();
}
