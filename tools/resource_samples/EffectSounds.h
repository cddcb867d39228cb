#pragma once
// The effect sounds of the language banks, generated: sound records (the layout the sound banks read: 8
// unused bytes, then byte count, rate, bits and channels as 32-bit little-endian values, then 16-bit mono
// samples) at the indexes the effects play.
#include <cstdint>
#include <vector>

struct SEffectSound
{
    uint32_t nIndex;               // in the language bank
    std::vector<uint8_t> record;   // the element's payload
};
// Every effect sound, by increasing index: the barrel fire's crackle (a low rumble under random pops).
std::vector<SEffectSound> MakeEffectSounds();
// The crackle's length in seconds.
inline constexpr float kFireCrackleSeconds = 6.0f;
