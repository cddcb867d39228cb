/*
 * Stateless index arithmetic for moving through a list by entry or by page.
 */
#include "ui/framework/menus/ListNavigation.h"

#include <algorithm>

namespace ListNavigation
{
int32_t Wrap(int32_t nFrom, int32_t nStep, int32_t nCount)
{
    if (nCount <= 0)
        return nFrom;
    // The second modulo lifts a negative remainder: from 0 by -1 in 5 entries, -1 becomes 4.
    return ((nFrom + nStep) % nCount + nCount) % nCount;
}

int32_t Clamp(int32_t nFrom, int32_t nStep, int32_t nCount)
{
    if (nCount <= 0)
        return nFrom;
    return std::clamp(nFrom + nStep, 0, nCount - 1);
}

int32_t PreviousPageStart(int32_t nStart, int32_t nPageSize)
{
    return std::max(nStart - nPageSize, 0);
}

// No upper limit is applied, so the caller must compare the result with its entry count.
int32_t NextPageStart(int32_t nStart, int32_t nPageSize)
{
    return nStart + nPageSize;
}
} // namespace ListNavigation
