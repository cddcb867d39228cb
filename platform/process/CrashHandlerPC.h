#pragma once
// Fatal-signal filter. On SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it writes a crash record
// (the signal and a symbolised backtrace) to the dump file, copies the current log file beside it,
// then lets the signal end the process as it would have without the filter.
//
// The paths are fixed when the filter is installed (made absolute from the working folder then), so a
// later change of working folder does not move the files. Only async-signal-safe calls run in the handler.

// Installs the filter. dumpPath and logCopyPath are taken as given or, when relative, from the working
// folder. Returns false when a path is too long or a handler could not be installed.
bool InstallCrashFilter(const char* dumpPath, const char* logCopyPath);

// The log file copied on a crash (relative paths resolve against the working folder at this call).
// Over-long paths are refused (false) and the previous one stays.
bool SetCrashLogSource(const char* logPath);

// Removes the filter again (tests).
void RemoveCrashFilter();
