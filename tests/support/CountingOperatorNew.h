// A counting operator new for a test binary: every replaceable form of operator new and delete, on
// malloc and free, counting the allocations of a thread while it asks for a count (AllocationsDuring on
// the thread itself; or t_bCountAllocations set by a hook that runs on another thread, whose count is read
// in g_nAllAllocationsCounted). Include this header in exactly one source file of a test binary (the
// replacements are that binary's, and a second copy would not link).
//
// Under ThreadSanitizer the runtime defines operator new and delete itself (a static runtime's definitions
// collide with these at link time); there the same counts come from the runtime's allocation hook, which
// sees every allocation the runtime makes for the program (operator new's included).
#pragma once

#include "CountingAllocations.h" // beside this header (benchmarks include it from the root)

#if defined(__SANITIZE_THREAD__)
#define ROOKFIELD_TEST_ALLOCATION_HOOK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ROOKFIELD_TEST_ALLOCATION_HOOK 1
#endif
#endif

#if defined(ROOKFIELD_TEST_ALLOCATION_HOOK)
// The runtime's hook (declared here: GCC installs no header of it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*pMalloc)(const volatile void*, std::size_t),
                                                         void (*pFree)(const volatile void*));

namespace testalloc
{
inline void CountHookedAllocation(const volatile void* /*p*/, std::size_t /*nBytes*/)
{
    if (t_bCountAllocations)
    {
        ++t_nCountedAllocations;
        g_nAllAllocationsCounted.fetch_add(1, std::memory_order_relaxed);
    }
}
inline void IgnoreHookedFree(const volatile void* /*p*/) {}
// Installed before main (the binary's one copy of this header installs it).
[[maybe_unused]] static const int s_nAllocationHookInstalled =
    __sanitizer_install_malloc_and_free_hooks(&CountHookedAllocation, &IgnoreHookedFree);
} // namespace testalloc
#else
// The compiler, seeing a replaced new and delete inlined into one function, takes free for a mismatch with
// new; here both ends are malloc and free.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) { return testalloc::CountedAllocationOrThrow(n, 0); }
void* operator new[](std::size_t n) { return testalloc::CountedAllocationOrThrow(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return testalloc::CountedAllocationOrThrow(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return testalloc::CountedAllocationOrThrow(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return testalloc::CountedAllocation(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return testalloc::CountedAllocation(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return testalloc::CountedAllocation(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return testalloc::CountedAllocation(n, std::size_t(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#endif
