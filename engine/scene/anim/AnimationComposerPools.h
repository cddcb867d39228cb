#pragma once
// Stores of animation composition, reserved at engine start-up from the main arena: a byte pool holding
// the composers' data (filled from the pool's end) with a table of composer ids and the list of live
// composers, and one table of animation handles with a small hash index. The start of every render frame
// compacts the pool; releasing it writes its use to the engine log (Memory section).
//
// Main thread only (start-up and the start of each render frame).
#include <cstdint>

// InitComposerPool, then InitAnimationHandles; false for negative sizes (logged, nothing changed).
bool InitAnimationPools(int nMaxComposers, int nPoolBytes);
// The engine-module step: the same as InitAnimationPools, counted.
bool InitAnimationComposerPools(int nComposers, int nPoolBytes);
int GetAnimationComposerPoolInitCount();
int GetAnimationComposerCapacity();
int GetAnimationComposerPoolBytes();

// Other sizes than the current pool's release it first. False when the main arena refuses.
bool InitComposerPool(int nMaxComposers, int nPoolBytes);
// Writes "Composers Pool" and "Animation Composers" lines when a pool exists, then forgets it.
void ReleaseComposerPool();
// Bytes in use back to 0; live composers are packed again at the pool's end, dead ones dropped.
void CompactComposers();
bool InitAnimationHandles();
void ReleaseAnimationHandles();

// A composer of nElements animated elements and nExtraBytes of other data: its id, or -1 (logged) when
// the pool or the id table is full. Its three blocks are 12 n, 28 n and the record with the extra bytes.
int32_t AddComposer(uint32_t nElements, uint32_t nExtraBytes);
// Marks the composer dead; the next compaction drops it.
void RemoveComposer(int32_t nId);
// The composer's blocks (null for an unknown or dead id): 0 the 12 n block, 1 the 28 n block, 2 the extra
// bytes.
uint8_t* GetComposerBlock(int32_t nId, int nBlock);

int GetComposerBytesInUse();
int GetComposerPeakBytes();
int GetComposerCount();     // ids handed out since the pool was made
int GetLiveComposerCount();
// The text of the last release's two lines ("" before any), for diagnostics and tests.
const char* GetComposerPoolReleaseText();
int GetComposerPoolReleaseCount(); // releases that wrote their lines

struct AnimationHandleTable
{
    uint16_t m_nSlots;
    uint16_t m_nZero;
    uint64_t* m_pSlotRefs;   // m_nSlots entries, zeroed
    uint8_t* m_pSlotBytes;   // m_nSlots bytes, zeroed
    uint32_t m_nBucketMask;  // 255
    uint32_t m_nBuckets;     // 256
    uint16_t* m_pBucketHeads; // 256, zeroed
    uint16_t* m_pChainLinks;  // 512, zeroed
    uint8_t m_bReady;        // 1
};
// The table, null before InitAnimationHandles.
AnimationHandleTable* GetAnimationHandleTable();
