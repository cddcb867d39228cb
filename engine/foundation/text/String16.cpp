/*
 * Measures, copies, joins and compares 0-terminated 16-bit strings without allocating; appending
 * first walks the destination to its end, so it must already hold a terminated string.
 */
#include "engine/foundation/text/String16.h"

size_t WStrLen(const uint16_t* pString)
{
    if (!pString)
        return 0;
    size_t n = 0;
    while (pString[n])
        ++n;
    return n;
}

uint16_t* WStrCopy(const uint16_t* pSource, uint16_t* pDest)
{
    uint16_t* p = pDest;
    // The 0 is copied before the test ends the loop.
    while ((*p++ = *pSource++) != 0)
    {
    }
    return pDest;
}

uint16_t* WStrCat(const uint16_t* pSource, uint16_t* pDest)
{
    WStrCopy(pSource, pDest + WStrLen(pDest));
    return pDest;
}

uint16_t* WStrAppendChar(uint16_t nCode, uint16_t* pDest)
{
    const size_t n = WStrLen(pDest);
    pDest[n] = nCode;
    pDest[n + 1] = 0;
    return pDest;
}

int WStrCmp(const uint16_t* pA, const uint16_t* pB)
{
    for (;; ++pA, ++pB)
    {
        if (*pA != *pB)
            return *pA < *pB ? -1 : 1;
        if (*pA == 0)
            return 0;
    }
}
