#pragma once
// SIGINT and SIGTERM ask the game to close as its window's close box would: the handler only counts
// them, and the window thread turns each new one into a close message. A game that has not closed by
// the third signal is ended by it (so a hung run can still be stopped from outside).
#include <cstdint>

// Installs the handlers (SDL's own are switched off by the window code). Returns false on failure.
bool InstallCloseSignals();
// Number of close signals received since the start of the process.
uint32_t CloseSignalCount();
