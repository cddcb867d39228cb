#pragma once
// Reading the data of an animation custom key and the random draws its sounds use, shared by the game
// instances and the standalone engine instances. Main thread.
#include <cstdint>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimStore.h"

// Reads the key's data fields in order (little-endian); false once the data runs out (the key is then ignored).
class CKeyReader
{
public:
    explicit CKeyReader(const SAnimCustomKey& key)
        : m_Bytes(key.m_pData, key.m_pData && key.m_nDataBytes > 0 ? size_t(key.m_nDataBytes) : 0)
    {
    }
    bool Read(int32_t* pOut) { return m_Bytes.ReadI32(*pOut); }
    bool Read(float* pOut) { return m_Bytes.ReadF32(*pOut); }

private:
    LittleEndian::CReader m_Bytes;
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

// The data of the sound keys and the effect key that the game instances and the standalone instances both
// play, each read whole or not at all.

// Key 0: one sound, played when a roll of 0..100 falls in [min, max).
struct SChanceSoundKey
{
    int32_t nSound = -1;
    float fVolume = 1.0f, fMin = 0.0f, fMax = 0.0f, fPitch = 1.0f;
    bool Read(CKeyReader& data)
    {
        return data.Read(&nSound) && data.Read(&fVolume) && data.Read(&fMin) && data.Read(&fMax) &&
               data.Read(&fPitch);
    }
    bool Rolled() const
    {
        const float fRoll = RollPercent();
        return fMin <= fRoll && fRoll < fMax;
    }
};

// Key 2: an effect by subtype, with two integer arguments.
struct SEffectKey
{
    int32_t nSubtype = 0, a = 0, b = 0;
    bool Read(CKeyReader& data) { return data.Read(&nSubtype) && data.Read(&a) && data.Read(&b); }
};

// Key 7: a sound drawn from a range of ids, with its listener value.
struct SRangeSoundKey
{
    int32_t nFirst = 0, nLast = 0;
    float fVolume = 1.0f, fPitch = 1.0f, fListener = 0.0f;
    bool Read(CKeyReader& data)
    {
        return data.Read(&nFirst) && data.Read(&nLast) && data.Read(&fVolume) && data.Read(&fPitch) &&
               data.Read(&fListener);
    }
};
