// Script variables written from outside the script machine (message 100, kind 0).
//
// Minimal form: the script machine is not built yet, so a posted value is recorded here (last variable,
// last value, count) for the machine to pick up and for tests to observe.
#pragma once

#include <cstdint>

// Stores the value in the script variable (a sound handle, or 0 to clear it).
void ScriptPostMessage(int32_t nVariable, uint64_t nValue);

struct SScriptPostRecord
{
    int32_t m_nLastVariable = -1;
    uint64_t m_nLastValue = 0;
    uint32_t m_nCount = 0;
};
const SScriptPostRecord& GetScriptPostRecord();
void ResetScriptPostRecord();
