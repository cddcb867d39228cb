// Call stacks through backtrace and dladdr (the executable is linked with -rdynamic).
#include "platform/process/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

__attribute__((noinline)) int CaptureCallStack(void** pFrames, int nMax)
{
    if (!pFrames || nMax <= 0)
        return 0;
    // The walk also lists this function (and, under sanitizers, an interceptor): start at the return
    // address into our caller.
    void* pCaller = __builtin_return_address(0);
    void* aFrames[264];
    int nWanted = nMax + 8 < 264 ? nMax + 8 : 264;
    int nCount = backtrace(aFrames, nWanted);
    int nFirst = 0;
    while (nFirst < nCount && aFrames[nFirst] != pCaller)
        ++nFirst;
    if (nFirst == nCount)
        nFirst = nCount > 1 ? 1 : 0;
    int nOut = 0;
    for (int i = nFirst; i < nCount && nOut < nMax; ++i)
        pFrames[nOut++] = aFrames[i];
    return nOut;
}

bool LookupCallStackSymbol(void* pAddress, SCallStackSymbol* pOut)
{
    if (!pOut)
        return false;
    std::snprintf(pOut->sName, sizeof(pOut->sName), "???");
    pOut->nStart = 0;
    pOut->nLine = 0;

    Dl_info info;
    if (!pAddress || dladdr(pAddress, &info) == 0)
        return false;
    if (!info.dli_sname)
    {
        // A function without an exported name: module and offset, for addr2line.
        if (info.dli_fname && info.dli_fname[0])
        {
            const char* pSlash = std::strrchr(info.dli_fname, '/');
            const uintptr_t nOffset = reinterpret_cast<uintptr_t>(pAddress) - reinterpret_cast<uintptr_t>(info.dli_fbase);
            std::snprintf(pOut->sName, sizeof(pOut->sName), "%s+0x%lx", pSlash ? pSlash + 1 : info.dli_fname,
                          static_cast<unsigned long>(nOffset));
        }
        return false;
    }

    int nStatus = -1;
    char* pDemangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &nStatus);
    std::snprintf(pOut->sName, sizeof(pOut->sName), "%s", nStatus == 0 && pDemangled ? pDemangled : info.dli_sname);
    std::free(pDemangled);
    pOut->nStart = reinterpret_cast<uintptr_t>(info.dli_saddr);
    return true;
}
