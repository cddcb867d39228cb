// Arenas with destructor records, and the three global arenas.
#include "engine/foundation/memory/MixedAllocator.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/KelvarThread.h"
#include "platform/process/PageMemory.h"

#include <atomic>

#if defined(ROOKFIELD_ARENA_POISON)
#include <sanitizer/lsan_interface.h>
#endif

namespace MorvaEngine
{

namespace
{
// Records hold pointers: the floor stays on this alignment.
constexpr uintptr_t kRecordAlign = alignof(void*);
constexpr uint64_t kBlockAlign = 64;

uint8_t* AlignDown(uint8_t* p, uintptr_t nAlign)
{
    return p - (reinterpret_cast<uintptr_t>(p) & (nAlign - 1));
}

// The global arenas; created and replaced by the start-up sequence on the main thread before any other
// thread uses them.
CMixedAllocator* s_pFrameArena = nullptr;
CMixedAllocator* s_pLevelArena = nullptr;
CMixedAllocator* s_pMainArena = nullptr;

// Epochs are handed out process-wide, so that two arenas (or one made again at the same address) never
// share one.
std::atomic<uint64_t> s_nNextEpoch{1};
uint64_t NextEpoch() { return s_nNextEpoch.fetch_add(1, std::memory_order_relaxed); }
} // namespace

CMixedAllocator::CMixedAllocator(uint64_t nSubBufferSize, uint32_t nSubBufferCount)
    : m_nSubBufferSize(nSubBufferSize), m_nSubBufferCount(nSubBufferCount == 0 ? 1 : nSubBufferCount),
      m_nEpoch(NextEpoch())
{
    // The block size is computed in 64 bits; a product that overflows is refused rather than wrapped.
    const uint64_t nCount = m_nSubBufferCount;
    const bool bOverflow = nSubBufferSize != 0 && nCount > UINT64_MAX / nSubBufferSize;
    const uint64_t nTotal = bOverflow ? 0 : nSubBufferSize * nCount;
    if (nTotal != 0 && nTotal <= SIZE_MAX - kBlockAlign)
    {
        // Whole pages (page-aligned, so more than kBlockAlign): a block of many megabytes is committed
        // only as far as it is used, and the sanitizers' heap neither fills nor quarantines it.
        m_nBlockBytes = static_cast<size_t>((nTotal + kBlockAlign - 1) / kBlockAlign * kBlockAlign);
        m_pBlock = static_cast<uint8_t*>(PlatformTakePages(m_nBlockBytes));
        if (!m_pBlock)
            m_nBlockBytes = 0;
    }
    if (!m_pBlock)
    {
        if (nTotal != 0 || bOverflow)
            LogPrintf("Arena: cannot take a block of %llu x %u bytes\n",
                      static_cast<unsigned long long>(nSubBufferSize), m_nSubBufferCount);
        m_nSubBufferSize = 0;
    }
    m_pTop = m_pBlock;
    m_pFloor = m_pBlock ? AlignDown(m_pBlock + m_nSubBufferSize, kRecordAlign) : nullptr;
    if (m_pBlock)
    {
#if defined(ROOKFIELD_ARENA_POISON)
        // Outside the heap, the block is read by the leak checker as the heap block it replaces would
        // be: what the arena's objects point to is still reachable.
        __lsan_register_root_region(m_pBlock, m_nBlockBytes);
#endif
        Poison(m_pBlock, m_nSubBufferSize * m_nSubBufferCount);
    }
}

CMixedAllocator::~CMixedAllocator()
{
    Reset();
    // A kept block goes back to its owner as it came: every byte usable.
    if (m_pBlock)
    {
        Unpoison(m_pBlock, m_nSubBufferSize * m_nSubBufferCount);
#if defined(ROOKFIELD_ARENA_POISON)
        __lsan_unregister_root_region(m_pBlock, m_nBlockBytes);
#endif
    }
    if (!(m_nFlags & kFlagKeepBlock))
        PlatformGivePages(m_pBlock, m_nBlockBytes);
    delete m_pLock;
}

void CMixedAllocator::AttachLock()
{
    if (!m_pLock)
        m_pLock = CKelvarMutex::Create();
    m_bLockEnabled = m_pLock ? 1 : 0;
}

void CMixedAllocator::LockSlow()
{
    if (m_pLock)
        m_pLock->Lock();
}

void CMixedAllocator::UnlockSlow()
{
    if (m_pLock)
        m_pLock->Unlock();
}

void CMixedAllocator::Reset()
{
    Lock();
    uint8_t* pRecord = m_pFloor;
    for (uint32_t i = 0; i < m_nRecordCount; ++i)
    {
        CVirtualDestructor* pDestructor = reinterpret_cast<CVirtualDestructor*>(pRecord);
        const uint32_t nSize = pDestructor->Size();
        pDestructor->~CVirtualDestructor();
        pRecord += nSize;
    }
    m_nRecordCount = 0;
    m_nEpoch = NextEpoch();
    m_nCurrent = (m_nCurrent + 1) % m_nSubBufferCount;
    if (m_pBlock)
    {
        m_pTop = m_pBlock + uint64_t(m_nCurrent) * m_nSubBufferSize;
        m_pFloor = AlignDown(m_pTop + m_nSubBufferSize, kRecordAlign);
        // The sub-buffer the ring comes back to is released: what the previous round left there is no
        // one's any more. The one just left stays readable until the ring passes it again.
        Poison(m_pTop, m_nSubBufferSize);
    }
    Unlock();
}

uint8_t* CMixedAllocator::AllocBytes(unsigned n, uint8_t** ppOut) { return AllocPlain<uint8_t>(n, ppOut); }
uint16_t* CMixedAllocator::AllocShorts(unsigned n, uint16_t** ppOut) { return AllocPlain<uint16_t>(n, ppOut); }
uint32_t* CMixedAllocator::AllocInts(unsigned n, uint32_t** ppOut) { return AllocPlain<uint32_t>(n, ppOut); }
uint64_t* CMixedAllocator::AllocKeys(unsigned n, uint64_t** ppOut) { return AllocPlain<uint64_t>(n, ppOut); }

namespace
{
template <size_t N>
struct SPlainElement
{
    uint8_t m_aBytes[N];
};
} // namespace

void* CMixedAllocator::AllocAligned16(unsigned n) { return AllocPlain<SPlainElement<16>>(n); }
void* CMixedAllocator::AllocRecords20(unsigned n) { return AllocPlain<SPlainElement<20>>(n); }
void* CMixedAllocator::AllocRecords24(unsigned n) { return AllocPlain<SPlainElement<24>>(n); }
void* CMixedAllocator::AllocRecords40(unsigned n) { return AllocPlain<SPlainElement<40>>(n); }
void* CMixedAllocator::AllocRecord40() { return AllocPlain<SPlainElement<40>>(1); }
float* CMixedAllocator::AllocMatrices(unsigned n) { return static_cast<float*>(AllocRaw(uint64_t(n) * 48, 32, 0, nullptr)); }
void* CMixedAllocator::AllocAligned64Elements(unsigned n) { return AllocPlain<SPlainElement<64>>(n); }

namespace
{
bool Replace(CMixedAllocator*& pArena, uint64_t nSize, uint32_t nCount, bool bSingle)
{
    delete pArena;
    pArena = new (std::nothrow) CMixedAllocator(nSize, nCount);
    if (pArena && bSingle)
        pArena->SetFlags(pArena->GetFlags() | CMixedAllocator::kFlagSingleBuffer);
    return pArena != nullptr;
}
} // namespace

bool CreateFrameArena(uint64_t nSize, uint32_t nCount) { return Replace(s_pFrameArena, nSize, nCount, false); }
bool CreateLevelArena(uint64_t nSize) { return Replace(s_pLevelArena, nSize, 1, true); }
bool CreateMainArena(uint64_t nSize) { return Replace(s_pMainArena, nSize, 1, true); }
void DestroyGlobalArenas()
{
    delete s_pFrameArena;
    s_pFrameArena = nullptr;
    delete s_pLevelArena;
    s_pLevelArena = nullptr;
    delete s_pMainArena;
    s_pMainArena = nullptr;
}
CMixedAllocator* GetFrameArena() { return s_pFrameArena; }
CMixedAllocator* GetLevelArena() { return s_pLevelArena; }
CMixedAllocator* GetMainArena() { return s_pMainArena; }

} // namespace MorvaEngine
