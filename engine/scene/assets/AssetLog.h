#pragma once
// Log lines of the asset tables and loaders. Each line goes to its log (program log, engine log channel 0,
// or the engine log's section on channel 1) and is kept as the last asset line, which diagnostics and
// tests read.
#include "engine/foundation/debug/Log.h"

enum EAssetLogTarget : int
{
    e_AssetLogProgram = 0,   // LogPrintf
    e_AssetLogEngine = 1,    // engine log channel 0 (EngineLogPrintf)
    e_AssetLogSection1 = 2,  // engine log channel 1, section 1
    e_AssetLogError = 3,     // EngineErrorPrintf (and the program log)
};

void AssetLog(EAssetLogTarget eTarget, const char* szFormat, ...) KELVAR_PRINTF(2, 3);
// The last line written through AssetLog (any thread; a copy under a lock) and how many were written.
void GetLastAssetLogLine(char* pOut, int nCapacity);
int GetAssetLogCount();
