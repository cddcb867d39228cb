/*
 * Looks a tuning file up by name and keeps one shared record of the requests. Loading, clearing
 * and restarting each change their own fields of it, and the reset puts the whole record back to
 * its defaults.
 */
#include "game/data/TuningFile.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

namespace
{
STuningFileRecord s_record; // main thread
} // namespace

bool LoadTuningFile(const char* pName)
{
    TraceCall("LoadTuningFile");
    ++s_record.nLoadCalls;
    StringCopyBounded(s_record.sLastName, sizeof(s_record.sLastName), pName ? pName : "");
    char path[kMaxPathLength + 1];
    // The path found serves only to decide the result; it is not kept.
    if (!pName || !pName[0] || !FindInSearchFolders(path, sizeof(path), pName))
    {
        LogPrintf("Tuning file %s not found\n", pName ? pName : "(none)");
        return false;
    }
    ++s_record.nLoaded;
    return true;
}

void ClearTuningState()
{
    ++s_record.nStateClears;
}

void RestartTuningRecord()
{
    ++s_record.nRestarts;
    s_record.anRestartRecord[0] = 1;
    s_record.anRestartRecord[1] = 0;
}

const STuningFileRecord& GetTuningFileRecord()
{
    // The reference shows later calls too; copy the record to compare before and after.
    return s_record;
}

void ResetTuningFileRecord()
{
    s_record = STuningFileRecord{};
}
