// Counts of the heap allocations a thread makes while it asks for them: AllocationsDuring on the thread
// itself, or t_bCountAllocations set by a hook that runs on another thread, whose count is read in
// g_nAllAllocationsCounted. The counting operator new (CountingOperatorNew.h, in one source file of the
// test binary) keeps them; any test source of that binary may read them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace testalloc
{
inline thread_local bool t_bCountAllocations = false;
inline thread_local uint64_t t_nCountedAllocations = 0;
// Every counting thread's allocations together (read by another thread than the one counting).
inline std::atomic<uint64_t> g_nAllAllocationsCounted{0};

// Every form of the replaceable operator new comes here (and every delete goes to free), so memory taken
// by one form and given back by another stays matched.
inline void* CountedAllocation(std::size_t nBytes, std::size_t nAlign) noexcept
{
    if (t_bCountAllocations)
    {
        ++t_nCountedAllocations;
        g_nAllAllocationsCounted.fetch_add(1, std::memory_order_relaxed);
    }
    if (nBytes == 0)
        nBytes = 1;
    if (nAlign <= alignof(std::max_align_t))
        return std::malloc(nBytes);
    return std::aligned_alloc(nAlign, (nBytes + nAlign - 1) / nAlign * nAlign);
}

inline void* CountedAllocationOrThrow(std::size_t nBytes, std::size_t nAlign)
{
    if (void* p = CountedAllocation(nBytes, nAlign))
        return p;
    throw std::bad_alloc();
}

// The heap allocations the calling thread makes while it runs fn.
template <class F>
uint64_t AllocationsDuring(F&& fn)
{
    t_nCountedAllocations = 0;
    t_bCountAllocations = true;
    fn();
    t_bCountAllocations = false;
    return t_nCountedAllocations;
}
} // namespace testalloc
