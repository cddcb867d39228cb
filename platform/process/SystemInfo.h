#pragma once
// What the machine reports about itself: the kernel version, the processor architecture and the
// physical memory. Anything that cannot be read is left at 0 / empty.
#include <cstdint>

struct SSystemInfo
{
    bool m_bHaveVersion = false;
    int32_t m_nVersionMajor = 0;
    int32_t m_nVersionMinor = 0;
    char m_aMachine[65] = {};         // architecture name, e.g. "x86_64"
    uint64_t m_nTotalMemoryMb = 0;    // 0 unknown
    int32_t m_nMemoryLoadPercent = 0; // memory in use, 0..100
};

void ReadSystemInfo(SSystemInfo* pInfo);
