/*
 * Builds a stream of draw records in slots and data memory that the caller supplies, allocating
 * nothing itself. A push closes the open record first, because only closing turns the count and
 * extra bytes the caller wrote into a cursor advance and a chain link. The caller therefore fills
 * in a record before the next push, and closes the last one itself before the chains are followed.
 */
#include "engine/foundation/debug/PrimitiveList.h"

#include <algorithm>

#include "engine/foundation/debug/Log.h"

void BatchListReset(SBatchList* pList, SBatchRecord* pRecords, size_t nRecordCapacity, uint8_t* pData, size_t nDataBytes)
{
    *pList = SBatchList();
    pList->m_pFirst = pRecords;
    // A null block counts as zero slots, so the next push is refused instead of writing through
    // null.
    pList->m_nRecordCapacity = pRecords ? nRecordCapacity : 0;
    pList->m_pCursor = pData;
    pList->m_pDataEnd = pData ? pData + nDataBytes : nullptr;
}

void BatchListClose(SBatchList* pList)
{
    SBatchRecord* r = pList->m_pCurrent;
    if (!r || !pList->m_bOpen)
        return;
    pList->m_bOpen = false;
    const size_t nRoom = size_t(pList->m_pDataEnd - r->m_pElements);
    // Widened to 64 bits before multiplying: 70000 elements of 40000 bytes make 2.8 billion, too
    // much for int32_t.
    const int64_t nBytes = int64_t(r->m_nCount) * r->m_nElementSize + r->m_nExtraBytes;
    if (r->m_nCount < 0 || r->m_nElementSize < 0 || r->m_nExtraBytes < 0 || uint64_t(nBytes) > nRoom)
    {
        LogPrintf("BatchListClose : record of kind %d needs %lld bytes, %zu left; closed empty\n", r->m_nKind,
                  static_cast<long long>(nBytes), nRoom);
        r->m_nCount = 0;
        r->m_nExtraBytes = 0;
    }
    if (r->m_nKind >= 0 && r->m_nKind < kBatchChainedKinds)
    {
        r->m_pPrevious = pList->m_apLast[r->m_nKind];
        pList->m_apLast[r->m_nKind] = r;
    }
    // Rounds up to 8 so the next record's elements stay aligned: 3 elements of 12 bytes plus 2
    // extra make 38, which becomes 40.
    const size_t nUsed = (size_t(r->m_nCount) * size_t(r->m_nElementSize) + size_t(r->m_nExtraBytes) + 7) & ~size_t(7);
    // The rounding can step past the end of the area when the record fills it, so the advance is
    // capped at the room left.
    pList->m_pCursor = r->m_pElements + std::min(nUsed, nRoom);
    pList->m_pCurrent = r + 1;
}

SBatchRecord* BatchListPush(SBatchList* pList, void* pData, int32_t nKind, int32_t nElementSize, int32_t nValue)
{
    BatchListClose(pList);
    SBatchRecord* r = pList->m_pCurrent ? pList->m_pCurrent : pList->m_pFirst;
    if (!r || size_t(r - pList->m_pFirst) >= pList->m_nRecordCapacity || pList->m_pCursor >= pList->m_pDataEnd)
    {
        LogPrintf("BatchListPush : no record slot or data left for kind %d\n", nKind);
        return nullptr;
    }
    *r = SBatchRecord();
    r->m_nValue = nValue;
    r->m_nKind = nKind;
    r->m_pData = pData;
    r->m_nElementSize = nElementSize;
    r->m_pElements = pList->m_pCursor;
    pList->m_pCurrent = r;
    pList->m_bOpen = true;
    return r;
}

size_t BatchListRecordCount(const SBatchList* pList)
{
    if (!pList->m_pCurrent)
        return 0;
    // After a close m_pCurrent is already one past the last record, so only an open record needs
    // the extra 1.
    return size_t(pList->m_pCurrent - pList->m_pFirst) + (pList->m_bOpen ? 1 : 0);
}
