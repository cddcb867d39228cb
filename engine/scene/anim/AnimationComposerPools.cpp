/*
 * Hands out zeroed, variable-sized composer records from one fixed block and slides the survivors
 * together on request. AddComposer carves each record below the previous one, from the block's end
 * towards its start, and enters it in the live list, which Find searches by id. RemoveComposer
 * just clears a flag, so a record's bytes come back when CompactComposers runs; that call also
 * moves records, so block pointers fetched earlier must be fetched again. InitComposerPool has to
 * succeed before composers can be added. The handle table is set up beside the pool and shares no
 * state with it.
 */
#include "engine/scene/anim/AnimationComposerPools.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"

namespace
{
constexpr int kLogSectionMemory = 2;
constexpr uint32_t kIdMask = 0xFFFFF; // low 20 bits of a composer id index the id table

// Header of a composer's data; the extra bytes follow it.
struct SComposer
{
    uint8_t m_bAlive;
    uint32_t m_nElements;
    // Absolute addresses into the record itself, so they must be rebuilt by SetBlocks whenever the
    // record moves.
    uint8_t* m_apBlocks[3]; // 12 n, 28 n, extra bytes
};

struct SLiveComposer
{
    uint32_t m_nId;
    // The extra-byte count is not stored in the record, so the full length is kept here for
    // compaction to move it.
    uint32_t m_nLength; // bytes
    uint8_t* m_pData;   // the SComposer
};

// Main thread only.
struct SComposerPool
{
    uint8_t* m_pPool = nullptr;
    int m_nSize = 0;
    int m_nUsed = 0; // from the pool's end
    int m_nPeak = 0;
    uint32_t* m_pIds = nullptr;
    // Next id to hand out. Compaction does not lower it, so m_nCapacity limits all adds over the
    // pool's life, not just those alive at once.
    int m_nCount = 0;
    int m_nCapacity = 0;
    SLiveComposer* m_pLive = nullptr;
    int m_nLive = 0;
};
SComposerPool s_P;
AnimationHandleTable* s_pHandles = nullptr;
int s_nInitCount = 0;
std::string s_sReleaseText;
int s_nReleaseCount = 0;

uint32_t Align8(uint64_t n) { return static_cast<uint32_t>((n + 7) & ~uint64_t(7)); }

// Each of the three parts is rounded on its own, so the next one begins a multiple of 8 from the
// record's start. With a 32-byte SComposer, 3 elements and 5 extra bytes take 40 + 88 + 40 = 168
// bytes.
uint32_t ComposerLength(uint32_t nElements, uint32_t nExtra)
{
    return Align8(sizeof(SComposer) + uint64_t(nExtra)) + Align8(28ull * nElements) + Align8(12ull * nElements);
}

// The start of nLength bytes taken below the bytes in use (which grow by them, with the peak).
uint8_t* PlaceBelowUsed(uint32_t nLength)
{
    // In a pool of 1024 bytes with none in use, 168 bytes start at offset 856 and the next 168 at
    // 688. Room is not checked here; the caller must have made sure of it.
    uint8_t* pRecord = s_P.m_pPool + (s_P.m_nSize - s_P.m_nUsed) - nLength;
    s_P.m_nUsed += static_cast<int>(nLength);
    if (s_P.m_nUsed > s_P.m_nPeak)
        s_P.m_nPeak = s_P.m_nUsed;
    return pRecord;
}

// From the top of its data down: the 12 n block, the 28 n block, then the record with its extra bytes.
void SetBlocks(SComposer* c, uint32_t nLength)
{
    // Needs m_nElements already set, and nLength must be the length ComposerLength gave, or the
    // blocks would not meet the record's top.
    uint8_t* pTop = reinterpret_cast<uint8_t*>(c) + nLength;
    c->m_apBlocks[0] = pTop - Align8(12ull * c->m_nElements);
    c->m_apBlocks[1] = c->m_apBlocks[0] - Align8(28ull * c->m_nElements);
    c->m_apBlocks[2] = reinterpret_cast<uint8_t*>(c) + sizeof(SComposer);
}

SComposer* Find(int32_t nId)
{
    // Dead composers still in the list are found too, so callers that hand out data must test
    // m_bAlive.
    for (int i = 0; i < s_P.m_nLive; ++i)
        if (s_P.m_pLive[i].m_nId == static_cast<uint32_t>(nId))
            return reinterpret_cast<SComposer*>(s_P.m_pLive[i].m_pData);
    return nullptr;
}
} // namespace

bool InitComposerPool(int nMaxComposers, int nPoolBytes)
{
    // Tested before anything is released, so a refused call leaves the current pool as it was.
    if (nMaxComposers < 0 || nPoolBytes < 0)
    {
        LogPrintf("InitComposerPool: %d composers, %d bytes refused\n", nMaxComposers, nPoolBytes);
        return false;
    }
    if (nPoolBytes != s_P.m_nSize || nMaxComposers != s_P.m_nCapacity)
        ReleaseComposerPool();
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetMainArena();
    const int nBytes = nPoolBytes & ~7;
    uint64_t* pPool = nullptr;
    uint32_t* pIds = nullptr;
    SLiveComposer* pLive = nullptr;
    if (pArena)
    {
        // A zero size asks for nothing and stays null; the test below counts a null as failure
        // only when something was asked for.
        pPool = nBytes ? pArena->AllocKeys(static_cast<unsigned>(nBytes / 8)) : nullptr;
        pIds = nMaxComposers ? pArena->AllocInts(static_cast<unsigned>(nMaxComposers)) : nullptr;
        pLive = nMaxComposers ? pArena->AllocPlain<SLiveComposer>(static_cast<unsigned>(nMaxComposers)) : nullptr;
    }
    if ((nBytes && !pPool) || (nMaxComposers && (!pIds || !pLive)))
    {
        LogPrintf("InitComposerPool: the main arena cannot hold %d composers and %d bytes\n", nMaxComposers, nPoolBytes);
        s_P = SComposerPool{};
        return false;
    }
    s_P = SComposerPool{};
    s_P.m_pPool = reinterpret_cast<uint8_t*>(pPool);
    s_P.m_nSize = nPoolBytes;
    s_P.m_pIds = pIds;
    if (pIds)
        pIds[0] = 0;
    s_P.m_nCapacity = nMaxComposers;
    s_P.m_pLive = pLive;
    return true;
}

void ReleaseComposerPool()
{
    if (s_P.m_pPool || s_P.m_pIds)
    {
        char aLine1[96], aLine2[96];
        std::snprintf(aLine1, sizeof(aLine1), "Composers Pool\t= %8d / %8d (Bytes)\n", s_P.m_nPeak, s_P.m_nSize);
        std::snprintf(aLine2, sizeof(aLine2), "Animation Composers\t= %d / %d\n", s_P.m_nCount, s_P.m_nCapacity);
        EngineLogSection(kLogSectionMemory, false, false, "%s", aLine1);
        EngineLogSection(kLogSectionMemory, false, false, "%s", aLine2);
        s_sReleaseText = std::string(aLine1) + aLine2;
        ++s_nReleaseCount;
    }
    // The arena keeps the memory until it is reset.
    s_P = SComposerPool{};
}

void CompactComposers()
{
    s_P.m_nUsed = 0;
    if (s_P.m_nLive == 0)
        return;
    // Every surviving composer is packed again from the pool's end, in list order: the bytes in use
    // restart at 0, so data left where it was could be handed out a second time. Each destination lies
    // at or above its source, and above every composer not yet moved.
    int nRemoved = 0;
    // With 168-byte composers at 856, 688 and 520 of a 1024-byte pool and the middle one dead, the
    // first stays, the third moves from 520 to 688, and 336 bytes are in use.
    for (int i = 0; i < s_P.m_nLive; ++i)
    {
        SLiveComposer e = s_P.m_pLive[i];
        SComposer* c = reinterpret_cast<SComposer*>(e.m_pData);
        if (!c->m_bAlive)
        {
            ++nRemoved;
            continue;
        }
        uint8_t* pNew = PlaceBelowUsed(e.m_nLength);
        // Source and destination overlap when the gap is smaller than the record, hence memmove.
        if (pNew != e.m_pData)
            std::memmove(pNew, e.m_pData, e.m_nLength);
        SComposer* moved = reinterpret_cast<SComposer*>(pNew);
        SetBlocks(moved, e.m_nLength);
        e.m_pData = pNew;
        if ((e.m_nId & kIdMask) < static_cast<uint32_t>(s_P.m_nCapacity))
            s_P.m_pIds[e.m_nId & kIdMask] = static_cast<uint32_t>(pNew - s_P.m_pPool);
        // Closes the gap in the list while keeping its order, which the packing above relies on:
        // list order is also address order from the pool's end down.
        s_P.m_pLive[i - nRemoved] = e;
    }
    s_P.m_nLive -= nRemoved;
}

int32_t AddComposer(uint32_t nElements, uint32_t nExtraBytes)
{
    const uint64_t nLength = ComposerLength(nElements, nExtraBytes);
    if (!s_P.m_pPool || s_P.m_nCount >= s_P.m_nCapacity || s_P.m_nLive >= s_P.m_nCapacity ||
        nElements > (1u << 24) || nLength > static_cast<uint64_t>(s_P.m_nSize - s_P.m_nUsed))
    {
        LogPrintf("AddComposer: no room for %u elements and %u bytes (%d / %d bytes, %d / %d composers)\n", nElements,
                  nExtraBytes, s_P.m_nUsed, s_P.m_nSize, s_P.m_nCount, s_P.m_nCapacity);
        return -1;
    }
    uint8_t* p = PlaceBelowUsed(static_cast<uint32_t>(nLength));
    // Bytes of composers that were dropped or moved may still lie here.
    std::memset(p, 0, nLength);
    SComposer* c = reinterpret_cast<SComposer*>(p);
    c->m_bAlive = 1;
    c->m_nElements = nElements;
    SetBlocks(c, static_cast<uint32_t>(nLength));
    const int32_t nId = s_P.m_nCount++;
    s_P.m_pIds[nId] = static_cast<uint32_t>(p - s_P.m_pPool);
    s_P.m_pLive[s_P.m_nLive++] = SLiveComposer{static_cast<uint32_t>(nId), static_cast<uint32_t>(nLength), p};
    return nId;
}

void RemoveComposer(int32_t nId)
{
    if (SComposer* c = Find(nId))
        c->m_bAlive = 0;
}

uint8_t* GetComposerBlock(int32_t nId, int nBlock)
{
    SComposer* c = Find(nId);
    if (!c || !c->m_bAlive || nBlock < 0 || nBlock > 2)
        return nullptr;
    return c->m_apBlocks[nBlock];
}

bool InitAnimationHandles()
{
    ReleaseAnimationHandles();
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetMainArena();
    if (!pArena)
    {
        LogPrintf("InitAnimationHandles: no main arena\n");
        return false;
    }
    constexpr uint16_t kSlots = 4093;
    auto* t = new AnimationHandleTable{};
    t->m_nSlots = kSlots;
    t->m_nZero = 0;
    t->m_pSlotRefs = pArena->AllocKeys(kSlots);
    t->m_pSlotBytes = pArena->AllocBytes(kSlots);
    t->m_nBucketMask = 255;
    t->m_nBuckets = 256;
    t->m_pBucketHeads = pArena->AllocShorts(256);
    t->m_pChainLinks = pArena->AllocShorts(512);
    if (!t->m_pSlotRefs || !t->m_pSlotBytes || !t->m_pBucketHeads || !t->m_pChainLinks)
    {
        LogPrintf("InitAnimationHandles: the main arena cannot hold the handle table\n");
        // Arrays already taken stay in the arena; just the table object itself is freed.
        delete t;
        return false;
    }
    std::memset(t->m_pSlotRefs, 0, kSlots * sizeof(uint64_t));
    std::memset(t->m_pSlotBytes, 0, kSlots);
    std::memset(t->m_pBucketHeads, 0, 256 * sizeof(uint16_t));
    std::memset(t->m_pChainLinks, 0, 512 * sizeof(uint16_t));
    t->m_bReady = 1;
    // Published last, so GetAnimationHandleTable gives either null or a fully zeroed table.
    s_pHandles = t;
    return true;
}

void ReleaseAnimationHandles()
{
    delete s_pHandles; // its arrays stay in the arena
    s_pHandles = nullptr;
}

AnimationHandleTable* GetAnimationHandleTable() { return s_pHandles; }

bool InitAnimationPools(int nMaxComposers, int nPoolBytes)
{
    if (!InitComposerPool(nMaxComposers, nPoolBytes))
        return false;
    // Its result is not passed on: true covers the composer pool alone, and a missing handle table
    // shows as null from GetAnimationHandleTable.
    InitAnimationHandles();
    return true;
}

bool InitAnimationComposerPools(int nComposers, int nPoolBytes)
{
    ++s_nInitCount;
    return InitAnimationPools(nComposers, nPoolBytes);
}

int GetAnimationComposerPoolInitCount() { return s_nInitCount; }
int GetAnimationComposerCapacity() { return s_P.m_nCapacity; }
int GetAnimationComposerPoolBytes() { return s_P.m_nSize; }
int GetComposerBytesInUse() { return s_P.m_nUsed; }
int GetComposerPeakBytes() { return s_P.m_nPeak; }
int GetComposerCount() { return s_P.m_nCount; }
int GetLiveComposerCount() { return s_P.m_nLive; }
const char* GetComposerPoolReleaseText() { return s_sReleaseText.c_str(); }
int GetComposerPoolReleaseCount() { return s_nReleaseCount; }
