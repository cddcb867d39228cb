/*
 * Converts 64-bit ids to and from decimal text, refusing anything but plain digits that fit.
 */
#include "net/lobby/SteamIds.h"

#include <cstdio>

namespace Network
{

bool Int64FromText(const char* pText, size_t nLength, uint64_t* pOut)
{
    *pOut = 0;
    if (!pText)
        return false;
    if (nLength > kMaxIdText)
        nLength = kMaxIdText;
    uint64_t nValue = 0;
    size_t i = 0;
    for (; i < nLength && pText[i] != '\0'; ++i)
    {
        const char c = pText[i];
        if (c < '0' || c > '9')
            return false;
        const uint64_t nDigit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so nValue never wraps. With 1844674407370955161 read so far, a
        // next digit 5 gives exactly 2^64 - 1 and passes, while 6 is refused.
        if (nValue > (UINT64_MAX - nDigit) / 10u)
            return false;
        nValue = nValue * 10u + nDigit;
    }
    if (i == 0)
        return false;
    *pOut = nValue;
    return true;
}

void UInt64ToString(char* pBuffer, size_t nSize, uint64_t nId)
{
    if (!pBuffer || nSize == 0)
        return;
    // The longest id has 20 digits, so 21 bytes hold any id uncut.
    std::snprintf(pBuffer, nSize, "%llu", static_cast<unsigned long long>(nId));
}

} // namespace Network
