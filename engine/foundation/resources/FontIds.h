#pragma once
// The packed resource ids of the fonts the game draws with (font resources, type 3). The common resources
// hold the three interface fonts in bank 1; the debug resources hold the debug font in bank 4.
#include <cstdint>

inline constexpr uint32_t kDefaultFontId = 0x1030000; // small: text, rows, hints, notices; must be loaded
inline constexpr uint32_t kMediumFontId = 0x1030001;  // medium: footers, poll captions
inline constexpr uint32_t kLargeFontId = 0x1030002;   // large: menu buttons, titles, banners
inline constexpr uint32_t kDebugFontId = 0x4030000;   // the debug overlays' font
