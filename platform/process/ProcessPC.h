#pragma once
// The process and its surroundings: starting a helper program, the memory report
// and the main thread's priority.
#include <cstddef>
#include <cstdint>

// Runs the program at `path` (a full path; no shell, no PATH search) with the given arguments
// (argv[0] is set to the path) and waits for it. Returns its exit code, or -1 when it could not be
// started or did not end normally.
int RunProgramAndWait(const char* path, const char* const* args, int argCount);

struct SMemoryStatus
{
    uint64_t nInstalledBytes = 0;       // physical memory of the machine
    uint32_t nLoadPercent = 0;          // 0..100 of physical memory in use
    uint64_t nTotalPhysBytes = 0;
    uint64_t nFreePhysBytes = 0;
    uint64_t nTotalPageFileBytes = 0;   // physical memory plus swap
    uint64_t nFreePageFileBytes = 0;
    uint64_t nTotalVirtualBytes = 0;    // the process's address-space limit
    uint64_t nFreeVirtualBytes = 0;
};
bool GetMemoryStatus(SMemoryStatus& out);

// Lowers the calling thread's scheduling priority one step below normal. Failures are ignored.
void LowerCurrentThreadPriority();

// Sleeps for the given milliseconds; 0 yields the processor.
void PlatformSleep(unsigned milliseconds);

// Ends the process at once with the exit code: no destructors, no handlers registered with atexit, no
// buffered stream flushed.
[[noreturn]] void PlatformExitNow(int nCode);
