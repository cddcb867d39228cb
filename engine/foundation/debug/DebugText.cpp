/*
 * Formats one line of debug text, converts it to glyph codes and draws it at once, adding it to
 * the count that GetDebugTextLineCount returns. The tag escape and the glyph width factor are set
 * outside the font object, so they are saved, changed for this one draw and put back. A missing
 * font ends the call before those settings or the count are touched.
 */
#include "engine/foundation/debug/DebugText.h"

#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/ZorvFont.h"

#include <cstdarg>
#include <cstdio>

namespace
{
constexpr int kTextCapacity = 2048; // 2,047 characters and the terminator
bool s_bMissingFontLogged = false;  // main thread
int32_t s_nLinesDrawn = 0;          // main thread: lines drawn since the last reset
} // namespace

void ResetDebugTextCounters()
{
    s_nLinesDrawn = 0;
}

int32_t GetDebugTextLineCount()
{
    return s_nLinesDrawn;
}

void DrawDebugConsoleText(float fX, float fY, float fSize, uint32_t nColour, const char* pFormat, ...)
{
    if (!pFormat)
        return;
    char sText[kTextCapacity];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(sText, sizeof(sText), pFormat, args);
    va_end(args);

    CZorvFont* pFont = GetResourceFont(kDebugFontId);
    if (!pFont)
    {
        // The flag is not cleared again, so the message is logged once however many lines follow.
        if (!s_bMissingFontLogged)
            LogPrintf("DrawDebugConsoleText: debug font 0x%x not loaded\n", kDebugFontId);
        s_bMissingFontLogged = true;
        return;
    }
    GlyphCode aGlyphs[kTextCapacity];
    CodePageToGlyphs(kDebugCodePage, sText, aGlyphs, kTextCapacity);

    const int32_t nEscape = GetInlineTagEscape();
    SetInlineTagEscape(-1);
    pFont->SetSize(fSize);
    float x = fX * 640.0f;
    // With fY 0.5 and a line height of 20, y is 240 - 10 = 230.
    float y = fY * 480.0f - pFont->GetLineHeight() * 0.5f;
    pFont->m_nColour = nColour;
    pFont->m_fShadowOffsetX = 0.05f;
    pFont->m_fShadowOffsetY = 0.05f;
    pFont->m_nShadowColour = 0xFF000000;
    const float fWidthFactor = GetGlyphWidthFactor();
    SetGlyphWidthFactor(0.85f);
    pFont->DrawText(&x, &y, aGlyphs, true, 1, 0, true, true, true);
    SetGlyphWidthFactor(fWidthFactor);
    SetInlineTagEscape(nEscape);
    ++s_nLinesDrawn;
}
