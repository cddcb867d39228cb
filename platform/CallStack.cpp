// Call stacks through backtrace and dladdr (the executable is linked with -rdynamic).
#include "platform/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Frames come out innermost first, starting with the caller of this function; the return value is
// how many slots of pFrames were filled.
int CaptureCallStack(void** pFrames, int nMax)
{
    if (!pFrames || nMax <= 0)
        return 0;
    // One more slot for this function's own frame, which is dropped.
    void* aFrames[257];
    // The request is capped by the local array: nMax 10 asks for 11 addresses, nMax 1000 asks for
    // 257, so at most 256 callers come back.
    int nWanted = nMax + 1 < 257 ? nMax + 1 : 257;
    int nCount = backtrace(aFrames, nWanted);
    int nOut = 0;
    for (int i = 1; i < nCount && nOut < nMax; ++i)
        pFrames[nOut++] = aFrames[i];
    return nOut;
}

bool LookupCallStackSymbol(void* pAddress, SCallStackSymbol* pOut)
{
    if (!pOut)
        return false;
    // Filled in before any lookup, so a failed call still leaves a printable name and zero
    // numbers.
    std::snprintf(pOut->sName, sizeof(pOut->sName), "???");
    pOut->nStart = 0;
    pOut->nLine = 0;

    Dl_info info;
    if (!pAddress || dladdr(pAddress, &info) == 0 || !info.dli_sname)
        return false;

    int nStatus = -1;
    // The demangler allocates its result with malloc, hence the free below. A plain C name such as
    // "main" gives a non-zero status and is copied as it stands.
    char* pDemangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &nStatus);
    std::snprintf(pOut->sName, sizeof(pOut->sName), "%s", nStatus == 0 && pDemangled ? pDemangled : info.dli_sname);
    std::free(pDemangled);
    pOut->nStart = reinterpret_cast<uintptr_t>(info.dli_saddr);
    return true;
}
