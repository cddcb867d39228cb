// Debugger output with a replaceable sink; debugger detection from /proc.
#include "platform/process/DebugOutput.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// The sink and its user pointer, under s_sinkLock.
std::mutex s_sinkLock;
DebugOutputSink s_pSink = nullptr;
void* s_pSinkUser = nullptr;
} // namespace

void SetDebugOutputSink(DebugOutputSink pSink, void* pUser)
{
    std::lock_guard<std::mutex> guard(s_sinkLock);
    s_pSink = pSink;
    s_pSinkUser = pUser;
}

// The sink runs with s_sinkLock held, so once SetDebugOutputSink returns the old sink is no longer
// in use. For the same reason a sink must not call back into either function: the mutex is not
// recursive.
void OutputDebugText(const char* pText)
{
    if (!pText)
        return;
    std::lock_guard<std::mutex> guard(s_sinkLock);
    if (s_pSink)
    {
        s_pSink(pText, s_pSinkUser);
        return;
    }
    std::fputs(pText, stderr);
}

bool IsDebuggerAttached()
{
    FILE* pStatus = std::fopen("/proc/self/status", "r");
    if (!pStatus)
        return false;
    char sLine[256];
    bool bAttached = false;
    while (std::fgets(sLine, sizeof(sLine), pStatus))
    {
        if (std::strncmp(sLine, "TracerPid:", 10) == 0)
        {
            // The number is the tracer's process id, 0 when there is none; atoi skips the tab
            // before it.
            bAttached = std::atoi(sLine + 10) != 0;
            break;
        }
    }
    std::fclose(pStatus);
    return bAttached;
}

void BreakIntoDebugger()
{
    // Without a tracer, the default action of SIGTRAP would end the process.
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}
