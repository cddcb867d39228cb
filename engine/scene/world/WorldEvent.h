#pragma once
// SWorldEvent: a message from the level script or from engine code to the shell's world-event
// dispatcher, which routes it by id to an instance, the cameras, the effects or the sounds.
#include <cstdint>

constexpr uint32_t kWorldEventMaxArgs = 10;

struct SWorldEvent
{
    uint32_t m_nId = 0;        // event id
    uint32_t m_nArgCount = 0;  // 0 to 10: how many of m_aArgs are meaningful
    // m_aArgs[0] is the event's target (an instance id for ids 0-499, a sound id for 1600-1800);
    // handlers read the low 32 bits of an argument as an id or a number.
    uint64_t m_aArgs[kWorldEventMaxArgs] = {};
};
static_assert(sizeof(SWorldEvent) == 88, "world events keep their 88-byte layout");

// Text arguments (data paths) travel as references that whoever owns the script's texts resolves; an
// argument is never taken as an address. Null without a resolver or for an unknown reference.
using FWorldEventText = const char* (*)(uint64_t nArg);
void SetWorldEventTextResolver(FWorldEventText pfn);
const char* GetWorldEventText(uint64_t nArg);
