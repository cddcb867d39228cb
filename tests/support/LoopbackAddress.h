// A loopback address of this test process's own: the tests bind the game's fixed ports at such addresses,
// and ctest runs test processes side by side.
#pragma once

#include <string>
#include <unistd.h>

namespace testsupport
{
// 127.a.b.c from the low 20 bits of the process id (16 in a and b, 4 in c's high half) and nHost (1-15)
// in c's low half: two processes share an address only when their ids are 2^20 apart, which processes of
// one test run never are; 127.0.0.1 is never one of them (no process id is below 16).
inline std::string ProcessLoopbackAddress(int nHost)
{
    const unsigned nPid = unsigned(getpid()) & 0xFFFFFu;
    return "127." + std::to_string(nPid >> 12) + "." + std::to_string((nPid >> 4) & 0xFFu) + "." +
           std::to_string(((nPid & 0xFu) << 4) | (unsigned(nHost) & 0xFu));
}
} // namespace testsupport
