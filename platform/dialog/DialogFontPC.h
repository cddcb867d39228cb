#pragma once
// The small bitmap font of the developer dialogs: printable ASCII in 5 x 7 cells, drawn 6 pixels apart.
#include <cstdint>

inline constexpr int32_t kDialogGlyphWidth = 5;
inline constexpr int32_t kDialogGlyphHeight = 7;
inline constexpr int32_t kDialogGlyphAdvance = 6;

// The glyph's seven rows, top first; bit 4 is the leftmost pixel. Characters outside printable ASCII
// show as '?'.
const uint8_t* GetDialogGlyph(char c);

// Width in pixels of a line of text in the font.
int32_t GetDialogTextWidth(const char* pText);
