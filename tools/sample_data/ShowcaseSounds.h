#pragma once
// The showcase's scripted sounds: the level's script gives the fish zone its murmur of water through the
// sound manager's world events. A second into play its object asks for a sound record into a script variable
// (event 1701); once the sound manager has stored the record's handle there, the object's reaction makes the
// sound loop (1715), places it at the fish zone (1717: mode positioned, heard by every listener) and starts
// it with the water loop of the sound bank (1750).
#include <cstdint>

class CScriptAssembler;

namespace SampleData
{
// The water loop of the language bank (the rain's loop), bank 0, type 0.
inline constexpr uint32_t kShowcaseWaterSound = 7;

// Adds the sound's object and its variable to the showcase's program; the world instance the sound follows.
void ShowcaseSoundObjects(CScriptAssembler& a, uint32_t nInstanceId);
} // namespace SampleData
