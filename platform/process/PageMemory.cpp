/*
 * Maps and unmaps large private anonymous blocks directly with the kernel.
 */
#include "platform/process/PageMemory.h"

#include <sys/mman.h>

void* PlatformTakePages(size_t nBytes)
{
    if (nBytes == 0)
        return nullptr;
    void* p = mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    return p == MAP_FAILED ? nullptr : p;
}

void PlatformGivePages(void* pBlock, size_t nBytes)
{
    if (pBlock && nBytes)
        munmap(pBlock, nBytes);
}
