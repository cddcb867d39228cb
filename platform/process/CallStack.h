#pragma once
// Call stacks of the calling thread, symbolised from the executable's dynamic symbol table.
#include <cstddef>
#include <cstdint>

// Captures up to nMax return addresses, innermost first; frame 0 is the caller of CaptureCallStack.
// Returns the number captured.
int CaptureCallStack(void** pFrames, int nMax);

struct SCallStackSymbol
{
    char sName[256];        // demangled function name; "module+0xoffset" or "???" when unknown
    uintptr_t nStart;       // start address of the function, 0 when unknown
    int nLine;              // source line, 0 when unknown
};

// Looks up the function that contains a return address. Always fills the record; false when unknown.
bool LookupCallStackSymbol(void* pAddress, SCallStackSymbol* pOut);
