#pragma once
// The effect sounds of the language banks, generated: sound elements at the indexes the effects play. A
// sound record is 8 bytes (the element header), then byte count, rate, bits and channels as 32-bit
// little-endian values, then 16-bit mono samples; the payload given here starts at the byte count.
#include <cstdint>
#include <vector>

struct SEffectSound
{
    uint32_t nIndex;               // in the language bank
    std::vector<uint8_t> record;   // the element's payload (after the element header)
};
// Every effect sound, by increasing index: the weather's (the distant thunder 0-6, the rain's loop 7, the
// lightning's thunder 8-11), the interface's tones (the gauges' 347-348, the feed's 349-352,
// the quick item's 509, the quest screens' 693-697), the bunker's quake and rumble (705, 952), the barrel
// fire's crackle (a low rumble under random pops), the buttons' highlight tick 774 and the hurt player's (impacts, pain voices, last stand
// cries and heartbeat).
std::vector<SEffectSound> MakeEffectSounds();
// The logo bank's sounds (the logo sequence's two logos, two sounds each), by increasing index.
std::vector<SEffectSound> MakeLogoSounds();
// The crackle's length in seconds.
inline constexpr float kFireCrackleSeconds = 6.0f;
