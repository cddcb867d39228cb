#pragma once
// A small common resource file for the text tests: code pages, digit glyphs, the tag escape, an icon
// texture and a two-page font, written with the project's resource writer.
#include <cstdint>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceBankWriter.h"

namespace FontTestBank
{
constexpr uint16_t kCodeOffset = 100;     // 8-bit code page: byte b -> glyph b + 100
constexpr uint16_t kPlaceholder = 95 + kCodeOffset;
constexpr uint16_t kUtf8Base = 1000;      // lead L, continuation c -> 1000 + (L - 0xC2) x 64 + (c - 0x80)
constexpr uint16_t kEscape = 3500;
constexpr uint32_t kGlyphCount = 300;
constexpr uint32_t kPageSize = 16;

inline uint16_t Glyph(char c) { return uint16_t(uint8_t(c) + kCodeOffset); }

// Glyph record of code i + 1: page i % 2, advance 20 + i % 5, drawn width 18.
inline SFontElementDesc MakeFont(uint32_t nPages = 2)
{
    SFontElementDesc font;
    font.m_nPageSize = kPageSize;
    font.m_fCellHeight = 50.0f;
    font.m_fDescent = 10.0f;
    for (uint32_t i = 0; i < kGlyphCount; ++i)
    {
        SGlyphRecord g{};
        g.m_fDrawnWidth = 18.0f;
        g.m_fAdvance = 20.0f + float(i % 5);
        g.m_nTexelX = uint16_t(i % 4 * 4);
        g.m_nTexelY = uint16_t(i / 4 % 4 * 4);
        g.m_nTexelWidth = 4;
        g.m_nTexelHeight = 4;
        g.m_nPage = uint16_t(i % nPages);
        font.m_aGlyphs.push_back(g);
    }
    for (uint32_t p = 0; p < nPages; ++p)
        font.m_aPages.push_back(std::vector<uint32_t>(kPageSize * kPageSize, 0x80000000u | p));
    return font;
}

inline CResourceFileWriter MakeCommonWriter(uint8_t nBank = 1, uint32_t nFontPages = 2)
{
    CResourceFileWriter w(nBank);
    w.AddSound(std::vector<uint8_t>(40, 0x11));
    w.AddTexture(4, 4, 0, std::vector<uint32_t>(16, 0xFF00FF00u));
    w.AddDataBlock("text", 5);
    std::vector<uint16_t> page(256);
    for (int b = 0; b < 256; ++b)
        page[size_t(b)] = uint16_t(b + kCodeOffset);
    w.AddGlyphTable(page);
    for (int lead = 0; lead < 4; ++lead)
    {
        std::vector<uint16_t> t(64);
        for (int c = 0; c < 64; ++c)
            t[size_t(c)] = uint16_t(kUtf8Base + lead * 64 + c);
        w.AddGlyphTable(t);
    }
    w.AddDataBlock("six", 3);   // 6: odd length, so later blocks lie at odd addresses
    w.AddDataBlock("seven", 5);
    std::vector<uint16_t> digits(10);
    for (int d = 0; d < 10; ++d)
        digits[size_t(d)] = Glyph(char('0' + d));
    w.AddGlyphTable(digits);
    w.AddGlyphTable({kEscape});
    w.AddFont(MakeFont(nFontPages));
    return w;
}

// Resets the banks, registers the standard handlers of bank 1 and loads the common file into it.
inline bool LoadCommon(uint32_t nFontPages = 2)
{
    InitResourceBanks();
    RegisterStandardResourceHandlers(1);
    const std::vector<uint8_t> bytes = MakeCommonWriter(1, nFontPages).Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}

// Message boxes off for a test, as they were afterwards.
class CQuietMessageBoxes
{
public:
    CQuietMessageBoxes() : m_bWas(AreMessageBoxesEnabled()) { SetMessageBoxesEnabled(false); }
    ~CQuietMessageBoxes() { SetMessageBoxesEnabled(m_bWas); }

private:
    bool m_bWas;
};

inline void UnloadAll()
{
    for (int b = 0; b < kResourceBankCount; ++b)
        UnloadResourceTypes(b, 0xF);
}
} // namespace FontTestBank
