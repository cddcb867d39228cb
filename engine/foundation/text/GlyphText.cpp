#include "engine/foundation/text/GlyphText.h"

#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"

namespace
{
uint32_t s_nCurrentCodePage = kCodePage8Bit; // main thread

// A code-page block as a bounded table of glyph codes (the block may lie at any byte address).
struct SCodeTable
{
    const uint8_t* m_pData = nullptr;
    uint32_t m_nEntries = 0;

    explicit SCodeTable(uint32_t nId)
    {
        uint32_t nSize = 0;
        m_pData = static_cast<const uint8_t*>(GetResourceData(nId, &nSize));
        m_nEntries = m_pData ? nSize / 2 : 0;
    }
    bool Valid() const { return m_pData != nullptr; }
    // The entry, or the fallback for an index past the block.
    GlyphCode At(uint32_t nIndex, GlyphCode nFallback) const
    {
        if (nIndex >= m_nEntries)
            return nFallback;
        GlyphCode n;
        std::memcpy(&n, m_pData + 2 * nIndex, 2);
        return n;
    }
};

// Bytes a lead byte of 0x80 or more stands for, never past the terminating zero.
int SequenceLength(const unsigned char* p)
{
    const unsigned char c = p[0];
    int n = (c & 0xF0) == 0xF0 ? 4 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xE0) == 0xC0 ? 2 : 1;
    for (int i = 1; i < n; ++i)
        if (p[i] == 0)
            return i;
    return n;
}

// One log line for the first conversion without its code page (text is converted every frame).
void ReportMissingPage(const char* pWhere, uint32_t nId)
{
    static bool s_bReported = false; // main thread
    if (!s_bReported)
        LogPrintf("%s : no code page 0x%x\n", pWhere, nId);
    s_bReported = true;
}

int Terminate(GlyphCode* pDest, size_t nCapacity, int nWritten)
{
    if (nCapacity)
        pDest[nWritten] = 0;
    return nWritten;
}
} // namespace

int CodePageToGlyphs(uint32_t nCodePageId, const char* pText, GlyphCode* pDest, size_t nCapacity)
{
    if (!pDest || nCapacity == 0)
        return 0;
    const SCodeTable table(nCodePageId);
    if (!table.Valid() || !pText)
    {
        if (!table.Valid())
            ReportMissingPage("CodePageToGlyphs", nCodePageId);
        return Terminate(pDest, nCapacity, 0);
    }
    int n = 0;
    // A byte past the end of a short table has no glyph and is left out.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pText); *p && size_t(n) + 1 < nCapacity; ++p)
        if (*p < table.m_nEntries)
            pDest[n++] = table.At(*p, 0);
    return Terminate(pDest, nCapacity, n);
}

int TextToGlyphs(GlyphCode* pDest, const char* pText, size_t nCapacity)
{
    return CodePageToGlyphs(kCodePage8Bit, pText, pDest, nCapacity);
}

int Utf8TextToGlyphs(GlyphCode* pDest, const char* pText, size_t nCapacity)
{
    if (!pDest || nCapacity == 0)
        return 0;
    const SCodeTable page(kCodePage8Bit);
    if (!page.Valid() || !pText)
    {
        if (!page.Valid())
            ReportMissingPage("Utf8TextToGlyphs", kCodePage8Bit);
        return Terminate(pDest, nCapacity, 0);
    }
    const GlyphCode nPlaceholder = page.At(kPlaceholderEntry, 0);
    const SCodeTable leads[4] = {SCodeTable(kCodePageUtf8C2), SCodeTable(kCodePageUtf8C2 + 1),
                                 SCodeTable(kCodePageUtf8C2 + 2), SCodeTable(kCodePageUtf8C2 + 3)};
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
    while (*p && size_t(n) + 1 < nCapacity)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            if (c < page.m_nEntries)
                pDest[n++] = page.At(c, 0);
            ++p;
        }
        else if (c >= 0xC2 && c <= 0xC5)
        {
            const unsigned char b = p[1];
            if (b == 0)
                break; // a lead byte cut off by the end of the text
            if (b < 0x80 || b > 0xBF)
            {
                pDest[n++] = nPlaceholder; // not a continuation byte: only the lead is consumed
                ++p;
                continue;
            }
            pDest[n++] = leads[c - 0xC2].At(b - 0x80u, nPlaceholder);
            p += 2;
        }
        else
        {
            pDest[n++] = nPlaceholder;
            p += SequenceLength(p);
        }
    }
    return Terminate(pDest, nCapacity, n);
}

int Utf8ToLatin1(const char* pText, char* pDest, size_t nCapacity)
{
    if (!pDest || nCapacity == 0)
        return 0;
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pText ? pText : "");
    while (*p && size_t(n) + 1 < nCapacity)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            pDest[n++] = char(c);
            ++p;
            continue;
        }
        if (c >= 0xC2 && c <= 0xC4)
        {
            const unsigned char b = p[1];
            if (b == 0)
                break;
            if (b < 0x80 || b > 0xBF)
            {
                pDest[n++] = '_';
                ++p;
                continue;
            }
            if (c == 0xC2)
                pDest[n++] = char(b);
            else if (c == 0xC3)
                pDest[n++] = char(b + 0x40);
            else
                pDest[n++] = (b == 0x86 || b == 0x8C) ? 'C' : (b == 0x87 || b == 0x8D) ? 'c' : '_';
            p += 2;
            continue;
        }
        pDest[n++] = '_';
        p += SequenceLength(p);
    }
    pDest[n] = '\0';
    return n;
}

void SetCurrentCodePage(uint32_t nCodePageId)
{
    s_nCurrentCodePage = nCodePageId;
}

uint32_t GetCurrentCodePage()
{
    return s_nCurrentCodePage;
}
