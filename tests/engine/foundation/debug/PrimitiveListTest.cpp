/*
 * Checks how a batch list hands out records and places their elements in a fixed data area.
 * BatchListPush opens a record at the cursor and the caller then fills in its counts; the next
 * push or BatchListClose uses them to move the cursor and to chain records of the same kind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/foundation/debug/PrimitiveList.h"

namespace
{
struct SPrimitiveFrame
{
    std::vector<SBatchRecord> m_aRecords = std::vector<SBatchRecord>(4);
    alignas(8) uint8_t m_aData[256] = {};
    SBatchList m_List;
    // The list works on the arrays of this same object, so it is usable only while the frame stays
    // where it is.
    SPrimitiveFrame() { BatchListReset(&m_List, m_aRecords.data(), m_aRecords.size(), m_aData, sizeof(m_aData)); }
};
} // namespace

TEST(PrimitiveList, RecordsOfOneKindAreChained)
{
    SPrimitiveFrame f;
    int texture = 0;
    SBatchRecord* a = BatchListPush(&f.m_List, &texture, 2, 12, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_nKey, -1);
    EXPECT_EQ(a->m_nMinusOne, -1);
    EXPECT_EQ(a->m_pData, &texture);
    EXPECT_EQ(a->m_pElements, f.m_aData);
    a->m_nCount = 1;
    SBatchRecord* b = BatchListPush(&f.m_List, nullptr, 5, 4, 0);
    b->m_nCount = 2;
    SBatchRecord* c = BatchListPush(&f.m_List, nullptr, 2, 8, 0);
    c->m_nCount = 1;
    BatchListClose(&f.m_List);
    EXPECT_EQ(f.m_List.m_apLast[2], c);
    EXPECT_EQ(c->m_pPrevious, a);
    EXPECT_EQ(a->m_pPrevious, nullptr);
    EXPECT_EQ(f.m_List.m_apLast[5], b);
    EXPECT_EQ(b->m_pElements, f.m_aData + 16); // 12 bytes rounded up to 8
    EXPECT_EQ(BatchListRecordCount(&f.m_List), 3u);
    // A second close changes nothing.
    uint8_t* pCursor = f.m_List.m_pCursor;
    BatchListClose(&f.m_List);
    EXPECT_EQ(f.m_List.m_pCursor, pCursor);
}

TEST(PrimitiveList, CursorAdvancesByElementsAndExtraBytesRoundedToEight)
{
    SPrimitiveFrame f;
    SBatchRecord* r = BatchListPush(&f.m_List, nullptr, 40, 24, 7);
    EXPECT_EQ(r->m_nValue, 7);
    r->m_nCount = 3;
    r->m_nExtraBytes = 4;
    BatchListClose(&f.m_List);
    // 3 elements of 24 bytes and 4 extra bytes make 76, rounded up to 80.
    EXPECT_EQ(f.m_List.m_pCursor, f.m_aData + 80);
    for (SBatchRecord* p : f.m_List.m_apLast)
        EXPECT_EQ(p, nullptr); // kind 40 is not chained
}

TEST(PrimitiveList, FullSlotsOrDataAreRefused)
{
    SPrimitiveFrame f;
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(BatchListPush(&f.m_List, nullptr, 1, 8, 0), nullptr);
    // All four slots are in use, so further pushes return nullptr and leave the count at 4.
    EXPECT_EQ(BatchListPush(&f.m_List, nullptr, 1, 8, 0), nullptr);
    EXPECT_EQ(BatchListPush(&f.m_List, nullptr, 1, 8, 0), nullptr);
    EXPECT_EQ(BatchListRecordCount(&f.m_List), 4u);

    // Elements that would run past the data area close the record empty.
    SPrimitiveFrame g;
    SBatchRecord* r = BatchListPush(&g.m_List, nullptr, 3, 64, 0);
    // 100 * 64 = 6400 bytes cannot fit in 256, so closing sets the count to 0 and the cursor stays
    // at the start.
    r->m_nCount = 100;
    BatchListClose(&g.m_List);
    EXPECT_EQ(r->m_nCount, 0);
    EXPECT_EQ(g.m_List.m_pCursor, g.m_aData);
}
