#pragma once
// What a search on the navigation mesh takes and answers: the query filter over the polygons' flags, and
// the height a free-position search leaves when it finds nothing.
#include <cstdint>

constexpr float kNoSpawnHeight = -100000.0f;

// Navigation query filter: polygons with any of the include flags and none of the exclude flags.
struct SNavQueryFilter
{
    uint16_t m_nIncludeFlags = 0xFFFF;
    uint16_t m_nExcludeFlags = 0;
};
