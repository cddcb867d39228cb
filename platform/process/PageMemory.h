#pragma once
// Large blocks taken straight from the system's pages: zero-filled, committed as they are first touched,
// given back whole. For blocks of many megabytes that live long (the engine's arenas).
#include <cstddef>

// nBytes rounded up to whole pages; null when the system refuses (the caller logs).
void* PlatformTakePages(size_t nBytes);
// Gives back a block from PlatformTakePages, with the size it was taken with. Null is ignored.
void PlatformGivePages(void* pBlock, size_t nBytes);
