/*
 * Folds a text into a 32-bit id in one pass; null gives 5381, like an empty text.
 */
#include "game/data/database/StringId.h"

uint32_t HashStringId(const char* pText)
{
    uint32_t h = 5381;
    if (!pText)
        return h;
    for (const char* p = pText; *p; ++p)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}
