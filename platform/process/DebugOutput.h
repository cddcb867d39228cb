#pragma once
// The debugger output channel. Text goes to the installed sink; with none installed it goes to standard
// error. Tests install a sink to capture what the engine sends.

// Receives each piece of text exactly as it was sent (no line break added).
using DebugOutputSink = void (*)(const char* pText, void* pUser);

// Installs a sink (null restores the default); returns nothing. Thread-safe.
void SetDebugOutputSink(DebugOutputSink pSink, void* pUser);
// Sends text to the sink.
void OutputDebugText(const char* pText);
// True when a debugger is tracing this process.
bool IsDebuggerAttached();
// Stops in the debugger when one is attached; does nothing otherwise.
void BreakIntoDebugger();
