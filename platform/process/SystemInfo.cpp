/*
 * Fills an SSystemInfo from the kernel: uname gives version and architecture, sysinfo gives
 * memory. If sysinfo fails, /proc/meminfo is read instead. The structure is reset first, so a
 * source that fails leaves its fields at their defaults.
 */
#include "platform/process/SystemInfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

namespace
{

// A "Key:  <n> kB" line of /proc/meminfo, in megabytes; 0 when missing.
uint64_t ReadMemInfoMb(const char* pKey)
{
    FILE* pFile = std::fopen("/proc/meminfo", "r");
    if (!pFile)
        return 0;
    char aLine[256];
    uint64_t nMb = 0;
    const size_t nKeyLength = std::strlen(pKey);
    while (std::fgets(aLine, sizeof aLine, pFile))
    {
        unsigned long long nKb = 0;
        // The key includes its colon, so the number is read from just past it: "MemTotal: 16384000
        // kB" gives 16384000 / 1024 = 16000.
        if (std::strncmp(aLine, pKey, nKeyLength) == 0 && std::sscanf(aLine + nKeyLength, " %llu", &nKb) == 1)
        {
            nMb = nKb / 1024;
            break;
        }
    }
    std::fclose(pFile);
    return nMb;
}

} // namespace

void ReadSystemInfo(SSystemInfo* pInfo)
{
    if (!pInfo)
        return;
    *pInfo = SSystemInfo();
    struct utsname name;
    if (uname(&name) == 0)
    {
        int nMajor = 0, nMinor = 0;
        if (std::sscanf(name.release, "%d.%d", &nMajor, &nMinor) == 2)
        {
            pInfo->m_bHaveVersion = true;
            pInfo->m_nVersionMajor = nMajor;
            pInfo->m_nVersionMinor = nMinor;
        }
        std::snprintf(pInfo->m_aMachine, sizeof pInfo->m_aMachine, "%s", name.machine);
    }
    struct sysinfo info;
    if (sysinfo(&info) == 0 && info.totalram > 0)
    {
        const uint64_t nUnit = info.mem_unit ? info.mem_unit : 1;
        const uint64_t nTotal = uint64_t(info.totalram) * nUnit;
        const uint64_t nFree = uint64_t(info.freeram) * nUnit;
        pInfo->m_nTotalMemoryMb = nTotal / (1024 * 1024);
        // The comparison keeps the unsigned subtraction from wrapping. 8000 MB with 2000 free
        // gives 75; page cache counts as used here, unlike in the MemAvailable path below.
        pInfo->m_nMemoryLoadPercent = static_cast<int32_t>(nFree <= nTotal ? (100 * (nTotal - nFree)) / nTotal : 0);
        return;
    }
    pInfo->m_nTotalMemoryMb = ReadMemInfoMb("MemTotal:");
    const uint64_t nAvailable = ReadMemInfoMb("MemAvailable:");
    if (pInfo->m_nTotalMemoryMb && nAvailable <= pInfo->m_nTotalMemoryMb)
        pInfo->m_nMemoryLoadPercent =
            static_cast<int32_t>(100 * (pInfo->m_nTotalMemoryMb - nAvailable) / pInfo->m_nTotalMemoryMb);
}
