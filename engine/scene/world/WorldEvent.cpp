/*
 * Keeps one process-wide resolver callback and forwards text lookups to it.
 */
#include "engine/scene/world/WorldEvent.h"

namespace
{
FWorldEventText s_pfnText = nullptr; // main thread
}

void SetWorldEventTextResolver(FWorldEventText pfn)
{
    s_pfnText = pfn;
}

const char* GetWorldEventText(uint64_t nArg)
{
    return s_pfnText ? s_pfnText(nArg) : nullptr;
}
