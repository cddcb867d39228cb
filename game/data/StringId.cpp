/*
 * Hashes a name one unsigned byte at a time; null and empty text both give 5381.
 */
#include "game/data/StringId.h"

uint32_t HashStringId(const char* pText)
{
    uint32_t h = 5381;
    if (!pText)
        return h;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pText); *p; ++p)
        h = (h * 33u) ^ *p;
    return h;
}
