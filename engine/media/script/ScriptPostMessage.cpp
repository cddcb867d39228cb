#include "engine/media/script/ScriptPostMessage.h"

namespace
{
SScriptPostRecord s_Record; // main thread only, like every script call
}

void ScriptPostMessage(int32_t nVariable, uint64_t nValue)
{
    s_Record.m_nLastVariable = nVariable;
    s_Record.m_nLastValue = nValue;
    ++s_Record.m_nCount;
}

const SScriptPostRecord& GetScriptPostRecord()
{
    return s_Record;
}

void ResetScriptPostRecord()
{
    s_Record = SScriptPostRecord();
}
