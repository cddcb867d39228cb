#pragma once
// What an applied poll choice runs: spawning NPCs near the player, making players use potions. The
// effects themselves belong to the game; it installs the reader that builds one from a child element of a
// "Choice" of "Interactions.xml".
#include <cstddef>
#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}

// A viewer who voted for the applied choice.
struct SPollVoterRecord
{
    static constexpr size_t kNameLength = 128; // with the terminator
    char sName[kNameLength] = {};
    int32_t nValue = 0;
};

class IEffect
{
public:
    virtual ~IEffect() = default;
    virtual void Apply(const SPollVoterRecord* pRecords, int32_t nCount) = 0;
};

// Builds the effect of a "Spawn" or "Use" element (names compared without regard to case); null for any
// other element. The game installs it; without one, choices carry no effects.
using FPollEffectReader = IEffect* (*)(const tinyxml2::XMLElement& element);
FPollEffectReader SetPollEffectReader(FPollEffectReader pReader);
IEffect* ReadPollEffect(const tinyxml2::XMLElement& element);
