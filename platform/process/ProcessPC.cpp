/*
 * Wraps the Linux calls for running a helper program, reporting memory, lowering a thread's
 * priority, sleeping and leaving at once. The functions share no state and can be called in any
 * order. Those that report a result do so by return value, and GetMemoryStatus fills its structure
 * only once sysinfo has succeeded.
 */
#include "platform/process/ProcessPC.h"

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

int RunProgramAndWait(const char* path, const char* const* args, int argCount)
{
    if (!path || !*path || argCount < 0)
        return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path));
    for (int i = 0; i < argCount; ++i)
        argv.push_back(const_cast<char*>(args[i]));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal handled during the wait ends waitpid with EINTR while the child still runs, so the
    // wait is repeated.
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool GetMemoryStatus(SMemoryStatus& out)
{
    struct sysinfo si{};
    if (sysinfo(&si) != 0)
        return false;
    const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    out.nTotalPhysBytes = uint64_t(si.totalram) * unit;
    out.nFreePhysBytes = uint64_t(si.freeram + si.bufferram) * unit;
    out.nInstalledBytes = out.nTotalPhysBytes;
    // With 16 GB in total and 4 GB free or in buffers this gives 100 - 25 = 75.
    out.nLoadPercent = out.nTotalPhysBytes
                           ? uint32_t(100 - (out.nFreePhysBytes * 100) / out.nTotalPhysBytes)
                           : 0;
    out.nTotalPageFileBytes = out.nTotalPhysBytes + uint64_t(si.totalswap) * unit;
    out.nFreePageFileBytes = out.nFreePhysBytes + uint64_t(si.freeswap) * unit;
    struct rlimit rl{};
    const uint64_t addressSpace = uint64_t(1) << 47; // user address space of x86-64
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < addressSpace)
        out.nTotalVirtualBytes = rl.rlim_cur;
    else
        out.nTotalVirtualBytes = addressSpace;
    out.nFreeVirtualBytes = out.nTotalVirtualBytes; // the mapped size is not tracked
    return true;
}

void LowerCurrentThreadPriority()
{
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    // getpriority can return -1 as a real priority, so only errno, cleared beforehand, tells a
    // failure apart. 19 is the weakest priority.
    errno = 0;
    int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0 && current < 19)
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + 1);
}

void PlatformSleep(unsigned milliseconds)
{
    if (milliseconds == 0)
        sched_yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void PlatformExitNow(int nCode)
{
    std::_Exit(nCode);
}
