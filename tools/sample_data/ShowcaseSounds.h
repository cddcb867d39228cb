#pragma once
// The showcase's scripted sounds: the level's script gives the fish zone its murmur of water through the
// sound manager's world events. A second into play its object asks for a sound record into a script variable
// (event 1701); once the sound manager has stored the record's handle there, the object's reaction makes the
// sound loop (1715), sets its volume for the first listener (1703), its fade-in (1709), its distances (1712,
// 1713) and audible radius (1714), places it at the fish zone (1717: mode positioned, heard by every listener) and starts
// it with the water loop of the sound bank (1750).
#include <cstdint>

class CScriptAssembler;

namespace SampleData
{
// The water loop of the language bank (the rain's loop), bank 0, type 0.
inline constexpr uint32_t kShowcaseWaterSound = 7;
// Its settings, in the events' units: listener mask, volume in hundredths, fade-in in hundredths of a second,
// distances in world units.
inline constexpr uint32_t kShowcaseWaterListeners = 1, kShowcaseWaterVolume = 80, kShowcaseWaterFadeIn = 50;
inline constexpr uint32_t kShowcaseWaterMinDistance = 150, kShowcaseWaterMaxDistance = 700;
inline constexpr uint32_t kShowcaseWaterAudibleRadius = 1200;

// Adds the sound's object and its variable to the showcase's program; the world instance the sound follows.
void ShowcaseSoundObjects(CScriptAssembler& a, uint32_t nInstanceId);
} // namespace SampleData
