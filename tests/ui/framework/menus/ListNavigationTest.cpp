// The index steps of a list's highlight: wrapping round, held at the ends, passing over entries that
// cannot be chosen, and the pages' first rows.
#include "ui/framework/menus/ListNavigation.h"

#include <gtest/gtest.h>

#include <string>
#include <cstdint>

namespace
{
struct SStepCase
{
    int32_t nFrom, nStep, nCount, nWrapped, nClamped;
};

TEST(ListNavigation, WrapGoesRoundAndClampStopsAtTheEnds)
{
    const SStepCase cases[] = {
        {0, 1, 4, 1, 1},   // forward inside the list
        {3, 1, 4, 0, 3},   // forward off the last entry
        {0, -1, 4, 3, 0},  // back off the first entry
        {2, -1, 4, 1, 1},  // back inside the list
        {0, 1, 1, 0, 0},   // one entry: both stay on it
        {-1, 1, 4, 0, 0},  // from before the first entry
        {4, -1, 4, 3, 3},  // from after the last entry
        {6, 1, 4, 3, 3},   // a stale index past the end
        {1, 9, 4, 2, 3},   // a long step
        {1, -9, 4, 0, 0},  // a long step back
        {2, 1, 0, 2, 2},   // an empty list keeps the index
        {2, -1, -3, 2, 2}, // so does a negative count
    };
    for (const SStepCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "from " << c.nFrom << " step " << c.nStep << " of " << c.nCount);
        EXPECT_EQ(ListNavigation::Wrap(c.nFrom, c.nStep, c.nCount), c.nWrapped);
        EXPECT_EQ(ListNavigation::Clamp(c.nFrom, c.nStep, c.nCount), c.nClamped);
    }
}

struct SChoosableCase
{
    const char* pszChoosable; // one character an entry: 'x' can be chosen, '.' cannot
    int32_t nFrom, nStep, nExpected;
};

TEST(ListNavigation, NextChoosablePassesOverEntriesThatCannotBeChosen)
{
    constexpr int32_t kNone = -7;
    const SChoosableCase cases[] = {
        {"xxxx", 0, 1, 1},     // the next entry
        {"x..x", 0, 1, 3},     // over two that cannot be chosen
        {"x..x", 3, 1, 0},     // round from the last
        {"x..x", 0, -1, 3},    // back round from the first
        {".x.x", 3, -1, 1},    // back over one
        {"..x.", 2, 1, 2},     // the only one: back to itself
        {"..x.", 0, 1, 2},     // from one that cannot be chosen
        {"....", 1, 1, kNone}, // none at all
        {"x.x.", -1, 1, 0},    // from before the first: the first choosable
        {".x.x", 4, -1, 3},    // from after the last: the last choosable
        {"", 0, 1, kNone},     // an empty list
    };
    for (const SChoosableCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.pszChoosable << " from " << c.nFrom << " step " << c.nStep);
        const std::string entries = c.pszChoosable;
        const int32_t nCount = static_cast<int32_t>(entries.size());
        const int32_t nNext = ListNavigation::NextChoosable(
            c.nFrom, c.nStep, nCount, [&](int32_t n) { return entries[static_cast<size_t>(n)] == 'x'; }, kNone);
        EXPECT_EQ(nNext, c.nExpected);
    }
}

TEST(ListNavigation, PagesStepByTheirSizeAndNeverBeforeTheFirstRow)
{
    struct SPageCase
    {
        int32_t nStart, nPageSize, nPrevious, nNext;
    };
    const SPageCase cases[] = {
        {0, 10, 0, 10},
        {10, 10, 0, 20},
        {25, 10, 15, 35},
        {4, 10, 0, 14}, // a start inside the first page goes back to the first row
    };
    for (const SPageCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "page of " << c.nPageSize << " at " << c.nStart);
        EXPECT_EQ(ListNavigation::PreviousPageStart(c.nStart, c.nPageSize), c.nPrevious);
        EXPECT_EQ(ListNavigation::NextPageStart(c.nStart, c.nPageSize), c.nNext);
    }
}
} // namespace
