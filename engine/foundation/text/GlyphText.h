// Glyph text: strings of 16-bit glyph codes ended by 0, and the conversions of 8-bit and UTF-8 text into
// them through the code pages kept as data blocks in the resource banks.
//
// Glyph codes: 0 ends a string; 1 to 3000 name glyph (code - 1) of a font; 3001 to 4000 are control codes
// (4000 the line break); one further code, read from data block 0x1020009, opens an inline tag.
//
// Every conversion writes at most capacity - 1 codes and then a 0 (capacity 0 writes nothing), stops at
// the text's terminating zero, never reads a code page past its block, and allocates nothing. An absent
// code page converts nothing (logged once).
#pragma once

#include <cstddef>
#include <cstdint>

using GlyphCode = uint16_t;

constexpr GlyphCode kGlyphEnd = 0;
constexpr GlyphCode kGlyphLast = 3000;        // highest glyph code
constexpr GlyphCode kGlyphLineBreak = 4000;

constexpr uint32_t kCodePage8Bit = 0x1020001;    // 256 glyph codes by byte value; entry 95 the placeholder
constexpr uint32_t kCodePageUtf8C2 = 0x1020002;  // 64 glyph codes for lead byte 0xC2 (then 0xC3 to 0xC5)
constexpr uint32_t kDigitGlyphs = 0x1020008;     // the glyphs of "0" to "9"
constexpr uint32_t kInlineTagEscape = 0x1020009; // first code unit: the escape code of inline tags
constexpr uint32_t kDebugCodePage = 0x4020001;
constexpr int kPlaceholderEntry = 95;            // "_"

// Number of glyph codes written.
int CodePageToGlyphs(uint32_t nCodePageId, const char* pText, GlyphCode* pDest, size_t nCapacity);
// Through 0x1020001, destination first.
int TextToGlyphs(GlyphCode* pDest, const char* pText, size_t nCapacity);
// UTF-8 through 0x1020001 to 0x1020005.
int Utf8TextToGlyphs(GlyphCode* pDest, const char* pText, size_t nCapacity);
// Folds UTF-8 to Latin-1 ("_" for what has no 8-bit form); number of bytes written.
int Utf8ToLatin1(const char* pText, char* pDest, size_t nCapacity);

// The process-wide code page of CZorvFont::ToGlyphs, 0x1020001 at start-up.
void SetCurrentCodePage(uint32_t nCodePageId);
uint32_t GetCurrentCodePage();
