#pragma once
// Text output of the program.
//
// Program log: LogPrintf writes lines to the open log file ("Log.txt" or a dated file in "Logs"),
// DebugPrintf to the debugger output, ScreenPrintf to the in-memory screen log read by the debug overlay,
// MessageBoxPrintf to a message box. One mutex serialises the family; every line ends with a newline.
//
// Engine log store: numbered channels, each bound to a file. Channel 0 "debug.log" writes each line at once;
// channel 1 "engine.log" keeps its lines until the process exits, then writes them grouped by section
// (0 Device, 1 Performance, 2 Memory), optionally prefixed with the time and the frame number.
#include <cstdarg>
#include <cstdint>

class CZorvFile;

#if defined(__GNUC__)
#define KELVAR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KELVAR_PRINTF(fmt, args)
#endif

// ---- Program log ----------------------------------------------------------------------------------------

// Writes the line to the log file and flushes it; nothing when no log file is open.
void LogPrintf(const char* pFormat, ...) KELVAR_PRINTF(1, 2);
// A newline, then the line, to the debugger output.
void DebugPrintf(const char* pFormat, ...) KELVAR_PRINTF(1, 2);
// The line to the debugger output, without the leading newline.
void DebugPrintfPlain(const char* pFormat, ...) KELVAR_PRINTF(1, 2);

// Screen log: 255 lines of at most 254 characters; further lines are dropped until a reset with clear.
static constexpr int kScreenLogLines = 255;
static constexpr int kScreenLogLineLength = 255; // characters including the terminator
void ScreenPrintf(const char* pFormat, ...) KELVAR_PRINTF(1, 2);
// The next stored line not yet read; null when all are read.
const char* ScreenLogNext();
// Read position to 0; with bClear also forgets the lines.
void ScreenLogReset(bool bClear);

// The text (1,024 characters at most) in a box captioned "ZorvIO message" when message boxes are on.
void MessageBoxPrintf(const char* pFormat, ...) KELVAR_PRINTF(1, 2);

// Makes the file the log file: opens it first when it is not open ("Log.txt", or with dated logging a new
// file "Logs/Log <date>.txt" after pruning "Logs"), then writes the banner. A log file that cannot be
// opened ends the program with exit code 1. The caller owns the file object.
void OpenLog(CZorvFile* pFile);
// Writes the closing banner and closes the log file; later LogPrintf calls write nothing.
void CloseLog();

// Switches (process-wide).
void SetDatedLogging(bool bOn);                    // initially on
bool IsDatedLogging();
void SetLogFolderLimit(int64_t nBytes);            // initially 52,428,800
int64_t GetLogFolderLimit();
void SetMessageBoxesEnabled(bool bOn);             // initially on
bool AreMessageBoxesEnabled();
void SetEngineMessagesEnabled(bool bOn);           // initially on
bool AreEngineMessagesEnabled();

// Deletes the oldest files "Log *.txt" of the folder until their total size is at most nLimit bytes.
// Other files in the folder are neither counted nor deleted. Creates the folder when missing.
void PruneLogFolder(const char* pFolder, int64_t nLimit);

// ---- Engine messages ------------------------------------------------------------------------------------

// With engine messages on: formats (4,096 characters) and shows a box of the given type (EMessageBoxType
// of platform/dialog/MessageBox.h); returns the answer. With them off: shows nothing and returns 1.
int EngineMessageBox(uint32_t nType, const char* pFormat, va_list args);
int EngineErrorPrintf(const char* pFormat, ...) KELVAR_PRINTF(1, 2);

// ---- Engine log store -----------------------------------------------------------------------------------

// Adds the text unchanged to channel 0, section 0, when engine messages are on.
void EngineLogLine(const char* pText, bool bFramePrefix, bool bTimePrefix);
void EngineLogPrintfEx(bool bFramePrefix, bool bTimePrefix, const char* pFormat, ...) KELVAR_PRINTF(3, 4);
void EngineLogPrintf(const char* pFormat, ...) KELVAR_PRINTF(1, 2);
// Adds to channel 1 ("engine.log") in the section, whether engine messages are on or not.
void EngineLogSection(int nSection, bool bFramePrefix, bool bTimePrefix, const char* pFormat, ...)
    KELVAR_PRINTF(4, 5);

// Registers a channel writing to the file (mode 0: each line at once; other modes: kept until flushed).
// Returns its index, or -1 when the store cannot take it.
int CreateLogChannel(const char* pFileName, int nMode);
// A kept channel whose first lines are the "engine.log" section headers (Device, Memory, Performance).
int CreateSectionedLogChannel(const char* pFileName);
void LogChannelAdd(int nChannel, int nSection, const char* pText, bool bFramePrefix, bool bTimePrefix);
void LogChannelAddf(int nChannel, int nSection, bool bFramePrefix, bool bTimePrefix, const char* pFormat, ...)
    KELVAR_PRINTF(5, 6);
// Writes the channel's pending lines, section by section, and flushes its file.
void LogChannelFlush(int nChannel);
// Flushes every kept channel, then frees the store (closing the channels' files).
void DestroyLogStore();

// The frame number that store lines record; the frame loop sets it once a frame.
void SetLogFrameNumber(uint32_t nFrame);
uint32_t GetLogFrameNumber();

// Formats a time prefix "[hh:mm:ss.mmm] " into pOut (at least 32 characters).
void FormatLogTimePrefix(double fSeconds, char* pOut, int nCapacity);
