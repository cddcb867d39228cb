#pragma once
// Bounded text: printf-style formatting and copies into caller buffers of fixed capacity. Every operation
// truncates, never writes past its capacity and always terminates the text (when the capacity is at
// least 1). Formatting returns the number of characters written, or, when the text was cut, the length it
// would have needed (so result >= capacity means "cut").
#include <cstddef>

#if defined(__GNUC__)
#define BOUNDED_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define BOUNDED_PRINTF(fmt, args)
#endif

int FormatString255(char* pBuffer, const char* szFormat, ...) BOUNDED_PRINTF(2, 3);
int FormatString512(char* pBuffer, const char* szFormat, ...) BOUNDED_PRINTF(2, 3);
int FormatString1024(char* pBuffer, const char* szFormat, ...) BOUNDED_PRINTF(2, 3);
int FormatString2048(char* pBuffer, const char* szFormat, ...) BOUNDED_PRINTF(2, 3);
int FormatString4096(char* pBuffer, const char* szFormat, ...) BOUNDED_PRINTF(2, 3);
int sprintf128(char* pBuffer, const char* szFormat, ...) BOUNDED_PRINTF(2, 3);
int FormatString10(char* pBuffer, const char* szFormat, ...) BOUNDED_PRINTF(2, 3);
// Capacity min(nLimit + 1, 10); the result is at most nLimit.
int FormatStringLimited(char* pBuffer, int nLimit, const char* szFormat, ...) BOUNDED_PRINTF(3, 4);
// Capacity min(nCapacity, nLimit + 1); the result is at most nLimit.
int FormatStringBounded(char* pBuffer, size_t nCapacity, int nLimit, const char* szFormat, ...)
    BOUNDED_PRINTF(4, 5);

// Copies src (cut to capacity - 1 characters). True when the whole text fit.
bool StringCopyBounded(char* pDest, size_t nCapacity, const char* szSrc);
// Appends src to the text in dest (cut to capacity - 1 characters in all). True when the whole text fit.
// A dest that holds no terminator within its capacity is treated as full.
bool StringAppendBounded(char* pDest, size_t nCapacity, const char* szSrc);

// Failed conditions (a null buffer or format, a capacity below 1) go to the assert callback of
// engine/foundation/debug/Assert.h (GetAssertCallback), initially AssertCheck.

// Start-up exercise of the helpers above: truncating copies, appends and bounded formats into a
// 10-character field guarded by a '*' byte on each side, and into a 10-character stack buffer. While it
// runs, the assert callback is one that counts failures; each failed check writes "%s (%d) : (%s) == %s" through DebugPrintf. Returns the number of failed checks
// (0 when every operation stayed within bounds).
int SelfTestStringHelpers();
