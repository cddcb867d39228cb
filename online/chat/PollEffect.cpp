/*
 * Holds the single installed effect reader; replacing it returns the former one, and reading
 * without one yields null.
 */
#include "online/chat/PollEffect.h"

namespace
{
FPollEffectReader s_pReader = nullptr; // main thread
} // namespace

FPollEffectReader SetPollEffectReader(FPollEffectReader pReader)
{
    FPollEffectReader pOld = s_pReader;
    s_pReader = pReader;
    return pOld;
}

IEffect* ReadPollEffect(const tinyxml2::XMLElement& element)
{
    return s_pReader ? s_pReader(element) : nullptr;
}
