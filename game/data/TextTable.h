#pragma once
// The text tables: text-id names to packed text ids (bank 1, type 2, index) and text ids to their glyph
// text in the current language. The tables are not read yet: every name is unknown and no id has a
// text, so callers draw nothing where a text would go. Main thread.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"

class CTextTable
{
public:
    // The text id of a text-id name, -1 when absent (or for a null name).
    static int32_t GetTextId(const char* pName);
    // The glyph text of a text id (0-terminated), null when the tables hold none.
    static const GlyphCode* GetText(int32_t nTextId);
};
