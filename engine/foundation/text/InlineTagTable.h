#pragma once
// The fonts' inline tags as the common resources give them: the escape code (the first code unit of data
// block 0x1020009) and the tag table whose names are the glyph strings of the blocks that follow it
// (0x102000A to 0x1020013). Start-up fills the table once the language resources are loaded; it is read by
// every text drawn or measured afterwards. Main thread, before the rendering thread draws any text.
#include <cstdint>

#include "engine/foundation/text/ZorvFont.h"

constexpr uint32_t kInlineTagNameFirst = 0x102000A; // the first tag name; the others follow it
constexpr int kInlineTagNameCount = 10;
constexpr int kMaxInlineTags = 64;                  // records, the closing one included
constexpr int kMaxInlineTagNameLength = 15;         // glyphs of a name; a longer block is cut

// The rows by the index of their name (the game's layout):
//   0, 1  colours: 0xFF308030 and 0xFF008000 (the second use of a colour in a text restores the text's own);
//   2..5  icons of the interface page (1024 x 1024 texels): the last column of 128-texel cells, one cell a
//         row from the top, drawn at 1.5 times the width factor;
//   6..9  the pad buttons' glyphs: the same column's next four cells, drawn at 2.5.
constexpr uint32_t kInlineTagIconTexture = 0x1010000; // the common bank's interface page
constexpr uint32_t kInlineTagColours[2] = {0xFF308030u, 0xFF008000u};
constexpr uint32_t kInlineTagIconColour = 0xFF808080u;
constexpr float kInlineTagIconScale = 1.5f;
constexpr float kInlineTagPadScale = 2.5f;
constexpr float kInlineTagCellLeft = 896.5f;          // texels
constexpr float kInlineTagCellSize = 128.0f;          // texels
constexpr float kInlineTagCellInset = 0.5f;           // texels kept clear on each side of a cell

// Nested-text rows (kind 3): a tag that stands for a text of the banks. The common bank's block 0x1020014
// lists them as pairs of packed ids, two little-endian u32 each: the tag's name block (a glyph string, as
// the names above) and the text block (bytes in the current code page, as every text of the banks). They
// follow the ten rows above, in the list's order; a pair whose name or text is absent or empty is left
// out, and a list whose length is not a whole number of pairs is not read.
constexpr uint32_t kInlineTagNestedList = 0x1020014;
constexpr int kMaxInlineTagNestedRows = 16;
constexpr int kMaxInlineTagNestedLength = 127; // glyphs of a nested text; a longer text is cut
// Rewrites the nested text of every row standing for the text block nTextId (cut to
// kMaxInlineTagNestedLength; null: empty), so that texts drawn or measured afterwards show the new text
// (the notification feed writes each record's player name into its player-name text before drawing the
// record). False, with nothing changed, when no row of the installed table stands for that text.
bool SetInlineTagNestedText(uint32_t nTextId, const GlyphCode* pText);

// Caller-drawn rows (kind 5): items of the upper layers that texts embed (the key prompts), each named by
// the glyph string of its name block and drawn and measured by its functions with its context. They follow
// the nested-text rows, in their order, as far as the table has room.
struct SInlineTagCallbackRow
{
    uint32_t nNameId = 0;
    TextTagCallback pfnDraw = nullptr;
    TextTagCallback pfnMeasure = nullptr;
    void* pContext = nullptr;
};
constexpr int kMaxInlineTagCallbackRows = 32;
// Keeps a copy of the rows (null or a count of 0: none; past 32 they are cut, logged) for every fill; a
// table already filled is filled again with them. Returns the number of rows kept.
int SetInlineTagCallbackRows(const SInlineTagCallbackRow* pRows, int nCount);

// Reads the escape code and the names from the loaded banks, builds the table and installs both. A name
// block that is absent, empty or not a glyph string leaves its row out; without the escape block the tags
// stay off (escape -1). Returns the number of rows installed (the closing record not counted); every
// problem is logged once per call.
int FillInlineTagTable();
// The installed rows (null before the first fill) and their count.
const STextTag* GetInlineTagTable();
int GetInlineTagCount();
// How many fills have run: a change tells the caller-drawn rows' owners that the language resources (and
// the texts their items are made of) may have changed.
int GetInlineTagFillCount();
// A tag name as the loaded banks give it (the glyph string of its block, cut to kMaxInlineTagNameLength)
// into pOut, which holds kMaxInlineTagNameLength + 1 codes; false when the block is absent, empty or not a
// glyph string.
bool ReadInlineTagName(uint32_t nNameId, GlyphCode* pOut);
