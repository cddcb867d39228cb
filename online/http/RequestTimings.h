#pragma once
// The request timing overlay: the cloud-save server's timing entries ("time-markers") of the last four
// timed requests, drawn by the network debug display for 8 s after each arrives. Also the HTTP code's
// case-insensitive substring search. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>

struct SRequestTiming
{
    static constexpr int32_t kEntries = 10;
    static constexpr size_t kNameLength = 64;
    static constexpr size_t kLabelLength = 512;
    struct SEntry
    {
        char sName[kNameLength] = {};
        float fMs = 0.0f;
    };
    SEntry aEntries[kEntries];
    char sLabel[kLabelLength] = {};
    int32_t nCount = 0;
    float fTotalMs = 0.0f;
    double dAge = 0.0;
};

inline constexpr int32_t kRequestTimings = 4;
inline constexpr double kRequestTimingLife = 8.0; // seconds on screen

// Makes room for a new record (the oldest goes) and starts it: label, total and count, age 0. Returns it
// for the caller to fill its entries (at most 10).
SRequestTiming& RecordRequestTiming(int32_t nCount, const char* pLabel, float fTotalMs);
const SRequestTiming& GetRequestTiming(int32_t i);
void ClearRequestTimings();

// One line of the overlay: position, text, font, size, colour and shadow colour (0xAARRGGBB).
using FTimingLine = std::function<void(float x, float y, const char* pText, uint32_t nFont, float fSize,
                                       uint32_t nColour, uint32_t nShadow)>;
// Ages the records by the frame time and draws those younger than 8 s with entries.
void DrawRequestTimings(float fFrameTime, const FTimingLine& drawLine);

// The first position of the pattern in the text compared in lower case; 0 for an empty pattern; null when
// the text ends first.
const char* StrFindNoCase(const char* pText, const char* pPattern);
