#pragma once
// One line of debug text drawn with the debug font (0x4030000 of bank 4) through its 8-bit code page
// (0x4020001): no inline tags, a narrow glyph width and a drop shadow. Positions are fractions of the
// 640 x 480 virtual screen; the line is centred on y. Nothing is drawn while the debug font is not loaded.
// Main thread (the fonts are).
#include <cstdint>

#include "engine/foundation/debug/Log.h" // KELVAR_PRINTF

// The format is the caller's (never taken from data); the text is cut at 2,047 characters.
void DrawDebugConsoleText(float fX, float fY, float fSize, uint32_t nColour, const char* pFormat, ...)
    KELVAR_PRINTF(5, 6);

// The debug-text counters: lines drawn (DrawDebugConsoleText with the debug font) since the last reset.
// The game update clears them at the start of each frame. Main thread.
void ResetDebugTextCounters();
int32_t GetDebugTextLineCount();
