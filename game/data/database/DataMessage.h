#pragma once
// Problems met while reading game data: one log line, then the same text as a message box (shown only
// while message boxes are on). Loading goes on after either.
#include "engine/foundation/debug/Log.h"

void DataMessage(const char* pFormat, ...) KELVAR_PRINTF(1, 2);
