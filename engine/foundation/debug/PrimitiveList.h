// Primitive record list: a stream of small draw records with their vertex data, filled during the frame
// by code that wants simple primitives drawn and read by the renderer. Records of kinds 0 to 31 are
// chained to the previous record of the same kind so the reader can walk one kind at a time.
//
// The owner gives the record slots and the data area each frame (BatchListReset) and their capacities;
// a push that would run past either is refused (null) with one log line. Filled on the thread that builds
// the frame.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kBatchChainedKinds = 32;

struct SBatchRecord
{
    int32_t m_nValue = 0;          // given at opening (0 from every caller)
    int32_t m_nSecond = 0;
    int32_t m_nKey = -1;           // callers may store their own
    int32_t m_nKind = 0;           // 0 to 31 chained
    void* m_pData = nullptr;       // the caller's (texture, material ...)
    int32_t m_nMinusOne = -1;
    SBatchRecord* m_pPrevious = nullptr;  // previous record of the same kind
    int32_t m_nElementSize = 0;    // bytes
    int32_t m_nCount = 0;          // elements; the caller sets it
    int32_t m_nExtraBytes = 0;     // after the elements
    uint8_t* m_pElements = nullptr;
};

struct SBatchList
{
    SBatchRecord* m_pFirst = nullptr;     // first record slot
    SBatchRecord* m_pCurrent = nullptr;   // the open record, or the next slot once it is closed; null before
                                          // the first opening
    bool m_bOpen = false;                 // m_pCurrent is an open record
    uint8_t* m_pCursor = nullptr;         // next free byte of the data area
    SBatchRecord* m_apLast[kBatchChainedKinds] = {};  // last closed record of each kind
    size_t m_nRecordCapacity = 0;         // record slots
    uint8_t* m_pDataEnd = nullptr;        // end of the data area
};

// Starts a frame over the given record slots and data area (8-byte aligned).
void BatchListReset(SBatchList* pList, SBatchRecord* pRecords, size_t nRecordCapacity, uint8_t* pData, size_t nDataBytes);
// Closes the current record and opens the next with the data cursor as its element start; null (logged)
// when no record slot is left or the data area is used up.
SBatchRecord* BatchListPush(SBatchList* pList, void* pData, int32_t nKind, int32_t nElementSize, int32_t nValue);
// Closes the current record: chains it to its kind, moves to the next slot and advances the data cursor
// by count x element size + extra bytes, rounded up to 8. A record whose elements would run past the data
// area is closed empty (logged).
void BatchListClose(SBatchList* pList);
// Records opened so far (the current one included).
size_t BatchListRecordCount(const SBatchList* pList);
