/*
 * Holds one process-wide set of cheat flags, handed out by reference so that callers change it in
 * place, and counts dialog runs.
 */
#include "online/CheatModes.h"

#include "platform/CallTrace.h"

namespace
{
SCheatModes s_cheats;   // main thread
int s_nDialogRuns = 0;  // main thread
} // namespace

SCheatModes& GetCheatModes()
{
    return s_cheats;
}

void RunCheatModesDialog()
{
    TraceCall("RunCheatModesDialog");
    ++s_nDialogRuns;
}

int GetCheatModesDialogRuns()
{
    return s_nDialogRuns;
}
