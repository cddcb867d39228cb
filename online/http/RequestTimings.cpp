/*
 * Keeps a small table of request timings and draws it as lines of text. RecordRequestTiming puts a
 * new record in slot 0 and hands it to the caller to fill; DrawRequestTimings ages the records and
 * passes their lines to the given callback. StrFindNoCase is independent of the table.
 */
#include "online/http/RequestTimings.h"
#include "engine/foundation/resources/FontIds.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
SRequestTiming s_aTimings[kRequestTimings]; // main thread, newest first
constexpr float kX = 1500.0f;
constexpr float kTop = 600.0f;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kSlow = 0xFF801010u;
constexpr uint32_t kShadow = 0xFF000000u;
constexpr float kSlowMs = 700.0f;

// The text left-aligned in a field of (nWidth - its length) characters, as "%-*s" with that width pads it.
std::string Padded(const char* pText, int nWidth)
{
    std::string text(pText);
    // With width 50 a 10-character label is padded to 40 characters; one of 25 or more stays as it
    // is.
    const int nField = nWidth - static_cast<int>(text.size());
    if (nField > static_cast<int>(text.size()))
        text.append(static_cast<size_t>(nField) - text.size(), ' ');
    return text;
}
} // namespace

SRequestTiming& RecordRequestTiming(int32_t nCount, const char* pLabel, float fTotalMs)
{
    // Runs from the back so that a record is copied before its slot is overwritten. The returned
    // reference names the slot, not the record: after the next call it holds the newer request.
    for (int32_t i = kRequestTimings - 1; i > 0; --i)
        s_aTimings[i] = s_aTimings[i - 1];
    SRequestTiming& newest = s_aTimings[0];
    newest = SRequestTiming{};
    std::snprintf(newest.sLabel, sizeof(newest.sLabel), "%s", pLabel ? pLabel : "");
    newest.fTotalMs = fTotalMs;
    newest.nCount = nCount < 0 ? 0 : (nCount > SRequestTiming::kEntries ? SRequestTiming::kEntries : nCount);
    newest.dAge = 0.0;
    return newest;
}

const SRequestTiming& GetRequestTiming(int32_t i)
{
    return s_aTimings[i < 0 ? 0 : (i >= kRequestTimings ? kRequestTimings - 1 : i)];
}

void ClearRequestTimings()
{
    for (SRequestTiming& timing : s_aTimings)
        timing = SRequestTiming{};
}

void DrawRequestTimings(float fFrameTime, const FTimingLine& drawLine)
{
    float y = kTop;
    char sLine[1024];
    for (SRequestTiming& timing : s_aTimings)
    {
        // The age advances here, so a record's 8 s pass only as this function is called.
        timing.dAge += fFrameTime;
        if (timing.dAge > kRequestTimingLife || timing.nCount <= 0)
            continue;
        // A record with two quick entries puts its heading at 630 and the entries at 650 and 665;
        // the next heading follows at 695.
        y += 30.0f;
        std::snprintf(sLine, sizeof(sLine), "%s: %0.00f ms", Padded(timing.sLabel, 50).c_str(),
                      static_cast<double>(timing.fTotalMs));
        drawLine(kX, y, sLine, kDefaultFontId, 23.0f, kGrey, kShadow);
        y += 5.0f;
        for (int32_t i = 0; i < timing.nCount; ++i)
        {
            const SRequestTiming::SEntry& entry = timing.aEntries[i];
            std::snprintf(sLine, sizeof(sLine), "%s: %0.00f ms", Padded(entry.sName, 60).c_str(),
                          static_cast<double>(entry.fMs));
            const bool bSlow = entry.fMs > kSlowMs;
            y += bSlow ? 18.0f : 15.0f;
            drawLine(kX, y, sLine, kDefaultFontId, bSlow ? 22.0f : 20.0f, bSlow ? kSlow : kGrey, kShadow);
        }
    }
}

const char* StrFindNoCase(const char* pText, const char* pPattern)
{
    if (!pText || !pPattern)
        return nullptr;
    for (const char* p = pText;; ++p)
    {
        size_t i = 0;
        while (pPattern[i] && p[i] &&
               std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(pPattern[i])))
            ++i;
        // Tested before the end of the text, so an empty pattern matches even in an empty text.
        if (!pPattern[i])
            return p;
        if (!*p)
            return nullptr;
    }
}
